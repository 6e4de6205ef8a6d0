// Replays inputs through a fuzz target without the fuzzing engine: each argument is a file
// or a folder whose files are replayed in name order. A missing path is skipped, so a
// target without reproducers yet needs no empty folder. A fault aborts the run (through the
// sanitizers) and names the input that caused it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

static void Replay(const fs::path& file) {
    std::fprintf(stderr, "replay %s\n", file.c_str());
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of its own, so a read past the end of the input is caught as with the engine.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    auto* start = data.empty() ? nullptr : data.data();
    LLVMFuzzerTestOneInput(start, data.size());
}

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path path(argv[i]);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                Replay(file);
                ++replayed;
            }
        } else if (fs::is_regular_file(path, ec)) {
            Replay(path);
            ++replayed;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", replayed);
    return 0;
}

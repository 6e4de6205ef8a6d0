/*
 * Scratch files for the fuzz targets: one temporary folder per process, and a writer that replaces
 * a file's bytes.
 */
#include "FuzzInput.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fuzz {

std::string ScratchFolder() {
    // Built on the first call only; if mkdtemp fails the throw leaves the static unset, so the
    // next call tries again.
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/steward-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        return pattern + "/";
    }();
    return folder;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace fuzz

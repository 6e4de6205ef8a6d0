// What the fuzz targets share: the input as text, split into parts, and a headless
// application for the targets that drive real controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes the part before the first separator off the front of rest (the separator is
// dropped); the whole rest when it holds no separator.
inline std::string_view TakePart(std::string_view& rest, char separator = '\n') {
    std::size_t at = rest.find(separator);
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return part;
}

// One byte off the front as a small choice (0 when the input is used up).
inline unsigned TakeByte(std::string_view& rest) {
    if (rest.empty())
        return 0;
    unsigned b = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    return b;
}

// A folder of its own below the temporary folder, made once per process.
std::string ScratchFolder();

// Writes bytes to path, replacing the file.
void WriteFile(const std::string& path, std::string_view bytes);

// Starts the headless application once; modal windows are answered with Cancel.
void StartHeadlessApplication();

} // namespace fuzz

// INI text read every way the callers read it.
#include "FuzzInput.h"
#include "IniFile.h"

#include <vector>

namespace {
constexpr int kCodePages[] = {936, 950, 437, 65001};
// The target bounds the sections and keys it reads back to stay fast on large inputs.
constexpr std::size_t kMaxSections = 64;
constexpr std::size_t kMaxKeys = 64;

// The section names the text holds, taken as a reader would name them.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty() && names.size() < kMaxSections) {
        std::string_view line = fuzz::TakePart(text);
        std::size_t open = line.find('[');
        std::size_t close = line.find(']', open == std::string_view::npos ? 0 : open);
        if (open != std::string_view::npos && close != std::string_view::npos)
            names.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::AsText(data, size);
    int codePage = size ? kCodePages[data[0] % std::size(kCodePages)] : kCodePages[0];
    TIniFile ini = TIniFile::FromBytes(bytes, codePage);
    std::vector<std::string> sections = SectionNames(DecodeConfigText(bytes, codePage));
    sections.emplace_back("");
    for (const std::string& section : sections) {
        (void)ini.SectionExists(section);
        std::vector<std::string> keys = ini.ReadSection(section);
        if (keys.size() > kMaxKeys)
            keys.resize(kMaxKeys);
        keys.emplace_back("missing");
        for (const std::string& key : keys) {
            (void)ini.ValueExists(section, key);
            (void)ini.ReadString(section, key, "fallback");
            (void)ini.ReadInteger(section, key, -1);
        }
        if (ini.ReadSection(section).size() <= kMaxKeys)
            (void)ini.ReadSectionValues(section);
    }
    return 0;
}

/*
 * Reads an INI file once into memory and answers every lookup from that copy. The constructor or
 * FromBytes gets the bytes, DecodeConfigText turns them into UTF-8, and Parse splits them into
 * sections kept in file order, each with its list of entries. Two maps keyed in ASCII lower case
 * make lookups case-insensitive and constant time on average: one maps section names to indexes,
 * and each section has one mapping a key to its first entry. FindSection and FindEntry underlie
 * the public reads, and ReadSectionValues goes back through ReadSection and ReadString.
 */
#include "IniFile.h"

#include "IniTokens.h"
#include "LibStrs.h"
#include "NumText.h"
#include "TextUtil.h"
#include "Variant.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";

std::string ReadFileBytes(const std::string& fileName) {
    std::error_code error;
    // Only regular files: a FIFO or device named like the file must not block or flood us.
    if (!std::filesystem::is_regular_file(fileName, error)) {
        return {};
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DecodeUtf16Le(std::string_view bytes) {
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    // Byte pairs become little-endian code units, so bytes 0x41 0x00 give 0x0041; an odd trailing
    // byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        wide.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return Utf16ToUtf8(wide);
}

// One optional sign, then decimal digits or hexadecimal ones after "0x" or "$"; the whole
// value must be a number an int holds.
bool ParseInteger(std::string_view text, int& result) {
    const auto value = TextToInt64OrHex(text);
    // Values outside int fail rather than wrap: 0x80000000 is 2147483648, above INT_MAX, so it
    // counts as not a number.
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        return false;
    }
    result = static_cast<int>(*value);
    return true;
}

} // namespace

std::string DecodeConfigText(std::string_view bytes, int codePage) {
    // The UTF-16 mark is tested first. The UTF-8 mark is only stripped, and the rest must still
    // pass validation, or else the code page is used.
    if (bytes.starts_with(Utf16LeBom)) {
        return DecodeUtf16Le(bytes.substr(Utf16LeBom.size()));
    }
    if (bytes.starts_with(Utf8Bom)) {
        bytes.remove_prefix(Utf8Bom.size());
    }
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return Utf16ToUtf8(CodePageToWide(bytes, codePage));
}

TIniFile::TIniFile(std::string fileName, int codePage) : fileName_(std::move(fileName)) {
    // A missing file gives an empty byte string, which parses to an object with no sections.
    Parse(DecodeConfigText(ReadFileBytes(fileName_), codePage));
}

TIniFile TIniFile::FromBytes(std::string_view bytes, int codePage) {
    // An object made this way has an empty FileName.
    TIniFile ini;
    ini.Parse(DecodeConfigText(bytes, codePage));
    return ini;
}

void TIniFile::Parse(std::string_view text) {
    constexpr std::size_t NoSection = static_cast<std::size_t>(-1);
    // A value written as "text" or 'text' stands for text, as the profile functions read it.
    constexpr TIniSyntax syntax{};
    std::size_t current = NoSection;
    ForEachIniLine(text, [&](std::string_view line) {
        const TIniLine token = ReadIniLine(line, syntax);
        if (token.kind == TIniLine::Section) {
            // A repeated header returns the existing index, so its entries are appended to the
            // first section of that name.
            current = token.closed ? SectionIndex(token.name) : NoSection;
        } else if (token.kind == TIniLine::Entry && current != NoSection) {
            Section& section = sections_[current];
            // try_emplace keeps the first index of a key, while every duplicate still goes into
            // entries for ReadSection.
            section.firstEntries.try_emplace(AsciiLowerCase(token.name), section.entries.size());
            section.entries.push_back(Entry{std::string(token.name), std::string(token.value)});
        }
    });
}

std::size_t TIniFile::SectionIndex(std::string_view name) {
    // added is true only for a new name, so [Main] followed by [MAIN] share one index and the
    // first spelling is kept.
    const auto [found, added] = sectionIndexes_.try_emplace(AsciiLowerCase(name), sections_.size());
    if (added) {
        sections_.push_back(Section{std::string(name), {}, {}});
    }
    return found->second;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    const auto found = sectionIndexes_.find(AsciiLowerCase(name));
    return found == sectionIndexes_.end() ? nullptr : &sections_[found->second];
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    const auto entry = found->firstEntries.find(AsciiLowerCase(key));
    return entry == found->firstEntries.end() ? nullptr : &found->entries[entry->second];
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindEntry(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    const Entry* entry = FindEntry(section, key);
    // An entry whose value is empty gives an empty string, not the fallback.
    return std::string(entry != nullptr ? std::string_view(entry->value) : fallback);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    const Entry* entry = FindEntry(section, key);
    int value = 0;
    // The value "$1F" gives 31, while an empty value fails to parse and gives the fallback.
    if (entry == nullptr || !ParseInteger(entry->value, value)) {
        return fallback;
    }
    return value;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* found = FindSection(section)) {
        for (const Entry& entry : found->entries) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> lines;
    for (const std::string& key : ReadSection(section)) {
        // Each key is looked up again, so a=1 followed by a=2 gives "a=1" twice.
        lines.push_back(key + "=" + ReadString(section, key, {}));
    }
    return lines;
}

// Small text helpers shared by every layer: ASCII letter case, trimming and comparing.
// Only the ASCII letters change case; every other byte (UTF-8 included) stays as it is, so
// the result never depends on the process locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char AsciiToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = AsciiToLower(c);
    }
    return result;
}

inline std::string AsciiUpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = AsciiToUpper(c);
    }
    return result;
}

// Equal ignoring the case of ASCII letters.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Blanks and control characters: every byte up to ' '.
constexpr bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// text without leading and trailing blanks and control characters (bytes up to ' ').
constexpr std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlankOrControl(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// text without leading and trailing white space (' ', tab, line breaks, form feed, vertical
// tab); other control characters are kept.
constexpr std::string_view TrimWhiteSpace(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

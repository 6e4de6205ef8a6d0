// The lines of an INI-style text, cut the same way for the INI reader and the registry file
// reader: "[section]" lines, "key=value" lines, and everything else (blank lines, comments
// starting with ';' or '#', lines without '=') ignored. Both trim blanks and control
// characters around names and values.
#pragma once

#include "TextUtil.h"

#include <string_view>

struct TIniSyntax {
    // Characters that may enclose a value ("text" or 'text') and stand for the text inside.
    std::string_view quotes = "\"'";
    // Keys are unquoted as values are.
    bool unquoteKeys = false;
    // A section line must end with ']' and its name runs up to that last ']' (registry key
    // paths); otherwise the first ']' closes the name and the rest of the line is ignored.
    bool sectionEndsTheLine = false;
};

struct TIniLine {
    enum TKind { Ignored, Section, Entry };
    TKind kind = Ignored;
    // Section: false for a "[" line without its ']' (what follows belongs to no section).
    bool closed = false;
    std::string_view name;  // the section name or the key, trimmed
    std::string_view value; // the entry's value, trimmed and unquoted
};

inline std::string_view UnquoteIniText(std::string_view text, std::string_view quotes) {
    if (text.size() >= 2 && quotes.find(text.front()) != std::string_view::npos &&
        text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

inline TIniLine ReadIniLine(std::string_view line, const TIniSyntax& syntax) {
    line = TrimBlanks(line);
    TIniLine result;
    if (line.empty() || line.front() == ';' || line.front() == '#') {
        return result;
    }
    if (line.front() == '[') {
        result.kind = TIniLine::Section;
        const std::size_t close =
            syntax.sectionEndsTheLine
                ? (line.size() > 1 && line.back() == ']' ? line.size() - 1 : std::string_view::npos)
                : line.find(']');
        result.closed = close != std::string_view::npos;
        if (result.closed) {
            result.name = TrimBlanks(line.substr(1, close - 1));
        }
        return result;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return result;
    }
    std::string_view key = TrimBlanks(line.substr(0, equals));
    if (syntax.unquoteKeys) {
        key = UnquoteIniText(key, syntax.quotes);
    }
    if (key.empty()) {
        return result;
    }
    result.kind = TIniLine::Entry;
    result.name = key;
    result.value = UnquoteIniText(TrimBlanks(line.substr(equals + 1)), syntax.quotes);
    return result;
}

// Calls f with each line of text; lines end with "\r\n", "\n" or "\r".
template <class F> void ForEachIniLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        f(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
}

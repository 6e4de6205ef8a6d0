// The shared text helpers: numbers as text under every locale, ASCII case and trimming, and
// the INI line reader both configuration readers use.
#include "IniTokens.h"
#include "NumText.h"
#include "TextUtil.h"
#include "locale_scope.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the shared text helpers against fixed tables under the C locale and a German one whose
// decimal separator is a comma. The tables cover integer and float parsing and formatting,
// ASCII-only case changes and comparison, two trimming rules, and the INI line reader in two
// dialects. Each numeric table runs once for each entry in kLocales. A locale that cannot be set
// skips the rest of that test, so cases already checked under "C" still count.
constexpr const char* kLocales[] = {"C", "de_DE.UTF-8"};

// For each text, decimal is what TextToInt64 must return and orHex is what TextToInt64OrHex must
// return; nullopt means the text is refused. The hex reader takes one optional sign before a '$'
// or '0x' prefix, so "-$10" gives -16 while "$-5" is refused. "-$8000000000000000" reaches the
// minimum, but the unsigned "$8000000000000000" is 2^63, one past the maximum. Neither reader
// skips blanks or accepts separators.
TEST(NumText, IntegersTakeOneSignAndStayInRange) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::optional<std::int64_t> decimal;
        std::optional<std::int64_t> orHex;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"-12", -12, -12},
        {"+7", 7, 7},
        {"007", 7, 7},
        {"9223372036854775807", kMax, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"--9223372036854775808", std::nullopt, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"+-7", std::nullopt, std::nullopt},
        {"-+7", std::nullopt, std::nullopt},
        {"++7", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1.000", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},
        {"$1F", std::nullopt, 31},
        {"0x1f", std::nullopt, 31},
        {"-$10", std::nullopt, -16},
        {"$7FFFFFFFFFFFFFFF", std::nullopt, kMax},
        {"-$8000000000000000", std::nullopt, kMin},
        {"$8000000000000000", std::nullopt, std::nullopt},
        {"$-5", std::nullopt, std::nullopt},
        {"$", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"$1G", std::nullopt, std::nullopt},
    };
    for (const char* locale : kLocales) {
        LocaleScope scope(locale);
        if (!scope.Ok())
            GTEST_SKIP() << "locale " << locale << " is not installed";
        for (const Case& c : cases) {
            EXPECT_EQ(TextToInt64(c.text), c.decimal) << locale << " " << c.text;
            EXPECT_EQ(TextToInt64OrHex(c.text), c.orHex) << locale << " " << c.text;
        }
        // The minimum is the one int64 value whose magnitude has no positive int64 counterpart.
        EXPECT_EQ(IntToText(kMin), "-9223372036854775808") << locale;
    }
}

// Only a point is taken as the decimal separator, even under de_DE. Inf, nan, hex, leading blanks
// and 1e999 are refused; 1e999 overflows a double.
TEST(NumText, FloatsReadAndWriteWithAPointUnderEveryLocale) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"-1.25E-2", -0.0125},
        {"1,5", std::nullopt},
        {"1.5.1", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const char* locale : kLocales) {
        LocaleScope scope(locale);
        if (!scope.Ok())
            GTEST_SKIP() << "locale " << locale << " is not installed";
        for (const Case& c : cases)
            EXPECT_EQ(TextToFloat(c.text), c.value) << locale << " " << c.text;

        // Each round trip must be exact, including 1.0/3 and 5e-324, the smallest subnormal
        // double.
        for (double value : {0.1, 1.0 / 3, -2.5e-300, 1e300, 123456.789, 5e-324}) {
            const std::string text = FloatToText(value);
            EXPECT_EQ(text.find(','), std::string::npos) << locale << " " << text;
            EXPECT_EQ(TextToFloat(text), value) << locale << " " << text;
        }
        // Whole numbers come out with no fraction or exponent. With 15 significant digits, 0.1 +
        // 0.2 (stored as 0.30000000000000004) becomes "0.3", 1e20 takes exponent form, and
        // negative zero loses its sign.
        EXPECT_EQ(FloatToText(1234567), "1234567") << locale;
        EXPECT_EQ(FloatToFixed(3.14159, 3), "3.142") << locale;
        EXPECT_EQ(FloatToFixed(-1.5, 0), "-2") << locale;
        EXPECT_EQ(FloatToPrecision(0.1 + 0.2, 15), "0.3") << locale;
        EXPECT_EQ(FloatToPrecision(1e20, 15), "1e+20") << locale;
        EXPECT_EQ(FloatToPrecision(-0.0, 15), "0") << locale;
        EXPECT_EQ(FloatToText(std::nan("")), "NAN") << locale;
        EXPECT_EQ(FloatToText(-INFINITY), "-INF") << locale;
    }
}

// Only ASCII letters change case; UTF-8 bytes stay as they are under every locale.
TEST(TextUtil, AsciiCaseAndTrimmingLeaveOtherBytesAlone) {
    // Here a missing locale is passed over with continue, so the locales after it still run. Bytes
    // above 0x7F must stay unchanged, even under the Latin-1 locale.
    for (const char* locale : {"C", "de_DE.UTF-8", "de_DE.ISO-8859-1"}) {
        LocaleScope scope(locale);
        if (!scope.Ok())
            continue;
        EXPECT_EQ(AsciiLowerCase("HKEY_Local\xC3\x84Machine"), "hkey_local\xC3\x84machine")
            << locale;
        EXPECT_EQ(AsciiUpperCase("straße \xE4"), "STRAßE \xE4") << locale;
        EXPECT_TRUE(SameTextAscii("Software\\KTW", "SOFTWARE\\ktw")) << locale;
        EXPECT_FALSE(SameTextAscii("\xC3\xA4", "\xC3\x84")) << locale;
        EXPECT_FALSE(SameTextAscii("ab", "abc")) << locale;
    }
    // TrimBlanks also strips control bytes, so "\x01x\x1F" becomes "x". TrimWhiteSpace keeps those
    // bytes. Neither one strips the UTF-8 no-break space.
    struct Case {
        std::string text, blanks, whiteSpace;
    };
    const Case cases[] = {
        {"  a b \t", "a b", "a b"},
        {"\x01x\x1F", "x", "\x01x\x1F"},
        {"\r\n\f\v", "", ""},
        {"", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.blanks);
        EXPECT_EQ(TrimWhiteSpace(c.text), c.whiteSpace);
    }
}

// One line reader, two dialects: INI files take the first ']' and both quote kinds; registry
// files take key paths up to the line's last ']' and double quotes, names included.
TEST(IniTokens, LinesAreReadAsSectionsEntriesOrNothing) {
    // Registry lines need ']' as the last non-blank character. So "[HKLM\\Soft] ; x" is an
    // unclosed section with no name, while INI stops at the first ']' and drops the rest.
    const TIniSyntax ini{};
    const TIniSyntax registry{.quotes = "\"", .unquoteKeys = true, .sectionEndsTheLine = true};
    using K = TIniLine::TKind;
    struct Case {
        const char* line;
        const TIniSyntax* syntax;
        K kind;
        bool closed;
        std::string name, value;
    };
    // Entry names and values are trimmed. INI unquotes values but not names, and a lone quote
    // stays as text. An empty name, a comment, a line without '=' or a blank line makes the line
    // Ignored.
    const Case cases[] = {
        {"  [ Server ]  ", &ini, K::Section, true, "Server", ""},
        {"[a]b]", &ini, K::Section, true, "a", ""},
        {"[a]b]", &registry, K::Section, true, "a]b", ""},
        {"[HKLM\\Soft] ; x", &ini, K::Section, true, "HKLM\\Soft", ""},
        {"[HKLM\\Soft] ; x", &registry, K::Section, false, "", ""},
        {"[open", &ini, K::Section, false, "", ""},
        {"[", &registry, K::Section, false, "", ""},
        {"[]", &registry, K::Section, true, "", ""},
        {" Key = 'quoted' ", &ini, K::Entry, false, "Key", "quoted"},
        {" Key = 'quoted' ", &registry, K::Entry, false, "Key", "'quoted'"},
        {"\"@\"=\"v=1\"", &registry, K::Entry, false, "@", "v=1"},
        {"\"@\"=\"v=1\"", &ini, K::Entry, false, "\"@\"", "v=1"},
        {"k=\"", &ini, K::Entry, false, "k", "\""},
        {"k=", &ini, K::Entry, false, "k", ""},
        {" =v", &ini, K::Ignored, false, "", ""},
        {"\"\"=v", &registry, K::Ignored, false, "", ""},
        {"; comment=1", &ini, K::Ignored, false, "", ""},
        {"# comment=1", &registry, K::Ignored, false, "", ""},
        {"no equals", &ini, K::Ignored, false, "", ""},
        {"\t\r", &ini, K::Ignored, false, "", ""},
    };
    for (const Case& c : cases) {
        const TIniLine line = ReadIniLine(c.line, *c.syntax);
        const char* dialect = c.syntax == &ini ? "ini " : "registry ";
        EXPECT_EQ(line.kind, c.kind) << dialect << c.line;
        EXPECT_EQ(line.closed, c.closed) << dialect << c.line;
        EXPECT_EQ(line.name, c.name) << dialect << c.line;
        EXPECT_EQ(line.value, c.value) << dialect << c.line;
    }
}

// CRLF, a lone CR and a lone LF each end one line, so "\n\r\n" leaves one empty line. Text after
// the last break still counts as a line, and empty input yields one empty line.
TEST(IniTokens, LinesEndWithAnyLineBreak) {
    std::vector<std::string> lines;
    ForEachIniLine("a\r\nb\rc\nd\n\r\ne", [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    lines.clear();
    ForEachIniLine("", [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{""}));
}

} // namespace

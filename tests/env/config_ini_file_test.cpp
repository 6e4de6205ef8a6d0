// Reading INI files the way the private-profile functions read them, from the bytes on disk.
#include "IniFile.h"
#include "LibStrs.h"
#include "core_test_support.h"
#include "locale_scope.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using coretest::TempDir;

// Every rules test builds its TIniFile from in-memory bytes through here, so nothing touches the
// disk. The code page defaults to English and matters only for bytes that are not UTF-8.
TIniFile IniOf(std::string_view text, int codePage = CodePageEnglish) {
    return TIniFile::FromBytes(text, codePage);
}

// The bytes of a UTF-16LE file with its byte-order mark.
std::string Utf16LeFile(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        // Each 16-bit unit goes out low byte first, so the unit 0x0041 becomes the bytes 0x41 then
        // 0x00. Text outside the basic plane already sits as two surrogate units in the
        // u16string_view, so no pairing is done here.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(IniFileRules, KeysAreFoundAsTheProfileFunctionsFindThem) {
    // The text mixes CRLF, lone CR and LF line ends, and Single and Unbalanced are found as keys
    // of their own, so a lone CR ends a line. Lines starting with ';' or '#', lines without '=', a
    // line with an empty key and lines before the first header never become keys.
    const TIniFile ini = IniOf("; leading comment=not a key\n"
                               "orphan=before any section\n"
                               "[Server Information]\r\n"
                               "  ComputerName  =  host-a ; note \r\n"
                               "computername=second occurrence\r\n"
                               "no equals sign here\r\n"
                               "# ServerPort=1\r\n"
                               "ServerPort=2000\r\n"
                               "=value without key\r\n"
                               "Quoted=\"  padded  \"\r"
                               "Single='x'\r"
                               "Unbalanced=\"x\n"
                               "Empty=\n"
                               "Equals=a=b\n"
                               "[ codepage ]\n"
                               "UICodePage=950\n"
                               "[SERVER INFORMATION]\n"
                               "Late=from a repeated section\n"
                               "ServerPort=3000\n"
                               "[Broken\n"
                               "Key=under a header without closing bracket\n");
    struct Case {
        std::string section, key, expected;
    };
    // ComputerName keeps its inner " ; note" because only leading comment markers count, and its
    // lowercase repeat loses to the first occurrence. ServerPort stays 2000 though the later
    // SERVER INFORMATION block sets 3000, yet that block still adds Late. Quotes are stripped only
    // when balanced, and Equals splits at the first '='. "[Broken" opens no section, and its Key
    // does not fall into the section before it either.
    const std::vector<Case> cases{
        {"Server Information", "ComputerName", "host-a ; note"},
        {"server information", "COMPUTERNAME", "host-a ; note"},
        {"Server Information", "ServerPort", "2000"},
        {"Server Information", "Quoted", "  padded  "},
        {"Server Information", "Single", "x"},
        {"Server Information", "Unbalanced", "\"x"},
        {"Server Information", "Empty", ""},
        {"Server Information", "Equals", "a=b"},
        {"Server Information", "Late", "from a repeated section"},
        {"CodePage", "UICodePage", "950"},
        {"Broken", "Key", "<default>"},
        {"Server Information", "Key", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.key;
    }
    // The empty key stands for the "=value without key" line, which is dropped rather than stored
    // under "".
    const std::vector<std::string> missing{"orphan", "; leading comment", "# ServerPort",
                                           "no equals sign here", ""};
    for (const std::string& key : missing) {
        EXPECT_FALSE(ini.ValueExists("Server Information", key)) << key;
        EXPECT_EQ(ini.ReadString("Server Information", key, "<default>"), "<default>") << key;
    }
    // An absent section behaves like an absent key: the caller's default comes back unchanged.
    EXPECT_EQ(ini.ReadString("Missing Section", "ComputerName", "127.0.0.1"), "127.0.0.1");
}

// One optional sign, decimal or hexadecimal digits, the whole value; anything else, and any
// value an int cannot hold, gives the fallback. The process locale changes nothing.
TEST(IniFileRules, IntegersFallBackUnlessTheWholeValueIsANumber) {
    const TIniFile ini = IniOf("[S]\nDec=2000\nNeg=-5\nHex=0x1F\nDollar=$10\nBlank=\n"
                               "Word=abc\nTrailing=12ab\nHuge=99999999999\nSign=-\n"
                               "Plus=+7\nNegHex=-$10\nLowest=-2147483648\nHighest=2147483647\n"
                               "Below=-2147483649\nMinus2=--5\nPlusMinus=+-7\nMinusPlus=-+7\n"
                               "Wrap=--9223372036854775808\nMin64=-9223372036854775808\n"
                               "Beyond64=18446744073709551616\nHexBeyond=$FFFFFFFFFFFFFFFF\n"
                               "HexSign=$-5\nGrouped=1.000\nComma=1,5\n");
    struct Case {
        std::string key;
        int expected;
    };
    // 211 is a fallback that no accepted value produces, so every 211 row marks a rejection.
    // INT_MIN and INT_MAX read, but one past either end does not. '$' and 0x both mean
    // hexadecimal. A sign may come before '$' but not after it, and no value may carry two signs.
    const std::vector<Case> cases{
        {"Dec", 2000},       {"Neg", -5},          {"Hex", 31},       {"Dollar", 16},
        {"Blank", 211},      {"Word", 211},        {"Trailing", 211}, {"Huge", 211},
        {"Sign", 211},       {"Missing", 211},     {"Plus", 7},       {"NegHex", -16},
        {"Lowest", INT_MIN}, {"Highest", INT_MAX}, {"Below", 211},    {"Minus2", 211},
        {"PlusMinus", 211},  {"MinusPlus", 211},   {"Wrap", 211},     {"Min64", 211},
        {"Beyond64", 211},   {"HexBeyond", 211},   {"HexSign", 211},  {"Grouped", 211},
        {"Comma", 211}};
    // The de_DE locale uses ',' as its decimal mark and '.' for grouping, so Grouped and Comma
    // failing there as well shows the reader ignores the locale.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        LocaleScope scope(locale);
        // GTEST_SKIP returns from the test body, so when the second locale is missing, the cases
        // already checked under "C" still count.
        if (!scope.Ok())
            GTEST_SKIP() << "locale " << locale << " is not installed";
        for (const Case& c : cases) {
            EXPECT_EQ(ini.ReadInteger("S", c.key, 211), c.expected) << locale << " " << c.key;
        }
    }
}

// 40,000 sections: each is found by its name in any ASCII case, and a section named again
// later adds to the first one.
TEST(IniFileRules, ManySectionsAreEachFoundByName) {
    constexpr int kSections = 40'000;
    std::string text;
    for (int i = 0; i < kSections; ++i)
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    // Section7 is named again in capitals after all 40,000 blocks, so a lookup must join blocks by
    // their case-insensitive name rather than stop at the first header.
    text += "[SECTION7]\nLater=more\n";
    const TIniFile ini = IniOf(text);
    // Probes the first, the repeated, a middle and the last section. Names and keys are asked in
    // lower case while the file writes them capitalised.
    for (int i : {0, 7, kSections / 2, kSections - 1}) {
        const std::string name = "section" + std::to_string(i);
        EXPECT_EQ(ini.ReadInteger(name, "key", -1), i) << name;
    }
    // The repeated block's key follows the first block's keys in file order.
    EXPECT_EQ(ini.ReadSection("Section7"), (std::vector<std::string>{"Key", "Later"}));
    EXPECT_FALSE(ini.SectionExists("Section" + std::to_string(kSections)));
    EXPECT_TRUE(ini.SectionExists("sEcTiOn39999"));
}

// 40,000 keys in one section: each is found, the first of a repeated key wins.
TEST(IniFileRules, ManyKeysAreEachFoundByName) {
    constexpr int kKeys = 40'000;
    std::string text = "[S]\n";
    for (int i = 0; i < kKeys; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // The duplicate key differs only in case and comes after every other line.
    text += "KEY7=again\n";
    const TIniFile ini = IniOf(text);
    for (int i : {0, 7, kKeys / 2, kKeys - 1})
        EXPECT_EQ(ini.ReadInteger("s", "key" + std::to_string(i), -1), i) << i;
    EXPECT_FALSE(ini.ValueExists("S", "Key" + std::to_string(kKeys)));
    const std::vector<std::string> lines = ini.ReadSectionValues("S");
    // The duplicate is still listed, so ReadSectionValues gives one line per key line. Its value
    // is the first occurrence's, as the back element shows.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kKeys) + 1);
    EXPECT_EQ(lines.back(), "KEY7=7");
}

TEST(IniFileRules, SectionValuesKeepFileOrderAndTheFirstValueOfEachName) {
    const TIniFile ini = IniOf("[WorkDLLPath]\nb=2\na=1\nB=3\nnoise\n[Other]\nc=4\n");
    // The listing keeps every key line, including both b and B, which a lookup treats as the same
    // key. It skips the "noise" line, which has no '='.
    EXPECT_EQ(ini.ReadSection("workdllpath"), (std::vector<std::string>{"b", "a", "B"}));
    EXPECT_EQ(ini.ReadSectionValues("WorkDLLPath"),
              (std::vector<std::string>{"b=2", "a=1", "B=2"}));
    EXPECT_TRUE(ini.ReadSectionValues("Missing").empty());
}

TEST(IniFileDecoding, BytesAreReadAsUtf8ElseFromTheSystemCodePage) {
    struct Case {
        std::string name;
        std::string bytes;
        int codePage;
        std::string expected;
    };
    // Valid UTF-8 wins over the code page, and a UTF-8 byte-order mark is dropped. A UTF-16LE
    // byte-order mark selects that decoding whatever the code page. Only other bytes are read
    // through the given code page.
    const std::vector<Case> cases{
        {"UTF-8", "[S]\nName=中文\n", CodePageGB, "中文"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[S]\nName=繁體\n", CodePageBig5, "繁體"},
        {"GBK bytes on a GB system", "[S]\nName=\xD6\xD0\xCE\xC4\n", CodePageGB, "中文"},
        {"Big5 bytes on a Big5 system", "[S]\nName=\xC1\x63\xC5\xE9\n", CodePageBig5, "繁體"},
        {"UTF-16LE with byte-order mark", Utf16LeFile(u"[S]\nName=中文\n"), CodePageGB, "中文"},
    };
    for (const Case& c : cases) {
        const TIniFile ini = IniOf(c.bytes, c.codePage);
        EXPECT_EQ(ini.ReadString("S", "Name", ""), c.expected) << c.name;
    }
}

TEST(IniFileDecoding, AFileOnDiskIsReadOnceAndLeftUntouched) {
    TempDir dir;
    const std::string text = "[Client Components]\nLangType=CHT\n";
    const std::string file = dir.Write("StewardC.ini", text);
    // The constructor reads the file once, so rewriting it afterwards leaves the loaded values as
    // they were.
    const TIniFile ini(file, CodePageEnglish);
    dir.Write("StewardC.ini", "[Client Components]\nLangType=ENG\n");
    EXPECT_EQ(ini.ReadString("Client Components", "LangType", ""), "CHT");
    EXPECT_EQ(ini.FileName(), file);

    // A missing file and a directory both give an empty reader instead of an error.
    const TIniFile missing(dir.Path().string() + "/absent.ini", CodePageEnglish);
    EXPECT_FALSE(missing.SectionExists("Client Components"));
    const TIniFile folder(dir.Path().string(), CodePageEnglish);
    EXPECT_FALSE(folder.SectionExists("Client Components"));
}

// The seed is fixed, so each round is the same on every run. Even rounds put the random bytes
// inside the value of S/Key, and odd rounds make the whole file random. Lengths grow from 1 to
// 1394 bytes.
TEST(IniFileDecoding, ArbitraryBytesNeverBreakTheReader) {
    std::mt19937 random(20040305);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<int> codePages{CodePageGB, CodePageBig5, CodePageEnglish};
    for (int round = 0; round < 200; ++round) {
        std::string bytes = round % 2 == 0 ? "[S]\nKey=" : "";
        const int length = 1 + round * 7;
        for (int i = 0; i < length; ++i) {
            bytes += static_cast<char>(byte(random));
        }
        // The code page cycles through GB, Big5 and English, so every decoder meets random input.
        const TIniFile ini = IniOf(bytes, codePages[round % codePages.size()]);
        const std::string value = ini.ReadString("S", "Key", "");
        // Whatever the bytes and code page, the value handed back must be valid UTF-8, and every
        // section line must still hold its '='.
        EXPECT_TRUE(IsValidUtf8(value)) << "round " << round;
        for (const std::string& line : ini.ReadSectionValues("S")) {
            EXPECT_NE(line.find('='), std::string::npos);
        }
    }
}

} // namespace

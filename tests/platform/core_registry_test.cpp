/*
 * Tests a registry emulated over an INI-style text file: key paths, value names and roots, integer
 * parsing, malformed lines, text encodings, size limits, re-reading and which file is chosen. Most
 * tests write a file through ScopedRegistry and read it back through TRegistry. Each reader sets a
 * root with SetRootKey, opens a key path and then reads values from that key. RegistryErrorText
 * keeps the reason the file could not be read, and ReloadRegistry forces a fresh parse after the
 * environment or the file changes.
 */
#include "Registry.h"
#include "SysUtils.h"
#include "TextUtil.h"
#include "Variant.h"
#include "core_test_support.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using coretest::ScopedEnv;
using coretest::ScopedRegistry;
using coretest::TempDir;

constexpr const char* kStewardKey = "Software\\KTW\\Steward";

// Opens the key read-only and reads one value. A missing key and a missing value both give
// nullopt, while an empty value gives an empty string.
std::optional<std::string> Read(HKEY root, std::string_view key, std::string_view name) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) {
        return std::nullopt;
    }
    return registry.TryReadString(name);
}

// A decimal value has one optional sign and must fit an int; DWORD bits may be written in
// hexadecimal.
TEST(Registry, IntegersTakeOneSignAndRefuseOverflow) {
    struct Case {
        const char* text;
        std::optional<int> want;
    };
    // After "dword:", hex digits are taken as raw 32-bit bits, so ffffffff gives -1. 2147483648 is
    // one past INT_MAX, and -9223372036854775808 fits 64 bits but not int, so both are refused.
    // Doubled signs and a comma are refused as well.
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-2147483648", INT_MIN},
        {"dword:ffffffff", -1},
        {"0x10", 16},
        {"--5", std::nullopt},
        {"+-7", std::nullopt},
        {"2147483648", std::nullopt},
        {"--9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"1,5", std::nullopt},
    };
    // Each case becomes value V<i> under the one section; the case text is streamed with any
    // failure so the case can be found.
    std::string file = "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        file += "V" + std::to_string(i) + "=" + cases[i].text + "\n";
    ScopedRegistry registry(file);
    TRegistry reader;
    reader.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reader.OpenKeyReadOnly(kStewardKey));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "V" + std::to_string(i);
        if (cases[i].want) {
            EXPECT_EQ(reader.ReadInteger(name), *cases[i].want) << cases[i].text;
        } else {
            EXPECT_THROW(reader.ReadInteger(name), ERegistryException) << cases[i].text;
        }
    }
}

// A key 20,000 levels deep (a 40 KB file): the key, every parent of it and its value are
// found, and nothing beside the path is invented.
TEST(Registry, DeepKeyPathsOpenAtEveryLevel) {
    // Each level adds two characters, so the path is "Software" plus 40,000 characters,
    // alternating \A and \b.
    constexpr int kDepth = 20'000;
    std::string path = "Software";
    for (int i = 0; i < kDepth; ++i)
        path += i % 2 ? "\\b" : "\\A";
    ScopedRegistry file("[HKEY_LOCAL_MACHINE\\" + path + "]\nDeep=bottom\n" +
                        "[HKEY_LOCAL_MACHINE\\Software\\A]\nShallow=top\n");
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opening by the lower-cased path shows that names match without regard to case at every one
    // of the 20,000 levels.
    ASSERT_TRUE(registry.OpenKeyReadOnly(AsciiLowerCase(path)));
    EXPECT_EQ(registry.ReadString("Deep"), "bottom");
    // A leading backslash opens from the root, not below the deep key that is open now.
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\a"));
    EXPECT_EQ(registry.ReadString("Shallow"), "top");
    EXPECT_FALSE(registry.ValueExists("Deep"));
    // Half of 40,008 characters is 20,004, which is "Software" plus 9,998 whole levels. The cut
    // therefore ends on a key boundary and names a real parent.
    const std::string middle = path.substr(0, path.size() / 2);
    EXPECT_TRUE(registry.KeyExists("\\" + middle));
    EXPECT_FALSE(registry.KeyExists("\\" + middle + "\\c"));
    EXPECT_FALSE(registry.KeyExists("\\" + path + "\\A"));
    // The first level below Software is A, so no b key exists there.
    EXPECT_FALSE(registry.KeyExists("\\Software\\b"));
    EXPECT_FALSE(registry.KeyExists("\\A"));
}

TEST(Registry, MissingFileHasNoKeysAndSaysWhy) {
    TempDir dir;
    const std::string missing = (dir.Path() / "none.ini").string();
    ScopedEnv env("STEWARD_REGISTRY", missing);
    // ReloadRegistry looks the file up again, now that the variable points at the missing file.
    ReloadRegistry();
    EXPECT_EQ(RegistryFilePath(), missing);
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKeyReadOnly(kStewardKey));
    EXPECT_FALSE(registry.KeyExists(kStewardKey));
    // The reason given names the missing file's path.
    EXPECT_NE(RegistryErrorText().find(missing), std::string::npos);
    // With no key open, ReadString returns an empty string instead of throwing.
    EXPECT_EQ(registry.ReadString("ClientPath"), "");
}

TEST(Registry, MissingKeyAndMissingValueAreDistinct) {
    const ScopedRegistry file("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                              "ClientPath=/opt/steward\n"
                              "Empty=\n"
                              "Port=dword:0000000a\n"
                              "Decimal=-42\n"
                              "Text=ten\n");
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\KTW\\Missing"));
    // A failed first open leaves no current path.
    EXPECT_EQ(registry.CurrentPath(), "");
    ASSERT_TRUE(registry.OpenKeyReadOnly(kStewardKey));
    EXPECT_EQ(registry.CurrentPath(), kStewardKey);

    EXPECT_EQ(registry.ReadString("ClientPath"), "/opt/steward");
    EXPECT_TRUE(registry.ValueExists("Empty"));
    // An empty value exists and reads as an empty string. A missing value is nullopt to
    // TryReadString but also an empty string to ReadString, so only ValueExists or TryReadString
    // can tell the two apart.
    EXPECT_EQ(registry.TryReadString("Empty"), std::string());
    EXPECT_FALSE(registry.ValueExists("Missing"));
    EXPECT_EQ(registry.TryReadString("Missing"), std::nullopt);
    EXPECT_EQ(registry.ReadString("Missing"), "");

    // dword:0000000a is hex for 10, and a signed decimal also reads. Text or a missing value
    // throws rather than giving 0.
    EXPECT_EQ(registry.ReadInteger("Port"), 10);
    EXPECT_EQ(registry.ReadInteger("Decimal"), -42);
    EXPECT_THROW(registry.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(registry.ReadInteger("Missing"), ERegistryException);

    // A failed open keeps the key that was open.
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Nope"));
    EXPECT_EQ(registry.ReadString("ClientPath"), "/opt/steward");
    // After CloseKey no key is open, so the old key's values are no longer seen.
    registry.CloseKey();
    EXPECT_FALSE(registry.ValueExists("ClientPath"));
}

TEST(Registry, NamesIgnoreCaseAndKeysNestAsPaths) {
    // The file mixes the forms the reader accepts: comments starting with ; or #, the HKLM short
    // root, spaces around = and quotes around names and values, and @ for the default value. It
    // also has a section with a lower-case root and a doubled and a trailing backslash that still
    // names Software\KTW under HKEY_CURRENT_USER.
    const ScopedRegistry file("; exported by hand\n"
                              "# another comment\n"
                              "[HKLM\\Software\\KTW\\Steward]\n"
                              "  Name = \"quoted value\"  \n"
                              "\"QuotedName\"=plain\n"
                              "@=default value\n"
                              "Inner=a \"b\" c\n"
                              "[hkey_current_user\\\\Software\\KTW\\]\n"
                              "User=me\n");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "SOFTWARE\\ktw\\STEWARD", "NAME"), "quoted value");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "quotedname"), "plain");
    // An empty name and "@" both reach the default value.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, ""), "default value");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "@"), "default value");
    // Quotes around a whole value are removed, and quotes inside it stay.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Inner"), "a \"b\" c");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\KTW", "User"), "me");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kStewardKey, "Name"), std::nullopt); // other root

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A section creates every parent key on its path, even keys with no values of their own.
    EXPECT_TRUE(registry.KeyExists("Software")); // parents of a section exist
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\KTW"));
    EXPECT_FALSE(registry.ValueExists("Name"));
    ASSERT_TRUE(registry.OpenKeyReadOnly("Steward")); // relative to the open key
    EXPECT_EQ(registry.CurrentPath(), kStewardKey);
    EXPECT_EQ(registry.ReadString("name"), "quoted value");
    // A relative path is taken below the open key, and Steward has no Software child.
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software")); // not below Steward
}

TEST(Registry, FirstValueWinsAndRepeatedSectionsMerge) {
    const ScopedRegistry file("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                              "Server=first\n"
                              "Server=second\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                              "Server=elsewhere\n"
                              "[HKEY_LOCAL_MACHINE\\software\\ktw\\steward]\n"
                              "SERVER=third\n"
                              "Port=211\n");
    // The first Server line wins, both over the second line in the same section and over SERVER in
    // the repeated section. The repeated section still adds Port, because sections whose paths
    // differ only in case merge.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Server"), "first");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Port"), "211");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Other", "Server"), "elsewhere");
}

TEST(Registry, MalformedLinesAreSkipped) {
    const ScopedRegistry file("Orphan=before any section\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Broken\n"
                              "Lost=value under a broken section\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\r\n"
                              "no equals sign here\r\n"
                              "=no name\r\n"
                              "Kept=yes\r\n"
                              "[]\n"
                              "AlsoLost=1\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Last]\n"
                              "Tail=no newline at the end");
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A header with no closing bracket creates no key, and the value below it is kept nowhere.
    EXPECT_FALSE(registry.KeyExists("Software\\Broken"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Kept"), "yes"); // no stray "\r"
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Lost"), std::nullopt);
    // The empty header [] also drops the values below it instead of leaving them under the section
    // before it.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "AlsoLost"), std::nullopt);
    // The last line is read even without a closing newline.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Last", "Tail"), "no newline at the end");
}

TEST(Registry, TextEncodings) {
    {
        // Stray Latin-1 / GBK bytes become U+FFFD; the rest of the file still reads.
        const ScopedRegistry file("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                                  "Path=/opt/\xB9\xE3\xD6\xDD\n"
                                  "Name=caf\xE9\n"
                                  "Good=\xE4\xB8\xAD\xE6\x96\x87\n");
        // The stray byte after "caf" becomes the UTF-8 form of U+FFFD, while the valid UTF-8 value
        // Good reads back unchanged.
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Name"), "caf\xEF\xBF\xBD");
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Good"), "中文");
        const auto path = Read(HKEY_LOCAL_MACHINE, kStewardKey, "Path");
        ASSERT_TRUE(path);
        // Only the first replacement is checked, since the test leaves open how many replacement
        // characters the stray bytes give; the whole value must still be valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(*path));
        EXPECT_TRUE(path->starts_with("/opt/\xEF\xBF\xBD"));
    }
    {
        // A UTF-8 byte order mark before the first header is skipped, so the header still parses.
        const ScopedRegistry file("\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                                  "Bom=utf8\n");
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Bom"), "utf8");
    }
    {
        // As the platform's own registry editor exports: UTF-16 little endian with a mark.
        const std::u16string text = u"[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\r\n"
                                    u"\"Language\"=\"中文\"\r\n";
        // The FF FE mark comes first, then each 16-bit unit is written low byte first. Every
        // character here fits in a single unit.
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        const ScopedRegistry file(bytes);
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Language"), "中文");
    }
}

TEST(Registry, LargeFilesReadAndOversizedFilesAreRefused) {
    std::string text;
    // Reserving 11 MiB avoids regrowth while the text is built to just past 10 MiB (10,485,760
    // bytes).
    text.reserve(11u << 20);
    int section = 0;
    while (text.size() < (10u << 20)) {
        // Each section holds 20 values of 40 characters, and sections are added until the text
        // reaches 10 MiB.
        text += "[HKEY_LOCAL_MACHINE\\Software\\Bulk\\Key" + std::to_string(section++) + "]\n";
        for (int value = 0; value < 20; ++value) {
            text += "Value" + std::to_string(value) + "=" + std::string(40, 'x') + "\n";
        }
    }
    text += "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nAtTheEnd=found\n";
    const ScopedRegistry file(text);
    // A value from the last section and one from the first both read, so nothing was cut off.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "AtTheEnd"), "found");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Bulk\\Key0", "Value19"), std::string(40, 'x'));
    // A successful read leaves no error text.
    EXPECT_EQ(RegistryErrorText(), "");

    // A sparse file just above the limit: refused without reading it.
    const int fd = open(file.File().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // ftruncate grows the file to one byte past RegistryMaxFileSize without writing any data.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(RegistryMaxFileSize) + 1), 0);
    close(fd);
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The changed file is read again, and the size check refuses it.
    EXPECT_FALSE(registry.OpenKeyReadOnly(kStewardKey));
    EXPECT_NE(RegistryErrorText().find("larger than 64 MB"), std::string::npos);
}

TEST(Registry, ChangedFileIsReadAgain) {
    const ScopedRegistry file("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nServer=old\n");
    // This key is opened before the file changes and is read again afterwards.
    TRegistry open;
    open.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(open.OpenKeyReadOnly(kStewardKey));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Server"), "old");

    file.Rewrite("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nServer=newer\n");
    // "newer" is two bytes longer than "old", so the changed size is noticed without a reload.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Server"), "newer");
    EXPECT_EQ(open.ReadString("Server"), "old"); // an open key keeps the parse it opened

    // Same size, and possibly the same time stamp: only a reload is sure to see it.
    file.Rewrite("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nServer=other\n");
    ReloadRegistry();
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kStewardKey, "Server"), "other");
}

TEST(Registry, FileLookupOrder) {
    TempDir dir;
    // nullopt unsets the variable for this scope, so the lookup falls through to the configuration
    // folders.
    ScopedEnv noRegistry("STEWARD_REGISTRY", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
    // With no user file, the lookup falls back to the system path.
    EXPECT_EQ(RegistryFilePath(), "/etc/steward/registry.ini"); // no user file yet
    // Write returns the full path of the file it created under dir.
    const std::string user = dir.Write("steward/registry.ini", "[HKCU\\Software]\nA=1\n");
    EXPECT_EQ(RegistryFilePath(), user);
    {
        ScopedEnv named("STEWARD_REGISTRY", "/elsewhere/registry.ini");
        // STEWARD_REGISTRY takes precedence over an existing user file and is returned even though
        // nothing exists there.
        EXPECT_EQ(RegistryFilePath(), "/elsewhere/registry.ini");
    }
    // With XDG_CONFIG_HOME unset, the user file is looked for under HOME/.config.
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", dir.Path().string() + "/home");
    const std::string fromHome = dir.Write("home/.config/steward/registry.ini", "");
    EXPECT_EQ(RegistryFilePath(), fromHome);
}

} // namespace

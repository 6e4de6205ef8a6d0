/*
 * Checks the dynamic library layer: how a ".dll" name maps to a shared object file, loading and
 * freeing a module, looking up symbols, the folders that are searched and the error text left
 * after each failure. Several tests load copies of the test server library placed in temporary
 * folders. ScopedEnv sets STEWARD_LIBRARY_PATH only for the scope of a test, so the search path
 * never leaks into other tests.
 */
#include "Dispatch.h"
#include "Library.h"
#include "core_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using coretest::BinDir;
using coretest::ScopedEnv;
using coretest::TempDir;

// Built once, on the first call. Every test loads or copies this same file from the build's binary
// folder.
const fs::path& ServerLibrary() {
    static const fs::path path = BinDir() / "TestOleServer.so";
    return path;
}

// A copy of the test server library under another name, in a folder of its own.
std::string CopyServer(const TempDir& dir, const std::string& relative) {
    // Parent folders are created first because copy_file does not create them.
    const fs::path target = dir.Path() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(ServerLibrary(), target);
    return target.string();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Library, DllNamesMapToSharedObjects) {
    struct Case {
        const char* name;
        const char* file;
    };
    // A ".dll" suffix in any letter case becomes ".so", and any folder part is kept:
    // "KTDownLoad.DLL" gives "KTDownLoad.so". Names that already end in ".so", names with no
    // extension and the bare word "dll" without a dot come back unchanged.
    const Case cases[] = {
        {"TestOleServer.dll", "TestOleServer.so"},
        {"KTDownLoad.DLL", "KTDownLoad.so"},
        {"QMER04S.Dll", "QMER04S.so"},
        {"/opt/steward/Ktlanguage.dll", "/opt/steward/Ktlanguage.so"},
        {"Qmer04C.so", "Qmer04C.so"},
        {"libm.so.6", "libm.so.6"},
        {"NoExtension", "NoExtension"},
        {"dll", "dll"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryFileName(c.name), c.file);
    }
}

TEST(Library, LoadFindSymbolAndFree) {
    HMODULE module = LoadLibrary("TestOleServer.dll"); // beside this program
    ASSERT_NE(module, nullptr) << LibraryErrorText();
    EXPECT_NE(GetProcAddress(module, OleCreateObjectSymbol), nullptr);
    // A failed lookup leaves the missing symbol's name in LibraryErrorText.
    EXPECT_EQ(GetProcAddress(module, "NoSuchSymbol"), nullptr);
    EXPECT_TRUE(Contains(LibraryErrorText(), "NoSuchSymbol"));
    EXPECT_TRUE(FreeLibrary(module));

    // A null module is refused: the lookup returns null and FreeLibrary reports false.
    EXPECT_EQ(GetProcAddress(nullptr, "OleCreateObject"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Library, MissingLibrariesFailWithTheirName) {
    EXPECT_EQ(LoadLibrary("NoSuchLibrary.dll"), nullptr);
    // The error names the mapped ".so" file, including any folder, not the ".dll" name that was
    // asked for.
    EXPECT_TRUE(Contains(LibraryErrorText(), "NoSuchLibrary.so"));
    EXPECT_EQ(LoadLibrary("/nonexistent/Folder.dll"), nullptr);
    EXPECT_TRUE(Contains(LibraryErrorText(), "/nonexistent/Folder.so"));
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_FALSE(LibraryErrorText().empty());
}

TEST(Library, SearchesTheLibraryPathVariable) {
    TempDir dir;
    CopyServer(dir, "extra/Relocated.so");
    // Before the variable is set, the copy in extra is not found.
    EXPECT_EQ(LoadLibrary("Relocated.dll"), nullptr);

    // The list holds a folder that does not exist and an empty entry between the two colons, both
    // before the real folder. The load still succeeds, so both are passed over.
    ScopedEnv path("STEWARD_LIBRARY_PATH", "/nonexistent::" + (dir.Path() / "extra").string());
    HMODULE module = LoadLibrary("Relocated.dll");
    ASSERT_NE(module, nullptr) << LibraryErrorText();
    EXPECT_NE(GetProcAddress(module, OleCreateObjectSymbol), nullptr);
    FreeLibrary(module);
}

TEST(Library, AFileThatDoesNotLoadStopsTheSearch) {
    TempDir dir;
    dir.Write("Broken.so", "not an ELF file at all");
    ScopedEnv path("STEWARD_LIBRARY_PATH", dir.Path().string());
    EXPECT_EQ(LoadLibrary("Broken.dll"), nullptr);
    // The error names the full path of a file that exists but fails to load, rather than a plain
    // not-found for Broken.dll.
    EXPECT_TRUE(Contains(LibraryErrorText(), (dir.Path() / "Broken.so").string()))
        << LibraryErrorText();
}

TEST(Library, SearchStartsInTheCallingModulesFolder) {
    TempDir dir;
    const std::string server = CopyServer(dir, "module/Server.so");
    CopyServer(dir, "module/Sibling.so");
    EXPECT_EQ(LoadLibrary("Sibling.dll"), nullptr); // not beside this program

    // A path that already ends in ".so" loads as given.
    HMODULE module = LoadLibrary(server);
    ASSERT_NE(module, nullptr) << LibraryErrorText();
    using LoadBesideFn = HMODULE (*)(const char*);
    const auto loadBeside =
        reinterpret_cast<LoadBesideFn>(GetProcAddress(module, "TestLoadBeside"));
    ASSERT_NE(loadBeside, nullptr);
    // TestLoadBeside is exported by the loaded server and loads from inside that module, so the
    // search begins in the module/ folder rather than beside the test program.
    HMODULE sibling = loadBeside("Sibling.dll");
    ASSERT_NE(sibling, nullptr) << LibraryErrorText();
    // ModuleFileNameOf, given a symbol address, shows which file supplied it: here, the copy in
    // module/.
    EXPECT_EQ(ModuleFileNameOf(GetProcAddress(sibling, OleCreateObjectSymbol)),
              (dir.Path() / "module/Sibling.so").string());
    FreeLibrary(sibling);
    FreeLibrary(module);
}

TEST(Library, ModuleFileNames) {
    const std::string program = ProgramFileName();
    EXPECT_TRUE(fs::path(program).is_absolute());
    // equivalent compares the real files, so a symbolic link in either path does not fail the
    // check.
    EXPECT_TRUE(fs::equivalent(fs::path(program).parent_path(), BinDir()));
    static const int inThisProgram = 0;
    EXPECT_EQ(ModuleFileNameOf(&inThisProgram), program);
    // The address of a platform function resolves to the platform library, not to the test
    // program.
    const std::string platform = ModuleFileNameOf(reinterpret_cast<const void*>(&LoadLibraryFor));
    EXPECT_EQ(fs::path(platform).filename(), "libstewardcore.so");
    EXPECT_EQ(ModuleFileNameOf(nullptr), "");
}

} // namespace

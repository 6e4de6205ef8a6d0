// Reading configuration files with large shapes, to show both stay linear:
//  - a registry file of one key path nested 20,000 levels deep ("a\a\...", 40 KB);
//  - an INI file of 40,000 sections.
#include "IniFile.h"
#include "Registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each step adds the two bytes "\a", so the 20,000 levels give a key path of about 40 KB after
// "Software".
constexpr int kDepth = 20'000;
constexpr int kSections = 40'000;

// Writes a single section whose key path is kDepth levels deep and points STEWARD_REGISTRY at it.
// Each timed iteration reloads the registry file and then opens the whole path read-only, so both
// parsing and path walking are measured.
void RegistryDeepKeyPath(benchmark::State& state) {
    std::string path = "Software";
    for (int i = 0; i < kDepth; ++i)
        path += "\\a";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "bench-parsers-registry.ini";
    std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\" << path << "]\nValue=1\n";
    setenv("STEWARD_REGISTRY", file.c_str(), 1);
    for (auto _ : state) {
        ReloadRegistry();
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        benchmark::DoNotOptimize(registry.OpenKeyReadOnly(path));
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(RegistryDeepKeyPath)->Unit(benchmark::kMillisecond);

// The 40,000-section text is built once, outside the timed loop. Each iteration parses all of it
// as code page 936 and reads the last section, asking with lowercase names while the file has
// "Section39999" and "Key".
void IniManySections(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kSections; ++i)
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    for (auto _ : state) {
        const TIniFile ini = TIniFile::FromBytes(text, 936);
        benchmark::DoNotOptimize(ini.ReadInteger("section39999", "key", 0));
    }
    state.counters["sections"] = kSections;
}
BENCHMARK(IniManySections)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The registry file: parsed as a whole, then its keys and values opened and read.
#include "FuzzInput.h"
#include "Registry.h"
#include "SysUtils.h"

#include <cstdlib>
#include <vector>

namespace {
// Caps on the key paths and value names gathered, so a file of many lines keeps each run short.
constexpr std::size_t kMaxKeys = 32;
constexpr std::size_t kMaxNames = 32;

struct Root {
    std::string_view name;
    HKEY key;
};
// Every root name a key path in the file may begin with; long and short names map to the same root
// key.
constexpr Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_USERS", HKEY_USERS},
    {"HKU", HKEY_USERS},
};

// Points the registry at a file in the scratch folder once per process, overwriting any
// STEWARD_REGISTRY already set.
const std::string& RegistryPath() {
    static const std::string path = [] {
        std::string file = fuzz::ScratchFolder() + "registry.ini";
        setenv("STEWARD_REGISTRY", file.c_str(), 1);
        return file;
    }();
    return path;
}

// Some values fail to read as integers; the error is caught so one value does not end the run.
void ReadValues(TRegistry& reg, const std::vector<std::string_view>& names) {
    for (std::string_view name : names) {
        (void)reg.ValueExists(name);
        (void)reg.TryReadString(name);
        try {
            (void)reg.ReadInteger(name);
        } catch (const ERegistryException&) {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    fuzz::WriteFile(RegistryPath(), text);
    ReloadRegistry(); // files written within one clock tick look unchanged to the cache

    // The key paths and value names the file holds, taken as a reader would write them.
    std::vector<std::string_view> keys;
    std::vector<std::string_view> names{"", "@", "ClientPath"};
    for (std::string_view rest = text; !rest.empty();) {
        std::string_view line = fuzz::TakePart(rest);
        // With no ] the find gives npos, and npos - 1 makes substr take the rest of the line; "[]"
        // gives an empty path.
        if (line.starts_with('[') && keys.size() < kMaxKeys)
            keys.push_back(line.substr(1, line.find(']') - 1));
        else if (std::size_t eq = line.find('=');
                 eq != std::string_view::npos && names.size() < kMaxNames)
            names.push_back(line.substr(0, eq));
    }

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly("Software\\KTW\\Steward"))
        ReadValues(reg, names);
    for (std::string_view key : keys) {
        // The text before the first backslash picks the root and the rest is the path:
        // HKCU\Software\A gives HKCU and Software\A; with no backslash the path is empty.
        std::size_t slash = key.find('\\');
        std::string_view rootName = key.substr(0, slash);
        std::string_view below =
            slash == std::string_view::npos ? std::string_view() : key.substr(slash + 1);
        // Roots match exactly, case included; an unknown root skips the key.
        for (const Root& root : kRoots) {
            if (root.name != rootName)
                continue;
            reg.SetRootKey(root.key);
            (void)reg.KeyExists(below);
            if (reg.OpenKeyReadOnly(below)) {
                ReadValues(reg, names);
                (void)reg.OpenKeyReadOnly("..\\sub"); // a relative name from the open key
                // Closing makes the next key's path open from its root, not relative to this key.
                reg.CloseKey();
            }
        }
    }
    return 0;
}

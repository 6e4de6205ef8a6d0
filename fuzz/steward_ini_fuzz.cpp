// The client and server configuration files, read through the registry key that locates
// them, exactly as the shell loads them.
#include "FuzzInput.h"
#include "Registry.h"
#include "StewardINI.h"

#include <cstdlib>

namespace {
// A registry whose Steward key points both configurations at the scratch folder.
const std::string& InstallFolder() {
    static const std::string folder = [] {
        std::string dir = fuzz::ScratchFolder();
        std::string registry = dir + "registry.ini";
        fuzz::WriteFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                                  "ClientPath=" +
                                      dir + "\nServerPath=" + dir + "\nProfileType=0\n");
        setenv("STEWARD_REGISTRY", registry.c_str(), 1);
        ReloadRegistry();
        return dir;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = InstallFolder();
    std::string_view bytes = fuzz::AsText(data, size);
    fuzz::WriteFile(dir + "StewardC.ini", bytes);
    fuzz::WriteFile(dir + "StewardS.ini", bytes);

    TStewardIniC client;
    if (VarArrayDimCount(client.Servers) == 2) {
        for (int i = VarArrayLowBound(client.Servers, 2); i <= VarArrayHighBound(client.Servers, 2);
             ++i)
            (void)(VarToStr(client.Servers.At(0, i)) + VarToStr(client.Servers.At(1, i)));
    }
    for (const std::string& folder : client.WorkDLLPath)
        (void)ExpandWorkPath(folder, dir);

    TStewardIniS server;
    std::vector<std::string> folders;
    server.GetWorkDLLPaths(folders);
    (void)server.Load();

    // The stored-password cipher reads configuration values too.
    std::string_view first = bytes.substr(0, bytes.find('\n'));
    (void)DecodePassword(first);
    (void)DecodePassword(EncodePassword(first));
    return 0;
}

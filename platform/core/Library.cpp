/*
 * Maps the suite's Windows-style library calls onto the POSIX dynamic loader. LoadLibraryFor turns
 * a ".dll" name into a ".so" name and searches folders taken from the caller's module, the program
 * and an environment variable, then falls back to the loader's own search. GetProcAddress and
 * FreeLibrary wrap dlsym and dlclose. Each of these calls first clears and then fills a
 * thread-local error text, which LibraryErrorText returns, so the text describes only the latest
 * call made on that thread.
 */
#include "Library.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kDllSuffix = ".dll";
constexpr std::string_view kSoSuffix = ".so";
constexpr char kLibraryPathVariable[] = "STEWARD_LIBRARY_PATH";
// RTLD_NOW resolves every symbol at load time, so a library with an unresolved reference fails
// inside LoadLibraryFor rather than at its first call; RTLD_LOCAL keeps its symbols out of the
// global scope that later loads see.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

thread_local std::string lastError;

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(tail[i]) != lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

// For example, "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/", and "x.so" gives an empty
// string, which AddFolder then drops.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string CurrentFolder() {
    std::vector<char> buffer(256);
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from 256 bytes
    // and retries; any other error yields an empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

HMODULE Open(const std::string& path) {
    // Calling dlerror first discards any earlier pending message, so the message read after a
    // failed dlopen belongs to this call.
    dlerror();
    HMODULE module = dlopen(path.c_str(), kOpenFlags);
    if (!module) {
        const char* error = dlerror();
        lastError = error ? error : "cannot load " + path;
    }
    return module;
}

// Empty entries, such as the gap in "a::b" or an unknown caller module, are dropped, and so are
// repeats, each folder keeping its first position.
void AddFolder(std::vector<std::string>& folders, std::string folder) {
    if (folder.empty()) {
        return;
    }
    for (const std::string& known : folders) {
        if (known == folder) {
            return;
        }
    }
    folders.push_back(std::move(folder));
}

// The search order is the folder of the module containing callerAddress, then the program's
// folder, then each colon-separated entry of STEWARD_LIBRARY_PATH in turn.
std::vector<std::string> SearchFolders(const void* callerAddress) {
    std::vector<std::string> folders;
    AddFolder(folders, FolderOf(ModuleFileNameOf(callerAddress)));
    AddFolder(folders, FolderOf(ProgramFileName()));
    const char* extra = std::getenv(kLibraryPathVariable);
    std::string_view rest = extra ? extra : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        AddFolder(folders, std::string(rest.substr(0, colon)));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

} // namespace

std::string LibraryFileName(std::string_view name) {
    if (!EndsWithNoCase(name, kDllSuffix)) {
        return std::string(name);
    }
    // For example, "Report.DLL" becomes "Report.so"; names without that suffix in any case are
    // returned unchanged.
    return std::string(name.substr(0, name.size() - kDllSuffix.size())) + std::string(kSoSuffix);
}

HMODULE LoadLibraryFor(std::string_view name, const void* callerAddress) {
    lastError.clear();
    const std::string file = LibraryFileName(name);
    if (file.empty()) {
        lastError = "empty library name";
        return nullptr;
    }
    // A name that contains a slash is a path and is opened as given, with no search.
    if (file.find('/') != std::string::npos) {
        return Open(file);
    }
    const std::vector<std::string> folders = SearchFolders(callerAddress);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + file;
        // The first folder that holds a regular file of that name decides the result, which is
        // returned even when the open fails, without trying later folders or the system search.
        if (IsFile(candidate)) {
            return Open(candidate);
        }
    }
    // Passing the bare name lets dlopen apply the system's own search path; the loader's message
    // from this attempt is kept inside the final error text.
    if (HMODULE module = Open(file)) {
        return module;
    }
    std::string searched;
    for (const std::string& folder : folders) {
        searched += (searched.empty() ? "" : ", ") + folder;
    }
    lastError = "library " + file + " not found in " + searched +
                " nor the system's search path (" + lastError + ")";
    return nullptr;
}

void* GetProcAddress(HMODULE module, const char* symbol) {
    lastError.clear();
    if (!module || !symbol) {
        lastError = "no library or no symbol name given";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(module, symbol);
    // dlsym can return null for a symbol that exists with a null value; a null from dlerror tells
    // that case apart from a missing symbol.
    if (!address) {
        const char* error = dlerror();
        lastError = error ? error : std::string("symbol ") + symbol + " is null";
    }
    return address;
}

bool FreeLibrary(HMODULE module) {
    lastError.clear();
    if (!module) {
        lastError = "no library given";
        return false;
    }
    if (dlclose(module) != 0) {
        const char* error = dlerror();
        lastError = error ? error : "cannot free library";
        return false;
    }
    return true;
}

std::string LibraryErrorText() {
    return lastError;
}

std::string ModuleFileNameOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also yields the loader's entry for the object containing the
    // address; a zero return means no loaded object contains it.
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return {};
    }
    // The program itself has an empty name in the loader's list.
    if (!map || !map->l_name || map->l_name[0] == '\0') {
        return ProgramFileName();
    }
    const std::string name = map->l_name;
    // A relative loader name is joined with the current folder as it stands at the time of this
    // call.
    return name.front() == '/' ? name : CurrentFolder() + "/" + name;
}

std::string ProgramFileName() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink neither null-terminates nor reports truncation, so only a length strictly below
        // the buffer size counts as complete; a full buffer doubles and the read repeats.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

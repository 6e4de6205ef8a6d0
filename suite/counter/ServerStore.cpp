#include "ServerStore.h"

#include "SqliteStore.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

constexpr std::array<std::pair<TJobState, std::string_view>, 6> kStateNames{{
    {TJobState::Waiting, "waiting"},
    {TJobState::Running, "running"},
    {TJobState::Done, "done"},
    {TJobState::Failed, "failed"},
    {TJobState::Cancelled, "cancelled"},
    {TJobState::Client, "client"},
}};

} // namespace

std::string_view JobStateName(TJobState state) {
    for (const auto& [value, name] : kStateNames) {
        if (value == state) {
            return name;
        }
    }
    return "failed";
}

std::optional<TJobState> JobStateFromName(std::string_view name) {
    for (const auto& [value, stateName] : kStateNames) {
        if (stateName == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::filesystem::path ServerDbPath() {
    if (const char* file = std::getenv("STEWARD_SERVER_DB"); file && *file) {
        return file;
    }
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        data = std::filesystem::temp_directory_path();
    }
    return data / "steward" / "server.db";
}

std::shared_ptr<IServerStore> SharedServerStore() {
    static std::mutex mutex;
    static std::filesystem::path openedPath;
    static std::shared_ptr<IServerStore> store;
    std::lock_guard lock(mutex);
    const std::filesystem::path path = ServerDbPath();
    if (!store || path != openedPath) {
        store = std::make_shared<TSqliteStore>(path);
        openedPath = path;
    }
    return store;
}

/*
 * Chooses and opens the job store: SQLite at a file path, or PostgreSQL by connection string,
 * picked from environment variables first and from the INI file's server database section after.
 * It also maps job states to their stored names and back, and describes a configuration for
 * display from a fixed set of connection keys. SharedServerStore hands out one store per process
 * and reopens it when the configuration it reads has changed.
 */
#include "ServerStore.h"

#include "IniFile.h"
#include "NumText.h"
#include "PgStore.h"
#include "SqliteStore.h"
#include "StewardINI.h"
#include "TextUtil.h"

#include <array>
#include <cstdlib>
#include <libpq-fe.h>
#include <mutex>
#include <utility>

namespace {

// Both lookups scan these six pairs in order; the names are the stored text of each state.
constexpr std::array<std::pair<TJobState, std::string_view>, 6> kStateNames{{
    {TJobState::Waiting, "waiting"},
    {TJobState::Running, "running"},
    {TJobState::Done, "done"},
    {TJobState::Failed, "failed"},
    {TJobState::Cancelled, "cancelled"},
    {TJobState::Client, "client"},
}};

constexpr const char* kStoreSection = "Server Database";

} // namespace

std::string_view JobStateName(TJobState state) {
    for (const auto& [value, name] : kStateNames) {
        if (value == state) {
            return name;
        }
    }
    // A state missing from the table is named "failed".
    return "failed";
}

std::optional<TJobState> JobStateFromName(std::string_view name) {
    for (const auto& [value, stateName] : kStateNames) {
        if (stateName == name) {
            return value;
        }
    }
    // An unknown name gives nothing rather than a default state.
    return std::nullopt;
}

// Tries STEWARD_SERVER_DB, then XDG_DATA_HOME, then HOME's ".local/share", then the temporary
// folder; a variable that is set but empty counts as unset.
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

TServerStoreConfig ServerStoreConfig() {
    TServerStoreConfig config;
    config.file = ServerDbPath();
    // A set STEWARD_SERVER_DB keeps SQLite even when STEWARD_SERVER_PG is also set.
    if (const char* file = std::getenv("STEWARD_SERVER_DB"); file && *file) {
        return config;
    }
    if (const char* connection = std::getenv("STEWARD_SERVER_PG"); connection && *connection) {
        config.engine = TStoreEngine::Postgres;
        config.connection = connection;
        return config;
    }
    const TStewardIniS server;
    // With no INI file the default SQLite file is used.
    if (server.IniFileName.empty()) {
        return config;
    }
    const TIniFile ini(server.IniFileName,
                       static_cast<int>(TextToInt64(server.SysCodePage).value_or(0)));
    const std::string engine =
        std::string(TrimWhiteSpace(ini.ReadString(kStoreSection, "Engine", "")));
    const std::string upper = AsciiUpperCase(engine);
    // The engine name is trimmed and matched without regard to case; empty or "SQLITE" keeps
    // SQLite and any other name raises.
    if (upper == "POSTGRESQL" || upper == "POSTGRES") {
        config.engine = TStoreEngine::Postgres;
        config.connection =
            std::string(TrimWhiteSpace(ini.ReadString(kStoreSection, "Connection", "")));
    } else if (!upper.empty() && upper != "SQLITE") {
        throw EServerStoreError("Unknown server database engine '" + engine + "' in " +
                                server.IniFileName + " [" + kStoreSection +
                                "]; use SQLite or PostgreSQL");
    }
    return config;
}

std::string DescribeServerStore(const TServerStoreConfig& config) {
    if (config.engine == TStoreEngine::Sqlite) {
        return "SQLite " + config.file.string();
    }
    char* error = nullptr;
    // On failure the parse may return an error text that must be released with PQfreemem; trailing
    // newlines are trimmed from it.
    PQconninfoOption* options = PQconninfoParse(config.connection.c_str(), &error);
    if (!options) {
        std::string reason = error ? error : "out of memory";
        PQfreemem(error);
        while (!reason.empty() && reason.back() == '\n') {
            reason.pop_back();
        }
        return "PostgreSQL (the connection string does not read: " + reason + ")";
    }
    std::string text = "PostgreSQL";
    // Keys come out in this fixed order and only with non-empty values; no other keyword, the
    // password included, is ever added.
    for (const char* key : {"host", "hostaddr", "port", "dbname", "user", "options"}) {
        for (const PQconninfoOption* option = options; option->keyword; ++option) {
            if (option->val && *option->val && std::string_view(option->keyword) == key) {
                text += std::string(" ") + key + "=" + option->val;
            }
        }
    }
    PQconninfoFree(options);
    return text;
}

// Each call opens a new store that the caller owns.
std::unique_ptr<IServerStore> OpenServerStore(const TServerStoreConfig& config) {
    if (config.engine == TStoreEngine::Postgres) {
        return std::make_unique<TPgStore>(config.connection);
    }
    return std::make_unique<TSqliteStore>(config.file);
}

std::shared_ptr<IServerStore> SharedServerStore() {
    static std::mutex mutex;
    static TServerStoreConfig opened;
    static std::shared_ptr<IServerStore> store;
    // The configuration is read before the lock is taken and may raise; a change reopens the
    // store, while earlier holders keep the old one alive through their shared pointers.
    const TServerStoreConfig config = ServerStoreConfig();
    std::lock_guard lock(mutex);
    if (!store || !(config == opened)) {
        store = OpenServerStore(config);
        opened = config;
    }
    return store;
}

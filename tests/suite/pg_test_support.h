// A real PostgreSQL server for the store tests: the one named by $STEWARD_TEST_PG (a libpq
// connection string) when set, else one started through tools/pg.sh in a temporary folder
// on first use and stopped when the test program ends. Each test works in a schema of its
// own, so tests running at once never see each other's tables or locks.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#ifndef STEWARD_SOURCE_DIR
#error "STEWARD_SOURCE_DIR must name the source tree (tools/pg.sh)"
#endif

namespace pgtest {

inline bool ServerBinariesPresent() {
    std::error_code error;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(version.path() / "bin" / "initdb")) {
            return true;
        }
    }
    return false;
}

inline constexpr const char* kMissingBinaries =
    "PostgreSQL server binaries are not installed (no /usr/lib/postgresql/*/bin/initdb); "
    "tools/deps.sh installs them";

class Server {
public:
    // The server of this test program; raises when it cannot be started.
    static Server& Instance() {
        static Server server;
        return server;
    }

    const std::string& Connection() const { return connection_; }

private:
    Server() {
        if (const char* given = std::getenv("STEWARD_TEST_PG"); given && *given) {
            connection_ = given;
            return;
        }
        std::string pattern = "/tmp/steward-pg-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        const std::string command = Script() + " start " + folder_ + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        std::string text;
        char buffer[512];
        while (out && fgets(buffer, sizeof buffer, out)) {
            text += buffer;
        }
        const int status = out ? pclose(out) : -1;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (status != 0) {
            Stop();
            throw std::runtime_error("tools/pg.sh could not start a server: " + text);
        }
        connection_ = text.substr(text.rfind('\n') + 1);
    }
    ~Server() { Stop(); }

    static std::string Script() { return std::string(STEWARD_SOURCE_DIR) + "/tools/pg.sh"; }

    void Stop() {
        if (!folder_.empty()) {
            const std::string command = Script() + " stop " + folder_ + " >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
            folder_.clear();
        }
    }

    std::string folder_;
    std::string connection_;
};

// A plain connection of a test, past the store: statements and single values.
class Connection {
public:
    explicit Connection(const std::string& connection) : conn_(PQconnectdb(connection.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string error = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot connect: " + error);
        }
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The first value of the first row ("" for none); raises with the server's text.
    std::string Query(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        std::string value;
        std::string error;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = PQresultErrorMessage(result);
        } else if (PQntuples(result) > 0) {
            value = PQgetvalue(result, 0, 0);
        }
        PQclear(result);
        if (!error.empty()) {
            throw std::runtime_error(sql + ": " + error);
        }
        return value;
    }
    long long Count(const std::string& sql) { return std::stoll(Query(sql)); }

private:
    PGconn* conn_;
};

inline void Execute(const std::string& connection, const std::string& sql) {
    Connection(connection).Query(sql);
}

// A schema of one test, dropped at its end; Connection() makes it the current schema.
class Schema {
public:
    Schema() {
        static std::atomic<int> next{0};
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(next++);
        Execute(Server::Instance().Connection(), "CREATE SCHEMA " + name_);
        // The application name tells the test's own sessions apart on the server.
        connection_ = Server::Instance().Connection() + " options='-csearch_path=" + name_ +
                      "' application_name=" + name_;
    }
    ~Schema() {
        try {
            Execute(Server::Instance().Connection(), "DROP SCHEMA " + name_ + " CASCADE");
        } catch (const std::exception&) {
        }
    }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Connection() const { return connection_; }

private:
    std::string name_;
    std::string connection_;
};

} // namespace pgtest

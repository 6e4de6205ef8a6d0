// One company's SQLite database: opening (read-write or read-only), the schema, and small
// helpers for prepared statements with bound parameters.
#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A database call failed; the message carries SQLite's own text.
STEWARD_DECLARE_EXCEPTION(ECompanyDbError, Exception);

// The schema version this code writes and reads.
inline constexpr int kCompanySchemaVersion = 1;

// A prepared statement; parameters bind by position (from 1), columns read from 0.
class TDbStatement {
public:
    TDbStatement(sqlite3* db, std::string_view sql);
    ~TDbStatement();
    TDbStatement(const TDbStatement&) = delete;
    TDbStatement& operator=(const TDbStatement&) = delete;
    TDbStatement(TDbStatement&& other) noexcept;

    TDbStatement& Bind(int index, std::string_view text);
    TDbStatement& Bind(int index, std::int64_t value);
    TDbStatement& BindNull(int index);
    // True while a row is available.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    std::string Text(int column) const;
    std::int64_t Int(int column) const;
    bool IsNull(int column) const;
    bool ReadOnly() const;
    sqlite3_stmt* Handle() const { return stmt_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class TCompanyDb {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // Create makes the file and the schema when missing; ReadWrite requires an existing
    // file; ReadOnly also refuses every write at the connection level.
    TCompanyDb(const std::filesystem::path& file, Mode mode);
    ~TCompanyDb();
    TCompanyDb(const TCompanyDb&) = delete;
    TCompanyDb& operator=(const TCompanyDb&) = delete;

    sqlite3* Handle() const { return db_; }
    const std::filesystem::path& File() const { return file_; }
    void Exec(std::string_view sql);
    TDbStatement Prepare(std::string_view sql) { return TDbStatement(db_, sql); }
    // The stored schema version, 0 when the database has none.
    int SchemaVersion();

private:
    void CreateSchema();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

// Where the database of a company lives: $STEWARD_COMPANY_DIR/<DbName>.db when that
// variable is set, else $XDG_DATA_HOME/steward/companies/<DbName>.db (XDG_DATA_HOME
// defaulting to ~/.local/share). A name that could leave the folder (separators, a leading
// dot, control characters) or is empty raises ECompanyDbError.
std::filesystem::path CompanyDataFolder();
std::filesystem::path CompanyDbPath(std::string_view dbName);

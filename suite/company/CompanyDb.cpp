/*
 * Wraps the SQLite C interface for one company file. TDbStatement owns a compiled statement: it
 * binds parameters, steps through rows and reads columns, and turns each failing call into
 * ECompanyDbError carrying SQLite's message. TCompanyDb opens the connection in one of three modes
 * and sets a busy timeout. In Create mode it builds the schema inside a single transaction, and in
 * every mode it refuses a file whose stored version differs from kCompanySchemaVersion. Statements
 * borrow the connection handle, so they must be destroyed before the TCompanyDb that prepared
 * them. CompanyDbPath maps a checked name to a .db file under CompanyDataFolder.
 */
#include "CompanyDb.h"

#include "CompanySchema.h"

#include <cstdlib>
#include <sqlite3.h>

namespace {

// Long enough for a reader to wait out the writer's short transactions.
constexpr int kBusyTimeoutMs = 5000;

// A null handle means sqlite3_open_v2 could not allocate a connection, so there is nothing to ask
// for the error text.
[[noreturn]] void Raise(sqlite3* db, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : "out of memory";
    throw ECompanyDbError(message);
}

// Rejects a name that is empty, starts with a dot (which covers . and ..), or contains a control
// character, DEL, slash, backslash or colon. For example, co1 passes, while ../x and a/b fail.
bool SafeDbName(std::string_view name) {
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

TDbStatement::TDbStatement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    // Only the first statement in sql is compiled; any text after it, returned in tail, is
    // ignored.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail) !=
        SQLITE_OK) {
        Raise(db, "cannot prepare statement");
    }
    // SQLite reports success without a statement when sql is empty or holds only whitespace or
    // comments.
    if (!stmt_) {
        throw ECompanyDbError("empty statement");
    }
}

TDbStatement::~TDbStatement() {
    // Finalizing a null statement, as a move leaves behind, does nothing.
    sqlite3_finalize(stmt_);
}

TDbStatement::TDbStatement(TDbStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

TDbStatement& TDbStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view only has to live until Bind
    // returns. Passing the length means no terminating NUL is needed.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Raise(db_, "cannot bind parameter");
    }
    return *this;
}

TDbStatement& TDbStatement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        Raise(db_, "cannot bind parameter");
    }
    return *this;
}

TDbStatement& TDbStatement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        Raise(db_, "cannot bind parameter");
    }
    return *this;
}

bool TDbStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other result raises, including SQLITE_BUSY once the busy timeout has run out.
    Raise(db_, "statement failed");
}

void TDbStatement::Run() {
    // Rows are stepped through and discarded. If a step raises, the reset below is skipped and the
    // statement keeps its bindings.
    while (Step()) {
    }
    Reset();
}

void TDbStatement::Reset() {
    sqlite3_reset(stmt_);
    // Clearing sets every parameter back to NULL, so a reused statement cannot carry a value over
    // from its previous run.
    sqlite3_clear_bindings(stmt_);
}

int TDbStatement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string TDbStatement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

std::string TDbStatement::Text(int column) const {
    // A NULL column and an empty text both give an empty string; use IsNull to tell them apart.
    // The byte count is read after sqlite3_column_text so that it measures the converted text.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t TDbStatement::Int(int column) const {
    // A NULL column reads as 0.
    return sqlite3_column_int64(stmt_, column);
}

bool TDbStatement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool TDbStatement::ReadOnly() const {
    return sqlite3_stmt_readonly(stmt_) != 0;
}

TCompanyDb::TCompanyDb(const std::filesystem::path& file, Mode mode) : file_(file) {
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE;
    } else if (mode == Mode::Create) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    // NOMUTEX opens the connection without its own mutex, so it must not be used from two threads
    // at once.
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = "cannot open company database " + file.string();
        // A failed open can still return a handle holding the error text. The message is taken
        // from it before the handle is closed.
        sqlite3* failed = db_;
        db_ = nullptr;
        std::string detail = failed ? sqlite3_errmsg(failed) : "out of memory";
        sqlite3_close(failed);
        throw ECompanyDbError(message + ": " + detail);
    }
    // Waits up to 5000 ms for a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    try {
        if (mode == Mode::Create) {
            // WAL journaling is switched on before the schema is written.
            Exec("PRAGMA journal_mode=WAL");
            CreateSchema();
        }
        const int version = SchemaVersion();
        if (version != kCompanySchemaVersion) {
            throw ECompanyDbError(file.string() + " is not a company database of version " +
                                  std::to_string(kCompanySchemaVersion) + " (found " +
                                  std::to_string(version) + ")");
        }
    } catch (...) {
        // A constructor that throws does not run the destructor, so the connection is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

TCompanyDb::~TCompanyDb() {
    sqlite3_close(db_);
}

void TCompanyDb::Exec(std::string_view sql) {
    // The copy gives the SQL the terminating NUL that sqlite3_exec needs. Every statement in the
    // text runs.
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        // Only the first 60 characters of the SQL go into the message.
        throw ECompanyDbError("cannot run \"" + text.substr(0, 60) + "\": " + message);
    }
}

int TCompanyDb::SchemaVersion() {
    // Checking for the table first lets a new or unrelated file report 0 instead of failing to
    // prepare.
    TDbStatement exists(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND "
                             "name='SchemaVersion'");
    if (!exists.Step()) {
        return 0;
    }
    TDbStatement read(db_, "SELECT MAX(Version) FROM SchemaVersion");
    // MAX over an empty table returns one row holding NULL, which Int reads as 0.
    return read.Step() ? static_cast<int>(read.Int(0)) : 0;
}

void TCompanyDb::CreateSchema() {
    // A file already at the current version is left untouched.
    if (SchemaVersion() == kCompanySchemaVersion) {
        return;
    }
    // IMMEDIATE takes the write lock at once, so the schema, the seeded catalogue and the version
    // row are committed together or not at all.
    Exec("BEGIN IMMEDIATE");
    try {
        for (const std::string_view statement : CompanySchemaStatements()) {
            Exec(statement);
        }
        SeedMessageCatalogue(*this);
        Prepare("INSERT INTO SchemaVersion(Version) VALUES (?)")
            .Bind(1, std::int64_t{kCompanySchemaVersion})
            .Run();
        Exec("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored, so the exception that is rethrown is the original
        // one.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::filesystem::path CompanyDataFolder() {
    // A non-empty STEWARD_COMPANY_DIR is used as the folder itself, without the steward/companies
    // suffix; an empty value counts as unset.
    if (const char* dir = std::getenv("STEWARD_COMPANY_DIR"); dir && *dir) {
        return dir;
    }
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        // With neither variable set, the temporary directory becomes the base.
        base = std::filesystem::temp_directory_path();
    }
    return base / "steward" / "companies";
}

std::filesystem::path CompanyDbPath(std::string_view dbName) {
    if (!SafeDbName(dbName)) {
        throw ECompanyDbError("invalid company database name \"" + std::string(dbName) + "\"");
    }
    // For example, co1 becomes co1.db inside the folder.
    return CompanyDataFolder() / (std::string(dbName) + ".db");
}

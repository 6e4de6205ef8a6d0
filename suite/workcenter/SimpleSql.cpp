/*
 * Runs one client-supplied query against a company database under several independent limits, and
 * returns its column names and rows as text. The connection opens read-only with extension loading
 * off and defensive mode on. An authorizer denies every action but reading, and a progress handler
 * stops work that runs too long. After preparing, the text is refused unless it holds exactly one
 * statement that only reads and returns columns; then rows are stepped into strings up to
 * kSimpleSqlMaxRows.
 */
#include "SimpleSql.h"

#include <cctype>
#include <memory>
#include <sqlite3.h>

namespace {

// Virtual-machine steps between progress checks, and how many checks a query may take
// (fifty million steps: several full scans of the largest table).
constexpr int kProgressStep = 10000;
// Progress returns nonzero on its 5001st call, so a query stops after about 5000 × 10000 =
// 50,000,000 steps; sqlite3_step then returns neither ROW nor DONE, which becomes an EOleError.
constexpr int kProgressBudget = 5000;

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// Reads only: every other action (writes, PRAGMA, ATTACH, DETACH, transactions, schema
// changes) is denied while the statement is prepared. SQLite does not always report a
// denial as such, so the authorizer notes it in *denied.
int Authorize(void* denied, int action, const char*, const char* arg2, const char*, const char*) {
    bool allowed = false;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        allowed = true;
        break;
    case SQLITE_FUNCTION:
        // load_extension is refused by name, compared case-insensitively; every other function
        // call is allowed.
        allowed = !arg2 || sqlite3_stricmp(arg2, "load_extension") != 0; // arg2: its name
        break;
    default:
        break;
    }
    if (!allowed) {
        *static_cast<bool*>(denied) = true;
    }
    return allowed ? SQLITE_OK : SQLITE_DENY;
}

int Progress(void* budget) {
    int& left = *static_cast<int*>(budget);
    // Decrements before comparing: with a budget of 1 the first call leaves 0 and continues, the
    // second reaches -1 and interrupts.
    return --left < 0 ? 1 : 0;
}

// A null or empty tail counts as nothing left: "SELECT 1; ;" passes, "SELECT 1; SELECT 2" does
// not.
bool OnlyBlanksAndSemicolons(const char* tail) {
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void Refuse(std::string_view why) {
    throw ESqlRefused("SimpleSQL refused: " + std::string(why) +
                      "; only a single read-only SELECT may run");
}

} // namespace

TSqlRows RunSimpleSql(const std::filesystem::path& dbFile, std::string_view sql) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(dbFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Wrapped before the error check because sqlite3_open_v2 can hand back a connection even when
    // opening fails, and that connection must still be closed.
    std::unique_ptr<sqlite3, CloseDb> db(raw);
    if (opened != SQLITE_OK) {
        throw EOleError("cannot open company database " + dbFile.string() + ": " +
                        (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    bool denied = false;
    // The callbacks keep the addresses of the locals denied and budget. Both hooks are installed
    // before prepare so the authorizer sees the statement while it is compiled.
    sqlite3_set_authorizer(raw, Authorize, &denied);
    int budget = kProgressBudget;
    sqlite3_progress_handler(raw, kProgressStep, Progress, &budget);

    sqlite3_stmt* rawStmt = nullptr;
    const char* tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(raw, sql.data(), static_cast<int>(sql.size()), &rawStmt, &tail);
    // Declared after db, so the statement is finalized before the connection closes.
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> stmt(rawStmt);
    // The flag is checked first because a denial can surface as an error code other than
    // SQLITE_AUTH.
    if (denied || prepared == SQLITE_AUTH) {
        Refuse("the statement does more than read");
    }
    if (prepared != SQLITE_OK) {
        throw EOleError(std::string("SimpleSQL failed: ") + sqlite3_errmsg(raw));
    }
    // SQLITE_OK with no statement means the text held only blanks or comments.
    if (!rawStmt) {
        Refuse("the text holds no statement");
    }
    if (!OnlyBlanksAndSemicolons(tail)) {
        Refuse("the text holds more than one statement");
    }
    // Requiring at least one result column turns away read-only statements that produce no rows of
    // data.
    if (!sqlite3_stmt_readonly(rawStmt) || sqlite3_column_count(rawStmt) == 0) {
        Refuse("the statement is not a query");
    }

    TSqlRows result;
    const int columns = sqlite3_column_count(rawStmt);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(rawStmt, c);
        result.columns.emplace_back(name ? name : "");
    }
    for (;;) {
        const int rc = sqlite3_step(rawStmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            throw EOleError(std::string("SimpleSQL failed: ") + sqlite3_errmsg(raw));
        }
        // Checked before appending, so exactly kSimpleSqlMaxRows rows pass; row 10001 fails the
        // whole call instead of truncating.
        if (static_cast<std::int64_t>(result.rows.size()) >= kSimpleSqlMaxRows) {
            throw EOleError("SimpleSQL answer exceeds " + std::to_string(kSimpleSqlMaxRows) +
                            " rows");
        }
        std::vector<std::string> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // The text is fetched before its byte count, the order SQLite expects. NULL becomes an
            // empty string, and the explicit length keeps embedded zero bytes.
            const auto* text = sqlite3_column_text(rawStmt, c);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                             text ? static_cast<std::size_t>(sqlite3_column_bytes(rawStmt, c)) : 0);
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

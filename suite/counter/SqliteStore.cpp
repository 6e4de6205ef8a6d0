/*
 * Implements the server store on one SQLite file. Each public method takes the connection's
 * recursive mutex, either directly or through a Transaction that also runs BEGIN IMMEDIATE, and
 * runs prepared statements through the Stmt wrapper, which turns any engine error into
 * EServerStoreError. The constructor creates or upgrades the tables before any other method can be
 * called. Jobs get their numbers from a per-second counter table, inside the same transaction that
 * inserts them. The runner claims due jobs and records runs, outputs and notices; after a restart,
 * RecoverInterruptedJobs settles or resets whatever was left running, and the scheduler role is an
 * exclusive flock on a file beside the database.
 */
#include "SqliteStore.h"

#include "NumText.h"
#include "TextUtil.h"
#include "VariantBlob.h"

#include <array>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A writer waits this long for another connection's transaction before giving up.
constexpr int kBusyTimeoutMs = 10000;
// Job numbers: UTC "YYYYMMDDhhmmss" and a four-digit sequence within that second.
constexpr int kSequenceDigits = 4;
// Four digits hold at most this many jobs per UTC second; NextJobNumber refuses the next one
// rather than widen the number.
constexpr std::int64_t kMaxSequence = 9999;

// Run in this order by CreateOrUpgradeSchema on an empty file; jobs_due serves the state and
// run_at filter of ClaimDueJob, and notices_outbox looks up notices by channel and state.
const char* const kSchemaV1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE schemes (creator TEXT NOT NULL, programme TEXT NOT NULL, name TEXT NOT NULL,"
    " create_date TEXT NOT NULL, properties TEXT NOT NULL, vals TEXT NOT NULL,"
    " PRIMARY KEY (creator, programme, name))",
    "CREATE TABLE job_sequence (stamp TEXT PRIMARY KEY, last INTEGER NOT NULL)",
    "CREATE TABLE jobs (number TEXT PRIMARY KEY, user_id TEXT NOT NULL, program TEXT NOT NULL,"
    " company TEXT NOT NULL, db_name TEXT NOT NULL, server_class TEXT NOT NULL,"
    " program_type TEXT NOT NULL, computer TEXT NOT NULL, receivers TEXT NOT NULL,"
    " mode INTEGER NOT NULL, repeating INTEGER NOT NULL, state TEXT NOT NULL,"
    " run_at REAL NOT NULL, created REAL NOT NULL, runs_done INTEGER NOT NULL,"
    " status_text TEXT NOT NULL, params BLOB NOT NULL)",
    "CREATE INDEX jobs_due ON jobs (state, run_at)",
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, job TEXT NOT NULL REFERENCES jobs(number),"
    " seq INTEGER NOT NULL, run_date TEXT NOT NULL, planned REAL NOT NULL, started REAL NOT"
    " NULL, ended REAL NOT NULL, state TEXT NOT NULL, error TEXT NOT NULL)",
    "CREATE INDEX runs_job ON runs (job, seq)",
    "CREATE TABLE outputs (id INTEGER PRIMARY KEY, run INTEGER NOT NULL, job TEXT NOT NULL,"
    " kind TEXT NOT NULL, path TEXT NOT NULL)",
    "CREATE INDEX outputs_job ON outputs (job)",
    "CREATE TABLE notices (id INTEGER PRIMARY KEY, job TEXT NOT NULL, run INTEGER NOT NULL,"
    " receiver TEXT NOT NULL, channel TEXT NOT NULL, address TEXT NOT NULL, text TEXT NOT NULL,"
    " state TEXT NOT NULL, created REAL NOT NULL)",
    "CREATE INDEX notices_job ON notices (job)",
    "CREATE INDEX notices_outbox ON notices (channel, state)",
};

// Appends the connection's last engine message to what, e.g. "Server database: " followed by the
// engine text; db may be null before a connection exists.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw EServerStoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// A prepared statement with positional binding (from 1) and column reads (from 0).
class Stmt {
public:
    // Length -1 makes SQLite read sql up to its terminating NUL; a failed prepare throws, so a
    // constructed Stmt always holds a statement.
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            Fail(db, "Server database statement");
        }
    }
    // Finalizing in the destructor ends the statement even when a later bind or step threw.
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of
    // AsciiUpperCase may be gone before Step runs.
    Stmt& Text(int index, std::string_view text) {
        // A null view would bind SQL NULL; an empty text is meant.
        Check(sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "",
                                static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Copied at bind time like Text, so the encoded parameter string only has to live until this
    // call returns.
    Stmt& Blob(int index, std::string_view bytes) {
        Check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& Int(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Stmt& Real(int index, double value) {
        Check(sqlite3_bind_double(stmt_, index, value));
        return *this;
    }
    // True while a row is ready; SQLITE_DONE gives false, and any other code, such as SQLITE_BUSY
    // after the busy timeout, throws.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            Fail(db_, "Server database");
        }
        return false;
    }
    // Steps to the end and discards any rows; writes produce rows only when they have RETURNING.
    void Run() {
        while (Step()) {
        }
    }
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count matches the
    // text form; a NULL column reads as an empty string.
    std::string ColText(int column) const {
        const auto* text = sqlite3_column_text(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    // A NULL or zero-length blob reads as an empty string, which is what DecodeVariantBlob then
    // receives.
    std::string ColBlob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        return data ? std::string(static_cast<const char*>(data),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    std::int64_t ColInt(int column) const { return sqlite3_column_int64(stmt_, column); }
    double ColReal(int column) const { return sqlite3_column_double(stmt_, column); }

private:
    // Every binder passes through here, so a failed bind throws with the engine's message instead
    // of the statement running with a parameter unbound.
    void Check(int rc) const {
        if (rc != SQLITE_OK) {
            Fail(db_, "Server database binding");
        }
    }
    // Not owned; kept only for error messages.
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Column order must match the SELECT lists in Schemes and FindScheme: name, creator, programme,
// then the three texts.
TScheme SchemeOf(const Stmt& row) {
    return TScheme{row.ColText(0), row.ColText(1), row.ColText(2),
                   row.ColText(3), row.ColText(4), row.ColText(5)};
}

// Shared by Job and Jobs, so JobOf reads the same column positions in both.
constexpr const char* kJobColumns =
    "number, user_id, program, company, db_name, server_class, program_type, computer,"
    " receivers, mode, repeating, state, run_at, created, runs_done, status_text, params";

// Positions follow kJobColumns. A state name that JobStateFromName does not know reads as Failed,
// and params is decoded from the blob AddJob wrote.
TJobRecord JobOf(const Stmt& row) {
    TJobRecord job;
    job.number = row.ColText(0);
    job.user = row.ColText(1);
    job.program = row.ColText(2);
    job.company = row.ColText(3);
    job.dbName = row.ColText(4);
    job.serverClass = row.ColText(5);
    job.programType = row.ColText(6);
    job.computer = row.ColText(7);
    job.receivers = row.ColText(8);
    job.mode = static_cast<TJobMode>(row.ColInt(9));
    job.repeating = row.ColInt(10) != 0;
    job.state = JobStateFromName(row.ColText(11)).value_or(TJobState::Failed);
    job.runAt = row.ColReal(12);
    job.created = row.ColReal(13);
    job.runsDone = static_cast<int>(row.ColInt(14));
    job.statusText = row.ColText(15);
    job.parameters = DecodeVariantBlob(row.ColBlob(16));
    return job;
}

// Positions follow the SELECT in Runs; an unknown state name reads as Failed.
TRunRecord RunOf(const Stmt& row) {
    TRunRecord run;
    run.id = row.ColInt(0);
    run.job = row.ColText(1);
    run.sequence = static_cast<int>(row.ColInt(2));
    run.runDate = row.ColText(3);
    run.planned = row.ColReal(4);
    run.started = row.ColReal(5);
    run.ended = row.ColReal(6);
    run.state = JobStateFromName(row.ColText(7)).value_or(TJobState::Failed);
    run.error = row.ColText(8);
    return run;
}

// Current UTC time as 14 digits, and the 16-byte buffer fits them plus the NUL. Because every
// stamp has the same width, string order matches time order, which the pruning in NextJobNumber
// relies on.
std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d%H%M%S", &parts);
    return text.data();
}

} // namespace

// BEGIN IMMEDIATE takes the write lock at once, so two servers allocating job numbers or
// claiming jobs never both read the same state; anything thrown before Commit rolls back.
class TSqliteStore::Transaction {
public:
    // lock_ is declared after store_, so the mutex is already held when BEGIN runs. It is
    // recursive, so FindScheme, Job and SchemaVersion can lock it again inside the transaction.
    explicit Transaction(TSqliteStore& store) : store_(store), lock_(store.mutex_) {
        store_.Exec("BEGIN IMMEDIATE");
    }
    // Any exit without Commit, whether a return or an exception, rolls back; the ROLLBACK result
    // is ignored, as a destructor cannot throw here.
    ~Transaction() {
        if (!done_) {
            sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
    void Commit() {
        store_.Exec("COMMIT");
        done_ = true;
    }

private:
    TSqliteStore& store_;
    std::lock_guard<std::recursive_mutex> lock_;
    bool done_ = false;
};

// Errors from creating the directory are ignored; a missing directory then shows up as the open
// failure below.
TSqliteStore::TSqliteStore(const std::filesystem::path& file) : file_(file) {
    std::error_code ignored;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    // FULLMUTEX lets the one handle be used from several threads; the store's own mutex still
    // keeps each sequence of statements together.
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails; it carries the message and must
        // still be closed.
        const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw EServerStoreError("Cannot open the server database " + file.string() + ": " + reason);
    }
    // A throwing constructor runs no destructor, so this block closes the handle itself before
    // rethrowing.
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // WAL lets readers on other connections keep going while one writer holds the lock.
        Exec("PRAGMA journal_mode=WAL");
        // Enforces runs.job REFERENCES jobs(number), so AddRun fails for a job number that is not
        // stored.
        Exec("PRAGMA foreign_keys=ON");
        CreateOrUpgradeSchema();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

// Releases the scheduler lock before closing, so another store can take the role at once.
TSqliteStore::~TSqliteStore() {
    ReleaseScheduler();
    sqlite3_close(db_);
}

// For statements without parameters; the message that sqlite3_exec allocates is freed with
// sqlite3_free before the throw.
void TSqliteStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw EServerStoreError("Server database: " + reason);
    }
}

// Returns 0 for a fresh file, either because schema_version is missing or because it has no row:
// MAX over no rows yields NULL, and ColInt reads NULL as 0.
int TSqliteStore::SchemaVersion() {
    std::lock_guard lock(mutex_);
    Stmt exists(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_version'");
    if (!exists.Step()) {
        return 0;
    }
    Stmt read(db_, "SELECT MAX(version) FROM schema_version");
    return read.Step() ? static_cast<int>(read.ColInt(0)) : 0;
}

// Runs under BEGIN IMMEDIATE, so when two processes open a new file at the same time only one
// creates the tables; the other then reads version 1 and does nothing.
void TSqliteStore::CreateOrUpgradeSchema() {
    Transaction transaction(*this);
    const int version = SchemaVersion();
    // Throwing here leaves the transaction uncommitted, and the destructor rolls it back, so a
    // database of a higher version is never written.
    if (version > kServerSchemaVersion) {
        throw EServerStoreError("The server database " + file_.string() + " has schema version " +
                                IntToText(version) + "; this program knows up to " +
                                IntToText(kServerSchemaVersion));
    }
    if (version == 0) {
        for (const char* sql : kSchemaV1) {
            Exec(sql);
        }
        Stmt(db_, "INSERT INTO schema_version (version) VALUES (?)")
            .Int(1, kServerSchemaVersion)
            .Run();
    }
    // Later versions add their steps here, each moving the stored version up by one.
    transaction.Commit();
}

// ---- Schemes ----------------------------------------------------------------------------------

std::vector<TScheme> TSqliteStore::Schemes(std::string_view creator, std::string_view programme) {
    // programme is upper-cased on every read and write, so it matches in any case, while creator
    // and name must match exactly.
    std::lock_guard lock(mutex_);
    Stmt read(db_, "SELECT name, creator, programme, create_date, properties, vals FROM schemes"
                   " WHERE creator = ? AND programme = ? ORDER BY name");
    read.Text(1, creator).Text(2, AsciiUpperCase(programme));
    std::vector<TScheme> schemes;
    while (read.Step()) {
        schemes.push_back(SchemeOf(read));
    }
    return schemes;
}

// Called on its own and also inside the PutScheme, RenameScheme and UpdateScheme transactions; the
// recursive mutex allows that.
std::optional<TScheme> TSqliteStore::FindScheme(std::string_view creator,
                                                std::string_view programme, std::string_view name) {
    std::lock_guard lock(mutex_);
    Stmt read(db_, "SELECT name, creator, programme, create_date, properties, vals FROM schemes"
                   " WHERE creator = ? AND programme = ? AND name = ?");
    read.Text(1, creator).Text(2, AsciiUpperCase(programme)).Text(3, name);
    if (!read.Step()) {
        return std::nullopt;
    }
    return SchemeOf(read);
}

TSchemeWrite TSqliteStore::PutScheme(const TScheme& scheme, bool replace) {
    Transaction transaction(*this);
    // Checked inside the transaction, so no other writer can add the scheme between this check and
    // the insert.
    const bool exists = FindScheme(scheme.creator, scheme.programme, scheme.name).has_value();
    if (exists && !replace) {
        return TSchemeWrite::Exists;
    }
    // INSERT OR REPLACE overwrites the row with the same primary key; the early return above lets
    // that happen only when replace is set.
    Stmt(db_, "INSERT OR REPLACE INTO schemes (name, creator, programme, create_date,"
              " properties, vals) VALUES (?, ?, ?, ?, ?, ?)")
        .Text(1, scheme.name)
        .Text(2, scheme.creator)
        .Text(3, AsciiUpperCase(scheme.programme))
        .Text(4, scheme.createDate)
        .Text(5, scheme.properties)
        .Text(6, scheme.values)
        .Run();
    transaction.Commit();
    return exists ? TSchemeWrite::Replaced : TSchemeWrite::Stored;
}

bool TSqliteStore::DeleteScheme(std::string_view creator, std::string_view programme,
                                std::string_view name) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "DELETE FROM schemes WHERE creator = ? AND programme = ? AND name = ?")
        .Text(1, creator)
        .Text(2, AsciiUpperCase(programme))
        .Text(3, name)
        .Run();
    // sqlite3_changes counts the rows changed by this connection's last statement, and the held
    // mutex keeps another thread's statement from coming between; 0 means there was no such
    // scheme.
    return sqlite3_changes(db_) > 0;
}

TSchemeRename TSqliteStore::RenameScheme(std::string_view creator, std::string_view programme,
                                         std::string_view oldName, std::string_view newName) {
    Transaction transaction(*this);
    auto scheme = FindScheme(creator, programme, oldName);
    if (!scheme) {
        return TSchemeRename::Missing;
    }
    // The same name is reported as Renamed without writing, and this comes before the Exists
    // check, which would otherwise find the scheme itself.
    if (oldName == newName) {
        return TSchemeRename::Renamed;
    }
    if (FindScheme(creator, programme, newName)) {
        return TSchemeRename::Exists;
    }
    Stmt(db_, "UPDATE schemes SET name = ? WHERE creator = ? AND programme = ? AND name = ?")
        .Text(1, newName)
        .Text(2, creator)
        .Text(3, AsciiUpperCase(programme))
        .Text(4, oldName)
        .Run();
    transaction.Commit();
    return TSchemeRename::Renamed;
}

TSchemeRename TSqliteStore::UpdateScheme(const TScheme& old, const TScheme& updated) {
    Transaction transaction(*this);
    if (!FindScheme(old.creator, old.programme, old.name)) {
        return TSchemeRename::Missing;
    }
    // programme is compared upper-cased, as it is stored; without this test, an update that keeps
    // the key would find its own row and report Exists.
    const bool sameKey = old.creator == updated.creator &&
                         AsciiUpperCase(old.programme) == AsciiUpperCase(updated.programme) &&
                         old.name == updated.name;
    if (!sameKey && FindScheme(updated.creator, updated.programme, updated.name)) {
        return TSchemeRename::Exists;
    }
    Stmt(db_, "UPDATE schemes SET name = ?, creator = ?, programme = ?, create_date = ?,"
              " properties = ?, vals = ? WHERE creator = ? AND programme = ? AND name = ?")
        .Text(1, updated.name)
        .Text(2, updated.creator)
        .Text(3, AsciiUpperCase(updated.programme))
        .Text(4, updated.createDate)
        .Text(5, updated.properties)
        .Text(6, updated.values)
        .Text(7, old.creator)
        .Text(8, AsciiUpperCase(old.programme))
        .Text(9, old.name)
        .Run();
    transaction.Commit();
    return TSchemeRename::Renamed;
}

// ---- Jobs -------------------------------------------------------------------------------------

std::string TSqliteStore::NextJobNumber() {
    // One upsert per second: the first job in a second gets 1 and later ones get last + 1, inside
    // the caller's transaction, so two servers never receive the same value.
    const std::string stamp = UtcStamp();
    Stmt next(db_, "INSERT INTO job_sequence (stamp, last) VALUES (?, 1)"
                   " ON CONFLICT (stamp) DO UPDATE SET last = last + 1 RETURNING last");
    next.Text(1, stamp);
    if (!next.Step()) {
        Fail(db_, "Job number");
    }
    const std::int64_t sequence = next.ColInt(0);
    // Steps the statement to its end, so the upsert is finished before the next statement runs.
    next.Run();
    if (sequence > kMaxSequence) {
        throw EServerStoreError("More than " + IntToText(kMaxSequence) +
                                " jobs requested within one second; try again");
    }
    std::string digits = IntToText(sequence);
    // Left-pads to four digits, e.g. sequence 7 becomes "0007"; the check above keeps the size at
    // four or fewer.
    digits.insert(0, static_cast<std::size_t>(kSequenceDigits) - digits.size(), '0');
    // Old seconds are no longer needed once a new one is in use.
    Stmt(db_, "DELETE FROM job_sequence WHERE stamp < ?").Text(1, stamp).Run();
    // Result: 14 stamp digits followed by 4 sequence digits, sortable by time.
    return stamp + digits;
}

std::string TSqliteStore::AddJob(TJobRecord job) {
    // Encoding is done before the transaction, so the write lock is not held while it runs.
    const std::string params = EncodeVariantBlob(job.parameters);
    Transaction transaction(*this);
    // The number and the insert share one transaction; if the insert fails, the counter step rolls
    // back with it.
    job.number = NextJobNumber();
    // program is stored upper-cased, matching the upper-cased filter in Jobs.
    Stmt(db_, "INSERT INTO jobs (number, user_id, program, company, db_name, server_class,"
              " program_type, computer, receivers, mode, repeating, state, run_at, created,"
              " runs_done, status_text, params)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Text(1, job.number)
        .Text(2, job.user)
        .Text(3, AsciiUpperCase(job.program))
        .Text(4, job.company)
        .Text(5, job.dbName)
        .Text(6, job.serverClass)
        .Text(7, job.programType)
        .Text(8, job.computer)
        .Text(9, job.receivers)
        .Int(10, static_cast<int>(job.mode))
        .Int(11, job.repeating ? 1 : 0)
        .Text(12, JobStateName(job.state))
        .Real(13, job.runAt)
        .Real(14, job.created)
        .Int(15, job.runsDone)
        .Text(16, job.statusText)
        .Blob(17, params)
        .Run();
    transaction.Commit();
    return job.number;
}

std::optional<TJobRecord> TSqliteStore::Job(std::string_view number) {
    std::lock_guard lock(mutex_);
    Stmt read(db_, (std::string("SELECT ") + kJobColumns + " FROM jobs WHERE number = ?").c_str());
    read.Text(1, number);
    if (!read.Step()) {
        return std::nullopt;
    }
    return JobOf(read);
}

std::vector<TJobRecord> TSqliteStore::Jobs(const TJobFilter& filter) {
    std::lock_guard lock(mutex_);
    // ?1 to ?3 are each bound once and used twice, and an empty value switches its test off; e.g.
    // a filter with only state Waiting returns the waiting jobs of every user and program. ORDER
    // BY number lists the jobs in creation order.
    Stmt read(db_, (std::string("SELECT ") + kJobColumns +
                    " FROM jobs WHERE (?1 = '' OR user_id = ?1) AND (?2 = '' OR program = ?2)"
                    " AND (?3 = '' OR state = ?3) ORDER BY number")
                       .c_str());
    // An unset state binds an empty view, whose null data Text turns into '' rather than SQL NULL;
    // with NULL, ?3 = '' would be unknown and every row would be dropped.
    read.Text(1, filter.user)
        .Text(2, AsciiUpperCase(filter.program))
        .Text(3, filter.state ? JobStateName(*filter.state) : std::string_view());
    std::vector<TJobRecord> jobs;
    while (read.Step()) {
        jobs.push_back(JobOf(read));
    }
    return jobs;
}

bool TSqliteStore::SetJobStatus(std::string_view number, TJobState state,
                                std::string_view statusText) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "UPDATE jobs SET state = ?, status_text = ? WHERE number = ?")
        .Text(1, JobStateName(state))
        .Text(2, statusText)
        .Text(3, number)
        .Run();
    // False when number matches no job; the new state is written whatever the old one was.
    return sqlite3_changes(db_) > 0;
}

// ---- Runner -----------------------------------------------------------------------------------

std::optional<TJobRecord> TSqliteStore::ClaimDueJob(TDateTime now, bool queueMode) {
    // Selecting and marking share one write transaction, so two servers cannot claim the same job.
    Transaction transaction(*this);
    // Queued jobs run one at a time in the order they came; every other job when it is due.
    const char* pick =
        queueMode ? "SELECT number FROM jobs WHERE state = 'waiting' AND mode = 0 AND run_at <= ?"
                    " AND NOT EXISTS (SELECT 1 FROM jobs WHERE state = 'running' AND mode = 0)"
                    " ORDER BY number LIMIT 1"
                  : "SELECT number FROM jobs WHERE state = 'waiting' AND mode <> 0 AND run_at <= ?"
                    " ORDER BY run_at, number LIMIT 1";
    Stmt find(db_, pick);
    find.Real(1, now);
    if (!find.Step()) {
        return std::nullopt;
    }
    const std::string number = find.ColText(0);
    // The job is read back after the update, so the returned record already says Running.
    Stmt(db_, "UPDATE jobs SET state = 'running' WHERE number = ?").Text(1, number).Run();
    auto job = Job(number);
    transaction.Commit();
    return job;
}

void TSqliteStore::FinishJobRun(std::string_view number, TJobState state, TDateTime nextRun,
                                std::string_view statusText) {
    std::lock_guard lock(mutex_);
    // Applies only while the job is still running: a job moved to another state in the meantime,
    // e.g. by SetJobStatus, keeps that state and its run counter.
    Stmt(db_, "UPDATE jobs SET state = ?, run_at = ?, runs_done = runs_done + 1,"
              " status_text = ? WHERE number = ? AND state = 'running'")
        .Text(1, JobStateName(state))
        .Real(2, nextRun)
        .Text(3, statusText)
        .Text(4, number)
        .Run();
}

// Returns the new row's rowid, which the INTEGER PRIMARY KEY id aliases; FinishRun takes this id,
// and output and notice records carry it in their run field.
std::int64_t TSqliteStore::AddRun(const TRunRecord& run) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT INTO runs (job, seq, run_date, planned, started, ended, state, error)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .Text(1, run.job)
        .Int(2, run.sequence)
        .Text(3, run.runDate)
        .Real(4, run.planned)
        .Real(5, run.started)
        .Real(6, run.ended)
        .Text(7, JobStateName(run.state))
        .Text(8, run.error)
        .Run();
    return sqlite3_last_insert_rowid(db_);
}

void TSqliteStore::FinishRun(std::int64_t run, TJobState state, TDateTime ended,
                             std::string_view error) {
    std::lock_guard lock(mutex_);
    // state, ended and error are overwritten; an id that matches no row changes nothing and raises
    // no error.
    Stmt(db_, "UPDATE runs SET state = ?, ended = ?, error = ? WHERE id = ?")
        .Text(1, JobStateName(state))
        .Real(2, ended)
        .Text(3, error)
        .Int(4, run)
        .Run();
}

std::vector<TRunRecord> TSqliteStore::Runs(std::string_view job) {
    std::lock_guard lock(mutex_);
    // Ordered by sequence, with id breaking ties between rows of equal sequence.
    Stmt read(db_, "SELECT id, job, seq, run_date, planned, started, ended, state, error FROM runs"
                   " WHERE job = ? ORDER BY seq, id");
    read.Text(1, job);
    std::vector<TRunRecord> runs;
    while (read.Step()) {
        runs.push_back(RunOf(read));
    }
    return runs;
}

void TSqliteStore::AddOutput(const TOutputRecord& output) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT INTO outputs (run, job, kind, path) VALUES (?, ?, ?, ?)")
        .Int(1, output.run)
        .Text(2, output.job)
        .Text(3, output.kind)
        .Text(4, output.path)
        .Run();
}

std::vector<TOutputRecord> TSqliteStore::Outputs(std::string_view job) {
    std::lock_guard lock(mutex_);
    // ORDER BY id returns outputs in the order they were added.
    Stmt read(db_, "SELECT run, job, kind, path FROM outputs WHERE job = ? ORDER BY id");
    read.Text(1, job);
    std::vector<TOutputRecord> outputs;
    while (read.Step()) {
        outputs.push_back({read.ColInt(0), read.ColText(1), read.ColText(2), read.ColText(3)});
    }
    return outputs;
}

void TSqliteStore::AddNotice(const TNoticeRecord& notice) {
    std::lock_guard lock(mutex_);
    // channel and state are stored exactly as given; nothing here checks their values.
    Stmt(db_, "INSERT INTO notices (job, run, receiver, channel, address, text, state, created)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .Text(1, notice.job)
        .Int(2, notice.run)
        .Text(3, notice.receiver)
        .Text(4, notice.channel)
        .Text(5, notice.address)
        .Text(6, notice.text)
        .Text(7, notice.state)
        .Real(8, notice.created)
        .Run();
}

std::vector<TNoticeRecord> TSqliteStore::Notices(std::string_view job) {
    std::lock_guard lock(mutex_);
    Stmt read(db_, "SELECT id, job, run, receiver, channel, address, text, state, created"
                   " FROM notices WHERE job = ? ORDER BY id");
    read.Text(1, job);
    std::vector<TNoticeRecord> notices;
    while (read.Step()) {
        TNoticeRecord notice;
        notice.id = read.ColInt(0);
        notice.job = read.ColText(1);
        notice.run = read.ColInt(2);
        notice.receiver = read.ColText(3);
        notice.channel = read.ColText(4);
        notice.address = read.ColText(5);
        notice.text = read.ColText(6);
        notice.state = read.ColText(7);
        notice.created = read.ColReal(8);
        notices.push_back(std::move(notice));
    }
    return notices;
}

int TSqliteStore::RecoverInterruptedJobs() {
    std::lock_guard lock(mutex_);
    // Runs first, while the job is still 'running' and its last run is already done or failed, so
    // such a one-off job takes that outcome and is not reset below.
    Stmt(db_, kSettleEndedRunsSql).Run();
    // Must come after the settling step: if it ran first, an interrupted run would already read
    // 'failed', and the settling step would mark its job Failed instead of leaving it to wait.
    Stmt(db_, "UPDATE runs SET state = 'failed', error = 'interrupted: the server stopped during"
              " the run' WHERE state = 'running'")
        .Run();
    // Whatever is still running after the settling step goes back to waiting and will be claimed
    // again.
    Stmt(db_, "UPDATE jobs SET state = 'waiting' WHERE state = 'running'").Run();
    // Counts only the last UPDATE, that is, the jobs set back to waiting, not the ones settled.
    return sqlite3_changes(db_);
}

// ---- Scheduler --------------------------------------------------------------------------------

bool TSqliteStore::TryBecomeScheduler() {
    std::lock_guard lock(mutex_);
    // Already holding the role: no second descriptor is opened, and repeated calls stay true.
    if (schedulerLock_ >= 0) {
        return true;
    }
    // The lock is a file beside the database, e.g. server.db.scheduler, so every store on the same
    // database file competes for the same lock.
    const std::string lockFile = file_.string() + ".scheduler";
    // O_CLOEXEC keeps programs started with exec from inheriting the descriptor, and with it the
    // lock.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw EServerStoreError("Cannot open the scheduler lock " + lockFile);
    }
    // flock belongs to this descriptor: another store, even in this process, is refused, and
    // the lock goes with the process if it dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // LOCK_NB turns a lock held elsewhere into an immediate false instead of a wait.
        return false;
    }
    schedulerLock_ = fd;
    return true;
}

void TSqliteStore::ReleaseScheduler() {
    std::lock_guard lock(mutex_);
    // Does nothing when the role is not held, so the destructor may call this every time.
    if (schedulerLock_ < 0) {
        return;
    }
    ::flock(schedulerLock_, LOCK_UN);
    ::close(schedulerLock_);
    // -1 marks the role as free, letting TryBecomeScheduler take it again.
    schedulerLock_ = -1;
}

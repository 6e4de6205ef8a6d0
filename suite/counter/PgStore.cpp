/*
 * Stores schemes, jobs, runs, outputs and notices in PostgreSQL through libpq. Calls lease a
 * connection from a mutex-guarded pool capped at kMaxConnections and pass their values apart from
 * the statement text via Params and Exec, reading answers as text through Result. Multi-statement
 * work goes through Transaction, which rolls back on any throw. The constructor creates or checks
 * the schema first, under an advisory lock. Job claiming is tied to the scheduler role:
 * TryBecomeScheduler keeps a session-level advisory lock on a connection outside the pool, and
 * MayClaim, checked at the start of ClaimDueJob, confirms that session lives or retries the lock
 * at most once per kLockRetry.
 */
#include "PgStore.h"

#include "NumText.h"
#include "TextUtil.h"
#include "VariantBlob.h"

#include <charconv>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <utility>

namespace {

// A daemon's call workers (8) and its runner's threads (5) each find a connection; more
// threads wait for one. Concurrent commits also share the server's disk flushes.
constexpr int kMaxConnections = 16;
// A scheduler that lost its lock tries to take it again this often.
constexpr auto kLockRetry = std::chrono::seconds(1);
// Job numbers: UTC "YYYYMMDDhhmmss" of the database server's clock and a four-digit sequence
// within that second.
constexpr std::int64_t kMaxSequence = 9999;
// Advisory locks take two keys: what is locked, and the schema holding the tables.
constexpr int kSchemaLock = 0x53540001;
// Each lock kind has its own first key, so the schema, scheduler and queue locks never block one
// another.
constexpr int kSchedulerLock = 0x53540002;
constexpr int kQueueLock = 0x53540003;
// The second key hashes the session's current schema name, so stores in different schemas of one
// database lock independently.
constexpr const char* kSchemaKey = "hashtext(current_schema())";
// The SQLSTATE PostgreSQL reports for a unique-key violation; Exec raises EUniqueViolation for it.
constexpr const char* kUniqueViolation = "23505";

// Rows that violate a unique key: the callers that can expect one say what it means.
STEWARD_DECLARE_EXCEPTION(EUniqueViolation, EServerStoreError);

// Run statement by statement inside CreateOrUpgradeSchema's transaction. Times are stored as
// doubles and job parameters as bytes. jobs_queue serves the queue claim's filter on state and
// mode and its order by number; jobs_due serves the filter on state and run_at.
const char* const kSchemaV1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    // C collation: names and job numbers sort by their bytes, as in the SQLite store.
    "CREATE TABLE schemes (creator TEXT COLLATE \"C\" NOT NULL, programme TEXT COLLATE \"C\""
    " NOT NULL, name TEXT COLLATE \"C\" NOT NULL, create_date TEXT NOT NULL, properties TEXT"
    " NOT NULL, vals TEXT NOT NULL, PRIMARY KEY (creator, programme, name))",
    "CREATE TABLE job_sequence (stamp TEXT COLLATE \"C\" PRIMARY KEY, last BIGINT NOT NULL)",
    "CREATE TABLE jobs (number TEXT COLLATE \"C\" PRIMARY KEY, user_id TEXT NOT NULL,"
    " program TEXT NOT NULL, company TEXT NOT NULL, db_name TEXT NOT NULL, server_class TEXT"
    " NOT NULL, program_type TEXT NOT NULL, computer TEXT NOT NULL, receivers TEXT NOT NULL,"
    " mode INTEGER NOT NULL, repeating INTEGER NOT NULL, state TEXT NOT NULL,"
    " run_at DOUBLE PRECISION NOT NULL, created DOUBLE PRECISION NOT NULL,"
    " runs_done INTEGER NOT NULL, status_text TEXT NOT NULL, params BYTEA NOT NULL)",
    "CREATE INDEX jobs_due ON jobs (state, run_at)",
    "CREATE INDEX jobs_queue ON jobs (state, mode, number)",
    "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, job TEXT COLLATE \"C\" NOT NULL"
    " REFERENCES jobs(number), seq INTEGER NOT NULL, run_date TEXT NOT NULL,"
    " planned DOUBLE PRECISION NOT NULL, started DOUBLE PRECISION NOT NULL,"
    " ended DOUBLE PRECISION NOT NULL, state TEXT NOT NULL, error TEXT NOT NULL)",
    "CREATE INDEX runs_job ON runs (job, seq)",
    "CREATE TABLE outputs (id BIGSERIAL PRIMARY KEY, run BIGINT NOT NULL, job TEXT COLLATE"
    " \"C\" NOT NULL, kind TEXT NOT NULL, path TEXT NOT NULL)",
    "CREATE INDEX outputs_job ON outputs (job)",
    "CREATE TABLE notices (id BIGSERIAL PRIMARY KEY, job TEXT COLLATE \"C\" NOT NULL,"
    " run BIGINT NOT NULL, receiver TEXT NOT NULL, channel TEXT NOT NULL, address TEXT NOT"
    " NULL, text TEXT NOT NULL, state TEXT NOT NULL, created DOUBLE PRECISION NOT NULL)",
    "CREATE INDEX notices_job ON notices (job)",
    "CREATE INDEX notices_outbox ON notices (channel, state)",
};

// Strips the trailing newlines and blanks of libpq messages; a null or blank message becomes a
// fixed text, so every error says something.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "no answer from the database server" : text;
}

// Parameters of one statement, passed apart from its text: texts as text, bytes as binary.
class Params {
public:
    Params& Text(std::string_view text) {
        // libpq passes texts up to their first NUL: refuse rather than store a cut text.
        if (text.find('\0') != std::string_view::npos) {
            throw EServerStoreError("Server database: a text with a NUL character cannot be "
                                    "stored");
        }
        return Add(std::string(text), 0);
    }
    // Numbers also travel as text in format 0; the server converts them to the column's type.
    Params& Int(std::int64_t value) { return Add(IntToText(value), 0); }
    Params& Real(double value) {
        // The shortest text that reads back as the same double.
        char text[32];
        const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
        return Add(std::string(text, end), 0);
    }
    // Only bytes go in binary format 1, so any byte, NUL included, reaches a BYTEA column
    // unchanged and without escaping.
    Params& Bytes(std::string_view bytes) { return Add(std::string(bytes), 1); }

    int Count() const { return static_cast<int>(values_.size()); }
    // The pointers lead into values_, so they stay valid only while this Params lives and gets no
    // more values; Exec uses them within its one call.
    std::vector<const char*> Values() const {
        std::vector<const char*> values;
        for (const std::string& value : values_) {
            values.push_back(value.c_str());
        }
        return values;
    }
    std::vector<int> Lengths() const {
        std::vector<int> lengths;
        for (const std::string& value : values_) {
            lengths.push_back(static_cast<int>(value.size()));
        }
        return lengths;
    }
    const std::vector<int>& Formats() const { return formats_; }

private:
    Params& Add(std::string value, int format) {
        values_.push_back(std::move(value));
        formats_.push_back(format);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<int> formats_;
};

// One statement's answer, read as text.
class Result {
public:
    // Owns the PGresult and clears it once; a move leaves the source holding null, and copies are
    // refused so no result is cleared twice.
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;

    int Rows() const { return PQntuples(result_); }
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    // from_chars leaves value untouched when the text holds no number, so an empty or NULL column
    // reads as 0.
    std::int64_t Int(int row, int column) const {
        std::int64_t value = 0;
        const char* text = PQgetvalue(result_, row, column);
        std::from_chars(text, text + PQgetlength(result_, row, column), value);
        return value;
    }
    double Real(int row, int column) const {
        double value = 0;
        const char* text = PQgetvalue(result_, row, column);
        std::from_chars(text, text + PQgetlength(result_, row, column), value);
        return value;
    }
    // Exec asks for text results, so BYTEA arrives in the server's escaped text form.
    // PQunescapeBytea restores the raw bytes, which are copied before the libpq buffer is freed.
    std::string Bytes(int row, int column) const {
        std::size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)), &size);
        if (!bytes) {
            throw EServerStoreError("Server database: out of memory reading bytes");
        }
        std::string copy(reinterpret_cast<const char*>(bytes), size);
        PQfreemem(bytes);
        return copy;
    }
    // PQcmdTuples gives the row count of an INSERT, UPDATE or DELETE as text and an empty text
    // otherwise, which reads as 0.
    int Affected() const { return static_cast<int>(TextToInt64(PQcmdTuples(result_)).value_or(0)); }

private:
    PGresult* result_;
};

// Parameter types are left for the server to infer from the statement, and every result is
// requested as text. The Result is built before the status check, so the PGresult is freed on
// every path. A missing result, or any status but COMMAND_OK or TUPLES_OK, throws. It throws
// EUniqueViolation for the unique-key SQLSTATE, otherwise EServerStoreError with the trimmed
// server message.
Result Exec(PGconn* conn, const std::string& sql, const Params& params = {}) {
    const auto values = params.Values();
    const auto lengths = params.Lengths();
    PGresult* raw = PQexecParams(conn, sql.c_str(), params.Count(), nullptr, values.data(),
                                 lengths.data(), params.Formats().data(), 0);
    Result result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
        return result;
    }
    const std::string reason =
        "Server database: " + Trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn));
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::string_view(state) == kUniqueViolation) {
        throw EUniqueViolation(reason);
    }
    throw EServerStoreError(reason);
}

// An idle session receives nothing unless the server ends it (its farewell, then the end of
// the stream): anything waiting to be read, or a broken connection, means it is gone.
bool SessionAlive(PGconn* conn) {
    if (PQstatus(conn) != CONNECTION_OK) {
        return false;
    }
    // A zero-timeout poll that returns 0 means nothing is readable, so the session is taken as
    // alive; readable data, a hang-up or a poll error count as gone.
    pollfd ready{PQsocket(conn), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
}

// Builds a two-key lock call, e.g. SELECT pg_try_advisory_lock(<what>,
// hashtext(current_schema())).
std::string Lock(int what, const char* function) {
    return std::string("SELECT ") + function + "(" + IntToText(what) + ", " + kSchemaKey + ")";
}

constexpr const char* kSchemeColumns = "name, creator, programme, create_date, properties, vals";

// Positions follow kSchemeColumns, so the column list and these reads must change together.
TScheme SchemeOf(const Result& rows, int row) {
    return TScheme{rows.Text(row, 0), rows.Text(row, 1), rows.Text(row, 2),
                   rows.Text(row, 3), rows.Text(row, 4), rows.Text(row, 5)};
}

constexpr const char* kJobColumns =
    "number, user_id, program, company, db_name, server_class, program_type, computer,"
    " receivers, mode, repeating, state, run_at, created, runs_done, status_text, params";

// Positions follow kJobColumns. An unknown state name reads as Failed instead of throwing, and
// params is decoded from the blob AddJob encoded.
TJobRecord JobOf(const Result& rows, int row) {
    TJobRecord job;
    job.number = rows.Text(row, 0);
    job.user = rows.Text(row, 1);
    job.program = rows.Text(row, 2);
    job.company = rows.Text(row, 3);
    job.dbName = rows.Text(row, 4);
    job.serverClass = rows.Text(row, 5);
    job.programType = rows.Text(row, 6);
    job.computer = rows.Text(row, 7);
    job.receivers = rows.Text(row, 8);
    job.mode = static_cast<TJobMode>(rows.Int(row, 9));
    job.repeating = rows.Int(row, 10) != 0;
    job.state = JobStateFromName(rows.Text(row, 11)).value_or(TJobState::Failed);
    job.runAt = rows.Real(row, 12);
    job.created = rows.Real(row, 13);
    job.runsDone = static_cast<int>(rows.Int(row, 14));
    job.statusText = rows.Text(row, 15);
    job.parameters = DecodeVariantBlob(rows.Bytes(row, 16));
    return job;
}

std::optional<TJobRecord> FirstJob(const Result& rows) {
    if (rows.Rows() == 0) {
        return std::nullopt;
    }
    return JobOf(rows, 0);
}

TRunRecord RunOf(const Result& rows, int row) {
    TRunRecord run;
    run.id = rows.Int(row, 0);
    run.job = rows.Text(row, 1);
    run.sequence = static_cast<int>(rows.Int(row, 2));
    run.runDate = rows.Text(row, 3);
    run.planned = rows.Real(row, 4);
    run.started = rows.Real(row, 5);
    run.ended = rows.Real(row, 6);
    run.state = JobStateFromName(rows.Text(row, 7)).value_or(TJobState::Failed);
    run.error = rows.Text(row, 8);
    return run;
}

TNoticeRecord NoticeOf(const Result& rows, int row) {
    TNoticeRecord notice;
    notice.id = rows.Int(row, 0);
    notice.job = rows.Text(row, 1);
    notice.run = rows.Int(row, 2);
    notice.receiver = rows.Text(row, 3);
    notice.channel = rows.Text(row, 4);
    notice.address = rows.Text(row, 5);
    notice.text = rows.Text(row, 6);
    notice.state = rows.Text(row, 7);
    notice.created = rows.Real(row, 8);
    return notice;
}

// Only the programme is upper-cased, so every stored and looked-up key holds it in capitals
// whatever case a caller used. Creator and name keep their case and, under the C collation, match
// byte for byte.
Params SchemeKey(std::string_view creator, std::string_view programme, std::string_view name) {
    Params key;
    key.Text(creator).Text(AsciiUpperCase(programme)).Text(name);
    return key;
}

} // namespace

// A pooled connection for one call; a broken one is dropped, so the next call reconnects.
class TPgStore::Lease {
public:
    // Borrowing may block until a slot frees, or throw if connecting fails. The destructor hands
    // the connection back, and Return keeps it only when it is healthy and outside a transaction.
    explicit Lease(TPgStore& store) : store_(store), conn_(store.Borrow()) {}
    ~Lease() { store_.Return(conn_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* operator*() const { return conn_; }

private:
    TPgStore& store_;
    PGconn* conn_;
};

// Anything thrown before Commit rolls back.
class TPgStore::Transaction {
public:
    explicit Transaction(TPgStore& store) : lease_(store) { Exec(*lease_, "BEGIN"); }
    // ROLLBACK runs in the destructor body, before lease_ is destroyed, so Return then finds the
    // connection idle and can pool it. Its result is ignored so the destructor cannot throw.
    ~Transaction() {
        if (!done_) {
            PQclear(PQexec(*lease_, "ROLLBACK"));
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    PGconn* Conn() const { return *lease_; }
    // done_ is set only after COMMIT succeeds; a failed COMMIT throws, and the destructor still
    // sends ROLLBACK.
    void Commit() {
        Exec(*lease_, "COMMIT");
        done_ = true;
    }

private:
    Lease lease_;
    bool done_ = false;
};

// The schema is created or checked before the store is usable, so every later call can rely on the
// tables.
TPgStore::TPgStore(std::string connection) : connection_(std::move(connection)) {
    try {
        CreateOrUpgradeSchema();
    } catch (...) {
        CloseIdle(); // no destructor runs for a constructor that throws
        throw;
    }
}

// The scheduler session is ended first, freeing the advisory lock for another server; only idle
// pooled connections are closed, not ones still lent out.
TPgStore::~TPgStore() {
    ReleaseScheduler();
    CloseIdle();
}

void TPgStore::CloseIdle() {
    const std::lock_guard lock(poolMutex_);
    for (PGconn* conn : idle_) {
        PQfinish(conn);
    }
    idle_.clear();
}

// Every new connection, pooled or for the scheduler lock, gets the same session settings before
// use, and a connection that fails them is closed rather than returned.
PGconn* TPgStore::Connect() {
    PGconn* conn = PQconnectdb(connection_.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const std::string reason = Trimmed(conn ? PQerrorMessage(conn) : "out of memory");
        PQfinish(conn);
        throw EServerStoreError("Cannot connect to the server database: " + reason);
    }
    // Notices ("drop cascades to ...") are for people at a console, not a server's log.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    try {
        // Doubles as text round-trip exactly; the texts are UTF-8.
        Exec(conn, "SET extra_float_digits = 3");
        Exec(conn, "SET client_encoding = 'UTF8'");
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return conn;
}

// Waits while no idle connection exists and kMaxConnections are open. Idle ones are taken last in,
// first out; dead ones are closed and uncounted until a live one turns up. Otherwise a slot is
// reserved in open_ before the mutex is released, so the slow connect runs unlocked without other
// threads overshooting the limit. A failed connect gives the slot back and wakes one waiter.
PGconn* TPgStore::Borrow() {
    std::unique_lock lock(poolMutex_);
    poolFree_.wait(lock, [this] { return !idle_.empty() || open_ < kMaxConnections; });
    while (!idle_.empty()) {
        PGconn* conn = idle_.back();
        idle_.pop_back();
        // A session the server ended while idle (restart, administrator) is replaced here
        // rather than failing the call.
        if (SessionAlive(conn)) {
            return conn;
        }
        PQfinish(conn);
        --open_;
    }
    ++open_;
    lock.unlock();
    try {
        return Connect();
    } catch (...) {
        lock.lock();
        --open_;
        poolFree_.notify_one();
        throw;
    }
}

// A broken connection, or one left inside a transaction, is closed rather than pooled, and its
// slot is freed; either way one waiter is woken. conn is cleared once pooled, so the PQfinish
// outside the mutex acts only on a dropped connection.
void TPgStore::Return(PGconn* conn) {
    {
        const std::lock_guard lock(poolMutex_);
        if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            idle_.push_back(conn);
            conn = nullptr;
        } else {
            --open_;
        }
    }
    poolFree_.notify_one();
    PQfinish(conn);
}

// Reads the version without the schema lock: 0 when schema_version is missing or empty, otherwise
// its highest entry.
int TPgStore::SchemaVersion() {
    const Lease conn(*this);
    const Result exists = Exec(*conn, "SELECT to_regclass('schema_version') IS NOT NULL");
    // to_regclass yields NULL for a missing table, and booleans come back in text results as "t"
    // or "f".
    if (exists.Text(0, 0) != "t") {
        return 0;
    }
    const Result version = Exec(*conn, "SELECT MAX(version) FROM schema_version");
    return version.IsNull(0, 0) ? 0 : static_cast<int>(version.Int(0, 0));
}

// The whole check-and-create is one transaction holding the transaction-scoped schema lock, so
// servers starting together take turns. A second server waits until the first commits, then reads
// the stored version and creates nothing.
void TPgStore::CreateOrUpgradeSchema() {
    Transaction transaction(*this);
    // Servers starting together: the first creates the tables, the others then see them.
    Exec(transaction.Conn(), Lock(kSchemaLock, "pg_advisory_xact_lock"));
    const Result exists =
        Exec(transaction.Conn(), "SELECT to_regclass('schema_version') IS NOT NULL");
    int version = 0;
    if (exists.Text(0, 0) == "t") {
        const Result stored = Exec(transaction.Conn(), "SELECT MAX(version) FROM schema_version");
        version = stored.IsNull(0, 0) ? 0 : static_cast<int>(stored.Int(0, 0));
    }
    // A newer stored version stops this program before it touches tables whose layout it does not
    // know.
    if (version > kServerSchemaVersion) {
        throw EServerStoreError("The server database has schema version " + IntToText(version) +
                                "; this program knows up to " + IntToText(kServerSchemaVersion));
    }
    // Version 0 means no schema yet: all version-1 statements run, then the version row is
    // written. PostgreSQL DDL is transactional, so if any statement fails the whole set rolls
    // back.
    if (version == 0) {
        for (const char* sql : kSchemaV1) {
            Exec(transaction.Conn(), sql);
        }
        Exec(transaction.Conn(), "INSERT INTO schema_version (version) VALUES ($1)",
             Params().Int(kServerSchemaVersion));
    }
    // Later versions add their steps here, each moving the stored version up by one.
    transaction.Commit();
}

// ---- Schemes ----------------------------------------------------------------------------------

std::vector<TScheme> TPgStore::Schemes(std::string_view creator, std::string_view programme) {
    // Lists one creator's schemes for a programme, sorted by name in byte order; the programme is
    // upper-cased as in SchemeKey.
    const Lease conn(*this);
    const Result rows =
        Exec(*conn,
             std::string("SELECT ") + kSchemeColumns +
                 " FROM schemes WHERE creator = $1 AND programme = $2 ORDER BY name",
             Params().Text(creator).Text(AsciiUpperCase(programme)));
    std::vector<TScheme> schemes;
    for (int row = 0; row < rows.Rows(); ++row) {
        schemes.push_back(SchemeOf(rows, row));
    }
    return schemes;
}

std::optional<TScheme> TPgStore::FindScheme(std::string_view creator, std::string_view programme,
                                            std::string_view name) {
    const Lease conn(*this);
    const Result rows =
        Exec(*conn,
             std::string("SELECT ") + kSchemeColumns +
                 " FROM schemes WHERE creator = $1 AND programme = $2 AND name = $3",
             SchemeKey(creator, programme, name));
    if (rows.Rows() == 0) {
        return std::nullopt;
    }
    return SchemeOf(rows, 0);
}

TSchemeWrite TPgStore::PutScheme(const TScheme& scheme, bool replace) {
    Params values = SchemeKey(scheme.creator, scheme.programme, scheme.name);
    values.Text(scheme.createDate).Text(scheme.properties).Text(scheme.values);
    const std::string insert = "INSERT INTO schemes (creator, programme, name, create_date,"
                               " properties, vals) VALUES ($1, $2, $3, $4, $5, $6)"
                               " ON CONFLICT (creator, programme, name) DO ";
    const Lease conn(*this);
    // Without replace, DO NOTHING affects no row when the key exists, which answers Exists. With
    // replace, the insert becomes an upsert that keeps the key and overwrites the other three
    // columns.
    if (!replace) {
        const Result done = Exec(*conn, insert + "NOTHING", values);
        return done.Affected() > 0 ? TSchemeWrite::Stored : TSchemeWrite::Exists;
    }
    // xmax is 0 on a row version this statement inserted, set on one it updated.
    const Result done = Exec(*conn,
                             insert + "UPDATE SET create_date = $4, properties = $5, vals = $6"
                                      " RETURNING xmax = 0",
                             values);
    // RETURNING yields one row either way; "t" means the row was inserted.
    return done.Text(0, 0) == "t" ? TSchemeWrite::Stored : TSchemeWrite::Replaced;
}

bool TPgStore::DeleteScheme(std::string_view creator, std::string_view programme,
                            std::string_view name) {
    const Lease conn(*this);
    return Exec(*conn, "DELETE FROM schemes WHERE creator = $1 AND programme = $2 AND name = $3",
                SchemeKey(creator, programme, name))
               .Affected() > 0;
}

// Reads, then updates through UpdateScheme on a separate lease. The update matches the old key
// again, so a scheme deleted in between answers Missing and a newName already in use answers
// Exists.
TSchemeRename TPgStore::RenameScheme(std::string_view creator, std::string_view programme,
                                     std::string_view oldName, std::string_view newName) {
    auto scheme = FindScheme(creator, programme, oldName);
    if (!scheme) {
        return TSchemeRename::Missing;
    }
    TScheme renamed = *scheme;
    renamed.name = std::string(newName);
    return UpdateScheme(*scheme, renamed);
}

TSchemeRename TPgStore::UpdateScheme(const TScheme& old, const TScheme& updated) {
    // $1 to $6 are the new row and $7 to $9 the old key, both with the programme upper-cased, so a
    // scheme may also move to another creator or programme.
    Params values = SchemeKey(updated.creator, updated.programme, updated.name);
    values.Text(updated.createDate).Text(updated.properties).Text(updated.values);
    values.Text(old.creator).Text(AsciiUpperCase(old.programme)).Text(old.name);
    try {
        const Lease conn(*this);
        const Result done =
            Exec(*conn,
                 "UPDATE schemes SET creator = $1, programme = $2, name = $3, create_date = $4,"
                 " properties = $5, vals = $6 WHERE creator = $7 AND programme = $8 AND name = $9",
                 values);
        return done.Affected() > 0 ? TSchemeRename::Renamed : TSchemeRename::Missing;
    } catch (const EUniqueViolation&) {
        return TSchemeRename::Exists; // the new key is another scheme's
    }
}

// ---- Jobs -------------------------------------------------------------------------------------

std::string TPgStore::AddJob(TJobRecord job) {
    // Parameters are stored as one blob that JobOf decodes; the program is upper-cased, as the
    // filter in Jobs expects.
    const std::string params = EncodeVariantBlob(job.parameters);
    Params values;
    values.Text(job.user)
        .Text(AsciiUpperCase(job.program))
        .Text(job.company)
        .Text(job.dbName)
        .Text(job.serverClass)
        .Text(job.programType)
        .Text(job.computer)
        .Text(job.receivers)
        .Int(static_cast<int>(job.mode))
        .Int(job.repeating ? 1 : 0)
        .Text(JobStateName(job.state))
        .Real(job.runAt)
        .Real(job.created)
        .Int(job.runsDone)
        .Text(job.statusText)
        .Bytes(params);
    // One statement: the number of this second and the job, or nothing past the sequence's
    // end. The database server's clock is the one clock every server shares.
    const Lease conn(*this);
    // job_sequence holds one row per UTC second, and the upsert's row lock makes concurrent adds
    // in that second take 1, 2, 3 and so on in turn. The number is the 14-digit stamp followed by
    // the sequence padded to four digits, e.g. sequence 12 ends in 0012. Past 9999 the WHERE drops
    // the job row, but the counter has already moved on, so every later add in that second is
    // refused too.
    const Result added = Exec(
        *conn,
        "WITH seq AS (INSERT INTO job_sequence (stamp, last) VALUES (to_char(clock_timestamp()"
        " AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISS'), 1) ON CONFLICT (stamp) DO UPDATE SET"
        " last = job_sequence.last + 1 RETURNING stamp, last)"
        " INSERT INTO jobs (number, user_id, program, company, db_name, server_class,"
        " program_type, computer, receivers, mode, repeating, state, run_at, created, runs_done,"
        " status_text, params) SELECT stamp || lpad(last::text, 4, '0'), $1, $2, $3, $4, $5, $6,"
        " $7, $8, $9, $10, $11, $12, $13, $14, $15, $16 FROM seq WHERE last <= " +
            IntToText(kMaxSequence) + " RETURNING number, right(number, 4)::int",
        values);
    if (added.Rows() == 0) {
        throw EServerStoreError("More than " + IntToText(kMaxSequence) +
                                " jobs requested within one second; try again");
    }
    const std::string number = added.Text(0, 0);
    // Sequence 1 marks the first job of a new second, so the cleanup runs once per second in use
    // instead of on every add.
    if (added.Int(0, 1) == 1) {
        // A new second: old ones are no longer needed. A minute's margin keeps a second that
        // a slow statement may still be numbering.
        Exec(*conn, "DELETE FROM job_sequence WHERE stamp < to_char(clock_timestamp() AT TIME"
                    " ZONE 'UTC' - interval '1 minute', 'YYYYMMDDHH24MISS')");
    }
    return number;
}

std::optional<TJobRecord> TPgStore::Job(std::string_view number) {
    const Lease conn(*this);
    return FirstJob(Exec(*conn,
                         std::string("SELECT ") + kJobColumns + " FROM jobs WHERE number = $1",
                         Params().Text(number)));
}

// An empty user, program or state turns that filter off, since $n = '' is then true. Numbers sort
// by stamp and then by sequence under the C collation, so the list runs from the earliest second
// to the latest.
std::vector<TJobRecord> TPgStore::Jobs(const TJobFilter& filter) {
    const Lease conn(*this);
    const Result rows =
        Exec(*conn,
             std::string("SELECT ") + kJobColumns +
                 " FROM jobs WHERE ($1 = '' OR user_id = $1) AND ($2 = '' OR program = $2)"
                 " AND ($3 = '' OR state = $3) ORDER BY number",
             Params()
                 .Text(filter.user)
                 .Text(AsciiUpperCase(filter.program))
                 .Text(filter.state ? JobStateName(*filter.state) : std::string_view()));
    std::vector<TJobRecord> jobs;
    for (int row = 0; row < rows.Rows(); ++row) {
        jobs.push_back(JobOf(rows, row));
    }
    return jobs;
}

// Sets the state whatever it was before; false means no job has that number.
bool TPgStore::SetJobStatus(std::string_view number, TJobState state, std::string_view statusText) {
    const Lease conn(*this);
    return Exec(*conn, "UPDATE jobs SET state = $1, status_text = $2 WHERE number = $3",
                Params().Text(JobStateName(state)).Text(statusText).Text(number))
               .Affected() > 0;
}

// ---- Runner -----------------------------------------------------------------------------------

std::optional<TJobRecord> TPgStore::ClaimDueJob(TDateTime now, bool queueMode) {
    // A scheduler that has lost its lock session gets nothing, even when jobs are due.
    if (!MayClaim()) {
        return std::nullopt;
    }
    // The subselect picks one waiting, due row FOR UPDATE SKIP LOCKED, so a row another
    // transaction is claiming is passed over rather than waited for. The UPDATE in the same
    // statement then marks the row running.
    const std::string claim = std::string("UPDATE jobs SET state = 'running' WHERE number = (") +
                              "SELECT number FROM jobs WHERE state = 'waiting' AND run_at <= $1 ";
    const std::string returning = std::string(" FOR UPDATE SKIP LOCKED) RETURNING ") + kJobColumns;
    // Non-queue jobs: the earliest due comes first, ties broken by number, in one autocommitted
    // statement.
    if (!queueMode) {
        // Every other job as soon as it is due; a row another server holds is skipped.
        const Lease conn(*this);
        return FirstJob(Exec(*conn,
                             claim + "AND mode <> 0 ORDER BY run_at, number LIMIT 1" + returning,
                             Params().Real(now)));
    }
    // Queued jobs run one at a time across every server: claims of the queue take turns, and
    // each sees the claims committed before it.
    Transaction transaction(*this);
    // The queue lock is transaction-scoped and held until Commit, so queue claims run one after
    // another. NOT EXISTS then sees any queued job already running and returns nothing while one
    // is. Without the lock, two claims could each see none running and start two.
    Exec(transaction.Conn(), Lock(kQueueLock, "pg_advisory_xact_lock"));
    auto job = FirstJob(Exec(transaction.Conn(),
                             claim +
                                 "AND mode = 0 AND NOT EXISTS (SELECT 1 FROM jobs WHERE"
                                 " state = 'running' AND mode = 0) ORDER BY number LIMIT 1" +
                                 returning,
                             Params().Real(now)));
    transaction.Commit();
    return job;
}

// Only a job still 'running' is updated, so a job set back to waiting by RecoverInterruptedJobs,
// or changed by SetJobStatus, in the meantime keeps its new state. runs_done counts one more run,
// and run_at becomes nextRun.
void TPgStore::FinishJobRun(std::string_view number, TJobState state, TDateTime nextRun,
                            std::string_view statusText) {
    const Lease conn(*this);
    Exec(*conn,
         "UPDATE jobs SET state = $1, run_at = $2, runs_done = runs_done + 1, status_text = $3"
         " WHERE number = $4 AND state = 'running'",
         Params().Text(JobStateName(state)).Real(nextRun).Text(statusText).Text(number));
}

// The BIGSERIAL id returned here is what FinishRun later takes to close the run.
std::int64_t TPgStore::AddRun(const TRunRecord& run) {
    const Lease conn(*this);
    return Exec(*conn,
                "INSERT INTO runs (job, seq, run_date, planned, started, ended, state, error)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                Params()
                    .Text(run.job)
                    .Int(run.sequence)
                    .Text(run.runDate)
                    .Real(run.planned)
                    .Real(run.started)
                    .Real(run.ended)
                    .Text(JobStateName(run.state))
                    .Text(run.error))
        .Int(0, 0);
}

void TPgStore::FinishRun(std::int64_t run, TJobState state, TDateTime ended,
                         std::string_view error) {
    const Lease conn(*this);
    Exec(*conn, "UPDATE runs SET state = $1, ended = $2, error = $3 WHERE id = $4",
         Params().Text(JobStateName(state)).Real(ended).Text(error).Int(run));
}

// Runs are listed by sequence, with the insertion id breaking ties.
std::vector<TRunRecord> TPgStore::Runs(std::string_view job) {
    const Lease conn(*this);
    const Result rows = Exec(*conn,
                             "SELECT id, job, seq, run_date, planned, started, ended, state, error"
                             " FROM runs WHERE job = $1 ORDER BY seq, id",
                             Params().Text(job));
    std::vector<TRunRecord> runs;
    for (int row = 0; row < rows.Rows(); ++row) {
        runs.push_back(RunOf(rows, row));
    }
    return runs;
}

void TPgStore::AddOutput(const TOutputRecord& output) {
    const Lease conn(*this);
    Exec(*conn, "INSERT INTO outputs (run, job, kind, path) VALUES ($1, $2, $3, $4)",
         Params().Int(output.run).Text(output.job).Text(output.kind).Text(output.path));
}

std::vector<TOutputRecord> TPgStore::Outputs(std::string_view job) {
    const Lease conn(*this);
    const Result rows =
        Exec(*conn, "SELECT run, job, kind, path FROM outputs WHERE job = $1 ORDER BY id",
             Params().Text(job));
    std::vector<TOutputRecord> outputs;
    for (int row = 0; row < rows.Rows(); ++row) {
        outputs.push_back(
            {rows.Int(row, 0), rows.Text(row, 1), rows.Text(row, 2), rows.Text(row, 3)});
    }
    return outputs;
}

void TPgStore::AddNotice(const TNoticeRecord& notice) {
    const Lease conn(*this);
    Exec(*conn,
         "INSERT INTO notices (job, run, receiver, channel, address, text, state, created)"
         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
         Params()
             .Text(notice.job)
             .Int(notice.run)
             .Text(notice.receiver)
             .Text(notice.channel)
             .Text(notice.address)
             .Text(notice.text)
             .Text(notice.state)
             .Real(notice.created));
}

std::vector<TNoticeRecord> TPgStore::Notices(std::string_view job) {
    const Lease conn(*this);
    const Result rows = Exec(*conn,
                             "SELECT id, job, run, receiver, channel, address, text, state, created"
                             " FROM notices WHERE job = $1 ORDER BY id",
                             Params().Text(job));
    std::vector<TNoticeRecord> notices;
    for (int row = 0; row < rows.Rows(); ++row) {
        notices.push_back(NoticeOf(rows, row));
    }
    return notices;
}

// All in one transaction: kSettleEndedRunsSql runs first, then each run still 'running' is marked
// failed as interrupted, then every running job returns to waiting. The number of jobs reset is
// returned.
int TPgStore::RecoverInterruptedJobs() {
    Transaction transaction(*this);
    Exec(transaction.Conn(), kSettleEndedRunsSql);
    Exec(transaction.Conn(), "UPDATE runs SET state = 'failed', error = 'interrupted: the server"
                             " stopped during the run' WHERE state = 'running'");
    const int recovered =
        Exec(transaction.Conn(), "UPDATE jobs SET state = 'waiting' WHERE state = 'running'")
            .Affected();
    transaction.Commit();
    return recovered;
}

// ---- Scheduler --------------------------------------------------------------------------------

bool TPgStore::TryBecomeScheduler() {
    // A store already holding the lock answers true at once. wantsRole_ records a successful take,
    // so MayClaim treats this store as a scheduler even after its lock session dies; a failed take
    // leaves it false, and MayClaim then limits nothing.
    const std::lock_guard lock(schedulerMutex_);
    if (scheduler_) {
        return true;
    }
    scheduler_ = TakeSchedulerLock();
    wantsRole_ = scheduler_ != nullptr;
    return wantsRole_;
}

// A connection of its own holding the lock, or nothing when another session holds it: the
// lock lives exactly as long as that session.
pg_conn* TPgStore::TakeSchedulerLock() {
    // A fresh connection outside the pool: a session-level lock belongs to its session, and a
    // pooled connection would carry it into unrelated calls or drop it with the connection.
    // pg_try_advisory_lock answers at once, "t" when taken.
    PGconn* conn = Connect();
    try {
        if (Exec(conn, Lock(kSchedulerLock, "pg_try_advisory_lock")).Text(0, 0) == "t") {
            return conn;
        }
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    PQfinish(conn);
    return nullptr;
}

void TPgStore::ReleaseScheduler() {
    const std::lock_guard lock(schedulerMutex_);
    PQfinish(scheduler_); // ending the session releases the lock
    scheduler_ = nullptr;
    // With wantsRole_ cleared, MayClaim no longer restricts claims.
    wantsRole_ = false;
}

// The lock's session can end under a scheduler (the database server restarted, an
// administrator ended it); another server may then have taken the role and set this one's
// running jobs back to waiting. So a scheduler without its lock claims nothing, and takes
// the lock again (trying once a second) when it is free.
bool TPgStore::MayClaim() {
    const std::lock_guard lock(schedulerMutex_);
    if (!wantsRole_) {
        return true; // not a scheduler: claims as its caller asks
    }
    // While the lock's session is alive, claims go ahead.
    if (scheduler_ && SessionAlive(scheduler_)) {
        return true;
    }
    PQfinish(scheduler_);
    scheduler_ = nullptr;
    const auto now = std::chrono::steady_clock::now();
    // Attempts are spaced by kLockRetry: after an attempt at time T, every call before T plus one
    // second returns false without touching the server.
    if (now < nextLockAttempt_) {
        return false;
    }
    nextLockAttempt_ = now + kLockRetry;
    try {
        scheduler_ = TakeSchedulerLock();
    } catch (const EServerStoreError&) {
        return false; // the database is out of reach: no claims either
    }
    // If another session holds the lock, scheduler_ stays null, and the next attempt waits out the
    // retry interval.
    return scheduler_ != nullptr;
}

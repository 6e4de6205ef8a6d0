// The application server's storage behind one small interface: condition schemes, jobs,
// their runs, outputs and notices. The SQLite store serves one machine; another store
// (several daemons on one shared database) implements the same interface and passes the
// same tests.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Version of the tables every store creates; a database of a higher version is refused.
inline constexpr int kServerSchemaVersion = 1;

// The database could not be opened, read or written; the message carries the engine's text.
STEWARD_DECLARE_EXCEPTION(EServerStoreError, Exception);

// A user's saved conditions for one program.
struct TScheme {
    std::string name;
    std::string creator;
    std::string programme;
    std::string createDate; // "YYYYMMDD"
    std::string properties; // "comp.prop;" items
    std::string values;     // one line per item, CR LF after each
};

// Recovery after a stop: a one-off job whose last run ended before the server could record
// the job's own end takes that run's outcome instead of running a second time.
inline constexpr const char* kSettleEndedRunsSql =
    "UPDATE jobs SET state = (SELECT r.state FROM runs r WHERE r.job = jobs.number"
    " ORDER BY r.seq DESC LIMIT 1), runs_done = runs_done + 1"
    " WHERE state = 'running' AND repeating = 0 AND (SELECT r.state FROM runs r"
    " WHERE r.job = jobs.number ORDER BY r.seq DESC LIMIT 1) IN ('done', 'failed')";

enum class TSchemeWrite { Stored, Replaced, Exists };
enum class TSchemeRename { Renamed, Missing, Exists };

// Where a job stands. Client jobs are produced in the user's own process; the server only
// records them.
enum class TJobState { Waiting, Running, Done, Failed, Cancelled, Client };

std::string_view JobStateName(TJobState state);
std::optional<TJobState> JobStateFromName(std::string_view name);

// Generation modes of the environment section.
enum class TJobMode : int { Queue = 0, AtOnce = 1, Timed = 2 };

struct TJobRecord {
    std::string number;
    std::string user;
    std::string program;
    std::string company;
    std::string dbName;
    std::string serverClass;
    std::string programType;
    std::string computer;
    std::string receivers;
    TJobMode mode = TJobMode::Queue;
    bool repeating = false;
    TJobState state = TJobState::Waiting;
    TDateTime runAt = 0;   // next planned run (local time); 0 for none
    TDateTime created = 0; // local time
    int runsDone = 0;
    std::string statusText; // what the client reported (UpdateStatus1) or the last error
    Variant parameters;     // the job parameter array as the client sent it
};

struct TJobFilter {
    std::string user;    // "" for any
    std::string program; // "" for any (compared upper-case)
    std::optional<TJobState> state;
};

struct TRunRecord {
    std::int64_t id = 0;
    std::string job;
    int sequence = 0;      // 1 for the first run of the job
    std::string runDate;   // "YYYYMMDD" the date conditions were shifted for
    TDateTime planned = 0; // when it was due
    TDateTime started = 0;
    TDateTime ended = 0;
    TJobState state = TJobState::Running;
    std::string error;
};

struct TOutputRecord {
    std::int64_t run = 0;
    std::string job;
    std::string kind; // e.g. "report", "html"
    std::string path;
};

// A notice to one receiver by one channel: "message" rows are the system messages a user
// reads in the host shell; "sms" and "mail" rows form the outbox a sender works through.
struct TNoticeRecord {
    std::int64_t id = 0;
    std::string job;
    std::int64_t run = 0;
    std::string receiver;
    std::string channel; // "message", "sms", "mail"
    std::string address; // mobile number or mail address; the user code for messages
    std::string text;
    std::string state; // "new", "sent", "failed"
    TDateTime created = 0;
};

class IServerStore {
public:
    virtual ~IServerStore() = default;

    // A short name of the engine ("sqlite", "postgresql").
    virtual std::string Engine() const = 0;

    // ---- Schemes (keyed by creator, programme and name) ----
    virtual std::vector<TScheme> Schemes(std::string_view creator, std::string_view programme) = 0;
    virtual std::optional<TScheme> FindScheme(std::string_view creator, std::string_view programme,
                                              std::string_view name) = 0;
    virtual TSchemeWrite PutScheme(const TScheme& scheme, bool replace) = 0;
    // False when there was no such scheme.
    virtual bool DeleteScheme(std::string_view creator, std::string_view programme,
                              std::string_view name) = 0;
    virtual TSchemeRename RenameScheme(std::string_view creator, std::string_view programme,
                                       std::string_view oldName, std::string_view newName) = 0;
    // Replaces the stored texts of the scheme keyed by old (all six fields of updated are
    // written); Missing when old is not stored, Exists when the new key is another scheme's.
    virtual TSchemeRename UpdateScheme(const TScheme& old, const TScheme& updated) = 0;

    // ---- Jobs ----
    // Allocates the job number (unique across every server sharing the database, sortable by
    // time) and stores the job in one transaction. Returns the number.
    virtual std::string AddJob(TJobRecord job) = 0;
    virtual std::optional<TJobRecord> Job(std::string_view number) = 0;
    virtual std::vector<TJobRecord> Jobs(const TJobFilter& filter) = 0;
    // False when there is no such job.
    virtual bool SetJobStatus(std::string_view number, TJobState state,
                              std::string_view statusText) = 0;

    // ---- Runner ----
    // Claims the earliest due job (runAt <= now, Waiting) for one run: marks it Running and
    // returns it, or nothing. queuedOnly/atOnce narrow the modes: the runner takes queued jobs
    // one at a time and every other due job as soon as it is due.
    virtual std::optional<TJobRecord> ClaimDueJob(TDateTime now, bool queueMode) = 0;
    // Ends a claimed run: the job goes to state (Waiting again with nextRun for a repeating
    // job that has runs left), its run counter and status text are updated.
    virtual void FinishJobRun(std::string_view number, TJobState state, TDateTime nextRun,
                              std::string_view statusText) = 0;
    virtual std::int64_t AddRun(const TRunRecord& run) = 0;
    virtual void FinishRun(std::int64_t run, TJobState state, TDateTime ended,
                           std::string_view error) = 0;
    virtual std::vector<TRunRecord> Runs(std::string_view job) = 0;
    virtual void AddOutput(const TOutputRecord& output) = 0;
    virtual std::vector<TOutputRecord> Outputs(std::string_view job) = 0;
    virtual void AddNotice(const TNoticeRecord& notice) = 0;
    virtual std::vector<TNoticeRecord> Notices(std::string_view job) = 0;
    // Jobs left Running by a server that stopped: back to Waiting so they run again.
    virtual int RecoverInterruptedJobs() = 0;

    // ---- Scheduler ----
    // Several servers may share one database; one of them at a time plans the runs. True when
    // this store holds the role (taken now or earlier); it keeps it until ReleaseScheduler,
    // until the store is destroyed, or until its process ends. Another store on the same
    // database, in this process or another, gets false meanwhile.
    virtual bool TryBecomeScheduler() = 0;
    virtual void ReleaseScheduler() = 0;
};

// The server database file: $STEWARD_SERVER_DB when set, else
// $XDG_DATA_HOME/steward/server.db (XDG_DATA_HOME defaulting to ~/.local/share).
std::filesystem::path ServerDbPath();

enum class TStoreEngine { Sqlite, Postgres };

// Which database the server parts use. The server configuration (StewardS.ini, section
// [Server Database]) chooses: Engine=PostgreSQL with Connection=<libpq connection string>,
// or SQLite (the default) at ServerDbPath(). $STEWARD_SERVER_DB set means that SQLite file
// whatever the configuration says; $STEWARD_SERVER_PG set means PostgreSQL with that
// connection string. An unknown engine name raises EServerStoreError.
struct TServerStoreConfig {
    TStoreEngine engine = TStoreEngine::Sqlite;
    std::filesystem::path file; // SQLite
    std::string connection;     // PostgreSQL
    bool operator==(const TServerStoreConfig&) const = default;
};
TServerStoreConfig ServerStoreConfig();

// "SQLite <file>" or "PostgreSQL host=... dbname=..." for logs: never the password.
std::string DescribeServerStore(const TServerStoreConfig& config);

// Opens (and creates or upgrades) the store the configuration names.
std::unique_ptr<IServerStore> OpenServerStore(const TServerStoreConfig& config);

// The store of this process for ServerStoreConfig(), opened on first use and shared by every
// server object; a changed configuration opens the new database.
std::shared_ptr<IServerStore> SharedServerStore();

// The server store on a PostgreSQL database that several daemons share (libpq). The tables
// are those of the SQLite store; the program creates and upgrades them (table
// schema_version). Jobs are claimed with FOR UPDATE SKIP LOCKED, so two servers never take
// the same job, and queued jobs still run one at a time across all servers. The scheduler
// role is a session advisory lock: it goes when its connection or process does. Calls run on
// a small pool of connections; a session the server ended is replaced by a new one.
//
// The tables live in the connection's current schema (search_path), and the locks are keyed
// by that schema: two sets of tables in one database are two independent servers.
#pragma once

#include "ServerStore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct pg_conn;

class TPgStore : public IServerStore {
public:
    // connection: a libpq connection string ("host=... dbname=...") or URI. Connects, then
    // creates or upgrades the schema; a schema written by a newer program is refused.
    explicit TPgStore(std::string connection);
    ~TPgStore() override;
    TPgStore(const TPgStore&) = delete;
    TPgStore& operator=(const TPgStore&) = delete;

    std::string Engine() const override { return "postgresql"; }
    int SchemaVersion();

    std::vector<TScheme> Schemes(std::string_view creator, std::string_view programme) override;
    std::optional<TScheme> FindScheme(std::string_view creator, std::string_view programme,
                                      std::string_view name) override;
    TSchemeWrite PutScheme(const TScheme& scheme, bool replace) override;
    bool DeleteScheme(std::string_view creator, std::string_view programme,
                      std::string_view name) override;
    TSchemeRename RenameScheme(std::string_view creator, std::string_view programme,
                               std::string_view oldName, std::string_view newName) override;
    TSchemeRename UpdateScheme(const TScheme& old, const TScheme& updated) override;

    std::string AddJob(TJobRecord job) override;
    std::optional<TJobRecord> Job(std::string_view number) override;
    std::vector<TJobRecord> Jobs(const TJobFilter& filter) override;
    bool SetJobStatus(std::string_view number, TJobState state,
                      std::string_view statusText) override;

    std::optional<TJobRecord> ClaimDueJob(TDateTime now, bool queueMode) override;
    void FinishJobRun(std::string_view number, TJobState state, TDateTime nextRun,
                      std::string_view statusText) override;
    std::int64_t AddRun(const TRunRecord& run) override;
    void FinishRun(std::int64_t run, TJobState state, TDateTime ended,
                   std::string_view error) override;
    std::vector<TRunRecord> Runs(std::string_view job) override;
    void AddOutput(const TOutputRecord& output) override;
    std::vector<TOutputRecord> Outputs(std::string_view job) override;
    void AddNotice(const TNoticeRecord& notice) override;
    std::vector<TNoticeRecord> Notices(std::string_view job) override;
    int RecoverInterruptedJobs() override;
    // A session advisory lock held on a connection of its own.
    bool TryBecomeScheduler() override;
    void ReleaseScheduler() override;

private:
    class Lease;
    class Transaction;
    pg_conn* Connect();
    pg_conn* Borrow();
    void Return(pg_conn* conn);
    void CloseIdle();
    void CreateOrUpgradeSchema();
    pg_conn* TakeSchedulerLock();
    bool MayClaim();

    std::string connection_;
    // Calls of several threads run at once on up to kMaxConnections connections.
    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<pg_conn*> idle_;
    int open_ = 0;
    std::mutex schedulerMutex_;
    pg_conn* scheduler_ = nullptr;
    bool wantsRole_ = false; // took the role and has not released it
    std::chrono::steady_clock::time_point nextLockAttempt_;
};

// The server store on one SQLite file, opened in WAL mode with a busy time-out, so a daemon,
// a job runner and a local-mode client on the same machine share it safely. The schema is
// created and upgraded by this code; the table schema_version holds its version.
#pragma once

#include "ServerStore.h"

#include <filesystem>
#include <mutex>

struct sqlite3;

class TSqliteStore : public IServerStore {
public:
    // Creates the file, its folder and the schema when missing; a file written by a newer
    // program (higher schema version) is refused.
    explicit TSqliteStore(const std::filesystem::path& file);
    ~TSqliteStore() override;
    TSqliteStore(const TSqliteStore&) = delete;
    TSqliteStore& operator=(const TSqliteStore&) = delete;

    std::string Engine() const override { return "sqlite"; }
    const std::filesystem::path& File() const { return file_; }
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
    // An exclusive lock on "<file>.scheduler" held through this store's own descriptor.
    bool TryBecomeScheduler() override;
    void ReleaseScheduler() override;

private:
    class Transaction;
    void Exec(const char* sql);
    void CreateOrUpgradeSchema();
    std::string NextJobNumber();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    // One connection serves every thread of the process; SQLite's own locking covers the
    // other processes.
    std::recursive_mutex mutex_;
    int schedulerLock_ = -1;
};

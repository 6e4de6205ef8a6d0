// The job runner: takes the jobs of the server store when they are due and produces them.
// Queued jobs run one at a time in the order they came; jobs to run at once, at a set moment
// or on a schedule run as soon as they are due, beside the queue, on a few workers. Each run
// is recorded (state, start and end, outputs, error), a repeating job moves on to its next
// moment, and the job's receivers get their notices. One runner per database: a runner that
// cannot hold the scheduler role waits and takes over when its holder stops.
#pragma once

#include "ReportProcess.h"
#include "ServerStore.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TJobRunnerOptions {
    std::shared_ptr<IServerStore> store;
    // Local time as a date value; Now when empty. Tests move it.
    std::function<TDateTime()> clock;
    // Workers for jobs beside the queue (at once, timed, repeating).
    int workers = 4;
    // How often an idle runner looks for due jobs (and retries the scheduler role).
    int pollMs = 50;
    // A run that takes longer is stopped and fails.
    int timeLimitMs = 30 * 60 * 1000;
    // Output files go to outputRoot/<job>/<run sequence>/; next to the database by default.
    std::filesystem::path outputRoot;
    // How a run is made; a child process of DefaultReportRunProgram() when empty.
    TRunExecutor execute;
    // Where the runner tells what it does; may be called from any thread.
    std::function<void(const std::string&)> log;
    // A notice the store refuses is tried this many times at once, then kept and tried again
    // on later rounds.
    int noticeAttempts = 3;
};

class TJobRunner {
public:
    explicit TJobRunner(TJobRunnerOptions options);
    ~TJobRunner();
    TJobRunner(const TJobRunner&) = delete;
    TJobRunner& operator=(const TJobRunner&) = delete;

    // Takes the scheduler role if it is free (recovering the runs a stopped runner left);
    // true while this runner holds it.
    bool TakeRole();
    // Runs, in this thread, every job due at the clock's moment (queued ones in order);
    // returns how many runs were made. Nothing when another runner holds the role.
    int RunDue();

    // Runs on threads of its own until Stop.
    void Start();
    // No new runs; runs in flight finish within drainMs, after that their processes are
    // killed and the jobs wait to run again at the next start.
    void Stop(int drainMs = 30'000);
    // A job was added: look now rather than at the next poll.
    void Wake();

    std::uint64_t RunsMade() const noexcept { return runsMade_.load(); }
    // Notices the store refused that wait for the next round.
    std::size_t PendingNotices();

private:
    TDateTime Clock() const;
    void Log(const std::string& line) const;
    bool RunOne(bool queue);
    void Run(const TJobRecord& job);
    std::filesystem::path OutputFolder(const TJobRecord& job, int sequence) const;
    void SendNotices(std::vector<TNoticeRecord> notices);
    void RetryNotices();
    void Loop(bool queue);
    void Idle();

    TJobRunnerOptions options_;
    std::atomic<bool> role_{false};
    std::mutex roleMutex_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> killRuns_{false};
    std::atomic<std::uint64_t> runsMade_{0};
    std::mutex activeMutex_;
    std::condition_variable activeChanged_;
    int activeRuns_ = 0;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::uint64_t wakeCount_ = 0;
    std::mutex noticeMutex_;
    std::deque<TNoticeRecord> pendingNotices_;
    std::vector<std::thread> threads_;
};

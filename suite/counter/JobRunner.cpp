/*
 * Runs due jobs from a shared IServerStore and records their results. TakeRole gates everything:
 * only the runner the store lets become scheduler claims jobs, and taking the role first recovers
 * jobs left running. Start spawns one queue thread and options_.workers other threads, each
 * looping on RunOne and idling between rounds; RunDue does the same work in the calling thread.
 * Run plans, executes into a per-run folder, stores the run, its outputs and the job status, then
 * sends notices; refused notices wait in pendingNotices_ for RetryNotices. Stop drains
 * activeRuns_, sets killRuns_ on timeout, joins the threads and releases the role.
 */
#include "JobRunner.h"

#include "DateUtils.h"
#include "Notices.h"
#include "NumText.h"
#include "RunPlan.h"
#include "TextUtil.h"

#include <chrono>

namespace {

// Run records the outcome as a shutdown kill only when the error text starts with this prefix,
// tested with rfind(prefix, 0).
constexpr const char* kInterrupted = "interrupted";
// Between tries the sleep grows with the attempt: 20 ms, then 40 ms with three attempts.
constexpr auto kNoticeBackoff = std::chrono::milliseconds(20);

// The extension is compared after lowercasing, so ".HTM" and ".html" both give "html"; anything
// else gives "report".
std::string KindOf(const std::filesystem::path& file) {
    const std::string ext = AsciiLowerCase(file.extension().string());
    return ext == ".htm" || ext == ".html" ? "html" : "report";
}

std::string Moment(TDateTime moment) {
    return FormatDateTime("YYYY/MM/DD hh:nn", moment);
}

// Counts a run in flight for Stop's drain.
class ActiveRun {
public:
    // Raised under activeMutex_ for the life of one Run, exceptions included. The destructor
    // lowers the count and notifies, so Stop's drain wait sees it reach zero.
    ActiveRun(std::mutex& mutex, std::condition_variable& changed, int& count)
        : mutex_(mutex), changed_(changed), count_(count) {
        const std::lock_guard lock(mutex_);
        ++count_;
    }
    ~ActiveRun() {
        {
            const std::lock_guard lock(mutex_);
            --count_;
        }
        changed_.notify_all();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    std::mutex& mutex_;
    std::condition_variable& changed_;
    int& count_;
};

} // namespace

// The default executor's kill callback captures this and reads killRuns_. Worker and
// notice-attempt counts below 1 become 1.
TJobRunner::TJobRunner(TJobRunnerOptions options) : options_(std::move(options)) {
    if (!options_.store) {
        options_.store = SharedServerStore();
    }
    if (options_.outputRoot.empty()) {
        options_.outputRoot = ServerDbPath().parent_path() / "outputs";
    }
    if (!options_.execute) {
        options_.execute =
            ChildProcessExecutor(DefaultReportRunProgram(), [this] { return killRuns_.load(); });
    }
    options_.workers = std::max(1, options_.workers);
    options_.noticeAttempts = std::max(1, options_.noticeAttempts);
}

TJobRunner::~TJobRunner() {
    Stop();
}

TDateTime TJobRunner::Clock() const {
    return options_.clock ? options_.clock() : Now();
}

void TJobRunner::Log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    }
}

// roleMutex_ makes recovery run once. Once the role is held, true returns without asking the store
// again.
bool TJobRunner::TakeRole() {
    const std::lock_guard lock(roleMutex_);
    if (role_) {
        return true;
    }
    if (!options_.store->TryBecomeScheduler()) {
        return false;
    }
    // Whatever is still marked running was left by a runner that stopped.
    const int recovered = options_.store->RecoverInterruptedJobs();
    Log("job runner started" +
        (recovered > 0 ? "; " + IntToText(recovered) + " interrupted jobs will run again"
                       : std::string()));
    role_ = true;
    return true;
}

int TJobRunner::RunDue() {
    if (!TakeRole()) {
        return 0;
    }
    int runs = 0;
    // Each pass first drains the jobs that are not queued, then runs one queued job. The loop
    // repeats only while a queued job ran, so those other jobs go ahead of each queued run.
    for (bool progress = true; progress;) {
        progress = false;
        // Jobs to run at once go ahead of the queue.
        while (RunOne(false)) {
            ++runs;
        }
        if (RunOne(true)) {
            ++runs;
            progress = true;
        }
    }
    RetryNotices();
    return runs;
}

bool TJobRunner::RunOne(bool queue) {
    // Returns empty when no job of this kind is due at the clock's moment.
    auto job = options_.store->ClaimDueJob(Clock(), queue);
    if (!job) {
        return false;
    }
    const ActiveRun active(activeMutex_, activeChanged_, activeRuns_);
    Run(*job);
    // Counts every run made, failed ones included.
    ++runsMade_;
    return true;
}

// For example, job "J12" run 3 writes to outputRoot/J12/3.
std::filesystem::path TJobRunner::OutputFolder(const TJobRecord& job, int sequence) const {
    return options_.outputRoot / job.number / IntToText(sequence);
}

void TJobRunner::Run(const TJobRecord& job) {
    IServerStore& store = *options_.store;
    TRunRecord run;
    run.job = job.number;
    run.sequence = job.runsDone + 1;
    run.started = Clock();
    run.state = TJobState::Running;
    TPlannedRun plan;
    TRunOutcome outcome;
    try {
        // A planning error does not escape Run. The run is still stored, with job.runAt as its
        // planned moment, the error recorded, and nothing executed.
        plan = PlanDueRun(job, run.started);
    } catch (const std::exception& error) {
        plan.moment = job.runAt;
        outcome.error = error.what();
    }
    run.planned = plan.moment;
    // The run date follows the planned moment, falling back to the start time when the plan has no
    // moment (0).
    run.runDate = Date8Of(plan.moment > 0 ? plan.moment : run.started);
    // The run is stored as Running before execution, so the store shows it while the executor
    // works.
    run.id = store.AddRun(run);
    if (plan.missed > 0) {
        Log("job " + job.number + ": " + IntToText(plan.missed) +
            " run moments passed while the server was down; running once for " +
            Moment(plan.moment));
    }
    if (outcome.error.empty()) {
        const std::filesystem::path folder = OutputFolder(job, run.sequence);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            outcome.error =
                "Cannot make the output folder " + folder.string() + ": " + error.message();
        } else {
            outcome = options_.execute(
                {job.serverClass,
                 ExecuteArguments(job, plan.values, SubJobNumber(job.number, run.sequence)), folder,
                 std::chrono::milliseconds(options_.timeLimitMs)});
        }
    }
    run.ended = Clock();
    // This path leaves outputs, the next moment, FinishJobRun and notices untouched.
    if (killRuns_ && outcome.error.rfind(kInterrupted, 0) == 0) {
        // Stopped by a shutdown: the job runs again at the next start, not counted.
        store.FinishRun(run.id, TJobState::Failed, run.ended, outcome.error);
        store.SetJobStatus(job.number, TJobState::Waiting, outcome.error);
        Log("job " + job.number + " run " + IntToText(run.sequence) + " " + outcome.error);
        return;
    }
    run.state = outcome.ok ? TJobState::Done : TJobState::Failed;
    run.error = outcome.error;
    std::vector<TOutputRecord> outputs;
    for (const auto& file : outcome.files) {
        outputs.push_back({run.id, job.number, KindOf(file), file.string()});
    }
    for (const TOutputRecord& output : outputs) {
        store.AddOutput(output);
    }
    store.FinishRun(run.id, run.state, run.ended, run.error);

    std::optional<TDateTime> next;
    // The next moment is worked out from the stored parameters, counting this run as runsDone + 1.
    if (job.repeating) {
        try {
            next = NextRunAfter(ParseJobRequest(job.parameters).schedule, plan.moment,
                                job.runsDone + 1, Clock());
        } catch (const std::exception&) {
            next.reset(); // an array that no longer reads has no schedule to follow
        }
    }
    // A success reads "done at <time>", with any error text appended as a note; a failure reports
    // the error alone.
    const std::string status = outcome.ok ? "done at " + Moment(run.ended) +
                                                (outcome.error.empty() ? "" : ": " + outcome.error)
                                          : outcome.error;
    // With a next moment, the job goes back to Waiting at that moment. Otherwise it takes the
    // run's state with a moment of 0.
    store.FinishJobRun(job.number, next ? TJobState::Waiting : run.state, next.value_or(0), status);
    Log("job " + job.number + " run " + IntToText(run.sequence) + " " +
        (outcome.ok ? "done, " + IntToText(static_cast<int>(outputs.size())) + " outputs"
                    : "failed: " + outcome.error) +
        (next ? "; next run " + Moment(*next) : std::string()));
    // The result is stored before anyone is told, so a notice that fails never costs it.
    SendNotices(NoticesFor(job, run, outputs, Clock()));
}

// Each notice is tried up to noticeAttempts times in this thread. With 3 attempts: try, wait 20
// ms, try, wait 40 ms, try, then it is kept.
void TJobRunner::SendNotices(std::vector<TNoticeRecord> notices) {
    for (TNoticeRecord& notice : notices) {
        bool stored = false;
        for (int attempt = 0; attempt < options_.noticeAttempts && !stored; ++attempt) {
            try {
                options_.store->AddNotice(notice);
                stored = true;
            } catch (const std::exception& error) {
                if (attempt + 1 == options_.noticeAttempts) {
                    Log("notice to " + notice.receiver + " for job " + notice.job +
                        " kept to try again: " + error.what());
                } else {
                    std::this_thread::sleep_for(kNoticeBackoff * (attempt + 1));
                }
            }
        }
        if (!stored) {
            const std::lock_guard lock(noticeMutex_);
            pendingNotices_.push_back(std::move(notice));
        }
    }
}

// The swap keeps store calls out of noticeMutex_. Sending stops at the first refusal, so the
// earlier notices of the batch keep their order, and leftovers are appended after any notices
// other threads queued meanwhile.
void TJobRunner::RetryNotices() {
    std::deque<TNoticeRecord> pending;
    {
        const std::lock_guard lock(noticeMutex_);
        pending.swap(pendingNotices_);
    }
    while (!pending.empty()) {
        try {
            options_.store->AddNotice(pending.front());
            pending.pop_front();
        } catch (const std::exception&) {
            break; // the store still refuses; the rest wait for the next round
        }
    }
    const std::lock_guard lock(noticeMutex_);
    for (auto& notice : pending) {
        pendingNotices_.push_back(std::move(notice));
    }
}

std::size_t TJobRunner::PendingNotices() {
    const std::lock_guard lock(noticeMutex_);
    return pendingNotices_.size();
}

// A counter instead of a flag means a wake that comes after Idle reads it still ends that wait,
// and several wakes are never lost in one.
void TJobRunner::Wake() {
    {
        const std::lock_guard lock(wakeMutex_);
        ++wakeCount_;
    }
    wake_.notify_all();
}

// Waits at most pollMs, ending early when stopping or when Wake ran after the count was read.
void TJobRunner::Idle() {
    std::unique_lock lock(wakeMutex_);
    const std::uint64_t seen = wakeCount_;
    wake_.wait_for(lock, std::chrono::milliseconds(options_.pollMs),
                   [&] { return stopping_.load() || wakeCount_ != seen; });
}

// Only the queue thread retries notices. An exception is logged and the loop goes on, and Idle is
// skipped after a run so a busy thread claims again at once.
void TJobRunner::Loop(bool queue) {
    while (!stopping_) {
        bool ran = false;
        try {
            if (TakeRole()) {
                ran = RunOne(queue);
                if (queue) {
                    RetryNotices();
                }
            }
        } catch (const std::exception& error) {
            // A store error ends this round only; the job stays as the store has it.
            Log(std::string("job runner: ") + error.what());
        }
        if (!ran) {
            Idle();
        }
    }
}

// Does nothing while threads exist; otherwise spawns workers + 1 threads, for example 5 with the
// default 4 workers.
void TJobRunner::Start() {
    if (!threads_.empty()) {
        return;
    }
    stopping_ = false;
    killRuns_ = false;
    threads_.emplace_back([this] { Loop(true); });
    for (int i = 0; i < options_.workers; ++i) {
        threads_.emplace_back([this] { Loop(false); });
    }
}

// Also called by the destructor. killRuns_ is set only when runs are still active after drainMs,
// and the default executor's callback reads it to kill processes. The role is released after the
// join, so no thread claims a job in between; an error from the release is ignored.
void TJobRunner::Stop(int drainMs) {
    stopping_ = true;
    Wake();
    {
        std::unique_lock lock(activeMutex_);
        if (!activeChanged_.wait_for(lock, std::chrono::milliseconds(drainMs),
                                     [this] { return activeRuns_ == 0; })) {
            killRuns_ = true;
        }
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    const std::lock_guard lock(roleMutex_);
    if (role_) {
        try {
            options_.store->ReleaseScheduler();
        } catch (const std::exception&) {
        }
        role_ = false;
    }
}

/*
 * Keeps at most one process-wide TJobRunner behind one mutex. StartLocalJobRunner builds it with
 * two workers and the given log, then starts it. StopLocalJobRunner stops it with the drain time
 * and destroys it. LocalJobRunnerRunning reports whether one exists.
 */
#include "LocalJobRunner.h"

#include "JobRunner.h"

#include <memory>
#include <mutex>

namespace {

// A user's machine: two workers beside the queue are enough and leave it responsive.
constexpr int kLocalWorkers = 2;

// Function-local statics are built on first use, so the mutex and the runner slot exist whenever
// any of the three functions runs.
std::mutex& RunnerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<TJobRunner>& Runner() {
    static std::unique_ptr<TJobRunner> runner;
    return runner;
}

} // namespace

void StartLocalJobRunner(std::function<void(const std::string&)> log) {
    const std::lock_guard lock(RunnerMutex());
    if (Runner()) {
        return;
    }
    TJobRunnerOptions options;
    options.workers = kLocalWorkers;
    options.log = std::move(log);
    Runner() = std::make_unique<TJobRunner>(std::move(options));
    Runner()->Start();
}

void StopLocalJobRunner(int drainMs) {
    const std::lock_guard lock(RunnerMutex());
    if (Runner()) {
        Runner()->Stop(drainMs);
        Runner().reset();
    }
}

bool LocalJobRunnerRunning() {
    const std::lock_guard lock(RunnerMutex());
    return Runner() != nullptr;
}

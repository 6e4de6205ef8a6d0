// Runs a program's server class for one job run in a child process ("reportrun"): the class
// is created there by ProgID (through the registry, as CreateOleObject creates it) and given
// the argument array. A child can be killed: a class that hangs past the time limit, crashes
// or leaks cannot take the runner or the daemon with it, and nothing of it is left behind.
#pragma once

#include "Variant.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TRunTicket {
    std::string progId;            // the job's server class, e.g. "QMER04S.Class1"
    Variant arguments;             // the Execute argument array
    std::filesystem::path outputs; // folder the class writes its files to (made before)
    std::chrono::milliseconds timeLimit{0};
};

struct TRunOutcome {
    bool ok = false;
    std::string error;                        // why the run failed; the class's text
    std::vector<std::filesystem::path> files; // what the class left in the folder
};

using TRunExecutor = std::function<TRunOutcome(const TRunTicket&)>;

// The program that hosts one run; "reportrun" beside the running program by default.
std::filesystem::path DefaultReportRunProgram();

// An executor that starts program for each run. stopRequested is polled while a run goes
// on: when it turns true the child is killed and the outcome says so.
TRunExecutor ChildProcessExecutor(std::filesystem::path program,
                                  std::function<bool()> stopRequested = {});

// The body of reportrun: reads the ticket from request, creates the class, calls Execute and
// writes the outcome to result. Also used in process by tests of the class contract.
TRunOutcome ExecuteServerClass(const std::string& progId, const Variant& arguments,
                               const std::filesystem::path& outputs);

// The files a run left in its folder, sorted, without the runner's own work files.
std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& folder);

// Exchange files between runner and child.
inline constexpr const char* kRunRequestFile = ".request";
inline constexpr const char* kRunResultFile = ".result";

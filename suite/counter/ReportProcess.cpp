/*
 * Runs a server class for a job in a child process and collects what the run left behind. RunChild
 * writes the ProgID and arguments to a request file in the job's output folder. It then spawns the
 * run program in its own process group and polls until the child exits, runs past the time limit
 * or a stop is asked for. ReadOutcome turns the result file, or the exit status, into an outcome.
 * ChildProcessExecutor wraps this and removes both hand-off files afterwards; ExecuteServerClass
 * calls a class's Execute in the current process.
 */
#include "ReportProcess.h"

#include "Dispatch.h"
#include "NumText.h"
#include "ServerStore.h"
#include "VariantBlob.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The pause between checks of the child, the deadline and the stop request.
constexpr auto kWaitStep = std::chrono::milliseconds(5);

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Any earlier content is truncated; a failed open or write raises an error.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw EServerStoreError("Cannot write " + file.string());
    }
}

// Kills the child's whole process group (the class may have started its own children) and
// reaps it.
void KillChild(pid_t pid) {
    // The child was spawned as leader of its own group, so its pid is also the group id and -pid
    // reaches every process in the group. The second kill reaches the child alone, and waitpid
    // reaps it.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string ExitReason(int status) {
    // A signal, for example 11, is reported as a crash. Otherwise the exit code is given, since an
    // exit without a result is also a failure.
    if (WIFSIGNALED(status)) {
        return "the server class crashed (signal " + IntToText(WTERMSIG(status)) + ")";
    }
    return "the run ended with exit code " + IntToText(WEXITSTATUS(status)) + " and no result";
}

TRunOutcome ReadOutcome(const std::filesystem::path& folder, int status) {
    TRunOutcome outcome;
    const std::filesystem::path resultFile = folder / kRunResultFile;
    std::error_code error;
    // A run that left no result file is judged only by how its process ended, and no output files
    // are listed.
    if (!std::filesystem::exists(resultFile, error)) {
        outcome.error = ExitReason(status);
        return outcome;
    }
    try {
        // The result is an encoded [ok, error text] array.
        const Variant result = DecodeVariantBlob(ReadFile(resultFile));
        outcome.ok = result[0].AsBoolean();
        outcome.error = result[1].AsString();
    } catch (const Exception& damaged) {
        outcome.error = "the run left an unreadable result: " + damaged.Message();
    }
    // A failed run that gave no reason of its own gets the exit reason, for example "exit code 3".
    if (!outcome.ok && outcome.error.empty()) {
        outcome.error = ExitReason(status);
    }
    outcome.files = OutputFiles(folder);
    return outcome;
}

TRunOutcome RunChild(const std::filesystem::path& program, const TRunTicket& ticket,
                     const std::function<bool()>& stopRequested) {
    TRunOutcome outcome;
    try {
        // The request file holds [ProgID, arguments]. If it cannot be written, the child is never
        // started.
        WriteFile(
            ticket.outputs / kRunRequestFile,
            EncodeVariantBlob(VarArrayOf({Variant::OleStr(ticket.progId), ticket.arguments})));
    } catch (const Exception& error) {
        outcome.error = "Cannot hand the job to the run: " + error.Message();
        return outcome;
    }
    std::string programText = program.string();
    std::string folderText = ticket.outputs.string();
    std::string parentText = IntToText(getpid());
    // The child gets two arguments: the output folder and this process's id.
    std::vector<char*> argv{programText.data(), folderText.data(), parentText.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group, which is what lets KillChild stop the
    // whole group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, programText.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        outcome.error = "Cannot start " + programText + ": " + std::strerror(spawned);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + ticket.timeLimit;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid answers 0 while the child is still running; a call interrupted by
        // a signal is simply retried on the next pass.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return ReadOutcome(ticket.outputs, status);
        }
        if (done < 0 && errno != EINTR) {
            outcome.error = "Lost the run's process";
            return outcome;
        }
        // A time limit of 0 means no limit. With 5000 ms, the child is killed at the first check
        // after 5 s, and the files it wrote so far are still listed.
        if (ticket.timeLimit.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
            KillChild(pid);
            outcome.error = "the server class did not finish within the time limit of " +
                            IntToText(ticket.timeLimit.count()) + " ms and was stopped";
            outcome.files = OutputFiles(ticket.outputs);
            return outcome;
        }
        // A stop request kills the run, and its files are not listed.
        if (stopRequested && stopRequested()) {
            KillChild(pid);
            outcome.error = "interrupted: the server stopped during the run";
            return outcome;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
}

} // namespace

std::filesystem::path DefaultReportRunProgram() {
    std::error_code error;
    // The reportrun program is looked for beside this executable, or in the current directory when
    // /proc/self/exe cannot be read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path() : self.parent_path()) / "reportrun";
}

TRunExecutor ChildProcessExecutor(std::filesystem::path program,
                                  std::function<bool()> stopRequested) {
    return [program = std::move(program),
            stopRequested = std::move(stopRequested)](const TRunTicket& ticket) {
        TRunOutcome outcome = RunChild(program, ticket, stopRequested);
        std::error_code ignored;
        // Both hand-off files are removed whatever the outcome, so only the run's own files stay
        // in the folder.
        std::filesystem::remove(ticket.outputs / kRunRequestFile, ignored);
        std::filesystem::remove(ticket.outputs / kRunResultFile, ignored);
        return outcome;
    };
}

TRunOutcome ExecuteServerClass(const std::string& progId, const Variant& arguments,
                               const std::filesystem::path& outputs) {
    TRunOutcome outcome;
    Variant server;
    try {
        server = CreateOleObject(progId);
    } catch (const Exception& error) {
        outcome.error = "The server class " + progId + " is not available: " + error.Message();
        return outcome;
    }
    // A class that keeps its files elsewhere need not have the property.
    try {
        // The folder is offered through the OutputFolder property, and a class that raises on it
        // still runs.
        server.Put("OutputFolder", Variant::OleStr(outputs.string()));
    } catch (const Exception&) {
    }
    std::string raised;
    try {
        const Variant result = server.Call("Execute", {arguments});
        // An Execute that returns nothing, Null or true counts as success.
        outcome.ok = VarIsEmpty(result) || VarIsNull(result) || result.AsBoolean();
    } catch (const std::exception& error) {
        raised = error.what();
    }
    std::string text;
    try {
        // The class's error text is asked for even after a success; a class whose GetErrorText
        // raises gives none.
        text = VarToStr(server.Call("GetErrorText"));
    } catch (const Exception&) {
    }
    // A raised error comes first and keeps the class's text after "; ". A reported failure uses
    // the class's text or a stock reason, and a success keeps ok true while still carrying the
    // text.
    if (!raised.empty()) {
        outcome.ok = false;
        outcome.error = text.empty() ? raised : raised + "; " + text;
    } else if (!outcome.ok) {
        outcome.error = text.empty() ? "Execute reported failure" : text;
    } else if (!text.empty()) {
        // The report was made; the class's remarks go with it.
        outcome.error = text;
    }
    return outcome;
}

std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // An unreadable folder gives an empty list instead of raising, and an entry that cannot be
    // checked is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name != kRunRequestFile && name != kRunResultFile) {
            files.push_back(entry.path());
        }
    }
    // The files are sorted by path, so every listing of the same folder comes in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

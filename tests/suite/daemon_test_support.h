// The real reportcounterd as a child process of a test: started on port 0, its port read
// from --port-file, killed (SIGKILL) when the test ends unless it exited; and a small runner
// of other programs (reportctl) that captures what they print.
#pragma once

#include "core_test_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace daemontest {

inline constexpr int kWaitMs = 10'000; // upper bound of every wait; tests pass far below it

inline long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Starts program with args; standard output and error go to the given files (or stay).
inline pid_t Spawn(const std::string& program, std::vector<std::string> args,
                   const std::string& out = "", const std::string& errors = "") {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the exit; the exit code (128 + signal), or -1 when it did not end within ms.
inline int WaitExit(pid_t pid, int ms = kWaitMs) {
    const auto start = std::chrono::steady_clock::now();
    while (MsSince(start) < ms) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

// Runs a program of the build to its end.
inline ProgramResult RunProgram(const coretest::TempDir& dir, const std::string& name,
                                const std::vector<std::string>& args) {
    const std::string out = (dir.Path() / (name + ".out")).string();
    const std::string errors = (dir.Path() / (name + ".err")).string();
    std::filesystem::remove(errors);
    ProgramResult result;
    const pid_t pid = Spawn((coretest::BinDir() / name).string(), args, out, errors);
    if (pid < 0) {
        return result;
    }
    result.exitCode = WaitExit(pid);
    const auto read = [](const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    result.out = read(out);
    result.errors = read(errors);
    return result;
}

class DaemonProcess {
public:
    DaemonProcess(const coretest::TempDir& dir, std::vector<std::string> extra) {
        portFile_ = (dir.Path() / "port").string();
        std::filesystem::remove(portFile_);
        std::vector<std::string> args = {"--foreground",     "--port",  "0",
                                         "--port-file",      portFile_, "--log-dir",
                                         dir.Path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = Spawn((coretest::BinDir() / "reportcounterd").string(), args, "",
                     (dir.Path() / "stderr.log").string());
    }
    ~DaemonProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The port once the daemon listens; 0 when it did not come up within the bound.
    int WaitPort() const {
        const auto start = std::chrono::steady_clock::now();
        while (MsSince(start) < kWaitMs) {
            std::ifstream in(portFile_);
            int port = 0;
            if (in >> port && port > 0) {
                return port;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // Waits for the exit; the exit code, or -1 when it did not end within the bound.
    int WaitExit() {
        const int code = daemontest::WaitExit(pid_);
        if (code >= 0) {
            pid_ = -1;
        }
        return code;
    }
    // Kills it at once, as a crash or a power cut of the process would.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string portFile_;
};

} // namespace daemontest

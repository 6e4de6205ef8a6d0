// reportcounterd: the application server daemon. Serves the server objects named in its
// configuration to clients of the socket protocol (docs/server.md).
#include "AlertLog.h"
#include "DaemonConfig.h"
#include "DateUtils.h"
#include "JobRunner.h"
#include "RpcServer.h"
#include "ServerStore.h"
#include "SysUtils.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kLogName = "ReportCounterD";

TRpcServer* g_server = nullptr;

void OnStopSignal(int) {
    if (g_server) {
        g_server->RequestStop(); // only writes to a pipe: safe here
    }
}

void InstallSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Detaches from the terminal: the parent returns at once, the child runs the server.
void Daemonize() {
    const pid_t child = fork();
    if (child < 0) {
        RaiseLastOSError("fork");
    }
    if (child > 0) {
        _exit(0);
    }
    setsid();
    if (chdir("/") != 0) {
        RaiseLastOSError("chdir");
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

std::unique_ptr<TJobRunner> StartRunner(const DaemonSettings& settings,
                                        const std::function<void(const std::string&)>& log) {
    if (!settings.runJobs) {
        return nullptr;
    }
    TJobRunnerOptions options;
    options.workers = settings.runWorkers;
    options.timeLimitMs = settings.runTimeLimitMs;
    options.log = [log](const std::string& line) { log("runner: " + line); };
    auto runner = std::make_unique<TJobRunner>(std::move(options));
    // Runs left by a stopped server are taken back before any client is served.
    if (!runner->TakeRole()) {
        log("runner: another server runs the jobs of this database; this one waits to take over");
    }
    runner->Start();
    return runner;
}

} // namespace

int main(int argc, char** argv) {
    DaemonSettings settings;
    try {
        settings = LoadDaemonSettings(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Exception& error) {
        std::cerr << "reportcounterd: " << error.Message() << "\n" << DaemonUsage();
        return 2;
    }
    if (settings.help) {
        std::cout << DaemonUsage();
        return 0;
    }
    std::mutex logMutex;
    const bool toStderr = settings.foreground;
    const std::string logFolder = settings.logFolder;
    settings.server.log = [&logMutex, toStderr, logFolder](const std::string& line) {
        const std::lock_guard lock(logMutex);
        if (toStderr) {
            std::cerr << AlertLogLine(line, Now()) << std::endl;
        }
        AppendAlertLog(logFolder, kLogName, line, "D");
    };
    const auto log = settings.server.log;
    try {
        // A database that is not configured right stops the start rather than every call.
        log("server database: " + DescribeServerStore(ServerStoreConfig()));
        TRpcServer server(settings.server);
        server.Listen();
        if (!settings.portFile.empty()) {
            std::ofstream(settings.portFile) << server.Port() << "\n";
        }
        if (!settings.foreground) {
            Daemonize();
        }
        g_server = &server;
        InstallSignals();
        // After the fork: threads and database connections do not survive one.
        std::unique_ptr<TJobRunner> runner = StartRunner(settings, log);
        server.Run();
        g_server = nullptr;
        if (runner) {
            runner->Stop(settings.server.drainTimeoutMs);
            log("job runner stopped after " + std::to_string(runner->RunsMade()) + " runs");
        }
    } catch (const Exception& error) {
        log("cannot serve: " + error.Message());
        std::cerr << "reportcounterd: " << error.Message() << "\n";
        return 1;
    }
    return 0;
}

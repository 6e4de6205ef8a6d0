// Settings of the application server daemon: the server configuration (StewardS.ini, found
// through the registry) first, then the command line on top.
#pragma once

#include "RpcServer.h"

#include <string>
#include <vector>

inline constexpr const char* kDefaultServerObject = "ReportCounterS.dmReportCounter";
// The section of StewardS.ini with the daemon's own keys (Token, ServerObjects, Workers).
inline constexpr const char* kDaemonSection = "Application Server";

struct DaemonSettings {
    RpcServerOptions server;
    std::string logFolder; // the alert log goes to logFolder/Log
    std::string portFile;  // written with the bound port once listening
    bool foreground = false;
    bool help = false;
    // The job runner: on unless --no-runner or [Application Server] RunJobs=N.
    bool runJobs = true;
    int runWorkers = 4;               // jobs beside the queue run on this many workers
    int runTimeLimitMs = 30 * 60'000; // a run that takes longer is stopped and fails
};

// Raises EConvertError for an unknown option or a bad value. Reading the configuration
// never fails: missing values take the defaults (loopback, port 211, no token).
DaemonSettings LoadDaemonSettings(const std::vector<std::string>& args);

std::string DaemonUsage();

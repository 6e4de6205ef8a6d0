// The job runner of a client process in local mode, where no daemon runs: the host shell
// starts it when its application server address is loopback and stops it when it closes, so
// jobs a user submits run while the host is open (and missed ones when it opens again). It
// runs jobs only while it holds the database's scheduler role: with a daemon on the same
// database the daemon runs them, and this runner waits to take over if the daemon stops.
#pragma once

#include <functional>
#include <string>

// Starts the process's local runner once (later calls do nothing); the store is the shared
// server store (ServerDbPath), runs go to the "reportrun" program beside the host.
void StartLocalJobRunner(std::function<void(const std::string&)> log = {});
// Stops it: runs in flight get drainMs to finish, then they are stopped and wait for the next
// start.
void StopLocalJobRunner(int drainMs = 5'000);
bool LocalJobRunnerRunning();

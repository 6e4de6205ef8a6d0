// The job runner inside the real reportcounterd: jobs submitted over the socket protocol are
// run and can be followed with reportctl; a daemon killed in the middle of submissions loses
// no job a client was given a number for, and runs each to one completed run after restart.
#include "SocketConnection.h"
#include "daemon_test_support.h"
#include "runner_test_support.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace runnertest;
using daemontest::DaemonProcess;
using daemontest::RunProgram;

constexpr int kClients = 4;
constexpr int kJobsPerClient = 250;
constexpr int kKillAfterJobs = 300;
constexpr int kDrainWaitMs = 240'000; // every job done; far above what the runs take

class RunnerDaemonTest : public ::testing::Test {
protected:
    coretest::TempDir dir_;
    std::string dbFile_ = (dir_.Path() / "server.db").string();
    coretest::ScopedEnv db_{"STEWARD_SERVER_DB", dbFile_};
    coretest::ScopedEnv outputs_{"XDG_DATA_HOME", dir_.Path().string()};
    coretest::ScopedEnv ledger_{"TEST_REPORT_LEDGER", (dir_.Path() / "ledger").string()};
    coretest::ScopedRegistry registry_{kRegistry}; // the children inherit the variable

    std::unique_ptr<TSocketConnection> Connect(int port) {
        auto connection = std::make_unique<TSocketConnection>();
        connection->SetAddress("127.0.0.1");
        connection->SetPort(port);
        connection->SetServerName("ReportCounterS.dmReportCounter");
        connection->SetConnectTimeoutMs(daemontest::kWaitMs);
        connection->SetCallTimeoutMs(daemontest::kWaitMs);
        connection->Open();
        return connection;
    }
    // Waits until the job is neither waiting nor running.
    TJobRecord WaitFinished(TSqliteStore& store, const std::string& number,
                            int ms = daemontest::kWaitMs) {
        const auto start = std::chrono::steady_clock::now();
        while (daemontest::MsSince(start) < ms) {
            const auto job = store.Job(number);
            if (job && job->state != TJobState::Waiting && job->state != TJobState::Running) {
                return *job;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return store.Job(number).value_or(TJobRecord{});
    }
    daemontest::ProgramResult Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", dbFile_});
        return RunProgram(dir_, "reportctl", args);
    }
};

TEST_F(RunnerDaemonTest, AJobSubmittedOverTheSocketRunsAndReportctlFollowsIt) {
    DaemonProcess daemon(dir_, {"--run-time-limit", "20000"});
    const int port = daemon.WaitPort();
    ASSERT_GT(port, 0) << "the daemon did not come up";
    auto connection = Connect(port);
    const Variant counter = connection->AppServer();
    const std::string number =
        counter.Call("Request", {TestJob(countertest::PlainJob(1, Now()), "html")}).AsString();
    ASSERT_NE(number, "ERROR") << counter.Get("ErrorDescript").AsString();

    TSqliteStore store(dbFile_);
    const TJobRecord job = WaitFinished(store, number);
    EXPECT_EQ(job.state, TJobState::Done) << job.statusText;
    const auto outputs = store.Outputs(number);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(outputs[1].path)) << outputs[1].path;

    const auto shown = Ctl({"show", number});
    EXPECT_EQ(shown.exitCode, 0) << shown.errors;
    EXPECT_NE(shown.out.find("state      done"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("report: " + outputs[1].path), std::string::npos) << shown.out;
    const auto listed = Ctl({"list", "--state", "done", "--user", "796"});
    EXPECT_NE(listed.out.find(number), std::string::npos) << listed.out;
    EXPECT_EQ(Ctl({"list", "--state", "waiting"}).out.find(number), std::string::npos);
    EXPECT_EQ(Ctl({"cancel", number}).exitCode, 1); // done: nothing to cancel
    EXPECT_EQ(Ctl({"show", "19990101000000"
                           "0001"})
                  .exitCode,
              1);

    ASSERT_EQ(Ctl({"rerun", number}).exitCode, 0);
    EXPECT_EQ(WaitFinished(store, number).state, TJobState::Done);
    EXPECT_EQ(store.Runs(number).size(), 2u);

    ASSERT_EQ(kill(daemon.Pid(), SIGTERM), 0);
    EXPECT_EQ(daemon.WaitExit(), 0);
}

TEST_F(RunnerDaemonTest, ReportctlListsTheNextRunsWithTheirDatesAndCancelsThem) {
    TSqliteStore store(dbFile_);
    // The last Friday of every month at 08:05 from 5 March 2004, stored as Request stores it.
    const Variant counter(
        MakeDispatch<TReportCounter>(std::shared_ptr<IServerStore>(&store, [](IServerStore*) {})));
    const std::string number =
        counter
            .Call("Request",
                  {TestJob(countertest::RepeatingJob(VarArrayOf({2, VarArrayOf({1, "1", 4, 5})}),
                                                     VarArrayOf({"20040305", 0})),
                           "")})
            .AsString();
    ASSERT_NE(number, "ERROR") << counter.Get("ErrorDescript").AsString();

    const auto next = Ctl({"next", number, "3"});
    ASSERT_EQ(next.exitCode, 0) << next.errors;
    EXPECT_EQ(next.out, "run 1  2004/03/26 08:05:00  for 20040326\n  日期: 20040301 - 20040326\n"
                        "run 2  2004/04/30 08:05:00  for 20040430\n  日期: 20040401 - 20040430\n"
                        "run 3  2004/05/28 08:05:00  for 20040528\n  日期: 20040501 - 20040528\n");
    EXPECT_EQ(Ctl({"next", number, "0"}).exitCode, 1);
    EXPECT_EQ(Ctl({"bogus"}).exitCode, 2);
    ASSERT_EQ(Ctl({"cancel", number}).exitCode, 0);
    EXPECT_EQ(store.Job(number)->state, TJobState::Cancelled);
    EXPECT_EQ(Ctl({"next", number}).exitCode, 1);
}

TEST_F(RunnerDaemonTest, AKilledDaemonLosesNoNumberedJobAndRunsEachToOneCompletedRun) {
    std::set<std::string> received;
    std::mutex receivedMutex;
    {
        DaemonProcess daemon(dir_, {"--run-workers", "4"});
        const int port = daemon.WaitPort();
        ASSERT_GT(port, 0) << "the daemon did not come up";
        std::atomic<int> given{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&] {
                try {
                    auto connection = Connect(port);
                    const Variant counter = connection->AppServer();
                    for (int i = 0; i < kJobsPerClient; ++i) {
                        const std::string number =
                            counter
                                .Call(
                                    "Request",
                                    {TestJob(countertest::PlainJob(i % 4 == 0 ? 0 : 1, Now()), "")})
                                .AsString();
                        const std::lock_guard lock(receivedMutex);
                        received.insert(number);
                        ++given;
                    }
                } catch (const Exception&) {
                    // The daemon was killed under this client.
                }
            });
        }
        const auto start = std::chrono::steady_clock::now();
        while (given < kKillAfterJobs && daemontest::MsSince(start) < daemontest::kWaitMs * 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        daemon.Kill();
        for (std::thread& client : clients) {
            client.join();
        }
    }
    ASSERT_GE(received.size(), static_cast<std::size_t>(kKillAfterJobs));
    ASSERT_LT(received.size(), static_cast<std::size_t>(kClients * kJobsPerClient))
        << "the daemon was killed only after every submission";

    DaemonProcess restarted(dir_, {"--run-workers", "4"});
    ASSERT_GT(restarted.WaitPort(), 0);
    TSqliteStore store(dbFile_);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& number : received) {
        const int left = kDrainWaitMs - static_cast<int>(daemontest::MsSince(start));
        ASSERT_EQ(WaitFinished(store, number, std::max(left, 0)).state, TJobState::Done) << number;
    }
    std::map<std::string, int> executions;
    std::istringstream ledger(ReadText(dir_.Path() / "ledger"));
    for (std::string line; std::getline(ledger, line);) {
        ++executions[line];
    }
    for (const std::string& number : received) {
        int done = 0;
        int interrupted = 0;
        for (const TRunRecord& run : store.Runs(number)) {
            done += run.state == TJobState::Done ? 1 : 0;
            interrupted += run.error.find("interrupted") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(done, 1) << number;
        // A run the kill cut off is recorded as interrupted and made again (the class may or
        // may not have started by then); no other job runs twice.
        EXPECT_GE(executions[number], 1) << number;
        EXPECT_LE(executions[number], 1 + interrupted) << number;
    }
    ASSERT_EQ(kill(restarted.Pid(), SIGTERM), 0);
    EXPECT_EQ(restarted.WaitExit(), 0);
}

} // namespace

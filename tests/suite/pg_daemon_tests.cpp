// Two real reportcounterd processes on one PostgreSQL database: both take requests, one runs
// the jobs, and when that one is killed the other takes over; every job a client was given
// a number for ends with exactly one completed run.
#include "PgStore.h"
#include "SocketConnection.h"
#include "daemon_test_support.h"
#include "pg_test_support.h"
#include "runner_test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace runnertest;
using daemontest::DaemonProcess;

// Half of one round goes to each daemon, then a full round goes to the survivor, which gives the
// 80 distinct numbers checked at the end.
constexpr int kJobsPerRound = 40;
constexpr int kDrainWaitMs = 120'000; // every job done; far above what the runs take
constexpr const char* kWaiting = "this one waits to take over";

class PgDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped unless the PostgreSQL binaries are present or STEWARD_TEST_PG is
        // set.
        if (!pgtest::ServerBinariesPresent() && !std::getenv("STEWARD_TEST_PG")) {
            GTEST_SKIP() << pgtest::kMissingBinaries;
        }
        // A fresh schema for each test, exported in STEWARD_SERVER_PG before any daemon starts, so
        // both children inherit it and share one database.
        schema_ = std::make_unique<pgtest::Schema>();
        database_ =
            std::make_unique<coretest::ScopedEnv>("STEWARD_SERVER_PG", schema_->Connection());
    }

    // Every fourth job (i % 4 == 0) is built with 0 and the others with 1. Each Request returns a
    // job number, and "ERROR" means the job was refused, with the reason in ErrorDescript.
    std::vector<std::string> Submit(int port, int count) {
        TSocketConnection connection;
        connection.SetAddress("127.0.0.1");
        connection.SetPort(port);
        connection.SetServerName("ReportCounterS.dmReportCounter");
        connection.SetCallTimeoutMs(daemontest::kWaitMs);
        connection.Open();
        const Variant counter = connection.AppServer();
        std::vector<std::string> numbers;
        for (int i = 0; i < count; ++i) {
            const Variant job = TestJob(countertest::PlainJob(i % 4 == 0 ? 0 : 1, Now()), "");
            numbers.push_back(counter.Call("Request", {job}).AsString());
            EXPECT_NE(numbers.back(), "ERROR") << counter.Get("ErrorDescript").AsString();
        }
        return numbers;
    }

    // Polls the store every 100 ms until every number has a job in the Done state; a number with
    // no job yet counts as not done.
    bool AllDone(TPgStore& store, const std::set<std::string>& numbers) {
        const auto start = std::chrono::steady_clock::now();
        while (daemontest::MsSince(start) < kDrainWaitMs) {
            bool done = true;
            for (const std::string& number : numbers) {
                const auto job = store.Job(number);
                done = done && job && job->state == TJobState::Done;
            }
            if (done) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    coretest::TempDir dir_;
    coretest::TempDir firstDir_;
    coretest::TempDir secondDir_;
    // STEWARD_SERVER_DB is cleared for the test, while the output and ledger variables point into
    // dir_, which the children inherit.
    coretest::ScopedEnv noFile_{"STEWARD_SERVER_DB", std::nullopt};
    coretest::ScopedEnv outputs_{"XDG_DATA_HOME", dir_.Path().string()};
    coretest::ScopedEnv ledger_{"TEST_REPORT_LEDGER", (dir_.Path() / "ledger").string()};
    coretest::ScopedRegistry registry_{kRegistry}; // the children inherit the variable
    std::unique_ptr<pgtest::Schema> schema_;
    std::unique_ptr<coretest::ScopedEnv> database_;
};

TEST_F(PgDaemonTest, TwoDaemonsRunEachJobOnceAndOneTakesOverWhenTheOtherIsKilled) {
    auto first = std::make_unique<DaemonProcess>(firstDir_, std::vector<std::string>{});
    const int firstPort = first->WaitPort();
    ASSERT_GT(firstPort, 0) << ReadText(firstDir_.Path() / "stderr.log");
    auto second = std::make_unique<DaemonProcess>(secondDir_, std::vector<std::string>{});
    const int secondPort = second->WaitPort();
    ASSERT_GT(secondPort, 0) << ReadText(secondDir_.Path() / "stderr.log");

    // Exactly one of them says it waits: the other runs the jobs.
    bool firstWaits = false;
    bool secondWaits = false;
    const auto start = std::chrono::steady_clock::now();
    // Both flags start false, so the loop runs until exactly one log says it is waiting, or until
    // the bound runs out.
    while (firstWaits == secondWaits && daemontest::MsSince(start) < daemontest::kWaitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        firstWaits = ReadText(firstDir_.Path() / "stderr.log").find(kWaiting) != std::string::npos;
        secondWaits =
            ReadText(secondDir_.Path() / "stderr.log").find(kWaiting) != std::string::npos;
    }
    ASSERT_NE(firstWaits, secondWaits);
    EXPECT_NE(ReadText(firstDir_.Path() / "stderr.log").find("server database: PostgreSQL host="),
              std::string::npos);

    std::set<std::string> numbers;
    for (const int port : {firstPort, secondPort}) {
        for (const std::string& number : Submit(port, kJobsPerRound / 2)) {
            numbers.insert(number);
        }
    }
    TPgStore store(schema_->Connection());
    ASSERT_TRUE(AllDone(store, numbers));

    // The runner dies; the one left takes over and runs what comes next.
    std::unique_ptr<DaemonProcess>& runner = firstWaits ? second : first;
    std::unique_ptr<DaemonProcess>& survivor = firstWaits ? first : second;
    const int survivorPort = firstWaits ? firstPort : secondPort;
    runner->Kill();
    // All of the second round goes to the survivor, which must also run those jobs now that the
    // runner is gone.
    for (const std::string& number : Submit(survivorPort, kJobsPerRound)) {
        numbers.insert(number);
    }
    ASSERT_TRUE(AllDone(store, numbers));
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(2 * kJobsPerRound));

    std::map<std::string, int> executions;
    // The ledger is read as one line per execution, holding the job number.
    std::istringstream ledger(ReadText(dir_.Path() / "ledger"));
    for (std::string line; std::getline(ledger, line);) {
        ++executions[line];
    }
    // Exactly one Done run in the store and exactly one ledger line for each number: no job ran
    // twice across the takeover, and none was lost.
    for (const std::string& number : numbers) {
        int done = 0;
        for (const TRunRecord& run : store.Runs(number)) {
            done += run.state == TJobState::Done ? 1 : 0;
        }
        EXPECT_EQ(done, 1) << number;
        EXPECT_EQ(executions[number], 1) << number;
    }
    // The survivor must still stop cleanly on SIGTERM, with exit status 0.
    ASSERT_EQ(kill(survivor->Pid(), SIGTERM), 0);
    EXPECT_EQ(survivor->WaitExit(), 0);
}

} // namespace

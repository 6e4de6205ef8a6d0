// The job runner with real runs: the test server class in a child process, the SQLite store,
// jobs submitted through the report counter, and a clock the tests move. Modes and their
// order, failing classes, repeating jobs with their shifted dates and missed moments,
// notices, stop and the one-runner rule.
#include "LocalJobRunner.h"
#include "Notices.h"
#include "RunPlan.h"
#include "runner_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace runnertest;

constexpr int kTimeLimitMs = 4000;

class RunnerTest : public ::testing::Test {
protected:
    coretest::TempDir dir_;
    // The database path is exported through the environment so code that opens the store on its
    // own, such as the local runner of a host process in the last runner test, finds the same file
    // as store_.
    coretest::ScopedEnv db_{"STEWARD_SERVER_DB", (dir_.Path() / "server.db").string()};
    // The report class appends each job number it runs to this file, and Ledger() reads it back to
    // check the order the runs happened in.
    coretest::ScopedEnv ledger_{"TEST_REPORT_LEDGER", (dir_.Path() / "ledger").string()};
    coretest::ScopedRegistry registry_{kRegistry};
    // Members are initialised in declaration order, so dir_ must stay first: this store, both
    // environment paths and the output root all build on its folder.
    std::shared_ptr<TSqliteStore> store_ =
        std::make_shared<TSqliteStore>(dir_.Path() / "server.db");
    // Function() gives the runner and the report counter the same clock, so moments stamped at
    // submission and the runner's due checks agree while the tests move it.
    TestClock clock_;
    std::vector<std::string> log_;
    // Guards log_, because the log callback may also be called from the runner's own threads once
    // Start is used.
    std::mutex logMutex_;

    // Each call builds fresh options bound to the fixture's store, clock and log, running classes
    // through the reportrun helper beside the test binary; tests that need another store or
    // executor change the returned copy.
    TJobRunnerOptions Options() {
        TJobRunnerOptions options;
        options.store = store_;
        options.clock = clock_.Function();
        options.timeLimitMs = kTimeLimitMs;
        options.outputRoot = dir_.Path() / "outputs";
        options.execute = ChildProcessExecutor(coretest::BinDir() / "reportrun");
        options.log = [this](const std::string& line) {
            const std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        return options;
    }
    // The job goes in through the counter's Request, as a form would send it; on an "ERROR" answer
    // the test records the counter's ErrorDescript but still returns the number.
    std::string Submit(const Variant& parameters) {
        const Variant counter(MakeDispatch<TReportCounter>(store_, clock_.Function()));
        const std::string number = counter.Call("Request", {parameters}).AsString();
        EXPECT_NE(number, "ERROR") << counter.Get("ErrorDescript").AsString();
        return number;
    }
    // A missing job records a failure and yields a default record, so the rest of the test still
    // runs.
    TJobRecord Job(const std::string& number) {
        auto job = store_->Job(number);
        EXPECT_TRUE(job) << number;
        return job.value_or(TJobRecord{});
    }
    // One job number per line, in the order the report class ran them.
    std::vector<std::string> Ledger() {
        std::vector<std::string> jobs;
        std::istringstream in(ReadText(dir_.Path() / "ledger"));
        for (std::string line; std::getline(in, line);) {
            jobs.push_back(line);
        }
        return jobs;
    }
    // The report file of a run: job, sub-job, condition values.
    std::string Report(const std::string& job, int run) {
        // Picks the report output whose path holds the run number as a whole folder name, e.g. run
        // 2 matches ".../2/..."; an empty string means no such output was stored.
        const auto outputs = store_->Outputs(job);
        for (const TOutputRecord& output : outputs) {
            if (output.kind == "report" &&
                output.path.find("/" + std::to_string(run) + "/") != std::string::npos) {
                return ReadText(output.path);
            }
        }
        return {};
    }
};

TEST_F(RunnerTest, AtOnceJobsGoAheadOfTheQueueAndTimedJobsWaitForTheirMoment) {
    const TDateTime now = clock_.Get();
    const std::string queued1 = Submit(TestJob(countertest::PlainJob(0, now), ""));
    const std::string queued2 = Submit(TestJob(countertest::PlainJob(0, now), "html"));
    const std::string atOnce = Submit(TestJob(countertest::PlainJob(1, now), ""));
    // TDateTime counts in days: 1.0 / 24 is one hour ahead, and now - 2 below is two days back.
    const std::string later = Submit(TestJob(countertest::PlainJob(2, now + 1.0 / 24), ""));
    // Set for a moment already past (the server was down then): it runs late, not never.
    const std::string late = Submit(TestJob(countertest::PlainJob(2, now - 2), ""));

    TJobRunner runner(Options());
    // Four are due now, and the ledger fixes their order: the overdue timed job, then the at-once
    // job, then the two queued jobs in submission order; the job an hour ahead stays Waiting.
    EXPECT_EQ(runner.RunDue(), 4);
    EXPECT_EQ(Ledger(), (std::vector<std::string>{late, atOnce, queued1, queued2}));
    EXPECT_EQ(Job(later).state, TJobState::Waiting);

    // Setting the clock exactly to the planned moment makes the hour-ahead job due, and only it
    // runs.
    clock_.Set(now + 1.0 / 24);
    EXPECT_EQ(runner.RunDue(), 1);
    // Every job ran exactly once, as run sequence 1, with an end time no earlier than its start.
    for (const std::string& number : {queued1, queued2, atOnce, later, late}) {
        const TJobRecord job = Job(number);
        EXPECT_EQ(job.state, TJobState::Done) << number << " " << job.statusText;
        const auto runs = store_->Runs(number);
        ASSERT_EQ(runs.size(), 1u) << number;
        EXPECT_EQ(runs[0].state, TJobState::Done);
        EXPECT_EQ(runs[0].sequence, 1);
        EXPECT_GE(runs[0].ended, runs[0].started);
    }
    // The class was given the job number, the sub-job number of the first run and the values.
    EXPECT_EQ(Report(queued2, 1),
              queued2 + "\n" + queued2.substr(0, 8) + "0001\n\x04|20040301|20040331|20040305\n");
    const auto outputs = store_->Outputs(queued2);
    // The "html" mode writes a web page as well as the report, so two outputs are stored, the web
    // page first.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].kind, "html");
    EXPECT_EQ(outputs[1].kind, "report");
    // The late run keeps the moment it was planned for, not the moment it actually ran.
    EXPECT_EQ(store_->Runs(late)[0].planned, now - 2);
}

TEST_F(RunnerTest, AFailingClassFailsItsJobWithTheReasonAndTheNextJobRuns) {
    struct Case {
        std::string behaviour;
        std::string serverClass;
        std::string reason;
    };
    // The "hang" case ends only when kTimeLimitMs runs out; the missing-class case needs no
    // behaviour, since its reason is that the class is not available.
    const std::vector<Case> cases = {
        {"raise", kTestClass, "no data for the period"},
        {"fail", kTestClass, "nothing to report"},
        {"crash", kTestClass, "crashed"},
        {"hang", kTestClass, "time limit"},
        {"", "Missing.Class1", "Missing.Class1 is not available"},
    };
    std::vector<std::string> numbers;
    for (const Case& c : cases) {
        numbers.push_back(
            Submit(TestJob(countertest::PlainJob(0, clock_.Get()), c.behaviour, c.serverClass)));
    }
    const std::string last = Submit(TestJob(countertest::PlainJob(0, clock_.Get()), ""));

    TJobRunner runner(Options());
    // Failed runs count in RunDue's result too: five failures plus the last plain job give six.
    EXPECT_EQ(runner.RunDue(), static_cast<int>(cases.size()) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TJobRecord job = Job(numbers[i]);
        EXPECT_EQ(job.state, TJobState::Failed) << cases[i].behaviour;
        // The reason must appear both in the job's status text and in its single run's error.
        EXPECT_NE(job.statusText.find(cases[i].reason), std::string::npos) << job.statusText;
        const auto runs = store_->Runs(numbers[i]);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].state, TJobState::Failed);
        EXPECT_NE(runs[0].error.find(cases[i].reason), std::string::npos) << runs[0].error;
    }
    // A failing class does not stop the queue: the job submitted after all the failures still
    // completes.
    EXPECT_EQ(Job(last).state, TJobState::Done);
}

TEST_F(RunnerTest, ARepeatingJobShiftsItsDatesForEachRunAndEndsAfterItsRuns) {
    // Daily at 08:05 from 5 March 2004, three runs; the range condition follows the run date
    // from the first of its month.
    const std::string number = Submit(TestJob(
        countertest::RepeatingJob(VarArrayOf({0, "1"}), VarArrayOf({"20040305", 1, "3"})), ""));
    // The first moment is 08:05 on the start day, while the test clock starts earlier that day.
    EXPECT_EQ(Job(number).runAt, At(2004, 3, 5, 8, 5));
    TJobRunner runner(Options());
    EXPECT_EQ(runner.RunDue(), 0); // 07:00, not yet

    for (int day = 5; day <= 7; ++day) {
        clock_.Set(At(2004, 3, day, 8, 5));
        EXPECT_EQ(runner.RunDue(), 1) << day;
        // Builds the expected run date, e.g. day 6 gives "20040306".
        const std::string date = "200403" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        // The 5th is run 1, the 6th run 2 and the 7th run 3.
        const int run = day - 4;
        // The range condition runs from the first of the run's month to the run date itself.
        EXPECT_NE(Report(number, run).find("|20040301|" + date + "|"), std::string::npos)
            << Report(number, run);
        EXPECT_EQ(store_->Runs(number).back().runDate, date);
    }
    const TJobRecord job = Job(number);
    EXPECT_EQ(job.state, TJobState::Done);
    EXPECT_EQ(job.runsDone, 3);
    // The third run's sub-job number ends in "0003".
    EXPECT_NE(Report(number, 3).find(number.substr(0, 8) + "0003"), std::string::npos);
    // After its three runs the job is Done, and nothing runs for it even days later.
    clock_.Set(At(2004, 3, 20, 8, 5));
    EXPECT_EQ(runner.RunDue(), 0);
}

TEST_F(RunnerTest, MissedMomentsGiveOneRunForTheLatestAndTheScheduleGoesOn) {
    const std::string daily = Submit(
        TestJob(countertest::RepeatingJob(VarArrayOf({0, "1"}), VarArrayOf({"20040305", 0})), ""));
    const std::string hourly = Submit(
        TestJob(countertest::RepeatingJob(VarArrayOf({3, 2.5}), VarArrayOf({"20040305", 0})), ""));
    TJobRunner runner(Options());
    clock_.Set(At(2004, 3, 5, 8, 5));
    // Both jobs are due at 08:05 on the 5th and run once each.
    EXPECT_EQ(runner.RunDue(), 2);

    // Down from the 5th until the 10th at noon.
    clock_.Set(At(2004, 3, 10, 12, 0));
    // After the gap each job gets a single run, for its latest missed moment, rather than one run
    // per missed moment.
    EXPECT_EQ(runner.RunDue(), 2);
    const auto runs = store_->Runs(daily);
    ASSERT_EQ(runs.size(), 2u);
    // The latest daily moment before noon on the 10th is 08:05 that day, and the report's range
    // ends on the 10th.
    EXPECT_EQ(runs[1].planned, At(2004, 3, 10, 8, 5));
    EXPECT_NE(Report(daily, 2).find("|20040301|20040310|"), std::string::npos);
    // The schedule goes on from the next moment, 08:05 on the 11th, and the job waits for it.
    EXPECT_EQ(Job(daily).runAt, At(2004, 3, 11, 8, 5));
    EXPECT_EQ(Job(daily).state, TJobState::Waiting);
    // Every 2.5 hours from the moment the form sent (midnight on the 5th): the latest due
    // moment was 10:00 on the 10th.
    EXPECT_NEAR(store_->Runs(hourly).back().planned, At(2004, 3, 10, 10, 0), 1e-6);
    EXPECT_NEAR(Job(hourly).runAt, At(2004, 3, 10, 12, 30), 1e-6);
    EXPECT_EQ(runner.RunDue(), 0); // no burst
}

TEST_F(RunnerTest, ReceiversAreNoticedByTheirChannelsAndARefusedNoticeIsKeptNotLost) {
    const std::string receivers =
        R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="796" Name="王" Mob="0912345678")"
        R"( Type="1" Msg="YYN"/><R2 ID="801" Name="李" Type="1" Msg="NNY"/><R3 ID="" Msg="YYY"/>)"
        R"(</Root>)";
    Variant parameters = TestJob(countertest::PlainJob(1, clock_.Get()), "raise");
    // Element 12 of the job's first parameter array carries the receivers text.
    parameters[0][12] = Variant::OleStr(receivers);
    const std::string number = Submit(parameters);
    TJobRunner runner(Options());
    // The job uses the "raise" class, so its notices report a failure together with the class's
    // reason.
    ASSERT_EQ(runner.RunDue(), 1);
    const auto notices = store_->Notices(number);
    // Three notices come out of the receivers above, in this order of channels.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].channel, "message");
    EXPECT_EQ(notices[0].address, "796");
    EXPECT_EQ(notices[0].state, "new");
    EXPECT_NE(notices[0].text.find("failed"), std::string::npos) << notices[0].text;
    EXPECT_NE(notices[0].text.find("no data for the period"), std::string::npos);
    EXPECT_EQ(notices[1].channel, "sms");
    EXPECT_EQ(notices[1].address, "0912345678");
    EXPECT_EQ(notices[2].channel, "mail");
    EXPECT_EQ(notices[2].state, "failed"); // no address to send to
    // Each notice points at the run that produced it.
    EXPECT_EQ(notices[0].run, store_->Runs(number)[0].id);

    // Receiver text that is not XML gives no receivers, and no error is raised.
    EXPECT_TRUE(ParseReceivers("N").empty());
    EXPECT_TRUE(ParseReceivers("not xml").empty());
}

// A store whose notices table refuses writes while told to.
class RefusingNoticeStore : public TSqliteStore {
public:
    using TSqliteStore::TSqliteStore;
    // Atomic, so the test can clear it from its own thread while the runner reads it.
    std::atomic<bool> refuse{true};
    // While refuse is set, only notice writes raise the store error; all other writes reach the
    // real tables through the base class.
    void AddNotice(const TNoticeRecord& notice) override {
        if (refuse) {
            throw EServerStoreError("Server database: disk I/O error");
        }
        TSqliteStore::AddNotice(notice);
    }
};

TEST_F(RunnerTest, ANoticeTheStoreRefusesIsTriedAgainAndTheJobKeepsItsResult) {
    // The refusing store and store_ are connections to the same database file; store_ is reopened
    // and used below to see what the runner wrote.
    auto store = std::make_shared<RefusingNoticeStore>(dir_.Path() / "server.db");
    store_.reset();
    store_ = std::make_shared<TSqliteStore>(dir_.Path() / "server.db");
    Variant parameters = TestJob(countertest::PlainJob(1, clock_.Get()), "");
    parameters[0][12] = Variant::OleStr(
        R"(<?xml version="1.0" encoding="GB2312"?><Root><R1 ID="796" Name="" Msg="YNN"/></Root>)");
    const std::string number = Submit(parameters);
    TJobRunnerOptions options = Options();
    // The runner writes through the refusing store, while submission and the checks go through
    // store_.
    options.store = store;
    TJobRunner runner(options);
    ASSERT_EQ(runner.RunDue(), 1);
    EXPECT_EQ(Job(number).state, TJobState::Done);
    EXPECT_EQ(store_->Outputs(number).size(), 1u);
    // The job keeps its Done state and its output even though its notice could not be written; the
    // notice waits in the runner's pending list instead of being dropped.
    EXPECT_TRUE(store_->Notices(number).empty());
    EXPECT_EQ(runner.PendingNotices(), 1u);

    store->refuse = false;
    // No job is due, but RunDue also retries the pending notices, and this time the write goes
    // through.
    EXPECT_EQ(runner.RunDue(), 0);
    EXPECT_EQ(runner.PendingNotices(), 0u);
    ASSERT_EQ(store_->Notices(number).size(), 1u);
    EXPECT_NE(store_->Notices(number)[0].text.find(" done at "), std::string::npos);
}

TEST_F(RunnerTest, StoppingKillsARunPastTheDrainTimeAndTheJobRunsAgainAtTheNextStart) {
    const std::string number = Submit(TestJob(countertest::PlainJob(1, clock_.Get()), "hang"));
    TJobRunnerOptions options = Options();
    // A limit far beyond the test's waits, so only Stop can end the hanging run.
    options.timeLimitMs = 60'000;
    options.execute = {}; // the runner's own child process executor, which honours Stop
    TJobRunner runner(options);
    runner.Start();
    // Polls up to 400 times at 10 ms until the run has been recorded.
    for (int i = 0; i < 400 && store_->Runs(number).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Job(number).state, TJobState::Running);
    // The hanging run outlives the 200 ms drain time and is killed.
    runner.Stop(200);
    // The job goes back to Waiting, its interrupted run is marked Failed, and runsDone stays zero,
    // so the job runs again at the next start.
    EXPECT_EQ(Job(number).state, TJobState::Waiting);
    const auto runs = store_->Runs(number);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, TJobState::Failed);
    EXPECT_NE(runs[0].error.find("interrupted"), std::string::npos) << runs[0].error;
    EXPECT_EQ(Job(number).runsDone, 0);
}

TEST_F(RunnerTest, OnlyOneRunnerPerDatabaseRunsJobs) {
    const std::string number = Submit(TestJob(countertest::PlainJob(1, clock_.Get()), ""));
    TJobRunner first(Options());
    // The first runner takes the runner role on the database; the second has a separate connection
    // to the same file.
    ASSERT_TRUE(first.TakeRole());
    TJobRunnerOptions options = Options();
    options.store = std::make_shared<TSqliteStore>(dir_.Path() / "server.db");
    TJobRunner second(options);
    // While the first runner holds the role, the second runs nothing and the job stays Waiting.
    EXPECT_EQ(second.RunDue(), 0);
    EXPECT_EQ(Job(number).state, TJobState::Waiting);
    // Stopping the first runner gives up the role, so the second runner's next RunDue can take it
    // and run the job.
    first.Stop();
    EXPECT_EQ(second.RunDue(), 1);
    EXPECT_EQ(Job(number).state, TJobState::Done);
}

TEST_F(RunnerTest, TheLocalRunnerOfAHostProcessRunsJobsWithoutADaemon) {
    // The runner program beside the host: here the test binary's folder.
    const std::string number = Submit(TestJob(countertest::PlainJob(1, Now()), ""));
    StartLocalJobRunner();
    StartLocalJobRunner(); // once per process
    // Polls up to 500 times at 20 ms until the job is Done.
    for (int i = 0; i < 500 && Job(number).state != TJobState::Done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StopLocalJobRunner();
    EXPECT_FALSE(LocalJobRunnerRunning());
    EXPECT_EQ(Job(number).state, TJobState::Done) << Job(number).statusText;
    EXPECT_EQ(store_->Outputs(number).size(), 1u);
}

TEST(RunPlanTest, UpcomingRunsListMomentsAndTheDatesEachRunUses) {
    // The last Friday of every month at 08:05, from 5 March 2004.
    TJobRecord job;
    job.parameters = countertest::RepeatingJob(VarArrayOf({2, VarArrayOf({1, "1", 4, 5})}),
                                               VarArrayOf({"20040305", 0}));
    job.repeating = true;
    // The first run is set by hand to the last Friday of March.
    job.runAt = At(2004, 3, 26, 8, 5);
    const auto runs = UpcomingRuns(job, 3);
    ASSERT_EQ(runs.size(), 3u);
    // The last Fridays of March, April and May 2004.
    const std::vector<std::string> dates = {"20040326", "20040430", "20040528"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].runDate, dates[i]);
        // values[1] is the range condition, running from the first of the run's month to the run
        // date.
        EXPECT_EQ(runs[i].values[1][1].AsString(), dates[i].substr(0, 6) + "01");
        EXPECT_EQ(runs[i].values[1][2].AsString(), dates[i]);
    }
    // The first eight characters are kept and the sequence is added in four digits; a job number
    // shorter than eight characters is kept whole, as "123" shows.
    EXPECT_EQ(SubJobNumber("202612131005120003", 12), "202612130012");
    EXPECT_EQ(SubJobNumber("123", 1), "1230001");
}

} // namespace

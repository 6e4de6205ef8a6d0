// The server stores (SQLite and PostgreSQL) and what they keep: variants stored without loss,
// the schema and its version, job numbers unique across connections, claims of due jobs, and
// the run moments of repeating jobs.
#include "DateUtils.h"
#include "Dispatch.h"
#include "JobParameters.h"
#include "LibStrs.h"
#include "Schedule.h"
#include "SqliteStore.h"
#include "VariantBlob.h"
#include "core_test_support.h"
#include "counter_test_support.h"
#include "pg_test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <thread>

namespace {

// The value mixes the kinds the blob format must keep apart: a one-based array, a two-dimensional
// array, an OLE string with non-ASCII text, null and empty variants, a date with a time part, a
// narrow string built with an explicit length, a double, a 64-bit integer, an error value and a
// byte.
Variant RichValue() {
    Variant oneBased = VarArrayCreate({1, 3}, varVariant);
    oneBased[1] = Variant(std::int16_t{-7});
    oneBased[2] = Variant::OleStr("汉字 \xF0\x9F\x98\x80");
    oneBased[3] = VarArrayOf({Variant(VarNullValue), Variant(), true});
    // The bounds list {0, 1, 2, 3} gives dimension one 0..1 and dimension two 2..3, so At(1, 3) is
    // the last cell.
    Variant grid = VarArrayCreate({0, 1, 2, 3}, varVariant);
    grid.At(1, 3) = Variant(Currency{12345});
    // Adding 0.5 to the encoded date puts the time at noon of 2004-03-05.
    return VarArrayOf({oneBased, grid, Variant::FromDate(EncodeDate(2004, 3, 5) + 0.5),
                       std::string("\xB0\xA1 raw bytes", 11), 3.25, std::int64_t{1} << 40,
                       Variant(AsErrorKind, 42), std::uint8_t{200}});
}

TEST(VariantBlobTest, KeepsKindsBoundsAndDimensionsAndRefusesDamagedBytes) {
    const Variant value = RichValue();
    const std::string bytes = EncodeVariantBlob(value);
    const Variant back = DecodeVariantBlob(bytes);
    // Equality alone could pass if kinds or bounds were folded together, so the checks below also
    // pin the low bound, the exact variant types and the dimension count.
    EXPECT_TRUE(back == value);
    EXPECT_EQ(VarArrayLowBound(back[0], 1), 1);
    EXPECT_EQ(VarType(back[0][1]), varSmallint);
    EXPECT_EQ(VarType(back[0][2]), varOleStr);
    EXPECT_EQ(VarType(back[2]), varDate);
    EXPECT_EQ(VarType(back[3]), varString);
    EXPECT_EQ(VarType(back[7]), varByte);
    EXPECT_EQ(VarArrayDimCount(back[1]), 2);
    EXPECT_EQ(back[1].At(1, 3).AsCurrency().scaled, 12345);

    // Every cut of the bytes, and stray bytes after them, is refused rather than misread.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_THROW(DecodeVariantBlob(std::string_view(bytes).substr(0, size)), EVariantBlobError)
            << size;
    }
    EXPECT_THROW(DecodeVariantBlob(bytes + "x"), EVariantBlobError);
    // A dispatch object has no byte form, so encoding it throws instead of writing something that
    // cannot be read back.
    EXPECT_THROW(EncodeVariantBlob(Variant(MakeDispatch<TAutoObject>("x"))), EVariantBlobError);
}

// Both engines run the same store tests: SQLite on a file of the test, PostgreSQL in a
// schema of the test on a real server.
class StoreTest : public ::testing::TestWithParam<TStoreEngine> {
protected:
    // PostgreSQL cases are skipped when neither the server binaries nor STEWARD_TEST_PG are
    // available. Otherwise each test gets its own schema, which is dropped with schema_; SQLite
    // cases keep schema_ null.
    void SetUp() override {
        if (GetParam() == TStoreEngine::Postgres) {
            if (!pgtest::ServerBinariesPresent() && !std::getenv("STEWARD_TEST_PG")) {
                GTEST_SKIP() << pgtest::kMissingBinaries;
            }
            schema_ = std::make_unique<pgtest::Schema>();
        }
    }

    // Both the file and the connection are always filled in; for SQLite the connection is an empty
    // string and only the file matters.
    TServerStoreConfig Config() const {
        TServerStoreConfig config;
        config.engine = GetParam();
        config.file = file_;
        config.connection = schema_ ? schema_->Connection() : std::string();
        return config;
    }
    // Each call opens a separate store on the same database, which the tests use to stand for
    // several servers at once.
    std::unique_ptr<IServerStore> Open() const { return OpenServerStore(Config()); }

    // A statement run on the database behind the stores, past them.
    void Raw(const std::string& sql) const {
        if (schema_) {
            pgtest::Execute(schema_->Connection(), sql);
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // Every field has a fixed value except user, mode and run time. The program is given in lower
    // case, while reads expect "QMER04".
    static TJobRecord Job(const std::string& user = "796", TJobMode mode = TJobMode::Queue,
                          TDateTime runAt = 0) {
        TJobRecord job;
        job.user = user;
        job.program = "qmer04";
        job.dbName = "SDTest60";
        job.serverClass = "QMER04S.Class1";
        job.mode = mode;
        job.runAt = runAt;
        job.parameters = countertest::PlainJob();
        job.created = EncodeDate(2004, 3, 5);
        return job;
    }

    coretest::TempDir dir_;
    std::filesystem::path file_ = dir_.Path() / "data" / "server.db";
    std::unique_ptr<pgtest::Schema> schema_;
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         ::testing::Values(TStoreEngine::Sqlite, TStoreEngine::Postgres),
                         [](const auto& info) {
                             return info.param == TStoreEngine::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(StoreTest, CreatesItsSchemaOnceAndRefusesANewerOne) {
    std::string number;
    {
        // The first store is closed at the end of this block, so the second Open finds an existing
        // schema rather than a live connection.
        const auto store = Open();
        number = store->AddJob(Job());
    }
    const auto again = Open(); // an existing schema is kept with its rows
    const auto job = again->Job(number);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, "QMER04");
    EXPECT_EQ(job->state, TJobState::Waiting);
    EXPECT_TRUE(job->parameters == countertest::PlainJob());
    // Raising the stored version above what this build knows must make Open throw
    // EServerStoreError, and the message must name version 99.
    Raw("UPDATE schema_version SET version = 99");
    try {
        Open();
        FAIL() << "a newer schema was opened";
    } catch (const EServerStoreError& error) {
        EXPECT_NE(std::string(error.what()).find("version 99"), std::string::npos) << error.what();
    }
}

TEST(SqliteStoreTest, OpensItsFileInWalMode) {
    const coretest::TempDir dir;
    const auto file = dir.Path() / "server.db";
    {
        TSqliteStore store(file);
        EXPECT_EQ(store.SchemaVersion(), kServerSchemaVersion);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(db);
}

// Two stores on one database add 40 jobs each from two threads at once. The 80 numbers must all
// differ, each thread's numbers must ascend, and every number must match "20", 12 digits and 4
// digits.
TEST_P(StoreTest, JobNumbersStayUniqueAndOrderedAcrossConnectionsWritingAtOnce) {
    constexpr int kPerThread = 40;
    const auto first = Open();
    const auto second = Open(); // another server on the same database
    std::vector<std::string> a, b;
    std::thread one([&] {
        for (int i = 0; i < kPerThread; ++i) {
            a.push_back(first->AddJob(Job()));
        }
    });
    std::thread two([&] {
        for (int i = 0; i < kPerThread; ++i) {
            b.push_back(second->AddJob(Job("002")));
        }
    });
    one.join();
    two.join();
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), 2u * kPerThread);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    for (const std::string& number : all) {
        EXPECT_TRUE(std::regex_match(number, std::regex("20[0-9]{12}[0-9]{4}"))) << number;
    }
    // The Jobs filter is {user, program, state}. An empty string or nullopt leaves that field
    // open, so user "002" matches 40 jobs and program QMER04 with state Waiting matches all 80.
    EXPECT_EQ(first->Jobs({"002", "", std::nullopt}).size(), static_cast<std::size_t>(kPerThread));
    EXPECT_EQ(second->Jobs({"", "QMER04", TJobState::Waiting}).size(), 2u * kPerThread);
}

TEST_P(StoreTest, SchemeWritesHonourTheReplaceFlagAndRenamesRefuseTakenNames) {
    const auto owned = Open();
    IServerStore& store = *owned;
    const TScheme a{"A", "796", "QMER04", "20040305", "p;", "1\r\n"};
    TScheme b = a;
    b.name = "B";
    // With replace false, a new name gives Stored. A taken name gives Exists and leaves the stored
    // values as they were; with replace true the same write gives Replaced.
    EXPECT_EQ(store.PutScheme(a, false), TSchemeWrite::Stored);
    EXPECT_EQ(store.PutScheme(b, false), TSchemeWrite::Stored);
    TScheme changed = a;
    changed.values = "2\r\n";
    EXPECT_EQ(store.PutScheme(changed, false), TSchemeWrite::Exists);
    // The lookup by "qmer04" finds the scheme stored under "QMER04".
    EXPECT_EQ(store.FindScheme("796", "qmer04", "A")->values, "1\r\n");
    EXPECT_EQ(store.PutScheme(changed, true), TSchemeWrite::Replaced);
    EXPECT_EQ(store.FindScheme("796", "QMER04", "A")->values, "2\r\n");
    // A rename returns Exists when the target name is taken and Missing when the source is absent.
    // Renaming to the same name counts as Renamed.
    EXPECT_EQ(store.RenameScheme("796", "QMER04", "A", "B"), TSchemeRename::Exists);
    EXPECT_EQ(store.RenameScheme("796", "QMER04", "X", "Y"), TSchemeRename::Missing);
    EXPECT_EQ(store.RenameScheme("796", "QMER04", "A", "A"), TSchemeRename::Renamed);
    EXPECT_EQ(store.RenameScheme("796", "QMER04", "A", "C"), TSchemeRename::Renamed);
    TScheme moved = b;
    moved.name = "C";
    // C is taken by the scheme renamed from A, so the update is Exists. Once b has been moved to
    // the new name with new values, a second update of b finds nothing and returns Missing.
    EXPECT_EQ(store.UpdateScheme(b, moved), TSchemeRename::Exists);
    moved.name = "月报";
    moved.values = "3\r\n";
    EXPECT_EQ(store.UpdateScheme(b, moved), TSchemeRename::Renamed);
    EXPECT_EQ(store.UpdateScheme(b, moved), TSchemeRename::Missing);
    // Names sort by their bytes under either engine.
    std::vector<std::string> names;
    // The list is asked for with "qmer04" and holds C before the CJK name, since UTF-8 lead bytes
    // of such characters lie above any ASCII byte.
    for (const TScheme& scheme : store.Schemes("796", "qmer04")) {
        names.push_back(scheme.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C", "月报"}));
    EXPECT_EQ(store.FindScheme("796", "QMER04", "月报")->values, "3\r\n");
    // Delete returns true only when a row was removed, so a second delete of C returns false.
    EXPECT_TRUE(store.DeleteScheme("796", "QMER04", "C"));
    EXPECT_FALSE(store.DeleteScheme("796", "QMER04", "C"));
}

TEST_P(StoreTest, OneStoreAtATimeIsTheScheduler) {
    const auto first = Open();
    auto second = Open();
    // Asking again while holding the role succeeds without counting twice: a single
    // ReleaseScheduler frees it for the other store.
    EXPECT_TRUE(first->TryBecomeScheduler());
    EXPECT_TRUE(first->TryBecomeScheduler()); // still held, not stacked
    EXPECT_FALSE(second->TryBecomeScheduler());
    first->ReleaseScheduler();
    EXPECT_TRUE(second->TryBecomeScheduler());
    EXPECT_FALSE(first->TryBecomeScheduler());
    second.reset(); // a store that goes away gives the role up
    EXPECT_TRUE(first->TryBecomeScheduler());
}

// Due jobs are claimed once each: queued ones in the order they came and one at a time,
// the others by their moment; a finished repeating job waits for its next moment, and jobs
// a stopped server left running are taken back.
TEST_P(StoreTest, ClaimsTakeDueJobsOnceQueueOneAtATime) {
    const auto owned = Open();
    IServerStore& store = *owned;
    // t0 is 08:05:00.123 on 2004-03-05, and minute is 1/1440 of a day, since TDateTime counts
    // days.
    const TDateTime t0 = EncodeDate(2004, 3, 5) + EncodeTime(8, 5, 0, 123);
    const TDateTime minute = 1.0 / 24 / 60;
    // q1 and q2 are queue jobs due at t0, later is timed for t0+10 min, and atOnce is due at t0+1
    // min.
    const std::string q1 = store.AddJob(Job("796", TJobMode::Queue, t0));
    const std::string q2 = store.AddJob(Job("796", TJobMode::Queue, t0));
    const std::string later = store.AddJob(Job("796", TJobMode::Timed, t0 + 10 * minute));
    const std::string atOnce = store.AddJob(Job("796", TJobMode::AtOnce, t0 + minute));
    EXPECT_EQ(store.Job(later)->runAt, t0 + 10 * minute); // dates read back exactly

    // With the queue flag false, queue jobs are not candidates, and at t0 neither atOnce (t0+1)
    // nor later (t0+10) is due yet.
    EXPECT_FALSE(store.ClaimDueJob(t0, false));
    // At t0+2 min only atOnce is due. Claiming marks it Running, so a second claim at the same
    // moment finds nothing.
    const auto first = store.ClaimDueJob(t0 + 2 * minute, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, atOnce);
    EXPECT_EQ(first->state, TJobState::Running);
    EXPECT_TRUE(first->parameters == countertest::PlainJob());
    EXPECT_FALSE(store.ClaimDueJob(t0 + 2 * minute, false));

    // Queue claims follow arrival order and take one job at a time: while q1 is Running, q2 is not
    // handed out even though it is due.
    EXPECT_EQ(store.ClaimDueJob(t0, true)->number, q1);
    EXPECT_FALSE(store.ClaimDueJob(t0, true)); // q1 still runs
    store.FinishJobRun(q1, TJobState::Done, 0, "done");
    EXPECT_EQ(store.ClaimDueJob(t0, true)->number, q2);

    // A repeating job back to waiting for its next moment, its run counted.
    store.FinishJobRun(atOnce, TJobState::Waiting, t0 + 60 * minute, "next at 09:05");
    const auto waiting = store.Job(atOnce);
    EXPECT_EQ(waiting->state, TJobState::Waiting);
    EXPECT_EQ(waiting->runsDone, 1);
    EXPECT_EQ(waiting->statusText, "next at 09:05");
    // At t0+30 min the timed job (due t0+10) is claimed, but atOnce waits until t0+60.
    EXPECT_EQ(store.ClaimDueJob(t0 + 30 * minute, false)->number, later);
    EXPECT_FALSE(store.ClaimDueJob(t0 + 30 * minute, false));
    EXPECT_EQ(store.ClaimDueJob(t0 + 60 * minute, false)->number, atOnce);
    // Setting the status of a number that no job has returns false.
    EXPECT_FALSE(store.SetJobStatus("200403050000000000", TJobState::Done, ""));

    // The run is left Running for q2. Recovery counts the three Running jobs, puts them back to
    // Waiting and marks that run Failed with a text containing "interrupted"; q1, already Done, is
    // not touched.
    TRunRecord run;
    run.job = q2;
    run.sequence = 1;
    const std::int64_t id = store.AddRun(run);
    EXPECT_EQ(store.RecoverInterruptedJobs(), 3); // q2, later, atOnce
    EXPECT_EQ(store.Jobs({"", "", TJobState::Running}).size(), 0u);
    EXPECT_EQ(store.Job(q2)->state, TJobState::Waiting);
    const auto runs = store.Runs(q2);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, id);
    EXPECT_EQ(runs[0].state, TJobState::Failed);
    EXPECT_NE(runs[0].error.find("interrupted"), std::string::npos);
    EXPECT_EQ(store.Job(q1)->state, TJobState::Done);
}

// A server stopped between ending a run and ending its job: the one-off job keeps the run's
// outcome and is not run again; a repeating job waits for its moment as before.
TEST_P(StoreTest, RecoveryKeepsTheOutcomeOfARunThatEndedBeforeItsJob) {
    const auto owned = Open();
    IServerStore& store = *owned;
    const TDateTime t0 = EncodeDate(2004, 3, 5) + EncodeTime(8, 5, 0, 0);
    const std::string ended = store.AddJob(Job("796", TJobMode::AtOnce, t0));
    const std::string running = store.AddJob(Job("796", TJobMode::AtOnce, t0));
    for (const std::string& number : {ended, running}) {
        // t0 + 1 is one day after t0, so both AtOnce jobs are due. Each pass claims one job, and
        // the run is recorded under the loop's number.
        ASSERT_TRUE(store.ClaimDueJob(t0 + 1, false));
        TRunRecord run{0, number, 1, "20040305", t0, t0, 0, TJobState::Running, ""};
        run.id = store.AddRun(run);
        if (number == ended) {
            store.FinishRun(run.id, TJobState::Done, t0 + 0.001, "");
        }
    }
    // Only the job whose run was still Running counts as recovered. The job whose run had ended
    // Done takes that outcome, Done with one run counted, and is not set back to Waiting.
    EXPECT_EQ(store.RecoverInterruptedJobs(), 1);
    const auto settled = store.Job(ended);
    EXPECT_EQ(settled->state, TJobState::Done);
    EXPECT_EQ(settled->runsDone, 1);
    EXPECT_EQ(store.Runs(ended).at(0).state, TJobState::Done);
    EXPECT_EQ(store.Job(running)->state, TJobState::Waiting);
    EXPECT_EQ(store.Runs(running).at(0).state, TJobState::Failed);
}

TEST_P(StoreTest, RunsOutputsAndNoticesReadBackExactly) {
    const auto owned = Open();
    IServerStore& store = *owned;
    const std::string number = store.AddJob(Job());
    const TDateTime start = EncodeDate(2004, 3, 5) + EncodeTime(8, 5, 1, 7);
    // Fields in order: id (filled by AddRun), job, sequence, run date, planned, started, ended 0,
    // state and error.
    TRunRecord run{0, number, 2, "20040305", start - 0.001, start, 0, TJobState::Running, ""};
    run.id = store.AddRun(run);
    store.FinishRun(run.id, TJobState::Failed, start + 0.5, "費用 report failed");
    store.AddOutput({run.id, number, "html", "/srv/out/報表.html"});
    store.AddOutput({run.id, number, "report", "/srv/out/a.qrp"});
    store.AddNotice({0, number, run.id, "796", "mail", "a@b.c", "報表 ready", "new", start + 1});
    store.AddNotice({0, number, run.id, "797", "message", "797", "done", "sent", start + 2});

    const auto runs = store.Runs(number);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].sequence, 2);
    EXPECT_EQ(runs[0].runDate, "20040305");
    // Moments a millisecond apart must read back equal, so dates are stored without rounding.
    EXPECT_EQ(runs[0].planned, start - 0.001);
    EXPECT_EQ(runs[0].started, start);
    EXPECT_EQ(runs[0].ended, start + 0.5);
    EXPECT_EQ(runs[0].state, TJobState::Failed);
    EXPECT_EQ(runs[0].error, "費用 report failed");
    const auto outputs = store.Outputs(number);
    ASSERT_EQ(outputs.size(), 2u);
    // Outputs and notices come back in the order they were added, and notice ids grow in that
    // order.
    EXPECT_EQ(outputs[0].path, "/srv/out/報表.html");
    EXPECT_EQ(outputs[1].kind, "report");
    EXPECT_EQ(outputs[1].run, run.id);
    const auto notices = store.Notices(number);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].text, "報表 ready");
    EXPECT_EQ(notices[0].created, start + 1);
    EXPECT_EQ(notices[1].channel, "message");
    EXPECT_EQ(notices[1].state, "sent");
    EXPECT_LT(notices[0].id, notices[1].id);
    EXPECT_TRUE(store.Runs("none").empty());
}

// Run moments of the cycles a user can set, from the first run on.
std::vector<std::string> Moments(const Variant& cycle, const Variant& range, int count,
                                 TDateTime submitted = EncodeDate(2004, 3, 5) +
                                                       EncodeTime(8, 0, 0, 0)) {
    // Every schedule runs at 08:05; the first moment is taken from the submitted time, by default
    // 2004-03-05 08:00.
    const TSchedule schedule = ParseSchedule(countertest::ScheduleRecord(cycle, range, "08:05"));
    std::vector<std::string> moments;
    auto moment = FirstRunMoment(schedule, submitted);
    // runs equals the number of moments found so far when NextRunMoment is called, which lets
    // count-limited ranges stop. The loop also ends when no further moment exists.
    for (int runs = 1; moment && static_cast<int>(moments.size()) < count; ++runs) {
        moments.push_back(FormatDateTime("YYYYMMDD hh:nn", *moment));
        moment = NextRunMoment(schedule, *moment, runs);
    }
    return moments;
}

TEST(ScheduleTest, CyclesGiveTheirRunMomentsAndRangesEndThem) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        Variant cycle;
        Variant range;
        V expected;
    };
    // 2004-03-05 is a Friday. Day 31 falls back to the month's last day (April 30, June 30); the
    // hourly cycle counts from the submitted 08:00, not 08:05. An end date includes its own day,
    // and an end before the first Monday gives no runs.
    const Case cases[] = {
        {"every 2 days", VarArrayOf({0, "2"}), VarArrayOf({"20040305", 0}),
         V{"20040305 08:05", "20040307 08:05", "20040309 08:05"}},
        {"weekly on Monday from a Friday", VarArrayOf({1, VarArrayOf({"1", 1})}),
         VarArrayOf({"20040305", 0}), V{"20040308 08:05", "20040315 08:05", "20040322 08:05"}},
        {"day 31 monthly stays on month ends", VarArrayOf({2, VarArrayOf({0, "1", "31"})}),
         VarArrayOf({"20040415", 0}), V{"20040430 08:05", "20040531 08:05", "20040630 08:05"}},
        {"last Friday every 2 months", VarArrayOf({2, VarArrayOf({1, "2", 4, 5})}),
         VarArrayOf({"20040301", 0}), V{"20040430 08:05", "20040625 08:05", "20040827 08:05"}},
        {"every 2.5 hours from the submitted moment", VarArrayOf({3, 2.5}),
         VarArrayOf({"20040305", 0}), V{"20040305 08:00", "20040305 10:30", "20040305 13:00"}},
        {"two runs", VarArrayOf({0, "1"}), VarArrayOf({"20040305", 1, "2"}),
         V{"20040305 08:05", "20040306 08:05"}},
        {"until an end date", VarArrayOf({0, "1"}), VarArrayOf({"20040305", 2, "20040307"}),
         V{"20040305 08:05", "20040306 08:05", "20040307 08:05"}},
        {"end date before the first weekday", VarArrayOf({1, VarArrayOf({"1", 1})}),
         VarArrayOf({"20040305", 2, "20040306"}), V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Moments(c.cycle, c.range, 3), c.expected) << c.name;
    }
}

// "18991230" is the date value 0, no date: a schedule cannot start or end on it.
TEST(ScheduleTest, NoDateIsRefusedAsStartAndEnd) {
    const Variant daily = VarArrayOf({0, "1"});
    // A range of kind 0 or 1 starting on 18991230 is refused, and so is a kind 2 range ending on
    // it. A start of 18991231 is accepted and runs into 1900.
    for (const Variant& range : {VarArrayOf({"18991230", 0}), VarArrayOf({"18991230", 1, "2"}),
                                 VarArrayOf({"18991229", 2, "18991230"})}) {
        EXPECT_THROW(ParseSchedule(countertest::ScheduleRecord(daily, range, "08:05")),
                     EJobParameterError)
            << VarToStr(range[0]);
    }
    EXPECT_EQ(Moments(daily, VarArrayOf({"18991231", 1, "2"}), 3),
              (std::vector<std::string>{"18991231 08:05", "19000101 08:05"}));
}

TEST(JobParametersTest, ARepeatingJobKeepsItsRulesForShifting) {
    const Variant job =
        countertest::RepeatingJob(VarArrayOf({0, "1"}), VarArrayOf({"20040305", 0}));
    // Parsing marks the job repeating, takes the user from the environment, and reads one rule
    // from RuleList.
    const TJobRequest request = ParseJobRequest(job);
    EXPECT_TRUE(request.job.repeating);
    EXPECT_EQ(request.job.user, "796");
    ASSERT_EQ(request.rules.size(), 1u);
    // The range condition moves to the first of the run month up to the run date.
    const Variant shifted = ShiftConditionDates(RuleParameterSet(job), "20040517");
    ASSERT_TRUE(VarIsArray(shifted));
    EXPECT_EQ(shifted[1][1].AsString(), "20040501");
    EXPECT_EQ(shifted[1][2].AsString(), "20040517");
}

} // namespace

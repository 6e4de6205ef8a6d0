// The PostgreSQL store where several servers share one database: claims from separate
// processes never take a job twice, the scheduler role goes with the process holding it,
// errors carry the server's text and a lost connection is replaced; and the configuration
// that chooses the engine.
#include "DateUtils.h"
#include "Dispatch.h"
#include "PgStore.h"
#include "ReportCounter.h"
#include "core_test_support.h"
#include "counter_test_support.h"
#include "pg_test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kJobs = 1000;
constexpr auto kBound = std::chrono::seconds(90);

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pgtest::ServerBinariesPresent() && !std::getenv("STEWARD_TEST_PG")) {
            GTEST_SKIP() << pgtest::kMissingBinaries;
        }
        schema_ = std::make_unique<pgtest::Schema>();
    }
    const std::string& Conn() const { return schema_->Connection(); }

    std::unique_ptr<pgtest::Schema> schema_;
};

// Waits for a child's exit within the bound: its exit code, 128 + signal, or -1.
int WaitChild(pid_t pid) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kBound) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// One server's claim loop in a child process: claims until no job is left undone, records a
// run tagged with its name for each claim. 0 when done, 1 on an error, 2 past the bound.
int ClaimUntilDone(const std::string& connection, bool queue, const std::string& tag) {
    try {
        TPgStore store(connection);
        pgtest::Connection watch(connection);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < kBound) {
            const auto job = store.ClaimDueJob(Now(), queue);
            if (!job) {
                if (watch.Count("SELECT count(*) FROM jobs WHERE state <> 'done'") == 0) {
                    return 0;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            TRunRecord run;
            run.job = job->number;
            run.sequence = job->runsDone + 1;
            run.runDate = tag;
            run.started = Now();
            run.id = store.AddRun(run);
            store.FinishRun(run.id, TJobState::Done, Now(), "");
            store.FinishJobRun(job->number, TJobState::Done, 0, "done");
        }
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", tag.c_str(), error.what());
        return 1;
    }
}

class TwoServersTest : public PgStoreTest, public ::testing::WithParamInterface<TJobMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, TwoServersTest,
                         ::testing::Values(TJobMode::Queue, TJobMode::AtOnce),
                         [](const auto& info) {
                             return info.param == TJobMode::Queue ? "Queued" : "AtOnce";
                         });

TEST_P(TwoServersTest, ClaimingFromTwoProcessesRunsEveryJobOnce) {
    const bool queue = GetParam() == TJobMode::Queue;
    {
        TPgStore store(Conn());
        TJobRecord job;
        job.user = "796";
        job.program = "QMER04";
        job.mode = GetParam();
        job.parameters = countertest::PlainJob(static_cast<int>(GetParam()));
        const std::string first = store.AddJob(job);
        // The rest as copies of the first, numbered after it.
        pgtest::Execute(Conn(), "INSERT INTO jobs SELECT '29991231235959' || lpad(i::text, 4, '0'),"
                                " user_id, program, company, db_name, server_class, program_type,"
                                " computer, receivers, mode, repeating, state, run_at, created,"
                                " runs_done, status_text, params FROM jobs, generate_series(1, " +
                                    std::to_string(kJobs - 1) + ") i WHERE number = '" + first +
                                    "'");
    }
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            _exit(ClaimUntilDone(Conn(), queue, "server" + std::to_string(i)));
        }
    }
    EXPECT_EQ(WaitChild(children[0]), 0);
    EXPECT_EQ(WaitChild(children[1]), 0);

    pgtest::Connection db(Conn());
    EXPECT_EQ(db.Count("SELECT count(*) FROM runs"), kJobs);
    EXPECT_EQ(db.Count("SELECT count(DISTINCT job) FROM runs"), kJobs);
    EXPECT_EQ(db.Count("SELECT count(*) FROM jobs WHERE state = 'done' AND runs_done = 1"), kJobs);
    // Both servers took part, or the test proves nothing.
    EXPECT_GT(db.Count("SELECT count(*) FROM runs WHERE run_date = 'server0'"), 0);
    EXPECT_GT(db.Count("SELECT count(*) FROM runs WHERE run_date = 'server1'"), 0);
    if (queue) {
        EXPECT_EQ(db.Count("SELECT count(*) FROM runs a JOIN runs b ON a.id < b.id"
                           " AND a.started < b.ended AND b.started < a.ended"),
                  0)
            << "queued jobs ran at the same time";
    }
}

TEST_F(PgStoreTest, TheSchedulerRoleGoesWithTheProcessHoldingItAndBelongsToOneSchema) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(pipeEnds[0]);
        try {
            TPgStore store(Conn());
            const char taken = store.TryBecomeScheduler() ? 'Y' : 'N';
            [[maybe_unused]] const auto written = write(pipeEnds[1], &taken, 1);
            std::this_thread::sleep_for(kBound); // killed long before
        } catch (const std::exception&) {
        }
        _exit(1);
    }
    close(pipeEnds[1]);
    pollfd ready{pipeEnds[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30'000), 1);
    char taken = 0;
    ASSERT_EQ(read(pipeEnds[0], &taken, 1), 1);
    close(pipeEnds[0]);
    EXPECT_EQ(taken, 'Y');

    TPgStore store(Conn());
    EXPECT_FALSE(store.TryBecomeScheduler());
    const pgtest::Schema otherTables;
    TPgStore other(otherTables.Connection());
    EXPECT_TRUE(other.TryBecomeScheduler()); // another set of tables, another server

    kill(holder, SIGKILL); // a crash: the session ends with the process
    EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
    bool taken2 = false;
    for (const auto start = std::chrono::steady_clock::now();
         !taken2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10);) {
        taken2 = store.TryBecomeScheduler();
        if (!taken2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(taken2);
}

TEST_F(PgStoreTest, ErrorsCarryTheServersTextAndEndedSessionsAreReplaced) {
    try {
        TPgStore nowhere("host=/nonexistent-steward user=steward dbname=steward");
        FAIL() << "connected to nowhere";
    } catch (const EServerStoreError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Cannot connect to the server database"), std::string::npos) << text;
        EXPECT_NE(text.find("/nonexistent-steward"), std::string::npos) << text;
    }

    TPgStore store(Conn());
    struct Case {
        const char* name;
        std::string schemeName;
        const char* expected;
    };
    const Case refused[] = {
        {"NUL inside a text", std::string("a\0b", 3), "NUL"},
        {"bytes that are not UTF-8", "\xFF\xFE", "UTF8"},
    };
    for (const Case& c : refused) {
        try {
            store.PutScheme({c.schemeName, "796", "QMER04", "20040305", "", ""}, false);
            ADD_FAILURE() << c.name << " was stored";
        } catch (const EServerStoreError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    EXPECT_TRUE(store.Schemes("796", "QMER04").empty());

    // The administrator ends every session of the store while it is idle: the calls after
    // that work on new connections.
    EXPECT_EQ(store.PutScheme({"A", "796", "QMER04", "20040305", "", ""}, false),
              TSchemeWrite::Stored);
    pgtest::Connection admin(Conn());
    const std::string others = " FROM pg_stat_activity WHERE application_name = '" +
                               schema_->Name() + "' AND pid <> pg_backend_pid()";
    admin.Query("SELECT pg_terminate_backend(pid)" + others);
    for (const auto start = std::chrono::steady_clock::now();
         admin.Count("SELECT count(*)" + others) > 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(store.Schemes("796", "QMER04").size(), 1u);
    EXPECT_EQ(store.PutScheme({"B", "796", "QMER04", "20040305", "", ""}, false),
              TSchemeWrite::Stored);
}

TEST_F(PgStoreTest, ASchedulerThatLostItsLockClaimsNothingUntilItTakesTheLockAgain) {
    TPgStore first(Conn());
    ASSERT_TRUE(first.TryBecomeScheduler());
    TJobRecord job;
    job.mode = TJobMode::AtOnce;
    job.parameters = countertest::PlainJob(1);
    const std::string number = first.AddJob(job);
    pgtest::Execute(Conn(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE"
                            " application_name = '" +
                                schema_->Name() + "' AND pid <> pg_backend_pid()");
    TPgStore second(Conn());
    bool taken = false;
    for (const auto start = std::chrono::steady_clock::now();
         !taken && std::chrono::steady_clock::now() - start < std::chrono::seconds(10);) {
        taken = second.TryBecomeScheduler();
        if (!taken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(taken);
    EXPECT_FALSE(first.ClaimDueJob(Now(), false)) << "claimed without the scheduler role";

    second.ReleaseScheduler();
    std::optional<TJobRecord> claimed;
    for (const auto start = std::chrono::steady_clock::now();
         !claimed && std::chrono::steady_clock::now() - start < std::chrono::seconds(10);) {
        claimed = first.ClaimDueJob(Now(), false);
        if (!claimed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->number, number);
    EXPECT_FALSE(second.TryBecomeScheduler());
}

TEST_F(PgStoreTest, TheCounterOnPostgresqlAnswersSqlType2AndStoresRequests) {
    auto store = std::make_shared<TPgStore>(Conn());
    Variant counter(MakeDispatch<TReportCounter>(store));
    EXPECT_EQ(counter.Get("SQLType").AsInteger(), kSqlTypePostgres);
    const std::string number = counter.Call("Request", {countertest::PlainJob()}).AsString();
    const auto job = store->Job(number);
    ASSERT_TRUE(job) << number << " " << counter.Get("ErrorDescript").AsString();
    EXPECT_TRUE(job->parameters == countertest::PlainJob());
}

// The engine comes from the server configuration; the environment overrides it.
TEST(ServerStoreConfigTest, TheServerConfigurationChoosesTheEngine) {
    const coretest::TempDir dir;
    const coretest::ScopedRegistry registry("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                                            "ServerPath=" +
                                            dir.Path().string() + "\n");
    const coretest::ScopedEnv noFile("STEWARD_SERVER_DB", std::nullopt);
    const coretest::ScopedEnv noPg("STEWARD_SERVER_PG", std::nullopt);
    struct Case {
        const char* ini;
        TStoreEngine engine;
        const char* connection;
    };
    const Case cases[] = {
        {"", TStoreEngine::Sqlite, ""},
        {"[Server Database]\nEngine=SQLite\n", TStoreEngine::Sqlite, ""},
        {"[Server Database]\nEngine= PostgreSQL \nConnection=host=db1 dbname=steward\n",
         TStoreEngine::Postgres, "host=db1 dbname=steward"},
        {"[Server Database]\nEngine=postgresql\n", TStoreEngine::Postgres, ""},
    };
    for (const Case& c : cases) {
        dir.Write("StewardS.ini", c.ini);
        const TServerStoreConfig config = ServerStoreConfig();
        EXPECT_EQ(config.engine, c.engine) << c.ini;
        EXPECT_EQ(config.connection, c.connection) << c.ini;
    }
    dir.Write("StewardS.ini", "[Server Database]\nEngine=Oracle\n");
    EXPECT_THROW(ServerStoreConfig(), EServerStoreError);
    {
        const coretest::ScopedEnv file("STEWARD_SERVER_DB", (dir.Path() / "s.db").string());
        EXPECT_EQ(ServerStoreConfig().engine, TStoreEngine::Sqlite);
    }
    const coretest::ScopedEnv pg("STEWARD_SERVER_PG", "host=db2");
    EXPECT_EQ(ServerStoreConfig().connection, "host=db2");

    // What the daemon logs names the database, never the password.
    TServerStoreConfig shown;
    shown.engine = TStoreEngine::Postgres;
    shown.connection = "host=db1 port=5433 dbname=steward user=srv password=secret";
    EXPECT_EQ(DescribeServerStore(shown), "PostgreSQL host=db1 port=5433 dbname=steward user=srv");
    shown.connection = "postgresql://srv:secret@db1/steward";
    EXPECT_EQ(DescribeServerStore(shown), "PostgreSQL host=db1 dbname=steward user=srv");
    shown.connection = "host";
    EXPECT_NE(DescribeServerStore(shown).find("does not read"), std::string::npos);
}

} // namespace

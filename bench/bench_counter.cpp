// Costs of the report counter's server side, on SQLite and on PostgreSQL (a real server
// started by tools/pg.sh, durable commits as shipped):
//  - Request of the expense report's job parameter array by 32 clients, in local mode (the
//    server object in the clients' process) and remote over loopback through the socket
//    protocol: jobs per second (goal: at least 5,000 on SQLite, 3,000 on PostgreSQL);
//  - the scheduler: 10,000 repeating jobs of mixed cycles (daily, weekly, monthly, hourly),
//    their first moments computed from the schedules; 200 of them fall due over 10 seconds
//    and are claimed by the runner's 4 workers, polling as the runner does, the next run of
//    each computed and stored: how late each claim is against its moment (goal: within
//    100 ms), and what a claim with its next run costs.
// Build in Release: cmake --build build-release --target bench-counter
#include "DateUtils.h"
#include "Dispatch.h"
#include "JobParameters.h"
#include "ReportCounter.h"
#include "RpcServer.h"
#include "RunPlan.h"
#include "ServerStore.h"
#include "SocketConnection.h"
#include "counter_test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 32;
constexpr int kRequestsPerClient = 300;
constexpr int kScheduledJobs = 10'000;
constexpr int kRunnerWorkers = 4;        // the runner's default
constexpr int kPollMs = 50;              // the runner's idle poll
constexpr int kDueEvery = 50;            // one job in so many falls due while measured
constexpr double kDueWindowSeconds = 10; // they fall due evenly over this long
constexpr double kSecondsPerDay = 86'400;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A PostgreSQL server of this run in a folder of its own.
class PgServer {
public:
    explicit PgServer(const std::string& settings) {
        setenv("STEWARD_PG_SETTINGS", settings.c_str(), 1);
        char pattern[] = "/tmp/steward-bench-pg-XXXXXX";
        if (!mkdtemp(pattern)) {
            return;
        }
        folder_ = pattern;
        const std::string command = Script() + " start " + folder_;
        FILE* out = popen(command.c_str(), "r");
        char line[512] = {};
        while (out && fgets(line, sizeof line, out)) {
            connection_ = line;
        }
        if (!out || pclose(out) != 0) {
            connection_.clear();
        }
        while (!connection_.empty() && connection_.back() == '\n') {
            connection_.pop_back();
        }
    }
    ~PgServer() {
        if (!folder_.empty()) {
            [[maybe_unused]] const int ignored =
                std::system((Script() + " stop " + folder_ + " >/dev/null 2>&1").c_str());
        }
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    const std::string& Connection() const { return connection_; }

private:
    static std::string Script() { return std::string(STEWARD_SOURCE_DIR) + "/tools/pg.sh"; }
    std::string folder_;
    std::string connection_;
};

// Runs body(client, index) for kClients clients at once; jobs per second over them all.
double JobsPerSecond(const std::function<std::function<bool(int)>(int)>& makeClient) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            const auto request = makeClient(t);
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRequestsPerClient; ++i) {
                if (!request(i)) {
                    ++failures;
                }
            }
        });
    }
    while (ready.load() < kClients) {
        std::this_thread::yield();
    }
    const auto start = Clock::now();
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = Seconds(Clock::now() - start);
    if (failures > 0) {
        std::printf("  %d requests failed\n", failures.load());
    }
    return kClients * kRequestsPerClient / seconds;
}

bool IsJobNumber(const Variant& answer) {
    return answer.AsString().size() == 18;
}

void Requests(const char* engine, const std::shared_ptr<IServerStore>& store, double goal) {
    const Variant parameters = countertest::PlainJob();
    const double local = JobsPerSecond([&](int) {
        auto counter = std::make_shared<Variant>(MakeDispatch<TReportCounter>(store));
        return [counter, parameters](int) {
            return IsJobNumber(counter->Call("Request", {parameters}));
        };
    });
    RpcServerOptions options;
    options.port = 0;
    options.serverObjects = {kReportCounterProgId};
    options.factory = [store](const std::string&) { return MakeDispatch<TReportCounter>(store); };
    TRpcServer server(options);
    server.Listen();
    server.Start();
    const double remote = JobsPerSecond([&](int) {
        auto connection = std::make_shared<TSocketConnection>();
        connection->SetPort(server.Port());
        connection->SetServerName(kReportCounterProgId);
        connection->Open();
        return [connection, parameters](int) {
            return IsJobNumber(connection->AppServer().Call("Request", {parameters}));
        };
    });
    server.Stop();
    std::printf("%-10s Request, %d clients x %d: local %6.0f jobs/s, remote %6.0f jobs/s"
                " (goal: at least %.0f)\n",
                engine, kClients, kRequestsPerClient, local, remote, goal);
}

Variant MixedCycle(int i) {
    switch (i % 4) {
    case 0:
        return VarArrayOf({0, "1"}); // daily
    case 1:
        return VarArrayOf({1, VarArrayOf({"1", i % 7})}); // weekly on a weekday
    case 2:
        return VarArrayOf({2, VarArrayOf({0, "1", std::to_string(1 + i % 28)})}); // monthly
    default:
        return VarArrayOf({3, 0.5 + i % 6}); // every few hours
    }
}

void Scheduler(const char* engine, IServerStore& store) {
    // The jobs as clients send them. Every 50th falls due during the measured window, evenly;
    // the others wait for their first moment of the schedule, a day or more ahead, and only
    // make the table as large as a busy server's.
    const TDateTime base = EncodeDate(2026, 6, 1) + EncodeTime(8, 0, 0, 0);
    std::vector<TJobRequest> requests;
    for (int i = 0; i < kScheduledJobs; ++i) {
        requests.push_back(
            ParseJobRequest(countertest::RepeatingJob(MixedCycle(i), VarArrayOf({"20260601", 0}))));
    }
    const auto computeStart = Clock::now();
    std::vector<TDateTime> moments;
    for (const TJobRequest& request : requests) {
        moments.push_back(FirstRunMoment(request.schedule, base + 1).value_or(base + 400));
    }
    const double computeUs = Seconds(Clock::now() - computeStart) * 1e6 / kScheduledJobs;
    int dueCount = 0;
    for (int i = 0; i < kScheduledJobs; i += kDueEvery) {
        moments[static_cast<std::size_t>(i)] =
            base + (kDueWindowSeconds * i / kScheduledJobs) / kSecondsPerDay;
        ++dueCount;
    }

    std::vector<std::thread> adders;
    std::atomic<int> next{0};
    for (int t = 0; t < 8; ++t) {
        adders.emplace_back([&] {
            for (int i = next++; i < kScheduledJobs; i = next++) {
                TJobRecord job = requests[static_cast<std::size_t>(i)].job;
                job.runAt = moments[static_cast<std::size_t>(i)];
                store.AddJob(std::move(job));
            }
        });
    }
    const auto addStart = Clock::now();
    for (std::thread& thread : adders) {
        thread.join();
    }
    const double addSeconds = Seconds(Clock::now() - addStart);
    // The clock of the run: base from now on.
    const auto zero = Clock::now();
    const auto now = [&] { return base + Seconds(Clock::now() - zero) / kSecondsPerDay; };

    std::vector<std::vector<double>> lateness(kRunnerWorkers);
    std::vector<double> busySeconds(kRunnerWorkers);
    std::atomic<int> claimed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kRunnerWorkers; ++w) {
        workers.emplace_back([&, w] {
            while (claimed.load() < dueCount &&
                   Seconds(Clock::now() - zero) < kDueWindowSeconds + 60) {
                const auto started = Clock::now();
                const TDateTime at = now();
                const auto job = store.ClaimDueJob(at, false);
                if (!job) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
                    continue;
                }
                lateness[static_cast<std::size_t>(w)].push_back((at - job->runAt) * kSecondsPerDay *
                                                                1000);
                const TSchedule schedule = ParseJobRequest(job->parameters).schedule;
                const auto after = NextRunAfter(schedule, job->runAt, job->runsDone + 1, at);
                store.FinishJobRun(job->number, after ? TJobState::Waiting : TJobState::Done,
                                   after.value_or(0), "next run planned");
                busySeconds[static_cast<std::size_t>(w)] += Seconds(Clock::now() - started);
                ++claimed;
            }
        });
    }
    for (std::thread& thread : workers) {
        thread.join();
    }
    std::vector<double> all;
    for (const auto& list : lateness) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(q * (all.size() - 1))];
    };
    const auto late = std::count_if(all.begin(), all.end(), [](double ms) { return ms > 100; });
    double busy = 0;
    for (const double seconds : busySeconds) {
        busy += seconds;
    }
    std::printf("%-10s scheduler, %d repeating jobs, %d due over %.0f s, %d workers polling every"
                " %d ms: %zu claimed, lateness median %.0f ms, 99th percentile %.0f ms, max %.0f"
                " ms; %ld later than 100 ms (goal: none)\n",
                engine, kScheduledJobs, dueCount, kDueWindowSeconds, kRunnerWorkers, kPollMs,
                all.size(), at(0.5), at(0.99), all.empty() ? 0.0 : all.back(),
                static_cast<long>(late));
    std::printf("%-10s   claim + next run stored: %.2f ms a job; first moment of a schedule:"
                " %.1f us; %d jobs stored in %.1f s\n",
                engine, all.empty() ? 0.0 : busy * 1000 / static_cast<double>(all.size()),
                computeUs, kScheduledJobs, addSeconds);
}

void Bench(const char* engine, const TServerStoreConfig& config, double goal) {
    {
        const std::shared_ptr<IServerStore> store = OpenServerStore(config);
        Requests(engine, store, goal);
    }
    TServerStoreConfig fresh = config;
    fresh.file.replace_filename("scheduler.db");
    // On PostgreSQL the queued jobs of the requests stay beside them; they are not due for
    // the scheduler's workers, which take the jobs beside the queue.
    const std::shared_ptr<IServerStore> store = OpenServerStore(fresh);
    Scheduler(engine, *store);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    char pattern[] = "/tmp/steward-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        return 1;
    }
    const std::filesystem::path folder = pattern;
    TServerStoreConfig sqlite;
    sqlite.file = folder / "server.db";
    Bench("SQLite", sqlite, 5'000);

    if (!std::filesystem::exists("/usr/lib/postgresql")) {
        std::printf("PostgreSQL: not installed (tools/deps.sh installs it)\n");
    }
    // As shipped, and with commits that do not wait for the disk (a crash of the database
    // server may lose the last commits, never corrupt): the disk's flush rate bounds the first.
    const std::pair<const char*, const char*> servers[] = {
        {"PostgreSQL", ""}, {"PG async", "-c synchronous_commit=off"}};
    for (const auto& [name, settings] : servers) {
        const PgServer pg(settings);
        if (pg.Connection().empty()) {
            std::printf("%s: no server could be started\n", name);
            continue;
        }
        TServerStoreConfig postgres;
        postgres.engine = TStoreEngine::Postgres;
        postgres.connection = pg.Connection();
        Bench(name, postgres, 3'000);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

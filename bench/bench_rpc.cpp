// Costs of the application server protocol over loopback, with an in-process server:
//  - the round trip of a late-bound call with a 10-element argument array, beside a raw TCP
//    echo of the same request and answer bytes in the same run (goal: at most 3 times);
//  - 32 client threads, each on its own connection, making 2,000 calls of a trivial member:
//    calls per second and 99th-percentile latency (goal: at least 20,000 calls/s).
// Build in Release: cmake --build build-release --target bench-rpc
#include "Dispatch.h"
#include "RpcCodec.h"
#include "RpcServer.h"
#include "SocketConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both the late-bound loop and the raw echo loop run kWarmUp untimed calls, then time kRoundTrips
// calls and divide by that count.
constexpr int kRoundTrips = 20'000;
constexpr int kWarmUp = 1'000;
constexpr int kThreads = 32;
constexpr int kCallsPerThread = 2'000;
constexpr const char* kProgId = "Bench.Server";

// Server object for the benchmark: "Count" answers with the element count of its one array
// argument, and "Ping" takes nothing and answers 1.
class BenchServer : public TAutoObject {
public:
    BenchServer() : TAutoObject(kProgId) {
        AddMethod("Count", 1, [](std::span<Variant> args) {
            // High bound minus low bound plus one along dimension 1, so the 10-element array sent
            // by RoundTrip gives 10 whatever its low bound is.
            return Variant(VarArrayHighBound(args[0], 1) - VarArrayLowBound(args[0], 1) + 1);
        });
        AddMethod("Ping", 0, [](std::span<Variant>) { return Variant(1); });
    }
};

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Binding port 0 lets the system choose a free loopback port, which getsockname reads back into
// port. The backlog of 1 is enough for the single client the echo test connects.
int ListenLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(fd, 1);
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// recv may return fewer bytes than asked for, so it loops until size reaches 0. A return of 0
// (peer closed) or an error gives false, which is what ends the echo thread's loop.
bool ReadExactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Turning off Nagle's algorithm sends each small frame at once, so a round trip does not wait on
// delayed acknowledgements.
void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// The floor: the request's bytes to a thread that answers with the answer's bytes, over the
// same kind of socket, with nothing encoded or decoded.
double RawEchoMicros(const std::string& request, const std::string& answer) {
    int port = 0;
    const int listener = ListenLoopback(port);
    // The echo side reads exactly one request's length, then sends the answer bytes. It stops when
    // the client closes its socket and ReadExactly fails.
    std::thread echo([&] {
        const int fd = accept(listener, nullptr, nullptr);
        NoDelay(fd);
        std::string buffer(request.size(), '\0');
        while (ReadExactly(fd, buffer.data(), buffer.size())) {
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(fd);
    });
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    NoDelay(fd);
    std::string buffer(answer.size(), '\0');
    Clock::time_point start;
    // The clock starts at i == kWarmUp, so connection setup and the first kWarmUp exchanges stay
    // out of the average.
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
        if (i == kWarmUp) {
            start = Clock::now();
        }
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ReadExactly(fd, buffer.data(), buffer.size());
    }
    const double perCall = Micros(Clock::now() - start) / kRoundTrips;
    close(fd);
    echo.join();
    close(listener);
    return perCall;
}

std::unique_ptr<TSocketConnection> Connect(int port) {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetPort(port);
    connection->SetServerName(kProgId);
    connection->Open();
    return connection;
}

// Measures the real late-bound call first, then the raw echo of identical frames, and prints their
// ratio. A wrong answer stops the test before anything is printed.
void RoundTrip(int port) {
    const Variant args = VarArrayOf({1, 2, 3, 4, 5, "six", "七", 8.5, Variant::FromDate(45000),
                                     true});
    auto connection = Connect(port);
    const Variant server = connection->AppServer();
    Clock::time_point start;
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
        if (i == kWarmUp) {
            start = Clock::now();
        }
        if (server.Call("Count", {args}).AsInteger() != 10) {
            std::fprintf(stderr, "wrong answer\n");
            return;
        }
    }
    const double rpc = Micros(Clock::now() - start) / kRoundTrips;
    const std::vector<Variant> callArgs = {args};
    // The frames are rebuilt with the same codec and the same arguments, so the raw echo moves
    // exactly the bytes a Count call and its result take on the wire.
    const std::string request = rpc::EncodeFrame(
        rpc::FrameType::Call, 1, rpc::EncodeCall(DispatchKind::Method, "Count", callArgs));
    const std::string answer =
        rpc::EncodeFrame(rpc::FrameType::Result, 1, rpc::EncodeResult({Variant(10), {}}));
    const double raw = RawEchoMicros(request, answer);
    std::printf("late-bound call, 10-element array (%zu + %zu bytes): %.1f us per round trip\n",
                request.size(), answer.size(), rpc);
    std::printf("raw TCP echo of the same bytes:                       %.1f us per round trip\n",
                raw);
    std::printf("ratio: %.2f (goal: at most 3)\n\n", rpc / raw);
}

// Each thread opens its own connection, then counts itself ready and spins on go. The main thread
// starts the clock only when all kThreads are ready, so connecting is not timed.
void Throughput(int port) {
    std::vector<std::vector<double>> latencies(kThreads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto connection = Connect(port);
            const Variant server = connection->AppServer();
            // Reserving up front keeps allocation out of the timed call loop.
            latencies[t].reserve(kCallsPerThread);
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kCallsPerThread; ++i) {
                const auto start = Clock::now();
                if (server.Call("Ping").AsInteger() != 1) {
                    ++failures;
                }
                latencies[t].push_back(Micros(Clock::now() - start));
            }
        });
    }
    while (ready.load() < kThreads) {
        std::this_thread::yield();
    }
    const auto start = Clock::now();
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = Micros(Clock::now() - start) / 1e6;
    std::vector<double> all;
    for (const auto& list : latencies) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    // Nearest-rank by truncated index q*(n-1): with 32 x 2,000 = 64,000 samples, at(0.99) reads
    // index 63,359 and at(0.5) reads index 31,999.
    const auto at = [&](double q) { return all[static_cast<std::size_t>(q * (all.size() - 1))]; };
    std::printf("%d threads x %d calls: %.0f calls/s (goal: at least 20,000), %d failures\n",
                kThreads, kCallsPerThread, static_cast<double>(all.size()) / seconds,
                failures.load());
    std::printf("latency: median %.0f us, 99th percentile %.0f us, max %.0f us\n", at(0.5),
                at(0.99), all.back());
}

} // namespace

// Port 0 lets the server pick a free port, which is read through Port() after Listen. The factory
// ignores the requested name and makes a new BenchServer each time it is called.
int main() {
    RpcServerOptions options;
    options.port = 0;
    options.serverObjects = {kProgId};
    options.workers = 4;
    options.factory = [](const std::string&) { return MakeDispatch<BenchServer>(); };
    TRpcServer server(options);
    server.Listen();
    server.Start();
    RoundTrip(server.Port());
    Throughput(server.Port());
    server.Stop();
    return 0;
}

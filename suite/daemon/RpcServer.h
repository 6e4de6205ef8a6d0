// The application server's network side: accepts connections, greets them, makes one
// server object per connection and runs its late-bound calls on a pool of workers. One event
// loop (poll) does all socket reading and the writes that cannot finish at once, so a slow
// or dead client holds nothing but its own connection. Calls of one connection run one at a
// time, in order; calls of different connections run in parallel.
#pragma once

#include "Dispatch.h"
#include "RpcCodec.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RpcServerOptions {
    std::string address = "127.0.0.1";
    int port = 211; // 0 picks a free port (see TRpcServer::Port)
    // Required from every client when not empty; must be set to bind beyond loopback.
    std::string token;
    // ProgIDs clients may ask for; compared without regard to case.
    std::vector<std::string> serverObjects;
    int workers = 8;
    // A connection that has not greeted, or has sent part of a frame and nothing more, or
    // does not read its answers, for this long is closed.
    int stallTimeoutMs = 10'000;
    // On stop, how long calls in flight may take to finish before connections are cut.
    int drainTimeoutMs = 30'000;
    std::uint32_t maxFrameSize = rpc::kDefaultMaxFrameSize;
    std::size_t maxConnections = 1'000;
    // Calls a client may queue before its answers are read.
    std::size_t maxQueuedCalls = 64;
    // Where the server tells what happens (connections, refusals, errors); may be called from
    // any thread, one line at a time.
    std::function<void(const std::string& line)> log;
    // Makes the server object for a ProgID; CreateOleObject when empty.
    std::function<DispatchPtr(const std::string& progId)> factory;
};

class TRpcServer {
public:
    explicit TRpcServer(RpcServerOptions options);
    ~TRpcServer();
    TRpcServer(const TRpcServer&) = delete;
    TRpcServer& operator=(const TRpcServer&) = delete;

    // Binds and listens; raises EOSError (address in use, no permission) or EOleError (a
    // non-loopback address without a token).
    void Listen();
    // The port actually bound (after Listen).
    int Port() const noexcept { return port_; }
    // Serves until a stop is requested and the connections have drained. Listen first.
    void Run();
    // Run on a thread of its own (tests); Stop joins it.
    void Start();
    // Asks Run to stop: no new connections or calls; calls in flight finish. Safe from a
    // signal handler.
    void RequestStop() noexcept;
    // RequestStop and wait for Run (started with Start) to return.
    void Stop();

    std::size_t ConnectionCount() const noexcept { return connectionCount_.load(); }
    std::uint64_t CallsServed() const noexcept { return callsServed_.load(); }

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    void Log(const std::string& line) const;
    void AcceptAll();
    void ReadFrom(const SessionPtr& session);
    void TakeFrame(const SessionPtr& session, rpc::Frame frame);
    void Flush(Session& session);
    void Close(const SessionPtr& session, const std::string& reason);
    void CheckStalls();
    bool Drained();
    void Wake() noexcept;

    void WorkerLoop();
    void Schedule(const SessionPtr& session);
    void Serve(const SessionPtr& session, const rpc::Frame& frame);
    void Greet(Session& session, const rpc::Frame& frame);
    void Invoke(Session& session, const rpc::Frame& frame);
    void Reply(Session& session, rpc::FrameType type, std::uint32_t id, const std::string& payload);
    void ReplyError(Session& session, std::uint32_t id, const std::string& className,
                    const std::string& message);

    RpcServerOptions options_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<std::size_t> connectionCount_{0};
    std::atomic<std::uint64_t> callsServed_{0};
    std::uint64_t nextSessionId_ = 1;
    std::map<int, SessionPtr> sessions_; // by socket; event loop only

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<SessionPtr> ready_; // sessions with a frame to serve
    bool workersQuit_ = false;
    std::vector<std::thread> workers_;
    std::thread loopThread_;
};

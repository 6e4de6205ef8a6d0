/*
 * Serves RPC calls over TCP with one event-loop thread and a pool of worker threads. The loop
 * polls the listening socket, a wake pipe and every connection, reads bytes into each Session's
 * input buffer, cuts them into frames, and queues Hello and Call frames on the session; Schedule
 * puts a session on the shared ready list only while no worker holds it, and that worker then
 * serves the session's frames in order until none remain. Workers append encoded answers to the
 * session's output under the session mutex and try to send them at once; unsent bytes and close
 * decisions go back to the loop through Wake. Listen must run before Run or Start, and Stop stops
 * accepting, lets calls in flight finish until the drain time-out, then closes every session and
 * joins the workers.
 */
#include "RpcServer.h"

#include "SysUtils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kListenBacklog = 128;
// The loop wakes at least this often while connections are open, to enforce the stall limits.
constexpr int kTickMs = 100;
// recv is asked for 64 KiB per call; the input buffer grows by this much and is cut back to what
// actually arrived.
constexpr std::size_t kReadChunk = 64 << 10;
// Bytes read from one connection per turn of the loop, so a fast sender cannot starve others.
constexpr std::size_t kReadPerTurn = 1 << 20;
// Answers a client has not read, beyond which it is cut off.
constexpr std::size_t kMaxUnsentBytes = 64u << 20;

constexpr const char* kStoppingClass = "EServerStopping";
constexpr const char* kAccessDeniedClass = "EAccessDenied";
constexpr const char* kProtocolClass = "ERpcProtocolError";

long long MsSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Every byte is compared even after a difference is found, so the time taken depends on the length
// alone, not on where the tokens first differ.
bool SameTokens(const std::string& expected, const std::string& given) {
    if (expected.size() != given.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return difference == 0;
}

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

std::string PeerText(const sockaddr_storage& address, socklen_t size) {
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // Numeric host and port only, so no name lookup can block the loop; a failure still yields a
    // text for the logs.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof(host), service,
                    sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "unknown peer";
    }
    return std::string(host) + ":" + service;
}

std::string LowerText(std::string_view text) {
    return LowerAscii(text);
}

} // namespace

// One client connection; it owns the descriptor, so destroying the last SessionPtr closes it.
// Fields are grouped by who may touch them: the loop alone, the loop and the serving worker under
// mutex, or the serving worker alone.
struct TRpcServer::Session {
    Session(int socket, std::uint64_t number, std::string from)
        : fd(socket), id(number), peer(std::move(from)) {}
    ~Session() { ::close(fd); }

    // Built by appending: gcc 12 warns (-Wrestrict) on "#" + to_string(...) in Release.
    std::string Name() const {
        std::string name = "#";
        name += std::to_string(id);
        name += " (";
        name += peer;
        name += ")";
        return name;
    }

    const int fd;
    const std::uint64_t id;
    const std::string peer;
    const Clock::time_point created = Clock::now();

    // Event loop only.
    std::string in;
    // Refreshed on every successful read; CheckStalls compares it with stallTimeoutMs while a
    // partial frame waits in in.
    Clock::time_point lastRead = Clock::now();
    bool helloSeen = false;

    // Shared between the loop and the worker serving the session.
    std::mutex mutex;
    std::string out;
    // Restarted when out goes from empty to non-empty and on every byte sent, so the stall limit
    // measures time without progress, not the age of the oldest answer.
    Clock::time_point lastWrite = Clock::now();
    std::deque<rpc::Frame> pending;
    // True from Schedule until a worker finds pending empty; it keeps a second worker off the same
    // session, so the calls of one connection run one after another.
    bool busy = false;
    bool greeted = false;
    bool dead = false;            // closed by the loop: drop every answer
    bool closeAfterFlush = false; // refused: send the error, then close
    std::string broken;           // a failed write, for the loop to close
    std::string current;          // member of the call being served

    // The worker serving the session only (one at a time).
    DispatchPtr object;
};

TRpcServer::TRpcServer(RpcServerOptions options) : options_(std::move(options)) {
    if (!options_.factory) {
        // Without a factory, server objects are created by ProgID through CreateOleObject.
        options_.factory = [](const std::string& progId) {
            return CreateOleObject(progId).AsDispatch();
        };
    }
    // At least one worker, so queued calls always have a thread to run them.
    if (options_.workers < 1) {
        options_.workers = 1;
    }
}

// Stop joins the loop and the workers first; clearing sessions_ then drops the map's references to
// the sessions before the listening socket and pipe ends are closed.
TRpcServer::~TRpcServer() {
    Stop();
    sessions_.clear();
    for (const int fd : {listenFd_, wakeRead_, wakeWrite_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TRpcServer::Log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    }
}

// ---- Listening ------------------------------------------------------------------------------

void TRpcServer::Listen() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    const char* host = options_.address.empty() ? nullptr : options_.address.c_str();
    if (const int status = getaddrinfo(host, service.c_str(), &hints, &found); status != 0) {
        throw EOSError("Cannot resolve the listening address " + options_.address + ": " +
                           gai_strerror(status),
                       EINVAL);
    }
    // Frees the address list on every exit path, including the throws below.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    // Only the first resolved address is used, both for this check and for the socket; a
    // non-loopback address without a token is refused before any socket exists.
    if (!IsLoopback(found->ai_addr) && options_.token.empty()) {
        throw EOleError("Refusing to listen on " + options_.address +
                        ": an address beyond loopback needs a client token in the configuration");
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          found->ai_protocol);
    if (fd < 0) {
        RaiseLastOSError("socket");
    }
    const int on = 1;
    // Lets a restarted daemon bind the port again while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, kListenBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        throw EOSError("Cannot listen on " + options_.address + ":" + service + ": " +
                           SysErrorMessage(error),
                       error);
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof(bound);
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    // Read back after bind so that a requested port of 0 reports the port the system actually
    // chose.
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // A non-blocking pipe whose read end sits in every poll; writing a byte to it ends the loop's
    // wait early.
    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(fd);
        RaiseLastOSError("pipe");
    }
    listenFd_ = fd;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    Log("listening on " + options_.address + ":" + std::to_string(port_) +
        (options_.token.empty() ? "" : " (clients must present the token)"));
}

void TRpcServer::Start() {
    // Run executes on its own thread; Listen must have succeeded first.
    loopThread_ = std::thread([this] { Run(); });
}

void TRpcServer::RequestStop() noexcept {
    // Only sets the flag and writes to the pipe, so any thread can call it; the loop acts on it at
    // its next turn.
    stopRequested_.store(true);
    Wake();
}

void TRpcServer::Stop() {
    RequestStop();
    if (loopThread_.joinable()) {
        loopThread_.join();
    }
}

void TRpcServer::Wake() noexcept {
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        // The result is ignored: if the pipe is full, a wake is already pending.
        [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    }
}

// ---- The event loop -------------------------------------------------------------------------

void TRpcServer::Run() {
    if (listenFd_ < 0) {
        throw EInvalidOperation("TRpcServer::Run before Listen");
    }
    // Workers are started and joined on the loop's thread, so Run owns their whole lifetime.
    workersQuit_ = false;
    for (int i = 0; i < options_.workers; ++i) {
        workers_.emplace_back([this] { WorkerLoop(); });
    }
    bool stopping = false;
    Clock::time_point drainDeadline;
    std::vector<pollfd> polled;
    for (;;) {
        // The first turn after a stop request closes the listener and fixes the drain deadline
        // once; later turns only check it.
        if (stopRequested_.load() && !stopping) {
            stopping = true;
            ::close(listenFd_);
            listenFd_ = -1;
            drainDeadline = Clock::now() + std::chrono::milliseconds(options_.drainTimeoutMs);
            Log("stopping: no new connections; " + std::to_string(sessions_.size()) +
                " connection(s) finish their calls");
        }
        // The loop ends when every session has gone quiet and been closed, or once drainTimeoutMs
        // has passed; with a drain time of 0 that is at the latest the next turn after stopping.
        if (stopping && (Drained() || Clock::now() > drainDeadline)) {
            break;
        }
        polled.clear();
        polled.push_back({wakeRead_, POLLIN, 0});
        if (!stopping) {
            polled.push_back({listenFd_, POLLIN, 0});
        }
        for (const auto& [fd, session] : sessions_) {
            const std::lock_guard lock(session->mutex);
            // POLLOUT is asked for only while answers wait; otherwise poll would report a writable
            // socket on every turn.
            const short events = static_cast<short>(POLLIN | (session->out.empty() ? 0 : POLLOUT));
            polled.push_back({fd, events, 0});
        }
        // With no connections and no stop pending, poll sleeps until a connection or a wake
        // arrives; otherwise it returns at least every kTickMs so the stall limits and drain
        // deadline are checked.
        const int timeout = sessions_.empty() && !stopping ? -1 : kTickMs;
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            Log("poll failed: " + SysErrorMessage(errno));
            break;
        }
        for (const pollfd& entry : polled) {
            if (entry.revents == 0) {
                continue;
            }
            if (entry.fd == wakeRead_) {
                char drain[256];
                // Empties the pipe so the next poll blocks again; the bytes themselves carry no
                // meaning.
                while (::read(wakeRead_, drain, sizeof(drain)) > 0) {
                }
                continue;
            }
            if (entry.fd == listenFd_) {
                AcceptAll();
                continue;
            }
            // A session closed earlier in this turn is no longer in the map and is skipped.
            const auto found = sessions_.find(entry.fd);
            if (found == sessions_.end()) {
                continue;
            }
            const SessionPtr session = found->second;
            if ((entry.revents & POLLOUT) != 0) {
                const std::lock_guard lock(session->mutex);
                Flush(*session);
            }
            // Hang-up and error are handled by ReadFrom, whose recv then reports the end or the
            // error and closes the session.
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ReadFrom(session);
            }
        }
        CheckStalls();
    }
    // A copy of the sessions is iterated because Close erases from sessions_.
    for (const SessionPtr& session : [this] {
             std::vector<SessionPtr> all;
             for (const auto& [fd, session] : sessions_) {
                 all.push_back(session);
             }
             return all;
         }()) {
        Close(session, "the server stopped");
    }
    {
        // The flag is set under the queue mutex so no worker can miss the notify between its check
        // and its wait.
        const std::lock_guard lock(queueMutex_);
        workersQuit_ = true;
    }
    queueReady_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    Log("stopped after " + std::to_string(callsServed_.load()) + " call(s)");
}

// Accepts until the listener would block, so one poll turn takes every waiting connection.
void TRpcServer::AcceptAll() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t size = sizeof(address);
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Log("accept failed: " + SysErrorMessage(errno));
            }
            return;
        }
        const std::string peer = PeerText(address, size);
        // Above maxConnections a connection is accepted and closed at once, so the client learns
        // of it immediately instead of waiting in the backlog.
        if (sessions_.size() >= options_.maxConnections) {
            ::close(fd);
            Log("refused " + peer + ": " + std::to_string(sessions_.size()) +
                " connections already open");
            continue;
        }
        const int on = 1;
        // Small frames are sent at once instead of being held back for coalescing.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto session = std::make_shared<Session>(fd, nextSessionId_++, peer);
        sessions_.emplace(fd, session);
        ++connectionCount_;
    }
}

void TRpcServer::ReadFrom(const SessionPtr& session) {
    std::size_t total = 0;
    // At most kReadPerTurn bytes per turn; anything more stays in the socket and poll reports it
    // again next turn.
    while (total < kReadPerTurn) {
        const std::size_t old = session->in.size();
        session->in.resize(old + kReadChunk);
        const ssize_t got = ::recv(session->fd, session->in.data() + old, kReadChunk, 0);
        // The buffer is cut back to the bytes received, so in never keeps unfilled space between
        // reads.
        session->in.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got > 0) {
            total += static_cast<std::size_t>(got);
            session->lastRead = Clock::now();
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        // recv returned 0 for an orderly end or failed hard; the member being served, if any, is
        // added to the reason logged.
        std::string during;
        {
            const std::lock_guard lock(session->mutex);
            if (session->busy && !session->current.empty()) {
                during = " during the call of '" + session->current + "'";
            }
        }
        Close(session, got == 0 ? "closed by the client" + during
                                : "connection lost" + during + ": " + SysErrorMessage(errno));
        return;
    }
    for (;;) {
        rpc::Frame frame;
        std::size_t used = 0;
        try {
            // DecodeFrame returns 0 while the buffer holds less than one complete frame and throws
            // ERpcProtocolError for bytes it rejects.
            used = rpc::DecodeFrame(session->in, frame, options_.maxFrameSize);
        } catch (const ERpcProtocolError& error) {
            // Told to the client as well, so a client of another version knows why.
            const std::string reply = rpc::EncodeFrame(
                rpc::FrameType::Error, 0, rpc::EncodeError({kProtocolClass, error.Message()}));
            // Sent once, directly and without waiting, bypassing the output queue, since the
            // connection is closed right after.
            [[maybe_unused]] const ssize_t ignored =
                ::send(session->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            Close(session, error.Message());
            return;
        }
        if (used == 0) {
            return;
        }
        session->in.erase(0, used);
        TakeFrame(session, std::move(frame));
        // TakeFrame may close the session, which removes it from sessions_; frames still buffered
        // for it are then ignored.
        if (sessions_.count(session->fd) == 0) {
            return; // the frame closed the connection
        }
    }
}

void TRpcServer::TakeFrame(const SessionPtr& session, rpc::Frame frame) {
    const bool isHello = frame.type == rpc::FrameType::Hello;
    // The first frame must be Hello; after it only Call frames are accepted, so a second Hello
    // closes the connection.
    if (!session->helloSeen) {
        if (!isHello) {
            Close(session, "protocol error: a " + rpc::FrameTypeName(frame.type) +
                               " frame before the greeting");
            return;
        }
        session->helloSeen = true;
    } else if (frame.type != rpc::FrameType::Call) {
        Close(session,
              "protocol error: an unexpected " + rpc::FrameTypeName(frame.type) + " frame");
        return;
    }
    // While stopping, calls are answered with an error instead of running; a Hello still passes on
    // to the queue.
    if (stopRequested_.load() && !isHello) {
        const std::lock_guard lock(session->mutex);
        ReplyError(*session, frame.requestId, kStoppingClass,
                   "The application server is stopping; the call was not run");
        return;
    }
    bool overflow = false;
    {
        const std::lock_guard lock(session->mutex);
        // The limit counts frames received but not yet taken by a worker, so a client that keeps
        // sending without reading answers is cut off.
        overflow = session->pending.size() >= options_.maxQueuedCalls;
        if (!overflow) {
            session->pending.push_back(std::move(frame));
        }
    }
    if (overflow) {
        Close(session, "more than " + std::to_string(options_.maxQueuedCalls) +
                           " calls queued without reading the answers");
        return;
    }
    Schedule(session);
}

void TRpcServer::Flush(Session& session) {
    // Runs with the session mutex held, from the loop or a worker, and stops when the socket would
    // block, leaving the rest for POLLOUT.
    while (!session.out.empty() && !session.dead) {
        const ssize_t sent =
            ::send(session.fd, session.out.data(), session.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            session.out.erase(0, static_cast<std::size_t>(sent));
            session.lastWrite = Clock::now();
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // A hard error is only recorded here; CheckStalls on the loop closes the session, because
        // only the loop changes sessions_.
        session.broken = "writing failed: " + SysErrorMessage(errno);
        session.out.clear();
        return;
    }
}

void TRpcServer::Close(const SessionPtr& session, const std::string& reason) {
    {
        const std::lock_guard lock(session->mutex);
        if (session->dead) {
            return;
        }
        // dead makes workers drop their answers and stop taking calls; a second Close returns
        // above without logging again.
        session->dead = true;
        session->pending.clear();
        session->out.clear();
    }
    // The descriptor stays allocated until the last holder (perhaps a worker still running
    // a call) lets the session go, so its number cannot be reused under that worker.
    ::shutdown(session->fd, SHUT_RDWR);
    // Close is called only from the loop's thread, so sessions_ is changed on that thread alone.
    sessions_.erase(session->fd);
    --connectionCount_;
    Log(session->Name() + " closed: " + reason);
}

void TRpcServer::CheckStalls() {
    std::vector<std::pair<SessionPtr, std::string>> closing;
    const long long limit = options_.stallTimeoutMs;
    for (const auto& [fd, session] : sessions_) {
        const std::lock_guard lock(session->mutex);
        // The order sets precedence: a recorded write failure first, then a finished refusal, then
        // the three time limits.
        if (!session->broken.empty()) {
            closing.emplace_back(session, session->broken);
        } else if (session->closeAfterFlush && session->out.empty() && !session->busy) {
            closing.emplace_back(session, "refused");
        } else if (!session->in.empty() && MsSince(session->lastRead) > limit) {
            closing.emplace_back(session,
                                 "incomplete frame (" + std::to_string(session->in.size()) +
                                     " bytes), nothing more for " + std::to_string(limit) + " ms");
        } else if (!session->helloSeen && MsSince(session->created) > limit) {
            closing.emplace_back(session, "no greeting within " + std::to_string(limit) + " ms");
        } else if (!session->out.empty() && MsSince(session->lastWrite) > limit) {
            closing.emplace_back(session, "the client does not read its answers");
        }
    }
    for (const auto& [session, reason] : closing) {
        Close(session, reason);
    }
}

bool TRpcServer::Drained() {
    CheckStalls();
    std::vector<SessionPtr> idle;
    for (const auto& [fd, session] : sessions_) {
        const std::lock_guard lock(session->mutex);
        // Quiet means no call running or queued and nothing left to send; such sessions close at
        // once, busy ones are kept for a later turn.
        if (!session->busy && session->pending.empty() && session->out.empty()) {
            idle.push_back(session);
        }
    }
    for (const SessionPtr& session : idle) {
        Close(session, "the server is stopping");
    }
    return sessions_.empty();
}

// ---- Workers --------------------------------------------------------------------------------

void TRpcServer::Schedule(const SessionPtr& session) {
    {
        const std::lock_guard lock(session->mutex);
        // Nothing to do while a worker already holds the session; that worker takes any new frame
        // from pending in its own loop.
        if (session->busy || session->pending.empty() || session->dead) {
            return;
        }
        session->busy = true;
    }
    {
        const std::lock_guard lock(queueMutex_);
        ready_.push_back(session);
    }
    queueReady_.notify_one();
}

void TRpcServer::WorkerLoop() {
    for (;;) {
        SessionPtr session;
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait(lock, [this] { return workersQuit_ || !ready_.empty(); });
            // A worker returns only when the quit flag is set and the ready list is empty, so
            // sessions queued before quitting are still visited.
            if (ready_.empty()) {
                return;
            }
            session = std::move(ready_.front());
            ready_.pop_front();
        }
        for (;;) {
            rpc::Frame frame;
            {
                const std::lock_guard lock(session->mutex);
                // busy is cleared in the same locked step that finds no work, so a frame queued by
                // the loop afterwards sees busy false and schedules the session again.
                if (session->dead || session->closeAfterFlush || session->pending.empty()) {
                    session->busy = false;
                    session->current.clear();
                    break;
                }
                frame = std::move(session->pending.front());
                session->pending.pop_front();
            }
            // Served without the session mutex, so the loop keeps reading and queueing frames for
            // this session while a call runs.
            Serve(session, frame);
        }
        if (stopRequested_.load()) {
            Wake(); // the loop may be waiting for this session to drain
        }
    }
}

void TRpcServer::Serve(const SessionPtr& session, const rpc::Frame& frame) {
    if (frame.type == rpc::FrameType::Hello) {
        Greet(*session, frame);
    } else {
        Invoke(*session, frame);
    }
}

void TRpcServer::Greet(Session& session, const rpc::Frame& frame) {
    // A refusal queues the error and marks the session to close after the send; the worker stops
    // taking its frames and CheckStalls closes it once the reply is out.
    const auto refuse = [&](const std::string& className, const std::string& message) {
        Log(session.Name() + " refused: " + message);
        const std::lock_guard lock(session.mutex);
        ReplyError(session, frame.requestId, className, message);
        session.closeAfterFlush = true;
        Wake();
    };
    rpc::HelloMessage hello;
    try {
        hello = rpc::DecodeHello(frame.payload);
    } catch (const ERpcProtocolError& error) {
        refuse(kProtocolClass, error.Message());
        return;
    }
    if (!options_.token.empty() && !SameTokens(options_.token, hello.token)) {
        refuse(kAccessDeniedClass, hello.token.empty()
                                       ? "Access denied: this application server needs a token"
                                       : "Access denied: wrong token");
        return;
    }
    // ProgIDs are compared without regard to ASCII case.
    const std::string wanted = LowerText(hello.serverName);
    bool served = false;
    for (const std::string& progId : options_.serverObjects) {
        served = served || LowerText(progId) == wanted;
    }
    if (!served) {
        refuse("EOleError",
               "Server object '" + hello.serverName + "' is not served by this application server");
        return;
    }
    DispatchPtr object;
    try {
        object = options_.factory(hello.serverName);
        if (!object) {
            throw EOleError("Server object '" + hello.serverName + "' could not be created");
        }
    } catch (const Exception& error) {
        refuse(error.ClassName(), error.Message());
        return;
    } catch (const std::exception& error) {
        refuse("EOleError", error.what());
        return;
    }
    // object is touched only by the worker serving the session, so it is set without the mutex.
    session.object = object;
    const std::string className = object->DispatchClassName();
    Log(session.Name() + " serves " + className + " to " + hello.client);
    const std::lock_guard lock(session.mutex);
    session.greeted = true;
    Reply(session, rpc::FrameType::Welcome, frame.requestId, rpc::EncodeWelcome({className}));
}

void TRpcServer::Invoke(Session& session, const rpc::Frame& frame) {
    rpc::CallMessage call;
    try {
        call = rpc::DecodeCall(frame.payload);
    } catch (const ERpcProtocolError& error) {
        Log(session.Name() + " sent a bad call: " + error.Message());
        const std::lock_guard lock(session.mutex);
        ReplyError(session, frame.requestId, kProtocolClass, error.Message());
        session.closeAfterFlush = true;
        Wake();
        return;
    }
    {
        const std::lock_guard lock(session.mutex);
        session.current = call.member;
    }
    std::string answer;
    try {
        // Out arguments are written into the argument values themselves (SetOut writes the
        // variant it is given when it is not a reference), and sent back from there.
        rpc::ResultMessage result;
        result.result = session.object->Invoke(call.member, call.kind, call.args);
        // Each by-reference argument goes back with its position: a call whose second argument is
        // by reference sends the pair (1, its new value).
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            if (call.byRef[i]) {
                result.outArgs.emplace_back(static_cast<std::uint32_t>(i), std::move(call.args[i]));
            }
        }
        answer = rpc::EncodeFrame(rpc::FrameType::Result, frame.requestId,
                                  rpc::EncodeResult(result), options_.maxFrameSize);
    } catch (const Exception& error) {
        // Each failure becomes an Error frame with the call's request id, carrying an exception
        // class name and message.
        answer = rpc::EncodeFrame(rpc::FrameType::Error, frame.requestId,
                                  rpc::EncodeError({error.ClassName(), error.Message()}));
    } catch (const std::exception& error) {
        answer = rpc::EncodeFrame(rpc::FrameType::Error, frame.requestId,
                                  rpc::EncodeError({"EOleError", error.what()}));
    } catch (...) {
        answer = rpc::EncodeFrame(
            rpc::FrameType::Error, frame.requestId,
            rpc::EncodeError({"EOleError", "Unknown error in '" + call.member + "'"}));
    }
    ++callsServed_;
    const std::lock_guard lock(session.mutex);
    session.current.clear();
    // A session closed during the call drops its answer.
    if (session.dead) {
        return;
    }
    const bool wasEmpty = session.out.empty();
    if (wasEmpty) {
        session.lastWrite = Clock::now();
    }
    session.out += answer;
    Flush(session);
    if (!session.out.empty() || !session.broken.empty()) {
        // Beyond kMaxUnsentBytes the session is marked broken for the loop to close; otherwise the
        // loop is woken to send the rest when the socket allows.
        if (session.out.size() > kMaxUnsentBytes) {
            session.broken = "more than " + std::to_string(kMaxUnsentBytes) + " unread bytes";
        }
        Wake();
    }
}

// The caller holds the session mutex.
void TRpcServer::Reply(Session& session, rpc::FrameType type, std::uint32_t id,
                       const std::string& payload) {
    if (session.dead) {
        return;
    }
    // lastWrite restarts only when nothing was waiting, so an older unsent answer keeps its clock.
    if (session.out.empty()) {
        session.lastWrite = Clock::now();
    }
    session.out += rpc::EncodeFrame(type, id, payload);
    Flush(session);
    if (!session.out.empty() || !session.broken.empty()) {
        Wake();
    }
}

void TRpcServer::ReplyError(Session& session, std::uint32_t id, const std::string& className,
                            const std::string& message) {
    Reply(session, rpc::FrameType::Error, id, rpc::EncodeError({className, message}));
}

/*
 * Client side of the application server protocol over TCP. TSocketConnection builds a
 * ClientChannel, which connects a non-blocking socket, sends a Hello frame and expects a Welcome
 * with the same request id. It then wraps the channel in a RemoteAppServer proxy whose Invoke
 * sends each late-bound call as a Call frame and waits for the matching Result or Error. The
 * channel's mutex serialises the greeting and the calls, so each request reads its own answer from
 * the shared receive buffer. Protocol errors and lost streams close the socket, after which any
 * proxy still held reports "not connected".
 */
#include "SocketConnection.h"

#include "Dispatch.h"
#include "RpcCodec.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rpc {

using Clock = std::chrono::steady_clock;

namespace {

// Each recv grows the buffer by this much, then shrinks it back to the bytes actually received.
constexpr std::size_t kReadChunk = 64 << 10;

// A negative time-out is clamped to zero, so the deadline is now and the first poll returns at
// once.
Clock::time_point DeadlineAfter(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

// Rounds down and clamps to [0, INT_MAX] for poll. Example: 1.8 ms left gives 1; a passed deadline
// gives 0, so poll does not block.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits for events on fd until the deadline; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    // After EINTR the wait restarts with the time left until the same deadline, so signals never
    // lengthen it. Any other poll failure raises.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, MsLeft(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            RaiseLastOSError("poll");
        }
    }
}

// "host:port", used in error messages.
std::string Endpoint(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

} // namespace

// One open connection: the socket, the bytes read past the last frame, the request ids.
// Calls are serialised; a proxy and its connection share the channel, so a proxy held after
// Close reports "not connected" instead of using a closed socket.
class ClientChannel {
public:
    ClientChannel(std::string endpoint, int callTimeoutMs)
        : endpoint_(std::move(endpoint)), callTimeoutMs_(callTimeoutMs) {}
    ~ClientChannel() { Shut(); }

    void Connect(const std::string& address, int port, int timeoutMs);
    void Greet(const HelloMessage& hello, int timeoutMs);
    Variant Call(DispatchKind kind, std::string_view member, std::span<Variant> args);

    // fd_ is read under mutex_ because Connect and Shut change it under the same lock.
    bool IsOpen() const {
        const std::lock_guard lock(mutex_);
        return fd_ >= 0;
    }
    void Shut() noexcept {
        const std::lock_guard lock(mutex_);
        CloseSocket();
    }
    // callTimeoutMs_ is atomic, so this can run while Call holds the mutex. The new value applies
    // from the next call's deadline.
    void SetCallTimeout(int ms) { callTimeoutMs_ = ms; }
    const std::string& ServerClass() const { return serverClass_; }

private:
    // Callers hold mutex_. Dropping the buffered bytes means nothing from the closed stream is
    // ever decoded.
    void CloseSocket() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        buffer_.clear();
    }
    // For failures after which the byte stream is lost: closes, then raises ESocketError.
    [[noreturn]] void Drop(const std::string& message) {
        CloseSocket();
        throw ESocketError(message);
    }
    void SendAll(std::string_view bytes, Clock::time_point deadline, std::string_view what);
    Frame ReadFrame(Clock::time_point deadline, std::string_view what);
    Variant AwaitResult(std::uint32_t id, Clock::time_point deadline, const std::string& what,
                        std::span<Variant> args);

    // Guards fd_, buffer_ and nextId_.
    mutable std::mutex mutex_;
    std::string endpoint_;
    std::atomic<int> callTimeoutMs_;
    int fd_ = -1;
    // Bytes received but not yet taken off as a complete frame.
    std::string buffer_;
    // One id per Hello or Call on this channel, starting at 1; unsigned, so it wraps after 2^32
    // requests.
    std::uint32_t nextId_ = 1;
    std::string serverClass_;
};

// Tries each resolved address in order and keeps the last error text ("no address" if the list is
// empty). A time-out on any address aborts the whole attempt rather than trying the next one. The
// mutex is taken only to publish the connected fd.
void ClientChannel::Connect(const std::string& address, int port, int timeoutMs) {
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        throw ESocketError("Cannot find the application server " + endpoint_ + ": " +
                           gai_strerror(status));
    }
    // Frees the address list on every exit, including throws.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    std::string failure = "no address";
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              entry->ai_protocol);
        if (fd < 0) {
            failure = SysErrorMessage(errno);
            continue;
        }
        // A non-blocking connect usually reports EINPROGRESS. Once the socket is writable,
        // SO_ERROR gives the real outcome, 0 on success.
        int error = ::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                ::close(fd);
                throw ESocketTimeout("The application server " + endpoint_ +
                                     " did not accept the connection within " +
                                     std::to_string(timeoutMs) + " ms");
            }
            socklen_t size = sizeof(error);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        if (error != 0) {
            failure = SysErrorMessage(error);
            ::close(fd);
            continue;
        }
        const int on = 1;
        // Frames are small request/answer pairs, so Nagle's delay is turned off.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        return;
    }
    throw ESocketError("Cannot connect to the application server " + endpoint_ + ": " + failure);
}

// Callers hold mutex_. Partial sends drop the sent prefix and loop. MSG_NOSIGNAL makes a peer that
// has gone away an error return instead of SIGPIPE.
void ClientChannel::SendAll(std::string_view bytes, Clock::time_point deadline,
                            std::string_view what) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, deadline)) {
                // Part of a frame may be out: the stream cannot be used again.
                CloseSocket();
                throw ESocketTimeout("The application server " + endpoint_ +
                                     " did not take the request for " + std::string(what) +
                                     " in time");
            }
            continue;
        }
        Drop("The connection to the application server " + endpoint_ + " was lost while " +
             "sending " + std::string(what) + ": " + SysErrorMessage(errno));
    }
}

// Frames left in the buffer by an earlier recv are returned before the socket is touched. A decode
// error closes the socket, since the frame boundary is lost. A time-out here leaves the socket
// open.
Frame ClientChannel::ReadFrame(Clock::time_point deadline, std::string_view what) {
    for (;;) {
        Frame frame;
        std::size_t used = 0;
        try {
            used = DecodeFrame(buffer_, frame);
        } catch (const ERpcProtocolError&) {
            CloseSocket();
            throw;
        }
        if (used > 0) {
            buffer_.erase(0, used);
            return frame;
        }
        if (!WaitFor(fd_, POLLIN, deadline)) {
            throw ESocketTimeout("The application server " + endpoint_ + " did not answer " +
                                 std::string(what) + " within " +
                                 std::to_string(callTimeoutMs_.load()) + " ms");
        }
        // Example: 10 bytes buffered; resize to 10+65536, recv 100, resize to 110. On EINTR or
        // EAGAIN, got < 0 restores the old size and the loop polls again.
        const std::size_t old = buffer_.size();
        buffer_.resize(old + kReadChunk);
        const ssize_t got = ::recv(fd_, buffer_.data() + old, kReadChunk, 0);
        buffer_.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got == 0) {
            Drop("The application server " + endpoint_ + " closed the connection during " +
                 std::string(what));
        }
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            Drop("The connection to the application server " + endpoint_ + " was lost during " +
                 std::string(what) + ": " + SysErrorMessage(errno));
        }
    }
}

// On a fresh channel the id is 1. An Error answer raises ERemoteError. Any frame other than a
// Welcome with the same id is a protocol error. Every failure leaves the socket closed.
void ClientChannel::Greet(const HelloMessage& hello, int timeoutMs) {
    const std::lock_guard lock(mutex_);
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    const std::uint32_t id = nextId_++;
    SendAll(EncodeFrame(FrameType::Hello, id, EncodeHello(hello)), deadline, "the greeting");
    Frame frame;
    try {
        frame = ReadFrame(deadline, "the greeting");
    } catch (const ESocketTimeout&) {
        CloseSocket(); // a server that does not greet back is not one to keep
        throw;
    }
    if (frame.type == FrameType::Error) {
        CloseSocket();
        const ErrorMessage error = DecodeError(frame.payload);
        throw ERemoteError(error.className, error.message);
    }
    if (frame.type != FrameType::Welcome || frame.requestId != id) {
        CloseSocket();
        throw ERpcProtocolError("Protocol error: the application server " + endpoint_ +
                                " answered the greeting with a " + FrameTypeName(frame.type) +
                                " frame");
    }
    serverClass_ = DecodeWelcome(frame.payload).serverClass;
}

// The fd check under the lock gives a proxy kept after Close a clear error. One deadline covers
// both sending and waiting. A wait that times out leaves the socket open, and its late answer is
// skipped by AwaitResult on a later call.
Variant ClientChannel::Call(DispatchKind kind, std::string_view member, std::span<Variant> args) {
    const std::lock_guard lock(mutex_);
    const std::string what = "the call of '" + std::string(member) + "'";
    if (fd_ < 0) {
        throw ESocketError("Not connected to the application server " + endpoint_ + " for " + what);
    }
    const Clock::time_point deadline = DeadlineAfter(callTimeoutMs_);
    const std::uint32_t id = nextId_++;
    const std::string request =
        EncodeFrame(FrameType::Call, id, EncodeCall(kind, member, std::span<const Variant>(args)));
    SendAll(request, deadline, what);
    try {
        return AwaitResult(id, deadline, what, args);
    } catch (const ERpcProtocolError&) {
        CloseSocket(); // the stream can no longer be trusted
        throw;
    }
}

// Results and errors with other ids are discarded. Any other frame type, whatever its id, falls
// through to the protocol error. A matching Error raises ERemoteError and keeps the connection.
Variant ClientChannel::AwaitResult(std::uint32_t id, Clock::time_point deadline,
                                   const std::string& what, std::span<Variant> args) {
    for (;;) {
        Frame frame = ReadFrame(deadline, what);
        if (frame.requestId != id &&
            (frame.type == FrameType::Result || frame.type == FrameType::Error)) {
            continue; // the late answer of a call that timed out earlier
        }
        if (frame.type == FrameType::Error) {
            const ErrorMessage error = DecodeError(frame.payload);
            throw ERemoteError(error.className, error.message);
        }
        if (frame.type != FrameType::Result) {
            throw ERpcProtocolError("Protocol error: the application server answered " + what +
                                    " with a " + FrameTypeName(frame.type) + " frame");
        }
        ResultMessage result = DecodeResult(frame.payload);
        for (auto& [index, value] : result.outArgs) {
            // An out-argument index must be in range and name a by-reference argument of this
            // call. Writing through Deref stores the new value in the caller's variable.
            if (index >= args.size() || !args[index].IsByRef()) {
                throw ERpcProtocolError("Protocol error: the application server returned " +
                                        std::string("argument ") + std::to_string(index) + " of " +
                                        what + ", which is not by reference");
            }
            args[index].Deref() = std::move(value);
        }
        return std::move(result.result);
    }
}

namespace {

// The AppServer of a remote connection: every member is forwarded to the server object.
class RemoteAppServer : public IDispatch {
public:
    // Holds the channel by shared_ptr, so the channel outlives TSocketConnection::Close. Calls
    // made after that fail in Call instead of using a closed fd.
    RemoteAppServer(std::shared_ptr<ClientChannel> channel, std::string className)
        : channel_(std::move(channel)), className_(std::move(className)) {}

    void AddRef() noexcept override { ++refCount_; }
    void Release() noexcept override {
        // The count starts at 0; the object deletes itself when the last reference is released.
        if (--refCount_ == 0) {
            delete this;
        }
    }
    std::string DispatchClassName() const override { return className_; }
    Variant Invoke(std::string_view member, DispatchKind kind, std::span<Variant> args) override {
        return channel_->Call(kind, member, args);
    }

private:
    std::shared_ptr<ClientChannel> channel_;
    std::string className_;
    std::atomic<int> refCount_{0};
};

std::string ClientDescription() {
    // The last byte stays zero, so the name is terminated even if gethostname truncates it.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    return "pid " + std::to_string(getpid()) + " on " + host;
}

} // namespace
} // namespace rpc

TSocketConnection::TSocketConnection() = default;

TSocketConnection::~TSocketConnection() {
    Close();
}

// A channel whose socket was closed by an error counts as disconnected, so the next Open builds a
// new one.
bool TSocketConnection::Connected() const noexcept {
    return channel_ && channel_->IsOpen();
}

void TSocketConnection::SetConnected(bool connected) {
    if (connected) {
        Open();
    } else {
        Close();
    }
}

// The new channel connects and greets before it replaces channel_, so a failure leaves the
// previous state untouched. The connect time-out bounds the greeting too.
void TSocketConnection::Open() {
    if (Connected()) {
        return;
    }
    if (serverName_.empty()) {
        throw EOleError("The connection to " + address_ + ":" + std::to_string(port_) +
                        " has no server name");
    }
    const std::string endpoint = rpc::Endpoint(address_, port_);
    auto channel = std::make_shared<rpc::ClientChannel>(endpoint, callTimeoutMs_);
    channel->Connect(address_, port_, connectTimeoutMs_);
    channel->Greet({token_, serverName_, rpc::ClientDescription()}, connectTimeoutMs_);
    channel_ = std::move(channel);
    // The proxy's class name is the one the Welcome reported.
    proxy_ = Variant(DispatchPtr(new rpc::RemoteAppServer(channel_, channel_->ServerClass())));
}

// Shutting the channel first makes proxies held elsewhere see a closed socket even while they keep
// the channel alive.
void TSocketConnection::Close() noexcept {
    if (channel_) {
        channel_->Shut();
    }
    channel_.reset();
    proxy_.Clear();
    localServer_.Clear();
}

// A local object takes precedence. Otherwise the connection opens on demand and the current
// time-out is pushed to the channel each time, so a changed setting reaches an existing channel.
Variant TSocketConnection::AppServer() {
    if (IsLocal()) {
        return localServer_;
    }
    Open();
    channel_->SetCallTimeout(callTimeoutMs_);
    return proxy_;
}

// Only Empty or an automation object is accepted.
void TSocketConnection::SetAppServer(const Variant& object) {
    if (!VarIsEmpty(object) && VarType(object) != varDispatch) {
        throw EOleError("The application server must be an automation object, not " +
                        VarTypeName(VarType(object)));
    }
    localServer_ = object;
}

// Remote: the class from the last Welcome, kept even after the socket closes; empty before any
// Open.
std::string TSocketConnection::ServerClass() const {
    if (IsLocal()) {
        return localServer_.AsDispatch() ? localServer_.AsDispatch()->DispatchClassName() : "";
    }
    return channel_ ? channel_->ServerClass() : std::string();
}

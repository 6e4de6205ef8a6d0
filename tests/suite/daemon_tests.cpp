// The application server daemon: server objects created by ProgID from a registered library
// and called by name over the socket protocol, in a server running in this process and in
// the real reportcounterd as a child process. Bad, stalling and vanishing clients are cut off
// with a logged reason while the others keep working.
#include "ClientDataSet.h"
#include "DaemonConfig.h"
#include "RpcCodec.h"
#include "RpcServer.h"
#include "SocketConnection.h"
#include "core_test_support.h"
#include "daemon_test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgId = "Test.AppServer";
constexpr const char* kRegistry = "[HKEY_CLASSES_ROOT\\Test.AppServer]\n"
                                  "Library=TestAppServer.dll\n";
// Stall time handed to the server in StartServer: a connection that sends half a frame or never
// greets is cut off after it, while a well-behaved client's calls finish far inside it.
constexpr int kStallMs = 300;
constexpr int kWaitMs = 10'000; // upper bound of every wait; tests pass far below it

// Whole milliseconds on the steady clock, so the bounded waits below are unaffected by wall-clock
// changes; truncation makes 999 microseconds read as 0.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The server's log lines, for tests that wait for a reason to be told.
class LogSink {
public:
    // The callback captures this, so the sink must outlive whoever holds the writer; in
    // DaemonTest, log_ is declared before server_ and so is destroyed after it. The lock is needed
    // because server threads append while the test thread scans in WaitFor.
    std::function<void(const std::string&)> Writer() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    // Rescans every line gathered so far, so a line logged before the call also counts; the match
    // is a substring search, and false comes only after kWaitMs of 10 ms polls.
    bool WaitFor(const std::string& text) {
        const auto start = Clock::now();
        while (MsSince(start) < kWaitMs) {
            {
                // The lock is held only for the scan and released before sleeping, so server
                // threads that log are never blocked for the sleep.
                const std::lock_guard lock(mutex_);
                for (const std::string& line : lines_) {
                    if (line.find(text) != std::string::npos) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Used only in failure messages, to show everything the server logged up to that point.
    std::string All() {
        const std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& line : lines_) {
            all += line + "\n";
        }
        return all;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Both timeouts are set to the wait bound, so a server that never answers fails the test instead
// of hanging it; Open reports a refusal by throwing, which several tests rely on.
std::unique_ptr<TSocketConnection> Connect(int port, const std::string& token = "") {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetAddress("127.0.0.1");
    connection->SetPort(port);
    connection->SetServerName(kProgId);
    connection->SetToken(token);
    connection->SetConnectTimeoutMs(kWaitMs);
    connection->SetCallTimeoutMs(kWaitMs);
    connection->Open();
    return connection;
}

// A client speaking raw bytes, to misbehave in ways TSocketConnection never would.
class RawClient {
public:
    // Connected() records whether connect succeeded. If socket itself fails, fd_ is -1 and the
    // connect fails too, so tests check Connected() before sending.
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { Close(); }

    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL turns a send on a connection the server already closed into an error return
    // instead of a SIGPIPE that would kill the test process; the result is not checked.
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Reads until a frame is complete; false on close or after the bound.
    bool Read(rpc::Frame& frame) {
        const auto start = Clock::now();
        while (MsSince(start) < kWaitMs) {
            // A decoded frame is not removed from buffer_, so a later Read would find the same
            // frame again; Greet clears the buffer for this reason.
            if (rpc::DecodeFrame(buffer_, frame) > 0) {
                return true;
            }
            if (!Receive()) {
                return false;
            }
        }
        return false;
    }
    // True when the server closes the connection within the bound.
    bool WaitClosed() {
        const auto start = Clock::now();
        while (MsSince(start) < kWaitMs) {
            if (!Receive()) {
                return true;
            }
        }
        return false;
    }
    // Sends a Hello with request id 1 and expects a Welcome back. The ASSERTs inside a void helper
    // return only from Greet; the failure is still recorded, but the caller goes on.
    void Greet(const std::string& token = "") {
        Send(rpc::EncodeFrame(rpc::FrameType::Hello, 1, rpc::EncodeHello({token, kProgId, "raw"})));
        rpc::Frame welcome;
        ASSERT_TRUE(Read(welcome));
        ASSERT_EQ(welcome.type, rpc::FrameType::Welcome);
        // Drops the Welcome bytes so the next Read or WaitClosed starts from an empty buffer.
        buffer_.clear();
    }

private:
    // Waits up to 50 ms for input. A timeout or a poll error both count as still open, so callers
    // keep looping until their own bound; recv returning 0 (orderly close) or an error gives
    // false.
    bool Receive() {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0) {
            return true;
        }
        char chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof(chunk), 0);
        if (got <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Builds a complete Call frame for a method by name, so a raw client can send calls without
// TSocketConnection.
std::string CallFrame(std::uint32_t id, const char* member, std::vector<Variant> args) {
    return rpc::EncodeFrame(rpc::FrameType::Call, id,
                            rpc::EncodeCall(DispatchKind::Method, member, args));
}

class DaemonTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which Port() reads back once Listen has bound it;
    // Listen must come before Start. Only kProgId is served, so any other server name is refused,
    // and the drain bound lets Stop wait for running calls.
    void StartServer(std::string token = "", int workers = 8) {
        RpcServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.token = std::move(token);
        options.serverObjects = {kProgId};
        options.workers = workers;
        options.stallTimeoutMs = kStallMs;
        options.drainTimeoutMs = kWaitMs;
        options.log = log_.Writer();
        server_ = std::make_unique<TRpcServer>(options);
        server_->Listen();
        server_->Start();
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
        }
    }
    int Port() const { return server_->Port(); }

    // Installs kRegistry for the fixture's lifetime, so kProgId resolves to its library whenever
    // the server creates an object.
    coretest::ScopedRegistry registry_{kRegistry};
    LogSink log_;
    std::unique_ptr<TRpcServer> server_;
};

TEST_F(DaemonTest, ServerObjectsAreCalledByNameAsInProcess) {
    StartServer();
    auto connection = Connect(Port());
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(connection->ServerClass(), kProgId);
    const Variant server = connection->AppServer();

    // Bounds come in low/high pairs: rows 1..2 and columns 0..1. The round trip must keep the low
    // bound 1, the string and date element types and the values.
    Variant grid = VarArrayCreate({1, 2, 0, 1}, varVariant);
    grid.At(1, 0) = Variant::OleStr("方案");
    grid.At(2, 1) = Variant::FromDate(45351.5);
    const Variant back = server.Call("echo", {grid}); // names compare without case
    ASSERT_EQ(VarArrayDimCount(back), 2);
    EXPECT_EQ(VarArrayLowBound(back, 1), 1);
    EXPECT_EQ(VarType(back.At(1, 0)), varOleStr);
    EXPECT_EQ(VarType(back.At(2, 1)), varDate);
    EXPECT_TRUE(back == grid);
    // 1 << 40 does not fit in 32 bits, so Add must carry 64-bit integers both ways: 1099511627776
    // + 2 = 1099511627778.
    EXPECT_EQ(server.Call("Add", {Variant(std::int64_t{1} << 40), 2}).AsInt64(),
              (std::int64_t{1} << 40) + 2);

    // head starts empty and tail holds a value of its own; both are passed by reference, so Split
    // must write back through them, replacing tail's old text with "000006" and setting head to
    // "E".
    Variant head;
    Variant tail = "unchanged?";
    EXPECT_TRUE(
        server.Call("Split", {"E;000006", Variant::ByRef(head), Variant::ByRef(tail)}).AsBoolean());
    EXPECT_EQ(head.AsString(), "E");
    EXPECT_EQ(tail.AsString(), "000006");

    // A remote exception arrives as ERemoteError, carrying the server-side class name and message;
    // the same message is then readable from the object's ErrorDescript property.
    try {
        server.Call("Fail", {"'abc' is not a valid date"});
        FAIL() << "no error";
    } catch (const ERemoteError& error) {
        EXPECT_EQ(error.RemoteClassName(), "EConvertError");
        EXPECT_EQ(error.Message(), "'abc' is not a valid date");
    }
    EXPECT_EQ(server.Get("ErrorDescript").AsString(), "'abc' is not a valid date");
    try {
        // An unknown member is refused with an EOleError whose message names the member.
        server.Call("NoSuchMember");
        FAIL() << "no error";
    } catch (const ERemoteError& error) {
        EXPECT_EQ(error.RemoteClassName(), "EOleError");
        EXPECT_NE(error.Message().find("NoSuchMember"), std::string::npos);
    }
    EXPECT_THROW(server.Put("ErrorDescript", "x"), ERemoteError); // read-only
    // The connection is still good after errors.
    EXPECT_EQ(server.Call("Count", {VarArrayOf({1, 2, 3})}).AsInteger(), 3);
}

// If the two connections shared one object, the second Fail would overwrite the first message and
// both reads would return "second".
TEST_F(DaemonTest, EachConnectionHasItsOwnServerObject) {
    StartServer();
    auto first = Connect(Port());
    auto second = Connect(Port());
    EXPECT_THROW(first->AppServer().Call("Fail", {"first"}), ERemoteError);
    EXPECT_THROW(second->AppServer().Call("Fail", {"second"}), ERemoteError);
    EXPECT_EQ(first->AppServer().Get("ErrorDescript").AsString(), "first");
    EXPECT_EQ(second->AppServer().Get("ErrorDescript").AsString(), "second");
}

TEST_F(DaemonTest, AClientDataSetReadsAndPostsThroughTheRemoteProvider) {
    StartServer();
    auto connection = Connect(Port());
    // The array passed to LoadTable picks the rows the provider serves; the test expects 2 rows
    // for this pair and 1 row for the pair used further down.
    connection->AppServer().Call("LoadTable", {VarArrayOf({"004", "QMER04"})});
    TClientDataSet schemes;
    schemes.SetRemoteServer(connection.get());
    schemes.SetProviderName("pvdConSave");
    // The index orders rows by three fields, so FindKey takes its values in that same order.
    schemes.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    schemes.SetIndexName("Index1");
    schemes.Open();
    EXPECT_EQ(schemes.RecordCount(), 2); // this user's schemes of this program only
    ASSERT_TRUE(schemes.FindKey({"月报", "004", "QMER04"}));
    EXPECT_EQ(schemes.FieldByName("SCONDITION").AsString(), "sp01.style;");
    schemes.Edit();
    schemes.FieldByName("NCONDITION").SetAsString("季报");
    schemes.Post();

    // Another client sees the change; a stale edit of the old row is refused.
    auto other = Connect(Port());
    // A second connection with its own object reads through the same provider and must see the
    // posted value in place of the old one.
    other->AppServer().Call("LoadTable", {VarArrayOf({"004", "QMER04"})});
    TClientDataSet seen;
    seen.SetRemoteServer(other.get());
    seen.SetProviderName("pvdConSave");
    seen.Open();
    EXPECT_TRUE(seen.Locate("NCONDITION", "季报"));
    EXPECT_FALSE(seen.Locate("NCONDITION", "月报"));

    schemes.Close();
    // After Close, the dataset fetches again on Open, so changing the LoadTable argument changes
    // what the same provider returns.
    connection->AppServer().Call("LoadTable", {VarArrayOf({"001", "QMER04"})});
    schemes.Open();
    EXPECT_EQ(schemes.RecordCount(), 1);
}

TEST_F(DaemonTest, GreetingsAreCheckedForTokenAndServerObject) {
    StartServer("s3cret");
    struct Case {
        const char* name;
        std::string token;
        std::string serverName;
        const char* reason; // nullptr: accepted
    };
    // Each case gives the text that the refusal message must contain; nullptr means the greeting
    // must be accepted and a call must then work.
    const std::vector<Case> cases = {
        {"no token", "", kProgId, "needs a token"},
        {"wrong token", "s3cres", kProgId, "wrong token"},
        {"unknown server object", "s3cret", "ReportCounterS.dmReportCounter", "is not served"},
        {"right token", "s3cret", kProgId, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSocketConnection connection;
        connection.SetPort(Port());
        connection.SetServerName(c.serverName);
        connection.SetToken(c.token);
        connection.SetConnectTimeoutMs(kWaitMs);
        // The elapsed-time check shows a refusal comes back promptly, not by running into the
        // connect timeout.
        const auto start = Clock::now();
        try {
            connection.Open();
            EXPECT_EQ(c.reason, nullptr) << "accepted";
            EXPECT_EQ(connection.AppServer().Call("Add", {2, 3}).AsInteger(), 5);
        } catch (const ERemoteError& error) {
            ASSERT_NE(c.reason, nullptr) << error.Message();
            EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
            // A refused Open leaves the connection closed.
            EXPECT_FALSE(connection.Connected());
        }
        EXPECT_LT(MsSince(start), kWaitMs);
    }
    // Refusals are also logged on the server side, together with their reason.
    EXPECT_TRUE(log_.WaitFor("refused: Access denied: wrong token"));
}

// Listen alone is enough here: binding beyond loopback with no token is rejected before the server
// starts, and no registry or log sink is needed.
TEST(DaemonListenTest, AnAddressBeyondLoopbackNeedsAToken) {
    RpcServerOptions options;
    options.address = "0.0.0.0";
    options.port = 0;
    TRpcServer server(options);
    try {
        server.Listen();
        FAIL() << "listened on every address without a token";
    } catch (const EOleError& error) {
        EXPECT_NE(error.Message().find("needs a client token"), std::string::npos);
    }
}

TEST_F(DaemonTest, BadClientsAreCutOffWithAReasonAndOthersKeepWorking) {
    StartServer();
    auto good = Connect(Port());
    // A valid Hello; sent after Greet has already completed, it is a second greeting and so a
    // protocol error.
    const std::string hello =
        rpc::EncodeFrame(rpc::FrameType::Hello, 1, rpc::EncodeHello({"", kProgId, "raw"}));
    struct Case {
        const char* name;
        bool greetFirst;
        std::string bytes;
        const char* reason;
    };
    // greetFirst marks the cases whose bad bytes only count as such inside a greeted session; the
    // others are sent as the very first bytes.
    const std::vector<Case> cases = {
        {"other protocol version", false,
         std::string("\x06\x00\x00\x00\x07\x01\x01\x00\x00\x00", 10), "protocol version 7"},
        {"oversized frame", false, std::string("\xFF\xFF\xFF\x7F", 4), "exceeds the limit"},
        {"length below the header", false, std::string("\x01\x00\x00\x00\x01", 5),
         "shorter than the header"},
        {"call before the greeting", false, CallFrame(1, "Echo", {1}), "before the greeting"},
        {"second greeting", true, hello, "unexpected Hello"},
        {"call with a broken payload", true,
         rpc::EncodeFrame(rpc::FrameType::Call, 2,
                          std::string("\x01\x05\x00\x00\x00"
                                      "Ec",
                                      7)),
         "bad call"},
        {"nesting 10,000 deep", true,
         rpc::EncodeFrame(rpc::FrameType::Call, 2,
                          [] {
                              // The Call payload names Echo, then an 11-byte chunk repeated 10,000
                              // times, one per level of nesting the case name gives, and ends with
                              // two zero bytes; the server must refuse it with a logged reason.
                              std::string payload = std::string("\x01\x04\x00\x00\x00"
                                                                "Echo"
                                                                "\x01\x00\x00\x00\x00",
                                                                14);
                              for (int i = 0; i < 10'000; ++i) {
                                  payload += std::string(
                                      "\x0C\x20\x01\x00\x00\x00\x00\x00\x00\x00\x00", 11);
                              }
                              return payload + std::string(2, '\0');
                          }()),
         "nested deeper"},
    };
    // Each case uses a fresh raw connection, so one cut-off cannot affect the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(Port());
        ASSERT_TRUE(raw.Connected());
        if (c.greetFirst) {
            raw.Greet();
        }
        raw.Send(c.bytes);
        EXPECT_TRUE(raw.WaitClosed());
        // The reasons differ from case to case, so WaitFor cannot be satisfied by a line that an
        // earlier case left in the log.
        EXPECT_TRUE(log_.WaitFor(c.reason)) << log_.All();
        // The same good connection is used after every cut-off, showing that the bad client was
        // the only one dropped.
        EXPECT_EQ(good->AppServer().Call("Echo", {c.name}).AsString(), c.name);
    }
}

TEST_F(DaemonTest, AStalledClientIsCutOffWhileOthersAreServed) {
    StartServer();
    RawClient halfFrame(Port());
    const std::string hello =
        rpc::EncodeFrame(rpc::FrameType::Hello, 1, rpc::EncodeHello({"", kProgId, "raw"}));
    // Half of a valid Hello: the frame never completes, which the server must report as an
    // incomplete frame.
    halfFrame.Send(hello.substr(0, hello.size() / 2));
    // Connects and sends nothing, so it is cut off for giving no greeting within the stall time.
    RawClient silent(Port());

    // Served while the two stall, well inside their stall time.
    auto good = Connect(Port());
    // The 20 calls are made while both raw clients are stalled, so a stalled connection must not
    // hold up the others.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(good->AppServer().Call("Add", {i, 1}).AsInteger(), i + 1);
    }
    EXPECT_TRUE(halfFrame.WaitClosed());
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(log_.WaitFor("incomplete frame")) << log_.All();
    EXPECT_TRUE(log_.WaitFor("no greeting within")) << log_.All();
    EXPECT_EQ(good->AppServer().Call("Echo", {"still here"}).AsString(), "still here");
    // After both stalled clients are dropped, only the good connection remains.
    EXPECT_EQ(server_->ConnectionCount(), 1u);
}

TEST_F(DaemonTest, AClientThatLeavesDuringACallIsLoggedAndNothingElseSuffers) {
    StartServer();
    {
        // Greets, starts a 200 ms Sleep, and leaves 50 ms later, so the close lands while the call
        // is still running.
        RawClient leaving(Port());
        leaving.Greet();
        leaving.Send(CallFrame(2, "Sleep", {200}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } // closes with the call running
    // The log line names the member whose call was running when the client left.
    EXPECT_TRUE(log_.WaitFor("closed by the client during the call of 'Sleep'")) << log_.All();
    auto good = Connect(Port());
    EXPECT_EQ(good->AppServer().Call("Sleep", {1}).AsInteger(), 1);
    const auto start = Clock::now();
    // The abandoned Sleep and the good Sleep each count once; polling waits until the abandoned
    // call has finished as well.
    while (server_->CallsServed() < 2 && MsSince(start) < kWaitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server_->CallsServed(), 2u); // the abandoned call ran to its end
}

TEST_F(DaemonTest, ManyClientsAtOnceAndASlowCallBlocksNoOne) {
    // Four workers carry one 3000 ms Sleep plus 12 clients times 25 Adds, so 300 quick calls must
    // be served while one worker is busy.
    StartServer("", 4);
    std::atomic<bool> slowDone{false};
    std::thread slow([&] {
        auto connection = Connect(Port());
        connection->AppServer().Call("Sleep", {3000});
        slowDone = true;
    });
    constexpr int kClients = 12;
    constexpr int kCalls = 25;
    std::atomic<int> correct{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop variable changes while the threads run;
        // everything else is shared by reference.
        clients.emplace_back([&, c] {
            auto connection = Connect(Port());
            const Variant server = connection->AppServer();
            for (int i = 0; i < kCalls; ++i) {
                if (server.Call("Add", {c, i}).AsInteger() == c + i) {
                    ++correct;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(correct.load(), kClients * kCalls);
    // The slow call takes 3 s; if it had already finished, the quick clients were not all served
    // before it ended.
    EXPECT_FALSE(slowDone.load()) << "the quick clients waited for the slow call";
    slow.join();
    EXPECT_TRUE(slowDone.load());
}

TEST_F(DaemonTest, StopLetsCallsInFlightFinishAndTakesNoNewOnes) {
    StartServer();
    auto busy = Connect(Port());
    std::atomic<int> result{0};
    // A 600 ms call that is still running when the stop is requested 150 ms later.
    std::thread call([&] { result = busy->AppServer().Call("Sleep", {600}).AsInteger(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    server_->RequestStop();
    EXPECT_TRUE(log_.WaitFor("stopping"));
    call.join();
    // The call in flight completes with its normal result even though a stop was requested during
    // it.
    EXPECT_EQ(result.load(), 600);
    // After RequestStop, new connections are refused.
    EXPECT_THROW(Connect(Port()), ESocketError);
    server_->Stop();
    // The stop message reports how many calls were served: only the one Sleep.
    EXPECT_TRUE(log_.WaitFor("stopped after 1 call"));
    // The connection that was open at the stop is no longer usable.
    EXPECT_THROW(busy->AppServer().Call("Add", {1, 2}), ESocketError);
}

// ---- The real daemon in a child process ---------------------------------------------------

// The daemon serving the test object; the job runner is not part of these tests.
class DaemonProcess : public daemontest::DaemonProcess {
public:
    explicit DaemonProcess(const coretest::TempDir& dir, std::vector<std::string> extra = {})
        : daemontest::DaemonProcess(dir, WithObjects(std::move(extra))) {}

private:
    // Puts the served object and the runner option in front of any extra arguments.
    static std::vector<std::string> WithObjects(std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--objects", kProgId, "--no-runner"});
        return extra;
    }
};

// Concatenates every file in the folder in directory-iteration order, which is unspecified. With
// the error_code overload, a missing folder yields an empty string instead of an exception.
std::string ReadAll(const std::filesystem::path& folder) {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

TEST(DaemonProcessTest, AClientInAnotherProcessCallsServerObjectsByName) {
    const coretest::ScopedRegistry registry(kRegistry); // the child inherits the variable
    const coretest::TempDir dir;
    DaemonProcess daemon(dir);
    ASSERT_GT(daemon.Pid(), 0);
    // WaitPort returning 0 or less means the child never reported a listening port.
    const int port = daemon.WaitPort();
    ASSERT_GT(port, 0) << "the daemon did not come up";

    auto connection = Connect(port);
    const Variant server = connection->AppServer();
    EXPECT_EQ(server.Call("Echo", {Variant::OleStr("条件方案")}).AsString(), "条件方案");
    Variant head;
    Variant tail;
    EXPECT_TRUE(
        server.Call("Split", {"a;b", Variant::ByRef(head), Variant::ByRef(tail)}).AsBoolean());
    EXPECT_EQ(head.AsString() + tail.AsString(), "ab");
    EXPECT_THROW(server.Call("Fail", {"refused"}), ERemoteError);
    EXPECT_EQ(server.Get("ErrorDescript").AsString(), "refused");

    // SIGTERM must end the daemon with exit status 0 and leave its listen, served-object and stop
    // lines in the Log folder.
    ASSERT_EQ(kill(daemon.Pid(), SIGTERM), 0);
    EXPECT_EQ(daemon.WaitExit(), 0);
    const std::string log = ReadAll(dir.Path() / "Log");
    // The log must show the port that the client actually connected to.
    EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("serves Test.AppServer"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped after"), std::string::npos) << log;
}

TEST(DaemonProcessTest, AServerKilledDuringACallGivesTheClientAClearErrorAtOnce) {
    const coretest::ScopedRegistry registry(kRegistry);
    const coretest::TempDir dir;
    DaemonProcess daemon(dir);
    const int port = daemon.WaitPort();
    ASSERT_GT(port, 0) << "the daemon did not come up";
    auto connection = Connect(port);
    const Variant server = connection->AppServer();
    const pid_t pid = daemon.Pid();
    // Kills the daemon 300 ms into a 5000 ms Sleep, so the connection breaks in the middle of the
    // call.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGKILL);
    });
    const auto start = Clock::now();
    try {
        server.Call("Sleep", {5000});
        ADD_FAILURE() << "the call outlived its server";
    } catch (const ESocketError& error) {
        // The error must come from the broken connection, not from running into the call timeout,
        // and its message must name the call.
        EXPECT_EQ(dynamic_cast<const ESocketTimeout*>(&error), nullptr) << error.Message();
        EXPECT_NE(error.Message().find("during the call of 'Sleep'"), std::string::npos)
            << error.Message();
    }
    // 4000 ms is below both the Sleep and the call timeout, so the client learned of the loss
    // early, not when either of them ran out.
    EXPECT_LT(MsSince(start), 4000);
    killer.join();
    EXPECT_FALSE(connection->Connected());
}

TEST(DaemonSettingsTest, TheCommandLineOverridesTheConfiguration) {
    const coretest::TempDir dir;
    // Surrounding spaces and the newline in the token file are trimmed.
    const std::string tokenFile = dir.Write("token", "  s3cret\n");
    const coretest::ScopedRegistry registry("");
    const DaemonSettings settings =
        LoadDaemonSettings({"--port", "2100", "--address", "10.1.2.3", "--token-file", tokenFile,
                            "--objects", "A.B; C.D", "--foreground"});
    EXPECT_EQ(settings.server.port, 2100);
    EXPECT_EQ(settings.server.address, "10.1.2.3");
    EXPECT_EQ(settings.server.token, "s3cret");
    // The object list is split at semicolons and each name is trimmed.
    EXPECT_EQ(settings.server.serverObjects, (std::vector<std::string>{"A.B", "C.D"}));
    EXPECT_TRUE(settings.foreground);

    const DaemonSettings defaults = LoadDaemonSettings({});
    EXPECT_EQ(defaults.server.address, "127.0.0.1");
    EXPECT_EQ(defaults.server.port, 211);
    EXPECT_EQ(defaults.server.serverObjects,
              (std::vector<std::string>{"ReportCounterS.dmReportCounter"}));
    // A port above 65535 and an unknown option are both rejected with EConvertError.
    EXPECT_THROW(LoadDaemonSettings({"--port", "70000"}), EConvertError);
    EXPECT_THROW(LoadDaemonSettings({"--bogus"}), EConvertError);
}

TEST(DaemonSettingsTest, AddressPortTokenAndObjectsComeFromTheServerConfiguration) {
    const coretest::TempDir dir;
    // Values with surrounding spaces must come back trimmed.
    dir.Write("StewardS.ini", "[DBPasswordCtrl]\nComputerName= 127.0.0.2 \nServerPort=2200\n"
                              "[Application Server]\nToken= abc \n"
                              "ServerObjects=Test.AppServer;ReportCounterS.dmReportCounter\n"
                              "Workers=3\n");
    // The registry entry points the server path at the temporary folder, where the settings are
    // read from StewardS.ini.
    const coretest::ScopedRegistry registry("[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\n"
                                            "ServerPath=" +
                                            dir.Path().string() + "\n");
    // The command-line worker count overrides Workers=3 from the file.
    const DaemonSettings settings = LoadDaemonSettings({"--workers", "5"});
    EXPECT_EQ(settings.server.address, "127.0.0.2");
    EXPECT_EQ(settings.server.port, 2200);
    EXPECT_EQ(settings.server.token, "abc");
    EXPECT_EQ(settings.server.serverObjects,
              (std::vector<std::string>{"Test.AppServer", "ReportCounterS.dmReportCounter"}));
    EXPECT_EQ(settings.server.workers, 5);
    // The log folder is the server path with a trailing slash.
    EXPECT_EQ(settings.logFolder, dir.Path().string() + "/"); // ServerPath, alert logs below
}

} // namespace

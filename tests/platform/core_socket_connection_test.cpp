// The client side of the application server connection against servers that misbehave on
// purpose (a scripted fake speaking raw frames), and local mode with the client data set over
// an in-process provider.
#include "ClientDataSet.h"
#include "Dispatch.h"
#include "RpcCodec.h"
#include "SocketConnection.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Used for both the connect and the call time-out; the expected text "within 400 ms" depends on
// this value.
constexpr int kShortTimeoutMs = 400;
// What a bounded wait may overshoot its time-out by on a loaded machine.
constexpr int kSlackMs = 1500;

// Elapsed time in whole milliseconds on the steady clock, which changes to the system clock do not
// move.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A one-connection server on 127.0.0.1 whose behaviour is a script run on the accepted socket.
class FakeServer {
public:
    using Script = std::function<void(int fd)>;

    // Binds to port 0 so the system picks a free port, which is then read back with getsockname.
    // The thread waits up to 10 seconds for one client, runs the script on that socket and closes
    // it. If no client comes, the script never runs.
    explicit FakeServer(Script script) {
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listenFd_, 4);
        socklen_t size = sizeof(address);
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd entry{listenFd_, POLLIN, 0};
            if (poll(&entry, 1, 10'000) <= 0) {
                return;
            }
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                script(fd);
                close(fd);
            }
        });
    }
    // The listening socket is closed only after join, so the thread never polls or accepts on a
    // descriptor that is already closed.
    ~FakeServer() {
        shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        close(listenFd_);
    }

    int Port() const { return port_; }

    // Reads one frame within a bound; false when the client closed or nothing came.
    static bool Read(int fd, rpc::Frame& frame) {
        // Up to 100 turns of at most 100 ms each, about 10 seconds in all. Each turn first tries
        // to decode what is buffered, so a frame that arrived whole returns without another wait.
        // Only the first frame is returned, and any bytes after it are dropped with the local
        // buffer.
        std::string buffer;
        char chunk[4096];
        for (int turn = 0; turn < 100; ++turn) {
            if (rpc::DecodeFrame(buffer, frame) > 0) {
                return true;
            }
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) {
                continue;
            }
            const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
            if (got <= 0) {
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        return false;
    }
    // MSG_NOSIGNAL keeps a write to a client that already closed from raising SIGPIPE. The send
    // result is ignored.
    static void Send(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Reads the greeting and welcomes it.
    static void Welcome(int fd) {
        // The welcome reuses the greeting's request id and gives the same class name that
        // Configure sets on the client.
        rpc::Frame hello;
        if (Read(fd, hello)) {
            Send(fd, rpc::EncodeFrame(rpc::FrameType::Welcome, hello.requestId,
                                      rpc::EncodeWelcome({"Fake.Server"})));
        }
    }
    // Waits until the client closes (or a bound passes).
    static void Linger(int fd) {
        // Returns when recv reports that the peer closed or failed, or after 5 seconds. Data
        // received in the meantime is discarded.
        char chunk[4096];
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 100) > 0 && recv(fd, chunk, sizeof(chunk), 0) <= 0) {
                return;
            }
        }
    }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Every client here gets 400 ms connect and call time-outs and the server name Fake.Server.
void Configure(TSocketConnection& connection, int port) {
    connection.SetAddress("127.0.0.1");
    connection.SetPort(port);
    connection.SetServerName("Fake.Server");
    connection.SetConnectTimeoutMs(kShortTimeoutMs);
    connection.SetCallTimeoutMs(kShortTimeoutMs);
}

// A loopback port on which nothing listens: bound to port 0 and kept bound without
// listening while the test runs, so connections are refused and no other program can take
// the port meanwhile.
class RefusingPort {
public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        // Throws if no socket or port can be had, so a test never runs against port 0.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no free loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0)
            close(fd_);
    }
    // Copying is deleted so the descriptor has exactly one owner to close it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(SocketConnectionTest, AServerThatIsNotRunningFailsAtOnceWithAClearError) {
    const RefusingPort refusing;
    TSocketConnection connection;
    Configure(connection, refusing.Port());
    const auto start = Clock::now();
    try {
        connection.Open();
        FAIL() << "connected to nothing";
    } catch (const ESocketError& error) {
        EXPECT_NE(error.Message().find("Cannot connect to the application server 127.0.0.1:"),
                  std::string::npos)
            << error.Message();
        EXPECT_NE(error.Message().find("refused"), std::string::npos) << error.Message();
    }
    // A refused connection must fail within the connect time-out plus slack.
    EXPECT_LT(MsSince(start), kShortTimeoutMs + kSlackMs);
    EXPECT_FALSE(connection.Connected());
    // An unnamed server object is a mistake of the caller, told before any connecting.
    connection.SetServerName("");
    EXPECT_THROW(connection.Open(), EOleError);
}

// Each case: the server misbehaves at some step; the client gets the named error, within its
// time-out, and is left disconnected or still usable as stated.
TEST(SocketConnectionTest, MisbehavingServersGiveBoundedClearErrors) {
    // failsAtOpen skips Open, so the call itself connects. text must appear in what(), and
    // staysConnected is the state expected afterwards.
    struct Case {
        const char* name;
        FakeServer::Script script;
        bool failsAtOpen;
        std::function<bool(const std::exception&)> expected;
        const char* text;
        bool staysConnected;
    };
    const auto isTimeout = [](const std::exception& e) {
        return dynamic_cast<const ESocketTimeout*>(&e) != nullptr;
    };
    // A dropped connection is an ESocketError that is not the time-out.
    const auto isDropped = [](const std::exception& e) {
        return dynamic_cast<const ESocketError*>(&e) != nullptr &&
               dynamic_cast<const ESocketTimeout*>(&e) == nullptr;
    };
    const auto isRemote = [](const std::exception& e) {
        return dynamic_cast<const ERemoteError*>(&e) != nullptr;
    };
    const auto isProtocol = [](const std::exception& e) {
        return dynamic_cast<const ERpcProtocolError*>(&e) != nullptr;
    };
    const std::vector<Case> cases = {
        {"never greets back", [](int fd) { FakeServer::Linger(fd); }, true, isTimeout,
         "did not answer the greeting", false},
        {"refuses the token",
         [](int fd) {
             // Answers the greeting with an Error frame, which the client raises as ERemoteError
             // carrying the server's message.
             rpc::Frame hello;
             FakeServer::Read(fd, hello);
             FakeServer::Send(
                 fd, rpc::EncodeFrame(
                         rpc::FrameType::Error, hello.requestId,
                         rpc::EncodeError({"EAccessDenied", "Access denied: wrong token"})));
         },
         true, isRemote, "Access denied: wrong token", false},
        {"never answers the call",
         [](int fd) {
             FakeServer::Welcome(fd);
             FakeServer::Linger(fd);
         },
         false, isTimeout, "did not answer the call of 'Echo' within 400 ms", true},
        {"dies during the call",
         [](int fd) {
             // Reads the call and returns, so the socket closes with the call unanswered.
             FakeServer::Welcome(fd);
             rpc::Frame call;
             FakeServer::Read(fd, call);
         },
         false, isDropped, "closed the connection during the call of 'Echo'", false},
        {"answers with garbage",
         [](int fd) {
             FakeServer::Welcome(fd);
             rpc::Frame call;
             FakeServer::Read(fd, call);
             // Raw bytes that the client's frame decoder refuses as too short.
             FakeServer::Send(fd, std::string("\x02\x00\x00\x00\x01\x02", 6));
             FakeServer::Linger(fd);
         },
         false, isProtocol, "shorter than the header", false},
        {"answers with a frame a client never gets",
         [](int fd) {
             FakeServer::Welcome(fd);
             rpc::Frame call;
             FakeServer::Read(fd, call);
             // The client never expects a Hello, so getting one in reply is a protocol error.
             FakeServer::Send(
                 fd, rpc::EncodeFrame(rpc::FrameType::Hello, call.requestId, rpc::EncodeHello({})));
             FakeServer::Linger(fd);
         },
         false, isProtocol, "with a Hello frame", false},
        {"writes back an argument that was passed by value",
         [](int fd) {
             FakeServer::Welcome(fd);
             rpc::Frame call;
             FakeServer::Read(fd, call);
             // Reports an out value for argument 0, although Echo's argument was passed by value.
             FakeServer::Send(fd, rpc::EncodeFrame(rpc::FrameType::Result, call.requestId,
                                                   rpc::EncodeResult({Variant(), {{0, 1}}})));
             FakeServer::Linger(fd);
         },
         false, isProtocol, "not by reference", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        TSocketConnection connection;
        Configure(connection, server.Port());
        const auto start = Clock::now();
        try {
            if (!c.failsAtOpen) {
                connection.Open();
                ASSERT_TRUE(connection.Connected());
                EXPECT_EQ(connection.ServerClass(), "Fake.Server");
            }
            // AppServer().Call connects on demand, so in the failsAtOpen cases the greeting
            // happens here.
            connection.AppServer().Call("Echo", {"hello"});
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.expected(error)) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
            // Every error, whatever its kind, is also an EOleError.
            EXPECT_NE(dynamic_cast<const EOleError*>(&error), nullptr) << error.what();
        }
        // Connecting and one call may each wait out their 400 ms, hence twice the time-out plus
        // slack.
        EXPECT_LT(MsSince(start), 2 * kShortTimeoutMs + kSlackMs);
        // Only the unanswered call keeps the connection; every other failure drops it.
        EXPECT_EQ(connection.Connected(), c.staysConnected);
        // Closing before the server leaves scope lets its Linger see the client go instead of
        // waiting out its 5 seconds.
        connection.Close();
    }
}

TEST(SocketConnectionTest, ALateAnswerOfATimedOutCallIsNotTakenForTheNextOne) {
    FakeServer server([](int fd) {
        // Both calls are read before either answer is sent, so the first call has already timed
        // out when its result arrives.
        FakeServer::Welcome(fd);
        rpc::Frame first;
        rpc::Frame second;
        if (!FakeServer::Read(fd, first) || !FakeServer::Read(fd, second)) {
            return;
        }
        // Both answers arrive only after the first call gave up.
        FakeServer::Send(fd, rpc::EncodeFrame(rpc::FrameType::Result, first.requestId,
                                              rpc::EncodeResult({Variant("first"), {}})));
        FakeServer::Send(fd, rpc::EncodeFrame(rpc::FrameType::Result, second.requestId,
                                              rpc::EncodeResult({Variant("second"), {}})));
        FakeServer::Linger(fd);
    });
    TSocketConnection connection;
    Configure(connection, server.Port());
    const Variant appServer = connection.AppServer();
    // The first call times out after 400 ms, and the connection stays usable for the next call.
    EXPECT_THROW(appServer.Call("First"), ESocketTimeout);
    // The late result for First reaches the socket before Second's result. Second gets "second",
    // so replies are matched to calls by request id, not by arrival order.
    EXPECT_EQ(appServer.Call("Second").AsString(), "second");
}

TEST(SocketConnectionTest, AProxyKeptAfterCloseSaysItIsNotConnected) {
    FakeServer server([](int fd) {
        FakeServer::Welcome(fd);
        FakeServer::Linger(fd);
    });
    TSocketConnection connection;
    Configure(connection, server.Port());
    // The proxy Variant is kept past Close.
    const Variant appServer = connection.AppServer();
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    try {
        appServer.Call("Echo", {1});
        FAIL() << "called through a closed connection";
    } catch (const ESocketError& error) {
        EXPECT_NE(error.Message().find("Not connected"), std::string::npos) << error.Message();
    }
}

// ---- Local mode and the client data set ----------------------------------------------------

// A scheme provider as a server object offers it, in process.
class SchemeServer : public TAutoObject {
public:
    SchemeServer() : TAutoObject("Test.SchemeServer") {
        // Four rows of name, creator, program and date. Rows 0 and 2 share a name, and rows 0 and
        // 1 share creator and program, so sorting and partial keys have ties to break.
        rows_ = {
            Row("月报", "004", "QMER04", "20240105"),
            Row("周报", "004", "QMER04", "20240210"),
            Row("月报", "001", "QMER04", "20231201"),
            Row("年报", "004", "QMER05", "20240301"),
        };
        // Returns a two-element array: the field names, then an array of rows, each row an array
        // of four values.
        AddMethod("AS_GetRecords", 1, [this](std::span<Variant> args) {
            CheckProvider(args[0]);
            std::vector<Variant> rows;
            for (const auto& row : rows_) {
                rows.push_back(VarArrayOf(row));
            }
            return VarArrayOf({VarArrayOf({"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE"}),
                               VarArrayOf(rows)});
        });
        // args[1][0] is read as an old row and a new row, and the first stored row equal to the
        // old one is replaced by the new one's elements. An empty string means the change was
        // applied; any other text is a refusal, which Post raises as an EDatabaseError.
        AddMethod("AS_ApplyUpdates", 2, [this](std::span<Variant> args) -> Variant {
            CheckProvider(args[0]);
            // Counted before the refusal check, so refused posts count too.
            ++applyCalls;
            if (!refusal.empty()) {
                return refusal;
            }
            const Variant& change = args[1][0];
            for (auto& row : rows_) {
                if (VarArrayOf(row) == change[0]) {
                    row = change[1].ArrayData()->Elements();
                    return "";
                }
            }
            return "row not found";
        });
    }

    // Changes a row on the server only, as another client would; the data set sees it after
    // Refresh.
    void Rename(std::size_t row, const char* name) { rows_[row][0] = name; }

    std::string refusal;
    int applyCalls = 0;

private:
    static std::vector<Variant> Row(const char* name, const char* user, const char* program,
                                    const char* date) {
        return {Variant(name), Variant(user), Variant(program), Variant(date)};
    }
    // Both methods refuse any provider name other than pvdConSave with an EOleError.
    static void CheckProvider(const Variant& name) {
        if (name.AsString() != "pvdConSave") {
            throw EOleError("No provider '" + name.AsString() + "'");
        }
    }

    std::vector<std::vector<Variant>> rows_;
};

class LocalDataSetTest : public ::testing::Test {
protected:
    // SetAppServer installs the object in process and puts the connection in local mode, so no
    // FakeServer is needed. The index lists three fields separated by semicolons.
    void SetUp() override {
        server_ = new SchemeServer;
        object_ = DispatchPtr(server_);
        connection_.SetAddress("127.0.0.1");
        connection_.SetServerName("Test.SchemeServer");
        connection_.SetAppServer(Variant(object_));
        data_.SetRemoteServer(&connection_);
        data_.SetProviderName("pvdConSave");
        data_.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    }

    // Walks every record in the current order. Field names match without regard to case, as
    // "creator" shows.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (data_.First(); !data_.Eof(); data_.Next()) {
            names.push_back(data_.FieldByName("NCONDITION").AsString() + "/" +
                            data_.FieldByName("creator").AsString());
        }
        return names;
    }

    // server_ lets tests set refusal and read applyCalls on the same object that object_ holds and
    // the connection calls.
    SchemeServer* server_ = nullptr;
    DispatchPtr object_;
    TSocketConnection connection_;
    TClientDataSet data_;
};

TEST_F(LocalDataSetTest, ReadsTheProviderThroughTheInstalledServerObject) {
    EXPECT_TRUE(connection_.IsLocal());
    EXPECT_FALSE(connection_.Connected()); // no socket in local mode
    EXPECT_EQ(connection_.ServerClass(), "Test.SchemeServer");
    data_.Open();
    EXPECT_EQ(data_.RecordCount(), 4);
    EXPECT_EQ(data_.FieldCount(), 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"月报/004", "周报/004", "月报/001", "年报/004"}));

    // IndexName keeps the spelling given, while the index itself is found without regard to case.
    data_.SetIndexName("index1");
    EXPECT_EQ(data_.IndexName(), "index1");
    // Ordered by name (code points), then creator.
    EXPECT_EQ(Names(), (std::vector<std::string>{"周报/004", "年报/004", "月报/001", "月报/004"}));

    // FindKey takes values in the index's field order and moves to the matching row.
    EXPECT_TRUE(data_.FindKey({"月报", "004", "QMER04"}));
    EXPECT_EQ(data_.FieldByName("CREATE_DATE").AsString(), "20240105");
    EXPECT_FALSE(data_.FindKey({"月报", "004", "QMER99"}));
    EXPECT_EQ(data_.FieldByName("CREATE_DATE").AsString(), "20240105"); // did not move
    // With several fields, Locate takes their values as one array.
    EXPECT_TRUE(
        data_.Locate("NCONDITION;CREATOR;PROGRAMME", VarArrayOf({"年报", "004", "QMER05"})));
    EXPECT_EQ(data_.FieldByName("CREATE_DATE").AsString(), "20240301");
    EXPECT_TRUE(data_.Locate("CREATE_DATE", "20231201")); // a field off the index
    EXPECT_EQ(data_.FieldByName("CREATOR").AsString(), "001");
    EXPECT_FALSE(data_.Locate("CREATE_DATE", "19990101"));

    try {
        data_.FieldByName("NOPE");
        FAIL() << "found a field that does not exist";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(error.Message().find("'NOPE'"), std::string::npos);
    }
    // No index of that name was added.
    EXPECT_THROW(data_.SetIndexName("Index2"), EDatabaseError);
}

TEST_F(LocalDataSetTest, PostAppliesThroughTheProviderAndARefusalKeepsTheEdit) {
    data_.Open();
    data_.SetIndexName("Index1");
    ASSERT_TRUE(data_.FindKey({"周报", "004", "QMER04"}));
    EXPECT_THROW(data_.FieldByName("NCONDITION").SetAsString("x"), EDatabaseError); // browsing

    data_.Edit();
    data_.FieldByName("NCONDITION").SetAsString("旬报");
    EXPECT_EQ(data_.FieldByName("NCONDITION").AsString(), "旬报"); // the edit is visible
    // Post sends one change to AS_ApplyUpdates. On success the row keeps its new value and moves
    // to its new place in Index1.
    data_.Post();
    EXPECT_EQ(server_->applyCalls, 1);
    EXPECT_EQ(data_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(data_.FieldByName("NCONDITION").AsString(), "旬报"); // stays on the moved row
    EXPECT_FALSE(data_.FindKey({"周报", "004", "QMER04"}));
    EXPECT_TRUE(data_.FindKey({"旬报", "004", "QMER04"}));

    // From here on, every apply is refused with this text.
    server_->refusal = "scheme name in use";
    data_.Edit();
    data_.FieldByName("NCONDITION").SetAsString("月报");
    try {
        data_.Post();
        FAIL() << "a refused post was taken";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(error.Message().find("scheme name in use"), std::string::npos);
    }
    // A refused Post leaves the record in edit, and Cancel then restores the value last applied.
    EXPECT_EQ(data_.State(), TDataSetState::dsEdit);
    data_.Cancel();
    EXPECT_EQ(data_.FieldByName("NCONDITION").AsString(), "旬报");

    // Another client's change shows after a refresh, which keeps the current row.
    server_->Rename(2, "季报");
    // A key holding only its first field positions on the row to keep.
    ASSERT_TRUE(data_.FindKey({"旬报"}));
    data_.Refresh();
    EXPECT_EQ(data_.FieldByName("NCONDITION").AsString(), "旬报");
    // Row 2 of the server's list now shows under its new name.
    EXPECT_TRUE(data_.FindKey({"季报", "001"}));
}

TEST_F(LocalDataSetTest, MisuseIsToldNotCrashed) {
    // Before Open the data set has no records, and moving or reading a field is refused.
    EXPECT_EQ(data_.RecordCount(), 0);
    EXPECT_THROW(data_.Next(), EDatabaseError);
    EXPECT_THROW(data_.FieldByName("NCONDITION").Value(), EDatabaseError);
    data_.SetProviderName("pvdOther");
    EXPECT_THROW(data_.Open(), EOleError); // the server object's own error passes through
    EXPECT_FALSE(data_.Active());

    TClientDataSet unbound;
    unbound.SetProviderName("pvdConSave");
    // A data set with no remote server cannot open.
    EXPECT_THROW(unbound.Open(), EDatabaseError);

    // A value that is not an object cannot be installed as the application server.
    EXPECT_THROW(connection_.SetAppServer(Variant(3)), EOleError);
    connection_.Close(); // drops the in-process object too
    EXPECT_FALSE(connection_.IsLocal());
}

} // namespace

// The scheme provider as a report form's client data set reads it: through the connection's
// AppServer, both with the report counter created in process (local mode) and served by the
// application server over the socket protocol.
#include "ClientDataSet.h"
#include "DateUtils.h"
#include "Dispatch.h"
#include "RpcServer.h"
#include "SocketConnection.h"
#include "core_test_support.h"
#include "counter_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// kProgId serves three roles: it is the server name set on the connection, the class created in
// process in local mode, and the only object the RPC server offers in remote mode. registry_
// installs kRegistry under HKEY_CLASSES_ROOT for each test, with the library named for that class.
constexpr const char* kProgId = "ReportCounterS.dmReportCounter";
constexpr const char* kRegistry = "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
                                  "Library=ReportCounterS.dll\n";

enum class Mode { Local, Remote };

// Each test runs once per Mode. Members are built in declaration order, so the temporary directory
// and STEWARD_SERVER_DB pointing into it exist before SetUp creates any server object, and
// TearDown runs before they are undone.
class CounterProviderTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        connection_.SetServerName(kProgId);
        // Local mode has no server and no Open: the AppServer is the in-process object itself, and
        // server_ stays null.
        if (GetParam() == Mode::Local) {
            connection_.SetAddress("127.0.0.1");
            connection_.SetAppServer(CreateOleObject(kProgId));
            return;
        }
        // Port 0 lets the system pick a free port, and the connection takes the real one from
        // Port() after Listen and Start, so parallel test runs do not collide.
        RpcServerOptions options;
        options.port = 0;
        options.serverObjects = {kProgId};
        options.workers = 2;
        server_ = std::make_unique<TRpcServer>(options);
        server_->Listen();
        server_->Start();
        connection_.SetAddress("127.0.0.1");
        connection_.SetPort(server_->Port());
        connection_.Open();
    }
    // The connection is closed first, then the server is stopped; in local mode only the close
    // runs because server_ is null.
    void TearDown() override {
        connection_.Close();
        if (server_) {
            server_->Stop();
        }
    }

    coretest::TempDir dir_;
    // This depends on dir_ being declared above it, since its value is a path inside that
    // directory.
    coretest::ScopedEnv db_{"STEWARD_SERVER_DB", (dir_.Path() / "server.db").string()};
    coretest::ScopedRegistry registry_{kRegistry};
    std::unique_ptr<TRpcServer> server_;
    TSocketConnection connection_;
};

// Builds the three-part scheme key (name, user 796, program QMER04) that ChangeConName takes for
// both the old and the new name; the name is sent as an OLE string like the inserted rows.
Variant Key(const char* name) {
    return VarArrayOf({Variant::OleStr(name), "796", "QMER04"});
}

TEST_P(CounterProviderTest, TheFormsDataSetListsFindsAndRenamesSchemes) {
    const Variant server = connection_.AppServer();
    for (const char* name : {"季报", "月报"}) {
        // InsertConTable takes one array: the name, user, date, program, style list, the values
        // text (here the name plus CRLF) and a false flag. An empty string in reply means the row
        // was stored.
        ASSERT_EQ(server
                      .Call("InsertConTable",
                            {VarArrayOf({Variant::OleStr(name), "796", "20040305", "QMER04",
                                         "sp01.style;", Variant::OleStr(std::string(name) + "\r\n"),
                                         false})})
                      .AsString(),
                  "");
    }
    // The reply of LoadTable is not checked; the data set is opened only after it.
    server.Call("LoadTable", {VarArrayOf({"796", "QMER04"})});

    TClientDataSet data;
    data.SetRemoteServer(&connection_);
    data.SetProviderName("pvdConSave");
    // The index columns are name, creator and program, so each FindKey below passes its three
    // values in that order, the same order Key uses.
    data.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    data.SetIndexName("Index1");
    data.Open();
    ASSERT_EQ(data.RecordCount(), 2);
    ASSERT_TRUE(data.FindKey({Variant::OleStr("月报"), "796", "QMER04"}));
    // The values text comes back exactly as inserted, with its CRLF kept.
    EXPECT_EQ(data.FieldByName("VCONDITION").AsString(), "月报\r\n");
    EXPECT_EQ(data.FieldByName("CREATE_DATE").AsString(), "20040305");

    // The form's rename: ChangeConName, then the loaded row is edited and posted.
    ASSERT_EQ(server.Call("ChangeConName", {Key("月报"), Key("年报")}).AsString(), "");
    // ChangeConName has already renamed the stored scheme, but the row loaded in the data set
    // still carries the old name, so it is edited to the new name and posted to match.
    data.Edit();
    data.FieldByName("NCONDITION").SetAsString("年报");
    data.Post();
    // Refresh reads the rows from the provider again, so the finds below see the server's state
    // rather than the cached rows.
    data.Refresh();
    EXPECT_TRUE(data.FindKey({Variant::OleStr("年报"), "796", "QMER04"}));
    EXPECT_FALSE(data.FindKey({Variant::OleStr("月报"), "796", "QMER04"}));

    // A post that would take another scheme's name is refused and the row stays as it was.
    ASSERT_TRUE(data.FindKey({Variant::OleStr("季报"), "796", "QMER04"}));
    data.Edit();
    data.FieldByName("NCONDITION").SetAsString("年报");
    // The new name now belongs to the renamed scheme, so posting it on the other row must raise
    // EDatabaseError.
    EXPECT_THROW(data.Post(), EDatabaseError);
    // Cancel drops the refused edit. After the refresh both rows are still there, neither lost nor
    // duplicated.
    data.Cancel();
    data.Refresh();
    EXPECT_EQ(data.RecordCount(), 2);
}

TEST_P(CounterProviderTest, AJobArrayArrivesWholeAndErrorsStayWithTheirConnection) {
    const Variant server = connection_.AppServer();
    // The job repeats weekly on Monday ({1, {"1", 1}}), starting 20040305, with a range of kind 1
    // and count "12" (the schedule tests use kind 1 for a run count).
    const Variant job = countertest::RepeatingJob(VarArrayOf({1, VarArrayOf({"1", 1})}),
                                                  VarArrayOf({"20040305", 1, "12"}));
    const std::string number = server.Call("Request", {job}).AsString();
    // A job number has 18 characters, matching the store tests' pattern of "20", 12 digits and 4
    // digits. If the request fails, the server's ErrorDescript is printed.
    EXPECT_EQ(number.size(), 18u) << server.Get("ErrorDescript").AsString();

    Variant broken = countertest::PlainJob();
    // Element 3 of the environment is the condition count. Raising it to 5, while only two
    // descriptions are sent, makes the request fail.
    broken[0][3] = 5;
    // A failed request returns the text "ERROR"; the reason is read afterwards from ErrorDescript
    // on the same server object.
    EXPECT_EQ(server.Call("Request", {broken}).AsString(), "ERROR");
    EXPECT_NE(server.Get("ErrorDescript").AsString().find("description section"),
              std::string::npos);
}

// The name generator gives the two instances readable suffixes instead of numbers.
INSTANTIATE_TEST_SUITE_P(LocalAndRemote, CounterProviderTest,
                         ::testing::Values(Mode::Local, Mode::Remote), [](const auto& info) {
                             return info.param == Mode::Local ? "Local" : "Remote";
                         });

} // namespace

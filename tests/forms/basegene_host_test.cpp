// What the host and the server hand the started form later: host data of every shape, the
// user-rights record, showing and the system page, the host window repainted on moves, and
// the application server reached over the socket protocol, refused or absent.
#include "ComCtrls.h"
#include "Mask.h"
#include "RpcServer.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "form_test_support.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace formtest;

// The \x03 terminator that ends each element of the data-scope text.
const std::string kSep{"\x03"};

// The fixture starts the form, then puts controls of several kinds on page tsOption1 under the
// names the host data uses. pnlBox is a panel, the control the cases treat as having no value.
// Counting btnOk clicks shows when host data triggers an automatic OK.
class HostDataTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // ASSERT stops the test when the form did not start, before form_ is used.
        ASSERT_EQ(Start(), 0);
        form_ = Form();
        auto* page = dyn<TWinControl>(form_->FindComponent("tsOption1"));
        auto add = [&](TControl* control, const char* name) {
            control->SetName(name);
            control->SetParent(page);
        };
        add(new TCheckBox(form_), "chkAll");
        add(new TComboBox(form_), "cboKind");
        add(new TMemo(form_), "meNote");
        add(new TSelectPanel(form_), "sp01");
        add(new TPanel(form_), "pnlBox");
        dyn<TControl>(form_->FindComponent("btnOk"))->OnClick = [this](TObject*) { ++okClicks_; };
    }
    // A by-name request naming these controls, with a datum each.
    static Variant ByName(std::initializer_list<const char*> names, bool byName = true) {
        std::vector<Variant> entries, data;
        for (const char* name : names) {
            entries.push_back(VarArrayOf({"caption", name}));
            data.push_back(Variant("value"));
        }
        return VarArrayOf({byName, VarArrayOf({VarArrayOf(entries), VarArrayOf(data)})});
    }
    TfrmQmeTst* form_ = nullptr;
    int okClicks_ = 0;
};

// Payloads of every shape through SendData and SendTypedData: the host gets its result,
// the form takes what it can and never fails.
TEST_F(HostDataTest, PayloadsOfEveryShape) {
    // Names the four added controls plus edPrintDate from the system page.
    const Variant valid = ByName({"chkAll", "cboKind", "meNote", "sp01", "edPrintDate"});
    struct Case {
        const char* name;
        Variant payload;
        bool notice, autoOk;
        int clicks;
        std::vector<int> commands;
        std::string codes;
    };
    // Reading the table: with a well-formed request, mode 1 sets AutoOk and clicks OK, and mode 2
    // sets AutoOk without a click. Modes 3 and 4 add their number to commands. Modes 2 to 4 turn
    // the submit notice off even when the request is bad. Any malformed by-name request raises the
    // single warning "W;000014; ", while a by-position request is ignored without a message.
    const Case cases[] = {
        {"empty", Variant(), true, false, 0, {}, ""},
        {"null", Variant(VarNullValue), true, false, 0, {}, ""},
        {"number", Variant(5), true, false, 0, {}, ""},
        {"empty array", VarArrayCreate({0, -1}, varVariant), true, false, 0, {}, ""},
        {"mode only", VarArrayOf({2}), false, false, 0, {}, ""},
        {"request not an array", VarArrayOf({1, "x"}), true, false, 0, {}, ""},
        {"request without values", VarArrayOf({1, VarArrayOf({true})}), true, false, 0, {}, ""},
        {"values empty",
         VarArrayOf({1, VarArrayOf({true, VarArrayCreate({0, -1}, varVariant)})}),
         true,
         false,
         0,
         {},
         ""},
        {"mode 0 valid", VarArrayOf({0, valid}), true, false, 0, {}, ""},
        {"mode 1 valid", VarArrayOf({1, valid}), true, true, 1, {}, ""},
        {"mode 2 valid", VarArrayOf({2, valid}), false, true, 1, {}, ""},
        {"mode 3 valid", VarArrayOf({3, valid}), false, true, 0, {3}, ""},
        {"mode 4 valid", VarArrayOf({4, valid}), false, true, 0, {4}, ""},
        {"mode not a number", VarArrayOf({"abc", valid}), true, false, 0, {}, ""},
        {"missing control",
         VarArrayOf({1, ByName({"chkAll", "edNowhere"})}),
         true,
         false,
         0,
         {},
         "W;000014; "},
        {"control without a value",
         VarArrayOf({1, ByName({"pnlBox"})}),
         true,
         false,
         0,
         {},
         "W;000014; "},
        {"mode 4 refused", VarArrayOf({4, ByName({"pnlBox"})}), false, false, 0, {}, "W;000014; "},
        {"names not pairs",
         VarArrayOf({1, VarArrayOf({true, VarArrayOf({VarArrayOf({"x"}), 1})})}),
         true,
         false,
         0,
         {},
         "W;000014; "},
        {"names not an array",
         VarArrayOf({1, VarArrayOf({true, VarArrayOf({"chkAll", 1})})}),
         true,
         false,
         0,
         {},
         "W;000014; "},
        {"flag not a truth value",
         VarArrayOf({1, VarArrayOf({VarArrayOf({1}), VarArrayOf({VarArrayOf({}), 1})})}),
         true,
         false,
         0,
         {},
         "W;000014; "},
        // By position: no form of the module accepts it, silently.
        {"by position", VarArrayOf({1, ByName({"chkAll"}, false)}), true, false, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no message codes, no commands, no dialogs and no clicks, so its
        // expectations see only its own payload.
        form_->AddMessage("");
        form_->commands.clear();
        dialogs_.clear();
        okClicks_ = 0;
        // Type 5 returns 0 to the host for every payload shape; the form absorbs the failures.
        EXPECT_EQ(Controller().SendTypedData(5, 0, c.payload), 0);
        EXPECT_EQ(form_->NoticeOnSubmit(), c.notice);
        EXPECT_EQ(form_->AutoOk(), c.autoOk);
        EXPECT_EQ(okClicks_, c.clicks);
        EXPECT_EQ(form_->commands, c.commands);
        EXPECT_EQ(form_->MessageCodes(), c.codes);
        // A dialog appears exactly when a message code was raised.
        EXPECT_EQ(dialogs_.size(), c.codes.empty() ? 0u : 1u);
        // HostData holds the payload whenever one was sent; an empty payload leaves it empty.
        EXPECT_EQ(VarIsEmpty(form_->HostData()), VarIsEmpty(c.payload));
        // The same payload through SendData, as element 1 of the host's array.
        form_->AddMessage("");
        // SendData must reach the same AutoOk result as SendTypedData.
        EXPECT_EQ(Controller().SendData(VarArrayOf({0, c.payload})), 0);
        EXPECT_EQ(form_->AutoOk(), c.autoOk);
    }
    // Type 7 is rejected with -1, as is a SendData argument that is not an array or has no element
    // 1.
    EXPECT_EQ(Controller().SendTypedData(7, 0, VarArrayOf({1, valid})), -1);
    EXPECT_EQ(Controller().SendData(Variant("no array")), -1);
    EXPECT_EQ(Controller().SendData(VarArrayOf({0})), -1);
}

// Accepting host data, here mode 0 naming a known control, clears both the codes and the texts of
// earlier messages.
TEST_F(HostDataTest, AcceptedHostDataClearsEarlierMessages) {
    form_->AddErrorText("earlier");
    Controller().SendTypedData(9, 0, VarArrayOf({0, ByName({"meNote"})}));
    EXPECT_EQ(form_->MessageCodes(), "");
    EXPECT_EQ(form_->MessageTexts(), "");
}

TEST_F(HostDataTest, TheUserRightsRecord) {
    // Builds the six-element rights record: element 1 holds the comma-separated fields, element 4
    // the prefix, and element 5 a list that starts with its item count.
    auto record = [](const Variant& fields, const Variant& list, const Variant& prefix = "DEPT") {
        return VarArrayOf({Variant(), fields, "", "", prefix, list});
    };
    const Variant twoItems = VarArrayOf({2, "A01", "B02"});
    struct Case {
        const char* name;
        Variant record;
        bool a, b;
        std::string scope;
        bool applied;
    };
    // Flags A and B come from the 7th and 8th characters of the fourth field: in "xxxxxxYY" both
    // are 'Y'. A seven-character field sets A only, and a missing field sets neither. The scope is
    // the prefix, the count and then the items, each followed by kSep. A record that is short, not
    // an array, counts more items than it has, or has a non-array list is rejected with "E;-1; "
    // and no applied call.
    const Case cases[] = {
        {"both", record("Y,Y,Y,xxxxxxYY,Y,Y", twoItems), true, true,
         "DEPT" + kSep + "2" + kSep + "A01" + kSep + "B02" + kSep, true},
        {"seven characters", record("Y,Y,Y,xxxxxxY,Y,Y", twoItems), true, false,
         "DEPT" + kSep + "2" + kSep + "A01" + kSep + "B02" + kSep, true},
        {"refused", record("Y,Y,Y,xxxxxxNN,Y,Y", VarArrayOf({0})), false, false,
         "DEPT" + kSep + "0" + kSep, true},
        {"only B", record(",,,      NY,,", VarArrayOf({0}), ""), false, true, kSep + "0" + kSep,
         true},
        {"three fields", record("Y,Y,Y", VarArrayOf({0})), false, false, "DEPT" + kSep + "0" + kSep,
         true},
        {"too short", VarArrayOf({Variant(), "Y,Y,Y,YYYYYYYY,Y,Y"}), false, false, "", false},
        {"no array", Variant("Y,Y,Y,YYYYYYYY,Y,Y"), false, false, "", false},
        {"count beyond the items", record("Y,Y,Y,YYYYYYYY,Y,Y", VarArrayOf({3, "A"})), false, false,
         "", false},
        {"list not an array", record("Y,Y,Y,YYYYYYYY,Y,Y", Variant(2)), false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form_->AddMessage("");
        form_->rightsAppliedCalls = 0;
        form_->ApplyRightsRecord(c.record);
        EXPECT_EQ(form_->RightsFlagA(), c.a);
        EXPECT_EQ(form_->RightsFlagB(), c.b);
        EXPECT_EQ(Utf16ToUtf8(form_->DataScope()), c.scope);
        EXPECT_EQ(form_->rightsAppliedCalls, c.applied ? 1 : 0);
        EXPECT_EQ(form_->MessageCodes(), c.applied ? "" : "E;-1; ");
    }
}

// The record the report counter gives for each demo user, as the option form takes it.
TEST_F(HostDataTest, RightsFromTheReportCounter) {
    struct Case {
        const char* user;
        bool a, b;
        std::string scope;
    };
    const Case cases[] = {
        {"796", true, true, kSep + "0" + kSep},
        {"002", true, false, "DEPT" + kSep + "2" + kSep + "D04" + kSep + "D05" + kSep},
        {"003", false, false, "DEPT" + kSep + "1" + kSep + "D05" + kSep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const Variant record =
            form_->ServerObject().Call("GetPower", {VarArrayOf({kCompany, c.user, "QMER04", ""})});
        form_->ApplyRightsRecord(record);
        EXPECT_EQ(form_->RightsFlagA(), c.a);
        EXPECT_EQ(form_->RightsFlagB(), c.b);
        EXPECT_EQ(Utf16ToUtf8(form_->DataScope()), c.scope);
        EXPECT_EQ(form_->MessageCodes(), "");
    }
}

TEST_F(HostDataTest, SystemDataQueriesGoToTheCompany) {
    Variant rows;
    // simplesql takes [statement, column] and fills rows with an array of rows, so rows[0][0] is
    // the first row's first value.
    form_->QuerySystemData(
        "simplesql", VarArrayOf({"SELECT MB002 FROM ADMMB WHERE MB001 = 'QMETST'", "MB002"}), rows);
    ASSERT_TRUE(VarIsArray(rows));
    EXPECT_EQ(rows[0][0].AsString(), kProgramName);

    // Without the system data service the answer is empty.
    service_ = Variant(MakeDispatch<TAutoObject>("Test.Empty"));
    controller_.reset();
    ASSERT_EQ(Start(), -1); // no VersionType either
    Form()->QuerySystemData("SIMPLESQL", VarArrayOf({"SELECT 1", "1"}), rows);
    EXPECT_TRUE(VarIsEmpty(rows));
}

// Showing selects page 0 and focuses chkAll, the first added control. The system page is laid out
// on its first activation: the form grows from 200x80 to at least 315x110, the label and date
// field move to fixed positions, and the font size becomes 9.
TEST_F(HostDataTest, ShowingActivatesTheFirstPageAndTheSystemPageIsArrangedOnce) {
    auto* pages = dyn<TPageControl>(form_->FindComponent("pgOption"));
    auto* system = dyn<TTabSheet>(form_->FindComponent("tsOption2"));
    Controller().SetVisible(1);
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    ASSERT_NE(form_->ActiveControl(), nullptr);
    EXPECT_EQ(form_->ActiveControl()->Name(), "chkAll");
    EXPECT_FALSE(form_->SystemPagePrepared());

    form_->SetBounds(form_->Left(), form_->Top(), 200, 80);
    pages->SetActivePage(system);
    EXPECT_TRUE(form_->SystemPagePrepared());
    EXPECT_GE(form_->Width(), 315);
    EXPECT_GE(form_->Height(), 110);
    auto* label = dyn<TControl>(form_->FindComponent("lblToday"));
    auto* date = dyn<TControl>(form_->FindComponent("edPrintDate"));
    EXPECT_EQ(label->Left(), 8);
    EXPECT_EQ(label->Top(), 12);
    EXPECT_EQ(date->Left(), 60);
    EXPECT_EQ(date->Top(), 8);
    EXPECT_EQ(date->Width(), 85);
    EXPECT_EQ(system->Font()->Size(), 9);

    // Arranged once: a later visit leaves what the user or a descendant changed.
    date->SetLeft(70);
    pages->SetActivePageIndex(0);
    pages->SetActivePage(system);
    EXPECT_EQ(date->Left(), 70);
}

// Counts the host window's paint events.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false so every event still reaches the widget; the filter only counts paints.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

using HostWindowTest = FormTest;

TEST_F(HostWindowTest, MovingOrResizingTheFormRepaintsTheHostWindow) {
    const std::unique_ptr<TForm> host(Create<TForm>(nullptr));
    host->SetBounds(0, 0, 300, 200);
    host->Show();
    PaintCounter counter;
    host->Widget()->installEventFilter(&counter);
    // With the host window's handle in the start parameters, each move or resize of the form must
    // repaint the host at least once. The count is reset after showing, so paints caused by
    // showing are not counted.
    ASSERT_EQ(Start(HostParameters(static_cast<std::int32_t>(host->Handle()))), 0);
    TfrmQmeTst* form = Form();
    EXPECT_EQ(form->HostWindowHandle(), static_cast<std::int32_t>(host->Handle()));
    form->Show();
    ProcessMessages();
    counter.paints = 0;
    form->SetLeft(form->Left() + 20);
    ProcessMessages();
    EXPECT_GE(counter.paints, 1);
    counter.paints = 0;
    form->SetWidth(form->Width() + 30);
    ProcessMessages();
    EXPECT_GE(counter.paints, 1);

    // No host window, or a number that is no window: nothing to repaint, nothing fails.
    for (const Variant& params :
         {VarArrayOf({kUser, kCompany, kCompany, 0, 1}), HostParameters(0x7ffffff0)}) {
        controller_.reset();
        ASSERT_EQ(Start(params), 0);
        Form()->Show();
        ProcessMessages();
        counter.paints = 0;
        Form()->SetLeft(Form()->Left() + 20);
        Form()->SetHeight(Form()->Height() + 20);
        ProcessMessages();
        EXPECT_EQ(counter.paints, 0);
    }
    // Releasing the controller frees the started form while the host window still exists.
    controller_.reset();
}

// ---- The application server over the socket protocol ----------------------------------

// A port on which nothing listens.
int ClosedPort() {
    // Binds to port 0 to obtain a free loopback port number, then closes the socket so that
    // nothing listens on it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    close(fd);
    return ntohs(addr.sin_port);
}

class RemoteServerTest : public FormTest {
protected:
    // Starts an RPC server on a free port, serving the given object names with two workers. It
    // then points the client ini at it through "localhost".
    void Serve(std::vector<std::string> objects) {
        RpcServerOptions options;
        options.port = 0;
        options.serverObjects = std::move(objects);
        options.workers = 2;
        server_ = std::make_unique<TRpcServer>(options);
        server_->Listen();
        server_->Start();
        // "localhost" is not the local address: the form goes through the socket.
        install_->WriteClientIni(
            "ComputerName=localhost\nServerPort=" + std::to_string(server_->Port()) + "\n");
    }
    // The form's teardown runs before the server stops, so the form disconnects from a server that
    // is still running.
    void TearDown() override {
        FormTest::TearDown();
        if (server_)
            server_->Stop();
    }
    std::unique_ptr<TRpcServer> server_;
};

TEST_F(RemoteServerTest, TheFormWorksThroughTheServerAndDisconnectsWhenItGoes) {
    // The connection's address and port come from the ini. One connection exists while the form
    // lives. After FreeForm it must close, polled for up to 5 s (500 × 10 ms).
    Serve({kCounterProgId});
    ASSERT_EQ(Start(), 0) << Form()->MessageTexts();
    TfrmQmeTst* form = Form();
    EXPECT_FALSE(form->LocalMode());
    EXPECT_EQ(form->MainMidas()->Address(), "localhost");
    EXPECT_EQ(form->MainMidas()->Port(), server_->Port());
    EXPECT_NO_THROW(form->ServerObject().Call("LoadTable", {VarArrayOf({kUser, kProgram})}));
    EXPECT_EQ(server_->ConnectionCount(), 1u);
    Controller().FreeForm();
    for (int i = 0; i < 500 && server_->ConnectionCount() != 0; ++i)
        usleep(10'000);
    EXPECT_EQ(server_->ConnectionCount(), 0u);
}

// Every way the server link fails: "E;000006" is shown, the host gets -1 and the form
// closes itself; a raised reason is kept as "E;-1" before it.
TEST_F(RemoteServerTest, AServerThatRefusesOrIsAbsent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string codes;
    };
    // Only an empty server name gives "E;000006" alone. Every other case first records the raised
    // reason as "E;-1".
    const Case cases[] = {
        {"no server name", [] { Script().serverName = ""; }, "E;000006; "},
        {"unknown class in process", [] { Script().serverName = "NoSuch.Server"; },
         "E;-1; E;000006; "},
        {"nobody listening",
         [this] {
             install_->WriteClientIni(
                 "ComputerName=localhost\nServerPort=" + std::to_string(ClosedPort()) + "\n");
         },
         "E;-1; E;000006; "},
        {"class not served", [this] { Serve({"Other.Server"}); }, "E;-1; E;000006; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: the old controller is released and its queued messages run, the
        // script and records are reset, and a default ini is written that arrange may then
        // override.
        controller_.reset();
        ProcessMessages();
        Script() = {};
        dialogs_.clear();
        events_.clear();
        install_->WriteClientIni("ComputerName=127.0.0.1\nServerPort=211\n");
        c.arrange();
        EXPECT_EQ(Start(), -1);
        EXPECT_EQ(Form()->MessageCodes(), c.codes);
        EXPECT_TRUE(VarIsEmpty(Form()->ServerObject()));
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0].text, "无法连接应用服务器, 请检查服务器设置!");
        EXPECT_EQ(dialogs_[0].kind, mtError);
        // Running queued messages lets the form's self-close take effect, after which the
        // controller reports the form missing.
        ProcessMessages();
        EXPECT_TRUE(Controller().IsFormMissing());
        // Only the "class not served" case starts a server. Stopping and dropping it keeps it out
        // of later cases.
        if (server_) {
            server_->Stop();
            server_.reset();
        }
    }
}

} // namespace

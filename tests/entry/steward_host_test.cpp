// The client shell against real module libraries: options and program lists, the company's
// programs, opening TestModC.so with the host's service object and host data, the job
// record when the form goes, failing modules, and the windows answered through the modal
// seam.
#include "ComCtrls.h"
#include "DemoCompany.h"
#include "Dispatch.h"
#include "Library.h"
#include "Owned.h"
#include "ProgramCatalog.h"
#include "StdCtrls.h"
#include "StewardWindow.h"
#include "TypInfo.h"
#include "core_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using coretest::ScopedEnv;
using coretest::ScopedRegistry;
using coretest::TempDir;

// Fields are program code, caption and library stem; an empty stem makes LibraryFileFor use the
// code plus "C", as in NOSUCHC.so below.
const TProgramItem kTestModule{"TESTMOD", "Test module", "TestModC"};

std::string BinFolder() {
    // The module libraries are expected beside the test program, so the session's library folder
    // is the executable's folder with a trailing slash.
    return std::filesystem::path(ProgramFileName()).parent_path().string() + "/";
}

// The host service object: remembers whom the modules greeted, in which database.
class TTestService : public TAutoObject {
public:
    explicit TTestService(std::vector<std::string>* greeted)
        : TAutoObject("TavrinWorkCenter.Manager") {
        // Records "user@database", where db_ holds the last value written to DbName. The session
        // test expects "u1@db1", so the database name has to arrive before the greeting.
        AddMethod("Started", 1, [this, greeted](std::span<Variant> args) {
            greeted->push_back(args[0].AsString() + "@" + db_);
            return Variant();
        });
        // A write-only property: the null getter leaves nothing to read.
        AddProperty("DbName", nullptr, [this](const Variant& v) { db_ = v.AsString(); });
    }

private:
    std::string db_;
};

TCustomForm* FormOf(TDLLBaseController* controller) {
    // Maps the controller's window handle back to its form; dynamic_cast yields null when the
    // control found is not a TCustomForm.
    return dynamic_cast<TCustomForm*>(FindControl(controller->GetWindowHandle()));
}

// A client installation for the module forms, and the host service object registered by
// its ProgID in this process.
class StewardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("app/StewardC.ini", "[CodePage]\nUICodePage=936\nDBCodePage=936\n");
        registry_ = std::make_unique<ScopedRegistry>(
            "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + dir_.Path().string() +
            "/app/\n");
        // Registers a factory under the ProgID, so the session can create the service by name;
        // each creation gets a fresh object writing into greeted_.
        RegisterOleClass("TavrinWorkCenter.Manager",
                         [this] { return MakeDispatch<TTestService>(&greeted_); });
    }
    void TearDown() override {
        // Unregistering with nullptr stops later tests from creating objects that write into this
        // destroyed fixture.
        RegisterOleClass("TavrinWorkCenter.Manager", nullptr);
        Application->ProcessMessages();
    }

    TempDir dir_;
    ScopedEnv lang_{"LANG", "zh_CN.UTF-8"};
    ScopedEnv lcAll_{"LC_ALL", std::nullopt};
    std::unique_ptr<ScopedRegistry> registry_;
    std::vector<std::string> greeted_;
};

// ---- Options and program lists ---------------------------------------------------------

TEST(StewardOptionsTest, OptionsAndProgramListsParseOrAreRefused) {
    // Both "--name value" and "--name=value" are accepted. An unknown option, or a last option
    // with no value, throws EHostError, and hostData stays empty when --host-data is absent.
    const THostOptions o =
        ParseHostOptions({"--user", "796", "--company=SDTest60", "--database", "Demo", "--program",
                          "QMER04", "--host-data", "J1", "--programs", "A"});
    EXPECT_EQ(o.signIn.user, "796");
    EXPECT_EQ(o.signIn.company, "SDTest60");
    EXPECT_EQ(o.signIn.database, "Demo");
    EXPECT_EQ(o.program, "QMER04");
    EXPECT_EQ(o.hostData, "J1");
    EXPECT_EQ(o.programs, "A");
    EXPECT_FALSE(ParseHostOptions({}).hostData.has_value());
    EXPECT_THROW(ParseHostOptions({"--colour", "red"}), EHostError);
    EXPECT_THROW(ParseHostOptions({"--user"}), EHostError);

    // Items are split on commas and semicolons, trimmed, and empty items dropped, so this gives
    // two programs. "CODE=Stem" sets the library stem.
    const auto list = ParseProgramList(" QMER04 , TESTMOD=TestModC;;");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].code, "QMER04");
    EXPECT_EQ(THostSession::LibraryFileFor(list[0]), "QMER04C.so");
    EXPECT_EQ(THostSession::LibraryFileFor(list[1]), "TestModC.so");
    // Refused: an empty code, a parent-relative path, an absolute path, a leading dot, and an
    // empty stem.
    for (const char* bad : {"=TestModC", "X=../evil", "X=/tmp/evil", "X=.hidden", "X="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseProgramList(bad), EHostError);
    }
}

TEST(StewardCatalogTest, TheCompanysProgramsAreListedForItsUsersOnly) {
    TempDir dir;
    // The company folder comes from the environment. The demo data is read per {user, company,
    // database}, and its library stem for QMER04 is spelt Qmer04, unlike the code. An unknown user
    // or company throws.
    ScopedEnv companies("STEWARD_COMPANY_DIR", dir.Path().string());
    TDemoOptions demo;
    demo.entries = 10;
    GenerateDemoCompany(dir.Path(), demo);

    const auto programs = ReadCompanyPrograms({"796", "SDTest60", "SDTest60"});
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.front().code, "QMER04");
    EXPECT_EQ(THostSession::LibraryFileFor(programs.front()), "Qmer04C.so");
    EXPECT_THROW(ReadCompanyPrograms({"nobody", "SDTest60", "SDTest60"}), EHostError);
    EXPECT_THROW(ReadCompanyPrograms({"796", "Other", "Other"}), EHostError);
}

TEST(StewardCatalogTest, ThePackageFolderComesFromTheClientConfiguration) {
    TempDir dir;
    ScopedEnv lcAll("LC_ALL", std::nullopt);
    ScopedRegistry registry(
        "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + dir.Path().string() + "\n");
    // With no ini file the folder is ClientPath plus "C_PKG/". A [WorkDLLPath] main key replaces
    // it with that value and a trailing slash, and an empty registry gives "".
    EXPECT_EQ(ClientPackageFolder(), dir.Path().string() + "/C_PKG/");
    dir.Write("StewardC.ini", "[WorkDLLPath]\nmain=/opt/pkg\nmore=other\n");
    EXPECT_EQ(ClientPackageFolder(), "/opt/pkg/");
    ScopedRegistry none("");
    EXPECT_EQ(ClientPackageFolder(), "");
}

// ---- The session -----------------------------------------------------------------------

TEST_F(StewardTest, AProgramOpensWithTheServiceObjectAndItsOutcomeBecomesAJob) {
    // Sign-in {user, company, database} plus the library folder; Variant("J0815") is handed to the
    // module as host data when it opens.
    THostSession session({"u1", "c1", "db1"}, BinFolder());
    ASSERT_TRUE(session.OpenProgram(kTestModule, Variant("J0815")));
    TDLLBaseController* controller = session.Controller("TESTMOD");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetVisible(), -1);
    EXPECT_EQ(greeted_, std::vector<std::string>{"u1@db1"});
    Variant info;
    ASSERT_EQ(controller->GetInfo(info), 0);
    EXPECT_EQ(info[3].AsString(), BinFolder() + "TestModC.so");

    // Opening it again brings the same form forward.
    ASSERT_TRUE(session.OpenProgram(kTestModule));
    EXPECT_EQ(session.OpenCount(), 1);
    EXPECT_EQ(session.Controller("TESTMOD"), controller);

    // Once messages are pumped, the closed form leaves the session and becomes one job carrying
    // the result code, the host data as value, and a 19-character time stamp.
    FormOf(controller)->Close(); // the user closes the window
    Application->ProcessMessages();
    EXPECT_EQ(session.OpenCount(), 0);
    ASSERT_EQ(session.Jobs().size(), 1u);
    EXPECT_EQ(session.Jobs()[0].program, "TESTMOD");
    EXPECT_EQ(session.Jobs()[0].resultCode, kResultDone);
    EXPECT_EQ(session.Jobs()[0].resultValue, "J0815");
    EXPECT_EQ(session.Jobs()[0].when.size(), 19u);
}

TEST_F(StewardTest, ModulesThatFailLeaveTheSessionGoingOn) {
    struct Case {
        const char* user;
        TProgramItem program;
        const char* message;
    };
    // Covers a missing library, a library without GetController, a module that throws while
    // starting, and a library name with a path. Each is matched by a fragment of the EHostError
    // message.
    const Case cases[] = {
        {"u1", {"NOSUCH", "", ""}, "The program NOSUCH cannot be loaded from NOSUCHC.so: "},
        {"u1", {"GLYPHS", "", "TvResD5"}, "is not a report module (it has no GetController)"},
        {"raise", kTestModule, "The program TESTMOD failed to start: test module refuses"},
        {"u1", {"EVIL", "", "../TestModC"}, "names no plain library"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.program.code);
        THostSession session({test.user, "c1", "db1"}, BinFolder());
        try {
            session.OpenProgram(test.program);
            ADD_FAILURE() << "no error";
        } catch (const EHostError& e) {
            EXPECT_NE(e.Message().find(test.message), std::string::npos) << e.Message();
        }
        // Pumped before counting, so nothing queued by the failed attempt is still pending.
        Application->ProcessMessages();
        EXPECT_EQ(session.OpenCount(), 0);
        EXPECT_TRUE(session.Jobs().empty());
        // The same session must still open a module afterwards; the "raise" user is skipped
        // because the module would refuse it again.
        if (std::string(test.user) == "u1") {
            EXPECT_TRUE(session.OpenProgram(kTestModule));
        }
    }
}

TEST_F(StewardTest, EndingTheSessionFreesOpenFormsAndRecordsTheirJobs) {
    // Destroying a session with a form still open frees that form and reports its job through
    // OnJobFinished. finished lives outside the block so the callback can still write to it.
    std::vector<TJobRecord> finished;
    {
        THostSession session({"u1", "c1", "db1"}, BinFolder());
        session.OnJobFinished = [&](const TJobRecord& job) { finished.push_back(job); };
        ASSERT_TRUE(session.OpenProgram(kTestModule, Variant("J1")));
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].program, "TESTMOD");
    EXPECT_EQ(finished[0].resultValue, "J1");
}

// ---- Windows ---------------------------------------------------------------------------

std::string MessageOf(TCustomForm& dialog) {
    // Reads the dialog text from a label named Message. Without one it returns the dialog's class
    // name, so a failing expectation shows which window appeared.
    auto* label = dyn<TLabel>(dialog.FindComponent("Message"));
    return label ? label->Caption() : "(no message) " + dialog.ClassName();
}

TEST_F(StewardTest, TheWindowShowsFailuresAndListsFinishedJobs) {
    THostSession session({"u1", "c1", "db1"}, BinFolder());
    // The window lists two programs, one loadable and one whose library is absent.
    const TOwned<TfrmSteward> owned = MakeOwned<TfrmSteward>(
        nullptr, session, std::vector<TProgramItem>{kTestModule, {"NOSUCH", "", ""}});
    TfrmSteward* window = owned.get();
    EXPECT_EQ(window->ProgramList()->Items()->Count(), 2);

    std::vector<std::string> shown;
    {
        TModalHandlerScope answer([&](TCustomForm& dialog) {
            shown.push_back(MessageOf(dialog));
            return mrOk;
        });
        // Both calls return false and show an error dialog: one for a library that cannot load,
        // one for a code that is not in the window's list.
        EXPECT_FALSE(window->OpenProgram("NOSUCH"));
        EXPECT_FALSE(window->OpenProgram("ABSENT"));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("cannot be loaded"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("ABSENT is not among the programs of the company c1"),
              std::string::npos)
        << shown[1];

    // The list's Open button opens the selected program.
    window->Show();
    // Selecting the first row and clicking btnOpen opens TESTMOD through the session, so its
    // controller can be found by code.
    window->ProgramList()->SetItemIndex(0);
    ClickControl(dyn<TButton>(window->FindComponent("btnOpen")));
    TDLLBaseController* controller = session.Controller("TESTMOD");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->SendData(VarArrayOf({0, "J0042"})), 0);
    FormOf(controller)->Close();
    Application->ProcessMessages();
    // One row per finished job; the sub-items are the program, the result code shown as "Done",
    // and the value sent as host data.
    TListView* jobs = window->JobList();
    ASSERT_EQ(jobs->Items()->Count(), 1);
    TStrings* cells = jobs->Items()->Item(0)->SubItems();
    EXPECT_EQ(cells->Strings(0), "TESTMOD");
    EXPECT_EQ(cells->Strings(1), "Done");
    EXPECT_EQ(cells->Strings(2), "J0042");
}

TEST_F(StewardTest, SignInTakesTheEnteredUserAndCompany) {
    struct Case {
        const char* user;
        const char* company;
        const char* database;
        TModalResult answer;
        bool signedIn;
        const char* expectedDatabase;
    };
    const Case cases[] = {
        {"796", "SDTest60", "", mrOk, true, "SDTest60"},
        {"796", "SDTest60", "Other", mrOk, true, "Other"},
        {"796", "", "", mrOk, false, ""},
        {"796", "SDTest60", "", mrCancel, false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.database);
        // Each case fills the dialog's edits through RTTI and answers with its own result. An
        // empty company fails even with mrOk, and an empty database falls back to the company
        // name.
        TModalHandlerScope answer([&](TCustomForm& dialog) {
            SetStrPropByName(dialog.FindComponent("edUser"), "Text", test.user);
            SetStrPropByName(dialog.FindComponent("edCompany"), "Text", test.company);
            SetStrPropByName(dialog.FindComponent("edDatabase"), "Text", test.database);
            return test.answer;
        });
        TSignIn signIn{"prefilled", "", ""};
        EXPECT_EQ(ExecuteSignIn(signIn), test.signedIn);
        if (test.signedIn) {
            EXPECT_EQ(signIn.user, test.user);
            EXPECT_EQ(signIn.database, test.expectedDatabase);
        }
    }
}

} // namespace

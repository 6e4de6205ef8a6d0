// The language controller: real language files in GB2312, Big5 and UTF-8 in a temporary
// MultiLanguage folder, XML held in memory, property paths, exclusions, events, messages,
// and bad input that must never crash.
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "LanguageController.h"
#include "StdCtrls.h"
#include "language_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using langtest::Installation;

// Window used by every test: the form frmSample with five children whose names are the element
// names the XML addresses. The combo box starts with two items and ItemIndex 1, and the list box
// with two items, so tests can check that translated items keep the selection and that untouched
// lines survive.
const TFormDescription kWindow = {
    {{"Name", "frmSample"}, {"Caption", "费用报表"}},
    {},
    {
        {"lblCode", "TLabel", "", {8, 8, 60, 13}, "费用代码", "", {}, {}},
        {"btnOk", "TButton", "", {8, 30, 75, 25}, "确定", "", {}, {}},
        {"cboKind",
         "TComboBox",
         "",
         {8, 60, 120, 21},
         "",
         "",
         {{"Style", "csDropDownList"}, {"Items.Text", "全部\n部门"}, {"ItemIndex", "1"}},
         {}},
        {"lstUsers", "TListBox", "", {140, 8, 120, 60}, "", "", {{"Items.Text", "张三\n李四"}}, {}},
        {"pnlTop", "TPanel", "", {280, 8, 100, 40}, "条件", "", {}, {}},
    }};

// Each test gets a fresh form built from kWindow and one controller created with that form as
// owner; extra components made in tests also take form_ as owner, and only the form is freed in
// TearDown.
class LanguageControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No owner, so the form lives until TearDown frees it.
        form_ = Create<TForm>(nullptr);
        LoadFormDescription(form_, kWindow);
        // Created after the description is loaded; the controller has no source yet, so each test
        // gives it a file name, a package name or XML text before activating it.
        controller_ = new TKtLangController(form_);
    }
    void TearDown() override { form_->Free(); }

    // Loads xml from memory and applies it to the window.
    void Apply(const std::string& xml) {
        // The order matters: setting the text closes the document and clears FileName (see
        // OpensAndCloses…), SetActive then parses it, and CurrentReader throws "No active
        // LanguageController!" unless the controller is active.
        controller_->XMLText()->SetText(xml);
        controller_->SetActive(true);
        // The root element is applied to the form itself and elements found by name are applied to
        // the matching components.
        controller_->CurrentReader()->ReadComponent(form_);
    }
    // Find returns the component of that name cast with dyn<T>; the tests use it only for names
    // that exist in the window.
    template <class T> T* Find(const char* name) { return dyn<T>(form_->FindComponent(name)); }
    // Reads the property as text, so the same helper serves labels, buttons and panels.
    std::string Caption(const char* name) {
        return GetPropText(form_->FindComponent(name), "Caption");
    }

    TForm* form_ = nullptr;
    TKtLangController* controller_ = nullptr;
};

// ---- Files and folders ----------------------------------------------------------------------

TEST_F(LanguageControllerTest, LoadsTheFileOfTheInterfaceLanguageInItsOwnEncoding) {
    // uiCodePage is the interface code page given to Installation, code the folder name expected
    // for it, and encoding the one the language file is written in.
    struct Case {
        const char* uiCodePage;
        const char* code;
        const char* encoding;
        const char* caption;
    };
    // The expected mapping: 936 gives CHS in GB2312, 950 gives CHT in Big5, and 437 gives ENG in
    // UTF-8; the system code page stays 936 in every case.
    const Case cases[] = {
        {"936", "CHS", "GB2312", "费用代码(新)"},
        {"950", "CHT", "Big5", "費用代碼"},
        {"437", "ENG", "UTF-8", "Expense code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh installation per case, so folders from one case are not seen by the next.
        Installation install("936", c.uiCodePage);
        // Every language has a file; only the interface's own may be read.
        for (const char* other : {"CHS", "CHT", "ENG"})
            install.WriteLng(other, "TfrmSample",
                             "<TfrmSample><lblCode Caption=\"wrong\"/></TfrmSample>");
        // Written after the decoys, so for the interface language the "wrong" file is replaced by
        // one carrying the expected caption in that encoding.
        install.WriteLng(c.code, "TfrmSample",
                         std::string("<TfrmSample Caption=\"") + c.caption +
                             "\"><lblCode Caption=\"" + c.caption + "\"/></TfrmSample>",
                         c.encoding);
        // The folder path ends with a slash, so a file name is appended directly.
        EXPECT_EQ(TLanguageController::LanguageFolder(dtClient),
                  install.Base() + "MultiLanguage/" + c.code + "/");

        // FileName follows from the package name: folder + package + ".Lng", e.g.
        // MultiLanguage/CHT/TfrmSample.Lng for code page 950.
        controller_->SetLangPackageName("TfrmSample");
        EXPECT_EQ(controller_->FileName(),
                  install.Base() + "MultiLanguage/" + c.code + "/TfrmSample.Lng");
        controller_->SetActive(true);
        controller_->CurrentReader()->ReadComponent(form_);
        EXPECT_EQ(form_->Caption(), c.caption);
        EXPECT_EQ(Caption("lblCode"), c.caption);
        controller_->SetLangPackageName(""); // the next case names the package afresh
    }
}

TEST_F(LanguageControllerTest, WithoutALanguageFolderFileNamesAreRelative) {
    Installation install("936", "950"); // no MultiLanguage/CHT folder
    // An empty folder means FileName is just the package name plus ".Lng".
    EXPECT_EQ(TLanguageController::LanguageFolder(dtClient), "");
    controller_->SetLangPackageName("TfrmSample");
    EXPECT_EQ(controller_->FileName(), "TfrmSample.Lng");
}

// LangMessage opens the section's file in the interface language's folder and returns the Msg
// attribute of the element named by the key; every kind of miss gives the caller's default.
TEST_F(LanguageControllerTest, LooksUpMessagesByKeyAndFallsBackToTheDefault) {
    Installation install("936", "437");
    install.WriteLng(
        "ENG", "TfrmBaseGene",
        "<TfrmBaseGene><sOption Msg=\"Options\"/><sEmpty Other=\"x\"/></TfrmBaseGene>");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Only the first case finds a Msg value; a missing element, a missing attribute, a missing
    // file, an invalid or empty key all return "default".
    const Case cases[] = {
        {"TfrmBaseGene", "sOption", "Options"},   {"TfrmBaseGene", "sMissing", "default"},
        {"TfrmBaseGene", "sEmpty", "default"},    // no Msg attribute
        {"TfrmNoFile", "sOption", "default"},     // no file
        {"TfrmBaseGene", "bad key'[", "default"}, // not a valid path
        {"TfrmBaseGene", "", "default"},
    };
    // The section and key are printed on failure, since all cases share one loop.
    for (const Case& c : cases)
        EXPECT_EQ(TLanguageController::LangMessage(dtClient, c.section, c.key, "default"),
                  c.expected)
            << c.section << "/" << c.key;
}

// ---- Property paths -------------------------------------------------------------------------

TEST_F(LanguageControllerTest, AppliesPathsIndexesColoursAndEnumerations) {
    // Both code pages match, and Apply uses XML in memory, so no file is read here.
    Installation install("936", "936");
    // Covers dotted paths into sub-objects, a set and an enumeration written with surrounding
    // spaces, colour and cursor names, and Items_N indexes; Panels_0.Text cannot resolve on a
    // TPanel, yet the Caption after it is still applied.
    Apply("<TfrmSample Caption=\"Expense\" Color=\"clRed\">"
          "  <lblCode Caption=\"Code\" Font.Name=\"Tahoma\" Font.Style=\" [fsBold] \"/>"
          "  <btnOk Caption=\"OK\" Cursor=\"crHandPoint\"/>"
          "  <cboKind Items_0=\"All\" Items_1=\"Department\"/>"
          "  <lstUsers Items_5=\"Sixth\"/>"
          "  <pnlTop Alignment=\" taLeftJustify \" Panels_0.Text=\"x\" Caption=\"Top\"/>"
          "</TfrmSample>");
    EXPECT_EQ(form_->Caption(), "Expense");
    EXPECT_EQ(form_->Color(), clRed);
    EXPECT_EQ(Caption("lblCode"), "Code");
    EXPECT_EQ(Find<TLabel>("lblCode")->Font()->Name(), "Tahoma");
    EXPECT_TRUE(Find<TLabel>("lblCode")->Font()->Style().Contains(fsBold));
    EXPECT_EQ(Find<TButton>("btnOk")->Cursor(), crHandPoint);

    auto* combo = Find<TComboBox>("cboKind");
    // Text ends each line with a newline, including the last.
    EXPECT_EQ(combo->Items()->Text(), "All\nDepartment\n");
    EXPECT_EQ(combo->ItemIndex(), 1); // kept while its items were replaced

    auto* list = Find<TListBox>("lstUsers");
    ASSERT_EQ(list->Items()->Count(), 6);
    EXPECT_EQ(list->Items()->Get(1), "李四");
    EXPECT_EQ(list->Items()->Get(4), "");
    EXPECT_EQ(list->Items()->Get(5), "Sixth");

    auto* panel = Find<TPanel>("pnlTop");
    EXPECT_EQ(panel->Alignment(), taLeftJustify);
    EXPECT_EQ(panel->Caption(), "Top"); // the stopped Panels_0 path did not end the element
}

// A memo line past the end pads the memo with empty lines up to it; lines already there
// are replaced in place, and a line beyond the padding limit is ignored.
TEST_F(LanguageControllerTest, MemoLinesArePaddedUpToTheirIndex) {
    // The memo is driven directly through LoadLanguageProperty, without a language file or an
    // active controller.
    auto* memo = new TMemo(form_);
    memo->SetName("memNote");
    memo->SetParent(form_);
    struct Case {
        const char* initial;
        const char* path;
        const char* value;
        std::string expected;
    };
    // Traces: "" with Lines_2 gives two empty lines then x; "a\nb" with Lines_4 gives a, b, two
    // empty lines, x; an empty value still adds the line; Lines_70000 (past the padding limit) and
    // Lines_-1 leave the memo unchanged.
    const Case cases[] = {
        {"", "Lines_2", "x", "\n\nx\n"},           {"", "Lines_0", "x", "x\n"},
        {"a\nb", "Lines_4", "x", "a\nb\n\n\nx\n"}, {"a\nb", "Lines_1", "B", "a\nB\n"},
        {"a\nb", "Lines_2", "", "a\nb\n\n"},       {"a\nb", "Lines_70000", "x", "a\nb\n"},
        {"a\nb", "Lines_-1", "x", "a\nb\n"},
    };
    for (const Case& c : cases) {
        memo->Lines()->SetText(c.initial);
        LoadLanguageProperty(memo, c.path, c.value);
        EXPECT_EQ(memo->Lines()->Text(), c.expected) << c.initial << " " << c.path;
    }

    // Lines_4000 is within the limit: one existing line plus 3999 empty ones plus "last" makes
    // 4001.
    memo->Lines()->SetText("first");
    LoadLanguageProperty(memo, "Lines_4000", "last");
    ASSERT_EQ(memo->Lines()->Count(), 4001);
    EXPECT_EQ(memo->Lines()->Get(0), "first");
    EXPECT_EQ(memo->Lines()->Get(1), "");
    EXPECT_EQ(memo->Lines()->Get(3999), "");
    EXPECT_EQ(memo->Lines()->Get(4000), "last");
}

TEST_F(LanguageControllerTest, BadAttributesAreSkippedAndTheRestIsStillApplied) {
    Installation install("936", "936");
    // Saved so the test can show that the non-numeric Width left it untouched.
    const int width = Find<TButton>("btnOk")->Width();
    // Each attribute fails a different way: non-numeric or non-boolean value, unknown property or
    // sub-property, a path through a string property, non-numeric, negative or overflowing
    // indexes, an unknown colour or enumeration value, and an element naming no component; the
    // Caption listed last must still be applied.
    Apply("<TfrmSample>"
          "  <btnOk Width=\"wide\" Visible=\"maybe\" NoSuchProp=\"1\" Caption.Text=\"x\""
          "         Font.NoSuch=\"1\" Items_x=\"1\" Items_-1=\"1\" Caption_2=\"x\""
          "         Font.Color=\"clNoSuchColour\" Items_99999999999=\"1\" Caption=\"OK\"/>"
          "  <lstUsers Items_2000000000=\"far\" Items_-3=\"neg\" Items_1.Text=\"t\"/>"
          "  <lblMissing Caption=\"nobody\"/>"
          "  <cboKind Columns_0.Caption=\"c\" Style=\"csNoSuchStyle\"/>"
          "</TfrmSample>");
    EXPECT_EQ(Caption("btnOk"), "OK");
    EXPECT_EQ(Find<TButton>("btnOk")->Width(), width);
    EXPECT_TRUE(Find<TButton>("btnOk")->Visible());
    // Items_2000000000 is past the padding limit, so no padding lines are added and the two
    // original lines remain.
    EXPECT_EQ(Find<TListBox>("lstUsers")->Items()->Text(), "张三\n李四\n");
    EXPECT_EQ(Find<TComboBox>("cboKind")->Style(), csDropDownList);
}

// A list view and a tree view are created at run time, so their columns, items and nodes exist
// only as added here.
TEST_F(LanguageControllerTest, ReachesColumnsItemsAndNodesByIndex) {
    Installation install("936", "936");
    auto* list = new TListView(form_);
    list->SetName("lvUsers");
    list->SetParent(form_);
    list->Columns()->Add()->SetCaption("代码");
    list->Columns()->Add()->SetCaption("名称");
    list->Items()->Add()->SetCaption("张三");
    auto* tree = new TTreeView(form_);
    tree->SetName("tvSubjects");
    tree->SetParent(form_);
    // Two nodes: the root at index 0 and its child at index 1.
    tree->Items()->AddChild(tree->Items()->Add(nullptr, "会计科目"), "管理费用");

    // Columns_5 and Items_3 lie past the existing entries and must be ignored without adding any;
    // Items_1 on the tree reaches the child node, so node indexes run over all nodes, not just
    // top-level ones.
    Apply("<TfrmSample>"
          "  <lvUsers Columns_1.Caption=\"Name\" Columns_5.Caption=\"beyond\""
          "           Items_0.Caption=\"Zhang San\" Items_0.SubItems_1=\"x\" "
          "Items_3.Caption=\"beyond\"/>"
          "  <tvSubjects Items_1.Text=\"Administrative\" Items_9.Text=\"beyond\" "
          "Columns_0.Text=\"no\"/>"
          "</TfrmSample>");
    EXPECT_EQ(list->Columns()->Items(0)->Caption(), "代码");
    EXPECT_EQ(list->Columns()->Items(1)->Caption(), "Name");
    EXPECT_EQ(list->Columns()->Count(), 2);
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "Zhang San");
    EXPECT_EQ(list->Items()->Count(), 1);
    EXPECT_EQ(tree->Items()->Item(0)->Text(), "会计科目");
    EXPECT_EQ(tree->Items()->Item(1)->Text(), "Administrative");
}

TEST_F(LanguageControllerTest, SetsPropertiesByPathAndReportsFailures) {
    auto* label = Find<TLabel>("lblCode");
    EXPECT_TRUE(TrySetPropertyByPath(label, "Font.Color", "clBlue"));
    EXPECT_EQ(label->Font()->Color(), clBlue);
    EXPECT_TRUE(TrySetPropertyByPath(label, "Alignment", " taCenter "));
    EXPECT_EQ(label->Alignment(), taCenter);
    EXPECT_TRUE(TrySetPropertyByPath(label, "Alignment", "1"));
    EXPECT_EQ(label->Alignment(), taRightJustify);
    EXPECT_FALSE(TrySetPropertyByPath(label, "Font.Missing", "1"));
    EXPECT_FALSE(TrySetPropertyByPath(label, "Caption.Length", "1"));
    EXPECT_FALSE(TrySetPropertyByPath(label, "Width", "abc"));
    EXPECT_FALSE(TrySetPropertyByPath(nullptr, "Width", "1"));
    EXPECT_EQ(GetObjectPropByName(label, "Font"), label->Font());
    EXPECT_EQ(GetObjectPropByName(label, "Caption"), nullptr);
}

// ---- Which components are read --------------------------------------------------------------

TEST_F(LanguageControllerTest, FindsTheFirstElementOfANameAnywhereAndSkipsExcludedComponents) {
    Installation install("936", "936");
    // A component owned by the panel is read even though the panel is excluded.
    auto* inner = new TLabel(Find<TPanel>("pnlTop"));
    inner->SetName("lblInner");
    // Entry " PNLTOP " matches pnlTop despite case and surrounding spaces.
    auto excluded = std::make_unique<TStringList>(std::initializer_list<std::string>{" PNLTOP "});
    controller_->SetExcludeControls(excluded.get());

    // btnOk has two elements; the first in document order wins even when nested in an element that
    // names no component. lblInner sits inside the excluded panel's element but is still read.
    Apply("<TfrmSample>"
          "  <group><btnOk Caption=\"First\"/></group>"
          "  <btnOk Caption=\"Second\"/>"
          "  <pnlTop Caption=\"Excluded\"><lblInner Caption=\"Inner\"/></pnlTop>"
          "</TfrmSample>");
    EXPECT_EQ(Caption("btnOk"), "First");
    EXPECT_EQ(Caption("pnlTop"), "条件");
    EXPECT_EQ(inner->Caption(), "Inner");

    // Replacing the list reaches the active reader at once.
    controller_->SetExcludeControls(nullptr);
    // The same active reader is used again; with no exclusions the panel's caption is now applied.
    controller_->CurrentReader()->ReadComponent(form_);
    EXPECT_EQ(Caption("pnlTop"), "Excluded");
}

TEST_F(LanguageControllerTest, RaisesLoadEventsAroundEachComponentItReads) {
    Installation install("936", "936");
    std::vector<std::string> log;
    // Logs each component with the name of the element read for it.
    controller_->BeforeLoadComponent = [&](TComponent* c, const TXmlNode& node) {
        log.push_back("before " + c->Name() + " " + node.Name());
    };
    controller_->AfterLoadComponent = [&](TComponent* c, const TXmlNode& node) {
        log.push_back("after " + c->Name() + " " + node.Name());
    };
    // The root element is named Root, not TfrmSample, yet it is applied to the form; components
    // without an element (lblCode and the rest) raise no events.
    Apply("<Root Caption=\"x\"><btnOk Caption=\"OK\"/></Root>");
    // Form first, then btnOk, each with a before/after pair.
    const std::vector<std::string> expected{"before frmSample Root", "after frmSample Root",
                                            "before btnOk btnOk", "after btnOk btnOk"};
    EXPECT_EQ(log, expected);
}

TEST_F(LanguageControllerTest, ALoadEventThatClosesTheControllerDoesNotEndTheRead) {
    Installation install("936", "936");
    // Changing the file name inside the event closes the controller while its reader is still in
    // use.
    controller_->AfterLoadComponent = [&](TComponent* c, const TXmlNode&) {
        if (c->Name() == "lblCode")
            controller_->SetFileName("Other.Lng"); // closes the document being read
    };
    Apply("<TfrmSample><lblCode Caption=\"Code\"/><btnOk Caption=\"OK\"/></TfrmSample>");
    // The controller is closed, but btnOk after lblCode was still read.
    EXPECT_FALSE(controller_->Active());
    EXPECT_EQ(Caption("lblCode"), "Code");
    EXPECT_EQ(Caption("btnOk"), "OK");
}

// ---- Activity -------------------------------------------------------------------------------

TEST_F(LanguageControllerTest, OpensAndClosesWithItsEventsAndItsSourceChanges) {
    // The log shows the order of events: an open pair per activation and a close pair per source
    // change.
    Installation install("936", "936");
    std::vector<std::string> log;
    controller_->BeforeOpen = [&](TObject*) { log.push_back("BeforeOpen"); };
    controller_->AfterOpen = [&](TObject*) { log.push_back("AfterOpen"); };
    controller_->BeforeClose = [&](TObject*) { log.push_back("BeforeClose"); };
    controller_->AfterClose = [&](TObject*) { log.push_back("AfterClose"); };

    const std::string file =
        install.WriteLng("CHS", "TfrmSample", "<TfrmSample Caption=\"from file\"/>");
    controller_->SetFileName(file);
    controller_->SetActive(true);
    EXPECT_TRUE(controller_->Active());
    // A second SetActive(true) adds no events; the log has only two open pairs.
    controller_->SetActive(true); // already active: nothing happens

    // XML in memory replaces the file and closes the document.
    controller_->XMLText()->SetText("<TfrmSample Caption=\"from memory\"/>");
    EXPECT_FALSE(controller_->Active());
    EXPECT_EQ(controller_->FileName(), "");
    controller_->SetActive(true);
    controller_->CurrentReader()->ReadComponent(form_);
    EXPECT_EQ(form_->Caption(), "from memory");

    // A new file name clears the XML in memory.
    controller_->SetFileName(file);
    // Setting the file name empties XMLText and closes the controller, adding the second close
    // pair.
    EXPECT_EQ(controller_->XMLText()->Count(), 0);
    EXPECT_FALSE(controller_->Active());

    const std::vector<std::string> expected{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose",
                                            "BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"};
    EXPECT_EQ(log, expected);
}

TEST_F(LanguageControllerTest, FailsWithTheDesignedErrors) {
    Installation install("936", "936");
    // Catches only LanguageControllerError, so any other exception fails the test; returns "(no
    // error)" when nothing is thrown.
    auto messageOf = [&](auto&& action) -> std::string {
        try {
            action();
        } catch (const LanguageControllerError& e) {
            EXPECT_EQ(e.ClassName(), "LanguageControllerError");
            return e.Message();
        }
        return "(no error)";
    };
    // With neither file nor XML, reading fails first with no active controller, then activation
    // fails with no file.
    EXPECT_EQ(messageOf([&] { controller_->CurrentReader(); }), "No active LanguageController!");
    EXPECT_EQ(messageOf([&] { controller_->SetActive(true); }), "Cannot Find File !");

    const std::string broken =
        install.WriteLng("CHS", "TfrmBroken", "<TfrmBroken><btnOk></TfrmBroken>");
    // A malformed file and a missing one must both give a non-empty message and leave the
    // controller inactive.
    for (const std::string& file : {broken, install.Base() + "MultiLanguage/CHS/TfrmMissing.Lng"}) {
        controller_->SetFileName(file);
        const std::string message = messageOf([&] { controller_->SetActive(true); });
        EXPECT_NE(message, "(no error)") << file;
        EXPECT_FALSE(message.empty()) << file;
        EXPECT_FALSE(controller_->Active());
    }
    // Bad XML in memory also throws, and the failed activation leaves no reader.
    controller_->XMLText()->SetText("not xml at all <");
    EXPECT_NE(messageOf([&] { controller_->SetActive(true); }), "(no error)");
    EXPECT_EQ(messageOf([&] { controller_->CurrentReader(); }), "No active LanguageController!");
}

TEST_F(LanguageControllerTest, ActivityGivenWhileLoadingTakesEffectWhenLoadingEnds) {
    Installation install("936", "936");
    // A second controller on the same form with its own XML text.
    auto* loading = new TKtLangController(form_);
    loading->XMLText()->SetText("<TfrmSample Caption=\"loaded\"/>");
    // While loading, SetActive(true) is held back; Loaded() then opens the document.
    loading->SetLoading();
    loading->SetActive(true);
    EXPECT_FALSE(loading->Active());
    loading->Loaded();
    EXPECT_TRUE(loading->Active());
}

} // namespace

// Condition values of a module form: the parameter array it sends, the encoded values of
// its selection panels, must-fill fields, date fields in every date display, look-ups in
// the company's tables and leaving a page, against the real service object.
#include "Buttons.h"
#include "ComCtrls.h"
#include "LibStrs.h"
#include "LookupDialog.h"
#include "Messages.h"
#include "gene_test_support.h"

#include <QTest>
#include <map>

namespace {

using genetest::AnswerWindow;
using genetest::DialogLog;
using genetest::GeneFormTest;
using genetest::SetCompanyDateFormat;
using genetest::TfrmQmeDemo;

constexpr TColor kPaleYellow = 0xAFFFFF;

// VarToStr of the variant, used for every text comparison in these tests.
std::string Text(const Variant& v) {
    return VarToStr(v);
}

// The message codes as a list of codes.
std::vector<std::string> Codes(const TfrmBaseGene& form) {
    // Splits on "; ". For example, "A; B; " gives A and B: after the last separator, start reaches
    // the size, so no empty entry is added. A list without a separator comes back whole, and an
    // empty list gives no codes.
    std::vector<std::string> codes;
    const std::string& list = form.MessageCodes();
    for (std::size_t start = 0; start < list.size();) {
        const auto end = list.find("; ", start);
        codes.push_back(list.substr(start, end - start));
        start = end == std::string::npos ? list.size() : end + 2;
    }
    return codes;
}

// The code of the most recent message, or an empty string when there are none.
std::string LastCode(const TfrmBaseGene& form) {
    const std::vector<std::string> codes = Codes(form);
    return codes.empty() ? std::string() : codes.back();
}

// Fills every field the default must-fill list names, with dates in the default display "/".
// TearDown restores that display.
void FillConditions(TfrmQmeDemo* f) {
    f->sp01->edBegin->SetText("F0101");
    f->sp01->edFinal->SetText("F0105");
    f->sp02->AddRow({"F0102", "差旅费-华北"});
    f->sp02->AddRow({"F0201", "招待费"});
    f->edDate->SetText("2004/03/05");
    f->cboKind->SetItemIndex(1);
}

// ---- The parameter array --------------------------------------------------------------------

TEST_F(GeneFormTest, ParameterArrayCarriesEnvironmentDescriptionsAndValues) {
    TfrmQmeDemo* f = Start();
    EXPECT_EQ(f->EnvironmentCount(), 9);
    EXPECT_EQ(f->FrameworkConditionCount(), 1);
    EXPECT_EQ(f->ConditionCount(), 5);
    FillConditions(f);
    dyn<TEdit>(f->FindComponent("edPrintDate"))->SetText("2004/03/31");

    // Taken before the build, so the date in entry 7 can be checked for lateness. 1.0 / 86400 is
    // one second expressed in days.
    const TDateTime before = Now();
    ASSERT_TRUE(f->BuildParameters()) << f->MessageTexts();
    const Variant& p = f->Parameters();
    const Variant& env = p[0];
    ASSERT_EQ(VarArrayLowBound(env, 1), 1);
    ASSERT_EQ(VarArrayHighBound(env, 1), 9);
    const std::vector<std::string> expected = {
        "QMEGEN", "9", "5", "SDTest60", "796", "SDTest60", "", "QMEGENS.Class1", "R"};
    // Entry 7 holds a date, so it is checked by its type below, not as text. `expected` is
    // zero-based while `env` starts at 1.
    for (int i = 1; i <= 9; ++i) {
        if (i == 7)
            continue;
        EXPECT_EQ(Text(env[i]), expected[static_cast<std::size_t>(i - 1)]) << "entry " << i;
    }
    EXPECT_EQ(VarType(env[7]), varDate);
    EXPECT_GE(env[7].AsDate(), before - 1.0 / 86400);

    const Variant& desc = p[1];
    ASSERT_EQ(VarArrayHighBound(desc, 1), 5);
    EXPECT_EQ(Text(desc[1][1]), "sp01");
    EXPECT_EQ(Text(desc[4][1]), "cboKind");
    EXPECT_EQ(Text(desc[5][0]), "制表日期");
    EXPECT_EQ(Text(desc[5][1]), "edPrintDate");

    const Variant& values = p[2];
    ASSERT_EQ(VarArrayHighBound(values, 1), 5);
    // The first element marks the panel style: the range panel and the list panel carry different
    // marks. A range mark is followed by the two ends, and a list mark by one array per row.
    EXPECT_EQ(Text(values[1][0]), "\x04");
    EXPECT_EQ(Text(values[1][1]), "F0101");
    EXPECT_EQ(Text(values[1][2]), "F0105");
    EXPECT_EQ(Text(values[2][0]), "\x05");
    ASSERT_EQ(VarArrayHighBound(values[2], 1), 2);
    EXPECT_EQ(Text(values[2][1][0]), "F0102");
    EXPECT_EQ(Text(values[2][1][1]), "差旅费-华北");
    EXPECT_EQ(Text(values[2][2][0]), "F0201");
    EXPECT_EQ(Text(values[3]), "20040305");
    // The combo box's item index from `FillConditions`, sent as an integer.
    EXPECT_EQ(values[4].AsInteger(), 1);
    EXPECT_EQ(Text(values[5]), "20040331");
    EXPECT_EQ(f->QueryMode(), 1);
}

TEST_F(GeneFormTest, PrintDateValueIsEightDigitsOrEmpty) {
    TfrmQmeDemo* f = Start();
    FillConditions(f);
    auto* printDate = dyn<TEdit>(f->FindComponent("edPrintDate"));
    // Spaces around the date and one-digit parts still give eight digits. A date without a day or
    // a year, an empty text, and the mask's blanks with separators all give an empty value.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"2004/03/31", "20040331"},
        {" 2004/3/1 ", "20040301"},
        {"2004/03/", ""},
        {"/03/31", ""},
        {"", ""},
        {"    /  /  ", ""},
    };
    for (const auto& c : cases) {
        printDate->SetText(c.text);
        ASSERT_TRUE(f->BuildParameters()) << c.text;
        EXPECT_EQ(Text(f->Parameters()[2][5]), c.value) << c.text;
    }
}

TEST_F(GeneFormTest, GarbageInADateFieldKeepsTheRequestBack) {
    TfrmQmeDemo* f = Start();
    FillConditions(f);
    // A month 13 with day 40, a letter in the year, and a day 30 in February.
    for (const char* garbage : {"2004/13/40", "20x4/01/01", "2004/02/30"}) {
        f->edDate->SetText("");
        // Focus leaves the field while it is empty, so the exit check passes. The garbage is then
        // set with the focus elsewhere, so only `BuildParameters` sees it: one dialog, and the
        // focus moves back to `edDate`.
        f->SetActiveControl(f->cboKind);
        f->edDate->SetText(garbage);
        DialogLog dialogs;
        EXPECT_FALSE(f->BuildParameters()) << garbage;
        EXPECT_EQ(LastCode(*f), "E;000005") << garbage;
        EXPECT_EQ(dialogs.texts.size(), 1u) << garbage;
        EXPECT_EQ(f->ActiveControl(), f->edDate) << garbage;
    }
}

TEST_F(GeneFormTest, ModuleConditionCountFollowsTheFrameworkEntries) {
    TfrmQmeDemo* f = Start();
    // As the report form and then the module form set it.
    f->SetCounts(14, 1, 4);
    f->SetModuleConditionCount(0);
    EXPECT_EQ(f->ConditionCount(), 4);
    f->SetModuleConditionCount(3);
    EXPECT_EQ(f->ConditionCount(), 7);
    f->SetModuleConditionCount(7); // already complete: taken as it is
    EXPECT_EQ(f->ConditionCount(), 7);
}

TEST_F(GeneFormTest, SectionsLeftShortOrEmptyStopTheRequestWithAWarning) {
    TfrmQmeDemo* f = Start();
    FillConditions(f);
    const std::string codes = f->MessageCodes();
    {
        // Entry 3 becomes null, so the single warning must contain both the description wording
        // and the number 3.
        f->forgottenDescription = 3;
        DialogLog dialogs;
        EXPECT_FALSE(f->BuildParameters());
        ASSERT_EQ(dialogs.texts.size(), 1u);
        EXPECT_NE(dialogs.texts[0].find("选择条件文字"), std::string::npos) << dialogs.texts[0];
        EXPECT_NE(dialogs.texts[0].find('3'), std::string::npos) << dialogs.texts[0];
        f->forgottenDescription = 0;
    }
    {
        f->shortValues = true;
        DialogLog dialogs;
        EXPECT_FALSE(f->BuildParameters());
        ASSERT_EQ(dialogs.texts.size(), 1u);
        EXPECT_NE(dialogs.texts[0].find("选择条件信息"), std::string::npos) << dialogs.texts[0];
        f->shortValues = false;
    }
    {
        // An environment count of 0 also stops the request, with exactly one dialog.
        f->SetCounts(0, 5, 1);
        DialogLog dialogs;
        EXPECT_FALSE(f->BuildParameters());
        EXPECT_EQ(dialogs.texts.size(), 1u);
    }
}

TEST_F(GeneFormTest, PanelValueReplacesTheTargetForANegativeIndex) {
    TfrmQmeDemo* f = Start();
    FillConditions(f);
    Variant whole;
    // An index of -1 makes the whole target the panel value: the mark at 0 and two rows at 1 and
    // 2.
    f->PanelValue(f->sp02, whole, -1);
    ASSERT_TRUE(VarIsArray(whole));
    EXPECT_EQ(Text(whole[0]), "\x05");
    EXPECT_EQ(VarArrayHighBound(whole, 1), 2);
    // An empty list is the mark alone; a range of empty edits still has both ends.
    f->sp02->ClearRows();
    f->PanelValue(f->sp02, whole, -1);
    EXPECT_EQ(VarArrayHighBound(whole, 1), 0);
    f->sp01->edBegin->SetText("");
    f->PanelValue(f->sp01, whole, -1);
    ASSERT_EQ(VarArrayHighBound(whole, 1), 2);
    EXPECT_EQ(Text(whole[1]), "");
}

// ---- Must-fill fields -----------------------------------------------------------------------

TEST_F(GeneFormTest, MustFillFieldsAreMarkedAndCheckedItemByItem) {
    // `sp01;;1` marks only the range begin. The spaces before `edDate` and `sp02` are ignored.
    // `sp02;N` colours both the begin and the list, but the list is not checked.
    TfrmQmeDemo::requiredFields = "sp01;;1, edDate, sp02;N";
    TfrmQmeDemo* f = Start();
    EXPECT_EQ(f->sp01->edBegin->Color(), kPaleYellow);
    EXPECT_NE(f->sp01->edFinal->Color(), kPaleYellow);
    EXPECT_NE(f->sp01->ListBox->Color(), kPaleYellow);
    EXPECT_EQ(f->sp02->edBegin->Color(), kPaleYellow);
    EXPECT_EQ(f->sp02->ListBox->Color(), kPaleYellow);
    EXPECT_EQ(f->edDate->Color(), kPaleYellow);

    const struct {
        const char* fieldList;
        const char* date;
        bool failed;
        const char* focused; // the control that takes the focus on failure
    } cases[] = {
        {"edDate", "", true, "edDate"},         {"edDate", "2004/03/05", false, nullptr},
        {"sp01", "", true, "sp01.edBegin"},     // range panel without a begin
        {"sp01;;1", "", false, nullptr},        // a part: marked only
        {"sp02", "", true, "sp02.ListBox"},     // list panel without rows
        {"sp02;n", "", false, nullptr},         // "N" in any case: not checked
        {"nothere,edDate", "", true, "edDate"}, // unknown names are skipped
    };
    for (const auto& c : cases) {
        f->edDate->SetText(c.date);
        // Focus is moved away first, so the test can see which control a failed check focuses.
        f->SetActiveControl(f->cboKind);
        DialogLog dialogs;
        EXPECT_EQ(f->MustFillCheck(c.fieldList), c.failed) << c.fieldList;
        if (!c.failed) {
            EXPECT_TRUE(dialogs.texts.empty()) << c.fieldList;
            continue;
        }
        // The must-fill failure code, with exactly one dialog for each failed check.
        EXPECT_EQ(LastCode(*f), "E;000037");
        EXPECT_EQ(dialogs.texts.size(), 1u);
        const std::string focused = c.focused;
        // The `focused` texts map onto controls here. `edDate` is the fallback for every other
        // name.
        TWinControl* expected = f->edDate;
        if (focused == "sp01.edBegin")
            expected = f->sp01->edBegin;
        else if (focused == "sp02.ListBox")
            expected = f->sp02->ListBox;
        EXPECT_EQ(f->ActiveControl(), expected) << c.fieldList;
    }
}

TEST_F(GeneFormTest, RangePanelNeedsBothEndsAndAListOneRow) {
    TfrmQmeDemo* f = Start();
    f->edDate->SetText("2004/03/05");
    // One log covers the whole test: the first `sp01` check and the cleared date each show a
    // dialog, two in total.
    DialogLog dialogs;
    f->sp01->edBegin->SetText("F0101");
    f->sp02->AddRow({"F0102"});
    // Only the begin is set, so the range check fails; `MustFillCheck` returns true on failure.
    // Both ends plus one list row pass.
    EXPECT_TRUE(f->MustFillCheck("sp01"));
    f->sp01->edFinal->SetText("F0105");
    EXPECT_FALSE(f->MustFillCheck("sp01,sp02"));
    // A date mask shows blanks and separators when cleared: that is empty, too.
    f->SetActiveControl(f->edDate);
    // The mask keeps blanks and separators, so the cleared field is not an empty string. The check
    // still counts it as empty.
    EXPECT_EQ(f->edDate->EditMask(), "9999/99/99;1; ");
    f->edDate->SetText("");
    EXPECT_TRUE(f->MustFillCheck("edDate"));
    EXPECT_EQ(dialogs.texts.size(), 2u);
}

TEST_F(GeneFormTest, OkRunsItsOwnHandlerOnlyWhenEveryMustFillFieldIsFilled) {
    int clicks = 0;
    // The module's own OK handler, then the must-fill list set again (twice): the check
    // stays in front of the module's handler, which runs once per click.
    TfrmQmeDemo* f = Start(Variant(), [&clicks](TfrmQmeDemo* form) {
        // The handler is set before the form starts, so the form's must-fill check is placed in
        // front of it.
        dyn<TControl>(form->FindComponent("btnOk"))->OnClick = [&clicks](TObject*) { ++clicks; };
    });
    auto* ok = dyn<TButton>(f->FindComponent("btnOk"));
    ASSERT_NE(ok, nullptr);
    // Setting the list three times must not stack checks: each click still counts one.
    f->SetRequiredFields("sp01");
    f->SetRequiredFields("sp01,sp02");
    f->SetRequiredFields("sp01,sp02");
    EXPECT_EQ(f->sp02->ListBox->Color(), kPaleYellow);
    {
        DialogLog dialogs;
        ok->Click();
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(dialogs.texts.size(), 1u);
        // The refused click leaves the failed flag set, and the module handler has not run.
        EXPECT_TRUE(f->CheckFailed());
    }
    FillConditions(f);
    ok->Click();
    EXPECT_EQ(clicks, 1);
    // Taking the list away gives every field its own colour back.
    f->SetRequiredFields("");
    EXPECT_NE(f->sp02->ListBox->Color(), kPaleYellow);
    EXPECT_NE(f->sp01->edBegin->Color(), kPaleYellow);
    EXPECT_NE(f->edDate->Color(), kPaleYellow);
    ok->Click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(GeneFormTest, QueryDesignAndPeriodButtonsCheckTheMustFillFieldsToo) {
    std::map<std::string, int> clicks;
    TSpeedButton* period = nullptr;
    TTabSheet* periodPage = nullptr;
    // The buttons and the period page the report and option forms add.
    TfrmQmeDemo* f = Start(Variant(), [&](TfrmQmeDemo* form) {
        auto* panel = dyn<TWinControl>(form->FindComponent("Panel1"));
        for (const char* name : {"btnQuery", "btnDesign"}) {
            auto* button = new TButton(form);
            button->SetName(name);
            button->SetParent(panel);
            button->OnClick = [&clicks, name](TObject*) { ++clicks[name]; };
        }
        period = new TSpeedButton(form);
        period->SetName("btnPeriod");
        period->SetParent(panel);
        period->SetGroupIndex(1);
        period->SetAllowAllUp(true);
        period->OnClick = [&clicks](TObject*) { ++clicks["btnPeriod"]; };
        periodPage = new TTabSheet(form);
        periodPage->SetName("tsPeriodOption");
        periodPage->SetPageControl(dyn<TPageControl>(form->FindComponent("pgOption")));
    });
    {
        DialogLog dialogs;
        for (const char* name : {"btnQuery", "btnDesign"})
            dyn<TControl>(f->FindComponent(name))->Click();
        // The period button is pressed and then clicked, so its check runs like the other buttons'
        // checks. Empty fields give three dialogs and no handler calls.
        period->SetDown(true);
        period->Click();
        EXPECT_EQ(dialogs.texts.size(), 3u);
    }
    EXPECT_TRUE(clicks.empty());
    // A refused period schedule is taken back: the button up, the period page hidden.
    EXPECT_FALSE(period->Down());
    EXPECT_FALSE(periodPage->TabVisible());
    // Released, the period button has nothing to check.
    period->Click();
    EXPECT_EQ(clicks["btnPeriod"], 1);

    // With the fields filled and the period page shown again, each handler runs once more. The
    // period button stays down and the page stays visible.
    FillConditions(f);
    periodPage->SetTabVisible(true);
    period->SetDown(true);
    for (const char* name : {"btnQuery", "btnDesign", "btnPeriod"})
        dyn<TControl>(f->FindComponent(name))->Click();
    EXPECT_EQ(clicks["btnQuery"], 1);
    EXPECT_EQ(clicks["btnDesign"], 1);
    EXPECT_EQ(clicks["btnPeriod"], 2);
    EXPECT_TRUE(period->Down());
    EXPECT_TRUE(periodPage->TabVisible());
}

// ---- Date fields in every date display --------------------------------------------------------

struct DateDisplay {
    int code;
    const char* separator;
    const char* mask;
    const char* shown; // 31 December 2002
    const char* yearMonth;
    const std::vector<const char*> garbage;
};

// Each display's shown text must convert to 20021231 and its year-month text to 200212. Every
// garbage entry must be refused with E;000005.
const DateDisplay kDisplays[] = {
    {1,
     "/",
     "9999/99/99;1; ",
     "2002/12/31",
     "2002/12",
     {"2002/13/31", "2002/02/29", "2002/12/32", "ab/cd/ef", "2002/12", "99999999999/1/1",
      "2002/12/31/1", "-1/12/31"}},
    {2,
     "-",
     "99-99-9999;1; ",
     "12-31-2002",
     "12-2002",
     {"31-12-2002", "02-30-2004", "12/31/2002", "1x-31-2002", "00-00-2002"}},
    {3,
     ".",
     "99.99.9999;1; ",
     "31.12.2002",
     "12.2002",
     {"12.31.2002", "31.12.0000", "31..2002", "3l.12.2002"}},
    {4,
     "/",
     "99/99/99;1; ",
     "91/12/31",
     "91/12",
     {"91/13/31", "91/02/30", "2147483647/1/1", "9a/12/31"}},
    {5, "/", "999/99/99;1; ", "091/12/31", "091/12", {"091/12/32", "091/00/10", "x91/12/31"}},
};

TEST_F(GeneFormTest, DateFieldsFollowTheCompanysDateDisplay) {
    // The display is set before each `Start`, so the new form takes it up. Each form is freed at
    // the end of the iteration.
    for (const DateDisplay& d : kDisplays) {
        SCOPED_TRACE(d.code);
        SetCompanyDateFormat(d.code, d.separator);
        TfrmQmeDemo* f = Start();
        EXPECT_EQ(f->DateFormatCode(), d.code);
        EXPECT_EQ(f->DateEditMask(), d.mask);
        EXPECT_EQ(f->DateTextTo8(d.shown), "20021231");
        EXPECT_EQ(f->DateTextTo8(f->EmptyDateText()), "");
        EXPECT_EQ(f->YearMonthTextTo6(d.yearMonth), "200212");

        // Entering gives the edit its mask; leaving with a good date passes.
        f->SetActiveControl(f->edDate);
        EXPECT_EQ(f->edDate->EditMask(), d.mask);
        // A good date set while the field is active lets the focus leave without a failed check.
        f->edDate->SetText(d.shown);
        f->SetActiveControl(f->cboKind);
        EXPECT_EQ(f->ActiveControl(), f->cboKind);
        EXPECT_FALSE(f->CheckFailed());

        std::string message;
        for (const char* garbage : d.garbage) {
            f->edDate->SetEditMask(""); // the text as typed, not as a mask would keep it
            f->edDate->SetText(garbage);
            EXPECT_FALSE(f->CheckDate(f->edDate, false, message)) << garbage;
            EXPECT_EQ(message, "E;000005") << garbage;
        }
        // Leaving the field with garbage: one error, the focus stays.
        f->edDate->SetText(d.garbage.front());
        // The field is made active again, so that leaving it runs the exit check on the garbage.
        f->SetActiveControl(f->edDate);
        {
            DialogLog dialogs;
            f->SetActiveControl(f->cboKind);
            EXPECT_EQ(dialogs.texts.size(), 1u);
        }
        EXPECT_EQ(f->ActiveControl(), f->edDate);
        EXPECT_TRUE(f->CheckFailed());
        EXPECT_EQ(LastCode(*f), "E;000005");
        f->edDate->SetText("");
        f->Free();
        Application->ProcessMessages();
    }
}

TEST_F(GeneFormTest, YearMonthFieldsAreCheckedAsTheFirstOfTheMonth) {
    // No date fields at the start, so `edDate` is only a year-month field.
    TfrmQmeDemo::dateFields = "";
    TfrmQmeDemo* f = Start();
    f->SetYearMonthFields("edDate");
    f->SetActiveControl(f->edDate);
    EXPECT_EQ(f->edDate->EditMask(), "9999/99;1; ");
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"2002/12", true},     {"2002/13", false}, {"2002/00", false}, {"ab/12", false},
                 {"2002/12/01", false}, {"/", true},        {"    /  ", true},  {"", true}};
    std::string message;
    for (const auto& c : cases) {
        f->edDate->SetEditMask("");
        f->edDate->SetText(c.text);
        EXPECT_EQ(f->CheckYearMonth(f->edDate, false, message), c.valid) << c.text;
    }
}

TEST_F(GeneFormTest, SelectionPanelDateFieldsCheckBothEnds) {
    TfrmQmeDemo::dateFields = "sp01";
    TfrmQmeDemo* f = Start();
    DialogLog dialogs;
    // The framework appends its print date field to the module's list.
    EXPECT_EQ(f->DateFields(), "sp01,edPrintDate");
    EXPECT_EQ(f->sp01->ValueType(), vt_Date);
    EXPECT_EQ(f->sp01->DateType(), dt_YYYYMMDD);
    std::string message;
    // The `true` argument is used when the panel is entered: the check gives the panel the date
    // mask and passes.
    EXPECT_TRUE(f->CheckDate(f->sp01, true, message));
    EXPECT_EQ(f->sp01->EditMask(), "9999/99/99;1; ");
    // The panel is left before its dates are set (the shown form focuses its first field).
    f->SetActiveControl(f->cboKind);
    f->sp01->edBegin->SetText("2002/01/01");
    f->sp01->edFinal->SetText("2002/02/30");
    EXPECT_FALSE(f->CheckDate(f->sp01, false, message));
    EXPECT_EQ(message, "E;000005");
    // On a failed check, the focus goes to the bad end of the range, here `edFinal` with February
    // 30.
    EXPECT_EQ(f->ActiveControl(), f->sp01->edFinal);
    // A control that holds no date text is refused with a plain message.
    dialogs.texts.clear();
    EXPECT_FALSE(f->CheckDate(f->cboKind, false, message));
    ASSERT_EQ(dialogs.texts.size(), 1u);
    // A control of any other class is refused, and the dialog lists the accepted control classes.
    EXPECT_NE(dialogs.texts[0].find("TSelectPanel, TMaskedit, TEdit"), std::string::npos);
}

TEST_F(GeneFormTest, DateHooksKeepTheFieldsOwnHandlersBehindTheCheck) {
    TfrmQmeDemo::dateFields = "";
    TfrmQmeDemo* f = Start();
    int exits = 0;
    f->edDate->OnExit = [&exits](TObject*) { ++exits; };
    // Named twice, and set again: still one check and the field's own handler once.
    f->SetDateFields("edDate,edDate");
    f->SetDateFields("edDate, edPrintDate");
    f->SetActiveControl(f->edDate);
    f->edDate->SetText("2004/03/05");
    f->SetActiveControl(f->cboKind);
    // The own handler runs only after a passing check. The bad date below leaves the count at 1.
    EXPECT_EQ(exits, 1);
    f->SetActiveControl(f->edDate);
    f->edDate->SetText("2004/03/99");
    {
        DialogLog dialogs;
        f->SetActiveControl(f->cboKind);
        EXPECT_EQ(dialogs.texts.size(), 1u);
    }
    EXPECT_EQ(exits, 1);
    // Cancelling leaves a bad date without a word.
    f->SetActiveControl(dyn<TWinControl>(f->FindComponent("btnCancel")));
    EXPECT_EQ(f->ActiveControl(), f->FindComponent("btnCancel"));
}

TEST_F(GeneFormTest, EnteringAPlainDateEditKeepsWhatWasTyped) {
    TfrmQmeDemo* f = Start();
    auto* plain = new TEdit(f);
    plain->SetName("edPlain");
    plain->SetParent(dyn<TWinControl>(f->FindComponent("tsOption1")));
    f->SetDateFields("edDate,edPlain");
    std::string message;
    // Entering a plain edit that is empty fills it with the mask's blanks and separators. A date
    // that was typed is kept as it is.
    EXPECT_TRUE(f->CheckDate(plain, true, message));
    EXPECT_EQ(plain->Text(), "    /  /  ");
    plain->SetText("2004/03/05");
    EXPECT_TRUE(f->CheckDate(plain, true, message));
    EXPECT_EQ(plain->Text(), "2004/03/05");
}

// ---- Leaving a page -------------------------------------------------------------------------

TEST_F(GeneFormTest, LeavingAPageWithABadDateStaysWithOnlyTheErrorShown) {
    // The field's own exit handler warns while the page changes: recorded, not shown.
    std::string recorded;
    TfrmQmeDemo* f = Start(Variant(), [&recorded](TfrmQmeDemo* form) {
        // The handler writes only while dialogs are suppressed, which is during the page change.
        // It records the message codes at that moment.
        form->edDate->OnExit = [form, &recorded](TObject*) {
            if (!form->SuppressDialogs())
                return;
            form->AddMessage("W;000004;note");
            recorded = form->MessageCodes();
        };
    });
    auto* pages = dyn<TPageControl>(f->FindComponent("pgOption"));
    f->SetActiveControl(f->edDate);
    f->edDate->SetText("2002/13/40");
    {
        DialogLog dialogs;
        // The bad date keeps page 0 and shows only the date error. The handler never runs, so
        // `recorded` stays empty.
        pages->SelectNextPage(true);
        EXPECT_EQ(dialogs.texts.size(), 1u);
    }
    EXPECT_EQ(pages->ActivePageIndex(), 0);
    EXPECT_EQ(f->ActiveControl(), f->edDate);
    EXPECT_FALSE(f->SuppressDialogs());
    EXPECT_TRUE(recorded.empty());
    // A good date lets the page go, the field's own handler behind the check.
    f->edDate->SetText("2002/12/31");
    pages->SelectNextPage(true);
    // The trailing "; " shows how the message codes are joined. The handler ran after the check
    // had passed.
    EXPECT_EQ(recorded, "W;000004;note; ");
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    // The first control of the new page takes the focus.
    EXPECT_EQ(f->ActiveControl(), f->FindComponent("edPrintDate"));
}

// ---- Look-ups in the company's tables -------------------------------------------------------

TEST_F(GeneFormTest, TableLookupsGiveACellTheRowOrAllRows) {
    TfrmQmeDemo* f = Start();
    const Variant key = VarArrayOf({Variant::OleStr("F0101")});
    Variant value;
    // Index 1 gives one cell, -1 gives the whole row, and -2 with an empty key gives all rows,
    // each row an array.
    ASSERT_TRUE(f->LookupTableValue("IPSMA", "01", "E", 1, value, key));
    EXPECT_EQ(Text(value), "差旅费-总部");
    ASSERT_TRUE(f->LookupTableValue("IPSMA", "01", "E", -1, value, key));
    ASSERT_TRUE(VarIsArray(value));
    EXPECT_EQ(Text(value[0]), "F0101");
    ASSERT_TRUE(f->LookupTableValue("IPSMA", "01", "E", -2, value, VarArrayOf({""})));
    ASSERT_TRUE(VarIsArray(value));
    EXPECT_GT(VarArrayHighBound(value, 1), 10);
    EXPECT_TRUE(VarIsArray(value[0]));
    // No key: nothing to look up, nothing wrong.
    for (const Variant& none : {Variant(), Variant(VarNullValue), VarArrayOf({})}) {
        value = Variant("stale");
        EXPECT_TRUE(f->LookupTableValue("IPSMA", "01", "E", 1, value, none));
        EXPECT_TRUE(VarIsEmpty(value));
    }
}

TEST_F(GeneFormTest, AValueNotFoundIsReportedByTheLookupsKind) {
    TfrmQmeDemo* f = Start();
    const Variant missing = VarArrayOf({Variant::OleStr("NO-SUCH")});
    const struct {
        const char* kind;
        const char* code;
        std::size_t dialogs;
    } cases[] = {{"E", "E;000001", 1}, {"W", "W;000004", 1}, {"X", nullptr, 0}};
    for (const auto& c : cases) {
        // Clears the message list, as the X case shows with no codes afterwards.
        f->AddMessage("");
        DialogLog dialogs;
        Variant value;
        EXPECT_FALSE(f->LookupTableValue("IPSMA", "01", c.kind, 1, value, missing)) << c.kind;
        EXPECT_EQ(dialogs.texts.size(), c.dialogs) << c.kind;
        if (c.code)
            EXPECT_EQ(LastCode(*f).substr(0, 8), c.code);
        else
            EXPECT_TRUE(f->MessageCodes().empty());
    }
    // A table the service does not know is a failed look-up, with its reason recorded.
    f->AddMessage("");
    Variant row;
    // An unknown table records E;-1 alone, and the message text names the table.
    EXPECT_FALSE(f->QueryTable("NOTAB", "01", missing, false, row));
    EXPECT_EQ(Codes(*f), std::vector<std::string>{"E;-1"});
    EXPECT_NE(f->MessageTexts().find("NOTAB"), std::string::npos);
}

// A service object that lacks the validation service and the lookup window service.
class TBareService : public TAutoObject {
public:
    // Passes `Com_Counter` through from the real service, reports `VersionType` 1, and optionally
    // passes `GetMessage` through with two arguments. Nothing else is exposed.
    explicit TBareService(Variant real, bool messages = true)
        : TAutoObject("Test.BareService"), real_(std::move(real)) {
        AddProperty("Com_Counter", [this] { return real_.Get("Com_Counter"); });
        AddProperty("VersionType", [] { return Variant(std::int32_t{1}); });
        if (messages)
            AddMethod("GetMessage", 2, [this](std::span<Variant> args) {
                return real_.Call("GetMessage", {args[0], args[1]});
            });
    }

private:
    Variant real_;
};

TEST_F(GeneFormTest, WithoutAValidationServiceLookupsFailQuietly) {
    TfrmQmeDemo* f = Start(Variant(MakeDispatch<TBareService>(manager_)));
    // This service gives the form no validation service. Table queries then fail with an empty
    // row, and a failed lookup of kind W still shows one dialog.
    EXPECT_TRUE(VarIsEmpty(f->ValidationService()));
    EXPECT_EQ(f->ProductCode(), 3);
    Variant row;
    EXPECT_FALSE(f->QueryTable("IPSMA", "01", VarArrayOf({"F0101"}), false, row));
    EXPECT_TRUE(VarIsEmpty(row));
    DialogLog dialogs;
    Variant value;
    EXPECT_FALSE(f->LookupTableValue("IPSMA", "01", "W", 1, value, VarArrayOf({"F0101"})));
    EXPECT_EQ(dialogs.texts.size(), 1u);
}

TEST_F(GeneFormTest, AServiceWithoutMessagesCannotTakeTheRequestDown) {
    TfrmQmeDemo* f = Start(Variant(MakeDispatch<TBareService>(manager_, false)));
    FillConditions(f);
    // The forgotten entry leads to a warning. Without `GetMessage` the failure is recorded as E;-1
    // with a text naming that method, and the request fails without an exception. Once the fault
    // is removed, the same form builds.
    f->forgottenDescription = 2;
    f->AddMessage("");
    EXPECT_FALSE(f->BuildParameters());
    EXPECT_EQ(Codes(*f), std::vector<std::string>{"E;-1"});
    EXPECT_NE(f->MessageTexts().find("GetMessage"), std::string::npos) << f->MessageTexts();
    f->forgottenDescription = 0;
    EXPECT_TRUE(f->BuildParameters());
}

// ---- A traditional-Chinese interface over a simplified-Chinese database -----------------------

TEST_F(GeneFormTest, TextsCrossBetweenTheInterfaceAndTheDatabaseForms) {
    // The old installation is released before the new one is made. The form started on it must
    // report that it converts texts.
    install_.reset();
    install_ = std::make_unique<formtest::Installation>("950");
    TfrmQmeDemo* f = Start();
    ASSERT_TRUE(f->Converted());
    // Read from the database: shown in traditional characters.
    Variant value;
    ASSERT_TRUE(f->LookupTableValue("IPSMA", "01", "E", 1, value, VarArrayOf({"F0101"})));
    EXPECT_EQ(Text(value), "差旅費-總部");
    {
        // Answers the lookup window by picking its first row. That row's name must arrive in
        // traditional characters.
        AnswerWindow<TfrmF2Lookup> lookup([](TfrmF2Lookup& w) {
            w.SelectRows({0});
            return mrOk;
        });
        f->LookupRequested(VK_F2, f->sp02->ListBox);
    }
    ASSERT_EQ(f->sp02->Items()->Count(), 1);
    EXPECT_EQ(f->sp02->Items()->Item(0)->SubItems()->Get(0), "差旅費-總部");
    // Sent to the server: descriptions and values back in the database's characters.
    FillConditions(f);
    f->sp02->ClearRows();
    f->sp02->AddRow({"F0102", "差旅費-華北"});
    ASSERT_TRUE(f->BuildParameters()) << f->MessageTexts();
    // The form's own label shows the interface form of the text, while the parameter array carries
    // the database form of it.
    EXPECT_EQ(dyn<TControl>(f->FindComponent("lblToday"))->Caption(), "製表日期");
    EXPECT_EQ(Text(f->Parameters()[1][5][0]), "制表日期");
    EXPECT_EQ(Text(f->Parameters()[2][2][1][1]), "差旅费-华北");
}

} // namespace

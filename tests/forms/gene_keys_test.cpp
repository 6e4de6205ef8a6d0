// Keys and lookups of a module form: Enter through fields, grids and pages, page switches,
// Esc, F1 help, F2 and the lookup message from lookup buttons and selection panels, the
// date picker, the lookup window and the phrase picker of the real service object, and
// what the form does with a service object that answers nonsense or lacks members.
#include "ComCtrls.h"
#include "LookupDialog.h"
#include "Messages.h"
#include "PickerDialogs.h"
#include "gene_test_support.h"

#include <filesystem>

namespace {

using genetest::AnswerWindow;
using genetest::DialogLog;
using genetest::GeneFormTest;
using genetest::SetCompanyDateFormat;
using genetest::TfrmQmeDemo;

// Reads any element of a recorded argument array as text, so strings, numbers and empty elements
// all compare against plain literals.
std::string Text(const Variant& v) {
    return VarToStr(v);
}

// A key as the user presses it: the form sees it first, then the focused control.
void Press(TfrmQmeDemo* f, WORD key, TShiftState shift = {}) {
    WORD k = key;
    // The target is taken before the form handles the key, so a key the form acts on still reaches
    // the control that had the focus when it was pressed.
    TWinControl* target = f->ActiveControl();
    // When the form's handler returns false the key stops there; with no focused control there is
    // nothing to pass it to.
    if (!f->DoKeyDown(k, shift) || !target)
        return;
    target->DoKeyDown(k, shift);
}

// Enter goes only to the form's key-press handler as the character '\r'; moving the focus on Enter
// is left to the form, so no control handler is called here.
void PressEnter(TfrmQmeDemo* f) {
    char key = '\r';
    f->DoKeyPress(key);
}

TPageControl* Pages(TfrmQmeDemo* f) {
    // Looked up by component name at each call, so it always reads the page control of the form
    // passed in.
    return dyn<TPageControl>(f->FindComponent("pgOption"));
}

// ---- Enter through fields and pages ---------------------------------------------------------

TEST_F(GeneFormTest, EnterMovesThroughFieldsAndFromThePagesLastFieldToTheNextPage) {
    TfrmQmeDemo* f = Start();
    // A valid date is entered first so that leaving the date field is not held up by what it
    // holds.
    f->edDate->SetText("2004/03/05");
    f->SetActiveControl(f->edDate);
    PressEnter(f);
    EXPECT_EQ(f->ActiveControl(), f->meNote);
    // A note keeps Enter on its first two lines and moves on from its third.
    f->meNote->Lines()->SetText("one\ntwo\nthree");
    for (int line = 0; line < 2; ++line) {
        f->meNote->SetCaretPos({0, line});
        char key = '\r';
        EXPECT_TRUE(f->DoKeyPress(key)) << line;
        EXPECT_EQ(key, '\r');
        EXPECT_EQ(f->ActiveControl(), f->meNote);
    }
    f->meNote->SetCaretPos({0, 2});
    PressEnter(f);
    EXPECT_EQ(f->ActiveControl(), f->cboKind);
    // The drop-down ends the page.
    PressEnter(f);
    // Index 1 is the second page, and its first field, edPrintDate, takes the focus.
    EXPECT_EQ(Pages(f)->ActivePageIndex(), 1);
    EXPECT_EQ(f->ActiveControl(), f->FindComponent("edPrintDate"));
}

TEST_F(GeneFormTest, PageEndMeansTheControlItsPanelsEndOrItsRadioGroup) {
    TfrmQmeDemo* f = Start();
    // Registering the list panel makes its list and its end edit count as page ends, but not its
    // begin edit; the range panel sp01 is not registered, so its end edit does not count.
    f->AddPageEndControl(f->sp02);
    EXPECT_TRUE(f->IsPageEndControl(f->cboKind));
    EXPECT_TRUE(f->IsPageEndControl(f->sp02->ListBox));
    EXPECT_TRUE(f->IsPageEndControl(f->sp02->edFinal));
    EXPECT_FALSE(f->IsPageEndControl(f->sp02->edBegin));
    EXPECT_FALSE(f->IsPageEndControl(f->sp01->edFinal));
    EXPECT_FALSE(f->IsPageEndControl(f->edDate));
    // A freed control leaves the list.
    auto* extra = new TEdit(f);
    f->AddPageEndControl(extra);
    extra->Free();
    // Two entries remain after Free, so the form drops a control from its list when that control
    // is destroyed.
    EXPECT_EQ(f->PageEndControls().size(), 2u);
}

TEST_F(GeneFormTest, EnterInAGridsLastCellAppendsARow) {
    TfrmQmeDemo* f = Start();
    TStringGrid* grid = f->sgRates;
    f->SetActiveControl(grid);
    // Enter first moves along the row, from column 1 to 2, without adding a row; at column 2, the
    // last, it appends a row, moves to it, returns to column 1 and keeps the focus in the grid.
    grid->SetCol(1);
    grid->SetRow(1);
    PressEnter(f);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->RowCount(), 2);
    PressEnter(f);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(f->ActiveControl(), grid);
    // F2 is the form's lookup key, and the grid still takes it to edit its cell.
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    // Press passes the key on only when the form's handler lets it through, so EditorMode being on
    // shows the form did not swallow F2 for the grid.
    Press(f, VK_F2);
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(GeneFormTest, ControlKeysSwitchPages) {
    TfrmQmeDemo* f = Start();
    f->edDate->SetText("2004/03/05");
    const struct {
        WORD key;
        TShiftState shift;
        int page;
    } cases[] = {
        {VK_TAB, {ssCtrl}, 1},          {VK_TAB, {ssCtrl}, 0}, // wraps round
        {VK_NEXT, {ssCtrl}, 1},         {VK_PRIOR, {ssCtrl}, 0},
        {VK_TAB, {ssCtrl, ssShift}, 1}, {VK_TAB, {}, 1}, // a plain Tab stays on the page
    };
    // Each case starts where the previous one left off: 0 to 1, 1 back to 0 by wrapping,
    // Ctrl+PageDown to 1, Ctrl+PageUp to 0, then Ctrl+Shift+Tab backwards from 0, which wraps to
    // 1.
    for (const auto& c : cases) {
        Press(f, c.key, c.shift);
        EXPECT_EQ(Pages(f)->ActivePageIndex(), c.page) << c.key;
    }
}

TEST_F(GeneFormTest, APagesFirstEnabledControlTakesTheFocus) {
    TfrmQmeDemo* f = Start();
    f->sp01->SetEnabled(false);
    // Leaving page 0 and coming back makes the form choose the page's first focus again, now with
    // sp01 disabled.
    Press(f, VK_NEXT, {ssCtrl});
    Press(f, VK_PRIOR, {ssCtrl});
    ASSERT_EQ(Pages(f)->ActivePageIndex(), 0);
    // Tab order 0 is disabled: the list panel after it passes the focus to its list.
    EXPECT_EQ(f->ActiveControl(), f->sp02->ListBox);
}

TEST_F(GeneFormTest, EnterOnTheLastPagesLastFieldStaysThere) {
    TfrmQmeDemo* f = Start();
    auto* printDate = dyn<TWinControl>(f->FindComponent("edPrintDate"));
    // edPrintDate is registered as a page end on the last page, so Enter has no next page to go to
    // and must not wrap to page 0.
    f->AddPageEndControl(printDate);
    Pages(f)->SelectNextPage(true);
    ASSERT_EQ(f->ActiveControl(), printDate);
    PressEnter(f);
    EXPECT_EQ(Pages(f)->ActivePageIndex(), 1);
    EXPECT_EQ(f->ActiveControl(), printDate);
}

TEST_F(GeneFormTest, EscClosesTheForm) {
    Press(Start(), VK_ESCAPE);
    // The form is checked only after the queued messages have been handled.
    Application->ProcessMessages();
    EXPECT_EQ(Form(), nullptr);
    EXPECT_TRUE(Controller().IsFormMissing());
}

// ---- F1 help --------------------------------------------------------------------------------

TEST_F(GeneFormTest, HelpNumberComesFromTheProgramCode) {
    TfrmQmeDemo* f = Start();
    std::vector<std::string> urls;
    const THelpViewer previous =
        SetHelpViewer([&urls](const std::string& url) { urls.push_back(url); });
    // The help folder is pointed into the test's temporary directory, where each expected page is
    // written before its code is tried.
    coretest::ScopedEnv help{"STEWARD_HELP_DIR", (dir_.Path() / "help").string()};
    const struct {
        const char* program;
        const char* page; // nullptr: no help
    } cases[] = {
        {"QMER04", "qme/12040000.html"},
        {"QMEB12", "qme/13120000.html"},
        {"ACTAB1", "act/63B10000.html"},
        {"INVMR7", "inv/82R70000.html"},
        {"QMEX01", nullptr},
        {"QMEA01", nullptr}, // no B or R after A
        {"QMEA", nullptr},
        {"QME", nullptr},
    };
    // Codes with no page expect ShowHelp to return false and no URL at all; this covers codes
    // shorter than six characters and QMEX01.
    for (const auto& c : cases) {
        if (c.page)
            dir_.Write("help/" + std::string(c.page), "<html></html>");
        f->SetProgramCode(c.program);
        // Cleared on each pass so the count checks only the call for this code.
        urls.clear();
        EXPECT_EQ(f->ShowHelp(), c.page != nullptr) << c.program;
        if (!c.page) {
            EXPECT_TRUE(urls.empty()) << c.program;
            continue;
        }
        ASSERT_EQ(urls.size(), 1u) << c.program;
        // Only the end of the URL is fixed by the case; what comes before it is not checked.
        EXPECT_TRUE(urls[0].ends_with(c.page)) << c.program << " " << urls[0];
    }
    // F1 asks for the same help.
    f->SetProgramCode("QMER04");
    urls.clear();
    // One URL proves F1 reaches the same help call as ShowHelp.
    Press(f, VK_F1);
    EXPECT_EQ(urls.size(), 1u);
    SetHelpViewer(previous);
}

// ---- F2: the date picker --------------------------------------------------------------------

TEST_F(GeneFormTest, F2OnThePrintDateOpensThePickerAtTheFieldsDate) {
    const struct {
        int code;
        const char* separator;
        const char* shown;   // in the field before
        const char* start;   // the picker's first day
        const char* picked;  // the picked day
        const char* display; // in the field after
    } cases[] = {
        {1, "/", "2004/03/05", "20040305", "20040310", "2004/03/10"},
        {2, "/", "03/05/2004", "20040305", "20021231", "12/31/2002"},
        {3, "-", "05-03-2004", "20040305", "20021231", "31-12-2002"},
        {4, "/", "93/03/05", "20040305", "20021231", "91/12/31"},
        {5, "/", "093/03/05", "20040305", "20021231", "091/12/31"},
    };
    // The company format is set before Start, so each case builds its own form and frees it, with
    // its queued messages handled, before the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SetCompanyDateFormat(c.code, c.separator);
        TfrmQmeDemo* f = Start();
        auto* printDate = dyn<TEdit>(f->FindComponent("edPrintDate"));
        Pages(f)->SelectNextPage(true);
        printDate->SetText(c.shown);
        std::string started;
        {
            AnswerWindow<TfrmInputDay> picker([&](TfrmInputDay& w) {
                // Date8 gives the picker's day as eight digits; with format 4 the field's 93/03/05
                // starts it at 20040305, and 2002 comes back as 91/12/31, a year offset of 1911,
                // while format 5 pads the same year to three digits.
                started = w.Date8();
                const std::string p = c.picked;
                // The picked digits are split as year 4, month 2, day 2: 20040310 gives 2004, 3,
                // 10.
                w.SetDate(std::stoi(p.substr(0, 4)), std::stoi(p.substr(4, 2)),
                          std::stoi(p.substr(6, 2)));
                return mrOk;
            });
            // Called with the edit itself, so the test needs no focus on it; the focus is expected
            // on it afterwards all the same.
            f->LookupRequested(VK_F2, printDate);
            EXPECT_EQ(picker.shown, 1);
        }
        EXPECT_EQ(started, c.start);
        EXPECT_EQ(printDate->Text(), c.display);
        EXPECT_EQ(f->ActiveControl(), printDate);
        f->Free();
        Application->ProcessMessages();
    }
}

TEST_F(GeneFormTest, APickerLeftWithoutADayKeepsTheField) {
    TfrmQmeDemo* f = Start();
    f->SetActiveControl(f->edDate);
    f->edDate->SetText("2004/02/30"); // no such day: the picker starts today
    std::string started;
    {
        AnswerWindow<TfrmInputDay> picker([&](TfrmInputDay& w) {
            started = w.Date8();
            return mrCancel;
        });
        Press(f, VK_F2);
        EXPECT_EQ(picker.shown, 1);
    }
    // The unreadable date makes the picker start at today, given as eight digits like Date8.
    EXPECT_EQ(started, FormatDateTime("YYYYMMDD", Date()));
    // Cancel leaves even the invalid text untouched.
    EXPECT_EQ(f->edDate->Text(), "2004/02/30");
}

// ---- F2: the lookup window into selection panels ----------------------------------------------

TEST_F(GeneFormTest, LookupButtonOfARangePanelFillsItsEdit) {
    TfrmQmeDemo* f = Start();
    {
        AnswerWindow<TfrmF2Lookup> lookup([](TfrmF2Lookup& w) {
            EXPECT_FALSE(w.MultiSelect());
            // Single choice: row 2 is the third row, whose code is F0103.
            w.SelectRows({2});
            return mrOk;
        });
        f->sp01->btnBegin->Click(); // WM_F2LOOKUP from the panel
        EXPECT_EQ(lookup.shown, 1);
    }
    EXPECT_EQ(f->sp01->edBegin->Text(), "F0103");
    // After the lookup the focus returns to the edit that was filled.
    EXPECT_EQ(f->ActiveControl(), f->sp01->edBegin);
    // F2 on the end edit searches from what it holds.
    f->SetActiveControl(f->sp01->edFinal);
    f->sp01->edFinal->SetText("F02");
    {
        AnswerWindow<TfrmF2Lookup> lookup([](TfrmF2Lookup& w) {
            // The edit's current text is passed on as the window's search text.
            EXPECT_EQ(w.SearchEdit()->Text(), "F02");
            w.SelectRows({0});
            return mrOk;
        });
        Press(f, VK_F2);
        EXPECT_EQ(lookup.shown, 1);
    }
    // Row 0 of the searched list starts with F02, so only the first three characters are checked.
    EXPECT_EQ(f->sp01->edFinal->Text().substr(0, 3), "F02");
}

TEST_F(GeneFormTest, ListLookupAddsTheChosenRows) {
    TfrmQmeDemo* f = Start();
    auto choose = [](TfrmF2Lookup& w) {
        EXPECT_TRUE(w.MultiSelect());
        // The list panel opens the window in multiple selection; rows 0 and 2 are the same codes
        // the range panel got from rows 0 and 2.
        w.SelectRows({0, 2});
        return mrOk;
    };
    {
        AnswerWindow<TfrmF2Lookup> lookup(choose);
        f->sp02->btnOpenWin->Click();
        EXPECT_EQ(lookup.shown, 1);
    }
    TListItems* items = f->sp02->Items();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(0)->Caption(), "F0101");
    EXPECT_EQ(items->Item(1)->Caption(), "F0103");
    // Cells 0 to 3 of the row: code, name, subject, cost attribution.
    EXPECT_EQ(items->Item(0)->SubItems()->Count(), 3);

    // With a discard text each row becomes one cell, its cells joined.
    f->sp02->ClearRows();
    // Rows from the earlier lookup are cleared first, so the count checks only the new ones.
    f->sp02->SetUseDiscard(true);
    f->sp02->SetDiscard("|");
    {
        AnswerWindow<TfrmF2Lookup> lookup(choose);
        f->sp02->btnOpenWin->Click();
    }
    ASSERT_EQ(items->Count(), 2);
    // Each row's cells are joined with the discard text into the caption, with no cells left over.
    EXPECT_EQ(items->Item(0)->Caption().substr(0, 6), "F0101|");
    EXPECT_EQ(items->Item(0)->SubItems()->Count(), 0);
}

TEST_F(GeneFormTest, PanelLookupRefusesAControlOutsideAPanel) {
    TfrmQmeDemo* f = Start();
    DialogLog dialogs;
    // Neither the bare date edit nor the panel itself is a control inside a selection panel; each
    // is refused with one dialog, and the first names the panel type.
    f->PanelLookup(f->edDate, "IPSMA", "01", false, "", VarArrayOf({""}));
    f->PanelLookup(f->sp01, "IPSMA", "01", false, "", VarArrayOf({""}));
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_NE(dialogs.texts[0].find("TSelectPanel"), std::string::npos);
}

TEST_F(GeneFormTest, TheLookupMessageOnlyServesControlsOfTheForm) {
    TfrmQmeDemo* f = Start();
    auto* stranger = Create<TForm>(nullptr);
    auto* foreign = new TEdit(stranger);
    foreign->SetParent(stranger);
    // The lParam is taken as a control; a foreign form's edit, zero, a number that is no object
    // and the form itself must each be refused with 0 and no lookup.
    for (LPARAM bogus : {reinterpret_cast<LPARAM>(foreign), LPARAM{0}, LPARAM{12345},
                         reinterpret_cast<LPARAM>(f)}) {
        const LRESULT r = SendMessage(f->Handle(), WM_F2LOOKUP, 0, bogus);
        EXPECT_EQ(r, 0);
    }
    stranger->Free();
    // A real part is served: the picker for the date field.
    AnswerWindow<TfrmInputDay> picker([](TfrmInputDay&) { return mrCancel; });
    // The same message with one of the form's own edits opens the date picker.
    SendMessage(f->Handle(), WM_F2LOOKUP, 0, reinterpret_cast<LPARAM>(f->edDate));
    EXPECT_EQ(picker.shown, 1);
}

TEST_F(GeneFormTest, PhrasesFillTheNote) {
    TfrmQmeDemo* f = Start();
    f->SetActiveControl(f->meNote);
    AnswerWindow<TfrmPhrase> phrases([](TfrmPhrase& w) {
        // Item 0 is chosen only when the list has any items; OK then puts the phrase into the
        // focused note.
        if (w.List()->Items()->Count() > 0)
            w.List()->SetItemIndex(0);
        return mrOk;
    });
    Press(f, VK_F2);
    EXPECT_EQ(phrases.shown, 1);
    EXPECT_FALSE(f->meNote->Lines()->Text().empty());
}

// ---- A service object that answers nonsense or lacks members --------------------------------

// The lookup window service of a faulty host: every answer comes from the test.
class TOddLookups : public TAutoObject {
public:
    // Both lookup members take one argument and answer with whatever the test's variable holds at
    // the time of the call, so a test changes the reply by assigning that variable, which must
    // outlive this object.
    explicit TOddLookups(Variant* answer) : TAutoObject("Test.OddLookups") {
        for (const char* member : {"F2GetData", "ShowInputDay"})
            AddMethod(member, 1, [this, answer](std::span<Variant> args) {
                request = args[0].Deref();
                return *answer;
            });
    }
    // Static so tests can read it without reaching the object behind the dispatch interface; each
    // call of either member overwrites it.
    static inline Variant request; // the last argument array
};

class TOddService : public TAutoObject {
public:
    TOddService(Variant real, Variant* answer)
        : TAutoObject("Test.OddService"), real_(std::move(real)),
          lookups_(MakeDispatch<TOddLookups>(answer)) {
        // The names are string literals, so capturing the pointer by value stays valid; these four
        // are read from the real service on each access.
        for (const char* name : {"Com_Counter", "Com_Validator", "VersionType", "ProductID"})
            AddProperty(name, [this, name] { return real_.Get(name); });
        // Only these six members exist; the lookup window service is this class's own object, so
        // every lookup and date request goes to the test's answer.
        AddProperty("Com_F2Window", [this] { return lookups_; });
        AddMethod("GetMessage", 2, [this](std::span<Variant> args) {
            return real_.Call("GetMessage", {args[0], args[1]});
        });
    }

private:
    Variant real_;
    Variant lookups_;
};

TEST_F(GeneFormTest, NonsenseFromTheLookupWindowLeavesFieldsSane) {
    Variant answer;
    TfrmQmeDemo* f = Start(Variant(MakeDispatch<TOddService>(manager_, &answer)));
    const struct {
        Variant reply;
        const char* edit; // what the begin edit then holds
        int rows;         // rows the list then has
    } cases[] = {
        {Variant(), "keep", 0},
        {Variant(VarNullValue), "keep", 0},
        {Variant("X9"), "X9", 0},
        {VarArrayOf({}), "", 0},
        {VarArrayOf({"A1", "name"}), "A1", 0},
        {VarArrayOf({VarArrayOf({Variant(VarNullValue), "n"}), "stray"}), "", 1},
        {VarArrayOf({VarArrayOf({VarArrayOf({"deep"})})}), "", 1},
        {VarArrayOf({VarArrayOf({std::int32_t{42}, 1.5, true})}), "42", 1},
        {VarArrayCreate({0, 1, 0, 1}, varVariant), "", 0},
    };
    // Only replies whose element 0 is itself an array give the list a row; the two-dimensional
    // array gives none.
    for (const auto& c : cases) {
        answer = c.reply;
        // Both controls are reset each case, so each check sees only that reply.
        f->sp01->edBegin->SetText("keep");
        f->sp02->ClearRows();
        f->LookupRequested(VK_F2, f->sp01->edBegin);
        EXPECT_EQ(f->sp01->edBegin->Text(), c.edit) << VarTypeName(VarType(c.reply));
        f->LookupRequested(VK_F2, f->sp02->ListBox);
        EXPECT_EQ(f->sp02->Items()->Count(), c.rows) << VarTypeName(VarType(c.reply));
    }
}

TEST_F(GeneFormTest, TheLookupWindowIsAskedWithTheNineteenElementArray) {
    Variant answer;
    Variant service(MakeDispatch<TOddService>(manager_, &answer));
    TfrmQmeDemo* f = Start(service);
    // The rights record is applied first, so the flags and the department text below come from it.
    f->ApplyRightsRecord(VarArrayOf(
        {"", "a,b,c,YYYYYYYN,e,f", "", "", "DEPT", VarArrayOf({std::int32_t{1}, "D01"})}));
    Variant result;
    f->ShowLookup("IPSMA", "01", result, true, "F01", VarArrayOf({"k1"}));
    const Variant& r = TOddLookups::request;
    ASSERT_TRUE(VarIsArray(r));
    ASSERT_EQ(VarArrayLowBound(r, 1), 0);
    ASSERT_EQ(VarArrayHighBound(r, 1), 18);
    // ShowLookup's arguments land in elements 0 to 4 in a different order: the two codes, then the
    // key array, the boolean, and the start text.
    EXPECT_EQ(Text(r[0]), "IPSMA");
    EXPECT_EQ(Text(r[1]), "01");
    EXPECT_EQ(Text(r[2][0]), "k1");
    EXPECT_TRUE(r[3].AsBoolean());
    EXPECT_EQ(Text(r[4]), "F01");
    EXPECT_EQ(Text(r[5]), "SDTest60");
    EXPECT_EQ(Text(r[6]), "SDTest60");
    // The form's window handle is sent as a 32-bit integer.
    EXPECT_EQ(r[7].AsInteger(), static_cast<std::int32_t>(f->Handle()));
    EXPECT_EQ(r[8].AsInteger(), 1);
    EXPECT_FALSE(r[9].AsBoolean());
    EXPECT_EQ(r[10].AsInteger(), 3);
    for (int i : {11, 12, 13})
        EXPECT_EQ(Text(r[i]), "");
    // The department part becomes one string: its name, then each element of its array, each
    // followed by character 3.
    EXPECT_EQ(Text(r[14]), "DEPT\x03"
                           "1\x03"
                           "D01\x03");
    EXPECT_FALSE(r[15].AsBoolean()); // flag B: character 8 is "N"
    EXPECT_TRUE(r[16].AsBoolean());  // flag A: character 7
    // Element 17 is the service object itself, compared as a Variant.
    EXPECT_TRUE(r[17] == service);
    EXPECT_EQ(Text(r[18]), "796");
    // The date picker: [Minguo years, start date, database].
    f->PickDate("2004/03/05", true);
    ASSERT_EQ(VarArrayHighBound(TOddLookups::request, 1), 2);
    EXPECT_FALSE(TOddLookups::request[0].AsBoolean());
    // The field's date text goes out as eight digits without separators.
    EXPECT_EQ(Text(TOddLookups::request[1]), "20040305");
    EXPECT_EQ(Text(TOddLookups::request[2]), "SDTest60");
}

TEST_F(GeneFormTest, NonsenseFromThePickerKeepsTheDate) {
    Variant answer;
    TfrmQmeDemo* f = Start(Variant(MakeDispatch<TOddService>(manager_, &answer)));
    for (const Variant& reply :
         {Variant(""), Variant("abc"), Variant("20021340"), Variant("2002123"),
          Variant(std::int32_t{20021231}), Variant(VarNullValue), VarArrayOf({"20021231"})}) {
        answer = reply;
        f->edDate->SetText("2004/03/05");
        f->LookupRequested(VK_F2, f->edDate);
        // Of these replies only the 32-bit integer is numeric, so it alone changes the field, to
        // 2002/12/31; digit strings such as 20021340 and the one-element array leave the date as
        // it was.
        const bool usable = VarIsNumeric(reply);
        EXPECT_EQ(f->edDate->Text(), usable ? "2002/12/31" : "2004/03/05") << Text(reply);
    }
}

TEST_F(GeneFormTest, AServiceWithoutLookupsOrHelpLeavesEverythingAsItWas) {
    // No lookup window service (the plain condition form asks for none) and a service object
    // that knows neither lookups nor help.
    TfrmQmeDemo::useLookupWindow = false;
    class TNoHelp : public TAutoObject {
    public:
        explicit TNoHelp(Variant real) : TAutoObject("Test.NoHelp"), real_(std::move(real)) {
            for (const char* name : {"Com_Counter", "Com_Validator", "VersionType"})
                AddProperty(name, [this, name] { return real_.Get(name); });
        }

    private:
        Variant real_;
    };
    TfrmQmeDemo* f = Start(Variant(MakeDispatch<TNoHelp>(manager_)));
    // With no lookup window asked for, the form holds no lookup service at all.
    EXPECT_TRUE(VarIsEmpty(f->LookupWindowService()));
    auto* printDate = dyn<TEdit>(f->FindComponent("edPrintDate"));
    printDate->SetText("2004/03/05");
    // Each lookup below has no service to ask, so each field must keep its text.
    f->LookupRequested(VK_F2, printDate);
    EXPECT_EQ(printDate->Text(), "2004/03/05");
    f->sp01->edBegin->SetText("F0101");
    f->LookupRequested(VK_F2, f->sp01->edBegin);
    EXPECT_EQ(f->sp01->edBegin->Text(), "F0101");
    f->meNote->SetText("note");
    const std::string note = f->meNote->Text();
    f->ShowPhrases(f->meNote);
    EXPECT_EQ(f->meNote->Text(), note);
    f->SetProgramCode("QMER04");
    f->AddMessage("");
    EXPECT_FALSE(f->ShowHelp());
    // The failed help call is expected to leave a report naming CallHelp among the form's
    // messages.
    EXPECT_NE(f->MessageTexts().find("CallHelp"), std::string::npos) << f->MessageTexts();
}

// ---- The library file -----------------------------------------------------------------------

TEST_F(GeneFormTest, CtrlAltVShowsTheLibraryFilesProperties) {
    TfrmQmeDemo* f = Start();
    DialogLog dialogs;
    // The two presses differ only by Alt; the dialog count of one shows Ctrl+V alone opens
    // nothing.
    Press(f, 'V', {ssCtrl, ssAlt});
    Press(f, 'V', {ssCtrl}); // not the properties
    ASSERT_EQ(dialogs.texts.size(), 1u);
    const std::filesystem::path module(ModuleFile());
    // The properties dialog must name the module's file and give its exact size on disk followed
    // by " bytes".
    EXPECT_NE(dialogs.texts[0].find(module.filename().string()), std::string::npos)
        << dialogs.texts[0];
    EXPECT_NE(dialogs.texts[0].find(std::to_string(std::filesystem::file_size(module)) + " bytes"),
              std::string::npos)
        << dialogs.texts[0];
}

} // namespace

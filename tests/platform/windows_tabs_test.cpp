// Switching tabs with the mouse on the three tab controls: the handler asked first may
// allow, refuse, abort or fail, and the tab row always shows what the control holds;
// editing a tab control's tabs keeps its index in range.
#include "ComCtrls.h"
#include "Forms.h"
#include "TypInfo.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// How the handler asked about a change answers.
enum TAnswer { aAllow, aRefuse, aAbort, aFail };
// Indexed by TAnswer, so the order must match the enum's; each name labels the failing expectation
// of its round.
const char* const kAnswerNames[] = {"allow", "refuse", "abort", "fail"};

// Every test shares one form, one `answer` that all asking handlers follow through Answer, and one
// `log` that holds both handler events and reported errors.
class TabSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        form = Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 300);
        // An exception thrown by a handler during a click is expected to reach this handler, so it
        // shows up in `log` as "error:" plus its message instead of leaving the test.
        Application->OnException = [this](TObject*, const std::exception& e) {
            log.push_back(std::string("error:") + e.what());
        };
    }
    void TearDown() override {
        form->Free();
        // Cleared only after the form is freed, so errors raised while the form is destroyed are
        // still logged.
        Application->OnException = nullptr;
    }
    // For aAllow, `allow` keeps the value the control passed in. aRefuse clears it. aAbort and
    // aFail throw out of the handler instead of answering.
    void Answer(bool& allow) {
        switch (answer) {
        case aAllow:
            return;
        case aRefuse:
            allow = false;
            return;
        case aAbort:
            throw EAbort("");
        case aFail:
            throw Exception("not now");
        }
    }
    // A left click on a tab, as the user makes it.
    static void ClickTab(QTabBar* bar, int index) {
        // The click lands at the centre of the tab's rectangle, as a user's would. processEvents
        // lets queued work finish before the log is checked.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QApplication::processEvents();
    }
    // The events of a change to the third tab, by answer.
    static Log Expected(TAnswer a, const Log& allowed, const std::string& asked) {
        // Only aAllow gives the full allowed sequence. Refuse and abort stop after the asking
        // entry, and fail adds the reported error. For example, Expected(aFail, ..., "changing")
        // gives {"changing", "error:not now"}. An EAbort is expected to be silent.
        switch (a) {
        case aAllow:
            return allowed;
        case aFail:
            return {asked, "error:not now"};
        default:
            return {asked};
        }
    }

    TForm* form = nullptr;
    TAnswer answer = aAllow;
    Log log;
};

TEST_F(TabSwitch, PageControlShowsThePickedPageOnlyWhenAllowed) {
    auto* pc = new TPageControl(form);
    pc->SetParent(form);
    pc->SetBounds(0, 0, 400, 260);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"A", "B", "C"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pc);
        sheet->OnShow = [this, sheet](TObject*) { log.push_back("show:" + sheet->Caption()); };
        sheet->OnHide = [this, sheet](TObject*) { log.push_back("hide:" + sheet->Caption()); };
        sheets.push_back(sheet);
    }
    pc->OnChanging = [this](TObject*, bool& allow) {
        log.push_back("changing");
        Answer(allow);
    };
    pc->OnChange = [this](TObject*) { log.push_back("change"); };
    form->Show();
    for (TAnswer a : {aAllow, aRefuse, aAbort, aFail}) {
        answer = aAllow;
        // Each round starts on page A with an empty log, so every answer is tested on the same
        // change from A to C.
        pc->SetActivePage(sheets[0]);
        log.clear();
        answer = a;
        ClickTab(pc->TabBar(), 2);
        // Only an allowed change leaves C active; every other answer must leave A both active and
        // visible.
        TTabSheet* want = a == aAllow ? sheets[2] : sheets[0];
        const char* name = kAnswerNames[a];
        EXPECT_EQ(log, Expected(a, {"changing", "hide:A", "show:C", "change"}, "changing")) << name;
        EXPECT_EQ(pc->ActivePage(), want) << name;
        // The tab row must show the control's page, so a refused or failed click must not leave
        // the bar on tab 2.
        EXPECT_EQ(pc->TabBar()->currentIndex(), want->TabIndex()) << name;
        EXPECT_TRUE(want->Visible()) << name;
    }
    // Code changes ask nobody.
    log.clear();
    // A change made from code hides and shows the sheets but raises neither OnChanging nor
    // OnChange.
    pc->SetActivePageIndex(1);
    EXPECT_EQ(log, (Log{"hide:A", "show:B"}));
}

TEST_F(TabSwitch, TabControlKeepsItsIndexWhenRefused) {
    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    tc->Tabs()->SetCommaText("A,B,C");
    tc->OnChanging = [this](TObject*, bool& allow) {
        log.push_back("changing");
        Answer(allow);
    };
    tc->OnChange = [this, tc](TObject*) {
        log.push_back("change:" + std::to_string(tc->TabIndex()));
    };
    form->Show();
    for (TAnswer a : {aAllow, aRefuse, aAbort, aFail}) {
        // A tab control's code changes ask nobody, so the previous round's answer does not matter
        // here.
        tc->SetTabIndex(0);
        log.clear();
        answer = a;
        ClickTab(tc->TabBar(), 2);
        int want = a == aAllow ? 2 : 0;
        EXPECT_EQ(log, Expected(a, {"changing", "change:2"}, "changing")) << kAnswerNames[a];
        EXPECT_EQ(tc->TabIndex(), want) << kAnswerNames[a];
        EXPECT_EQ(tc->TabBar()->currentIndex(), want) << kAnswerNames[a];
    }
    // Code changes ask nobody.
    log.clear();
    // The property set by name goes through the same setter as code, so it logs nothing.
    SetPropText(tc, "TabIndex", "1");
    EXPECT_EQ(tc->TabIndex(), 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(TabSwitch, TabSetAsksForEveryChange) {
    auto* ts = new TTabSet(form);
    ts->SetParent(form);
    ts->SetBounds(0, 200, 300, 24);
    ts->Tabs()->SetCommaText("A,B,C");
    // A tab set's OnChange is the asking handler. It receives the new index before the change,
    // while OnClick only follows an allowed change.
    ts->OnChange = [this](TObject*, int tab, bool& allow) {
        log.push_back("change:" + std::to_string(tab));
        Answer(allow);
    };
    ts->OnClick = [this](TObject*) { log.push_back("click"); };
    form->Show();
    for (TAnswer a : {aAllow, aRefuse, aAbort, aFail}) {
        // On a tab set, code changes ask as well, so a leftover refuse would keep the reset from
        // reaching tab 0.
        answer = aAllow;
        ts->SetTabIndex(0);
        log.clear();
        answer = a;
        ClickTab(ts->TabBar(), 2);
        int want = a == aAllow ? 2 : 0;
        EXPECT_EQ(log, Expected(a, {"change:2", "click"}, "change:2")) << kAnswerNames[a];
        EXPECT_EQ(ts->TabIndex(), want) << kAnswerNames[a];
        EXPECT_EQ(ts->TabBar()->currentIndex(), want) << kAnswerNames[a];
    }
    // Code asks too, and may be refused.
    log.clear();
    answer = aRefuse;
    ts->SetTabIndex(1);
    EXPECT_EQ(ts->TabIndex(), 0);
    EXPECT_EQ(log, (Log{"change:1"}));
}

TEST_F(TabSwitch, EditedTabListsKeepTheIndexInRange) {
    auto* tc = new TTabControl(form);
    tc->SetParent(form);
    auto* ts = new TTabSet(form);
    ts->SetParent(form);
    struct Step {
        const char* name;
        std::function<void(TStrings*)> edit;
        int index;
    };
    // Each step edits both lists the same way. The index stays 0 when a tab is added after it, and
    // stays 0 when tab 0 is deleted because the next tab takes its place. It is -1 with no tabs
    // and returns to 0 when new tabs arrive.
    const std::vector<Step> steps = {
        {"first tabs", [](TStrings* s) { s->SetCommaText("A,B,C"); }, 0},
        {"a tab after", [](TStrings* s) { s->Add("D"); }, 0},
        {"the current one gone", [](TStrings* s) { s->Delete(0); }, 0},
        {"all gone", [](TStrings* s) { s->Clear(); }, -1},
        {"new ones", [](TStrings* s) { s->SetCommaText("X,Y"); }, 0},
    };
    for (const Step& s : steps) {
        s.edit(tc->Tabs());
        s.edit(ts->Tabs());
        EXPECT_EQ(tc->TabIndex(), s.index) << s.name;
        EXPECT_EQ(ts->TabIndex(), s.index) << s.name;
        // The control's tab count and the tab set's bar are both expected to follow every list
        // edit.
        EXPECT_EQ(tc->TabCount(), tc->Tabs()->Count()) << s.name;
        EXPECT_EQ(ts->TabBar()->count(), ts->Tabs()->Count()) << s.name;
    }
    // The last tab current, and the list shrinks under it.
    tc->SetTabIndex(1);
    // With tabs X and Y and index 1, deleting tab 1 leaves one tab, so the index drops to 0, the
    // last valid one, and the bar follows.
    tc->Tabs()->Delete(1);
    EXPECT_EQ(tc->TabIndex(), 0);
    EXPECT_EQ(tc->TabBar()->currentIndex(), 0);
}

TEST_F(TabSwitch, FreeingTheActivePageShowsTheTabInItsPlace) {
    auto* pc = new TPageControl(form);
    pc->SetParent(form);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"A", "B", "C"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pc);
        sheets.push_back(sheet);
    }
    int changes = 0;
    pc->OnChange = [&](TObject*) { ++changes; };
    pc->SetActivePage(sheets[1]);
    sheets[1]->Free(); // B was tab 1: C takes its place
    EXPECT_EQ(pc->ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->Visible());
    // B was at index 1 and C now sits there, so the index stays 1 while the page changes.
    EXPECT_EQ(pc->TabIndex(), 1);
    EXPECT_EQ(pc->PageCount(), 2);
    sheets[2]->Free(); // the last tab: the one before it
    EXPECT_EQ(pc->ActivePage(), sheets[0]);
    sheets[0]->Free();
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->TabCount(), 0);
    EXPECT_EQ(pc->TabIndex(), -1);
    // Moving the active page because a sheet was freed is not treated as a pick, so OnChange stays
    // silent.
    EXPECT_EQ(changes, 0); // nobody picked anything
}

} // namespace

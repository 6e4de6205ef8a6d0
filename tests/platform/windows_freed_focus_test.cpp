// Freeing controls that had the focus once: the form forgets them, so moving the focus later
// raises no event on a freed control.
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A shown form: edits edA and edB in panel pnl, edC and edD on the form itself. Every edit
// and the panel log their enter and exit events by name.
class FreedFocusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form = Create<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
        pnl = new TPanel(form);
        pnl->SetName("pnl");
        pnl->SetParent(form);
        pnl->SetBounds(0, 0, 200, 80);
        Watch(pnl);
        edA = AddEdit(pnl, "edA", 8);
        edB = AddEdit(pnl, "edB", 40);
        edC = AddEdit(form, "edC", 100);
        edD = AddEdit(form, "edD", 130);
        form->Show();
    }
    void TearDown() override { form->Free(); }

    TEdit* AddEdit(TWinControl* parent, const char* name, int top) {
        auto* e = new TEdit(form);
        e->SetName(name);
        e->SetParent(parent);
        e->SetBounds(8, top, 100, 21);
        Watch(e);
        return e;
    }
    void Watch(TWinControl* c) {
        c->OnEnter = [this](TObject* s) { log.push_back("enter:" + Name(s)); };
        c->OnExit = [this](TObject* s) { log.push_back("exit:" + Name(s)); };
    }
    static std::string Name(TObject* s) { return static_cast<TComponent*>(s)->Name(); }
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    TForm* form = nullptr;
    TPanel* pnl = nullptr;
    TEdit *edA = nullptr, *edB = nullptr, *edC = nullptr, *edD = nullptr;
    std::vector<std::string> log;
};

// The focus visits edA, then moves to another control, through the control or through Qt
// alone (a click on the widget); then edA or its panel is freed and the focus moves on. Each
// case names the control that took the focus from edA, what is freed, and the events the
// last move raises.
TEST_F(FreedFocusFixture, FreeingAControlThatHadTheFocusLeavesNoTraceInTheForm) {
    struct Case {
        const char* movedTo;
        bool byQt;
        const char* freed;
        const char* focusedLast;
        std::vector<std::string> lastEvents;
    };
    const Case cases[] = {
        {"edB", false, "edA", "edC", {"exit:edB", "exit:pnl", "enter:edC"}},
        {"edC", false, "edA", "edD", {"exit:edC", "enter:edD"}},
        {"edC", false, "pnl", "edD", {"exit:edC", "enter:edD"}},
        {"edA", false, "edA", "edC", {"enter:edC"}}, // the focused control itself
        {"edB", false, "pnl", "edC", {"enter:edC"}}, // the panel around the focused control
        {"edB", true, "edA", "edC", {}},
        {"edC", true, "pnl", "edD", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movedTo) + (c.byQt ? " by Qt" : "") + " / free " + c.freed);
        TearDown();
        SetUp();
        edA->SetFocus();
        auto* moved = dyn<TWinControl>(form->FindComponent(c.movedTo));
        if (c.byQt)
            moved->Widget()->setFocus(Qt::MouseFocusReason);
        else
            moved->SetFocus();
        auto* freed = dyn<TWinControl>(form->FindComponent(c.freed));
        TWinControl* active = form->ActiveControl();
        bool freedWasActive = active && freed->ContainsControl(active);
        freed->Free();
        if (freedWasActive) {
            EXPECT_EQ(form->ActiveControl(), nullptr);
        }
        TakeLog();
        auto* last = dyn<TWinControl>(form->FindComponent(c.focusedLast));
        last->SetFocus();
        if (!c.byQt) { // through Qt, the form saw the earlier move only in an active window
            EXPECT_EQ(TakeLog(), c.lastEvents);
        }
        EXPECT_EQ(form->ActiveControl(), last);
        EXPECT_EQ(Screen->ActiveControl(), last);
    }
}

// Handlers of the focus move itself free controls still to be told, or the target.
TEST_F(FreedFocusFixture, HandlersThatFreeControlsWhileTheFocusMoves) {
    // Entering the panel frees the edit about to be entered: nobody is focused then.
    edC->SetFocus();
    pnl->OnEnter = [this](TObject*) {
        log.push_back("enter:pnl");
        if (edA)
            FreeAndNil(edA);
    };
    TakeLog();
    auto* target = edA;
    target->SetFocus();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit:edC", "enter:pnl"}));
    EXPECT_EQ(form->ActiveControl(), nullptr);
    edB->SetFocus();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter:pnl", "enter:edB"}));
    EXPECT_EQ(form->ActiveControl(), edB);

    // Leaving edB frees the control the focus goes to.
    edB->OnExit = [this](TObject*) {
        log.push_back("exit:edB");
        if (edD)
            FreeAndNil(edD);
    };
    TakeLog();
    edD->SetFocus();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit:edB", "exit:pnl"}));
    EXPECT_EQ(form->ActiveControl(), nullptr);
    edC->SetFocus();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter:edC"}));
}

// A hidden form remembers the control to focus when shown; freeing it clears that choice.
TEST_F(FreedFocusFixture, AControlChosenForAHiddenFormIsForgottenWhenFreed) {
    form->Hide();
    edB->SetFocus();
    EXPECT_EQ(form->ActiveControl(), edB);
    edB->Free();
    EXPECT_EQ(form->ActiveControl(), nullptr);
    form->Show();
    EXPECT_EQ(form->ActiveControl(), edA);
}

} // namespace

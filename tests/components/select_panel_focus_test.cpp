// The selection panel's buttons move the focus to its list; a control freed after it had the
// focus must not be told it lost it.
#include "ExtCtrls.h"
#include "SelectPnl.h"
#include "TypInfo.h"
#include "components_test_support.h"

#include <string>

namespace {

TEST(SelectPanel, DeleteAllAfterAFocusedEditWasFreed) {
    struct Case {
        const char* freed;
        bool movedFirst; // the focus went to the sibling edit (as a click does) before
    };
    for (const Case c :
         {Case{"edA", false}, Case{"edA", true}, Case{"pnl", false}, Case{"pnl", true}}) {
        SCOPED_TRACE(std::string(c.freed) + (c.movedFirst ? " after a move" : ""));
        ShownForm f;
        auto* pnl = new TPanel(f.form);
        pnl->SetName("pnl");
        pnl->SetParent(f.form);
        pnl->SetBounds(0, 200, 300, 60);
        auto* edA = new TEdit(f.form);
        edA->SetName("edA");
        edA->SetParent(pnl);
        edA->SetBounds(8, 8, 100, 21);
        auto* edB = new TEdit(f.form);
        edB->SetParent(pnl);
        edB->SetBounds(120, 8, 100, 21);
        auto* sp = new TSelectPanel(f.form);
        sp->SetParent(f.form);
        sp->SetBounds(10, 10, 353, 45);
        sp->SetStyle(sp_Discrete);
        sp->AddRow({"a"});
        int exits = 0;
        edA->OnExit = [&](TObject*) { ++exits; };
        pnl->OnExit = [&](TObject*) { ++exits; };

        edA->SetFocus();
        if (c.movedFirst)
            edB->Widget()->setFocus(Qt::MouseFocusReason);
        int exitsBefore = exits;
        f->FindComponent(c.freed)->Free();
        ClickControl(sp->btnDeleteAll);
        EXPECT_EQ(sp->Items()->Count(), 0);
        EXPECT_TRUE(sp->ListBox->Focused());
        EXPECT_EQ(f->ActiveControl(), sp->ListBox);
        if (std::string(c.freed) == "pnl") {
            EXPECT_EQ(exits, exitsBefore);
        }
    }
}

} // namespace

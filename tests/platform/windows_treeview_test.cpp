// The tree view as users drive it: selection by keys and code with its events, expanding
// and collapsing (refusable, with nodes filled on demand), deleting selected nodes, and
// editing node texts in place.
#include "ComCtrls.h"
#include "Forms.h"
#include "TypInfo.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// 费用 (差旅 (机票), 办公), 收入 (销售), 其他 — all collapsed, 费用 selected, no handlers
// called yet; every event the tree raises is logged as "event:node text".
class TreeViewForm : public ::testing::Test {
protected:
    // The selection is set before the handlers are attached and before showing, so the tests start
    // with an empty log.
    void SetUp() override {
        form = Create<TForm>(nullptr);
        form->SetBounds(0, 0, 320, 320);
        tv = new TTreeView(form);
        tv->SetParent(form);
        tv->SetBounds(0, 0, 240, 280);
        TTreeNodes* nodes = tv->Items();
        fees = nodes->Add(nullptr, "费用");
        travel = nodes->AddChild(fees, "差旅");
        tickets = nodes->AddChild(travel, "机票");
        office = nodes->AddChild(fees, "办公");
        income = nodes->Add(nullptr, "收入");
        sales = nodes->AddChild(income, "销售");
        other = nodes->Add(nullptr, "其他");
        tv->SetSelected(fees);
        form->Show();
        tv->SetFocus();
        QApplication::processEvents();
        // With abortChange, EAbort is thrown before `allow` is touched. Otherwise the answer is
        // allowChange.
        tv->OnChanging = [this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("changing:" + Name(n));
            if (abortChange)
                throw EAbort("");
            allow = allowChange;
        };
        tv->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("change:" + Name(n)); };
        tv->OnExpanding = [this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("expanding:" + Name(n));
            allow = allowExpand;
        };
        // Expanding and collapsing share allowExpand, so a single flag refuses both.
        tv->OnCollapsing = [this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("collapsing:" + Name(n));
            allow = allowExpand;
        };
        tv->OnExpanded = [this](TObject*, TTreeNode* n) { log.push_back("expanded:" + Name(n)); };
        tv->OnCollapsed = [this](TObject*, TTreeNode* n) { log.push_back("collapsed:" + Name(n)); };
        tv->OnDeletion = [this](TObject*, TTreeNode* n) { log.push_back("deletion:" + Name(n)); };
    }
    void TearDown() override { form->Free(); }

    // A null node logs as "-", so clearing the selection appears as "change:-".
    static std::string Name(const TTreeNode* n) { return n ? n->Text() : "-"; }
    void Key(Qt::Key k) { QTest::keyClick(tv->TreeWidget(), k); }
    // Puts the selection on a node without anyone hearing of it.
    void Reset(TTreeNode* selected) {
        // Only the selection handlers are detached. The expand and collapse handlers stay
        // attached, and whatever they logged is dropped by the clear below.
        TTVChangingEvent changing = tv->OnChanging;
        TTVChangedEvent change = tv->OnChange;
        tv->OnChanging = nullptr;
        tv->OnChange = nullptr;
        tv->SetSelected(selected);
        tv->OnChanging = changing;
        tv->OnChange = change;
        log.clear();
    }

public:
    // Public so that tables of cases can name the nodes (as member pointers).
    TForm* form = nullptr;
    TTreeView* tv = nullptr;
    TTreeNode *fees = nullptr, *travel = nullptr, *tickets = nullptr, *office = nullptr;
    TTreeNode *income = nullptr, *sales = nullptr, *other = nullptr;
    Log log;
    // The defaults allow every change and expand, and abort nothing.
    bool allowChange = true, abortChange = false, allowExpand = true;
};

TEST_F(TreeViewForm, SelectionByKeysAndCodeAsksOnChangingThenRaisesOnChange) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool allow;
        TTreeNode* selected;
        Log log;
    };
    // Every case starts from 费用 collapsed and selected, so Down reaches 收入, the next root, and End
    // reaches 其他. A refused or aborted change logs only its asking entry. Selecting the selected
    // node again logs nothing.
    const std::vector<Case> cases = {
        {"down key", [&] { Key(Qt::Key_Down); }, true, income, {"changing:收入", "change:收入"}},
        {"end key", [&] { Key(Qt::Key_End); }, true, other, {"changing:其他", "change:其他"}},
        {"code", [&] { tv->SetSelected(other); }, true, other, {"changing:其他", "change:其他"}},
        {"node property",
         [&] { SetPropText(income, "Selected", "True"); },
         true,
         income,
         {"changing:收入", "change:收入"}},
        {"refused key", [&] { Key(Qt::Key_Down); }, false, fees, {"changing:收入"}},
        {"refused code", [&] { tv->SetSelected(other); }, false, fees, {"changing:其他"}},
        {"aborted key",
         [&] {
             abortChange = true;
             Key(Qt::Key_Down);
         },
         true,
         fees,
         {"changing:收入"}},
        {"the selected node again", [&] { tv->SetSelected(fees); }, true, fees, {}},
    };
    for (const Case& c : cases) {
        Reset(fees);
        allowChange = c.allow;
        // The aborted case sets abortChange inside its action, so the flag is cleared before each
        // action.
        abortChange = false;
        c.act();
        EXPECT_EQ(tv->Selected(), c.selected) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        // The widget's current item must follow Selected, so a refused key must also move the
        // widget back to 费用.
        EXPECT_EQ(tv->TreeWidget()->currentItem(), c.selected->TreeItem()) << c.name;
    }
}

TEST_F(TreeViewForm, ExpandingAndCollapsingAskFirstAndMayBeRefused) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool expand; // what the action asks for
    };
    const std::vector<Case> cases = {
        {"right key", [&] { Key(Qt::Key_Right); }, true},
        {"plus key", [&] { Key(Qt::Key_Plus); }, true},
        {"code", [&] { fees->Expand(false); }, true},
        {"property", [&] { SetPropText(fees, "Expanded", "True"); }, true},
        {"left key", [&] { Key(Qt::Key_Left); }, false},
        {"minus key", [&] { Key(Qt::Key_Minus); }, false},
        {"code collapse", [&] { fees->Collapse(false); }, false},
    };
    for (bool allow : {true, false})
        for (const Case& c : cases) {
            std::string what = std::string(c.name) + (allow ? "" : " refused");
            allowExpand = true;
            // With expanding allowed, 费用 is first put in the opposite state so that every action
            // is a real change. The events of that setup are cleared by Reset.
            fees->SetExpanded(!c.expand);
            Reset(fees);
            allowExpand = allow;
            c.act();
            Log want = {c.expand ? "expanding:费用" : "collapsing:费用"};
            if (allow)
                want.push_back(c.expand ? "expanded:费用" : "collapsed:费用");
            EXPECT_EQ(log, want) << what;
            // A refused request leaves the node in the state it was set to above.
            EXPECT_EQ(fees->Expanded(), allow ? c.expand : !c.expand) << what;
            EXPECT_EQ(tv->Selected(), fees) << what;
        }
}

TEST_F(TreeViewForm, KeysWalkTheVisibleNodesInTreeOrder) {
    tv->FullExpand();
    Log walked{Name(tv->Selected())};
    // With all seven nodes visible, seven Down keys go past the end, so the last node, 其他, is
    // logged twice.
    for (int i = 0; i < 7; ++i) {
        Key(Qt::Key_Down);
        walked.push_back(Name(tv->Selected()));
    }
    EXPECT_EQ(walked, (Log{"费用", "差旅", "机票", "办公", "收入", "销售", "其他", "其他"}));
    // Items are indexed in tree order, so the seventh item is the last root.
    EXPECT_EQ(tv->Items()->Item(6), other);

    // Left goes to the parent from a leaf and collapses an expanded node; Right expands it.
    tv->SetSelected(tickets);
    // 机票 is a leaf, so the first Left moves to its parent. The second Left collapses the expanded
    // 差旅 rather than moving.
    Key(Qt::Key_Left);
    EXPECT_EQ(tv->Selected(), travel);
    Key(Qt::Key_Left);
    EXPECT_FALSE(travel->Expanded());
    Key(Qt::Key_Down);
    EXPECT_EQ(tv->Selected(), office); // the collapsed node's child is skipped
    Key(Qt::Key_Home);
    EXPECT_EQ(tv->Selected(), fees);
}

TEST_F(TreeViewForm, NodesFilledWhileExpandingShowAtOnce) {
    // The usual way to fill a large tree: a placeholder child, replaced on the first expand.
    TTreeNode* placeholder = tv->Items()->AddChild(other, "…");
    // This replaces the logging handler. It fills the node only while the placeholder is still its
    // first child, so a later expand does not add the children again.
    tv->OnExpanding = [&](TObject*, TTreeNode* n, bool&) {
        if (n != other || other->GetFirstChild() != placeholder)
            return;
        placeholder->Delete();
        for (const char* text : {"营业外", "利息"})
            tv->Items()->AddChild(other, text);
    };
    Reset(other);
    // The children added during OnExpanding must be shown by the same expand, so Down reaches the
    // first of them at once.
    Key(Qt::Key_Right);
    EXPECT_TRUE(other->Expanded());
    ASSERT_EQ(other->Count(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(tv->Selected(), other->Item(0));
    EXPECT_EQ(Name(tv->Selected()), "营业外");
}

TEST_F(TreeViewForm, CollapsingOverTheSelectionMovesItToTheCollapsedNode) {
    tv->FullExpand();
    Reset(tickets);
    fees->Collapse(false);
    EXPECT_EQ(tv->Selected(), fees);
    // The selection moves to the collapsing node between OnCollapsing and OnCollapsed, and it is
    // announced without asking OnChanging.
    EXPECT_EQ(log, (Log{"collapsing:费用", "change:费用", "collapsed:费用"}));
}

TEST_F(TreeViewForm, DeletingTheSelectedNodeSelectsItsNeighbourAndSaysSo) {
    using Node = TTreeNode* TreeViewForm::*;
    struct Case {
        const char* name;
        Node selected;
        Node deleted;
        bool children; // deletes the node's children, not the node
        Node after;
        Log log;
    };
    // The rules these cases expect: the previous sibling if there is one, else the next sibling,
    // else the parent. Children's deletions are logged before their parent's. Deleting a node that
    // neither is nor contains the selection logs no change.
    const std::vector<Case> cases = {
        {"the last child",
         &TreeViewForm::office,
         &TreeViewForm::office,
         false,
         &TreeViewForm::travel,
         {"deletion:办公", "change:差旅"}},
        {"the first child, with its own",
         &TreeViewForm::travel,
         &TreeViewForm::travel,
         false,
         &TreeViewForm::office,
         {"deletion:机票", "deletion:差旅", "change:办公"}},
        {"an only child",
         &TreeViewForm::tickets,
         &TreeViewForm::tickets,
         false,
         &TreeViewForm::travel,
         {"deletion:机票", "change:差旅"}},
        {"an ancestor",
         &TreeViewForm::tickets,
         &TreeViewForm::travel,
         false,
         &TreeViewForm::office,
         {"deletion:机票", "deletion:差旅", "change:办公"}},
        {"the last root",
         &TreeViewForm::other,
         &TreeViewForm::other,
         false,
         &TreeViewForm::income,
         {"deletion:其他", "change:收入"}},
        {"the children",
         &TreeViewForm::sales,
         &TreeViewForm::income,
         true,
         &TreeViewForm::income,
         {"deletion:销售", "change:收入"}},
        {"another node",
         &TreeViewForm::income,
         &TreeViewForm::travel,
         false,
         &TreeViewForm::income,
         {"deletion:机票", "deletion:差旅"}},
    };
    for (const Case& c : cases) {
        // A fresh tree per case: the deleted nodes are gone.
        TearDown();
        SetUp();
        tv->FullExpand();
        Reset(this->*c.selected);
        if (c.children)
            (this->*c.deleted)->DeleteChildren();
        else
            (this->*c.deleted)->Delete();
        EXPECT_EQ(tv->Selected(), this->*c.after) << c.name;
        EXPECT_EQ(Name(tv->Selected()), Name(this->*c.after)) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST_F(TreeViewForm, ClearingLeavesNoSelectionAndSaysSo) {
    Reset(sales);
    tv->Items()->Clear();
    EXPECT_EQ(tv->Selected(), nullptr);
    EXPECT_EQ(tv->Items()->Count(), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "change:-");
    // Clearing may log deletions, but the loss of the selection is announced exactly once, as the
    // last event.
    EXPECT_EQ(std::count(log.begin(), log.end(), "change:-"), 1);
    // A tree without a selection stays quiet when cleared again.
    log.clear();
    tv->Items()->Clear();
    // An empty tree has no selection to lose, so a second clear logs nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeViewForm, F2EditsTheSelectedNodeUnlessRefused) {
    struct Case {
        const char* name;
        bool readOnly, allow;
        Qt::Key finish;
        bool opens;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"confirmed", false, true, Qt::Key_Return, true, "差旅费*"},
        {"cancelled", false, true, Qt::Key_Escape, true, "差旅"},
        {"refused by OnEditing", false, false, Qt::Key_Return, false, "差旅"},
        {"read-only", true, true, Qt::Key_Return, false, "差旅"},
    };
    int editing = 0, edited = 0;
    bool allow = true;
    // OnEditing is expected to be asked only when the tree is not read-only, as the count check
    // below shows.
    tv->OnEditing = [&](TObject*, TTreeNode* n, bool& ok) {
        ++editing;
        EXPECT_EQ(n, travel);
        ok = allow;
    };
    // Appending "*" shows that the handler's changed text is what the node keeps: "差旅费" becomes
    // "差旅费*".
    tv->OnEdited = [&](TObject*, TTreeNode*, std::string& s) {
        ++edited;
        s += "*";
    };
    for (const Case& c : cases) {
        travel->SetText("差旅");
        // 费用 is expanded so that 差旅 is visible, and its text is restored because the confirmed
        // case renames it.
        fees->Expand(false);
        Reset(travel);
        editing = edited = 0;
        allow = c.allow;
        tv->SetReadOnly(c.readOnly);
        Key(Qt::Key_F2);
        EXPECT_EQ(tv->IsEditing(), c.opens) << c.name;
        EXPECT_EQ(editing, c.readOnly ? 0 : 1) << c.name;
        if (c.opens) {
            QLineEdit* editor = nullptr;
            // The in-place editor is taken to be the visible line edit in the viewport, since
            // hidden ones may remain from earlier edits.
            for (QLineEdit* e : tv->TreeWidget()->viewport()->findChildren<QLineEdit*>())
                if (!e->isHidden())
                    editor = e;
            ASSERT_NE(editor, nullptr) << c.name;
            editor->setText("差旅费");
            QTest::keyClick(editor, c.finish);
            QApplication::processEvents();
        }
        EXPECT_FALSE(tv->IsEditing()) << c.name;
        EXPECT_EQ(travel->Text(), c.text) << c.name;
        // Only a confirmed edit calls OnEdited. Escape and a refused or read-only start all leave
        // the text as 差旅.
        EXPECT_EQ(edited, c.text != "差旅" ? 1 : 0) << c.name;
    }
}

} // namespace

// Attached labels set through a plain label pointer keep their own rules.
#include "DBLabel.h"
#include "components_test_support.h"

namespace {

// Code that knows only labels (a form loader, a generic property editor) sets the control
// through the label base; the attached label's own rules still hold.
TEST(DBLabel, SetThroughAPlainLabelItKeepsItsRules) {
    ShownForm f;
    auto* ed = new TEdit(f.form);
    ed->SetParent(f.form);
    ed->SetBounds(200, 40, 120, 21);
    auto* label = new TDBLabel(f.form);
    label->SetParent(f.form);
    TCustomLabel* plain = label;
    plain->SetFocusControl(ed);
    EXPECT_EQ(label->FocusControl(), ed);
    EXPECT_EQ(label->Left(), 200 - label->Width() - label->Gap());
    EXPECT_EQ(label->Top(), 40 + 21 / 2 - label->Height() / 2);

    auto* second = new TDBLabel(f.form);
    second->SetParent(f.form);
    TLabel* plainSecond = second;
    {
        ExpectMessage message(kDBLabelTaken);
        plainSecond->SetFocusControl(ed);
    }
    EXPECT_EQ(second->FocusControl(), nullptr);
    EXPECT_EQ(plainSecond->FocusControl(), nullptr);
}

} // namespace

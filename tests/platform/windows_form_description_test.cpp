// Numbers in a form description: whole decimal numbers only, and an error that names the
// control and the setting otherwise.
#include "Forms.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// Builds a form description with two edits, where only edSecond sets TabOrder, and sets it to the
// given text; a rejected value can therefore only be reported as edSecond.TabOrder.
TFormDescription TwoEdits(const std::string& tabOrder) {
    return {{{"Caption", "Numbers"}},
            {},
            {{"edFirst", "TEdit", "", {8, 8, 100, 21}, "", "", {}, {}},
             {"edSecond", "TEdit", "", {8, 40, 100, 21}, "", "", {{"TabOrder", tabOrder}}, {}}}};
}

TEST(FormDescription, TabOrderTakesWholeNumbersOnlyAndNamesTheSettingWhenNot) {
    // Each text is a different way of not being a plain decimal integer: trailing letters, no
    // digits, empty, leading space, a decimal point, a hex prefix, a value past int range, and a
    // doubled sign.
    for (const char* bad : {"1x", "x", "", " 1", "1.0", "0x1", "99999999999", "--1"}) {
        SCOPED_TRACE(bad);
        TForm* form = Create<TForm>(nullptr);
        try {
            LoadFormDescription(form, TwoEdits(bad));
            ADD_FAILURE() << "accepted";
        } catch (const EComponentError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("edSecond.TabOrder"), std::string::npos) << what;
            // The message must quote the offending text in single quotes, so even the empty case
            // shows as ''.
            EXPECT_NE(what.find("'" + std::string(bad) + "'"), std::string::npos) << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error: " << e.what();
        }
        form->Free();
    }
    // With only two edits the accepted orders end up between 0 and 1: "-3" loads as 0, "7" as 1,
    // and a leading plus is accepted.
    for (auto [text, order] : {std::pair{"0", 0}, {"+0", 0}, {"-3", 0}, {"1", 1}, {"7", 1}}) {
        SCOPED_TRACE(text);
        TForm* form = Create<TForm>(nullptr);
        LoadFormDescription(form, TwoEdits(text));
        EXPECT_EQ(dyn<TEdit>(form->FindComponent("edSecond"))->TabOrder(), order);
        form->Free();
    }
}

} // namespace

// Accelerators: Alt+letter reaches its control from a Qt signal.
#include "BtChkBox.h"
#include "components_test_support.h"

#include <QShortcut>
#include <stdexcept>

namespace {

// Alt+letter reaches the control from a Qt signal; a failure there is reported like any
// other failure in an event, not thrown into Qt.
TEST(Accelerator, AFailingControlIsReportedNotThrownIntoQt) {
    ShownForm f;
    auto* box = new TBitCheckBox(f.form);
    box->SetParent(f.form);
    box->SetCaption("&Go");
    box->WindowProc = [](TMessage& m) {
        if (m.Msg == CM_DIALOGCHAR)
            throw std::runtime_error("accelerator failed");
    };
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, const std::exception& e) {
        reported.push_back(e.what());
    };
    auto* shortcut = box->Widget()->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence("Alt+G"));
    EXPECT_NO_THROW(emit shortcut->activated());
    EXPECT_EQ(reported, std::vector<std::string>{"accelerator failed"});
    Application->OnException = nullptr;
}

} // namespace

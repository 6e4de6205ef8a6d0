// A key character a handler replaced reaches the widget as a new key event; a failure while
// it is delivered leaves the keys after it handled as usual.
#include "Forms.h"
#include "StdCtrls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fails the first '/' that reaches the edit's widget: the replacement of a typed '-'.
class FailOnce : public QObject {
public:
    bool armed = true;
    bool eventFilter(QObject*, QEvent* e) override {
        if (armed && e->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Slash) {
            armed = false;
            throw std::runtime_error("widget failed");
        }
        return false;
    }
};

// OnKeyPress replaces '-' with '/'; the widget gets the replacement as a new key event. A
// failure while it is delivered is reported, and later keys still reach the handlers.
TEST(KeyRedelivery, AFailureWhileDeliveringAReplacedKeyLeavesLaterKeysHandled) {
    TForm* form = Create<TForm>(nullptr);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    std::vector<char> seen;
    edit->OnKeyPress = [&](TObject*, char& key) {
        seen.push_back(key);
        if (key == '-')
            key = '/';
    };
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, const std::exception& e) {
        reported.push_back(e.what());
    };
    form->Show();
    edit->SetFocus();
    FailOnce failOnce;
    edit->Widget()->installEventFilter(&failOnce);
    QTest::keyClick(edit->Widget(), Qt::Key_Minus);
    EXPECT_EQ(reported, std::vector<std::string>{"widget failed"});
    QTest::keyClicks(edit->Widget(), "1-");
    EXPECT_EQ(seen, (std::vector<char>{'-', '1', '-'}));
    // The failed replacement leaves the typed '-' to the widget.
    EXPECT_EQ(edit->Text(), "-1/");
    edit->Widget()->removeEventFilter(&failOnce);
    Application->OnException = nullptr;
    form->Free();
}

} // namespace

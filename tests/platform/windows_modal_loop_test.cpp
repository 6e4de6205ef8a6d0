// ShowModal through the real nested event loop (no modal handler): an error raised while
// the form closes, and a form freed while it runs, leave no modal window behind.
#include "Forms.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Removes the test environment's modal handler, so ShowModal runs Qt's nested loop.
class RealModalLoop : public ::testing::Test {
protected:
    TModalHandlerScope noHandler_{nullptr};
};

// Answers the running loop from inside it, once it runs.
void WhileModal(std::function<void()> action) {
    QTimer::singleShot(0, qApp, std::move(action));
}

// Shows form modally and answers with OK from inside the loop.
TModalResult ShowAndAnswerOk(TForm* form) {
    WhileModal([form] { form->SetModalResult(mrOk); });
    return form->ShowModal();
}

TEST_F(RealModalLoop, AnErrorWhileClosingLeavesNoModalWindowAndTheFormCanShowAgain) {
    struct Case {
        const char* name;
        void (*arm)(TForm* form, bool& fail);
    };
    const Case cases[] = {
        {"OnCloseQuery",
         [](TForm* form, bool& fail) {
             form->OnCloseQuery = [&fail](TObject*, bool&) {
                 if (fail)
                     throw std::runtime_error("refused");
             };
         }},
        {"OnClose",
         [](TForm* form, bool& fail) {
             form->OnClose = [&fail](TObject*, TCloseAction&) {
                 if (fail)
                     throw std::runtime_error("refused");
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* form = Create<TForm>(nullptr);
        bool fail = true;
        c.arm(form, fail);
        EXPECT_THROW(ShowAndAnswerOk(form), std::runtime_error);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(form->Modal());
        EXPECT_FALSE(form->Visible());
        EXPECT_FALSE(form->Widget()->isVisible());

        fail = false;
        EXPECT_EQ(ShowAndAnswerOk(form), mrOk);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        form->Free();
    }
}

TEST_F(RealModalLoop, AFormFreedInsideItsOwnLoopEndsItWithCancel) {
    TForm* form = Create<TForm>(nullptr);
    QPointer<QWidget> window = form->Widget();
    bool freed = false;
    WhileModal([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), window.data());
        form->Free();
        freed = true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Freed by its close action while the loop runs, the form's result still arrives.
    form = Create<TForm>(nullptr);
    form->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    window = form->Widget();
    EXPECT_EQ(ShowAndAnswerOk(form), mrOk);
    Application->ProcessMessages();
    EXPECT_TRUE(window.isNull());
}

// A modal form opened from inside another modal form's loop: each returns its own result
// and the outer one is modal again while the inner one is gone.
TEST_F(RealModalLoop, NestedLoopsReturnTheirOwnResults) {
    TForm* outer = Create<TForm>(nullptr);
    TForm* inner = Create<TForm>(nullptr);
    TModalResult innerResult = mrNone;
    WhileModal([&] {
        WhileModal([&] {
            EXPECT_EQ(QApplication::activeModalWidget(), inner->Widget());
            inner->SetModalResult(mrYes);
        });
        innerResult = inner->ShowModal();
        EXPECT_EQ(QApplication::activeModalWidget(), outer->Widget());
        outer->SetModalResult(mrNo);
    });
    EXPECT_EQ(outer->ShowModal(), mrNo);
    EXPECT_EQ(innerResult, mrYes);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    inner->Free();
    outer->Free();
}

} // namespace

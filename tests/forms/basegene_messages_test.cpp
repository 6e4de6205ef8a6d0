// Messages by code on a started form: what is recorded, what is shown in which dialog with
// which buttons, and how texts that do not fit their arguments or a missing catalogue end.
#include "StdCtrls.h"
#include "form_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Every test in this fixture begins with a started form. A failed Start() is a fatal assertion
// inside SetUp, so gtest skips the test body and `form_` is never used while null.
class MessagesTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_EQ(Start(), 0);
        form_ = Form();
    }
    // Taken from Form() once the start has succeeded; stays null if the start assertion in SetUp
    // fails.
    TfrmQmeTst* form_ = nullptr;
};

using Buttons = std::vector<std::string>;

TEST_F(MessagesTest, CodesAreRecordedAndPositiveNumbersShownByTheirTypeLetter) {
    struct Case {
        const char* code;
        std::string text; // recorded and, when shown, the dialog's text
        bool shown;
        TMsgDlgType kind;
    };
    // Arguments fill the text in order: "I;000004;J0042" puts J0042 after the colon, and
    // "E;000001;费用代号" puts its argument at the front. The negative and zero numbers are recorded
    // but give no dialog. For "E;0;x" the expected text is empty, so the text check below is
    // skipped for it.
    const Case cases[] = {
        {"E;000037", "必须输入的条件尚未输入!", true, mtError},
        {"W;000014", "主程序传入的控件不存在或无法接收数值!", true, mtWarning},
        {"I;000004;J0042", "作业已送出, 作业编号: J0042", true, mtInformation},
        {"E;000001;费用代号", "费用代号不存在!", true, mtError},
        // Not above 0: recorded, not shown, the text fetched without the sign.
        {"I;-000004;J0043", "作业已送出, 作业编号: J0043", false, mtCustom},
        {"E;0;x", "", false, mtCustom},
        // Arguments beyond the tenth stay with the tenth instead of failing.
        {"E;000013;1;2;3;4;5;6;7;8;9;10;11;12", "服务器拒绝了此请求: 1", true, mtError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // An empty code clears both recorded lists, so each case sees only its own entry.
        // `dialogs_` is cleared after that, so only the dialog from this case's code is counted.
        form_->AddMessage("");
        dialogs_.clear();
        form_->AddMessage(c.code);
        // Each recorded entry is followed by "; ", so a single code gives exactly "code; ".
        EXPECT_EQ(form_->MessageCodes(), std::string(c.code) + "; ");
        if (!c.text.empty()) {
            EXPECT_EQ(form_->MessageTexts(), c.text + "; ");
        }
        // This is an ASSERT because the checks below index dialogs_[0].
        ASSERT_EQ(dialogs_.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(dialogs_[0].text, c.text);
            EXPECT_EQ(dialogs_[0].kind, c.kind);
            // `buttons` holds the button kinds and `captions` holds the labels drawn on them.
            // Under the default Chinese interface the OK button reads "确定".
            EXPECT_EQ(dialogs_[0].buttons, Buttons{"OK"});
            EXPECT_EQ(dialogs_[0].captions, Buttons{"确定"});
            EXPECT_EQ(dialogs_[0].caption, form_->Caption());
        }
    }
}

TEST_F(MessagesTest, OtherLettersShowACustomDialog) {
    form_->AddMessage("R;200235");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].kind, mtCustom);
    EXPECT_EQ(dialogs_[0].buttons, Buttons{"OK"});
}

TEST_F(MessagesTest, TheListsKeepEveryCodeAndEachTextOnceUntilCleared) {
    form_->AddMessage("E;000037");
    form_->AddMessage("E;000037");
    form_->AddErrorText("  the server went away \n");
    // The same code added twice is recorded twice. AddErrorText records the code "E;-1" with its
    // text trimmed of the surrounding spaces and newline.
    EXPECT_EQ(form_->MessageCodes(), "E;000037; E;000037; E;-1; ");
    // The twice-added code contributes its text only once.
    EXPECT_EQ(form_->MessageTexts(), "必须输入的条件尚未输入!; the server went away; ");
    EXPECT_EQ(dialogs_.size(), 2u); // the raw error text is never shown

    // An error text that is only whitespace empties both lists, as an empty code does.
    form_->AddErrorText(" \t ");
    EXPECT_EQ(form_->MessageCodes(), "");
    EXPECT_EQ(form_->MessageTexts(), "");
    form_->AddErrorText("again");
    // An empty code also clears the entry that "again" just made.
    form_->AddMessage("");
    EXPECT_EQ(form_->MessageCodes(), "");
    EXPECT_EQ(form_->MessageTexts(), "");
}

TEST_F(MessagesTest, NothingIsRecordedWhileTheUserIsOnCancel) {
    // The host shows the form first. The ASSERT below confirms the focus really reached the cancel
    // button before any message is added.
    Controller().SetVisible(1);
    auto* cancel = dyn<TWinControl>(form_->FindComponent("btnCancel"));
    form_->SetActiveControl(cancel);
    ASSERT_EQ(form_->ActiveControl(), cancel);
    form_->AddMessage("E;000037");
    form_->AddErrorText("late error");
    EXPECT_EQ(form_->MessageCodes(), "");
    // Nothing is recorded and no dialog appears, even for an error code.
    EXPECT_TRUE(dialogs_.empty());
}

// A text whose placeholders do not fit, a catalogue that fails, and no catalogue at all.
TEST_F(MessagesTest, TextsThatCannotBeFormattedOrFetchedFallBack) {
    // Adds a catalogue row whose text holds a %d placeholder. A number argument fits it and a word
    // does not.
    CompanySql("INSERT OR REPLACE INTO KTWMSG (MS001, MS002, MS003, MS004, MS005) VALUES "
               "('E', '900001', '数量%d不对', '數量%d不對', 'Count %d is wrong')");
    form_->AddMessage("E;900001;12");
    EXPECT_EQ(form_->MessageTexts(), "数量12不对; ");
    form_->AddMessage("");
    form_->AddMessage("E;900001;abc");
    // When the argument cannot be formatted, the recorded text is the unformatted template, then a
    // carriage return, then the arguments separated by semicolons, with the empty ones included.
    EXPECT_EQ(form_->MessageTexts(), "数量%d不对\rabc;;;;;;;;;;; ");
    // ShowCodedMessage does not fall back as AddMessage does; it throws on the same input.
    EXPECT_THROW(form_->ShowCodedMessage("E", "900001", {}, {"abc"}), Exception);

    // A catalogue without GetMessage: the message is still recorded and shown.
    class TNoMessages : public TAutoObject {
    public:
        TNoMessages() : TAutoObject("Test.NoMessages") {}
    };
    // The replacement object has no members at all, so the catalogue lookup fails.
    form_->SetServiceObject(Variant(MakeDispatch<TNoMessages>()));
    form_->AddMessage("");
    dialogs_.clear();
    form_->AddMessage("E;000037;a");
    // The template part before the carriage return is empty; only the arguments follow.
    EXPECT_EQ(form_->MessageTexts(), "\ra;;;;;;;;;;; ");
    EXPECT_EQ(dialogs_.size(), 1u);
    // ShowCodedMessage throws here as well instead of showing the fallback text.
    EXPECT_THROW(form_->ShowCodedMessage("E", "000037", {}, {}), Exception);

    // No service object at all: the fixed text with type and number.
    form_->SetServiceObject(Variant());
    form_->AddMessage("");
    form_->AddMessage("E;000037");
    // The fallback names the type and number and ends with a space before the "; " separator.
    EXPECT_EQ(form_->MessageTexts(), "Can not Get Message\rType= E, ID= 000037 ; ");
    // GetMessageText gives the same fallback directly, without the list separator.
    EXPECT_EQ(form_->GetMessageText("W", "000002"), "Can not Get Message\rType= W, ID= 000002 ");
}

// With an empty button set each letter picks its own buttons. The dialog's answer is returned, and
// nothing goes into the lists.
TEST_F(MessagesTest, CodedMessagesShowTheirLettersButtonsAtOnceWithoutRecording) {
    struct Case {
        const char* letter;
        TMsgDlgType kind;
        Buttons buttons;
    };
    const Case cases[] = {
        {"C", mtWarning, {"OK", "Cancel"}},
        {"D", mtWarning, {"Yes", "No", "Cancel"}},
        {"E", mtError, {"OK"}},
        {"I", mtInformation, {"OK"}},
        {"Q", mtConfirmation, {"OK", "Cancel"}},
        {"W", mtWarning, {"OK", "Cancel"}},
        {"R", mtCustom, {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        dialogs_.clear();
        // The dialog is answered with Cancel, and ShowCodedMessage returns that answer.
        answer_ = [](TCustomForm&, const Dialog&) { return mrCancel; };
        EXPECT_EQ(form_->ShowCodedMessage(c.letter, "000003", {}, {"x", "3", "2"}), mrCancel);
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0].kind, c.kind);
        EXPECT_EQ(dialogs_[0].buttons, c.buttons);
    }
    // None of the seven calls recorded a code.
    EXPECT_EQ(form_->MessageCodes(), "");

    dialogs_.clear();
    answer_ = [](TCustomForm&, const Dialog&) { return mrYes; };
    // An explicit button set replaces the letter's default buttons, and the Yes answer comes back.
    EXPECT_EQ(form_->ShowCodedMessage("W", "000003", {mbYes, mbNo}, {"x", "3", "2"}), mrYes);
    EXPECT_EQ(dialogs_[0].buttons, (Buttons{"Yes", "No"}));
    EXPECT_EQ(dialogs_[0].captions, (Buttons{"是(&Y)", "否(&N)"}));
    // The three arguments fill the text in order: "x", then 3, then 2.
    EXPECT_EQ(dialogs_[0].text, "x共3项, 第2项未填写!");
}

TEST_F(MessagesTest, WhileSuppressedOnlyErrorDialogsAppear) {
    form_->SetSuppressDialogs(true);
    // While dialogs are suppressed, a non-error dialog is not shown and returns 0.
    EXPECT_EQ(form_->ShowMessageDialog("warn", mtWarning, {mbOK}), 0);
    form_->AddMessage("W;000014");
    EXPECT_TRUE(dialogs_.empty());
    // The suppressed warning is still recorded.
    EXPECT_EQ(form_->MessageCodes(), "W;000014; ");
    form_->AddMessage("E;000037");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].kind, mtError);
    form_->SetSuppressDialogs(false);
    // Once suppression ends, the same call shows the dialog and returns its OK answer.
    EXPECT_EQ(form_->ShowMessageDialog("warn", mtWarning, {mbOK}), mrOk);
}

// An English interface keeps the platform's button captions.
class EnglishMessagesTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Resetting first destroys the fixture's installation before the replacement is built.
        // Plain assignment would build the new one while the old still exists.
        install_.reset();
        install_ = std::make_unique<Installation>("437", "C.UTF-8");
    }
};

TEST_F(EnglishMessagesTest, DialogButtonsKeepTheirEnglishCaptions) {
    // Start is called here, not in SetUp, so the English installation is already in place.
    ASSERT_EQ(Start(), 0);
    Form()->ShowCodedMessage("D", "000003", {}, {"x", "1", "1"});
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].captions, (Buttons{"&Yes", "&No", "Cancel"}));
    // A value stored for the company stays as stored. SYS010 has no stored value and falls to its
    // default, which follows the interface language ("Inv.Cate.4" here, "商品分类方式四" under Chinese).
    EXPECT_EQ(Form()->GetSystemParameter("SYS007"), "按品牌");
    EXPECT_EQ(Form()->GetSystemParameter("SYS010"), "Inv.Cate.4");
}

// After an error dialog the focus goes back to the control the user was in.
TEST_F(MessagesTest, AnErrorDialogGivesTheFocusBack) {
    Controller().SetVisible(1);
    // Two edits owned by the form sit on the same option sheet, the second one lower down. Focus
    // starts in the first.
    auto* first = new TEdit(form_);
    first->SetName("edFirst");
    first->SetParent(dyn<TWinControl>(form_->FindComponent("tsOption1")));
    auto* second = new TEdit(form_);
    second->SetName("edSecond");
    second->SetParent(first->Parent());
    second->SetTop(40);
    first->SetFocus();
    ASSERT_EQ(form_->LastFocusedControl(), first);
    // The dialog (or the user) moves the form's focus elsewhere while it is up.
    answer_ = [&](TCustomForm&, const Dialog&) {
        form_->SetActiveControl(nullptr);
        return mrOk;
    };
    form_->AddMessage("W;000014");
    // After a warning the focus is not given back.
    EXPECT_NE(form_->ActiveControl(), first);
    form_->AddMessage("E;000037");
    // After an error the focus returns to the last control the user was in.
    EXPECT_EQ(form_->ActiveControl(), first);
}

} // namespace

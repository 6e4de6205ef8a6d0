// The option form through a small module form built on it, started as the host starts it
// with the real report counter in process: jobs it submits are read back from the server's
// database.
#include "BaseOpt.h"
#include "BtChkBox.h"
#include "Buttons.h"
#include "DateUtils.h"
#include "ExtCtrls.h"
#include "KtRadioButton.h"
#include "KtSpin.h"
#include "Mask.h"
#include "Menus.h"
#include "PickerDialogs.h"
#include "WorkCenter.h"
#include "form_test_support.h"
#include "opt_test_form.h"

#include <cstdlib>
#include <gmock/gmock.h>

namespace opttest {
namespace {

using ::testing::HasSubstr;

// A job as the report counter stored it.
struct StoredJob {
    bool found = false;
    int mode = -1;
    double runAt = 0;
    std::string receivers;
    std::string program;
    std::string user;
};

StoredJob ReadJob(const std::string& number) {
    StoredJob job;
    sqlite3* db = nullptr;
    const char* file = std::getenv("STEWARD_SERVER_DB");
    if (!file || sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "server database not readable";
        return job;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT mode, run_at, receivers, program, user_id FROM jobs WHERE number = ?", -1,
        &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [stmt](int c) {
            const auto* t = sqlite3_column_text(stmt, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        job.found = true;
        job.mode = sqlite3_column_int(stmt, 0);
        job.runAt = sqlite3_column_double(stmt, 1);
        job.receivers = text(2);
        job.program = text(3);
        job.user = text(4);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return job;
}

int JobCount() {
    sqlite3* db = nullptr;
    const char* file = std::getenv("STEWARD_SERVER_DB");
    int count = 0;
    if (file && sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // Before the first job the table may not exist yet.
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM jobs", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

constexpr double kSecond = 1.0 / 86400;

class OptFormTest : public formtest::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        savedFormClass_ = frmBaseGeneClass;
        frmBaseGeneClass = &TfrmQmeOpt::StaticClass();
        TfrmQmeOpt::forcedMode = -1;
        TfrmQmeOpt::requiredFields = "sp01";
    }
    void TearDown() override {
        FormTest::TearDown();
        frmBaseGeneClass = savedFormClass_;
    }

    TfrmQmeOpt* StartForm() {
        EXPECT_EQ(FormTest::Start(), 0) << ::testing::PrintToString(DialogTexts());
        form_ = dynamic_cast<TfrmQmeOpt*>(static_cast<TDLLRPCtrller&>(Controller()).Form());
        if (!form_)
            return nullptr;
        Controller().SetVisible(1);
        ProcessMessages();
        form_->sp01->edBegin->SetText("6601");
        form_->sp01->edFinal->SetText("6699");
        form_->edTitle->SetText("费用报表");
        return form_;
    }
    TfrmQmeOpt* LiveForm() const {
        return dynamic_cast<TfrmQmeOpt*>(static_cast<TDLLRPCtrller&>(*controller_).Form());
    }
    void SetTime(const std::string& date, int hour, int minute, int second) {
        form_->rdoExceptTime->SetChecked(true);
        form_->edDate->SetText(date);
        form_->edHour->SetValue(hour);
        form_->edMin->SetValue(minute);
        form_->edSec->SetValue(second);
    }

    TfrmQmeOpt* form_ = nullptr;
    const TClassInfo* savedFormClass_ = nullptr;
};

// The default submission: through the queue, at the moment the array was built, the
// number shown, handed to the host, and the form closed.
TEST_F(OptFormTest, QueueSubmissionStoresTheJobAndClosesWithItsNumber) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->rdoQueue->Checked());
    EXPECT_EQ(f->EnvironmentCount(), 12);
    const TDateTime before = Now();
    f->btnOk->Click();
    const TDateTime after = Now();
    ProcessMessages();

    EXPECT_EQ(LiveForm(), nullptr) << "the form closes after a submission";
    EXPECT_EQ(Controller().ResultCode, 1);
    const std::string number = VarToStr(Controller().ResultValue);
    ASSERT_FALSE(number.empty());
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_THAT(dialogs_[0].text, HasSubstr(number));
    EXPECT_EQ(dialogs_[0].kind, mtInformation);

    const StoredJob job = ReadJob(number);
    ASSERT_TRUE(job.found) << number;
    EXPECT_EQ(job.mode, 0);
    EXPECT_GE(job.runAt, before - kSecond);
    EXPECT_LE(job.runAt, after + kSecond);
    EXPECT_EQ(job.receivers, "");
    EXPECT_EQ(job.program, "QMEOPT");
    EXPECT_EQ(job.user, formtest::kUser);
}

// The date button of the set moment opens the service's day picker on the field.
TEST_F(OptFormTest, DateButtonPicksTheSetDate) {
    // The service made here, so that its picker window can be answered in this test.
    service_ = Variant(MakeDispatch<TWorkCenterManager>());
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    dyn<TPageControl>(f->FindComponent("pgOption"))
        ->SetActivePage(dyn<TTabSheet>(f->FindComponent("tsOption2")));
    f->rdoExceptTime->SetChecked(true);
    f->edDate->SetText("2004/02/10");
    std::string started;
    int shown = 0;
    {
        TModalHandlerScope picker([&](TCustomForm& form) -> TModalResult {
            ++shown;
            auto* day = dynamic_cast<TfrmInputDay*>(&form);
            if (!day)
                return mrCancel;
            started = day->Date8();
            day->SetDate(2004, 3, 5);
            return mrOk;
        });
        f->btnDate->Click();
        ProcessMessages();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(started, "20040210");
    EXPECT_EQ(f->edDate->Text(), "2004/03/05");
}

// Cancel hands the host "cancelled" and nothing else.
TEST_F(OptFormTest, CancelTellsTheHostTheUserCancelled) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    dyn<TControl>(f->FindComponent("btnCancel"))->Click();
    ProcessMessages();
    EXPECT_EQ(LiveForm(), nullptr);
    EXPECT_EQ(Controller().ResultCode, 2);
    EXPECT_TRUE(VarIsEmpty(Controller().ResultValue));
    EXPECT_TRUE(dialogs_.empty());
}

// Staying open: the second OK submits a second job; modes and moments reach the server.
TEST_F(OptFormTest, StayingOpenSubmitsEachChoiceAsItsOwnJob) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    const std::string closingGlyph =
        f->btnOK02->Glyph()->Canvas()->Pixel(14, 5) == clMaroon ? "closing" : "missing";
    ASSERT_EQ(closingGlyph, "closing");
    EXPECT_EQ(f->btnOk->Glyph()->Canvas()->Pixel(14, 5), clMaroon);

    f->miOKNoExit->Click(); // queue
    ASSERT_EQ(LiveForm(), f) << "stays open";
    EXPECT_FALSE(f->ExitAfterSubmit());
    EXPECT_NE(f->btnOk->Glyph()->Canvas()->Pixel(14, 5), clMaroon) << "the staying-open glyph";
    const std::string first = VarToStr(f->ResultValue());

    f->rdoRealTime->SetChecked(true);
    f->btnOk->Click();
    const std::string second = VarToStr(f->ResultValue());

    SetTime("2004/03/05", 8, 30, 15);
    f->btnOk->Click();
    const std::string third = VarToStr(f->ResultValue());
    ASSERT_EQ(LiveForm(), f);
    EXPECT_EQ(f->edTitle->Text(), "费用报表") << "conditions stay";

    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(ReadJob(first).mode, 0);
    EXPECT_EQ(ReadJob(second).mode, 1);
    const StoredJob timed = ReadJob(third);
    EXPECT_EQ(timed.mode, 2);
    EXPECT_NEAR(timed.runAt, EncodeDate(2004, 3, 5) + EncodeTime(8, 30, 15, 0), kSecond / 10);
    const Variant& env = f->Parameters()[0];
    EXPECT_EQ(env[10].AsInteger(), 2);
    EXPECT_EQ(dialogs_.size(), 3u) << "each submission is announced";
    EXPECT_EQ(f->ResultCode(), 1);

    f->miOKExit->Click();
    ProcessMessages();
    EXPECT_EQ(LiveForm(), nullptr) << "the closing choice closes again";
}

// The notice: the user alone by default, an edited list kept, sent only when checked.
TEST_F(OptFormTest, NoticeReceiversReachTheJobWhenChecked) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnNotify->Enabled());
    f->chkNotify->Click();
    EXPECT_TRUE(f->btnNotify->Enabled());
    EXPECT_EQ(f->NoticeReceivers(),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"796\" Name=\"\" "
              "Type=\"5\" Msg=\"YNN\"/></Root>");

    const std::string edited = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"797\" "
                               "Name=\"张三\" Type=\"5\" Msg=\"YNN\"/></Root>";
    f->SetNoticeReceivers(edited);
    f->chkNotify->Click();
    EXPECT_FALSE(f->btnNotify->Enabled());
    f->chkNotify->Click();
    EXPECT_EQ(f->NoticeReceivers(), edited) << "checking again keeps an edited list";

    f->miOKNoExit->Click();
    EXPECT_EQ(ReadJob(VarToStr(f->ResultValue())).receivers, edited);
    f->chkNotify->Click();
    f->btnOk->Click();
    EXPECT_EQ(ReadJob(VarToStr(f->ResultValue())).receivers, "") << "unchecked sends none";
}

// The receiver button reads the two portal settings of the suite; an empty answer keeps
// what was read before.
TEST_F(OptFormTest, NoticeButtonReadsThePortalSettings) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    f->chkNotify->Click();
    f->btnNotify->Click();
    EXPECT_EQ(f->StartupPortal(), "N");
    EXPECT_EQ(f->PortalWS(), "http://127.0.0.1:8190/portal/ws");
    EXPECT_EQ(f->NoticeReceivers(), f->OwnReceiverList());

    formtest::CompanySql("DELETE FROM KTWINTMA WHERE MA001 IN ('StartupPortal', 'Portal WS')");
    f->btnNotify->Click();
    formtest::CompanySql("INSERT INTO KTWINTMA (MA001, MA002, MA003) VALUES "
                         "('StartupPortal', '启用门户', 'N'), "
                         "('Portal WS', '门户服务地址', 'http://127.0.0.1:8190/portal/ws')");
    EXPECT_EQ(f->StartupPortal(), "N");
    EXPECT_EQ(f->PortalWS(), "http://127.0.0.1:8190/portal/ws");
    EXPECT_TRUE(dialogs_.empty());
}

// A set moment that cannot be read stops the submission with the reason.
TEST_F(OptFormTest, UnreadableSetMomentSubmitsNothing) {
    struct Case {
        const char* date;
        int hour;
    } const cases[] = {{"2004/13/05", 8}, {"2004/02/30", 8}, {"2004/03/  ", 8}, {"2004/00/10", 8}};
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    const int jobs = JobCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        dialogs_.clear();
        SetTime(c.date, c.hour, 0, 0);
        f->btnOk->Click();
        ASSERT_EQ(LiveForm(), f);
        EXPECT_EQ(f->ResultCode(), 0);
        ASSERT_FALSE(dialogs_.empty());
        EXPECT_EQ(dialogs_.back().kind, mtError);
        EXPECT_THAT(f->MessageCodes(), HasSubstr("E;000005"));
    }
    EXPECT_EQ(JobCount(), jobs);
}

// The server refusing the array: its reason is shown, nothing reaches the host, the form
// stays open and a corrected submission goes through.
TEST_F(OptFormTest, RefusedRequestShowsTheServersReason) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    TfrmQmeOpt::forcedMode = 7;
    f->btnOk->Click();
    ProcessMessages();
    ASSERT_EQ(LiveForm(), f);
    EXPECT_EQ(f->ResultCode(), 0);
    EXPECT_TRUE(VarIsEmpty(f->ResultValue()));
    EXPECT_THAT(f->MessageCodes(), HasSubstr("E;000013"));
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_THAT(dialogs_[0].text, HasSubstr("generation mode"));

    TfrmQmeOpt::forcedMode = -1;
    f->btnOk->Click();
    ProcessMessages();
    EXPECT_EQ(Controller().ResultCode, 1);
}

// Host data asking for a silent run: the number is recorded, not shown.
TEST_F(OptFormTest, SilentHostRunRecordsTheNumberOnly) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    f->ReceiveHostData(VarArrayOf({2}));
    f->miOKNoExit->Click();
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_THAT(f->MessageCodes(), HasSubstr("I;-000004"));
    EXPECT_TRUE(ReadJob(VarToStr(f->ResultValue())).found);
}

// Host data that names the module's conditions and asks for a run submits the job as OK
// does, announcing it.
TEST_F(OptFormTest, HostRunRequestSubmitsThroughOk) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    const Variant names = VarArrayOf({VarArrayOf({Variant::OleStr("费用编号"), "sp01"})});
    f->ReceiveHostData(VarArrayOf({1, VarArrayOf({true, VarArrayOf({names})})}));
    ProcessMessages();
    EXPECT_EQ(LiveForm(), nullptr);
    EXPECT_EQ(Controller().ResultCode, 1);
    EXPECT_TRUE(ReadJob(VarToStr(Controller().ResultValue)).found);
    EXPECT_EQ(dialogs_.size(), 1u);
}

// The module's must-fill list survives the generation-time switches and the option form's
// set-time field survives the module setting its list again.
TEST_F(OptFormTest, RequiredFieldsMergeTheModulesAndTheOptionFormsShares) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->RequiredFields(), "sp01");
    f->rdoExceptTime->SetChecked(true);
    EXPECT_EQ(f->RequiredFields(), "edDate,sp01");
    f->SetRequiredFields("cboKind");
    EXPECT_EQ(f->RequiredFields(), "cboKind,edDate");
    f->rdoQueue->SetChecked(true);
    EXPECT_EQ(f->RequiredFields(), "cboKind");
    f->rdoExceptTime->SetChecked(true);
    f->rdoRealTime->SetChecked(true);
    EXPECT_EQ(f->RequiredFields(), "cboKind");
    EXPECT_FALSE(f->pnlTime->Enabled());
}

// Rights loaded at start list the module's condition properties, system page left out.
TEST_F(OptFormTest, SchemePropertiesListTheModulesConditionsInTabOrder) {
    TfrmQmeOpt* f = StartForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SchemeProperties(), "sp01.style;cboKind.itemindex;chkAll.checked;edTitle.text;");
    EXPECT_TRUE(dyn<TControl>(f->FindComponent("pnlCondition"))->Visible());
}

// The exit-choice button sits at the OK button's right edge; the system page is laid out
// on its first display, the notice button further right for an English interface.
TEST_F(OptFormTest, ExitChoiceAndSystemPageLayout) {
    struct Case {
        const char* uiCodePage;
        int notifyLeft;
    } const cases[] = {{"936", 108}, {"437", 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiCodePage);
        controller_.reset();
        ProcessMessages();
        install_.reset();
        install_ = std::make_unique<formtest::Installation>(c.uiCodePage);
        TfrmQmeOpt* f = StartForm();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->btnSpd->Visible());
        EXPECT_EQ(f->btnSpd->Left(), f->btnOk->Left() + f->btnOk->Width());
        EXPECT_EQ(f->btnSpd->Top(), f->btnOk->Top());
        EXPECT_EQ(f->btnSpd->Height(), f->btnOk->Height());
        EXPECT_FALSE(f->tsPeriodOption->TabVisible());

        // Moved before the page is first shown: the layout puts them back.
        f->grpGenTime->SetLeft(90);
        f->pnlTime->SetTop(3);
        f->btnNotify->SetTop(5);
        f->SetBounds(0, 0, 200, 150);
        auto* pages = dyn<TPageControl>(f->FindComponent("pgOption"));
        pages->SetActivePage(dyn<TTabSheet>(f->FindComponent("tsOption2")));
        ProcessMessages();
        EXPECT_GE(f->Width(), 340);
        EXPECT_GE(f->Height(), 275);
        EXPECT_EQ(f->grpGenTime->Left(), 8);
        EXPECT_EQ(f->grpGenTime->Top(), 41);
        EXPECT_EQ(f->pnlTime->Left(), 15);
        EXPECT_EQ(f->pnlTime->Top(), 60);
        EXPECT_EQ(f->edSec->Left(), 130);
        EXPECT_EQ(f->btnNotify->Left(), c.notifyLeft);
        EXPECT_EQ(f->btnNotify->Top(), 156);
    }
}

} // namespace
} // namespace opttest

// The option form: the generic condition form plus when the server produces the report (at
// once, through the job queue, at a set date and time), whom it notifies when the job is
// done, and the background submission of the parameter array to the report counter, after
// which the form closes or stays open as the user chose.
//
// Not built yet: the periodic schedule. btnPeriod and the period page exist so that the
// layout, the required-field merging and the scheme properties already treat them as the
// option form's own, but pressing btnPeriod prepares no schedule and the schedule is never
// on.
#pragma once

#include "BaseGene.h"

#include <string>

class TBitBtn;
class TBitCheckBox;
class TF2Button;
class TGroupBox;
class TKtRadioButton;
class TKtSpinEdit;
class TLabel;
class TMenuItem;
class TPopupMenu;
class TSpeedButton;

// The server object every option form submits to.
inline constexpr const char* kReportCounterName = "ReportCounterS.dmReportCounter";

class TfrmBaseOpt : public TfrmBaseGene {
    STEWARD_CLASS(TfrmBaseOpt, TfrmBaseGene)
    explicit TfrmBaseOpt(TComponent* owner);

    bool StartWithParameters(const Variant& params) override;
    // Merges the option form's share of the must-fill list with the one in force.
    void SetRequiredFields(const std::string& fieldList) override;
    void LookupRequested(WORD key, TWinControl* control) override;

    // ---- Settings ----
    bool ExitAfterSubmit() const { return exitAfterSubmit_; }
    bool ExitChoiceShown() const { return exitChoiceShown_; }
    void SetExitChoiceShown(bool v) { exitChoiceShown_ = v; }
    const std::string& NoticeReceivers() const { return noticeReceivers_; }
    void SetNoticeReceivers(const std::string& xml) { noticeReceivers_ = xml; }
    const std::string& StartupPortal() const { return startupPortal_; }
    const std::string& PortalWS() const { return portalWS_; }
    const std::string& FirstRunDate() const { return firstRunDate_; }
    // The periodic schedule is not built: it is never on.
    bool PeriodOn() const { return false; }
    // The receiver list naming only the current user.
    std::string OwnReceiverList() const;

    // ---- Rights and schemes ----
    // Asks the report counter for the user's rights and applies them.
    void LoadRights();
    // "name.property;" for every condition control outside the system and period pages.
    void ListSchemeProperties() override;

    // ---- Published handlers ----
    void rdoQueueClick(TObject* sender);
    void rdoExceptTimeClick(TObject* sender);
    void chkNotifyClick(TObject* sender);
    void btnNotifyClick(TObject* sender);
    void btnSubmitClick(TObject* sender);
    void btnSpdClick(TObject* sender);
    void miOKExitClick(TObject* sender);
    void miOKNoExitClick(TObject* sender);
    void btnPeriodClick(TObject* sender);
    // Closes the form and tells the host the user cancelled.
    void btnOptCancelClick(TObject* sender);
    void OptFormShow(TObject* sender);

    // ---- Controls ----
    TGroupBox* grpGenTime = nullptr;
    TKtRadioButton* rdoRealTime = nullptr;
    TKtRadioButton* rdoQueue = nullptr;
    TKtRadioButton* rdoExceptTime = nullptr;
    TPanel* pnlTime = nullptr;
    TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TKtSpinEdit* edHour = nullptr;
    TKtSpinEdit* edMin = nullptr;
    TKtSpinEdit* edSec = nullptr;
    TLabel* lblHour = nullptr;
    TLabel* lblMin = nullptr;
    TLabel* lblSec = nullptr;
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    TBitBtn* btnOk = nullptr;
    TSpeedButton* btnSpd = nullptr;
    TBitBtn* btnOK01 = nullptr;
    TBitBtn* btnOK02 = nullptr;
    TPopupMenu* pmOKExit = nullptr;
    TMenuItem* miOKExit = nullptr;
    TMenuItem* miOKNoExit = nullptr;
    TSpeedButton* btnPeriod = nullptr;
    TTabSheet* tsPeriodOption = nullptr;

protected:
    void ArrangeSystemOptions() override;
    void InitSettings() override;
    void SetupConnection(TServerLink* connection) override;
    void RightsApplied() override;
    bool FillEnvironment(Variant& section, int count) override;

private:
    void BuildOptionControls();
    void BuildExitChoice();
    void SetTimeRequired(const std::string& part);
    std::string OwnRequiredParts() const;
    bool OnOptionPages(const std::string& name) const;
    bool RunMoment(TDateTime& moment);
    void ReadPortalSetting(const char* request, std::string& value);
    std::string SubmitParameters();

    bool exitAfterSubmit_ = true;
    bool exitChoiceShown_ = true;
    bool settingOwnFields_ = false;
    std::string noticeReceivers_;
    std::string startupPortal_;
    std::string portalWS_;
    std::string firstRunDate_;
    // Parts of the option form's share of the must-fill list.
    std::string periodEntryPart_;
    std::string cyclePart_;
    std::string rangePart_;
    std::string timePart_;
    bool periodPrepared_ = false;
};

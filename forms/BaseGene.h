// The generic condition form: the window every report-option form of a module descends
// from. It takes the host parameter array and the host's service object, reads the
// company's system parameters and the program's row, opens the application-server link,
// records and shows messages by code, and hands its outcome (ResultCode, ResultValue) to
// the controller when it goes. Closing the form frees it.
#pragma once

#include "Dialogs.h"
#include "KTForm.h"
#include "Variant.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TServerLink;
class TMaskEdit;
class TExtPageControl;
class TTabSheet;
class TPanel;

// Service flags: the form uses the lookup window service.
inline constexpr std::uint8_t kServiceLookupWindow = 4;

class TfrmBaseGene : public TKTForm {
    STEWARD_CLASS(TfrmBaseGene, TKTForm)
    explicit TfrmBaseGene(TComponent* owner);
    ~TfrmBaseGene() override;

    // ---- Start-up ----
    // Stores the library's path; a module not loaded as a library starts itself with a
    // fixed sign-in (stand-alone mode).
    void SetModuleFileName(const std::string& path);
    const std::string& ModuleFileName() const { return moduleFileName_; }
    // True when the module file is a shared library (".so" or ".dll", any case).
    virtual bool IsLibraryMode() const;

    const Variant& ServiceObject() const { return serviceObject_; }
    void SetServiceObject(const Variant& service) { serviceObject_ = service; }

    // Starts the form with the host parameter array [user, company, database, host window,
    // extra]. A form starts once: a second call returns false and changes nothing.
    // Descendants call this first and add their own start-up.
    virtual bool StartWithParameters(const Variant& params);
    // Data the host passes to a started form (the payload of SendData and SendTypedData).
    virtual void ReceiveHostData(const Variant& payload);
    // The user-rights record [?, fields, ?, ?, scope prefix, counted list].
    void ApplyRightsRecord(const Variant& record);

    // One company system parameter; an empty name (re)loads the list and gives "".
    std::string GetSystemParameter(const std::string& name);
    int DateFormatCode();
    std::string DateSeparator();
    void SetProgramCode(const std::string& code);
    // The program code the module file's name gives ("Qmer04C.so" gives "Qmer04").
    std::string ProgramCodeFromFileName() const;
    // GetCounter on the system data service (converted for display when the form is).
    void QuerySystemData(const std::string& request, const Variant& keys, Variant& result);

    // ---- Messages ----
    // Records a coded message and, for a positive number, shows it. "" clears the lists.
    void AddMessage(const std::string& code);
    // Records a raw error text as "E;-1" without showing it. A blank text clears the lists.
    void AddErrorText(const std::string& text);
    std::string GetMessageText(const std::string& type, const std::string& number);
    int ShowCodedMessage(const std::string& type, const std::string& number, TMsgDlgButtons buttons,
                         const std::vector<std::string>& args);
    int ShowMessageDialog(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons);
    const std::string& MessageCodes() const { return messageCodes_; }
    const std::string& MessageTexts() const { return messageTexts_; }
    bool SuppressDialogs() const { return suppressDialogs_; }
    void SetSuppressDialogs(bool v) { suppressDialogs_ = v; }
    TWinControl* LastFocusedControl() const { return lastFocused_; }
    // A fixed prompt of the condition form from the language files.
    std::string FormText(const std::string& key, const std::string& defaultText, bool convert);

    // ---- State ----
    const std::string& VersionStamp() const { return versionStamp_; }
    const std::string& UserID() const { return userId_; }
    const std::string& CompanyID() const { return companyId_; }
    const std::string& DbName() const { return dbName_; }
    const std::string& ProgramCode() const { return programCode_; }
    const std::string& ProgramName() const { return programName_; }
    const std::string& ServerClassName() const { return serverClassName_; }
    const std::string& ProgramType() const { return programType_; }
    const std::string& Title() const { return title_; }
    const std::string& CompanyTitle() const { return companyTitle_; }
    std::int32_t HostWindowHandle() const { return hostWindowHandle_; }
    const Variant& HostExtraValue() const { return hostExtraValue_; }
    const Variant& HostData() const { return hostData_; }
    bool WantLog() const { return wantLog_; }
    void SetWantLog(bool v) { wantLog_ = v; }
    bool NoticeOnSubmit() const { return noticeOnSubmit_; }
    bool AutoOk() const { return autoOk_; }
    std::int32_t ProductCode() const { return productCode_; }
    std::int32_t VersionType() const { return versionType_; }
    std::uint8_t ServiceFlags() const { return serviceFlags_; }
    int EnvironmentCount() const { return environmentCount_; }
    int ConditionCount() const { return conditionCount_; }
    int FrameworkConditionCount() const { return frameworkConditionCount_; }
    const std::string& DateFields() const { return dateFields_; }
    bool RightsFlagA() const { return rightsFlagA_; }
    bool RightsFlagB() const { return rightsFlagB_; }
    const std::u16string& DataScope() const { return dataScope_; }
    bool LocalMode() const { return localMode_; }
    bool SystemPagePrepared() const { return systemPagePrepared_; }
    const Variant& SystemDataService() const { return counterService_; }
    const Variant& ValidationService() const { return validatorService_; }
    const Variant& LookupWindowService() const { return f2WindowService_; }
    const Variant& ServerObject() const { return serverObject_; }
    TServerLink* MainMidas() const { return mainMidas_; }

    std::int32_t ResultCode() const { return resultCode_; }
    void SetResultCode(std::int32_t code) { resultCode_ = code; }
    const Variant& ResultValue() const { return resultValue_; }
    void SetResultValue(const Variant& value) { resultValue_ = value; }

    // Published handlers.
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void btnCancelClick(TObject* sender);
    void btnOkClick(TObject* sender);
    void tsOption2Show(TObject* sender);

protected:
    // ---- Template operations for descendants ----
    virtual void ArrangeSystemOptions();
    virtual void InitSettings();
    virtual void HookDataFields();
    virtual void PrepareStart();
    virtual bool CheckHostValuesByPosition(const Variant& values);
    virtual void RightsApplied() {}
    virtual void SetupConnection(TServerLink* connection);
    virtual bool RunCommand(int command);
    virtual void CreateServiceObjects();
    virtual void CreateLookupService();
    // Opens the application-server link; false (with a message recorded) when it fails.
    virtual bool OpenServerConnection();

    void DoClose(TCloseAction& action) override;
    void DoDestroy() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

    std::string versionStamp_;
    std::string userId_;
    std::string companyId_;
    std::string dbName_;
    std::string programCode_;
    std::string programName_;
    std::string serverClassName_;
    std::string programType_;
    std::string title_;
    std::string companyTitle_;
    std::uint8_t serviceFlags_ = 0;
    int environmentCount_ = 0;
    int conditionCount_ = 0;
    int frameworkConditionCount_ = 0;
    std::string requiredFields_;
    std::string dateFields_;
    std::string yearMonthFields_;

private:
    void BuildWindow();
    void ReadHostTexts(const Variant& params);
    void RecordControlColours();
    void PostCloseRequest();
    bool ConnectionSetup();
    bool OpenServerObject();
    bool HostNamesAccepted(const Variant& values);
    void RepaintHostWindow();
    void UpdateCaption();
    void ClearServices();
    bool CancelIsActive() const;
    void ClearMessages();
    void RecordText(const std::string& text);

    std::string moduleFileName_;
    Variant serviceObject_;
    Variant counterService_;
    Variant validatorService_;
    Variant f2WindowService_;
    Variant serverObject_;
    bool localMode_ = false;
    std::int32_t hostWindowHandle_ = 0;
    Variant hostExtraValue_;
    Variant hostData_;
    bool byName_ = true;
    bool autoOk_ = false;
    bool wantLog_ = false;
    bool noticeOnSubmit_ = true;
    std::int32_t productCode_ = 3;
    std::int32_t versionType_ = 0;
    bool rightsFlagA_ = false;
    bool rightsFlagB_ = false;
    std::u16string dataScope_;
    bool systemPagePrepared_ = false;
    bool started_ = false;
    std::vector<std::pair<std::string, std::string>> systemParameters_;
    bool systemParametersLoaded_ = false;
    std::map<std::string, std::int32_t> controlColours_;
    std::vector<std::string> schemeDateTexts_;
    std::string messageCodes_;
    std::string messageTexts_;
    bool suppressDialogs_ = false;
    bool checkFailed_ = false;
    TWinControl* lastFocused_ = nullptr;
    TServerLink* mainMidas_ = nullptr;
    TMaskEdit* edPrintDate_ = nullptr;
    TExtPageControl* pgOption_ = nullptr;
    TTabSheet* tsOption2_ = nullptr;
    std::int32_t resultCode_ = 0;
    Variant resultValue_;
};

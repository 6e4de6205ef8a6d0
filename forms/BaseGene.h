// The generic condition form: the window every report-option form of a module descends
// from. It takes the host parameter array and the host's service object, reads the
// company's system parameters and the program's row, opens the application-server link,
// records and shows messages by code, and hands its outcome (ResultCode, ResultValue) to
// the controller when it goes. Closing the form frees it.
#pragma once

#include "ClientDataSet.h"
#include "Dialogs.h"
#include "KTForm.h"
#include "SocketConnection.h"
#include "Variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TServerLink;
class TMaskEdit;
class TSelectPanel;
class TExtPageControl;
class TTabSheet;
class TPanel;
class TListView;
class TListItem;
class TToolButton;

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

    // ---- Condition values ----
    // Checks the date fields and gathers [environment, descriptions, values] through the
    // fill operations into Parameters(); false (with a message) when a fill fails or a
    // section is left short.
    virtual bool BuildParameters();
    const Variant& Parameters() const { return parameters_; }
    // n conditions of the module; the framework's own entries come after them.
    void SetModuleConditionCount(int n);
    // Comma lists of components holding a date (a year and month) in the company's display
    // format; their enter and exit events are checked. The print date always stays a date.
    void SetDateFields(const std::string& list);
    void SetYearMonthFields(const std::string& list);
    const std::string& YearMonthFields() const { return yearMonthFields_; }
    // "name;flag;part" items separated by ",": the fields are marked pale yellow and, unless
    // the flag is "N" or a part is given, must be filled before OK, query, design or period.
    virtual void SetRequiredFields(const std::string& fieldList);
    const std::string& RequiredFields() const { return requiredFields_; }
    // The panel's value as the server reads it: [#4, begin, end] for a range, [#5, rows...]
    // for a list, put at section[index]; a negative index replaces section itself.
    void PanelValue(TSelectPanel* panel, Variant& section, int index);
    // Enter and exit checks of a date (year-month) field: a selection panel, masked or
    // plain edit. A failed exit check gives message "E;000005" and focuses the field.
    bool CheckDate(TControl* control, bool entering, std::string& message);
    bool CheckYearMonth(TControl* control, bool entering, std::string& message);
    // True when a must-fill field of the list is empty (it is then focused).
    bool MustFillCheck(const std::string& fieldList);
    // One call of the validation service: QueryData (all rows) or CheckValue (one row).
    bool QueryTable(const std::string& table, const std::string& code, const Variant& keys,
                    bool allRows, Variant& row);
    // A checked look-up: index -2 all rows, outside the row the whole row, else one cell.
    // Kind "E" or "W" records why a value was not found.
    bool LookupTableValue(const std::string& table, const std::string& code,
                          const std::string& kind, int index, Variant& value, const Variant& keys);
    std::string DateTextTo8(const std::string& text);
    std::string YearMonthTextTo6(const std::string& text);
    std::string DateEditMask();
    std::string EmptyDateText();
    std::string YearMonthEditMask();
    std::string EmptyYearMonthText();
    bool CheckFailed() const { return checkFailed_; }
    int QueryMode() const { return queryMode_; }
    void SetQueryMode(int mode) { queryMode_ = mode; }
    // The handlers the hooks install on date fields and on the confirming buttons.
    TNotifyEvent OnDateFieldEnter;
    TNotifyEvent OnDateFieldExit;
    TNotifyEvent OnRequiredExit;
    void DateFieldEnter(TObject* sender);
    void DateFieldExit(TObject* sender);
    void RequiredExit(TObject* sender);
    // Leaving a page runs the active field's exit check (only error dialogs shown) and is
    // refused when it fails.
    void pgOptionChanging(TObject* sender, bool& allowChange);

    // ---- Keys and lookups ----
    // The form reads keys before its controls: Esc, F1, F2, Ctrl+Alt+V, page switches, and
    // Enter through fields, grids and pages.
    bool DoKeyDown(WORD& key, TShiftState shift) override;
    bool DoKeyPress(char& key) override;
    // F2 on a field (also WM_F2LOOKUP from lookup buttons and selection panels). Module
    // forms extend it, calling this first.
    virtual void LookupRequested(WORD key, TWinControl* control);
    // The date picker from a display text; the text itself when nothing usable was picked.
    std::string PickDate(const std::string& text, bool fullDate);
    // The lookup window: the chosen text, row or rows; empty when nothing was chosen.
    virtual void ShowLookup(const std::string& table, const std::string& code, Variant& result,
                            bool multiSelect, const std::string& text, const Variant& keys);
    // The lookup window into a selection panel's edit (one value) or list (rows).
    void PanelLookup(TWinControl* control, const std::string& table, const std::string& code,
                     bool allColumns, const std::string& text, const Variant& keys);
    virtual void ShowPhrases(TWinControl* control);
    bool ShowHelp();
    // Controls on which Enter goes to the next page instead of the next field.
    void AddPageEndControl(TWinControl* control);
    const std::vector<TWinControl*>& PageEndControls() const { return pageEndControls_; }
    bool IsPageEndControl(const TWinControl* control) const;
    // Gives the focus to the first enabled control of page in tab order.
    void FocusFirstControl(TWinControl* page);
    void pgOptionChange(TObject* sender);

    // ---- Condition schemes ----
    // The user's stored condition sets for this program, listed in the panel on the left.
    // Fills the list from the server (false without a server object); a server error is
    // raised again after the list and the cursor are back to normal.
    virtual bool LoadSchemeList();
    // Stores the current values of the "component.property;" items of properties under
    // name; false (silently) when a value cannot be built or the server refuses.
    virtual bool SaveScheme(const std::string& properties, const std::string& name, bool replace);
    // Puts stored values back; false when an item could not be restored (those before it
    // stay restored).
    virtual bool LoadScheme(const std::string& properties, const std::string& values);
    // Hooks around restoring; the generic form does nothing.
    virtual bool SchemeLoaded() { return true; }
    virtual void BeforeRestoreValue(TComponent* component, const std::string& line);
    virtual void AfterRestoreValue(TComponent* component, const std::string& line);
    // The items a scheme covers, built by the option form's ListSchemeProperties.
    virtual void ListSchemeProperties() {}
    const std::string& SchemeProperties() const { return schemeProperties_; }
    void SetSchemeProperties(const std::string& list) { schemeProperties_ = list; }
    // One date-shift rule per module date condition, filled by the save dialog.
    std::vector<std::string>& SchemeDateRules() { return schemeDateTexts_; }
    // True when this user already has a scheme of that name for this program.
    bool SchemeExists(const std::string& name);
    // The module's condition descriptions (FillDescriptions of its entries) into section.
    void DescribeConditions(Variant& section);
    // Saves, opens or deletes through the panel's buttons; the user answers the dialogs.
    bool SaveSchemeAs();
    void OpenSelectedScheme();
    void DeleteSelectedScheme();
    // The framework's date conditions at the end of DateFields (the print date).
    virtual int FrameworkDateFieldCount() const;
    TListView* SchemeList() const { return lstCondition_; }
    TClientDataSet* SchemeData() const { return schemeData_.get(); }
    void btnInsertClick(TObject* sender);
    void btnOpenClick(TObject* sender);
    void btnDeleteClick(TObject* sender);
    void ToolButton1Click(TObject* sender);
    void ViewIconExecute(TObject* sender);
    void ViewSmallIconExecute(TObject* sender);
    void ViewListExecute(TObject* sender);
    void ViewReportExecute(TObject* sender);
    void lstConditionEdited(TObject* sender, TListItem* item, std::string& text);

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

    // ---- Condition values ----
    virtual bool FillDescriptions(Variant& section, int index);
    virtual bool FillValues(Variant& section, int index);
    virtual bool FillEnvironment(Variant& section, int count);
    // Installs the date, must-fill and page-change handlers (at creation).
    void HookConditionHandlers();

    // ---- Keys and lookups ----
    // WM_F2LOOKUP: true when the message was one.
    bool HandleLookupMessage(TMessage& message);
    // Shows the module library's file properties.
    void ShowLibraryProperties();
    void ForgetKeyControl(TComponent* component);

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
    void LoadSystemParameters();
    bool ConnectionSetup();
    bool OpenServerObject();
    bool HostNamesAccepted(const Variant& values);
    void RepaintHostWindow();
    void UpdateCaption();
    TWinControl* FirstConditionControl() const;
    void ClearServices();
    bool CancelIsActive() const;
    void ClearMessages();
    void RecordText(const std::string& text);

    // ---- Condition values ----
    bool AssembleParameters();
    bool FillSection(bool (TfrmBaseGene::*fill)(Variant&, int), Variant& section, int argument,
                     int expected, const char* labelKey, const char* labelDefault);
    bool DateFieldsValid();
    bool CheckDateLike(TControl* control, bool entering, bool fullDate, std::string& message);
    bool DateLikeInvalid(TWinControl* edit, bool fullDate);
    TWinControl* FirstInvalidEdit(const std::vector<TWinControl*>& edits, bool fullDate);
    void ShowFieldPage(TControl* control);
    void HookDateLikeFields(const std::string& list);
    void UnhookDateLikeFields(const std::string& list);
    void FieldEvent(TObject* sender, bool entering);
    bool FocusGoingToCancel() const;
    void CallSavedHandler(const std::string& key, TObject* sender);
    void MarkRequiredFields(const std::string& fieldList);
    void MarkColour(TControl* control, const std::string& key);
    void RestoreMarkedColours();
    void HookConfirmButtons();
    void UnhookConfirmButtons();
    bool IsEmptyField(TComponent* component);
    void FocusFailedField(TComponent* component);
    std::string MessageTextOrEmpty(const std::string& type, const std::string& number);
    Variant parameters_;
    int queryMode_ = 0;
    std::map<std::string, TMethod> savedHandlers_;
    std::vector<std::pair<std::string, std::int32_t>> markedColours_;

    // ---- Keys and lookups ----
    bool EnterPressed(char& key);
    void NextPage(bool goForward, bool wrap);
    std::vector<TWinControl*> pageEndControls_;

    // ---- Condition schemes ----
    void BuildSchemePanel();
    void ShowSchemePanel();
    void SetSchemeView(int style);
    std::string SchemeText(const char* key, const char* fallback);
    std::string SchemeValueLine(const std::string& item);
    std::string SchemeDateValue(TComponent* component);
    bool IsDateField(const std::string& name) const;
    bool IsYearMonthField(const std::string& name) const;
    bool RestoreValue(TComponent* component, const std::string& property, const std::string& line);
    void RestoreText(TComponent* component, const std::string& property, const std::string& line);
    Variant SchemeKey(const std::string& name) const;
    bool RenameScheme(TListItem* item, const std::string& text);
    std::string ToDB(const std::string& text) const;
    std::string FromDB(const std::string& text) const;
    TListView* lstCondition_ = nullptr;
    TToolButton* viewButton_ = nullptr;
    std::unique_ptr<TSocketConnection> schemeConnection_;
    std::unique_ptr<TClientDataSet> schemeData_;
    std::string schemeProperties_;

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
    bool closeRequested_ = false;
    std::vector<std::pair<std::string, std::string>> systemParameters_;
    std::map<std::string, std::int32_t> controlColours_;
    std::vector<std::string> schemeDateTexts_;
    std::string messageCodes_;
    std::string messageTexts_;
    bool suppressDialogs_ = false;
    bool checkFailed_ = false;
    TWinControl* lastFocused_ = nullptr;
    bool focusFirstOnShow_ = false;
    TServerLink* mainMidas_ = nullptr;
    TMaskEdit* edPrintDate_ = nullptr;
    TExtPageControl* pgOption_ = nullptr;
    TTabSheet* tsOption2_ = nullptr;
    std::int32_t resultCode_ = 0;
    Variant resultValue_;
};

// The dialog in which the user names a condition scheme before it is stored and gives each
// date condition of the module a date-shift rule ("the first day of the month two months
// back"). The rules land in the owner's SchemeDateRules, one record per date condition, the
// fields separated by character 3; the scheme store moves the dates by them when it saves.
#pragma once

#include "KTForm.h"
#include "Variant.h"

#include <string>
#include <vector>

class TfrmBaseGene;
class TEdit;
class TDBLabel;
class TGroupBox;
class TComboBox;
class TCheckBox;
class TSpinEdit;
class TPanel;
class TLabel;
class TBitBtn;

// One date-shift rule record: a range condition (kind "0", fields 1..13) or a single date
// (kind "1", fields 1..8). Field numbers count from 1.
namespace daterule {
inline constexpr char kSeparator = '\3';
inline constexpr const char* kRangeKind = "0";
inline constexpr const char* kSingleKind = "1";
std::vector<std::string> Split(const std::string& record);
std::string Join(const std::vector<std::string>& fields);
// The field n (from 1) or "" when the record is shorter.
std::string Field(const std::string& record, int n);
// A new rule: nothing follows the run date, counts 0, unit weeks, how "add".
std::string NewRange(const std::string& name, const std::string& dateType = "D");
std::string NewSingle(const std::string& name, const std::string& dateType = "D");
} // namespace daterule

class TfrmGeneCondition : public TKTForm {
    STEWARD_CLASS(TfrmGeneCondition, TKTForm)
    explicit TfrmGeneCondition(TComponent* owner);

    // Runs the dialog for owner's scheme: the first (count of dateFields - frameworkDates)
    // date conditions get a rule each. [name as typed, dateFields, replace flag]; after
    // Cancel three empty texts.
    static Variant Execute(TfrmBaseGene* owner, const std::string& dateFields, int frameworkDates);

    // Fills the condition list and the owner's rule list from the owner's date conditions.
    void Prepare(TfrmBaseGene* owner, const std::string& dateFields, int frameworkDates);
    bool ReplaceScheme() const { return replace_; }
    // The index in the owner's rule list of the condition shown, -1 when there is none.
    int CurrentRule() const;

    TDBLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TGroupBox* gbDateFields = nullptr;
    TComboBox* cbodatecondition = nullptr;
    TPanel* pnSp = nullptr;
    TCheckBox* spDate_B = nullptr;
    TSpinEdit* seSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B2 = nullptr;
    TSpinEdit* seSetDay_B2 = nullptr;
    TCheckBox* spDate_E = nullptr;
    TSpinEdit* seSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E2 = nullptr;
    TSpinEdit* seSetDay_E2 = nullptr;
    TPanel* pnEdit = nullptr;
    TCheckBox* edSetDate = nullptr;
    TSpinEdit* seSetDay1 = nullptr;
    TComboBox* cboSetDay1 = nullptr;
    TComboBox* cboSetDay2 = nullptr;
    TSpinEdit* seSetDay2 = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    // Published handlers.
    void cbodateconditionChange(TObject* sender);
    void spDate_BClick(TObject* sender);
    void spDate_EClick(TObject* sender);
    void edSetDateClick(TObject* sender);
    void cboSetDay_B2Change(TObject* sender);
    void cboSetDay_E2Change(TObject* sender);
    void cboSetDay2Change(TObject* sender);
    void seSetDay_B1Change(TObject* sender);
    void seSetDay1Change(TObject* sender);
    void seSetDay_B1Enter(TObject* sender);
    void seSetDay_B1Exit(TObject* sender);
    void btnOkClick(TObject* sender);

protected:
    bool DoKeyPress(char& key) override;

private:
    struct Side {
        TCheckBox* follows;
        TSpinEdit* count;
        TComboBox* unit;
        TComboBox* how;
        TSpinEdit* days;
    };
    void BuildWindow();
    Side MakeSide(TWinControl* parent, const char* check, const char* caption, const char* names[4],
                  int top, TNotifyEvent onCheck, TNotifyEvent onHow, TNotifyEvent onChange);
    void AddCondition(TComponent* component, const Variant& descriptions);
    void ShowRule();
    void WriteBack();
    void EnableSide(const Side& side, bool fullDate);
    std::string ShownDateType() const;
    std::string SideFields(const Side& side) const;
    void ShowSide(const Side& side, const std::vector<std::string>& fields, int first);
    std::string ConditionText(TComponent* edit, const Variant& descriptions) const;

    TfrmBaseGene* ownerForm_ = nullptr;
    std::string dateFields_;
    Side begin_{};
    Side end_{};
    Side single_{};
    bool entered_ = false;
    bool showing_ = false;
    bool replace_ = false;
};

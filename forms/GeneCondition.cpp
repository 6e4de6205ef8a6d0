/*
 * A modal dialog that names a condition scheme and edits a date rule for each date condition of
 * the owner form. Each rule is a separator-joined record held in the owner's SchemeDateRules. A
 * range record carries a begin side and an end side, and a single record carries one side. Each
 * side says whether it follows the run date and by how much it shifts. Prepare fills the condition
 * list and the rules in step, so a list index is also a rule index. The side editors then rewrite
 * the selected record through WriteBack as the user changes them, and Execute returns the name,
 * the date fields and whether an existing scheme is replaced.
 */
#include "GeneCondition.h"

#include "BaseGene.h"
#include "Buttons.h"
#include "DBLabel.h"
#include "ExtCtrls.h"
#include "FormParts.h"
#include "Forms.h"
#include "LibStrs.h"
#include "Mask.h"
#include "SelectPnl.h"
#include "Spin.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "TextUtil.h"

#include <algorithm>

namespace {

using formparts::Make;
using formparts::Trimmed;

// Section under which btnOkClick looks up its translated messages.
constexpr const char* kSection = "TfrmGeneCondition";
constexpr int kNameLength = 20;
// Bounds the count spin edits to -99..99. MaxLength 3 is just enough for "-99", and SideFields
// clamps typed values to the same range.
constexpr int kCountLimit = 99;
// Bounds the extra-days spin edits to -999..999. MaxLength 4 fits "-999".
constexpr int kDaysLimit = 999;
constexpr std::int32_t kRequiredColour = 11534335;
// Range record: begin side from field 3, end side from field 8, date type field 13.
constexpr int kBeginSide = 3;
// Range layout: kind is field 1, name is field 2, the begin side is fields 3-7, the end side is
// fields 8-12 and the date type is field 13. A single record has kind, name, one side in fields
// 3-7 and the date type in field 8.
constexpr int kEndSide = 8;
constexpr int kRangeDateType = 13;
constexpr int kSingleDateType = 8;
// Index of the first kHows item. Only this mode leaves the extra-days spin enabled.
constexpr int kHowAdd = 0;

// The item order matters, because the selected index of each list is stored in the record as the
// side's unit and how fields.
const char* const kUnits[] = {"周", "月"};
const char* const kHows[] = {"加/减", "第一天", "最后一天"};

// Trims the text before parsing, so " 5 " gives 5, while "" or "x" gives fallback.
int IntOr(const std::string& text, int fallback) {
    int value = 0;
    return TryTextToInt(Trimmed(text), value) ? value : fallback;
}

// Splits on commas, trims each item and drops empty ones, so "a, ,b," gives {"a","b"} and "" gives
// no items. When no comma is left, substr with npos takes the rest of the text.
std::vector<std::string> CommaItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = Trimmed(text.substr(start, comma - start));
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

} // namespace

namespace daterule {

// Always returns at least one field: an empty record gives one empty field, and adjacent or
// trailing separators give empty fields.
std::vector<std::string> Split(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = record.find(kSeparator, start);
        fields.push_back(record.substr(start, at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// Inverse of Split as long as no field contains the separator.
std::string Join(const std::vector<std::string>& fields) {
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += kSeparator;
        record += fields[i];
    }
    return record;
}

// n is 1-based; any n outside 1..field count gives an empty string.
std::string Field(const std::string& record, int n) {
    const std::vector<std::string> fields = Split(record);
    return n >= 1 && n <= static_cast<int>(fields.size()) ? fields[n - 1] : std::string();
}

// Both sides start with "N", meaning they do not follow the run date, and with zero count, unit,
// how and days.
std::string NewRange(const std::string& name, const std::string& dateType) {
    return Join({kRangeKind, name, "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", dateType});
}

std::string NewSingle(const std::string& name, const std::string& dateType) {
    return Join({kSingleKind, name, "N", "0", "0", "0", "0", dateType});
}

} // namespace daterule

// Publishes the event handlers to the class registry under these names.
STEWARD_REGISTER_CLASS(TfrmGeneCondition, [](TPropertyBuilder<TfrmGeneCondition>& b) {
    b.Method("cbodateconditionChange", &TfrmGeneCondition::cbodateconditionChange);
    b.Method("spDate_BClick", &TfrmGeneCondition::spDate_BClick);
    b.Method("spDate_EClick", &TfrmGeneCondition::spDate_EClick);
    b.Method("edSetDateClick", &TfrmGeneCondition::edSetDateClick);
    b.Method("cboSetDay_B2Change", &TfrmGeneCondition::cboSetDay_B2Change);
    b.Method("cboSetDay_E2Change", &TfrmGeneCondition::cboSetDay_E2Change);
    b.Method("cboSetDay2Change", &TfrmGeneCondition::cboSetDay2Change);
    b.Method("seSetDay_B1Change", &TfrmGeneCondition::seSetDay_B1Change);
    b.Method("seSetDay1Change", &TfrmGeneCondition::seSetDay1Change);
    b.Method("seSetDay_B1Enter", &TfrmGeneCondition::seSetDay_B1Enter);
    b.Method("seSetDay_B1Exit", &TfrmGeneCondition::seSetDay_B1Exit);
    b.Method("btnOkClick", &TfrmGeneCondition::btnOkClick);
});

// Builds every control here; Prepare must still run before showing, since it fills the conditions
// and rules.
TfrmGeneCondition::TfrmGeneCondition(TComponent* owner) : TKTForm(owner) {
    BuildWindow();
}

// ---- Window ---------------------------------------------------------------------------------

TfrmGeneCondition::Side TfrmGeneCondition::MakeSide(TWinControl* parent, const char* check,
                                                    const char* caption, const char* names[4],
                                                    int top, TNotifyEvent onCheck,
                                                    TNotifyEvent onHow, TNotifyEvent onChange) {
    // Builds one row: follow check box, caption label, count spin, unit list, how list and days
    // spin. Every list and spin gets the shared Enter handler that sets entered_, but only the
    // spins get the Exit handler that normalizes their text. The how list gets onHow so it can
    // re-enable the days spin, and the rest get onChange.
    Side side{};
    side.follows = Make<TCheckBox>(this, parent, check, 4, top, 80, 21);
    side.follows->SetCaption(caption);
    side.follows->OnClick = onCheck;
    auto* runDate =
        Make<TLabel>(this, parent, (std::string("lbl") + check).c_str(), 86, top + 3, 90, 13);
    runDate->SetCaption("=预定运行日");
    side.count = Make<TSpinEdit>(this, parent, names[0], 178, top, 44, 21);
    side.count->SetMinValue(-kCountLimit);
    side.count->SetMaxValue(kCountLimit);
    side.count->SetMaxLength(3);
    side.unit = Make<TComboBox>(this, parent, names[1], 224, top, 40, 21);
    side.how = Make<TComboBox>(this, parent, names[2], 266, top, 72, 21);
    side.days = Make<TSpinEdit>(this, parent, names[3], 340, top, 50, 21);
    side.days->SetMinValue(-kDaysLimit);
    side.days->SetMaxValue(kDaysLimit);
    side.days->SetMaxLength(4);
    for (const char* unit : kUnits)
        side.unit->Items()->Add(unit);
    for (const char* how : kHows)
        side.how->Items()->Add(how);
    const TNotifyEvent enter(this, &TfrmGeneCondition::seSetDay_B1Enter);
    const TNotifyEvent exit(this, &TfrmGeneCondition::seSetDay_B1Exit);
    for (TComboBox* list : {side.unit, side.how}) {
        list->SetStyle(csDropDownList);
        list->OnEnter = enter;
    }
    side.unit->OnChange = onChange;
    side.how->OnChange = onHow;
    for (TSpinEdit* spin : {side.count, side.days}) {
        spin->OnEnter = enter;
        spin->OnExit = exit;
        spin->OnChange = onChange;
    }
    return side;
}

// pnSp and pnEdit share the same bounds inside the group; ShowRule keeps exactly one visible, and
// pnEdit starts hidden.
void TfrmGeneCondition::BuildWindow() {
    SetName("frmGeneCondition");
    SetBounds(0, 0, 420, 211);
    SetBorderIcons({});
    SetKeyPreview(true);
    edConName = Make<TEdit>(this, this, "edConName", 90, 8, 200, 21);
    edConName->SetMaxLength(kNameLength);
    edConName->SetColor(kRequiredColour);
    lblCondition = Make<TDBLabel>(this, this, "lblCondition", 8, 12, 80, 13);
    lblCondition->SetCaption("         方案名");
    lblCondition->SetFocusControl(edConName);

    gbDateFields = Make<TGroupBox>(this, this, "gbDateFields", 4, 36, 408, 124);
    gbDateFields->SetCaption("日期字段");
    auto* conditionLabel = Make<TLabel>(this, gbDateFields, "lblPeriod13", 8, 22, 60, 13);
    conditionLabel->SetCaption("      条件");
    cbodatecondition = Make<TComboBox>(this, gbDateFields, "cbodatecondition", 70, 18, 200, 21);
    cbodatecondition->SetStyle(csDropDownList);
    cbodatecondition->OnChange = TNotifyEvent(this, &TfrmGeneCondition::cbodateconditionChange);

    // Both range sides share one change handler; the single side has its own handler, which
    // behaves the same way.
    const TNotifyEvent rangeChange(this, &TfrmGeneCondition::seSetDay_B1Change);
    pnSp = Make<TPanel>(this, gbDateFields, "pnSp", 4, 44, 400, 74);
    const char* beginNames[4] = {"seSetDay_B1", "cboSetDay_B1", "cboSetDay_B2", "seSetDay_B2"};
    begin_ = MakeSide(pnSp, "spDate_B", "起始日期", beginNames, 4,
                      TNotifyEvent(this, &TfrmGeneCondition::spDate_BClick),
                      TNotifyEvent(this, &TfrmGeneCondition::cboSetDay_B2Change), rangeChange);
    const char* endNames[4] = {"seSetDay_E1", "cboSetDay_E1", "cboSetDay_E2", "seSetDay_E2"};
    end_ = MakeSide(pnSp, "spDate_E", "截止日期", endNames, 36,
                    TNotifyEvent(this, &TfrmGeneCondition::spDate_EClick),
                    TNotifyEvent(this, &TfrmGeneCondition::cboSetDay_E2Change), rangeChange);
    pnEdit = Make<TPanel>(this, gbDateFields, "pnEdit", 4, 44, 400, 74);
    const char* singleNames[4] = {"seSetDay1", "cboSetDay1", "cboSetDay2", "seSetDay2"};
    single_ = MakeSide(pnEdit, "edSetDate", "变动日期", singleNames, 4,
                       TNotifyEvent(this, &TfrmGeneCondition::edSetDateClick),
                       TNotifyEvent(this, &TfrmGeneCondition::cboSetDay2Change),
                       TNotifyEvent(this, &TfrmGeneCondition::seSetDay1Change));
    pnEdit->SetVisible(false);

    // The published fields alias the Side members, so handlers and Side-based helpers reach the
    // same controls.
    spDate_B = begin_.follows;
    seSetDay_B1 = begin_.count;
    cboSetDay_B1 = begin_.unit;
    cboSetDay_B2 = begin_.how;
    seSetDay_B2 = begin_.days;
    spDate_E = end_.follows;
    seSetDay_E1 = end_.count;
    cboSetDay_E1 = end_.unit;
    cboSetDay_E2 = end_.how;
    seSetDay_E2 = end_.days;
    edSetDate = single_.follows;
    seSetDay1 = single_.count;
    cboSetDay1 = single_.unit;
    cboSetDay2 = single_.how;
    seSetDay2 = single_.days;

    // btnOk has no modal result of its own; btnOkClick decides whether the dialog closes.
    btnOk = Make<TBitBtn>(this, this, "btnOk", 240, 170, 75, 25);
    btnOk->SetCaption("确定");
    btnOk->SetHint("确定");
    btnOk->OnClick = TNotifyEvent(this, &TfrmGeneCondition::btnOkClick);
    btnCancel = Make<TBitBtn>(this, this, "btnCancel", 330, 170, 75, 25);
    btnCancel->SetCaption("取消");
    btnCancel->SetHint("取消");
    // Cancel makes Escape close the dialog with mrCancel.
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
}

// ---- Opening --------------------------------------------------------------------------------

Variant TfrmGeneCondition::Execute(TfrmBaseGene* owner, const std::string& dateFields,
                                   int frameworkDates) {
    // unique_ptr frees the dialog on both paths. On cancel all three results are empty strings.
    // Either way, the rules edited stay in the owner's SchemeDateRules.
    std::unique_ptr<TfrmGeneCondition> dialog(new TfrmGeneCondition(owner));
    dialog->Prepare(owner, dateFields, frameworkDates);
    if (dialog->ShowModal() != mrOk)
        return VarArrayOf({Variant::OleStr(""), Variant::OleStr(""), Variant::OleStr("")});
    return VarArrayOf({Variant::OleStr(dialog->edConName->Text()), Variant::OleStr(dateFields),
                       dialog->replace_});
}

void TfrmGeneCondition::Prepare(TfrmBaseGene* owner, const std::string& dateFields,
                                int frameworkDates) {
    ownerForm_ = owner;
    dateFields_ = dateFields;
    if (owner) {
        SetCaption(owner->Caption());
    }
    ConvertForm();
    for (const Side* side : {&begin_, &end_, &single_}) {
        // Every list is reset to its first item before any rule is shown.
        side->unit->SetItemIndex(0);
        side->how->SetItemIndex(0);
    }
    entered_ = false;
    replace_ = false;
    if (!owner)
        return;
    // Cleared here so that rules and cbodatecondition items are appended only in pairs by
    // AddCondition, keeping their indices equal.
    owner->SchemeDateRules().clear();
    try {
        // The upper bound is at least 1, so an owner with no conditions still gets a 1..1 array.
        Variant descriptions =
            VarArrayCreate({1, std::max(owner->ConditionCount(), 1)}, varVariant);
        try {
            owner->DescribeConditions(descriptions);
        } catch (const std::exception&) {
            // Without descriptions a condition is named by its label or its name.
        }
        const std::vector<std::string> names = CommaItems(dateFields);
        // The last frameworkDates names are skipped. For example, "a,b,c" with 1 gives rules for a
        // and b. If frameworkDates is larger than the count, moduleDates is negative and nothing
        // is added.
        const int moduleDates = static_cast<int>(names.size()) - frameworkDates;
        for (int i = 0; i < moduleDates; ++i)
            AddCondition(owner->FindComponent(names[i]), descriptions);
    } catch (const std::exception&) {
        // The group keeps what was built.
    }
    // The group is enabled only when at least one rule was made; the first rule is then shown.
    const bool any = !owner->SchemeDateRules().empty();
    gbDateFields->SetEnabled(any);
    if (any) {
        cbodatecondition->SetItemIndex(0);
        ShowRule();
    }
}

// A select panel gets a range record and an edit gets a single record. Other component types add
// neither a list item nor a rule, so the indices stay aligned.
void TfrmGeneCondition::AddCondition(TComponent* component, const Variant& descriptions) {
    if (auto* panel = dyn<TSelectPanel>(component)) {
        cbodatecondition->Items()->Add(panel->Caption());
        ownerForm_->SchemeDateRules().push_back(daterule::NewRange(panel->Name()));
    } else if (auto* edit = dyn<TCustomEdit>(component)) {
        cbodatecondition->Items()->Add(ConditionText(edit, descriptions));
        ownerForm_->SchemeDateRules().push_back(daterule::NewSingle(edit->Name()));
    }
}

// The text the user knows the edit by: its description, its attached label, its name.
std::string TfrmGeneCondition::ConditionText(TComponent* edit, const Variant& descriptions) const {
    // Each usable entry is an array of at least two elements: the description at its low bound and
    // the component name next to it. The first entry matching this edit with a non-empty
    // description wins.
    if (VarIsArray(descriptions)) {
        for (const Variant& entry : descriptions.ArrayData()->Elements()) {
            if (!VarIsArray(entry) || VarArrayHighBound(entry, 1) < 1)
                continue;
            const int low = VarArrayLowBound(entry, 1);
            if (VarToStr(entry[low + 1]) == edit->Name() && !VarToStr(entry[low]).empty())
                return VarToStr(entry[low]);
        }
    }
    // Otherwise the first label on the owner form that focuses this edit and has a non-empty
    // caption is used.
    for (int i = 0; i < ownerForm_->ComponentCount(); ++i) {
        auto* label = dyn<TLabel>(ownerForm_->Components(i));
        if (label && label->FocusControl() == edit && !label->Caption().empty())
            return label->Caption();
    }
    return edit->Name();
}

// Returns -1 when there is no owner, no selection or an index past the rules; every reader of the
// rules checks for this.
int TfrmGeneCondition::CurrentRule() const {
    if (!ownerForm_)
        return -1;
    const int index = cbodatecondition->ItemIndex();
    return index >= 0 && index < static_cast<int>(ownerForm_->SchemeDateRules().size()) ? index
                                                                                        : -1;
}

// ---- Showing and editing a rule -------------------------------------------------------------

std::string TfrmGeneCondition::ShownDateType() const {
    // "D" is used when no rule is selected; otherwise the last field of the record is returned.
    // "M" limits editing in EnableSide.
    const int index = CurrentRule();
    if (index < 0)
        return "D";
    const std::string& rule = ownerForm_->SchemeDateRules()[static_cast<std::size_t>(index)];
    const bool range = daterule::Field(rule, 1) == daterule::kRangeKind;
    return daterule::Field(rule, range ? kRangeDateType : kSingleDateType);
}

// at() is 1-based and gives "" for missing fields. An empty count or days shows as "0". The unit
// is clamped to 0..1 and how to 0..2, so a unit of "7" shows item 1 and "x" shows item 0.
void TfrmGeneCondition::ShowSide(const Side& side, const std::vector<std::string>& fields,
                                 int first) {
    auto at = [&](int n) {
        return n - 1 < static_cast<int>(fields.size()) ? fields[n - 1] : std::string();
    };
    side.follows->SetChecked(at(first) == "Y");
    side.count->SetText(at(first + 1).empty() ? "0" : at(first + 1));
    side.unit->SetItemIndex(std::clamp(IntOr(at(first + 2), 0), 0, 1));
    side.how->SetItemIndex(std::clamp(IntOr(at(first + 3), 0), 0, 2));
    side.days->SetText(at(first + 4).empty() ? "0" : at(first + 4));
    // Runs after the how list is set, so the days spin's state matches the shown mode.
    EnableSide(side, ShownDateType() != "M");
}

void TfrmGeneCondition::ShowRule() {
    const int index = CurrentRule();
    if (index < 0)
        return;
    const std::vector<std::string> fields =
        daterule::Split(ownerForm_->SchemeDateRules()[static_cast<std::size_t>(index)]);
    // fields[0] always exists, because Split returns at least one field.
    const bool range = fields[0] == daterule::kRangeKind;
    // Setting control values fires change events; showing_ makes WriteBack ignore them until the
    // whole record is shown.
    showing_ = true;
    pnSp->SetVisible(range);
    pnEdit->SetVisible(!range);
    if (range) {
        ShowSide(begin_, fields, kBeginSide);
        ShowSide(end_, fields, kEndSide);
    } else {
        ShowSide(single_, fields, kBeginSide);
    }
    showing_ = false;
    // The single WriteBack after showing normalizes the stored record, for example a unit of "5"
    // is stored back as "1".
    WriteBack();
}

// A side that follows the run date can be edited; a year-month condition only by its count,
// and the extra days only count with "add".
void TfrmGeneCondition::EnableSide(const Side& side, bool fullDate) {
    // Example: unchecked disables all four editors; checked with date type "M" leaves only the
    // count; checked, full date and how at index 1 disables the days.
    const bool on = side.follows->Checked();
    side.count->SetEnabled(on);
    side.unit->SetEnabled(on && fullDate);
    side.how->SetEnabled(on && fullDate);
    side.days->SetEnabled(on && fullDate && side.how->ItemIndex() == kHowAdd);
}

std::string TfrmGeneCondition::SideFields(const Side& side) const {
    // Non-numeric text becomes 0, and out-of-range values are clamped, so 150 is stored as "99".
    auto number = [](TSpinEdit* spin, int limit) {
        const int value = IntOr(spin->Text(), 0);
        return std::to_string(std::clamp(value, -limit, limit));
    };
    // A list with no selection (-1) is stored as 0.
    return daterule::Join({side.follows->Checked() ? "Y" : "N", number(side.count, kCountLimit),
                           std::to_string(std::max(side.unit->ItemIndex(), 0)),
                           std::to_string(std::max(side.how->ItemIndex(), 0)),
                           number(side.days, kDaysLimit)});
}

// Rebuilds the shown record from the editor, keeping its kind, name and date type.
void TfrmGeneCondition::WriteBack() {
    const int index = CurrentRule();
    if (index < 0 || showing_)
        return;
    std::string& rule = ownerForm_->SchemeDateRules()[static_cast<std::size_t>(index)];
    const std::vector<std::string> fields = daterule::Split(rule);
    // Keeps the kind and name, using "" if the record has no name field. The date type is read
    // from the record before it is replaced.
    const std::string head = daterule::Join({fields[0], fields.size() > 1 ? fields[1] : ""});
    const std::string type = ShownDateType();
    if (fields[0] == daterule::kRangeKind)
        rule = daterule::Join({head, SideFields(begin_), SideFields(end_), type});
    else
        rule = daterule::Join({head, SideFields(single_), type});
}

void TfrmGeneCondition::cbodateconditionChange(TObject*) {
    // Cleared so that change events after switching rules do not write back until the user enters
    // an editor again.
    entered_ = false;
    ShowRule();
}

// Check boxes do not set entered_, so their clicks always write back.
void TfrmGeneCondition::spDate_BClick(TObject*) {
    EnableSide(begin_, ShownDateType() != "M");
    WriteBack();
}

void TfrmGeneCondition::spDate_EClick(TObject*) {
    EnableSide(end_, ShownDateType() != "M");
    WriteBack();
}

void TfrmGeneCondition::edSetDateClick(TObject*) {
    EnableSide(single_, ShownDateType() != "M");
    WriteBack();
}

// The days spin is always re-enabled to match the how mode, but the record is rewritten only once
// the user has entered an editor.
void TfrmGeneCondition::cboSetDay_B2Change(TObject*) {
    EnableSide(begin_, ShownDateType() != "M");
    if (entered_)
        WriteBack();
}

void TfrmGeneCondition::cboSetDay_E2Change(TObject*) {
    EnableSide(end_, ShownDateType() != "M");
    if (entered_)
        WriteBack();
}

void TfrmGeneCondition::cboSetDay2Change(TObject*) {
    EnableSide(single_, ShownDateType() != "M");
    if (entered_)
        WriteBack();
}

void TfrmGeneCondition::seSetDay_B1Change(TObject*) {
    if (entered_)
        WriteBack();
}

void TfrmGeneCondition::seSetDay1Change(TObject*) {
    if (entered_)
        WriteBack();
}

// Shared Enter handler for every spin and list of all three sides.
void TfrmGeneCondition::seSetDay_B1Enter(TObject*) {
    entered_ = true;
}

// An empty, zero or non-numeric count becomes "0".
void TfrmGeneCondition::seSetDay_B1Exit(TObject* sender) {
    // Only spin edits are normalized; any other sender is ignored.
    auto* spin = dyn<TSpinEdit>(sender);
    if (!spin)
        return;
    // Zero, "-0", empty or non-numeric text all read as 0 and are shown as "0".
    if (IntOr(spin->Text(), 0) == 0)
        spin->SetText("0");
    // Writes back on exit even if entered_ is false.
    WriteBack();
}

// ---- Confirming -----------------------------------------------------------------------------

void TfrmGeneCondition::btnOkClick(TObject*) {
    // Returns the translated text for key under kSection, with fallback as the default.
    auto text = [this](const char* key, const char* fallback) {
        std::string result;
        TranslatedText(kSection, key, result, true, fallback);
        return result;
    };
    const std::string name = edConName->Text();
    if (Trimmed(name).empty()) {
        // mrNone keeps the dialog open so the user can type a name.
        SetModalResult(mrNone);
        ConvertedMessageDlg(text("sEmptyProjName", "方案名不可空白!"), mtError, {mbOK});
        edConName->SetFocus();
        return;
    }
    // The existence check uses the name as typed, untrimmed. Any answer other than OK keeps the
    // dialog open.
    const bool exists = ownerForm_ && ownerForm_->SchemeExists(name);
    if (exists &&
        ConvertedMessageDlg(text("sReplaceProj", "此方案名已存在！是否将原来的方案替换为此方案?"),
                            mtConfirmation, {mbOK, mbCancel}) != mrOk) {
        SetModalResult(mrNone);
        edConName->SetFocus();
        return;
    }
    // True only when the name exists and the user confirmed; Execute returns it as the third
    // result.
    replace_ = exists;
    SetModalResult(mrOk);
}

bool TfrmGeneCondition::DoKeyPress(char& key) {
    // With KeyPreview on, Enter moves focus to the next control instead of its default action,
    // except on OK or Cancel. Zeroing the key consumes it.
    if (key == '\r' && ActiveControl() != btnOk && ActiveControl() != btnCancel) {
        SelectNext(ActiveControl(), true, true);
        key = 0;
        return true;
    }
    return TKTForm::DoKeyPress(key);
}

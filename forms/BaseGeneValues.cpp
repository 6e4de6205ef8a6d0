// Condition values: the parameter array a report request carries, the selection panels'
// encoded values, and the checks that guard what goes into it (must-fill fields, date and
// year-month fields, values looked up in server tables, leaving a page).
#include "BaseGene.h"
#include "ComCtrls.h"
#include "DateUtils.h"
#include "ExtPage.h"
#include "FormParts.h"
#include "LibStrs.h"
#include "Mask.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "TypInfo.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

using formparts::Trimmed;

// Builds the three-part parameter array a report request carries, and guards the fields that feed
// it. BuildParameters runs AssembleParameters, which first rechecks every date field and then has
// FillSection run each fill method into a Null-filled, 1-based section. Date, year-month and
// must-fill checks hook into the form by swapping OnEnter, OnExit and OnClick handlers by property
// name. They keep the replaced handlers in savedHandlers_ under "name.event" keys and call them
// only when the shared checkFailed_ flag stays false. HookConditionHandlers creates the handler
// objects that SetDateFields, SetYearMonthFields and SetRequiredFields install, so it has to run
// before them.
constexpr const char* kFormSection = "TfrmBaseGene";
constexpr const char* kPrintDateName = "edPrintDate";
// Codes posted through AddMessage: kDateError when a date or year-month field fails its leaving
// check, kMustFillError when a must-fill field is empty, and kFillError when filling a condition
// slot throws.
constexpr const char* kDateError = "E;000005";
constexpr const char* kMustFillError = "E;000037";
constexpr const char* kFillError = "E;000030";
// Marks a must-fill field: red and green at full intensity, blue 0xAF (a pale yellow).
constexpr TColor kRequiredColour = 0xAFFFFF;
// Values of a selection panel in the value section start with one of these.
constexpr char kRangeMark = '\x04';
constexpr char kListMark = '\x05';
// An index given to LookupTableValue that makes QueryTable call "QueryData" instead of
// "CheckValue". Because it lies below any array bound, the whole answer row becomes the value.
constexpr int kAllRowsIndex = -2;
// Must-fill parts of a selection panel.
enum TPanelPart { ppAll = 0, ppBegin = 1, ppFinal = 2, ppList = 3 };
// The buttons that confirm a request and so check the must-fill fields first.
constexpr const char* kConfirmButtons[] = {"btnOk", "btnQuery", "btnDesign", "btnPeriod"};
// Appended to CheckDateLike's error text to list the kinds of control it accepts.
constexpr const char* kUnsupportedControls = "TSelectPanel, TMaskedit, TEdit";

// Goes through QString so that letters outside ASCII are upper-cased too. It is used for the
// program code and type sent to the server and for the "N" flag of must-fill items.
std::string Upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

// Empty parts are kept and the result always has at least one element: "a,,b" gives "a", "", "b",
// and "" gives one empty string. RequiredItems relies on this when it reads fields[0].
std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        // When no separator is left, at is npos, so substr takes the rest of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// The names of a comma list, trimmed, each once, empty ones left out.
std::vector<std::string> ListNames(const std::string& list) {
    std::vector<std::string> names;
    for (const std::string& item : SplitText(list, ","))
        if (std::string name = Trimmed(item);
            !name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

// Whole names only: "edDate" is not a member of "edDate2".
bool InList(const std::string& list, const std::string& name) {
    // An empty name is never found, even in a list with empty items, because ListNames drops
    // those.
    if (name.empty())
        return false;
    for (const std::string& item : ListNames(list))
        if (item == name)
            return true;
    return false;
}

// A part of a date text as a number; -1 when it is not one.
std::int64_t DatePart(const std::string& part) {
    // Callers treat any negative result as not a number, so a typed negative part is rejected as
    // well.
    int value = 0;
    return TryTextToInt(TrimBlanks(part), value) ? value : -1;
}

// "%.Nd": at least width digits, the sign before them.
std::string Digits(std::int64_t value, int width) {
    // Longer values are not cut: Digits(7, 2) gives "07", Digits(-7, 3) gives "-007" and
    // Digits(123, 2) gives "123".
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// One entry of a must-fill list written as "name;flag;part". A flag of "N" turns off the emptiness
// check. A set part only chooses which panel parts get coloured, and MustFillCheck skips such
// items.
struct TRequiredItem {
    std::string name;
    std::string flag;
    std::optional<int> part; // set when the item names a part (a number)
};

// Example: "edCode;Y, spArea;;1" gives {edCode, "Y", no part} and {spArea, "", 1}. A part that is
// not a number stays unset, and entries with an empty name are dropped.
std::vector<TRequiredItem> RequiredItems(const std::string& fieldList) {
    std::vector<TRequiredItem> items;
    for (const std::string& raw : SplitText(fieldList, ",")) {
        const std::vector<std::string> fields = SplitText(raw, ";");
        TRequiredItem item;
        item.name = Trimmed(fields[0]);
        if (item.name.empty())
            continue;
        if (fields.size() > 1)
            item.flag = Trimmed(fields[1]);
        int part = 0;
        if (fields.size() > 2 && TryTextToInt(TrimBlanks(fields[2]), part))
            item.part = part;
        items.push_back(std::move(item));
    }
    return items;
}

TSelectPanel* PanelOf(TComponent* component) {
    return dyn<TSelectPanel>(component);
}

// The selection panel a part (edit, list, inner panel) belongs to, or null.
TSelectPanel* EnclosingPanel(TControl* control) {
    // The walk starts at the control itself, so a panel passed in is returned as it is.
    for (TControl* c = control; c; c = c->Parent())
        if (auto* panel = dyn<TSelectPanel>(c))
            return panel;
    return nullptr;
}

bool IsBlank(const Variant& value) {
    return VarIsEmpty(value) || VarIsNull(value);
}

// A one-dimensional array whose high bound is below its low bound, such as bounds 0..-1, counts as
// empty, just as Empty or Null does.
bool IsEmptyKeyArray(const Variant& keys) {
    if (IsBlank(keys))
        return true;
    return VarIsArray(keys) && VarArrayDimCount(keys) == 1 &&
           VarArrayHighBound(keys, 1) < VarArrayLowBound(keys, 1);
}

// The text a masked edit shows when cleared under mask (literals and blanks kept for a
// ";1" mask, nothing otherwise), read from a scratch edit so the field itself is untouched.
std::string ClearedMaskText(const std::string& mask) {
    // A mask is "mask;save;blank". For example, "9999/99/99;1; " shows "    /  /  " when cleared,
    // while "99;0" or a mask without a second field gives "".
    const std::vector<std::string> fields = SplitText(mask, ";");
    if (fields.size() < 2 || Trimmed(fields[1]) != "1")
        return {};
    const std::unique_ptr<TMaskEdit> scratch(new TMaskEdit(nullptr));
    scratch->SetEditMask(mask);
    scratch->SetText("");
    return scratch->Text();
}

// A saved method that cannot be turned back into a notify event gives null, and CallSavedHandler
// then skips it.
TNotifyEvent SavedEvent(const TMethod& method) {
    try {
        return TNotifyEvent::FromMethod(method);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// ---- Counts and the parameter array ---------------------------------------------------------

void TfrmBaseGene::SetModuleConditionCount(int n) {
    conditionCount_ = frameworkConditionCount_ < conditionCount_ ? n : n + frameworkConditionCount_;
}

// Failures come back as false with the error text added, never as an exception. parameters_ keeps
// its earlier value, because only a successful assembly assigns it.
bool TfrmBaseGene::BuildParameters() {
    // A catalogue that cannot give a warning's text must not take the confirmation down.
    try {
        return AssembleParameters();
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
}

bool TfrmBaseGene::AssembleParameters() {
    const int a = environmentCount_;
    const int n = conditionCount_;
    // At least one environment slot is needed, and at least one condition slot unless AutoOk
    // allows none.
    if (a < 1 || (n < 1 && !AutoOk())) {
        ShowCodedMessage("I", "000003", {}, {""});
        return false;
    }
    // Garbage in a date field must not reach the server, whether or not the field was left.
    if (!DateFieldsValid())
        return false;
    // Each section is indexed from 1 and filled with Null, so FillSection can find any slot that a
    // fill left untouched. A count of 0 gives bounds 1..0, an empty array.
    auto section = [](int count) {
        Variant s = VarArrayCreate({1, std::max(count, 0)}, varVariant);
        for (Variant& element : s.ArrayData()->Elements())
            element = Variant(VarNullValue);
        return s;
    };
    Variant environment = section(a);
    Variant descriptions = section(n);
    Variant values = section(n);
    // The framework's own condition comes last. With n = 3 and one framework condition, the fills
    // get 2 and write slot 2 + 1 = 3.
    const int moduleEntries = n - frameworkConditionCount_;
    // The sections are filled in order (descriptions, values, environment), and the first failure
    // stops the rest.
    if (!FillSection(&TfrmBaseGene::FillDescriptions, descriptions, moduleEntries, n, "sOption",
                     "选择条件文字") ||
        !FillSection(&TfrmBaseGene::FillValues, values, moduleEntries, n, "sOptionInf",
                     "选择条件信息") ||
        !FillSection(&TfrmBaseGene::FillEnvironment, environment, a, a, "sEnvSetting", "环境设置"))
        return false;
    // Only the description and value sections pass through the converter; the environment section
    // goes as it is.
    TCodeConverter* converter = KtConverter();
    parameters_ =
        VarArrayOf({environment, converter ? converter->UIToDB(descriptions) : descriptions,
                    converter ? converter->UIToDB(values) : values});
    return true;
}

// One fill and the check of what it left: the right size and no empty slot.
bool TfrmBaseGene::FillSection(bool (TfrmBaseGene::*fill)(Variant&, int), Variant& section,
                               int argument, int expected, const char* labelKey,
                               const char* labelDefault) {
    // Runs the fill through a member pointer, so one size-and-blank check serves all three
    // sections. A thrown fill becomes error text instead of aborting the assembly.
    try {
        if (!(this->*fill)(section, argument))
            return false;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
    const std::string label = FormText(labelKey, labelDefault, true);
    // Anything other than a one-dimensional array reads as high bound -1 and so fails the size
    // check.
    const int high =
        VarIsArray(section) && VarArrayDimCount(section) == 1 ? VarArrayHighBound(section, 1) : -1;
    if (high != expected) {
        ShowCodedMessage("W", "000002", {},
                         {label, std::to_string(expected), std::to_string(high)});
        return false;
    }
    // Only the first Null slot is reported. With expected 3 and slot 2 Null, the warning carries
    // the label, "3" and "2".
    for (int i = 1; i <= expected; ++i) {
        if (IsBlank(section[i])) {
            ShowCodedMessage("W", "000003", {},
                             {label, std::to_string(expected), std::to_string(i)});
            return false;
        }
    }
    return true;
}

bool TfrmBaseGene::FillEnvironment(Variant& section, int) {
    // The argument is ignored and slots 1 to 9 are written. If environmentCount_ is above 9, slots
    // from 10 on stay Null and FillSection reports the first of them.
    section[1] = Variant::OleStr(Upper(programCode_));
    section[2] = std::int32_t{environmentCount_};
    section[3] = std::int32_t{conditionCount_};
    section[4] = Variant::OleStr(CompanyID());
    section[5] = Variant::OleStr(UserID());
    section[6] = Variant::OleStr(DbName());
    section[7] = Variant::FromDate(Now());
    section[8] = Variant::OleStr(serverClassName_);
    section[9] = Variant::OleStr(Upper(programType_));
    return true;
}

bool TfrmBaseGene::FillDescriptions(Variant& section, int index) {
    queryMode_ = 1;
    try {
        auto* label = dyn<TControl>(FindComponent("lblToday"));
        // The slot gets a pair: the caption of lblToday (empty when there is no such control) and
        // the print date field's name.
        section[index + frameworkConditionCount_] =
            VarArrayOf({Variant::OleStr(label ? label->Caption() : std::string()),
                        Variant::OleStr(kPrintDateName)});
    } catch (const std::exception&) {
        AddMessage(std::string(kFillError) + ";" + MessageTextOrEmpty("I", "000011"));
        return false;
    }
    AddMessage("");
    return true;
}

bool TfrmBaseGene::FillValues(Variant& section, int index) {
    try {
        std::string value;
        const std::string text = edPrintDate_ ? edPrintDate_->Text() : std::string();
        const std::string trimmed = Trimmed(text);
        const std::string separator = DateSeparator();
        // A print date that is blank, or starts or ends with the separator (a missing year or
        // day), is sent as an empty string. Any other text goes through DateTextTo8.
        if (!trimmed.empty() && !trimmed.starts_with(separator) && !trimmed.ends_with(separator))
            value = DateTextTo8(text);
        section[index + frameworkConditionCount_] = Variant::OleStr(value);
    } catch (const std::exception&) {
        AddMessage(kFillError);
        return false;
    }
    return true;
}

// A null panel leaves the section untouched. The begin and final texts are sent as typed, not
// turned into 8 digits.
void TfrmBaseGene::PanelValue(TSelectPanel* panel, Variant& section, int index) {
    if (!panel)
        return;
    Variant value;
    if (panel->IsRangeMode()) {
        value = VarArrayOf({Variant::OleStr(std::string(1, kRangeMark)),
                            Variant::OleStr(panel->edBegin->Text()),
                            Variant::OleStr(panel->edFinal->Text())});
    } else {
        TListItems* items = panel->Items();
        // In list mode, the mark comes first and is followed by one array per item: its caption,
        // then each sub-item in order.
        std::vector<Variant> rows{Variant::OleStr(std::string(1, kListMark))};
        for (int i = 0; i < items->Count(); ++i) {
            TListItem* item = items->Item(i);
            std::vector<Variant> cells{Variant::OleStr(item->Caption())};
            for (int s = 0; s < item->SubItems()->Count(); ++s)
                cells.push_back(Variant::OleStr(item->SubItems()->Get(s)));
            rows.push_back(VarArrayOf(std::move(cells)));
        }
        value = VarArrayOf(std::move(rows));
    }
    // A negative index replaces the whole section with the value; otherwise only that slot is set.
    if (index < 0)
        section = value;
    else
        section[index] = value;
}

std::string TfrmBaseGene::MessageTextOrEmpty(const std::string& type, const std::string& number) {
    try {
        return GetMessageText(type, number);
    } catch (const std::exception&) {
        return {};
    }
}

// ---- Date display -------------------------------------------------------------------------

namespace {

struct TYearPart {
    const char* mask;
    const char* blank;
};

// Gives the year digits of the mask and the blanks that stand for them. An unknown format gives
// empty strings, so masks built from it have no year part.
TYearPart YearPart(int code) {
    switch (code) {
    case dt_YYYYMMDD:
    case dt_MMDDYYYY:
    case dt_DDMMYYYY:
        return {"9999", "    "};
    case dt_YYMMDD:
        return {"99", "  "};
    case dt_YYYMMDD:
        return {"999", "   "};
    default:
        return {"", ""};
    }
}

// Both formats put two two-digit parts before the year. The masks are the same for both; only
// DateTextTo8 tells day from month.
bool MonthFirst(int code) {
    return code == dt_MMDDYYYY || code == dt_DDMMYYYY;
}

} // namespace

// With year first and "/" as the separator this gives "9999/99/99;1; ". Here ";1" keeps the
// literals in the text and the last field makes the blank character a space.
std::string TfrmBaseGene::DateEditMask() {
    const int code = DateFormatCode();
    const std::string sep = DateSeparator();
    const std::string year = YearPart(code).mask;
    if (MonthFirst(code))
        return "99" + sep + "99" + sep + year + ";1; ";
    return year + sep + "99" + sep + "99" + ";1; ";
}

// The text an empty field shows under DateEditMask, such as "    /  /  ". It is used to recognise
// an untouched field and to prefill plain edits.
std::string TfrmBaseGene::EmptyDateText() {
    const int code = DateFormatCode();
    const std::string sep = DateSeparator();
    const std::string year = YearPart(code).blank;
    if (MonthFirst(code))
        return "  " + sep + "  " + sep + year;
    return year + sep + "  " + sep + "  ";
}

std::string TfrmBaseGene::YearMonthEditMask() {
    const int code = DateFormatCode();
    const std::string sep = DateSeparator();
    const std::string year = YearPart(code).mask;
    // Month-first formats give "99/9999;1; ", year-first ones "9999/99;1; ", with "/" as the
    // separator.
    return MonthFirst(code) ? "99" + sep + year + ";1; " : year + sep + "99" + ";1; ";
}

std::string TfrmBaseGene::EmptyYearMonthText() {
    const int code = DateFormatCode();
    const std::string sep = DateSeparator();
    const std::string year = YearPart(code).blank;
    return MonthFirst(code) ? "  " + sep + year : year + sep + "  ";
}

std::string TfrmBaseGene::DateTextTo8(const std::string& text) {
    const std::string t = Trimmed(text);
    // A field holding only the blank pattern compares equal after trimming, because trimming "
    // /  /  " leaves "/  /".
    if (t.empty() || t == Trimmed(EmptyDateText()))
        return {};
    const std::vector<std::string> parts = SplitText(t, DateSeparator());
    // Text that does not split into three numeric parts comes back trimmed but unconverted, so
    // IsValidDate8 rejects it later.
    if (parts.size() != 3)
        return t;
    const std::int64_t a = DatePart(parts[0]), b = DatePart(parts[1]), c = DatePart(parts[2]);
    if (a < 0 || b < 0 || c < 0)
        return t;
    // The year is not padded, while month and day get two digits: parts 5, 3 and a four-digit year
    // in dt_DDMMYYYY give the year followed by "0305".
    auto date8 = [](std::int64_t y, std::int64_t m, std::int64_t d) {
        return std::to_string(y) + Digits(m, 2) + Digits(d, 2);
    };
    switch (DateFormatCode()) {
    case dt_YYYYMMDD:
        return date8(a, b, c);
    case dt_MMDDYYYY:
        return date8(c, a, b);
    case dt_DDMMYYYY:
        return date8(c, b, a);
    case dt_YYMMDD:
    case dt_YYYMMDD:
        // Both short-year formats add MinguoYearOffset to the year typed first.
        return date8(a + MinguoYearOffset, b, c);
    default:
        return {};
    }
}

// There is no blank check here: DateLikeInvalid handles empty fields before calling this.
std::string TfrmBaseGene::YearMonthTextTo6(const std::string& text) {
    const std::string t = Trimmed(text);
    const std::vector<std::string> parts = SplitText(t, DateSeparator());
    if (parts.size() != 2)
        return t;
    const std::int64_t a = DatePart(parts[0]), b = DatePart(parts[1]);
    // A zero year or month is refused as well, and the trimmed text is returned unconverted.
    if (a <= 0 || b <= 0)
        return t;
    auto month6 = [](std::int64_t y, std::int64_t m) { return std::to_string(y) + Digits(m, 2); };
    switch (DateFormatCode()) {
    case dt_YYYYMMDD:
        return month6(a, b);
    case dt_MMDDYYYY:
    case dt_DDMMYYYY:
        return month6(b, a);
    case dt_YYMMDD:
    case dt_YYYMMDD:
        return month6(a + MinguoYearOffset, b);
    default:
        return {};
    }
}

// ---- Date fields --------------------------------------------------------------------------

void TfrmBaseGene::SetDateFields(const std::string& list) {
    // An unchanged list does nothing. Otherwise the old list is unhooked and then, unless the new
    // list mentions the print date by substring, appended to it. "edFrom" after "edPrintDate"
    // gives "edFrom,edPrintDate", so earlier fields stay hooked.
    std::string t = Trimmed(list);
    if (t == dateFields_)
        return;
    if (!dateFields_.empty()) {
        UnhookDateLikeFields(dateFields_);
        if (t.find(kPrintDateName) == std::string::npos)
            t += "," + dateFields_;
    }
    dateFields_ = t;
    HookDateLikeFields(dateFields_);
}

void TfrmBaseGene::SetYearMonthFields(const std::string& list) {
    const std::string t = Trimmed(list);
    if (t == yearMonthFields_)
        return;
    // A year-month list replaces the old one completely; nothing is carried over.
    UnhookDateLikeFields(yearMonthFields_);
    yearMonthFields_ = t;
    HookDateLikeFields(yearMonthFields_);
}

// Components that are missing, or have no OnEnter or OnExit property, are skipped. A selection
// panel is also switched to date values with the form's separator. Codes outside dt_YYYYMMDD to
// dt_YYYMMDD map to dt_NoneCare.
void TfrmBaseGene::HookDateLikeFields(const std::string& list) {
    const int code = DateFormatCode();
    const std::string separator = DateSeparator();
    const std::pair<const char*, TNotifyEvent*> events[] = {{"OnEnter", &OnDateFieldEnter},
                                                            {"OnExit", &OnDateFieldExit}};
    for (const std::string& name : ListNames(list)) {
        TComponent* component = FindComponent(name);
        if (!component)
            continue;
        for (const auto& [event, handler] : events) {
            if (!HasPropByName(component, event))
                continue;
            const TMethod current = GetMethodPropByName(component, event);
            // A field named twice (or in both lists) keeps the handler it had before any
            // hooking; saving our own would make the handler call itself.
            if (current.Assigned() && current == handler->Method())
                continue;
            // The map is shared with the confirm buttons; the event name in the key keeps the
            // entries apart.
            savedHandlers_[name + "." + event] = current;
            SetMethodPropByName(component, event, handler->Method());
        }
        if (auto* panel = PanelOf(component)) {
            panel->SetValueType(vt_Date);
            panel->SetDateSign(separator);
            panel->SetDateType(code >= dt_YYYYMMDD && code <= dt_YYYMMDD
                                   ? static_cast<TDateType>(code)
                                   : dt_NoneCare);
        }
    }
}

// A field without a saved entry gets an empty handler. Each entry is erased once it is used, so
// unhooking twice does no harm.
void TfrmBaseGene::UnhookDateLikeFields(const std::string& list) {
    for (const std::string& name : ListNames(list)) {
        TComponent* component = FindComponent(name);
        for (const char* event : {"OnEnter", "OnExit"}) {
            const std::string key = name + "." + event;
            const auto saved = savedHandlers_.find(key);
            if (component && HasPropByName(component, event))
                SetMethodPropByName(component, event,
                                    saved != savedHandlers_.end() ? saved->second : TMethod{});
            if (saved != savedHandlers_.end())
                savedHandlers_.erase(saved);
        }
    }
}

// The flag is reset so that a failure from an earlier field does not hold back this field's saved
// handler.
void TfrmBaseGene::DateFieldEnter(TObject* sender) {
    checkFailed_ = false;
    FieldEvent(sender, true);
}

void TfrmBaseGene::DateFieldExit(TObject* sender) {
    // When focus is going to the cancel button, neither the check nor the saved OnExit runs, so a
    // bad date cannot block cancelling.
    if (FocusGoingToCancel())
        return;
    checkFailed_ = false;
    FieldEvent(sender, false);
}

// Leaving a field for btnCancel: the exit runs while the form still names the field as
// its active control, but the window's focus has already gone to the button.
bool TfrmBaseGene::FocusGoingToCancel() const {
    // Without a btnCancel this is always false. CancelIsActive is asked first; after that, focus
    // on the button or any child of it counts.
    auto* cancel = dyn<TControl>(FindComponent("btnCancel"));
    if (!cancel)
        return false;
    if (CancelIsActive())
        return true;
    QWidget* focus = Widget() ? Widget()->focusWidget() : nullptr;
    return focus && cancel->Widget() &&
           (focus == cancel->Widget() || cancel->Widget()->isAncestorOf(focus));
}

void TfrmBaseGene::FieldEvent(TObject* sender, bool entering) {
    auto* control = dynamic_cast<TControl*>(sender);
    if (!control)
        return;
    const std::string& name = control->Name();
    std::string message;
    // Once a check fails, checkFailed_ stays true for this event. Fields in neither list skip the
    // check but still reach their saved handler.
    if (InList(dateFields_, name))
        checkFailed_ = !CheckDate(control, entering, message) || checkFailed_;
    else if (InList(yearMonthFields_, name))
        checkFailed_ = !CheckYearMonth(control, entering, message) || checkFailed_;
    // The message is posted even when it is empty, that is, when the check passed.
    AddMessage(message);
    if (!checkFailed_)
        CallSavedHandler(name + (entering ? ".OnEnter" : ".OnExit"), sender);
}

void TfrmBaseGene::CallSavedHandler(const std::string& key, TObject* sender) {
    const auto saved = savedHandlers_.find(key);
    if (saved == savedHandlers_.end())
        return;
    if (const TNotifyEvent handler = SavedEvent(saved->second))
        handler(sender);
}

bool TfrmBaseGene::CheckDate(TControl* control, bool entering, std::string& message) {
    return CheckDateLike(control, entering, true, message);
}

bool TfrmBaseGene::CheckYearMonth(TControl* control, bool entering, std::string& message) {
    return CheckDateLike(control, entering, false, message);
}

// On entering, a panel only gets the matching mask, and its edits are left alone. On leaving, both
// of a panel's edits are checked, or the single edit otherwise. Any other control shows an error
// and fails.
bool TfrmBaseGene::CheckDateLike(TControl* control, bool entering, bool fullDate,
                                 std::string& message) {
    message.clear();
    std::vector<TWinControl*> edits;
    if (auto* panel = dyn<TSelectPanel>(control)) {
        if (entering) {
            panel->SetEditMask(fullDate ? DateEditMask() : YearMonthEditMask());
            return true;
        }
        edits = {panel->edBegin, panel->edFinal};
    } else if (auto* edit = dyn<TEdit>(control)) {
        edits = {edit};
    } else {
        const std::string text =
            fullDate ? FormText("sDatePramError",
                                "判断日期的函数第一个参数错误, 只能传下列三种物件:", true)
                     : FormText("sYMPramError",
                                "判断年月的函数第一个参数错误, 只能传下列三种物件:", true);
        ShowMessage(text + "\r" + kUnsupportedControls);
        return false;
    }
    if (entering) {
        for (TWinControl* edit : edits) {
            if (auto* masked = dyn<TMaskEdit>(edit)) {
                // The text is put back under the new mask, literals in their places.
                const std::string mask = fullDate ? DateEditMask() : YearMonthEditMask();
                if (masked->EditMask() != mask) {
                    const std::string text = masked->Text();
                    masked->SetEditMask(mask);
                    masked->SetText(text);
                }
            } else if (Trimmed(edit->Text()).empty()) {
                // Only an empty field gets the blank pattern: what was typed stays.
                edit->SetText(fullDate ? EmptyDateText() : EmptyYearMonthText());
            }
        }
        return true;
    }
    // The first bad edit gets focus if it can take it, and the message is set to kDateError.
    if (TWinControl* invalid = FirstInvalidEdit(edits, fullDate)) {
        message = kDateError;
        if (invalid->CanFocus())
            invalid->SetFocus();
        return false;
    }
    return true;
}

TWinControl* TfrmBaseGene::FirstInvalidEdit(const std::vector<TWinControl*>& edits, bool fullDate) {
    for (TWinControl* edit : edits)
        if (DateLikeInvalid(edit, fullDate))
            return edit;
    return nullptr;
}

bool TfrmBaseGene::DateLikeInvalid(TWinControl* edit, bool fullDate) {
    if (fullDate) {
        // A blank field converts to "" and passes. Anything else must form a real date.
        const std::string t = DateTextTo8(edit->Text());
        return !t.empty() && !IsValidDate8(t);
    }
    // An empty field (blank, or the bare separator of its mask) holds no year-month.
    const std::string t = Trimmed(edit->Text());
    if (t.empty() || t == DateSeparator() || t == Trimmed(EmptyYearMonthText()))
        return false;
    // Day "01" is appended so that the same 8-digit validator checks year and month.
    return !IsValidDate8(YearMonthTextTo6(t) + "01");
}

// The leaving check of every date and year-month field, as the user's confirmation needs it.
bool TfrmBaseGene::DateFieldsValid() {
    // Runs the leaving check of every listed date and year-month field, so a field the user never
    // entered or left is still checked at confirmation.
    for (const auto& [list, fullDate] :
         {std::pair{dateFields_, true}, std::pair{yearMonthFields_, false}}) {
        for (const std::string& name : ListNames(list)) {
            TComponent* component = FindComponent(name);
            std::vector<TWinControl*> edits;
            if (auto* panel = PanelOf(component))
                edits = {panel->edBegin, panel->edFinal};
            else if (auto* edit = dyn<TEdit>(component))
                edits = {edit};
            // A print date without its day or year is no print date (sent empty).
            const std::string text = Trimmed(component == edPrintDate_ ? edPrintDate_->Text() : "");
            const std::string separator = DateSeparator();
            if (!text.empty() && (text.starts_with(separator) || text.ends_with(separator)))
                continue;
            // A component that is neither a panel nor an edit has no edits, so it never fails.
            TWinControl* invalid = FirstInvalidEdit(edits, fullDate);
            if (!invalid)
                continue;
            // The page is switched before focusing, because a control on a hidden page cannot take
            // focus.
            ShowFieldPage(invalid);
            if (invalid->CanFocus())
                invalid->SetFocus();
            AddMessage(kDateError);
            return false;
        }
    }
    return true;
}

// Makes the page holding control the active one.
void TfrmBaseGene::ShowFieldPage(TControl* control) {
    // Stops at the first tab sheet or at the form, so only the innermost page control is switched.
    for (TControl* c = control ? control->Parent() : nullptr; c && c != this; c = c->Parent()) {
        if (auto* page = dyn<TTabSheet>(c)) {
            if (page->PageControl())
                page->PageControl()->SetActivePage(page);
            return;
        }
    }
}

// ---- Must-fill fields -----------------------------------------------------------------------

void TfrmBaseGene::SetRequiredFields(const std::string& fieldList) {
    const std::string s = Trimmed(fieldList);
    // The old colours are restored and the buttons unhooked before the list changes. Marking again
    // afterwards therefore saves the real colours, not the must-fill colour.
    RestoreMarkedColours();
    UnhookConfirmButtons();
    requiredFields_ = s;
    MarkRequiredFields(s);
    HookConfirmButtons();
}

void TfrmBaseGene::MarkColour(TControl* control, const std::string& key) {
    if (!control)
        return;
    // A key already recorded is only recoloured. The colour saved the first time stays the one
    // that RestoreMarkedColours puts back.
    for (const auto& [marked, colour] : markedColours_)
        if (marked == key)
            return control->SetColor(kRequiredColour);
    markedColours_.emplace_back(key, control->Color());
    control->SetColor(kRequiredColour);
}

void TfrmBaseGene::MarkRequiredFields(const std::string& fieldList) {
    for (const TRequiredItem& item : RequiredItems(fieldList)) {
        TComponent* component = FindComponent(item.name);
        if (!component)
            continue;
        if (auto* panel = PanelOf(component)) {
            // A missing or out-of-range part means the whole panel: "spArea;;2" colours only
            // edFinal, and "spArea;;9" colours all three parts.
            int part = item.part.value_or(ppAll);
            if (part < ppAll || part > ppList)
                part = ppAll;
            if (part == ppAll || part == ppBegin)
                MarkColour(panel->edBegin, item.name + ".edBegin");
            if (part == ppAll || part == ppFinal)
                MarkColour(panel->edFinal, item.name + ".edFinal");
            if (part == ppAll || part == ppList)
                MarkColour(panel->ListBox, item.name + ".ListBox");
        } else if (HasPropByName(component, "Color")) {
            MarkColour(dyn<TControl>(component), item.name);
        }
    }
}

// Puts back the colours the marked fields had; a field gone since is skipped.
void TfrmBaseGene::RestoreMarkedColours() {
    for (const auto& [key, colour] : markedColours_) {
        // Panel parts were saved as "name.part", so the name is cut at the first dot. An unknown
        // part name falls to the ListBox.
        const auto dot = key.find('.');
        TComponent* component = FindComponent(key.substr(0, dot));
        TControl* control = dyn<TControl>(component);
        if (auto* panel = PanelOf(component); panel && dot != std::string::npos) {
            const std::string part = key.substr(dot + 1);
            control = part == "edBegin"   ? static_cast<TControl*>(panel->edBegin)
                      : part == "edFinal" ? static_cast<TControl*>(panel->edFinal)
                                          : static_cast<TControl*>(panel->ListBox);
        }
        if (control)
            control->SetColor(colour);
    }
    markedColours_.clear();
}

void TfrmBaseGene::HookConfirmButtons() {
    for (const char* name : kConfirmButtons) {
        TComponent* button = FindComponent(name);
        if (!button || !HasPropByName(button, "OnClick"))
            continue;
        const TMethod current = GetMethodPropByName(button, "OnClick");
        // Hooked once: the saved handler stays the button's own.
        if (current.Assigned() && current == OnRequiredExit.Method())
            continue;
        // The button's own handler is saved under keys such as "btnOk.OnClick", for RequiredExit
        // to call after the check passes.
        savedHandlers_[std::string(name) + ".OnClick"] = current;
        SetMethodPropByName(button, "OnClick", OnRequiredExit.Method());
    }
}

void TfrmBaseGene::UnhookConfirmButtons() {
    for (const char* name : kConfirmButtons) {
        const std::string key = std::string(name) + ".OnClick";
        const auto saved = savedHandlers_.find(key);
        if (saved == savedHandlers_.end())
            continue;
        // Only buttons with a saved entry are restored. A button that has gone since then just
        // loses its entry.
        if (TComponent* button = FindComponent(name); button && HasPropByName(button, "OnClick"))
            SetMethodPropByName(button, "OnClick", saved->second);
        savedHandlers_.erase(saved);
    }
}

void TfrmBaseGene::RequiredExit(TObject* sender) {
    checkFailed_ = false;
    TComponent* ok = FindComponent("btnOk");
    TComponent* period = FindComponent("btnPeriod");
    TComponent* query = FindComponent("btnQuery");
    TComponent* design = FindComponent("btnDesign");
    const bool periodDown =
        period && HasPropByName(period, "Down") && GetOrdPropByName(period, "Down") != 0;
    // The check runs for btnOk, btnQuery or btnDesign, or for any hooked click while btnPeriod is
    // down. MustFillCheck returns true when it finds an empty field.
    if (sender == ok || (period && periodDown))
        checkFailed_ = MustFillCheck(requiredFields_);
    if ((query && sender == query) || (design && sender == design))
        checkFailed_ = MustFillCheck(requiredFields_);
    auto* source = dynamic_cast<TComponent*>(sender);
    const std::string key = (source ? source->Name() : std::string()) + ".OnClick";
    // When btnPeriod exists and the check failed, the button is raised and the last tab hidden,
    // unless the option pages already show their last page. Either way, the saved handler is
    // skipped.
    if (period && checkFailed_) {
        const int last = pgOption_ ? pgOption_->PageCount() - 1 : -1;
        if (pgOption_ && pgOption_->ActivePageIndex() != last) {
            SetOrdPropByName(period, "Down", 0);
            if (TTabSheet* lastPage = pgOption_->Pages(last))
                lastPage->SetTabVisible(false);
        }
        return;
    }
    if (!checkFailed_)
        CallSavedHandler(key, sender);
}

bool TfrmBaseGene::IsEmptyField(TComponent* component) {
    if (!HasPropByName(component, "Text"))
        return false;
    // A component without a Text property never counts as empty.
    const std::string text = Trimmed(GetStrPropByName(component, "Text"));
    std::string cleared;
    if (auto* masked = dyn<TMaskEdit>(component))
        cleared = ClearedMaskText(masked->EditMask());
    else if (HasPropByName(component, "EditMask"))
        cleared = ClearedMaskText(GetStrPropByName(component, "EditMask"));
    // Empty means the trimmed text equals the trimmed cleared text: under "9999/99/99;1; " the
    // text "/  /" is empty. Without ";1" in the mask, only blank text counts.
    return text == Trimmed(cleared);
}

void TfrmBaseGene::FocusFailedField(TComponent* component) {
    auto* control = dyn<TControl>(component);
    if (!control)
        return;
    ShowFieldPage(control);
    // The page is switched even for a disabled control, so the user can still see which field is
    // meant.
    if (!control->Enabled())
        return;
    TWinControl* target = dyn<TWinControl>(control);
    // In range mode a panel focuses its begin edit; otherwise it focuses its list.
    if (auto* panel = PanelOf(component))
        target = panel->IsRangeMode() ? static_cast<TWinControl*>(panel->edBegin)
                                      : static_cast<TWinControl*>(panel->ListBox);
    if (target && target->CanFocus())
        target->SetFocus();
}

bool TfrmBaseGene::MustFillCheck(const std::string& fieldList) {
    for (const TRequiredItem& item : RequiredItems(fieldList)) {
        // Items that name a part, and items flagged "N" in any letter case, are only coloured,
        // never checked.
        if (item.part || Upper(item.flag) == "N")
            continue;
        TComponent* component = FindComponent(item.name);
        if (!component)
            continue;
        bool empty = false;
        if (auto* panel = PanelOf(component)) {
            // A range panel is empty when either edit is empty; a list panel is empty when it has
            // no rows.
            empty = panel->IsRangeMode()
                        ? IsEmptyField(panel->edBegin) || IsEmptyField(panel->edFinal)
                        : panel->Items()->Count() == 0;
        } else {
            empty = IsEmptyField(component);
        }
        if (!empty)
            continue;
        // Focused first: entering a date field clears the message lists.
        FocusFailedField(component);
        AddMessage(kMustFillError);
        // Only the first empty field is reported; the return value is true when the check has
        // failed.
        return true;
    }
    return false;
}

// ---- Table look-ups -------------------------------------------------------------------------

bool TfrmBaseGene::QueryTable(const std::string& table, const std::string& code,
                              const Variant& keys, bool allRows, Variant& row) {
    row.Clear();
    const Variant& validator = ValidationService();
    // Without a validation service nothing is looked up, and row stays cleared.
    if (IsBlank(validator))
        return false;
    TCodeConverter* converter = KtConverter();
    try {
        validator.Put("ProductID", ProductCode());
        validator.Put("BaseLimited", Variant(DataScope()));
    } catch (const std::exception&) {
        // An older validation service without these properties still answers.
    }
    try {
        const Variant dbKeys = converter ? converter->UIToDB(keys) : keys;
        Variant out;
        // The arguments are the table, the code, the database name, the converted keys, and an
        // output filled by reference. The boolean answer becomes the result.
        const bool found = validator
                               .Call(allRows ? "QueryData" : "CheckValue",
                                     {Variant::OleStr(table), Variant::OleStr(code),
                                      Variant::OleStr(DbName()), dbKeys, Variant::ByRef(out)})
                               .AsBoolean();
        // The answer is converted back only when Converted() is set and a converter exists.
        row = Converted() && converter ? converter->DBToUI(out) : out;
        return found;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        row.Clear();
        return false;
    }
}

bool TfrmBaseGene::LookupTableValue(const std::string& table, const std::string& code,
                                    const std::string& kind, int index, Variant& value,
                                    const Variant& keys) {
    // While cancel is active the look-up is skipped and reported as passed, so a lookup cannot
    // block leaving the form.
    if (CancelIsActive())
        return true;
    if (IsEmptyKeyArray(keys)) {
        value.Clear();
        return true;
    }
    Variant row;
    if (!QueryTable(table, code, keys, index == kAllRowsIndex, row)) {
        const std::string text = MessageTextOrEmpty("I", "000008");
        // Failures post an error for kind "E" or a warning for kind "W". Any other kind posts
        // nothing and only returns false.
        if (kind == "E")
            AddMessage("E;000001;" + text);
        else if (kind == "W")
            AddMessage("W;000004;" + text);
        return false;
    }
    // For a row with bounds 0..3, index 2 gives row[2]. Index -2 (kAllRowsIndex), or an answer
    // that is not a one-dimensional array, gives the whole answer.
    if (IsBlank(row))
        value.Clear();
    else if (!VarIsArray(row) || VarArrayDimCount(row) != 1 || index < VarArrayLowBound(row, 1) ||
             index > VarArrayHighBound(row, 1))
        value = row;
    else
        value = row[index];
    AddMessage("");
    return true;
}

// ---- Leaving a page -------------------------------------------------------------------------

void TfrmBaseGene::pgOptionChanging(TObject*, bool& allowChange) {
    // suppressDialogs_ is set for the duration of the call and cleared on any way out, an
    // exception included.
    struct TSuppress {
        bool& flag;
        explicit TSuppress(bool& f) : flag(f) { flag = true; }
        ~TSuppress() { flag = false; }
    } suppress(suppressDialogs_);
    checkFailed_ = false;
    TWinControl* active = ActiveControl();
    if (active && active != this) {
        // A part of a selection panel runs the panel's OnExit, because the hooks sit on the panel,
        // not on its inner edits.
        TWinControl* owner = EnclosingPanel(active);
        if (!owner)
            owner = active;
        if (owner->OnExit)
            owner->OnExit(owner);
    }
    // The page may change only if the exit check left checkFailed_ false.
    allowChange = !checkFailed_;
}

void TfrmBaseGene::HookConditionHandlers() {
    // Created here once, these handler objects are what HookDateLikeFields and HookConfirmButtons
    // install and compare against, so this call comes before those.
    OnDateFieldEnter = TNotifyEvent(this, &TfrmBaseGene::DateFieldEnter);
    OnDateFieldExit = TNotifyEvent(this, &TfrmBaseGene::DateFieldExit);
    OnRequiredExit = TNotifyEvent(this, &TfrmBaseGene::RequiredExit);
    if (pgOption_) {
        pgOption_->OnChanging = TTabChangingEvent(this, &TfrmBaseGene::pgOptionChanging);
        pgOption_->OnChange = TNotifyEvent(this, &TfrmBaseGene::pgOptionChange);
    }
}

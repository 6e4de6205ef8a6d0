// Condition schemes: the panel on the left of the condition form that lists the user's
// stored condition sets for this program, and saving, opening, renaming and deleting them
// through the report counter. A scheme records one value line per "component.property"
// item; panels keep their saved-value text, date conditions the date moved by their rule.
#include "BaseGene.h"
#include "ComCtrls.h"
#include "DateUtils.h"
#include "ExtCtrls.h"
#include "FormParts.h"
#include "Forms.h"
#include "GeneCondition.h"
#include "LibStrs.h"
#include "Mask.h"
#include "Menus.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "TextUtil.h"
#include "TypInfo.h"

#include <QString>
#include <array>

namespace {

using formparts::Trimmed;

// Section of the translation texts read by SchemeText.
constexpr const char* kSection = "TfrmBaseGene";
constexpr const char* kProvider = "pvdConSave";
constexpr const char* kIndex = "Index1";
// Key of the local scheme data: name, creator, program, in the same order as SchemeKey builds it,
// so FindKey with its three elements finds a row.
constexpr const char* kIndexFields = "NCONDITION;CREATOR;PROGRAMME";
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kPrintDate = "edPrintDate";
constexpr int kSchemeImage = 0;
// Limit on a scheme name in bytes of the UI code page, not in characters; RenameScheme checks it.
constexpr int kMaxNameBytes = 20;
// Separator between the begin and end dates of a range value, and after the leading part of a
// panel's saved text.
constexpr char kRangeSeparator = '\3';
constexpr int kViewStyles = 4;
// The three tables below are indexed alike: slot n is large icon, small icon, list and report in
// turn, and SetSchemeView uses a TViewStyle value directly as this index.
constexpr const char* kViewHandlers[kViewStyles] = {"ViewIconExecute", "ViewSmallIconExecute",
                                                    "ViewListExecute", "ViewReportExecute"};
constexpr const char* kViewCaptions[kViewStyles] = {"大型图标(&G)", "小型图标(&M)", "清单(&L)",
                                                    "详细信息(&D)"};
constexpr const char* kViewItems[kViewStyles] = {"miLargeIcon", "miSmallIcon", "miList",
                                                 "miReport"};

// Names are compared case-insensitively as UTF-8 text, so "edDate" and "EDDATE" match.
bool SameName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<int>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

// "component.property" split at the dot; false when either side is empty.
bool SplitItem(const std::string& item, std::string& component, std::string& property) {
    const std::size_t dot = item.find('.');
    if (dot == std::string::npos)
        return false;
    component = Trimmed(item.substr(0, dot));
    property = Trimmed(item.substr(dot + 1));
    return !component.empty() && !property.empty();
}

// Takes the text up to the next separator from rest.
std::string TakeUpTo(std::string& rest, std::string_view separator) {
    // Without the separator the whole rest is returned and rest is emptied; "a.b;c.d" gives "a.b"
    // and leaves "c.d".
    const std::size_t at = rest.find(separator);
    std::string head = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + separator.size());
    return head;
}

bool InCommaList(const std::string& list, const std::string& name) {
    std::string rest = list;
    // Each comma-separated entry is trimmed before comparing; an empty list matches nothing.
    while (!rest.empty())
        if (SameName(Trimmed(TakeUpTo(rest, ",")), name))
            return true;
    return false;
}

// Count, how and extra days all "0" leave the date where it is.
bool RuleMoves(const std::vector<std::string>& f, int first) {
    // Fields are counted from 1, and a field beyond the end of the rule reads as "0".
    auto at = [&](int n) { return n - 1 < static_cast<int>(f.size()) ? f[n - 1] : "0"; };
    return !(at(first + 1) == "0" && at(first + 3) == "0" && at(first + 4) == "0");
}

std::string ShiftSide(const std::string& date8, const std::vector<std::string>& f, int first) {
    auto at = [&](int n) { return n - 1 < static_cast<int>(f.size()) ? f[n - 1] : "0"; };
    // The side keeps its date unless its flag field at first is "Y" and the rule moves it; an
    // empty date stays empty.
    if (date8.empty() || at(first) != "Y" || !RuleMoves(f, first))
        return date8;
    return ShiftRuleDate(date8, at(first + 1), at(first + 2), at(first + 3), at(first + 4));
}

} // namespace

// ---- The panel ------------------------------------------------------------------------------

void TfrmBaseGene::BuildSchemePanel() {
    // Each component is looked up by name and may be missing; every later step checks the pointer
    // it needs.
    lstCondition_ = dyn<TListView>(FindComponent("lstCondition"));
    auto* images = dyn<TImageList>(FindComponent("ImageList1"));
    auto* largeImages = dyn<TImageList>(FindComponent("ImageList2"));
    auto* operations = dyn<TPopupMenu>(FindComponent("muOperation"));
    auto* views = dyn<TPopupMenu>(FindComponent("mnList"));
    if (auto* label = dyn<TLabel>(FindComponent("lblCondition")))
        label->SetCaption(" 条件方案");
    if (auto* bar = dyn<TToolBar>(FindComponent("ToolBar1"))) {
        bar->SetFlat(true);
        bar->SetImages(images);
        struct Button {
            const char* name;
            const char* caption;
            const char* hint;
            int image;
            TNotifyEvent click;
        };
        const Button buttons[] = {
            {"btnInsert", "保存(&S)", "保存", 1, TNotifyEvent(this, &TfrmBaseGene::btnInsertClick)},
            {"btnOpen", "开启(&O)", "开启", 2, TNotifyEvent(this, &TfrmBaseGene::btnOpenClick)},
            {"btnDelete", "删除(&D)", "删除", 3, TNotifyEvent(this, &TfrmBaseGene::btnDeleteClick)},
            {"ToolButton1", "ViewIcon", "", 4,
             TNotifyEvent(this, &TfrmBaseGene::ToolButton1Click)}};
        // viewButton_ is overwritten on each pass, so it ends on the last entry, ToolButton1,
        // which alone becomes the drop-down holding the view menu.
        for (const Button& b : buttons) {
            auto* button = new TToolButton(this);
            button->SetName(b.name);
            button->SetParent(bar);
            button->SetCaption(b.caption);
            button->SetHint(b.hint);
            button->SetImageIndex(b.image);
            button->OnClick = b.click;
            // Inside the toolbar branch, so without ToolBar1 no buttons exist and viewButton_ is
            // not set here.
            viewButton_ = button;
        }
        viewButton_->SetStyle(tbsDropDown);
        viewButton_->SetDropdownMenu(views);
    }
    if (operations) {
        const std::pair<const char*, TNotifyEvent> items[] = {
            {"开启(&O)", TNotifyEvent(this, &TfrmBaseGene::btnOpenClick)},
            {"删除(&D)", TNotifyEvent(this, &TfrmBaseGene::btnDeleteClick)}};
        // Images 2 and 3 are those of the Open and Delete toolbar buttons, so menu and toolbar
        // look alike.
        int image = 2;
        for (const auto& [caption, click] : items) {
            auto* item = new TMenuItem(this);
            item->SetCaption(caption);
            item->SetImageIndex(image++);
            item->OnClick = click;
            operations->Items()->Add(item);
        }
    }
    if (views) {
        const TNotifyEvent handlers[kViewStyles] = {
            TNotifyEvent(this, &TfrmBaseGene::ViewIconExecute),
            TNotifyEvent(this, &TfrmBaseGene::ViewSmallIconExecute),
            TNotifyEvent(this, &TfrmBaseGene::ViewListExecute),
            TNotifyEvent(this, &TfrmBaseGene::ViewReportExecute)};
        for (int i = 0; i < kViewStyles; ++i) {
            auto* item = new TMenuItem(this);
            item->SetName(kViewItems[i]);
            item->SetCaption(kViewCaptions[i]);
            item->SetRadioItem(true);
            // Only the large icon item starts checked; as radio items, checking another one later
            // moves the mark.
            item->SetChecked(i == 0);
            item->OnClick = handlers[i];
            views->Items()->Add(item);
        }
    }
    if (lstCondition_) {
        lstCondition_->SetAlign(alClient);
        lstCondition_->SetLargeImages(largeImages);
        lstCondition_->SetSmallImages(images);
        lstCondition_->SetSortType(stText);
        lstCondition_->SetColumnClick(false);
        lstCondition_->SetPopupMenu(operations);
        lstCondition_->OnDblClick = TNotifyEvent(this, &TfrmBaseGene::btnOpenClick);
        lstCondition_->OnEdited = TLVEditedEvent(this, &TfrmBaseGene::lstConditionEdited);
    }
    // Schemes are read through a client data set fed by the report counter over this connection;
    // the index set here is what FindKey uses in SchemeExists, OpenSelectedScheme and
    // RenameScheme.
    schemeConnection_ = std::make_unique<TSocketConnection>();
    schemeData_ = std::make_unique<TClientDataSet>();
    schemeData_->SetRemoteServer(schemeConnection_.get());
    schemeData_->SetProviderName(kProvider);
    schemeData_->AddIndex(kIndex, kIndexFields);
    schemeData_->SetIndexName(kIndex);
}

// The two columns in the user's language, then the user's schemes.
void TfrmBaseGene::ShowSchemePanel() {
    if (!lstCondition_)
        return;
    TListColumns* columns = lstCondition_->Columns();
    // Cleared first so that a repeated call does not add the two columns again.
    columns->Clear();
    const std::pair<std::string, TAlignment> headers[] = {
        {SchemeText("sProjectName", "方案名称"), taRightJustify},
        {SchemeText("sCreateTime", "创建时间"), taLeftJustify}};
    for (const auto& [caption, alignment] : headers) {
        TListColumn* column = columns->Add();
        column->SetCaption(caption);
        column->SetAlignment(alignment);
        column->SetWidth(ColumnHeaderWidth);
    }
    LoadSchemeList();
}

std::string TfrmBaseGene::SchemeText(const char* key, const char* fallback) {
    std::string text;
    TranslatedText(kSection, key, text, true, fallback);
    return text;
}

std::string TfrmBaseGene::ToDB(const std::string& text) const {
    return KtConverter() ? VarToStr(KtConverter()->UIToDB(Variant::OleStr(text))) : text;
}

std::string TfrmBaseGene::FromDB(const std::string& text) const {
    return KtConverter() ? VarToStr(KtConverter()->DBToUI(Variant::OleStr(text))) : text;
}

Variant TfrmBaseGene::SchemeKey(const std::string& name) const {
    return VarArrayOf(
        {Variant::OleStr(ToDB(name)), Variant::OleStr(userId_), Variant::OleStr(programCode_)});
}

// ---- Listing --------------------------------------------------------------------------------

bool TfrmBaseGene::LoadSchemeList() {
    // Without a server object of dispatch type, or without the list, nothing is loaded and the
    // list keeps what it had.
    if (VarType(serverObject_) != varDispatch || !lstCondition_)
        return false;
    TListItems* items = lstCondition_->Items();
    const TViewStyle style = lstCondition_->ViewStyle();
    const TCursor cursor = Screen->Cursor();
    items->BeginUpdate();
    Screen->SetCursor(crHourGlass);
    // Run on both the normal and the failing path, so the view style, the update lock and the
    // cursor are always put back.
    auto restore = [&] {
        lstCondition_->SetViewStyle(style);
        items->EndUpdate();
        Screen->SetCursor(cursor);
    };
    try {
        lstCondition_->SetViewStyle(vsList);
        items->Clear();
        // The server is asked to load this user's schemes for this program before the data set is
        // reopened, so the reopened data holds only those.
        serverObject_.Call("LoadTable",
                           {VarArrayOf({Variant::OleStr(userId_), Variant::OleStr(programCode_)})});
        schemeConnection_->SetAppServer(serverObject_);
        schemeData_->Close();
        schemeData_->Open();
        for (schemeData_->First(); !schemeData_->Eof(); schemeData_->Next()) {
            TListItem* item = items->Add();
            item->SetImageIndex(kSchemeImage);
            item->SetCaption(FromDB(schemeData_->FieldByName("NCONDITION").AsString()));
            const std::string created = schemeData_->FieldByName("CREATE_DATE").AsString();
            // Date8ToDate gives 0 for text that is no date, which selects the raw text on the next
            // line.
            const TDateTime date = Date8ToDate(Trimmed(created));
            // A stored date that is no date is shown as it is rather than as day zero.
            item->SubItems()->Add(date != 0 ? FormatDateTime("yyyy/mm/dd", date) : created);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return true;
}

void TfrmBaseGene::SetSchemeView(int style) {
    if (!lstCondition_)
        return;
    // The style is an index into kViewItems, so it must lie between 0 and 3.
    lstCondition_->Items()->BeginUpdate();
    lstCondition_->SetViewStyle(static_cast<TViewStyle>(style));
    lstCondition_->Items()->EndUpdate();
    if (auto* item = dyn<TMenuItem>(FindComponent(kViewItems[style])))
        item->SetChecked(true);
}

void TfrmBaseGene::ViewIconExecute(TObject*) {
    SetSchemeView(vsIcon);
}
void TfrmBaseGene::ViewSmallIconExecute(TObject*) {
    SetSchemeView(vsSmallIcon);
}
void TfrmBaseGene::ViewListExecute(TObject*) {
    SetSchemeView(vsList);
}
void TfrmBaseGene::ViewReportExecute(TObject*) {
    SetSchemeView(vsReport);
}

// Each click moves to the next view; the handler is found by name so that a module form may
// publish its own.
void TfrmBaseGene::ToolButton1Click(TObject* sender) {
    auto* button = dyn<TComponent>(sender);
    if (!button)
        return;
    // The tag cycles 0, 1, 2, 3, 0; from the initial tag 0 the first click selects the small icon
    // view.
    button->SetTag((button->Tag() + 1) % kViewStyles);
    const TMethodInfo* method = ClassType().FindMethod(kViewHandlers[button->Tag()]);
    // A handler name the class does not publish is ignored.
    if (method)
        TNotifyEvent::FromMethod(method->Bind(this))(this);
}

// ---- Saving ---------------------------------------------------------------------------------

bool TfrmBaseGene::IsDateField(const std::string& name) const {
    return InCommaList(dateFields_, name);
}

bool TfrmBaseGene::IsYearMonthField(const std::string& name) const {
    return InCommaList(yearMonthFields_, name);
}

// edPrintDate counts as a date condition of the framework only when it is listed among the date
// fields.
int TfrmBaseGene::FrameworkDateFieldCount() const {
    return InCommaList(dateFields_, kPrintDate) ? 1 : 0;
}

// The date value of a date condition: its current date moved by its rule. A condition the
// rule list does not cover keeps its current date.
std::string TfrmBaseGene::SchemeDateValue(TComponent* component) {
    const std::string name = component->Name();
    std::vector<std::string> rule;
    // A rule line's second field names its component; the first line naming this component wins,
    // and its first field is the rule's kind.
    for (const std::string& line : schemeDateTexts_) {
        const std::vector<std::string> fields = daterule::Split(line);
        if (fields.size() > 1 && SameName(fields[1], name)) {
            rule = fields;
            break;
        }
    }
    if (auto* panel = dyn<TSelectPanel>(component)) {
        const std::string b = DateTextTo8(panel->edBegin->Text());
        const std::string e = DateTextTo8(panel->edFinal->Text());
        // Without a range rule the panel's two dates are stored unmoved; with one, the begin side
        // reads its fields from 3 and the end side from 8.
        if (rule.empty() || rule[0] != daterule::kRangeKind)
            return b + kRangeSeparator + e;
        return ShiftSide(b, rule, 3) + kRangeSeparator + ShiftSide(e, rule, 8);
    }
    const std::string d = DateTextTo8(GetStrPropByName(component, "Text"));
    // A plain date field ignores a rule of the range kind and keeps its current date.
    if (rule.empty() || rule[0] == daterule::kRangeKind)
        return d;
    return ShiftSide(d, rule, 3);
}

std::string TfrmBaseGene::SchemeValueLine(const std::string& item) {
    std::string name, property;
    if (!SplitItem(item, name, property))
        return {};
    TComponent* component = FindComponent(name);
    if (!component)
        return {};
    if (auto* panel = dyn<TSelectPanel>(component); panel && SameName(property, "Style")) {
        if (!IsDateField(name) || !panel->IsRangeMode())
            return panel->SaveValue();
        const std::string saved = panel->SaveValue();
        // The saved text up to and including its first separator is kept and the dates after it
        // are replaced by the moved ones; if there is no separator, npos + 1 wraps to 0 and only
        // the dates remain.
        return saved.substr(0, saved.find(kRangeSeparator) + 1) + SchemeDateValue(panel);
    }
    const TPropInfo* info = GetPropInfo(component, property);
    if (!info) {
        // A property the type information lacks is read, for a combo box, as its item index;
        // otherwise the line stays empty.
        auto* list = dyn<TCustomComboBox>(component);
        return list ? std::to_string(list->ItemIndex()) : std::string();
    }
    switch (info->Kind()) {
    case tkInteger:
    case tkChar:
    case tkInt64:
        return std::to_string(GetOrdProp(component, property));
    case tkEnumeration:
        return GetEnumProp(component, property);
    case tkFloat:
        // Fifteen significant digits, enough for the restore to read the same double back.
        return QString::number(GetFloatProp(component, property), 'g', 15).toStdString();
    case tkString:
        // Dates are stored as 8-digit and year-months as 6-digit text, whatever format the field
        // shows.
        if (IsDateField(name))
            return SchemeDateValue(component);
        if (IsYearMonthField(name))
            return YearMonthTextTo6(GetStrProp(component, property));
        return GetStrProp(component, property);
    default:
        return {};
    }
}

bool TfrmBaseGene::SaveScheme(const std::string& properties, const std::string& name,
                              bool replace) {
    try {
        std::string values;
        std::string rest = properties;
        while (!rest.empty()) {
            const std::string item = Trimmed(TakeUpTo(rest, ";"));
            // Stops at a trailing ";" so that "a.Text;b.Style;" writes two lines, not three,
            // exactly as many as LoadScheme consumes.
            if (item.empty() && rest.empty())
                break;
            values += SchemeValueLine(item) + kLineBreak;
        }
        // The creation date is today's, in the 8-digit form that LoadSchemeList reads back.
        const std::string today = FormatDateTime("yyyymmdd", Date());
        const Variant record =
            VarArrayOf({Variant::OleStr(ToDB(name)), Variant::OleStr(userId_),
                        Variant::OleStr(today), Variant::OleStr(programCode_),
                        Variant::OleStr(properties), Variant::OleStr(ToDB(values)), replace});
        // An empty reply from the server counts as success; any text in it or any exception gives
        // false.
        return VarToStr(serverObject_.Call("InsertConTable", {record})).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// The save button: the field being left runs its exit check first; a failed check stops
// the save. The user names the scheme and its date rules, then it is stored and listed.
bool TfrmBaseGene::SaveSchemeAs() {
    // Moving the focus to pnlCondition makes the field being left run its exit check, which sets
    // checkFailed_ on failure; the order matters.
    if (auto* panel = dyn<TWinControl>(FindComponent("pnlCondition")))
        SetActiveControl(panel);
    if (checkFailed_)
        return false;
    const Variant answer = TfrmGeneCondition::Execute(this, dateFields_, FrameworkDateFieldCount());
    // The dialog's answer holds the name at index 0 and the replace flag at index 2; an empty name
    // cancels.
    const std::string name = VarToStr(answer[0]);
    if (name.empty())
        return false;
    // Fills schemeProperties_, which SaveScheme needs next, so it must run before it.
    ListSchemeProperties();
    const bool saved = SaveScheme(schemeProperties_, name, answer[2].AsBoolean());
    // Reloaded whether or not the save succeeded.
    LoadSchemeList();
    return saved;
}

void TfrmBaseGene::btnInsertClick(TObject*) {
    SaveSchemeAs();
}

// The report counter keeps the schemes, so it is asked first, with its list reloaded (another
// window may have saved one meanwhile); without a server the company's scheme table is.
bool TfrmBaseGene::SchemeExists(const std::string& name) {
    const Variant key = SchemeKey(name);
    try {
        if (VarType(serverObject_) != varDispatch) {
            Variant row;
            // Without a server the scheme table is queried directly by name, creator and program.
            return QueryTable("GENES", "01", VarArrayOf({Variant::OleStr(name), key[1], key[2]}),
                              false, row);
        }
        serverObject_.Call("LoadTable", {VarArrayOf({key[1], key[2]})});
        schemeConnection_->SetAppServer(serverObject_);
        schemeData_->Close();
        schemeData_->Open();
        return schemeData_->FindKey({key[0], key[1], key[2]});
    } catch (const std::exception&) {
        return false; // a failing check counts as a new scheme
    }
}

void TfrmBaseGene::DescribeConditions(Variant& section) {
    // The framework's own conditions are subtracted, so only the module's conditions are
    // described.
    FillDescriptions(section, conditionCount_ - frameworkConditionCount_);
}

// ---- Opening --------------------------------------------------------------------------------

void TfrmBaseGene::BeforeRestoreValue(TComponent*, const std::string&) {}
void TfrmBaseGene::AfterRestoreValue(TComponent*, const std::string&) {}

void TfrmBaseGene::RestoreText(TComponent* component, const std::string& property,
                               const std::string& line) {
    const std::string name = component->Name();
    const int code = DateFormatCode();
    if (IsDateField(name)) {
        // The edit mask is set before the text so that the formatted date fits the mask.
        SetStrPropByName(component, "EditMask", DateEditMask());
        SetStrProp(component, property,
                   DateToCodeText(code, DateSeparator(), Date8ToDate(Trimmed(line))));
    } else if (IsYearMonthField(name)) {
        SetStrPropByName(component, "EditMask", YearMonthEditMask());
        // A stored year-month gets day "01" to form a full date, e.g. "202403" becomes "20240301".
        SetStrProp(component, property,
                   YearMonthToCodeText(code, DateSeparator(), Date8ToDate(Trimmed(line) + "01")));
    } else {
        SetStrProp(component, property, line);
    }
}

// One stored value back into its component; false when the item names nothing restorable.
bool TfrmBaseGene::RestoreValue(TComponent* component, const std::string& property,
                                const std::string& line) {
    // A panel named with property Style restores its whole saved text; date panels also get the
    // date mask, format code and separator.
    if (auto* panel = dyn<TSelectPanel>(component); panel && SameName(property, "Style")) {
        if (IsDateField(component->Name())) {
            const TSaveValueDates dates{DateEditMask(), DateFormatCode(), DateSeparator()};
            panel->LoadSaveValue(line, &dates);
        } else {
            panel->LoadSaveValue(line);
        }
        return true;
    }
    const TPropInfo* info = GetPropInfo(component, property);
    if (!info) {
        auto* list = dyn<TCustomComboBox>(component);
        if (!list)
            return false;
        // std::stoi, std::stoll and std::stod throw on text that is no number; LoadScheme catches
        // that and ends the load.
        list->SetItemIndex(std::stoi(Trimmed(line)));
        return true;
    }
    switch (info->Kind()) {
    case tkInteger:
    case tkChar:
    case tkInt64:
        SetOrdProp(component, property, std::stoll(Trimmed(line)));
        return true;
    case tkEnumeration:
        SetEnumProp(component, property, Trimmed(line));
        return true;
    case tkFloat:
        SetFloatProp(component, property, std::stod(Trimmed(line)));
        return true;
    case tkString:
        RestoreText(component, property, line);
        return true;
    default:
        return false;
    }
}

bool TfrmBaseGene::LoadScheme(const std::string& properties, const std::string& values) {
    std::string items = properties;
    std::string lines = values;
    while (!items.empty()) {
        const std::string item = Trimmed(TakeUpTo(items, ";"));
        // Items and lines advance together, so the n-th item always gets the n-th line, even when
        // an item is skipped.
        const std::string line = TakeUpTo(lines, kLineBreak);
        std::string name, property;
        if (!SplitItem(item, name, property))
            continue;
        TComponent* component = FindComponent(name);
        if (!component)
            continue;
        BeforeRestoreValue(component, line);
        try {
            // A property of a kind that holds no value is skipped, not an end of the scheme.
            if (RestoreValue(component, property, line) && !dyn<TSelectPanel>(component))
                AfterRestoreValue(component, line);
        } catch (const std::exception&) {
            // Values restored before the failing item stay in their components.
            return false;
        }
    }
    return true;
}

void TfrmBaseGene::OpenSelectedScheme() {
    TListItem* item = lstCondition_ ? lstCondition_->Selected() : nullptr;
    // The local data is active only after LoadSchemeList has opened it.
    if (!item || !schemeData_->Active())
        return;
    const Variant key = SchemeKey(item->Caption());
    if (!schemeData_->FindKey({key[0], key[1], key[2]}))
        return;
    const std::string properties = schemeData_->FieldByName("SCONDITION").AsString();
    // Only the values pass through the converter; the property list is used as stored.
    const std::string values = FromDB(schemeData_->FieldByName("VCONDITION").AsString());
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    bool loaded = false;
    try {
        loaded = LoadScheme(properties, values);
    } catch (...) {
        Screen->SetCursor(cursor);
        throw;
    }
    Screen->SetCursor(cursor);
    if (!loaded)
        ShowCodedMessage("R", "200235", {mbOK}, {});
    // Called after a failed load as well.
    SchemeLoaded();
}

void TfrmBaseGene::btnOpenClick(TObject*) {
    OpenSelectedScheme();
}

// ---- Deleting and renaming ------------------------------------------------------------------

void TfrmBaseGene::DeleteSelectedScheme() {
    TListItem* item = lstCondition_ ? lstCondition_->Selected() : nullptr;
    if (!item)
        return;
    const std::string name = item->Caption();
    // The translated question is followed directly by the scheme's name.
    if (ConvertedMessageDlg(SchemeText("sDeleteProj", "确实要删除此方案吗？") + name,
                            mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    const std::string reply = VarToStr(serverObject_.Call("DeleteConTable", {SchemeKey(name)}));
    // A non-empty reply from the server is an error text; it is thrown, and the list is reloaded
    // only after a deletion that succeeded.
    if (!reply.empty())
        throw Exception(reply);
    LoadSchemeList();
}

void TfrmBaseGene::btnDeleteClick(TObject*) {
    DeleteSelectedScheme();
}

// False (with the user told why) when the new name is refused; the caller keeps the old one.
bool TfrmBaseGene::RenameScheme(TListItem* item, const std::string& text) {
    auto refuse = [this](const char* key, const char* fallback) {
        ConvertedMessageDlg(SchemeText(key, fallback), mtError, {mbOK});
        return false;
    };
    if (Trimmed(text).empty())
        return refuse("sProjNameEmpty", "方案名不可空白!");
    // The length is checked in bytes of the UI code page, so a name that fits in characters can
    // still be refused when its characters take two bytes each.
    const std::string bytes = WideToCodePage(Utf8ToUtf16(text), GetUICodePage());
    if (static_cast<int>(bytes.size()) > kMaxNameBytes)
        return refuse("sProjNameError", "方案名长度不可大于20!");
    TListItems* items = lstCondition_->Items();
    // Names are compared exactly here, case included, unlike SameName.
    for (int i = 0; i < items->Count(); ++i)
        if (items->Item(i) != item && items->Item(i)->Caption() == text)
            return refuse("sProjNameExist", "此方案名称已经存在！");
    // An unchanged name is accepted without asking the server.
    if (text == item->Caption())
        return true;
    const std::string reply = VarToStr(
        serverObject_.Call("ChangeConName", {SchemeKey(item->Caption()), SchemeKey(text)}));
    if (!reply.empty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw Exception(reply);
    }
    // The item still carries its old caption here, so this key finds the renamed row in the local
    // data and changes its name there too.
    const Variant key = SchemeKey(item->Caption());
    if (schemeData_->Active() && schemeData_->FindKey({key[0], key[1], key[2]})) {
        schemeData_->Edit();
        schemeData_->FieldByName("NCONDITION").SetValue(Variant::OleStr(ToDB(text)));
        schemeData_->Post();
    }
    return true;
}

void TfrmBaseGene::lstConditionEdited(TObject*, TListItem* item, std::string& text) {
    const std::string old = item ? item->Caption() : std::string();
    if (!item)
        return;
    try {
        if (!RenameScheme(item, text))
            text = old;
    } catch (...) {
        text = old;
        throw;
    }
}

// Keyboard and lookup dispatch: the form reads keys before its controls (Enter through
// fields and pages, Esc, F1 help, F2 lookups, page switches) and turns lookup requests into
// the host's date picker, lookup window and phrase picker.
#include "BaseGene.h"
#include "ComCtrls.h"
#include "DateUtils.h"
#include "ExtPage.h"
#include "Grids.h"
#include "KtRadioGroup.h"
#include "LibStrs.h"
#include "Mask.h"
#include "Messages.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "TypInfo.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

constexpr const char* kFormSection = "TfrmBaseGene";
constexpr const char* kNotAPanelPart =
    "同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!";
// Cells of a lookup row that go into a panel unless all columns are asked for.
constexpr int kLastPanelCell = 3;
// Lines of a multi-line edit on which Enter still breaks the line.
constexpr int kLastBreakingLine = 1;
// The help system numbers a program's page from its code: system letter, kind, number.
constexpr std::size_t kHelpKindChar = 3;
constexpr std::size_t kHelpSubKindChar = 4;
constexpr std::size_t kHelpSystemLength = 3;
constexpr std::size_t kHelpNumberLength = 2;
constexpr const char* kHelpPageSuffix = "0000";
// Date value of 1 January 1970, for file times.
constexpr double kUnixEpochDate = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

bool IsBlank(const Variant& value) {
    return VarIsEmpty(value) || VarIsNull(value);
}

// Text of a cell from the service; what is no text (null, array, object) reads as "".
std::string CellText(const Variant& cell) {
    try {
        if (VarIsArray(cell) || VarType(cell) == varDispatch)
            return {};
        return VarToStr(cell);
    } catch (const std::exception&) {
        return {};
    }
}

bool IsOneDimArray(const Variant& value) {
    return VarIsArray(value) && VarArrayDimCount(value) == 1;
}

// The cells of a row from its lowest index up to kLastPanelCell (all with allColumns); a
// scalar is a row of one cell.
std::vector<std::string> RowCells(const Variant& row, bool allColumns) {
    if (!IsOneDimArray(row))
        return {CellText(row)};
    std::vector<std::string> cells;
    const int low = VarArrayLowBound(row, 1);
    int high = VarArrayHighBound(row, 1);
    if (!allColumns)
        high = std::min(high, kLastPanelCell);
    for (int i = low; i <= high; ++i)
        cells.push_back(CellText(row[i]));
    return cells;
}

std::string JoinCells(const std::vector<std::string>& cells, const std::string& discard) {
    std::string text;
    for (const std::string& cell : cells) {
        if (!text.empty())
            text += discard;
        text += cell;
    }
    return text;
}

// The first row of a lookup result: the result itself when it is a row of cells, its first
// element when it is rows.
Variant FirstRow(const Variant& result) {
    if (!IsOneDimArray(result) || VarArrayHighBound(result, 1) < VarArrayLowBound(result, 1))
        return result;
    const Variant& first = result[VarArrayLowBound(result, 1)];
    return IsOneDimArray(first) ? first : result;
}

TSelectPanel* EnclosingPanel(const TControl* control) {
    for (TControl* c = control ? control->Parent() : nullptr; c; c = c->Parent())
        if (auto* panel = dyn<TSelectPanel>(c))
            return panel;
    return nullptr;
}

bool Listed(const std::vector<TWinControl*>& list, const TControl* control) {
    return control && std::find(list.begin(), list.end(), control) != list.end();
}

// Whether address is a windowed control of parent's tree; looked up by address only, so a
// stale or foreign value is never followed.
TWinControl* ControlInTree(TWinControl* parent, LPARAM address) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!child)
            continue;
        if (reinterpret_cast<LPARAM>(child) == address)
            return child;
        if (TWinControl* found = ControlInTree(child, address))
            return found;
    }
    return nullptr;
}

int PageIndexOf(const TPageControl* pages, const TTabSheet* page) {
    for (int i = 0; i < pages->PageCount(); ++i)
        if (pages->Pages(i) == page)
            return i;
    return -1;
}

std::string Today8() {
    return FormatDateTime("YYYYMMDD", Date());
}

} // namespace

// ---- Keys -----------------------------------------------------------------------------------

bool TfrmBaseGene::DoKeyDown(WORD& key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl);
    const bool alt = shift.Contains(ssAlt);
    const bool shiftKey = shift.Contains(ssShift);
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    } else if (key == VK_F1) {
        key = 0;
        ShowHelp();
    } else if (key == VK_F2) {
        // Not consumed: a grid still starts editing its cell with F2.
        LookupRequested(VK_F2, ActiveControl());
    } else if (key == 'V' && ctrl && alt && !shiftKey) {
        key = 0;
        ShowLibraryProperties();
    } else if (ctrl && ((key == VK_TAB && shiftKey) || key == VK_PRIOR)) {
        key = 0;
        NextPage(false, true);
    } else if (ctrl && (key == VK_TAB || key == VK_NEXT)) {
        key = 0;
        NextPage(true, true);
    }
    if (key == 0)
        return false;
    return inherited::DoKeyDown(key, shift);
}

bool TfrmBaseGene::DoKeyPress(char& key) {
    if (key == '\r')
        EnterPressed(key);
    if (key == 0)
        return false;
    return inherited::DoKeyPress(key);
}

// Enter moves on: through a grid's cells, to the next field, or from a page's last field
// to the next page. A multi-line edit keeps it for its first two lines.
bool TfrmBaseGene::EnterPressed(char& key) {
    TWinControl* active = ActiveControl();
    if (!active || active == this)
        return false;
    if (auto* grid = dyn<TCustomGrid>(active)) {
        key = 0;
        if (grid->Col() < grid->ColCount() - 1) {
            grid->SetCol(grid->Col() + 1);
            return true;
        }
        if (grid->Row() >= grid->RowCount() - 1)
            grid->SetRowCount(grid->RowCount() + 1);
        grid->SetCol(grid->FixedCols());
        grid->SetRow(grid->Row() + 1);
        return true;
    }
    auto* memo = dyn<TMemo>(active);
    if (memo && memo->CaretPos().Y <= kLastBreakingLine)
        return false;
    key = 0;
    if (!IsPageEndControl(active)) {
        SelectNext(active, true, true);
        return true;
    }
    NextPage(true, false);
    return true;
}

// The next (previous) page with a shown tab, asked of the page-leave check like a user's
// pick. Without wrap the last (first) page stays where it is.
void TfrmBaseGene::NextPage(bool goForward, bool wrap) {
    TTabSheet* current = pgOption_ ? pgOption_->ActivePage() : nullptr;
    if (!current)
        return;
    TTabSheet* target = pgOption_->FindNextPage(current, goForward, true);
    if (!target || target == current)
        return;
    if (!wrap && (PageIndexOf(pgOption_, target) < PageIndexOf(pgOption_, current)) == goForward)
        return;
    pgOption_->SelectNextPage(goForward, true);
}

void TfrmBaseGene::AddPageEndControl(TWinControl* control) {
    if (!control || Listed(pageEndControls_, control))
        return;
    pageEndControls_.push_back(control);
    control->FreeNotification(this);
}

void TfrmBaseGene::ForgetKeyControl(TComponent* component) {
    std::erase(pageEndControls_, component);
}

bool TfrmBaseGene::IsPageEndControl(const TWinControl* control) const {
    if (!control)
        return false;
    if (Listed(pageEndControls_, control))
        return true;
    if (TSelectPanel* panel = EnclosingPanel(control); panel && Listed(pageEndControls_, panel))
        return control == panel->edFinal || control == panel->ListBox;
    auto* group = dyn<TKtRadioGroup>(control->Parent());
    return group && Listed(pageEndControls_, group);
}

// Tab order 0 first; a disabled control passes the search on to the next order, and an
// order nobody has ends it with the focus where it was.
void TfrmBaseGene::FocusFirstControl(TWinControl* page) {
    if (!page)
        return;
    for (int order = 0;; ++order) {
        TWinControl* holder = nullptr;
        for (int i = 0; i < page->ControlCount() && !holder; ++i) {
            auto* child = dynamic_cast<TWinControl*>(page->Controls(i));
            if (child && child->TabOrder() == order)
                holder = child;
        }
        if (!holder)
            return;
        if (!holder->Enabled() || !holder->Visible())
            continue;
        if (holder->CanFocus())
            holder->SetFocus();
        return;
    }
}

void TfrmBaseGene::pgOptionChange(TObject*) {
    if (pgOption_)
        FocusFirstControl(pgOption_->ActivePage());
}

// ---- Lookups --------------------------------------------------------------------------------

bool TfrmBaseGene::HandleLookupMessage(TMessage& message) {
    if (message.Msg != WM_F2LOOKUP)
        return false;
    // Only a control of this window is looked up; anything else in the message is ignored.
    LookupRequested(VK_F2, ControlInTree(this, message.LParam));
    return true;
}

void TfrmBaseGene::LookupRequested(WORD, TWinControl* control) {
    if (!control)
        return;
    if (control->CanFocus())
        control->SetFocus();
    if (control == edPrintDate_)
        edPrintDate_->SetText(PickDate(edPrintDate_->Text(), true));
}

std::string TfrmBaseGene::PickDate(const std::string& text, bool fullDate) {
    const Variant& picker = LookupWindowService();
    // Without a picker the field keeps what the user typed.
    if (IsBlank(picker))
        return text;
    // The picker starts from the field's own date when it holds one, else from today.
    std::string start = fullDate ? DateTextTo8(text) : YearMonthTextTo6(text) + "01";
    if (start.empty() || !IsValidDate8(start))
        start = Today8();
    std::string picked;
    try {
        const int code = DateFormatCode();
        const Variant reply = picker.Call(
            "ShowInputDay",
            {VarArrayOf({code > dt_DDMMYYYY, Variant::OleStr(start), Variant::OleStr(DbName())})});
        picked = std::string(TrimBlanks(CellText(reply)));
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return text;
    }
    const TDateTime date = Date8ToDate(picked);
    if (picked.empty() || date == 0)
        return text;
    const int code = DateFormatCode();
    const std::string shown = fullDate ? DateToCodeText(code, DateSeparator(), date)
                                       : YearMonthToCodeText(code, DateSeparator(), date);
    return shown.empty() ? text : shown;
}

void TfrmBaseGene::ShowLookup(const std::string& table, const std::string& code, Variant& result,
                              bool multiSelect, const std::string& text, const Variant& keys) {
    result.Clear();
    const Variant& lookup = LookupWindowService();
    if (IsBlank(lookup))
        return;
    TCodeConverter* converter = KtConverter();
    try {
        const Variant request = VarArrayOf({
            Variant::OleStr(table),
            Variant::OleStr(code),
            converter ? converter->UIToDB(keys) : keys,
            multiSelect,
            converter ? converter->UIToDB(Variant::OleStr(text)) : Variant::OleStr(text),
            Variant::OleStr(CompanyID()),
            Variant::OleStr(DbName()),
            static_cast<std::int32_t>(Handle()),
            std::int32_t{1},
            false,
            ProductCode(),
            Variant::OleStr(""),
            Variant::OleStr(""),
            Variant::OleStr(""),
            Variant(DataScope()),
            RightsFlagB(),
            RightsFlagA(),
            ServiceObject(),
            Variant::OleStr(UserID()),
        });
        const Variant reply = lookup.Call("F2GetData", {request});
        result = Converted() && converter ? converter->DBToUI(reply) : reply;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        result.Clear();
    }
}

void TfrmBaseGene::PanelLookup(TWinControl* control, const std::string& table,
                               const std::string& code, bool allColumns, const std::string& text,
                               const Variant& keys) {
    TSelectPanel* panel = EnclosingPanel(control);
    const bool isPart = panel && (control == panel->ListBox || control == panel->edBegin ||
                                  control == panel->edFinal);
    if (!isPart) {
        ShowMessageDialog(
            TLanguageController::LangMessage(dtClient, kFormSection, "sBBM", kNotAPanelPart),
            mtError, TMsgDlgButtons{mbOK});
        return;
    }
    const bool useDiscard = panel->UseDiscard();
    const std::string& discard = panel->Discard();
    Variant result;
    if (control == panel->ListBox) {
        ShowLookup(table, code, result, true, text, keys);
        if (!IsOneDimArray(result))
            return;
        for (int i = VarArrayLowBound(result, 1); i <= VarArrayHighBound(result, 1); ++i) {
            const Variant& row = result[i];
            if (useDiscard)
                panel->AddRow({JoinCells(RowCells(row, true), discard)});
            else if (IsOneDimArray(row))
                panel->AddRow(RowCells(row, allColumns));
        }
        return;
    }
    ShowLookup(table, code, result, false, text, keys);
    if (IsBlank(result))
        return;
    const Variant row = FirstRow(result);
    std::string value;
    if (useDiscard)
        value = JoinCells(RowCells(row, allColumns), discard);
    else if (IsOneDimArray(row))
        value = RowCells(row, false).empty() ? std::string() : RowCells(row, false).front();
    else
        value = CellText(row);
    control->SetText(value);
}

void TfrmBaseGene::ShowPhrases(TWinControl* control) {
    const Variant& lookup = LookupWindowService();
    if (!control || IsBlank(lookup))
        return;
    try {
        Variant reply =
            lookup.Call("GetPhrase", {Variant::OleStr(UserID()), Variant::OleStr(DbName()),
                                      static_cast<std::int32_t>(Handle())});
        if (Converted() && KtConverter())
            reply = KtConverter()->DBToUI(reply);
        const std::string phrase = CellText(reply);
        if (!phrase.empty())
            control->SetText(phrase);
    } catch (const std::exception& e) {
        AddErrorText(e.what());
    }
}

// ---- Help and the library file --------------------------------------------------------------

bool TfrmBaseGene::ShowHelp() {
    const std::string code = QString::fromStdString(programCode_).toUpper().toStdString();
    if (code.size() <= kHelpKindChar)
        return false;
    char kind = code[kHelpKindChar];
    std::string number = "1";
    if (kind == 'A' || kind == 'M') {
        number = kind == 'A' ? "6" : "8";
        kind = code.size() > kHelpSubKindChar ? code[kHelpSubKindChar] : '\0';
    }
    if (kind == 'B')
        number += "3";
    else if (kind == 'R')
        number += "2";
    else
        return false;
    number += code.substr(code.size() - kHelpNumberLength) + kHelpPageSuffix;
    try {
        ServiceObject().Call("CallHelp",
                             {VarArrayOf({Variant::OleStr(code.substr(0, kHelpSystemLength)),
                                          Variant::OleStr(number)})});
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
    return true;
}

void TfrmBaseGene::ShowLibraryProperties() {
    namespace fs = std::filesystem;
    const fs::path path(ModuleFileName());
    std::error_code error;
    std::string text =
        "Name: " + path.filename().string() + "\rFolder: " + path.parent_path().string();
    const auto size = fs::file_size(path, error);
    if (error) {
        text += "\r" + error.message();
    } else {
        text += "\rSize: " + std::to_string(size) + " bytes";
        const auto written = fs::last_write_time(path, error);
        if (!error) {
            // The file clock's epoch is its own: go through the present moment of both.
            const auto since = written - std::filesystem::file_time_type::clock::now();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + since).time_since_epoch());
            const TDateTime stamp =
                kUnixEpochDate + static_cast<double>(seconds.count()) / kSecondsPerDay;
            text += "\rModified: " + FormatDateTime("YYYY/MM/DD hh:nn:ss", stamp) + " UTC";
        }
    }
    text += "\rVersion: " + VersionStamp();
    ShowMessageDialog(text, mtInformation, TMsgDlgButtons{mbOK});
}

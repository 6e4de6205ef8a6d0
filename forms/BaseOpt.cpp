/*
 * Builds an option form on top of the generic form: it adds generation-time radio buttons, a date
 * and time panel, a completion-notice box and a periodic toggle to the system option page, and
 * adds an OK dropdown that chooses whether the form closes after submitting. The constructor
 * builds all controls before chaining the show handler. Submitting runs the inherited
 * BuildParameters, which calls FillEnvironment to write entries 9–12. SubmitParameters then sends
 * the parameters to the server's "Request" call and reports the returned job number.
 * SetRequiredFields merges required-field lists and uses settingOwnFields_ to tell the form's own
 * edits apart from the module's. noticeReceivers_ and exitAfterSubmit_ carry user choices from the
 * click handlers to submission.
 */
#include "BaseOpt.h"

#include "BtChkBox.h"
#include "Buttons.h"
#include "ComCtrls.h"
#include "DateUtils.h"
#include "ExtCtrls.h"
#include "ExtPage.h"
#include "F2Button.h"
#include "FormParts.h"
#include "KtRadioButton.h"
#include "KtRadioGroup.h"
#include "KtSpin.h"
#include "LibStrs.h"
#include "Mask.h"
#include "Menus.h"
#include "SelectPnl.h"
#include "ServerLink.h"
#include "StdCtrls.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace {

using formparts::Make;

// Generation modes the report counter reads from environment entry 10.
constexpr std::int32_t kModeQueue = 0;
constexpr std::int32_t kModeAtOnce = 1;
constexpr std::int32_t kModeTimed = 2;
// Indexes into the environment section that FillEnvironment writes; kOptionEnvironmentCount is the
// value InitSettings stores in environmentCount_.
constexpr int kEntryProgramType = 9;
constexpr int kEntryMode = 10;
constexpr int kEntryMoment = 11;
constexpr int kEntryReceivers = 12;
constexpr int kOptionEnvironmentCount = 12;
// Texts travel to the server as Unicode read from the simplified-Chinese code page.
constexpr int kServerCodePage = 936;
// SubmitParameters returns this when the call throws, and btnSubmitClick compares without regard
// to case, so a server reply of "error" also counts as a failed job.
constexpr const char* kFailedJob = "ERROR";
// Glyph indexes for SetGlyphIndex, and the side length in pixels of the square OK glyphs that
// DrawOkGlyph paints.
constexpr int kDateGlyph = 9;
constexpr int kNotifyGlyph = 39;
constexpr int kGlyphSize = 16;
// Image indexes in ImageList1 for the two items of the OK popup menu.
constexpr int kExitImage = 5;
constexpr int kStayImage = 6;
// Set by btnOptCancelClick; a successful submit sets result code 1 instead.
constexpr std::int32_t kResultCancelled = 2;

// Strips spaces, tabs, CR and LF from both ends and returns an empty string when nothing else
// remains, e.g. "  a b \n" gives "a b".
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Splits on commas, trims each item and drops empty ones, e.g. " a, ,b," gives {"a","b"}; an empty
// list gives no items. The loop allows start to equal size so a trailing comma yields one last
// empty item, which is dropped, before the npos break.
std::vector<std::string> CommaItems(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const std::string item = Trim(
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// Skips empty parts so no doubled, leading or trailing commas appear, e.g. {"", "edDate", ""}
// gives "edDate"; duplicates are not removed here.
std::string JoinParts(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += ",";
        joined += part;
    }
    return joined;
}

// The control an entry "name;flag;part" (or "panel.edit") names.
std::string EntryControlName(const std::string& entry) {
    // Cuts at the first ';' and then at the first '.', e.g. "pnlA.edB;1;x" gives "pnlA" and
    // "edDate" stays "edDate".
    const std::string name = entry.substr(0, entry.find(';'));
    return Trim(name.substr(0, name.find('.')));
}

// The two OK glyphs: a tick, and a tick with a door bar for "close after submitting".
void DrawOkGlyph(TBitmap* bitmap, bool closes) {
    // Paints the whole square white, then a short green stroke from (2,8) to (5,11) and a long one
    // from (5,11) up to (12,4); the closing variant adds a maroon bar at x=14 for rows 2 to 13.
    bitmap->SetSize(kGlyphSize, kGlyphSize);
    TCanvas* canvas = bitmap->Canvas();
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x)
            canvas->SetPixel(x, y, clWhite);
    for (int i = 0; i < 4; ++i)
        canvas->SetPixel(2 + i, 8 + i, clGreen);
    for (int i = 0; i < 8; ++i)
        canvas->SetPixel(5 + i, 11 - i, clGreen);
    if (closes)
        for (int y = 2; y < kGlyphSize - 2; ++y)
            canvas->SetPixel(14, y, clMaroon);
}

} // namespace

// Publishes each event handler under its own name through the property builder.
STEWARD_REGISTER_CLASS(TfrmBaseOpt, [](TPropertyBuilder<TfrmBaseOpt>& b) {
    b.Method("rdoQueueClick", &TfrmBaseOpt::rdoQueueClick);
    b.Method("rdoExceptTimeClick", &TfrmBaseOpt::rdoExceptTimeClick);
    b.Method("chkNotifyClick", &TfrmBaseOpt::chkNotifyClick);
    b.Method("btnNotifyClick", &TfrmBaseOpt::btnNotifyClick);
    b.Method("btnSubmitClick", &TfrmBaseOpt::btnSubmitClick);
    b.Method("btnSpdClick", &TfrmBaseOpt::btnSpdClick);
    b.Method("miOKExitClick", &TfrmBaseOpt::miOKExitClick);
    b.Method("miOKNoExitClick", &TfrmBaseOpt::miOKNoExitClick);
    b.Method("btnPeriodClick", &TfrmBaseOpt::btnPeriodClick);
    b.Method("btnOptCancelClick", &TfrmBaseOpt::btnOptCancelClick);
});

// The OK button starts in close-after-submit mode, which matches the btnOK02 glyph that
// BuildExitChoice gives btnOk.
TfrmBaseOpt::TfrmBaseOpt(TComponent* owner) : TfrmBaseGene(owner) {
    SetName("frmBaseOpt");
    BuildOptionControls();
    BuildExitChoice();
    edDate->SetText("");
    exitChoiceShown_ = true;
    exitAfterSubmit_ = true;
    // The generic form's show handler runs first; the exit-choice button follows it.
    const TNotifyEvent inheritedShow = OnShow;
    OnShow = [this, inheritedShow](TObject* sender) {
        if (inheritedShow)
            inheritedShow(sender);
        OptFormShow(sender);
    };
}

void TfrmBaseOpt::BuildOptionControls() {
    // Everything is placed on the inherited tsOption2 page; ArrangeSystemOptions later repeats
    // these same positions after the inherited layout pass.
    auto* page = dyn<TTabSheet>(FindComponent("tsOption2"));
    grpGenTime = Make<TGroupBox>(this, page, "grpGenTime", 8, 41, 220, 115);
    grpGenTime->SetCaption("生成时间");
    rdoRealTime = Make<TKtRadioButton>(this, grpGenTime, "rdoRealTime", 5, 12, 200, 17);
    rdoRealTime->SetCaption("实时生成信息");
    rdoRealTime->SetHint("信息需要立即生成");
    // The real-time and queue buttons share one handler, because both disable the time panel and
    // drop the date requirement.
    rdoRealTime->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoQueueClick);
    rdoQueue = Make<TKtRadioButton>(this, grpGenTime, "rdoQueue", 5, 28, 200, 17);
    rdoQueue->SetCaption("放入工作队列");
    rdoQueue->SetHint("排入工作队列等候运行");
    rdoQueue->SetChecked(true);
    rdoQueue->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoQueueClick);
    rdoExceptTime = Make<TKtRadioButton>(this, grpGenTime, "rdoExceptTime", 5, 43, 200, 17);
    rdoExceptTime->SetCaption("在下列时间生成信息");
    rdoExceptTime->SetHint("按设置时间生成报表");
    rdoExceptTime->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoExceptTimeClick);
    pnlTime = Make<TPanel>(this, grpGenTime, "pnlTime", 15, 60, 200, 50);
    // Stays disabled until rdoExceptTime is chosen, since rdoQueue starts checked.
    pnlTime->SetEnabled(false);
    edDate = Make<TMaskEdit>(this, pnlTime, "edDate", 1, 1, 85, 21);
    edDate->SetHint("[F2]日期快手");
    btnDate = Make<TF2Button>(this, pnlTime, "btnDate", 88, 1, 21, 21);
    btnDate->SetHint("日期快手");
    btnDate->SetGlyphIndex(kDateGlyph);
    btnDate->SetF2Control(edDate);
    // One row per spin edit; the maximums 23/59/59 keep values inside the range TryEncodeTime
    // accepts in RunMoment, and MaxLength 2 limits typing to two digits.
    struct Spin {
        TKtSpinEdit** edit;
        TLabel** label;
        const char* name;
        const char* labelName;
        const char* hint;
        const char* caption;
        int max;
        int left;
        int labelLeft;
    };
    const Spin spins[] = {
        {&edHour, &lblHour, "edHour", "lblHour", "时间: 时", "时", 23, 1, 36},
        {&edMin, &lblMin, "edMin", "lblMin", "时间: 分", "分", 59, 64, 100},
        {&edSec, &lblSec, "edSec", "lblSec", "时间: 秒", "秒", 59, 130, 165},
    };
    for (const Spin& s : spins) {
        auto* edit = Make<TKtSpinEdit>(this, pnlTime, s.name, s.left, 27, 33, 21);
        edit->SetHint(s.hint);
        edit->SetMinValue(0);
        edit->SetMaxValue(s.max);
        edit->SetMaxLength(2);
        edit->SetValue(0);
        *s.edit = edit;
        auto* label = Make<TLabel>(this, pnlTime, s.labelName, s.labelLeft, 32, 14, 13);
        label->SetCaption(s.caption);
        *s.label = label;
    }
    chkNotify = Make<TBitCheckBox>(this, page, "chkNotify", 10, 162, 95, 17);
    chkNotify->SetCaption("完成后通知");
    chkNotify->OnClick = TNotifyEvent(this, &TfrmBaseOpt::chkNotifyClick);
    btnNotify = Make<TF2Button>(this, page, "btnNotify", 108, 156, 23, 23);
    btnNotify->SetHint("选择需要通知的用户");
    btnNotify->SetGlyphIndex(kNotifyGlyph);
    // Enabled only while chkNotify is checked (see chkNotifyClick).
    btnNotify->SetEnabled(false);
    btnNotify->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnNotifyClick);

    auto* pages = dyn<TExtPageControl>(FindComponent("pgOption"));
    // Added to pgOption with its tab hidden; ListSchemeProperties and OnOptionPages treat it like
    // tsOption2, so its controls never become scheme properties.
    tsPeriodOption = new TTabSheet(this);
    tsPeriodOption->SetName("tsPeriodOption");
    tsPeriodOption->SetPageControl(pages);
    tsPeriodOption->SetCaption("周期性设置");
    tsPeriodOption->SetTabVisible(false);
}

void TfrmBaseOpt::BuildExitChoice() {
    // btnOK01 and btnOK02 stay invisible and only hold the two glyphs that the menu handlers copy
    // onto btnOk.
    auto* bottom = dyn<TPanel>(FindComponent("Panel1"));
    btnOk = dyn<TBitBtn>(FindComponent("btnOk"));
    // Set before the must-fill hook saves the OK handler, so the hook runs this one.
    btnOk->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnSubmitClick);
    if (auto* cancel = dyn<TBitBtn>(FindComponent("btnCancel")))
        cancel->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnOptCancelClick);
    btnOK01 = Make<TBitBtn>(this, bottom, "btnOK01", 0, 9, 75, 25);
    btnOK02 = Make<TBitBtn>(this, bottom, "btnOK02", 0, 9, 75, 25);
    for (TBitBtn* b : {btnOK01, btnOK02}) {
        b->SetCaption("确定");
        b->SetHint("确定");
        b->SetVisible(false);
        TBitmap glyph;
        DrawOkGlyph(&glyph, b == btnOK02);
        b->SetGlyph(&glyph);
    }
    btnOk->SetGlyph(btnOK02->Glyph());
    // Sits flush against btnOk's right edge, e.g. btnOk at Left 200 and Width 75 puts btnSpd at
    // Left 275, 13 pixels wide and as tall as btnOk.
    btnSpd = Make<TSpeedButton>(this, bottom, "btnSpd", btnOk->Left() + btnOk->Width(),
                                btnOk->Top(), 13, btnOk->Height());
    btnSpd->SetCaption("▼");
    btnSpd->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnSpdClick);
    pmOKExit = new TPopupMenu(this);
    pmOKExit->SetName("pmOKExit");
    pmOKExit->SetImages(dyn<TImageList>(FindComponent("ImageList1")));
    miOKExit = new TMenuItem(this);
    miOKExit->SetName("miOKExit");
    miOKExit->SetCaption("处理后直接退出作业(&C)");
    miOKExit->SetImageIndex(kExitImage);
    miOKExit->OnClick = TNotifyEvent(this, &TfrmBaseOpt::miOKExitClick);
    miOKNoExit = new TMenuItem(this);
    miOKNoExit->SetName("miOKNoExit");
    miOKNoExit->SetCaption("处理后并不退出作业(&B)");
    miOKNoExit->SetImageIndex(kStayImage);
    miOKNoExit->OnClick = TNotifyEvent(this, &TfrmBaseOpt::miOKNoExitClick);
    pmOKExit->Items()->Add(miOKExit);
    pmOKExit->Items()->Add(miOKNoExit);
    btnPeriod = Make<TSpeedButton>(this, bottom, "btnPeriod", 8, 9, 75, 25);
    btnPeriod->SetCaption("周期性");
    btnPeriod->SetHint("周期性工作设置");
    // A group index together with AllowAllUp lets this lone button toggle between down and up;
    // btnPeriodClick reads Down().
    btnPeriod->SetGroupIndex(1);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnPeriodClick);
}

void TfrmBaseOpt::OptFormShow(TObject*) {
    // Realigns btnSpd to btnOk's position at show time, because btnOk may have moved since the
    // constructor placed btnSpd.
    btnSpd->SetVisible(exitChoiceShown_);
    if (exitChoiceShown_)
        btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(),
                          btnOk->Height());
}

// ---- Start-up -------------------------------------------------------------------------------

void TfrmBaseOpt::InitSettings() {
    // Appends this form's date edits to the inherited list, e.g. "" becomes
    // "edDate,meStartDate,meEndDate" and "edX" becomes "edX,edDate,meStartDate,meEndDate".
    TfrmBaseGene::InitSettings();
    std::string dates = DateFields();
    dates += std::string(dates.empty() ? "" : ",") + "edDate,meStartDate,meEndDate";
    SetDateFields(dates);
    environmentCount_ = kOptionEnvironmentCount;
    serviceFlags_ |= kServiceLookupWindow;
}

bool TfrmBaseOpt::StartWithParameters(const Variant& params) {
    // The set-up steps run only after a successful inherited start, but the receiver list is
    // cleared either way, so a new run never reuses the previous run's receivers.
    const bool started = TfrmBaseGene::StartWithParameters(params);
    if (started) {
        edDate->SetText("");
        LoadRights();
        if (!IsLibraryMode())
            SetVisible(true);
        tsPeriodOption->SetTabVisible(btnPeriod->Down());
        periodPrepared_ = false;
    }
    noticeReceivers_.clear();
    return started;
}

void TfrmBaseOpt::SetupConnection(TServerLink* connection) {
    TfrmBaseGene::SetupConnection(connection);
    // Runs after the inherited set-up so this server name overrides whatever it set.
    connection->SetServerName(kReportCounterName);
}

void TfrmBaseOpt::LoadRights() {
    // Sends GetPower the database, user and program code with an empty fourth value; failures are
    // recorded through AddErrorText instead of propagating, so the start continues.
    try {
        const Variant rights = ServerObject().Call(
            "GetPower", {VarArrayOf({Variant::OleStr(DbName()), Variant::OleStr(UserID()),
                                     Variant::OleStr(ProgramCode()), Variant::OleStr("")})});
        ApplyRightsRecord(rights);
    } catch (const std::exception& e) {
        AddErrorText(e.what());
    }
}

void TfrmBaseOpt::RightsApplied() {
    // The property list is built once rights are applied; when no module control qualifies, the
    // condition panel is hidden.
    TfrmBaseGene::RightsApplied();
    ListSchemeProperties();
    if (SchemeProperties().empty())
        if (auto* panel = dyn<TControl>(FindComponent("pnlCondition")))
            panel->SetVisible(false);
}

// ---- Scheme properties ----------------------------------------------------------------------

bool TfrmBaseOpt::OnOptionPages(const std::string& name) const {
    // Walks up the parent chain from the named control; a name that FindComponent does not resolve
    // gives a null start and therefore false.
    const auto* control = dyn<TControl>(FindComponent(name));
    const auto* systemPage = FindComponent("tsOption2");
    for (const TControl* c = control; c; c = c->Parent())
        if (c == systemPage || c == tsPeriodOption)
            return true;
    return false;
}

// Collects "name.property;" for each named control the form owns on the module pages, in tab
// order, e.g. a combo box cbA and an edit edB give "cbA.itemindex;edB.text;". Controls of other
// kinds are left out. The TSelectPanel test comes first so that a selection panel gets ".style".
void TfrmBaseOpt::ListSchemeProperties() {
    std::string list;
    auto* pages = dyn<TExtPageControl>(FindComponent("pgOption"));
    const auto* systemPage = FindComponent("tsOption2");
    for (int p = 0; pages && p < pages->PageCount(); ++p) {
        TTabSheet* page = pages->Pages(p);
        if (page == systemPage || page == tsPeriodOption)
            continue;
        std::vector<TWinControl*> controls;
        page->GetTabOrderList(controls);
        for (TWinControl* c : controls) {
            // Parts of a composite control (a selection panel's edits) belong to it.
            if (c->Name().empty() || c->Owner() != this)
                continue;
            const char* property = nullptr;
            if (c->InheritsFrom("TSelectPanel"))
                property = ".style";
            else if (c->InheritsFrom("TKtRadioGroup") || c->InheritsFrom("TCustomComboBox"))
                property = ".itemindex";
            else if (c->InheritsFrom("TCheckBox") || c->InheritsFrom("TBitCheckBox") ||
                     c->InheritsFrom("TRadioButton") || c->InheritsFrom("TKtRadioButton"))
                property = ".checked";
            else if (c->InheritsFrom("TCustomEdit"))
                property = ".text";
            if (property)
                list += c->Name() + property + ";";
        }
    }
    SetSchemeProperties(list);
}

// ---- Required fields ------------------------------------------------------------------------

std::string TfrmBaseOpt::OwnRequiredParts() const {
    // Combines the form's own required parts in the order cycle, range, time, skipping the empty
    // ones.
    return JoinParts({cyclePart_, rangePart_, timePart_});
}

void TfrmBaseOpt::SetTimeRequired(const std::string& part) {
    timePart_ = part;
    // The flag tells SetRequiredFields that this call comes from the form itself, so option-page
    // entries are replaced instead of kept.
    settingOwnFields_ = true;
    SetRequiredFields(OwnRequiredParts());
    settingOwnFields_ = false;
}

// Keeps the existing entries that belong to the other side. Example with current "edA,edDate",
// where only edDate is on an option page: SetTimeRequired("") keeps edA and drops edDate, giving
// "edA". A module call with "edB" keeps edDate and gives "edB,edDate".
void TfrmBaseOpt::SetRequiredFields(const std::string& fieldList) {
    std::vector<std::string> merged = CommaItems(fieldList);
    for (const std::string& entry : CommaItems(RequiredFields())) {
        // The option form keeps the module's own conditions; anyone else keeps the option
        // form's.
        if (OnOptionPages(EntryControlName(entry)) == settingOwnFields_)
            continue;
        // An entry already in the new list is not added twice.
        if (std::find(merged.begin(), merged.end(), entry) == merged.end())
            merged.push_back(entry);
    }
    TfrmBaseGene::SetRequiredFields(JoinParts(merged));
}

// ---- Generation time ------------------------------------------------------------------------

void TfrmBaseOpt::rdoQueueClick(TObject*) {
    pnlTime->SetEnabled(false);
    SetTimeRequired("");
}

void TfrmBaseOpt::rdoExceptTimeClick(TObject*) {
    pnlTime->SetEnabled(true);
    SetTimeRequired("edDate");
}

void TfrmBaseOpt::LookupRequested(WORD key, TWinControl* control) {
    // After the inherited lookup, F2 on one of the form's three date edits replaces its text with
    // the date PickDate returns.
    TfrmBaseGene::LookupRequested(key, control);
    if (!control)
        return;
    const std::string& name = control->Name();
    if (control->Owner() == this &&
        (name == "edDate" || name == "meStartDate" || name == "meEndDate"))
        control->SetText(PickDate(control->Text(), true));
}

// The set moment from edDate (display format) and the three spin edits.
bool TfrmBaseOpt::RunMoment(TDateTime& moment) {
    // Returns false and leaves moment untouched when the converted date is not exactly eight
    // digits, names an impossible day such as day 31 of a 30-day month, or the spin values cannot
    // be read or encoded.
    const std::string date8 = DateTextTo8(edDate->Text());
    if (date8.size() != 8 ||
        !std::all_of(date8.begin(), date8.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    TDateTime date = 0;
    if (!TryEncodeDate(std::stoi(date8.substr(0, 4)), std::stoi(date8.substr(4, 2)),
                       std::stoi(date8.substr(6, 2)), date))
        return false;
    TDateTime time = 0;
    try {
        if (!TryEncodeTime(edHour->Value(), edMin->Value(), edSec->Value(), 0, time))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    moment = ComposeDateTime(date, time);
    return true;
}

bool TfrmBaseOpt::FillEnvironment(Variant& section, int count) {
    // The inherited entries are filled first; a failure there stops before any option entry is
    // written.
    if (!TfrmBaseGene::FillEnvironment(section, count))
        return false;
    if (PeriodOn())
        section[kEntryProgramType] =
            Variant::OleStr(QString::fromStdString(ProgramType()).toLower().toStdString());
    // Now() is the default moment; the timed branch overwrites it with the user's moment.
    section[kEntryMoment] = Variant::FromDate(Now());
    if (rdoQueue->Checked()) {
        section[kEntryMode] = kModeQueue;
    } else if (rdoRealTime->Checked()) {
        section[kEntryMode] = kModeAtOnce;
    } else {
        section[kEntryMode] = kModeTimed;
        TDateTime moment = 0;
        if (!RunMoment(moment)) {
            // Falls back to queue mode and posts a message, then returns false so the submit stops
            // before any request is sent.
            section[kEntryMode] = kModeQueue;
            AddMessage("E;000005;" + GetMessageText("I", "000009") + ";" +
                       GetMessageText("I", "000010"));
            return false;
        }
        section[kEntryMoment] = Variant::FromDate(moment);
    }
    // Receivers are sent only while the box is checked; otherwise the entry is an empty string,
    // even if a list was built earlier.
    section[kEntryReceivers] = Variant::OleStr(chkNotify->Checked() ? noticeReceivers_ : "");
    return true;
}

// ---- Completion notice ----------------------------------------------------------------------

std::string TfrmBaseOpt::OwnReceiverList() const {
    // A one-receiver XML list that holds only the current user's ID.
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"" + UserID() +
           "\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
}

void TfrmBaseOpt::chkNotifyClick(TObject*) {
    btnNotify->SetEnabled(chkNotify->Checked());
    // The first check seeds the list with the current user, and later checks keep any list already
    // present.
    if (chkNotify->Checked() && noticeReceivers_.empty())
        noticeReceivers_ = OwnReceiverList();
}

void TfrmBaseOpt::ReadPortalSetting(const char* request, std::string& value) {
    // Takes the first column of the first row; an empty result, a non-array answer or an exception
    // leaves value unchanged.
    Variant rows;
    try {
        QuerySystemData("SimpleSQL",
                        VarArrayOf({Variant::OleStr(request), Variant::OleStr("MA003")}), rows);
        if (VarIsArray(rows) && VarArrayHighBound(rows, 1) >= VarArrayLowBound(rows, 1)) {
            const Variant row = rows[VarArrayLowBound(rows, 1)];
            if (VarIsArray(row) && VarArrayHighBound(row, 1) >= VarArrayLowBound(row, 1))
                value = VarToStr(row[VarArrayLowBound(row, 1)]);
        }
    } catch (const std::exception&) {
        // An unusable answer keeps the value in place.
    }
}

void TfrmBaseOpt::btnNotifyClick(TObject*) {
    // Both settings are stored in members, and a failed read keeps the earlier values.
    ReadPortalSetting("SELECT MA003 FROM KTWINTMA WHERE MA001='StartupPortal' ", startupPortal_);
    ReadPortalSetting("SELECT MA003 FROM KTWINTMA WHERE MA001='Portal WS' ", portalWS_);
    // The receiver dialog is not built yet: the list stays as it is (the user alone unless
    // a caller set another).
    if (noticeReceivers_.empty())
        noticeReceivers_ = OwnReceiverList();
}

// ---- Submission -----------------------------------------------------------------------------

std::string TfrmBaseOpt::SubmitParameters() {
    // Converts the parameters to code page 936 before the "Request" call, whose answer is returned
    // as text; any exception becomes kFailedJob after the error is recorded.
    try {
        const Variant parameters = VarFromCodePage(Parameters(), kServerCodePage);
        return VarToStr(ServerObject().Call("Request", {parameters}));
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return kFailedJob;
    }
}

void TfrmBaseOpt::btnSubmitClick(TObject*) {
    // BuildParameters runs first (and through it FillEnvironment), so a bad timed moment or an
    // inherited failure ends here without contacting the server.
    if (!BuildParameters())
        return;
    const std::string number = SubmitParameters();
    // A blank reply, or "ERROR" in any case, counts as a failure, and the server is asked for the
    // reason through ErrorDescript.
    if (QString::fromStdString(number).compare(kFailedJob, Qt::CaseInsensitive) == 0 ||
        Trim(number).empty()) {
        std::string reason;
        try {
            reason = VarToStr(ServerObject().Call("ErrorDescript", {}));
        } catch (const std::exception& e) {
            reason = e.what();
        }
        AddMessage("E;000013;" + reason);
        return;
    }
    // NoticeOnSubmit chooses which of the two message codes carries the job number.
    AddMessage(std::string(NoticeOnSubmit() ? "I;000004;" : "I;-000004;") + number);
    SetResultCode(1);
    SetResultValue(Variant::OleStr(number));
    // Closes only in close-after-submit mode; otherwise the form stays open for another
    // submission.
    if (exitAfterSubmit_)
        Close();
}

void TfrmBaseOpt::btnSpdClick(TObject*) {
    // Converts btnOk's bottom-left corner to screen coordinates, so the menu opens directly below
    // the button.
    const TPoint corner =
        btnOk->Parent()->ClientToScreen({btnOk->Left(), btnOk->Top() + btnOk->Height()});
    pmOKExit->Popup(corner.X, corner.Y);
}

void TfrmBaseOpt::miOKExitClick(TObject*) {
    btnOk->SetGlyph(btnOK02->Glyph());
    exitAfterSubmit_ = true;
    // Calling Click routes the submit through btnOk's OnClick, including any handler that wraps
    // btnSubmitClick.
    btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(TObject*) {
    btnOk->SetGlyph(btnOK01->Glyph());
    exitAfterSubmit_ = false;
    btnOk->Click();
}

void TfrmBaseOpt::btnOptCancelClick(TObject* sender) {
    // The result code is set before the inherited cancel handler runs.
    SetResultCode(kResultCancelled);
    btnCancelClick(sender);
}

void TfrmBaseOpt::btnPeriodClick(TObject*) {
    // The periodic schedule is not built: the button shows its state only.
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
}

// ---- Layout ---------------------------------------------------------------------------------

void TfrmBaseOpt::ArrangeSystemOptions() {
    // Re-applies this form's layout after the inherited arrangement: a minimum size of 340×275,
    // the same positions as in BuildOptionControls, and the tab order print date, time group, then
    // the notice box.
    TfrmBaseGene::ArrangeSystemOptions();
    if (Width() < 340)
        SetWidth(340);
    if (Height() < 275)
        SetHeight(275);
    if (auto* printDate = dyn<TWinControl>(FindComponent("edPrintDate")))
        printDate->SetTabOrder(0);
    grpGenTime->SetBounds(8, 41, 220, 115);
    grpGenTime->SetTabOrder(1);
    rdoRealTime->SetBounds(5, 12, rdoRealTime->Width(), rdoRealTime->Height());
    rdoRealTime->SetTabOrder(0);
    rdoQueue->SetBounds(5, 28, rdoQueue->Width(), rdoQueue->Height());
    rdoQueue->SetTabOrder(1);
    rdoExceptTime->SetBounds(5, 43, rdoExceptTime->Width(), rdoExceptTime->Height());
    rdoExceptTime->SetTabOrder(2);
    pnlTime->SetBounds(15, 60, 200, 50);
    pnlTime->SetTabOrder(3);
    edDate->SetBounds(1, 1, edDate->Width(), edDate->Height());
    edDate->SetTabOrder(0);
    btnDate->SetF2Control(edDate);
    TKtSpinEdit* spins[] = {edHour, edMin, edSec};
    const int spinLeft[] = {1, 64, 130};
    TLabel* labels[] = {lblHour, lblMin, lblSec};
    const int labelLeft[] = {36, 100, 165};
    for (int i = 0; i < 3; ++i) {
        spins[i]->SetBounds(spinLeft[i], 27, spins[i]->Width(), spins[i]->Height());
        spins[i]->SetTabOrder(i + 1);
        labels[i]->SetBounds(labelLeft[i], 32, labels[i]->Width(), labels[i]->Height());
    }
    chkNotify->SetBounds(10, 162, chkNotify->Width(), chkNotify->Height());
    chkNotify->SetTabOrder(2);
    // With the converter present and UI code page "437", btnNotify moves from x=108 to x=160.
    const bool english = KtConverter() && GetUICodePage() == "437";
    btnNotify->SetBounds(english ? 160 : 108, 156, btnNotify->Width(), btnNotify->Height());
}

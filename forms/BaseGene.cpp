/*
 * Implements a generic module form that the other option forms build on. The constructor lays out
 * the window from a component description. A host, or the form itself when it runs as an
 * executable, then starts it with an array of user, company, database, host window and extra
 * value. Starting reads those texts, creates the automation services, loads the company's system
 * parameters, looks up the program's row for its title and logging, checks the form name against
 * the program code and connects to the application server. Host data received later decides how
 * submits are announced and may press OK or run a command.
 */
#include "BaseGene.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "DBLabel.h"
#include "Dispatch.h"
#include "ExtCtrls.h"
#include "ExtPage.h"
#include "F2Button.h"
#include "LibStrs.h"
#include "Mask.h"
#include "Messages.h"
#include "NumText.h"
#include "ServerLink.h"
#include "StewardINI.h"
#include "TypInfo.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kGenericVersionStamp = "870401-0.00.00";
// The automation object created for the services when the form runs as an executable instead of a
// loaded library.
constexpr const char* kStandAloneService = "TavrinWorkCenter.Manager";
// The section used to look up this form's language texts.
constexpr const char* kFormSection = "TfrmBaseGene";

// Positions in the host parameter array.
constexpr int kUserIndex = 0;
// Index 1, between user and database, is the company, filled in by ReadHostTexts.
constexpr int kDbNameIndex = 2;
// Handle of the host's window, which is repainted when this form moves or resizes.
constexpr int kHostWindowIndex = 3;
// The lowest index a complete parameter array must reach; a shorter array closes the form.
constexpr int kHostExtraIndex = 4;

// The sign-in a module uses when it runs without a host.
constexpr const char* kStandAloneUser = "796";
// Also passed as the database name in the stand-alone start.
constexpr const char* kStandAloneCompany = "SDTest60";

// The product code used when the service object cannot report one.
constexpr std::int32_t kDefaultProductCode = 3;
constexpr int kFirstDateFormat = 0; // dt_NoneCare
constexpr int kLastDateFormat = 5;  // dt_YYYMMDD
constexpr int kDefaultDateFormat = 1;
constexpr const char* kDefaultDateSeparator = "/";
// A product with this code gets an extra suffix in the caption.
constexpr std::int32_t kPopularProductCode = 5;
constexpr int kGenericEnvironmentCount = 9;
// Program codes taken from the module file name are at least this long.
constexpr int kMinProgramCodeLength = 6;
constexpr int kHintHidePause = 500000;

// The program's row in ADMMB: name, logging flag, English name.
constexpr int kRowName = 0;
constexpr int kRowWantLog = 4;
constexpr int kRowEnglishName = 7;

// The rights record: field 4 of the comma-separated text carries the two lookup rights.
constexpr int kRightsFieldsIndex = 1;
constexpr int kRightsScopeIndex = 4;
constexpr int kRightsListIndex = 5;
constexpr int kRightsField = 4;
// Character positions within that field, counted from 1, as Grants reads them.
constexpr std::size_t kRightsFlagAChar = 7;
constexpr std::size_t kRightsFlagBChar = 8;

// Classification parameters with a built-in name when the company leaves them empty.
constexpr const char* kCategoryParameters[] = {"SYS007", "SYS008", "SYS009", "SYS010"};
// Built-in names for the parameters above, matched by index and chosen by the UI code page in
// GetSystemParameter.
constexpr const char* kChineseCategories[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三",
                                              "商品分类方式四"};
constexpr const char* kEnglishCategories[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3",
                                              "Inv.Cate.4"};

// Host data commands start above the plain "run it" modes.
constexpr int kHostModeSilent = 2;

// Laid out by LoadFormDescription: first the form's own properties, then its event bindings, then
// one entry per component with its name, class and parent name. Event entries name methods
// registered by STEWARD_REGISTER_CLASS below, so renaming a handler means renaming it in both
// places.
const TFormDescription kBaseGeneForm = {
    {{"Name", "frmBaseGene"},
     {"Caption", "frmBaseGene"},
     {"Width", "509"},
     {"Height", "355"},
     {"Position", "poScreenCenter"},
     {"BorderIcons", "[biMaximize]"},
     {"KeyPreview", "True"},
     {"Font.Name", "宋体"},
     {"Font.Height", "-13"}},
    {{"OnCreate", "FormCreate"}, {"OnShow", "FormShow"}},
    {
        {"pnlCondition", "TPanel", "", {0, 0, 151, 0}, "", "", {{"Align", "alLeft"}}, {}},
        {"lblCondition", "TLabel", "pnlCondition", {4, 4, 0, 0}, "条件方案", "", {}, {}},
        {"ToolBar1", "TToolBar", "pnlCondition", {0, 20, 151, 26}, "", "", {}, {}},
        {"lstCondition", "TListView", "pnlCondition", {0, 48, 151, 200}, "", "", {}, {}},
        {"Splitter1", "TSplitter", "", {151, 0, 3, 0}, "", "", {{"Align", "alLeft"}}, {}},
        {"Panel1", "TPanel", "", {0, 0, 0, 43}, "", "", {{"Align", "alBottom"}}, {}},
        {"btnOk",
         "TBitBtn",
         "Panel1",
         {300, 9, 75, 25},
         "确定",
         "确定",
         {},
         {{"OnClick", "btnOkClick"}}},
        {"btnCancel",
         "TBitBtn",
         "Panel1",
         {390, 9, 75, 25},
         "取消",
         "取消",
         {{"Cancel", "True"}, {"ModalResult", "2"}},
         {{"OnClick", "btnCancelClick"}}},
        {"pgOption", "TExtPageControl", "", {}, "", "请输入选项条件", {{"Align", "alClient"}}, {}},
        {"tsOption1", "TTabSheet", "pgOption", {}, "基本选项", "", {}, {}},
        {"tsOption2",
         "TTabSheet",
         "pgOption",
         {},
         "系统选项",
         "",
         {},
         {{"OnShow", "tsOption2Show"}}},
        {"edPrintDate", "TMaskEdit", "tsOption2", {60, 8, 85, 21}, "", "[F2]日期快手", {}, {}},
        {"lblToday", "TDBLabel", "tsOption2", {8, 12, 0, 0}, "制表日期", "", {}, {}},
        {"btnPrintDate", "TF2Button", "tsOption2", {147, 8, 21, 21}, "", "日期快手", {}, {}},
        {"muOperation", "TPopupMenu", "", {}, "", "", {}, {}},
        {"mnList", "TPopupMenu", "", {}, "", "", {}, {}},
        {"ImageList1", "TImageList", "", {}, "", "", {{"Width", "18"}, {"Height", "18"}}, {}},
        {"ImageList2", "TImageList", "", {}, "", "", {{"Width", "24"}, {"Height", "24"}}, {}},
    }};

// Gives the high bound of a one-dimensional array and -1 for anything else. Callers use it to test
// whether an index exists; for a zero-based array, a result of 4 or more means element 4 exists.
int HighBound(const Variant& array) {
    return VarIsArray(array) && VarArrayDimCount(array) == 1 ? VarArrayHighBound(array, 1) : -1;
}

bool IsBlank(const Variant& v) {
    return VarIsEmpty(v) || VarIsNull(v);
}

// Uppercases through Qt, so non-ASCII letters are folded too.
std::string Upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

// A rights character grants unless it is missing or "N".
bool Grants(const std::string& field, std::size_t position) {
    // position counts from 1. Grants("YYYYYYNY", 7) reads the seventh character, N, and grants
    // nothing, while position 8 reads Y and grants. A field shorter than position never grants.
    return field.size() >= position && field[position - 1] != 'N';
}

// n counts from 1: CommaField("a,b,c,d,e", 4) is "d". With fewer than n-1 commas the result is
// empty, and the last field runs to the end of text.
std::string CommaField(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const auto comma = text.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    return text.substr(start, text.find(',', start) - start);
}

} // namespace

// Publishes WantLog and the handlers by name, so names used as events, such as those in
// kBaseGeneForm, can reach these methods.
STEWARD_REGISTER_CLASS(TfrmBaseGene, [](TPropertyBuilder<TfrmBaseGene>& b) {
    b.Bool("WantLog", &TfrmBaseGene::WantLog, &TfrmBaseGene::SetWantLog);
    b.Method("FormCreate", &TfrmBaseGene::FormCreate);
    b.Method("FormShow", &TfrmBaseGene::FormShow);
    b.Method("btnOkClick", &TfrmBaseGene::btnOkClick);
    b.Method("btnCancelClick", &TfrmBaseGene::btnCancelClick);
    b.Method("tsOption2Show", &TfrmBaseGene::tsOption2Show);
    b.Method("btnInsertClick", &TfrmBaseGene::btnInsertClick);
    b.Method("btnOpenClick", &TfrmBaseGene::btnOpenClick);
    b.Method("btnDeleteClick", &TfrmBaseGene::btnDeleteClick);
    b.Method("ToolButton1Click", &TfrmBaseGene::ToolButton1Click);
    b.Method("ViewIconExecute", &TfrmBaseGene::ViewIconExecute);
    b.Method("ViewSmallIconExecute", &TfrmBaseGene::ViewSmallIconExecute);
    b.Method("ViewListExecute", &TfrmBaseGene::ViewListExecute);
    b.Method("ViewReportExecute", &TfrmBaseGene::ViewReportExecute);
});

TfrmBaseGene::TfrmBaseGene(TComponent* owner) : TKTForm(owner) {
    versionStamp_ = kGenericVersionStamp;
    BuildWindow();
}

TfrmBaseGene::~TfrmBaseGene() = default;

// Components are found by their description names once loading is done. A missing one leaves its
// pointer null or its setup skipped, and the code that uses these pointers checks them first.
void TfrmBaseGene::BuildWindow() {
    LoadFormDescription(this, kBaseGeneForm);
    pgOption_ = dyn<TExtPageControl>(FindComponent("pgOption"));
    tsOption2_ = dyn<TTabSheet>(FindComponent("tsOption2"));
    edPrintDate_ = dyn<TMaskEdit>(FindComponent("edPrintDate"));
    if (auto* label = dyn<TDBLabel>(FindComponent("lblToday"))) {
        label->SetPos(psLeft);
        label->SetGap(4);
        // The label and the date button both act on the print-date edit.
        label->SetFocusControl(edPrintDate_);
    }
    if (auto* button = dyn<TF2Button>(FindComponent("btnPrintDate"))) {
        button->SetGlyphIndex(9);
        button->SetGap(2);
        button->SetF2Control(edPrintDate_);
    }
    // Owned by the form and freed with it; Notification clears the pointer if the link is removed
    // first.
    mainMidas_ = new TServerLink(this);
    mainMidas_->SetName("MainMidas");
    BuildSchemePanel();
}

// ---- Creation -------------------------------------------------------------------------------

void TfrmBaseGene::FormCreate(TObject* sender) {
    // Runs the inherited creation first, then clears the texts and flags that a start fills in.
    TKTForm::FormCreate(sender);
    // Every F2 button on the form, btnPrintDate included, is drawn flat.
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* button = dyn<TF2Button>(Components(i)))
            button->SetFlat(true);
    }
    Application->SetHintHidePause(kHintHidePause);
    companyId_.clear();
    programCode_.clear();
    programName_.clear();
    requiredFields_.clear();
    dateFields_.clear();
    yearMonthFields_.clear();
    checkFailed_ = false;
    suppressDialogs_ = false;
    systemPagePrepared_ = false;
    // The form stands in as the last focused control until a real control takes the focus in
    // WndProc.
    lastFocused_ = this;
    noticeOnSubmit_ = true;
    HookConditionHandlers();
    HookDataFields();
    schemeDateTexts_.clear();
}

// The generic form has no data sets; forms that add some convert their fields here.
void TfrmBaseGene::HookDataFields() {}

// ---- Module file and stand-alone mode -------------------------------------------------------

bool TfrmBaseGene::IsLibraryMode() const {
    // Library mode depends only on the module file's extension, compared without case: .so or
    // .dll. An empty name or any other extension means a stand-alone program.
    const std::string ext = Upper(std::filesystem::path(moduleFileName_).extension().string());
    return ext == ".SO" || ext == ".DLL";
}

void TfrmBaseGene::SetModuleFileName(const std::string& path) {
    moduleFileName_ = path;
    // A stand-alone program has no host to start it, so it starts itself with the built-in
    // sign-in. The company also serves as the database name at index 2.
    if (!IsLibraryMode())
        StartWithParameters(VarArrayOf({kStandAloneUser, kStandAloneCompany, kStandAloneCompany}));
}

// Takes the file name, drops the extension, then drops one more character for a library or two for
// a program, but keeps at least six. For "ABC1234.so", 10 - 3 - 1 = 6 gives "ABC123". A name
// shorter than six characters is returned whole.
std::string TfrmBaseGene::ProgramCodeFromFileName() const {
    const std::filesystem::path path(moduleFileName_);
    const std::string name = path.filename().string();
    const std::string ext = path.extension().string();
    const int trailing = IsLibraryMode() ? 1 : 2;
    int length = static_cast<int>(name.size()) - static_cast<int>(ext.size()) - trailing;
    length = std::max(length, kMinProgramCodeLength);
    return name.substr(0, static_cast<std::size_t>(length));
}

// ---- Start ----------------------------------------------------------------------------------

bool TfrmBaseGene::StartWithParameters(const Variant& params) {
    // A company means the form has been started before.
    if (!companyId_.empty() || started_)
        return false;
    // Set before anything can fail, so a start that throws is not run again by a second call.
    started_ = true;
    try {
        systemParameters_.clear();
        controlColours_.clear();
        ClearServices();
        frameworkConditionCount_ = 1;
        ClearMessages();
        if (edPrintDate_)
            edPrintDate_->SetText("");
        hostData_ = Variant(VarNullValue);
        byName_ = true;
        autoOk_ = false;

        // Index 3 is used whenever it exists, even when the array stops short of index 4. With
        // fewer than five elements the form reports the problem and asks to close, but still runs
        // the preparation below.
        const int high = HighBound(params);
        hostWindowHandle_ = high >= kHostWindowIndex ? params[kHostWindowIndex].AsInteger() : 0;
        if (high < kHostExtraIndex) {
            AddMessage("E;000038");
            PostCloseRequest();
        } else {
            hostExtraValue_ = params[kHostExtraIndex];
        }
        Hide();
        ReadHostTexts(params);
        PrepareStart();

        // The fourth to sixth characters of the form name must match the first three of the
        // program code, ignoring case; a form named "frmABC" fits the code "ABC123". A name of
        // three characters or fewer gives empty text, which fits only an empty code.
        const std::string formPart = Name().size() > 3 ? Name().substr(3, 3) : std::string();
        if (!SameTextNoCase(formPart, programCode_.substr(0, 3))) {
            AddMessage("E;000036");
            PostCloseRequest();
            return true;
        }
        // A form that is already going (too few host parameters) has said why; it does not
        // connect, and no connection failure is reported on top of it.
        if (closeRequested_)
            return true;
        if (!OpenServerConnection()) {
            AddMessage("E;000006");
            PostCloseRequest();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
}

// User, company and database in that order; the first element that is missing or not
// text-like leaves it and the ones after it empty.
void TfrmBaseGene::ReadHostTexts(const Variant& params) {
    std::string* targets[] = {&userId_, &companyId_, &dbName_};
    for (std::string* target : targets)
        target->clear();
    const int high = HighBound(params);
    // A conversion that throws stops the reading quietly, and the texts read so far are kept.
    try {
        // Index i also selects the target, which relies on the user index being 0.
        for (int i = kUserIndex; i <= kDbNameIndex && i <= high; ++i) {
            const Variant& element = params[i];
            if (VarIsArray(element))
                break;
            *targets[i] = element.AsString();
        }
    } catch (const std::exception&) {
    }
}

// The close is posted rather than done here, so it happens after the current call returns;
// closeRequested_ lets the rest of the start see it at once.
void TfrmBaseGene::PostCloseRequest() {
    closeRequested_ = true;
    PostMessage(Handle(), WM_CLOSE, 0, 0);
}

// The order matters. The service object must exist before its version and product are read,
// InitSettings uses the validator service through SetProgramCode, and the lookup service depends
// on the flags that InitSettings sets.
void TfrmBaseGene::PrepareStart() {
    RecordControlColours();
    CreateServiceObjects();
    // A missing version is not caught here, so it fails the whole start.
    versionType_ = serviceObject_.Get("VersionType").AsInteger();
    try {
        productCode_ = serviceObject_.Get("ProductID").AsInteger();
    } catch (const std::exception&) {
        productCode_ = kDefaultProductCode;
    }
    InitSettings();
    CreateLookupService();
}

// Colours are kept so a failed check can mark a control and put it back later.
void TfrmBaseGene::RecordControlColours() {
    controlColours_.clear();
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        // Only named components that have a Color property are kept, keyed by name.
        if (!c->Name().empty() && HasPropByName(c, "Color"))
            controlColours_[c->Name()] = static_cast<std::int32_t>(GetOrdPropByName(c, "Color"));
    }
}

void TfrmBaseGene::ClearServices() {
    counterService_.Clear();
    validatorService_.Clear();
    f2WindowService_.Clear();
}

void TfrmBaseGene::CreateServiceObjects() {
    // In library mode the service object is not created here; it is used as it stands.
    if (!IsLibraryMode()) {
        try {
            serviceObject_ = CreateOleObject(kStandAloneService);
        } catch (const std::exception&) {
            serviceObject_.Clear();
        }
    }
    try {
        // Loading the system parameters and reading the company title share one guard. Any failure
        // drops the counter service, so later queries return empty results.
        counterService_ = serviceObject_.Get("Com_Counter");
        GetSystemParameter("");
        companyTitle_ = GetSystemParameter("KTW002");
    } catch (const std::exception&) {
        counterService_.Clear();
    }
    try {
        validatorService_ = serviceObject_.Get("Com_Validator");
    } catch (const std::exception&) {
        validatorService_.Clear();
    }
}

void TfrmBaseGene::CreateLookupService() {
    if (!(serviceFlags_ & kServiceLookupWindow))
        return;
    try {
        f2WindowService_ = serviceObject_.Get("Com_F2Window");
    } catch (const std::exception&) {
        f2WindowService_.Clear();
    }
}

// serviceFlags_ is set to 0 here, so CreateLookupService makes no lookup service unless the flags
// are set between the two calls.
void TfrmBaseGene::InitSettings() {
    programType_ = "R";
    environmentCount_ = kGenericEnvironmentCount;
    serviceFlags_ = 0;
    SetDateFields("edPrintDate");
    SetProgramCode(ProgramCodeFromFileName());
    SetModuleConditionCount(0);
}

// ---- System parameters and the program ------------------------------------------------------

std::string TfrmBaseGene::GetSystemParameter(const std::string& name) {
    // An empty name reloads all parameters from the counter service instead of reading one.
    if (name.empty()) {
        LoadSystemParameters();
        return {};
    }
    std::string value;
    const std::string upper = Upper(name);
    // Names match without regard to case, and the first match wins.
    for (const auto& [key, v] : systemParameters_) {
        if (Upper(key) == upper) {
            value = v;
            break;
        }
    }
    // An empty or unknown value for SYS007 to SYS010, in any case, gives that parameter's built-in
    // category name. Any other parameter stays empty.
    if (value.empty()) {
        for (std::size_t i = 0; i < std::size(kCategoryParameters); ++i) {
            if (upper == kCategoryParameters[i]) {
                const bool english = KtConverter() && GetUICodePage() == CodePageTextEnglish;
                return english ? kEnglishCategories[i] : kChineseCategories[i];
            }
        }
        return value;
    }
    // Values are converted for the UI only once the form itself is converted; a failed conversion
    // gives empty text.
    if (Converted() && KtConverter()) {
        try {
            return KtConverter()->DBToUI(Variant(value)).AsString();
        } catch (const std::exception&) {
            return {};
        }
    }
    return value;
}

// The reply of GetSysInfo: row 0 the names, row 1 the values. A reply of another shape
// loads nothing; an entry that is not text ends the loading (the service is then dropped by
// the caller).
void TfrmBaseGene::LoadSystemParameters() {
    // Cleared first, so a missing service or a reply of the wrong shape leaves no parameters from
    // before.
    systemParameters_.clear();
    if (IsBlank(counterService_))
        return;
    const Variant info = counterService_.Call("GetSysInfo", {Variant::OleStr(companyId_)});
    // Needs two dimensions whose first covers rows 0 and 1. For example, a reply with 30 columns
    // loads 30 parameters.
    if (!VarIsArray(info) || VarArrayDimCount(info) != 2 || VarArrayLowBound(info, 1) > 0 ||
        VarArrayHighBound(info, 1) < 1)
        return;
    for (int i = VarArrayLowBound(info, 2); i <= VarArrayHighBound(info, 2); ++i)
        systemParameters_.emplace_back(VarToStr(info.At(0, i)), VarToStr(info.At(1, i)));
}

// "3" gives 3, while "9", "-1", text that is not a number, or an empty parameter give 1.
int TfrmBaseGene::DateFormatCode() {
    const auto code = TextToInt64(GetSystemParameter("Sys001"));
    // A code outside the known date forms would format every date wrongly: the default
    // form stands in for it.
    if (!code || *code < kFirstDateFormat || *code > kLastDateFormat)
        return kDefaultDateFormat;
    return static_cast<int>(*code);
}

// "-" or "." is used as it is, while "ab", "5" or an empty parameter give "/".
std::string TfrmBaseGene::DateSeparator() {
    const std::string separator = GetSystemParameter("Sys002");
    // One punctuation or symbol character; a letter, digit, blank or longer text would
    // make dates unreadable.
    const bool usable =
        separator.size() == 1 && std::ispunct(static_cast<unsigned char>(separator[0])) != 0;
    return usable ? separator : std::string(kDefaultDateSeparator);
}

void TfrmBaseGene::SetProgramCode(const std::string& code) {
    // The code is stored in upper case: "abc123" becomes "ABC123", with the server class
    // "ABC123S.Class1".
    programCode_ = Upper(code);
    serverClassName_ = programCode_ + "S.Class1";
    std::string title;
    try {
        Variant row;
        // Asks the validator for the ADMMB row keyed by the program code in the current database.
        // The row comes back through the by-reference argument.
        const bool found =
            validatorService_
                .Call("CheckValue",
                      {Variant::OleStr("ADMMB"), Variant::OleStr("01"), Variant::OleStr(dbName_),
                       VarArrayOf({Variant::OleStr(programCode_)}), Variant::ByRef(row)})
                .AsBoolean();
        // A program missing from the table is named by its code, as one whose row cannot
        // be read: an empty name would leave the window and the host without a title.
        if (!found)
            throw EOleError("program " + programCode_ + " is not in ADMMB");
        // Logging is on only for an exact "Y".
        title = VarToStr(row[kRowName]);
        wantLog_ = VarToStr(row[kRowWantLog]) == "Y";
        // The English name is used only when the row reaches that column and the UI runs in the
        // English code page.
        if (HighBound(row) >= kRowEnglishName && KtConverter() &&
            GetUICodePage() == CodePageTextEnglish)
            title = VarToStr(row[kRowEnglishName]);
    } catch (const std::exception&) {
        // Any failure names the program by its code and turns logging off.
        title = programCode_;
        wantLog_ = false;
    }
    programName_ = title;
    title_ = title;
    UpdateCaption();
}

void TfrmBaseGene::QuerySystemData(const std::string& request, const Variant& keys,
                                   Variant& result) {
    // Cleared first, so a missing service gives an empty result rather than an earlier one.
    result.Clear();
    if (IsBlank(counterService_))
        return;
    // The request name is sent in upper case, the keys as given, and the company and database
    // together as one array.
    result = counterService_.Call(
        "GetCounter", {Variant::OleStr(Upper(request)), keys,
                       VarArrayOf({Variant::OleStr(companyId_), Variant::OleStr(dbName_)})});
    if (Converted() && KtConverter())
        result = KtConverter()->DBToUI(result);
}

// ---- Server connection ----------------------------------------------------------------------

bool TfrmBaseGene::OpenServerConnection() {
    // Closed first so setup always works on a closed link. If setup leaves no server name, there
    // is nothing to open.
    mainMidas_->Close();
    if (ConnectionSetup())
        SetupConnection(mainMidas_);
    if (mainMidas_->ServerName().empty())
        return false;
    return OpenServerObject();
}

bool TfrmBaseGene::ConnectionSetup() {
    try {
        mainMidas_->Close();
        TStewardIniC ini;
        // Something already went wrong in this start and has been reported: connect nothing
        // (and do not show the same message a second time).
        if (!messageCodes_.empty())
            return false;
        // Only the first column of a two-dimensional server list is used: row 0 for the address
        // and row 1 for the port. Without a usable list the link keeps whatever address it had.
        const Variant& servers = ini.Servers;
        if (VarIsArray(servers) && VarArrayDimCount(servers) == 2 &&
            VarArrayHighBound(servers, 2) >= VarArrayLowBound(servers, 2)) {
            const int first = VarArrayLowBound(servers, 2);
            mainMidas_->SetAddress(VarToStr(servers.At(0, first)));
            mainMidas_->SetObjectBroker(nullptr);
            mainMidas_->SetPort(servers.At(1, first).AsInteger());
        }
        return true;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
}

void TfrmBaseGene::SetupConnection(TServerLink*) {}

bool TfrmBaseGene::OpenServerObject() {
    try {
        serverObject_.Clear();
        mainMidas_->Close();
        // Read before opening. DoDestroy closes the link only when it was not local.
        localMode_ = mainMidas_->IsLocal();
        mainMidas_->Open();
        // A failure leaves serverObject_ cleared, as it was at the start of this method.
        serverObject_ = mainMidas_->AppServer();
        return true;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return false;
    }
}

// ---- Rights and host data -------------------------------------------------------------------

void TfrmBaseGene::ApplyRightsRecord(const Variant& record) {
    // Everything is reset first and set only after all parts have been read. A bad record
    // therefore leaves no rights and an empty scope, and RightsApplied runs only for a good one.
    // For example, record[1] = "a,b,c,YYYYYYNY" gives field 4 = "YYYYYYNY", so flag A is off and
    // flag B is on.
    rightsFlagA_ = false;
    rightsFlagB_ = false;
    dataScope_.clear();
    // A record of another shape grants nothing and restricts to nothing it could name;
    // the reason is kept with the form's messages.
    try {
        if (HighBound(record) < kRightsListIndex)
            throw EVariantError("the user-rights record has no data-scope list");
        const std::string field = CommaField(VarToStr(record[kRightsFieldsIndex]), kRightsField);
        const std::u16string scope =
            BuildRecordText(VarToStr(record[kRightsScopeIndex]), record[kRightsListIndex]);
        rightsFlagA_ = Grants(field, kRightsFlagAChar);
        rightsFlagB_ = Grants(field, kRightsFlagBChar);
        dataScope_ = scope;
    } catch (const std::exception& e) {
        AddErrorText(e.what());
        return;
    }
    RightsApplied();
}

// Positional host values are never accepted here, so host data sent by position never presses OK
// or runs a command.
bool TfrmBaseGene::CheckHostValuesByPosition(const Variant&) {
    return false;
}

// No command is known here, and ReceiveHostData ignores the result.
bool TfrmBaseGene::RunCommand(int) {
    return false;
}

// values[0] must be a non-empty list. Each entry must have at least two elements, the second
// naming a component on this form that can hold a value; one failing entry rejects the whole list.
bool TfrmBaseGene::HostNamesAccepted(const Variant& values) {
    const Variant names = HighBound(values) >= 0 ? values[0] : Variant();
    if (HighBound(names) < 0)
        return false;
    for (int i = VarArrayLowBound(names, 1); i <= HighBound(names); ++i) {
        const Variant entry = names[i];
        if (HighBound(entry) < 1)
            return false;
        TComponent* c = FindComponent(entry[1].AsString());
        if (!c)
            return false;
        const bool holdsValue = c->InheritsFrom("TSelectPanel") || c->InheritsFrom("TComboBox") ||
                                HasPropByName(c, "ItemIndex") || HasPropByName(c, "Checked") ||
                                HasPropByName(c, "Text") || HasPropByName(c, "Lines");
        if (!holdsValue)
            return false;
    }
    return true;
}

void TfrmBaseGene::ReceiveHostData(const Variant& payload) {
    // Kept whole before any check, even when it is not an array.
    hostData_ = payload;
    if (HighBound(payload) < 0)
        return;
    // A mode that is not a number asks for nothing.
    int mode = 0;
    try {
        mode = payload[0].AsInteger();
    } catch (const std::exception&) {
        mode = 0;
    }
    // Modes 0 and 1 announce on submit; any other mode does not.
    noticeOnSubmit_ = mode == 0 || mode == 1;
    autoOk_ = false;
    bool accepted = false;
    // payload[1] is the request: element 0 says whether the values are given by component name,
    // and element 1 holds them.
    if (HighBound(payload) >= 1 && HighBound(payload[1]) >= 0) {
        const Variant request = payload[1];
        const Variant values = HighBound(request) >= 1 ? request[1] : Variant();
        try {
            // If element 0 cannot be read as a boolean, byName_ keeps its earlier value.
            byName_ = request[0].AsBoolean();
            if (HighBound(values) >= 0)
                accepted = byName_ ? HostNamesAccepted(values) : CheckHostValuesByPosition(values);
        } catch (const std::exception&) {
            accepted = false;
        }
        // Only by-name checks report here, with W;000014 when the names are rejected.
        if (byName_ && HighBound(values) >= 0)
            AddMessage(accepted ? "" : "W;000014");
        // OK is pressed automatically only for accepted values in a non-zero mode.
        autoOk_ = accepted && mode != 0;
    }
    // The form is converted once, when host data arrives for a form not yet converted. Under the
    // Big5 system code page the title is converted too and, for a stand-alone program, marked as
    // such.
    if (!Converted()) {
        ConvertForm();
        if (KtConverter() && GetSysCodePage() == CodePageTextBig5) {
            title_ = KtConverter()->GBToBIG5Text(title_);
            if (!IsLibraryMode())
                title_ += TLanguageController::LangMessage(dtClient, kFormSection, "sExeVer",
                                                           "[您现在运行的是Exe版本!]");
            SetCaption(title_ + "[" + companyTitle_ + "]");
        }
    }
    // A mode above 2 with accepted values runs the command instead of pressing OK. Mode 3 accepted
    // calls RunCommand(3) and no click follows; mode 1 accepted clicks btnOk.
    if (mode > kHostModeSilent && accepted) {
        RunCommand(mode);
    } else if (autoOk_) {
        if (auto* ok = dyn<TControl>(FindComponent("btnOk")))
            ok->Click();
    }
}

// ---- Show, pages, close ---------------------------------------------------------------------

void TfrmBaseGene::UpdateCaption() {
    std::string caption = title_;
    // Product code 5 adds the looked-up suffix, and the company title is always shown in brackets.
    if (productCode_ == kPopularProductCode)
        caption += FormText("sPublicVer", "-普及版", false);
    SetCaption(caption + "[" + companyTitle_ + "]");
}

void TfrmBaseGene::FormShow(TObject* sender) {
    TKTForm::FormShow(sender);
    UpdateCaption();
    // The first option page is made active every time the form appears.
    if (pgOption_ && pgOption_->PageCount() > 0) {
        pgOption_->SetActivePageIndex(0);
        // While the window is not on screen yet its controls cannot take the focus: the
        // first condition takes it when the window gives its first focus.
        if (TWinControl* first = FirstConditionControl())
            SetActiveControl(first);
        else
            focusFirstOnShow_ = true;
    }
    ConvertForm();
    ShowSchemePanel();
}

TWinControl* TfrmBaseGene::FirstConditionControl() const {
    if (!pgOption_ || pgOption_->PageCount() == 0)
        return nullptr;
    // Searches forward from the start of page 0 for a control that can take the tab focus; null
    // when the page has none.
    return pgOption_->Pages(0)->FindNextControl(nullptr, true, true, false);
}

void TfrmBaseGene::tsOption2Show(TObject*) {
    // The system page is arranged only the first time it is shown.
    if (systemPagePrepared_)
        return;
    ArrangeSystemOptions();
    systemPagePrepared_ = true;
}

void TfrmBaseGene::ArrangeSystemOptions() {
    if (tsOption2_) {
        // The page uses the form's font at size 9.
        tsOption2_->Font()->Assign(Font());
        tsOption2_->Font()->SetSize(9);
    }
    // Keeps the window at least 315 by 110 so the system page's date row fits.
    if (Height() < 110)
        SetHeight(110);
    if (Width() < 315)
        SetWidth(315);
    if (auto* label = dyn<TDBLabel>(FindComponent("lblToday"))) {
        label->SetLeft(8);
        label->SetTop(12);
        label->SetAutoSize(true);
    }
    if (edPrintDate_)
        edPrintDate_->SetBounds(60, 8, 85, edPrintDate_->Height());
    if (auto* button = dyn<TF2Button>(FindComponent("btnPrintDate")))
        button->SetF2Control(edPrintDate_);
}

// OK does nothing in this form; it is the target of the automatic press in ReceiveHostData.
void TfrmBaseGene::btnOkClick(TObject*) {}

void TfrmBaseGene::btnCancelClick(TObject*) {
    Close();
}

void TfrmBaseGene::DoClose(TCloseAction& action) {
    // caFree makes every close free the form, so it cannot be shown again after Close.
    action = caFree;
    inherited::DoClose(action);
}

void TfrmBaseGene::DoDestroy() {
    // The inherited destroy runs first, then the services and the connection are released.
    inherited::DoDestroy();
    systemParameters_.clear();
    controlColours_.clear();
    ClearServices();
    // A local link is left open; a remote one is closed.
    if (mainMidas_ && !localMode_)
        mainMidas_->Close();
    serverObject_.Clear();
    serviceObject_.Clear();
    schemeDateTexts_.clear();
}

void TfrmBaseGene::Notification(TComponent* component, TOperation operation) {
    // Pointers to a removed component are cleared so that it is not used after it is freed.
    inherited::Notification(component, operation);
    if (operation == opRemove && component == lastFocused_)
        lastFocused_ = nullptr;
    if (operation == opRemove)
        ForgetKeyControl(component);
    if (operation == opRemove && component == mainMidas_)
        mainMidas_ = nullptr;
}

void TfrmBaseGene::RepaintHostWindow() {
    // With no host window there is nothing to repaint, and a handle that FindControl does not
    // resolve is skipped too.
    if (hostWindowHandle_ == 0)
        return;
    if (TWinControl* host = FindControl(static_cast<HWND>(hostWindowHandle_)))
        host->Repaint();
}

void TfrmBaseGene::WndProc(TMessage& message) {
    // Lookup messages are consumed before any other handling.
    if (HandleLookupMessage(message))
        return;
    switch (message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
        // The inherited handler runs first so the new position is in place before the host
        // repaints. The return keeps the message from being handled twice.
        inherited::WndProc(message);
        RepaintHostWindow();
        return;
    case CM_FOCUSCHANGED: {
        // Focus leaving every control keeps the last one: error dialogs give it back.
        auto* control = reinterpret_cast<TWinControl*>(message.LParam);
        // A null LParam means the focus left every control.
        if (control)
            lastFocused_ = control;
        // std::exchange clears the flag, so the deferred first focus happens only on the first
        // focus change after showing. A control that already has the focus is not focused again.
        if (std::exchange(focusFirstOnShow_, false)) {
            if (TWinControl* first = FirstConditionControl(); first && first != control)
                first->SetFocus();
        }
        break;
    }
    default:
        break;
    }
    inherited::WndProc(message);
}

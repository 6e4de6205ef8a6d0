/*
 * Builds the fixture behind the form tests: a temporary client installation (registry,
 * StewardC.ini, server database path), the host service object, and a modal handler that records
 * each dialog and answers it. FormTest::SetUp resets the shared FormScript, builds the
 * installation and the service, then installs the handler. Start creates the controller on first
 * use and passes the service in as StartValue before CreateForm. TfrmQmeTst reads Script() in
 * InitSettings and SetupConnection, so a test changes the script after SetUp and before Start.
 */
#include "form_test_support.h"

#include "StdCtrls.h"
#include "TypInfo.h"

namespace formtest {

STEWARD_REGISTER_CLASS(TfrmQmeTst, [](auto&) {});

namespace {

[[maybe_unused]] const auto* company = ::testing::AddGlobalTestEnvironment(new CompanyEnvironment);

// This program is the module: its form class is the one the controller creates.
const RegisterModuleForm registerForm(TfrmQmeTst::StaticClass());

// Maps the client folder and the two prog ids to their libraries; with base "/tmp/d/app/" the
// first section reads ClientPath=/tmp/d/app/.
std::string RegistryText(const std::string& base) {
    return "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + base +
           "\n[HKEY_CLASSES_ROOT\\" + kServiceProgId +
           "]\nLibrary=TavrinWorkCenter.dll\n"
           "[HKEY_CLASSES_ROOT\\" +
           kCounterProgId + "]\nLibrary=ReportCounterS.dll\n";
}

} // namespace

FormScript& Script() {
    // One instance is shared by the fixture and the form; SetUp assigns it back to its defaults
    // before every test.
    static FormScript script;
    return script;
}

TfrmQmeTst::TfrmQmeTst(TComponent* owner) : TfrmBaseGene(owner) {
    SetName("frmQmeTst");
}

void TfrmQmeTst::InitSettings() {
    TfrmBaseGene::InitSettings();
    // OR-ed in, so flags the base InitSettings already set are kept.
    serviceFlags_ |= Script().serviceFlags;
}

void TfrmQmeTst::SetupConnection(TServerLink* connection) {
    ++setupConnectionCalls;
    connection->SetServerName(Script().serverName);
}

bool TfrmQmeTst::RunCommand(int command) {
    commands.push_back(command);
    return true;
}

// Identifies the kind by comparing the dialog's picture with a reference dialog made for each kind
// in turn; no "Image" component or no match gives mtCustom.
TMsgDlgType DialogKind(TCustomForm& dialog) {
    const auto* image = dyn<TImage>(dialog.FindComponent("Image"));
    if (!image)
        return mtCustom;
    for (TMsgDlgType kind : {mtWarning, mtError, mtInformation, mtConfirmation}) {
        const std::unique_ptr<TForm> reference(CreateMessageDialog("", kind, {mbOK}));
        const auto* picture = dyn<TImage>(reference->FindComponent("Image"));
        if (picture && picture->Picture()->Image() == image->Picture()->Image())
            return kind;
    }
    return mtCustom;
}

Dialog ReadDialog(TCustomForm& dialog) {
    Dialog d;
    d.caption = dialog.Caption();
    if (auto* message = dyn<TLabel>(dialog.FindComponent("Message")))
        d.text = message->Caption();
    d.kind = DialogKind(dialog);
    // Walks every button id from mbYes to mbHelp and keeps those present, so buttons and captions
    // stay in that order.
    for (int b = mbYes; b <= mbHelp; ++b) {
        const std::string name = MsgDlgButtonName(static_cast<TMsgDlgBtn>(b));
        if (auto* button = dyn<TControl>(dialog.FindComponent(name))) {
            d.buttons.push_back(name);
            d.captions.push_back(button->Caption());
        }
    }
    return d;
}

// LC_ALL is cleared so LANG alone sets the locale; STEWARD_SERVER_DB points at server.db in the
// temporary folder, where the tests read jobs back.
Installation::Installation(std::string uiCodePage, std::string sysLocale)
    : uiCodePage_(std::move(uiCodePage)), lang_("LANG", std::move(sysLocale)),
      lcAll_("LC_ALL", std::nullopt),
      serverDb_("STEWARD_SERVER_DB", (dir_.Path() / "server.db").string()) {
    registry_ = std::make_unique<coretest::ScopedRegistry>(RegistryText(Base()));
    WriteClientIni("ComputerName=127.0.0.1\nServerPort=211\n");
}

void Installation::WriteClientIni(const std::string& serverInfo) {
    dir_.Write("app/StewardC.ini", "[CodePage]\nUICodePage=" + uiCodePage_ +
                                       "\nDBCodePage=936\n[Server Information]\n" + serverInfo);
}

void FormTest::SetUp() {
    Script() = {};
    install_ = std::make_unique<Installation>();
    service_ = CreateOleObject(kServiceProgId);
    service_.Put("UserID", kUser);
    service_.Put("DbName", kCompany);
    // Records first, then lets answer_ decide; without it the answer is OK if shown, else Yes,
    // else Cancel.
    modal_ = std::make_unique<TModalHandlerScope>([this](TCustomForm& form) -> TModalResult {
        dialogs_.push_back(ReadDialog(form));
        if (answer_)
            return answer_(form, dialogs_.back());
        const auto& buttons = dialogs_.back().buttons;
        auto has = [&buttons](const char* name) {
            return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
        };
        return has("OK") ? mrOk : has("Yes") ? mrYes : mrCancel;
    });
}

void FormTest::TearDown() {
    // The controller goes and pending messages run while the modal handler still exists, so
    // dialogs raised during closing are still recorded and answered.
    controller_.reset();
    ProcessMessages();
    modal_.reset();
    service_.Clear();
}

std::int32_t FormTest::Start(const Variant& params) {
    // The controller is made once per test; a second Start reuses it with the same event recorder.
    if (!controller_) {
        controller_.reset(GetController());
        controller_->OnControllerEvent = [this](std::int32_t code, TDLLBaseController*) {
            events_.push_back(code);
        };
    }
    controller_->StartValue = service_;
    return controller_->CreateForm(params);
}

TDLLBaseController& FormTest::Controller() {
    return *controller_;
}

TfrmQmeTst* FormTest::Form() const {
    if (!controller_)
        return nullptr;
    return dynamic_cast<TfrmQmeTst*>(static_cast<TDLLRPCtrller*>(controller_.get())->Form());
}

std::vector<std::string> FormTest::DialogTexts() const {
    std::vector<std::string> texts;
    for (const Dialog& d : dialogs_)
        texts.push_back(d.text);
    return texts;
}

} // namespace formtest

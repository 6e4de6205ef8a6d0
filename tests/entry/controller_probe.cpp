/*
 * Implements the probe form and its test helpers. Script and Log hand out function-local statics,
 * so each fixture can reset them and the form's handlers and the host's events all land in one
 * ordered log. The constructor chains logging show, hide and destroy handlers and wires the cancel
 * button to set the cancelled result and close. StartWithParameters logs first, then obeys the
 * script, raising or refusing, before it sets the program code and name.
 */
#include "controller_probe.h"

#include "TypInfo.h"

#include <cstdio>

namespace entrytest {

STEWARD_REGISTER_CLASS(TfrmProbe, [](auto&) {});

ProbeScript& Script() {
    static ProbeScript script;
    return script;
}

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

std::string EventText(std::int32_t code) {
    char text[16];
    // Codes are written as upper-case hex after "host:", so 0x110 gives "host:0x110", the form the
    // tests' expected texts use.
    std::snprintf(text, sizeof text, "host:0x%X", static_cast<unsigned>(code));
    return text;
}

TfrmProbe::TfrmProbe(TComponent* owner) : TfrmBaseGene(owner) {
    versionStamp_ = kProbeVersion;
    OnShow = [](TObject*) { Log().push_back("form:show"); };
    OnHide = [](TObject*) { Log().push_back("form:hide"); };
    OnDestroy = [](TObject*) { Log().push_back("form:destroy"); };
    SetName("frmProbe");
    btnCancel_ = dyn<TButton>(FindComponent("btnCancel"));
    btnCancel_->OnClick = [this](TObject*) {
        SetResultCode(kResultCancelled);
        Close();
    };
}

bool TfrmProbe::StartWithParameters(const Variant& params) {
    Log().push_back("form:start");
    if (Script().raiseOnStart)
        throw EConvertError("probe start failed");
    // A refusal from the script returns false even when the base start succeeded, and leaves the
    // program name unset.
    if (!TfrmBaseGene::StartWithParameters(params) || Script().refuseStart)
        return false;
    programCode_ = "PROBE";
    programName_ = kProbeProgramName;
    return true;
}

// Linked into the test program, the probe still stands for a module library; it needs no
// host services and no application server.
bool TfrmProbe::IsLibraryMode() const {
    return true;
}

void TfrmProbe::PrepareStart() {
    programCode_ = "PROBE";
}

bool TfrmProbe::OpenServerConnection() {
    return true;
}

void TfrmProbe::ReceiveHostData(const Variant& payload) {
    if (Script().raiseOnHostData)
        throw EVariantError("probe rejects host data");
    received.push_back(payload);
    TfrmBaseGene::ReceiveHostData(payload);
}

} // namespace entrytest

// TestModC.so: a report module library as small as it can be. Its form takes the program
// code from the library's file name, shows the library's path as its program name, greets
// the host's service object, refuses the user "raise" with an automation error and records
// host data as its outcome.
#include "BaseGene.h"
#include "DLLRPCtrller.h"
#include "TypInfo.h"

#include <QString>
#include <filesystem>

namespace {

class TfrmTestMod : public TfrmBaseGene {
    STEWARD_CLASS(TfrmTestMod, TfrmBaseGene)
    explicit TfrmTestMod(TComponent* owner) : TfrmBaseGene(owner) {
        versionStamp_ = "TESTMOD-1";
        SetName("frmTestMod");
    }

    bool StartWithParameters(const Variant& params) override {
        if (!TfrmBaseGene::StartWithParameters(params))
            return false;
        if (UserID() == "raise")
            throw EOleError("test module refuses user raise");
        programName_ = ModuleFileName();
        try {
            ServiceObject().Call("Started", {UserID()});
        } catch (const EOleError&) {
            // a host service without the greeting (or none at all)
        }
        return true;
    }

protected:
    // The test host's service has no system data and there is no application server: the
    // module only takes its program code ("TestModC.so" is the program "TESTMOD").
    void PrepareStart() override {
        const std::string stem = std::filesystem::path(ModuleFileName()).stem().string();
        programCode_ =
            QString::fromStdString(stem.substr(0, stem.size() - 1)).toUpper().toStdString();
    }
    bool OpenServerConnection() override { return true; }

public:
    void ReceiveHostData(const Variant& payload) override {
        TfrmBaseGene::ReceiveHostData(payload);
        SetResultCode(kResultDone);
        SetResultValue(payload);
    }
};

STEWARD_REGISTER_CLASS(TfrmTestMod, [](auto&) {});

const RegisterModuleForm registerForm(TfrmTestMod::StaticClass());

} // namespace

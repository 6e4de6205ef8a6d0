// A small module form for the controller tests: it records what the controller and the
// host do to it in one shared log, next to the host's events, so a test sees the order.
#pragma once

#include "BaseGene.h"
#include "DLLRPCtrller.h"
#include "StdCtrls.h"

#include <string>
#include <vector>

namespace entrytest {

// What the next probe form does; reset by each test fixture.
struct ProbeScript {
    bool refuseStart = false;
    bool raiseOnStart = false;
    bool raiseOnHostData = false;
};

ProbeScript& Script();
std::vector<std::string>& Log();
std::string EventText(std::int32_t code);

class TfrmProbe : public TfrmBaseGene {
    STEWARD_CLASS(TfrmProbe, TfrmBaseGene)
    explicit TfrmProbe(TComponent* owner);

    bool StartWithParameters(const Variant& params) override;
    void ReceiveHostData(const Variant& payload) override;

    bool IsLibraryMode() const override;
    TButton* CancelButton() const { return btnCancel_; }
    std::vector<Variant> received;

protected:
    void PrepareStart() override;
    bool OpenServerConnection() override;

private:
    TButton* btnCancel_ = nullptr;
};

constexpr const char* kProbeVersion = "991231-1.02.03";
constexpr const char* kProbeProgramName = "Probe program";

} // namespace entrytest

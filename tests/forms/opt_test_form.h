// A small report module form built on the option form, as a module builds it: on its first
// page an expense-code range, a cost attribution, a "whole company" check box and a free
// note; the module's own must-fill list names the range.
#pragma once

#include "BaseOpt.h"
#include "SelectPnl.h"
#include "StdCtrls.h"

#include <string>

namespace opttest {

class TfrmQmeOpt : public TfrmBaseOpt {
    STEWARD_CLASS(TfrmQmeOpt, TfrmBaseOpt)
    explicit TfrmQmeOpt(TComponent* owner);

    TSelectPanel* sp01 = nullptr;
    TComboBox* cboKind = nullptr;
    TCheckBox* chkAll = nullptr;
    TMemo* meNote = nullptr;
    TEdit* edTitle = nullptr;

    // A generation mode the module forces into environment entry 10 after the option form
    // filled it (-1: none), as a faulty module would.
    static inline int forcedMode = -1;
    static inline std::string requiredFields = "sp01";

protected:
    void InitSettings() override;
    bool FillEnvironment(Variant& section, int count) override;
    bool FillDescriptions(Variant& section, int index) override;
    bool FillValues(Variant& section, int index) override;
};

} // namespace opttest

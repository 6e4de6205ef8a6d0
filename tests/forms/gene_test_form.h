// A small report module form, as a module builds on the condition form: on its first page
// two selection panels over the expense codes (a range and a list), a date field, a note,
// a drop-down that ends the page and a grid, each field with the lookup a module gives it.
#pragma once

#include "Grids.h"
#include "Mask.h"
#include "SelectPnl.h"
#include "StdCtrls.h"
#include "form_test_support.h"

#include <functional>
#include <string>

namespace genetest {

inline constexpr const char* kExpenseTable = "IPSMA";
inline constexpr const char* kExpenseQuery = "01";

// Built on the test program's module form, which names the report counter as its server.
class TfrmQmeDemo : public formtest::TfrmQmeTst {
    STEWARD_CLASS(TfrmQmeDemo, formtest::TfrmQmeTst)
    explicit TfrmQmeDemo(TComponent* owner);

    TSelectPanel* sp01 = nullptr; // expense codes, range
    TSelectPanel* sp02 = nullptr; // expense codes, list
    TMaskEdit* edDate = nullptr;  // a date condition
    TComboBox* cboKind = nullptr; // cost attribution
    TMemo* meNote = nullptr;      // a free note
    TStringGrid* sgRates = nullptr;

    // What InitSettings asks for; tests change them before the start.
    static inline std::string requiredFields = "sp01,sp02,edDate;N";
    static inline std::string dateFields = "edDate";
    static inline bool allColumns = false;
    static inline bool useLookupWindow = true;
    // Runs on the next form once it is built, before the controller starts it.
    static inline std::function<void(TfrmQmeDemo*)> prepareNext;
    // A fill that forgets an entry (0: none) or builds a short section, as a faulty module.
    int forgottenDescription = 0;
    bool shortValues = false;
    void SetCounts(int environment, int conditions, int framework) {
        environmentCount_ = environment;
        conditionCount_ = conditions;
        frameworkConditionCount_ = framework;
    }

    void LookupRequested(WORD key, TWinControl* control) override;

protected:
    void InitSettings() override;
    bool FillDescriptions(Variant& section, int index) override;
    bool FillValues(Variant& section, int index) override;
};

} // namespace genetest

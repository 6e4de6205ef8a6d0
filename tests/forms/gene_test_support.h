// The demo module form started as a host starts it (form_test_support.h): the controller
// creates it with the host service object over the generated demo company and the report
// counter in process. The service object is the real one, made in this process so that its
// windows (lookup window, date picker, phrases) and its help viewer can be answered here.
// Dialogs are answered through the platform's modal seam; one nobody expected fails.
#pragma once

#include "DLLRPCtrller.h"
#include "DateUtils.h"
#include "Dispatch.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "WorkCenter.h"
#include "form_test_support.h"
#include "gene_test_form.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace genetest {

using formtest::CompanySql;

// The company's date display (system parameters Sys001 and Sys002).
inline void SetCompanyDateFormat(int code, const std::string& separator) {
    CompanySql("UPDATE KTWSP SET SP003 = '" + std::to_string(code) + "' WHERE SP002 = 'Sys001'");
    CompanySql("UPDATE KTWSP SET SP003 = '" + separator + "' WHERE SP002 = 'Sys002'");
}

// Every dialog the form shows in a scope: its text, answered with a result.
class DialogLog {
public:
    explicit DialogLog(TModalResult answer = mrOk)
        : scope_([this, answer](TCustomForm& form) -> TModalResult {
              auto* label = dyn<TLabel>(form.FindComponent("Message"));
              texts.push_back(label ? label->Caption() : "<" + form.ClassName() + ">");
              return answer;
          }) {}
    std::vector<std::string> texts;

private:
    TModalHandlerScope scope_;
};

// Answers the one modal window of class T with answer(window).
template <class T> class AnswerWindow {
public:
    explicit AnswerWindow(std::function<TModalResult(T&)> answer)
        : scope_([this, answer = std::move(answer)](TCustomForm& form) -> TModalResult {
              ++shown;
              auto* window = dynamic_cast<T*>(&form);
              EXPECT_NE(window, nullptr) << form.ClassName();
              return window ? answer(*window) : mrCancel;
          }) {}
    int shown = 0;

private:
    TModalHandlerScope scope_;
};

class GeneFormTest : public formtest::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        savedFormClass_ = frmBaseGeneClass;
        frmBaseGeneClass = &TfrmQmeDemo::StaticClass();
        service_ = manager_;
        TfrmQmeDemo::requiredFields = "sp01,sp02,edDate;N";
        TfrmQmeDemo::dateFields = "edDate";
        TfrmQmeDemo::allColumns = false;
        TfrmQmeDemo::useLookupWindow = true;
    }
    void TearDown() override {
        // A dialog outside the scopes that expect one is a fault.
        for (const formtest::Dialog& d : dialogs_)
            ADD_FAILURE() << "unexpected dialog: " << d.text;
        FormTest::TearDown();
        frmBaseGeneClass = savedFormClass_;
        SetCompanyDateFormat(1, "/");
    }

    // Starts the demo form through the controller with service (the real one by default),
    // prepare running on the created form before its start, and shows it.
    TfrmQmeDemo* Start(Variant service = Variant(),
                       const std::function<void(TfrmQmeDemo*)>& prepare = nullptr) {
        service_ = VarIsEmpty(service) ? manager_ : service;
        TfrmQmeDemo::prepareNext = prepare;
        EXPECT_EQ(FormTest::Start(), 0) << DialogTexts().size();
        TfrmQmeDemo::prepareNext = nullptr;
        form_ = dynamic_cast<TfrmQmeDemo*>(Form());
        if (!form_)
            return nullptr;
        Controller().SetVisible(1);
        Application->ProcessMessages();
        return form_;
    }
    // The module file the form was started from (this test program).
    std::string ModuleFile() const { return form_ ? form_->ModuleFileName() : std::string(); }

    coretest::TempDir dir_;
    Variant manager_ = Variant(MakeDispatch<TWorkCenterManager>());
    TfrmQmeDemo* form_ = nullptr;
    const TClassInfo* savedFormClass_ = nullptr;
};

} // namespace genetest

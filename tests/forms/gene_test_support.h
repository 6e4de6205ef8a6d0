// The demo module form started as a host starts it: the real host service object over the
// generated demo company, the report counter in this process, a client installation in a
// temporary folder. Dialogs are answered through the platform's modal seam.
#pragma once

#include "../suite/company_test_support.h"
#include "DateUtils.h"
#include "Dispatch.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "WorkCenter.h"
#include "core_test_support.h"
#include "gene_test_form.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace genetest {

[[maybe_unused]] inline const auto* const companyEnvironment =
    ::testing::AddGlobalTestEnvironment(new companytest::DemoCompanyEnvironment);

// Runs one statement on the demo company's database.
inline void CompanySql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(companytest::DemoCompanyEnvironment::File().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The company's date display (system parameters Sys001 and Sys002).
inline void SetCompanyDateFormat(int code, const std::string& separator) {
    CompanySql("UPDATE KTWSP SET SP003 = '" + std::to_string(code) + "' WHERE SP002 = 'Sys001'");
    CompanySql("UPDATE KTWSP SET SP003 = '" + separator + "' WHERE SP002 = 'Sys002'");
}

// Every dialog the form shows: its text, answered with a result.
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

class GeneFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("app/StewardC.ini", "[CodePage]\nUICodePage=936\nDBCodePage=936\n");
        moduleFile_ = dir_.Write("modules/Qmer04C.so", "module");
        TfrmQmeDemo::requiredFields = "sp01,sp02,edDate;N";
        TfrmQmeDemo::dateFields = "edDate";
        TfrmQmeDemo::allColumns = false;
        TfrmQmeDemo::useLookupWindow = true;
    }
    void TearDown() override {
        if (form_)
            form_->Free();
        form_ = nullptr;
        Application->ProcessMessages();
        SetCompanyDateFormat(1, "/");
    }

    // Creates, starts and shows the demo form with service (the real one by default);
    // prepare runs on the created form before the start.
    TfrmQmeDemo* Start(Variant service = Variant(),
                       const std::function<void(TfrmQmeDemo*)>& prepare = nullptr) {
        if (VarIsEmpty(service))
            service = manager_;
        form_ = Create<TfrmQmeDemo>(nullptr);
        form_->OnDestroy = [this](TObject*) { form_ = nullptr; };
        if (prepare)
            prepare(form_);
        form_->SetModuleFileName(moduleFile_);
        form_->SetServiceObject(service);
        EXPECT_TRUE(form_->StartWithParameters(
            VarArrayOf({"796", "SDTest60", "SDTest60", std::int32_t{0}, Variant()})))
            << form_->MessageTexts();
        form_->Show();
        Application->ProcessMessages();
        return form_;
    }

    coretest::TempDir dir_;
    coretest::ScopedEnv serverDb_{"STEWARD_SERVER_DB", (dir_.Path() / "server.db").string()};
    coretest::ScopedEnv lang_{"LANG", "zh_CN.UTF-8"};
    coretest::ScopedRegistry registry_{
        "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + dir_.Path().string() +
        "/app/\n"
        "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
        "Library=ReportCounterS.dll\n"};
    std::string moduleFile_;
    Variant manager_ = Variant(MakeDispatch<TWorkCenterManager>());
    TfrmQmeDemo* form_ = nullptr;
};

} // namespace genetest

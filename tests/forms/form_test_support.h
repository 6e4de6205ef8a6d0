// A report form started as the host starts it: the real controller (GetController,
// CreateForm) makes the module form of this test program, with the real host service
// object "TavrinWorkCenter.Manager" over a generated demo company and the report counter
// "ReportCounterS.dmReportCounter" created in process (local mode). Message dialogs and
// other modal windows are answered through the modal seam and recorded.
//
// A test program that uses it is built with steward_form_test (CMakeLists.txt here): its
// file is named like a module library ("QmeTstC.so"), so the controller hands the form a
// library path and the form derives the program code "QMETST" from it, as a real module.
#pragma once

#include "BaseGene.h"
#include "DLLRPCtrller.h"
#include "Dialogs.h"
#include "Dispatch.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ServerLink.h"
#include "company_test_support.h"
#include "core_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace formtest {

inline constexpr const char* kCompany = "SDTest60";
inline constexpr const char* kUser = "796";
inline constexpr const char* kProgram = "QMETST"; // from the program file "QmeTstC.so"
inline constexpr const char* kProgramName = "测试费用报表";
inline constexpr const char* kProgramEnglish = "Test expense report";
inline constexpr const char* kCounterProgId = "ReportCounterS.dmReportCounter";
inline constexpr const char* kServiceProgId = "TavrinWorkCenter.Manager";

// Runs SQL on the generated company database (rows the tests need beside the demo data).
inline void CompanySql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(companytest::DemoCompanyEnvironment::File().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string reason = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << reason << "\n" << sql;
}

// The demo company once per test program, with the test program's row in ADMMB.
class CompanyEnvironment : public companytest::DemoCompanyEnvironment {
public:
    void SetUp() override {
        DemoCompanyEnvironment::SetUp();
        CompanySql(std::string("INSERT INTO ADMMB (MB001, MB002, MB008, MB009, MB003, MB004, "
                               "MB005, MB006, MB007, MB010) VALUES ('") +
                   kProgram + "', '" + kProgramName + "', '" + kProgramEnglish +
                   "', '測試費用報表', 'QME', 'R', 'Y', 'QmeTstC', 'N', 90)");
    }
};

// What the next test form does beyond the generic form; reset by each fixture.
struct FormScript {
    // The server object the form opens (the option form names the report counter).
    std::string serverName = kCounterProgId;
    std::uint8_t serviceFlags = 0;
};
FormScript& Script();

// The module form of the test program: the generic condition form with the server name
// and service flags an option form sets, and a record of the hooks the framework calls.
class TfrmQmeTst : public TfrmBaseGene {
    STEWARD_CLASS(TfrmQmeTst, TfrmBaseGene)
    explicit TfrmQmeTst(TComponent* owner);

    int setupConnectionCalls = 0;
    int rightsAppliedCalls = 0;
    std::vector<int> commands;

protected:
    void InitSettings() override;
    void SetupConnection(TServerLink* connection) override;
    void RightsApplied() override { ++rightsAppliedCalls; }
    bool RunCommand(int command) override;
};

// A message dialog (or other modal window) as the user saw it.
struct Dialog {
    std::string caption;
    std::string text;
    TMsgDlgType kind = mtCustom;
    std::vector<std::string> buttons; // component names in order: "OK", "Cancel", ...
    std::vector<std::string> captions;
};

// The kind of a message dialog, told by its picture.
TMsgDlgType DialogKind(TCustomForm& dialog);
Dialog ReadDialog(TCustomForm& dialog);

// A client installation: registry naming the client folder and the two service classes,
// StewardC.ini with the code pages and the server information, the server's database.
class Installation {
public:
    explicit Installation(std::string uiCodePage = "936", std::string sysLocale = "zh_CN.UTF-8");
    // Rewrites StewardC.ini; serverInfo is the body of "[Server Information]".
    void WriteClientIni(const std::string& serverInfo);
    // A language file of the client (UTF-8), e.g. WriteLng("CHS", "TfrmBaseGene", "<...>").
    void WriteLng(const std::string& languageCode, const std::string& className,
                  const std::string& body) const {
        dir_.Write("app/MultiLanguage/" + languageCode + "/" + className + ".Lng",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
    }
    std::string Base() const { return dir_.Path().string() + "/app/"; }
    const coretest::TempDir& Dir() const { return dir_; }

private:
    coretest::TempDir dir_;
    std::string uiCodePage_;
    coretest::ScopedEnv lang_;
    coretest::ScopedEnv lcAll_;
    coretest::ScopedEnv serverDb_;
    std::unique_ptr<coretest::ScopedRegistry> registry_;
};

// The default host array: [user, company, database, host window, extra].
inline Variant HostParameters(std::int32_t hostWindow = 0) {
    return VarArrayOf({kUser, kCompany, kCompany, hostWindow, Variant()});
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host's steps: service object into StartValue, CreateForm with params.
    std::int32_t Start(const Variant& params = HostParameters());
    TDLLBaseController& Controller();
    TfrmQmeTst* Form() const;
    // The service object the host created (UserID and DbName put, as the host does).
    Variant& Service() { return service_; }
    // Runs the posted messages (close requests, clicks) as the host's loop would.
    static void ProcessMessages() { Application->ProcessMessages(); }
    // Codes and texts of the recorded dialogs, for short comparisons.
    std::vector<std::string> DialogTexts() const;

    std::unique_ptr<Installation> install_;
    Variant service_;
    std::unique_ptr<TDLLBaseController> controller_;
    std::vector<std::int32_t> events_;
    std::vector<Dialog> dialogs_;
    // How the next modal window is answered; the default takes the dialog's default button.
    std::function<TModalResult(TCustomForm&, const Dialog&)> answer_;
    std::unique_ptr<TModalHandlerScope> modal_;
};

} // namespace formtest

// The job runner's test set-up: a server database in a temporary folder, the test server
// class "TestReport.Class1" registered by ProgID, a clock the test moves, and jobs submitted
// through the report counter as a report form submits them.
#pragma once

#include "DateUtils.h"
#include "JobRunner.h"
#include "ReportCounter.h"
#include "SqliteStore.h"
#include "core_test_support.h"
#include "counter_test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace runnertest {

inline constexpr const char* kRegistry = "[HKEY_CLASSES_ROOT\\TestReport.Class1]\n"
                                         "Library=TestReportServer.dll\n"
                                         "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
                                         "Library=ReportCounterS.dll\n";
inline constexpr const char* kTestClass = "TestReport.Class1";

// A job of the test class; behaviour is "" (a report), "html", "raise", "fail", "hang" or
// "crash" (see test_report_server.cpp).
inline Variant TestJob(Variant parameters, const std::string& behaviour,
                       const std::string& serverClass = kTestClass) {
    parameters[0][8] = Variant::OleStr(serverClass);
    parameters[0][14] = Variant::OleStr(behaviour);
    return parameters;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A clock tests set; starts at 5 March 2004 07:00.
class TestClock {
public:
    TDateTime Get() const { return moment_.load(); }
    void Set(TDateTime moment) { moment_ = moment; }
    std::function<TDateTime()> Function() {
        return [this] { return Get(); };
    }

private:
    std::atomic<TDateTime> moment_{EncodeDate(2004, 3, 5) + EncodeTime(7, 0, 0, 0)};
};

inline TDateTime At(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

} // namespace runnertest

// A small server class library for the job runner tests, "TestReportServer.so" with the
// ProgID "TestReport.Class1": it is given a job's argument array like a program's server
// class and behaves by the job's extension name (argument 1): "raise" raises, "fail" reports
// failure with an error text, "hang" never returns, "crash" dies; anything else writes the
// report (and "html" a web page too). Each report file holds the job number, the sub-job
// number and the condition values, so tests see what the run was given. With
// TEST_REPORT_LEDGER set, every run appends its job number to that file.
#include "Dispatch.h"
#include "SysUtils.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kProgId = "TestReport.Class1";

// Argument array of a report (program type other than "B").
constexpr int kJobNumber = 0;
constexpr int kExtName = 1;
constexpr int kValues = 5;
constexpr int kSubJob = 8;

std::string Describe(const Variant& value) {
    if (!VarIsArray(value)) {
        return VarToStr(value);
    }
    std::string text;
    for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
        text += (text.empty() ? "" : "|") + Describe(value[i]);
    }
    return text;
}

void AppendLedger(const std::string& job) {
    const char* ledger = std::getenv("TEST_REPORT_LEDGER");
    if (!ledger || !*ledger) {
        return;
    }
    const int fd = open(ledger, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        const std::string line = job + "\n";
        [[maybe_unused]] const auto written = write(fd, line.data(), line.size());
        close(fd);
    }
}

class TestReport : public TAutoObject {
public:
    TestReport() : TAutoObject(kProgId) {
        AddProperty(
            "OutputFolder", [this] { return Variant::OleStr(folder_); },
            [this](const Variant& value) { folder_ = value.AsString(); });
        AddMethod("Execute", 1, [this](std::span<Variant> args) { return Execute(args[0]); });
        AddMethod("GetErrorText", 0,
                  [this](std::span<Variant>) { return Variant::OleStr(errorText_); });
    }

private:
    Variant Execute(const Variant& args) {
        const std::string job = VarToStr(args[kJobNumber]);
        const std::string mode = VarToStr(args[kExtName]);
        AppendLedger(job);
        if (mode == "raise") {
            throw EOleError("the report failed: no data for the period");
        }
        if (mode == "fail") {
            errorText_ = "nothing to report";
            return Variant(false);
        }
        if (mode == "hang") {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        if (mode == "crash") {
            std::signal(SIGABRT, SIG_DFL);
            std::abort();
        }
        const std::string subJob = VarToStr(args[kSubJob]);
        std::ofstream(folder_ + "/" + subJob + ".txt") << job << "\n"
                                                       << subJob << "\n"
                                                       << Describe(args[kValues]) << "\n";
        if (mode == "html") {
            std::ofstream(folder_ + "/" + subJob + ".html") << "<html></html>\n";
        }
        return Variant(true);
    }

    std::string folder_;
    std::string errorText_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IDispatch* OleCreateObject(const char* progId) {
    if (LowerAscii(progId) != LowerAscii(kProgId)) {
        return nullptr;
    }
    return MakeDispatch<TestReport>().Detach();
}

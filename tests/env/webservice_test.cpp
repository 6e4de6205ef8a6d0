// CallWebService end to end: the module's call, the outside library CallWebService.so and
// a SOAP service played by a loopback HTTP server.
#include "Dialogs.h"
#include "TypInfo.h"
#include "XmlHelpers.h"
#include "core_test_support.h"
#include "webservice_test_server.h"

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The process environment handed to posix_spawn, so the child inherits the variables set through
// ScopedEnv, including TraceChildVariable.
extern char** environ;

namespace {

using coretest::ScopedEnv;
using coretest::TempDir;
using webtest::HttpRequest;
using webtest::HttpResponse;
using webtest::LoopbackHttpServer;

// SoapHead and SoapTail wrap a body in a SOAP envelope as the loopback service sends it.
constexpr std::string_view SoapHead =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)";
constexpr std::string_view SoapTail = "</soap:Body></soap:Envelope>";

std::string Envelope(const std::string& body) {
    return std::string(SoapHead) + body + std::string(SoapTail);
}

// Only '<' and '&' are turned into entities, which is enough to carry the portal answer as element
// text; the expected answer shows the call restores them.
std::string Escaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        result += c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return result;
}

// Each test gets an empty temporary folder as TMPDIR, so LeftoverFiles can show that the call
// leaves no answer files behind. Proxy variables are cleared and a timeout is set.
class WebServiceTest : public ::testing::Test {
protected:
    // Resets the library name, so a test that points SetWebServiceLibrary at a missing or wrong
    // library does not affect later tests.
    void TearDown() override { SetWebServiceLibrary("CallWebService.dll"); }

    // Answer files left in the temporary folder.
    std::vector<std::string> LeftoverFiles() const {
        std::vector<std::string> names;
        // Lists every entry of the folder, files and subfolders alike.
        for (const auto& entry : std::filesystem::directory_iterator(tmp_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir tmp_;
    // Declared after tmp_ because members initialise in declaration order: the folder must exist
    // before its path is exported.
    ScopedEnv tmpdir_{"TMPDIR", tmp_.Path().string()};
    // The loopback service must be reached directly whatever proxy the machine uses.
    ScopedEnv httpProxy_{"http_proxy", std::nullopt};
    ScopedEnv allProxy_{"ALL_PROXY", std::nullopt};
    ScopedEnv allProxyLower_{"all_proxy", std::nullopt};
    // A generous timeout keeps a slow loopback answer from failing the tests; the timeout test
    // lowers it to 300.
    ScopedEnv timeout_{"STEWARD_WEBSERVICE_TIMEOUT_MS", "10000"};
};

// The portal answer mixes "\n" and "\r\n". The expected answer ends every line, including the
// last, with "\r\n" and must still parse as XML. The request's "&" and non-ASCII text must arrive
// unchanged as the method element's text.
TEST_F(WebServiceTest, TheRequestTravelsInAnEnvelopeAndTheResultComesBackByLines) {
    const std::string portalAnswer = "<Response>\n<Status code=\"0\" Description=\"成功\"/>\r\n"
                                     "<Record><Field name=\"Id\" value=\"u1\"/></Record>\n"
                                     "</Response>";
    LoopbackHttpServer server([&](const HttpRequest&) {
        return HttpResponse("200 OK", Envelope("<PORTAL.getAllUserResponse>"
                                               "<PORTAL.getAllUserResult>" +
                                               Escaped(portalAnswer) +
                                               "</PORTAL.getAllUserResult>"
                                               "</PORTAL.getAllUserResponse>"));
    });
    const std::string request = "<?xml version=\"1.0\"?>\r\n<Request a=\"1\">R&D 中文</Request>";

    const std::string answer = CallWebService(server.Url("/portal"), "PORTAL.getAllUser", request);

    EXPECT_EQ(answer, "<Response>\r\n<Status code=\"0\" Description=\"成功\"/>\r\n"
                      "<Record><Field name=\"Id\" value=\"u1\"/></Record>\r\n"
                      "</Response>\r\n");
    const TXmlDocument parsed = ParseXmlText(answer);
    EXPECT_EQ(GetAttr(ChildNode(parsed.DocumentElement(), "Status", false), "Description"), "成功");

    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The call posts to the address's path, names the method in quotes in SOAPAction, and declares
    // UTF-8 XML.
    EXPECT_TRUE(requests[0].head.starts_with("POST /portal HTTP/1.1\r\n")) << requests[0].head;
    EXPECT_EQ(requests[0].Header("SOAPAction"), "\"PORTAL.getAllUser\"");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml; charset=utf-8");
    const TXmlDocument envelope = LoadXmlText(requests[0].body);
    // local-name() matches the envelope and body whatever their namespace prefix. The method
    // element itself must carry the method name exactly, without a prefix.
    const TXmlNode method = envelope.SelectSingleNode(
        "/*[local-name()='Envelope']/*[local-name()='Body']/PORTAL.getAllUser");
    ASSERT_TRUE(method) << requests[0].body;
    EXPECT_EQ(method.Text(), request);
    // No answer file may remain even after a successful call.
    EXPECT_TRUE(LeftoverFiles().empty());
}

// The table shows the order used to find the answer: the element ending in "Result", else the
// response's first child, else the response's own text. Each line comes back ended by "\r\n", and
// an empty result stays "". Unprefixed Envelope and Body names are accepted. A fault, an error
// status, a redirect, non-XML, a non-envelope, an empty body or a missing body all raise
// EInOutError.
TEST_F(WebServiceTest, OnlyAResultFromASuccessfulEnvelopeCountsAsAnAnswer) {
    struct Case {
        std::string name, status, body;
        std::optional<std::string> answer; // nothing: no answer, the call raises
    };
    const std::vector<Case> cases{
        {"result element", "200 OK",
         Envelope("<m:GetResponse xmlns:m=\"urn:x\"><m:GetResult>a\nb</m:GetResult>"
                  "</m:GetResponse>"),
         "a\r\nb\r\n"},
        {"result after other elements", "200 OK",
         Envelope("<GetResponse><Note>n</Note><GetResult>r</GetResult></GetResponse>"), "r\r\n"},
        {"first child of the response", "200 OK",
         Envelope("<GetResponse><return>first</return><other>x</other></GetResponse>"),
         "first\r\n"},
        {"text of the response itself", "200 OK", Envelope("<GetResponse>only</GetResponse>"),
         "only\r\n"},
        {"empty result", "200 OK", Envelope("<GetResponse><GetResult/></GetResponse>"), ""},
        {"declared in another encoding", "200 OK",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
         "<Envelope><Body><R><GetResult>\xD6\xD0\xCE\xC4</GetResult></R></Body></Envelope>",
         "中文\r\n"},
        {"fault", "200 OK", Envelope("<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault>"),
         std::nullopt},
        {"server error", "500 Internal Server Error",
         Envelope("<GetResponse><GetResult>x</GetResult></GetResponse>"), std::nullopt},
        {"redirect", "302 Found", "", std::nullopt},
        {"not XML", "200 OK", "plain text", std::nullopt},
        {"not an envelope", "200 OK", "<GetResult>x</GetResult>", std::nullopt},
        {"empty body", "200 OK", "", std::nullopt},
        {"envelope without body", "200 OK", "<Envelope><Header/></Envelope>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so Requests() holds only this case's traffic: exactly one
        // request, never a retry.
        LoopbackHttpServer server(
            [&](const HttpRequest&) { return HttpResponse(c.status, c.body); });
        if (c.answer) {
            EXPECT_EQ(CallWebService(server.Url(), "Get", "q"), *c.answer);
        } else {
            EXPECT_THROW(CallWebService(server.Url(), "Get", "q"), EInOutError);
        }
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_TRUE(LeftoverFiles().empty());
    }
}

TEST_F(WebServiceTest, AServiceThatNeverAnswersTimesOut) {
    ScopedEnv shortTimeout("STEWARD_WEBSERVICE_TIMEOUT_MS", "300");
    // The handler returns nothing, so the server keeps the connection open without answering. With
    // the timeout lowered to 300, the call must raise well within 5 s.
    LoopbackHttpServer server([](const HttpRequest&) { return std::optional<std::string>(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(CallWebService(server.Url(), "Get", "q"), EInOutError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(WebServiceTest, ARefusedConnectionGivesNoAnswer) {
    // The port stays bound but not listening, so the connection is refused at once instead of
    // waiting for a timeout.
    const webtest::RefusingLoopbackPort refusing;
    const std::string address = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/service";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(CallWebService(address, "Get", "q"), EInOutError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(LeftoverFiles().empty());
}

// Each of these must be refused before anything is sent: a method name with a blank, a prefix, or
// no text; a request with a control character or bytes that are not UTF-8; and a non-http or empty
// address. Each raises EInOutError, and the server records no request.
TEST_F(WebServiceTest, CallsTheLibraryRefusesAreNeverSent) {
    LoopbackHttpServer server([](const HttpRequest&) {
        return HttpResponse("200 OK", Envelope("<R><GetResult>x</GetResult></R>"));
    });
    struct Case {
        std::string name, address, method, request;
    };
    const std::vector<Case> cases{
        {"method with a blank", server.Url(), "Get All", "q"},
        {"method with a prefix", server.Url(), "m:Get", "q"},
        {"empty method", server.Url(), "", "q"},
        {"control character in the request", server.Url(), "Get", "a\x01z"},
        {"request that is not UTF-8", server.Url(), "Get", "\xD6\xD0"},
        {"file address", "file:///etc/passwd", "Get", "q"},
        {"empty address", "", "Get", "q"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(CallWebService(c.address, c.method, c.request), EInOutError) << c.name;
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(LeftoverFiles().empty());
}

// A library file that does not exist, and a real library lacking the function, both make
// CallWebService return "" instead of raising.
TEST_F(WebServiceTest, WithoutTheLibraryOrItsFunctionTheAnswerIsEmpty) {
    const std::vector<std::string> libraries{
        tmp_.Path().string() + "/CallWebService.dll",
        (coretest::BinDir() / "libstewardvcl.so").string(),
    };
    for (const std::string& library : libraries) {
        SetWebServiceLibrary(library);
        EXPECT_EQ(CallWebService("http://127.0.0.1:1/", "Get", "q"), "") << library;
    }
    EXPECT_TRUE(LeftoverFiles().empty());
}

// ---- Trace pause ----------------------------------------------------------------------------

constexpr const char* TraceChildVariable = "STEWARD_TRACE_PAUSE_RESULT";

// Runs this test program again with extra arguments; the child writes what it saw into a file.
std::string RunChild(const std::vector<std::string>& extraArguments, const std::string& result) {
    // The child runs only the test that started it.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The child is this same test binary, filtered to the current test so that only it runs again
    // in child mode. Extra arguments come last, where the pause looks for its trailing "T".
    std::vector<std::string> arguments{"/proc/self/exe",
                                       "--gtest_filter=" + std::string(test->test_suite_name()) +
                                           "." + test->name()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay alive and unchanged until
    // posix_spawn has used them.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Removing an old result means a child that dies before writing yields "", not an answer left
    // from an earlier run.
    std::filesystem::remove(result);
    // Setting the variable in this process puts it into the environ passed to the child, and its
    // presence is what switches the child into child mode.
    ScopedEnv childMode(TraceChildVariable, result);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        return "<spawn failed>";
    }
    int status = 0;
    // The exit status is not examined; the result file alone reports what the child saw.
    waitpid(child, &status, 0);
    std::ifstream in(result);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process's arguments are fixed at start, so each variant runs in a fresh child. A last argument
// of "T" or "t" makes the call pause before reaching the library and show this message to the
// handler. "T" followed by another argument, or no argument at all, gives no pause.
TEST(WebServiceTracePause, ALastArgumentTPausesBeforeTheCall) {
    if (const char* result = std::getenv(TraceChildVariable)) {
        // The child: record what the pause handler is shown.
        std::string seen = "no pause";
        SetTracePauseHandler([&](const std::string& message) { seen = "pause: " + message; });
        SetWebServiceLibrary("/nonexistent/CallWebService.dll");
        CallWebService("http://127.0.0.1:1/", "Get", "q");
        std::ofstream(result) << seen;
        return;
    }
    TempDir dir;
    const std::string result = (dir.Path() / "result.txt").string();
    EXPECT_EQ(RunChild({"T"}, result),
              "pause: 跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    EXPECT_EQ(RunChild({"t"}, result),
              "pause: 跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    EXPECT_EQ(RunChild({"T", "x"}, result), "no pause");
    EXPECT_EQ(RunChild({}, result), "no pause");
}

// Here the test installs no pause handler, and a QApplication exists. The message then appears in
// a dialog, which TModalHandlerScope answers with mrOk after reading the caption of the "Message"
// component.
TEST(WebServiceTracePause, ByDefaultAWindowedProgramShowsAMessageDialog) {
    if (const char* result = std::getenv(TraceChildVariable)) {
        // The child: a windowed program; the dialog is answered through the modal seam.
        int argc = 1;
        char name[] = "child";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        std::string seen = "no dialog";
        TModalHandlerScope answer([&](TCustomForm& form) -> TModalResult {
            seen = "dialog: " + GetStrPropByName(form.FindComponent("Message"), "Caption");
            return mrOk;
        });
        SetWebServiceLibrary("/nonexistent/CallWebService.dll");
        CallWebService("http://127.0.0.1:1/", "Get", "q");
        std::ofstream(result) << seen;
        return;
    }
    TempDir dir;
    const std::string result = (dir.Path() / "result.txt").string();
    EXPECT_EQ(RunChild({"T"}, result),
              "dialog: 跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
}

// With the handler cleared, the call must still return instead of waiting. The previous handler
// and the default library name are restored for later tests.
TEST(WebServiceTracePause, WithoutAHandlerThePauseDoesNotBlock) {
    const TracePauseHandler previous = SetTracePauseHandler(nullptr);
    SetWebServiceLibrary("/nonexistent/CallWebService.dll");
    EXPECT_EQ(CallWebService("http://127.0.0.1:1/", "Get", "q"), "");
    SetWebServiceLibrary("CallWebService.dll");
    SetTracePauseHandler(previous);
}

} // namespace

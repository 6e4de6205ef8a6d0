// The condition form from the host's first call to the window on screen: GetController,
// CreateForm with the host's service object over the demo company (system parameters,
// program row, report counter created in process) and SetVisible, then FreeForm. Beside it,
// in the same run, a bare Qt window with the same widgets built and shown.
//
// The program is its own module: it is named "QmeBenC.so" like a module library, so the
// controller gives the form a library path and the form takes the program code QMEBEN.
#include "BaseGene.h"
#include "DLLRPCtrller.h"
#include "DemoCompany.h"
#include "Dispatch.h"
#include "Forms.h"
#include "Registry.h"
#include "ServerLink.h"
#include "TypInfo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 30;
constexpr const char* kCounter = "ReportCounterS.dmReportCounter";

class TfrmQmeBen : public TfrmBaseGene {
    STEWARD_CLASS(TfrmQmeBen, TfrmBaseGene)
    explicit TfrmQmeBen(TComponent* owner) : TfrmBaseGene(owner) { SetName("frmQmeBen"); }

protected:
    void SetupConnection(TServerLink* connection) override { connection->SetServerName(kCounter); }
};
STEWARD_REGISTER_CLASS(TfrmQmeBen, [](auto&) {});
const RegisterModuleForm registerForm(TfrmQmeBen::StaticClass());

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A client installation and the demo company in a temporary folder.
std::filesystem::path Install() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("bench-basegene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string app = (dir / "app").string() + "/";
    Write(dir / "app/StewardC.ini", "[CodePage]\nUICodePage=936\nDBCodePage=936\n"
                                    "[Server Information]\nComputerName=127.0.0.1\n");
    Write(dir / "registry.ini",
          "[HKEY_LOCAL_MACHINE\\Software\\KTW\\Steward]\nClientPath=" + app +
              "\n[HKEY_CLASSES_ROOT\\TavrinWorkCenter.Manager]\nLibrary=TavrinWorkCenter.dll\n"
              "[HKEY_CLASSES_ROOT\\" +
              kCounter + "]\nLibrary=ReportCounterS.dll\n");
    setenv("STEWARD_REGISTRY", (dir / "registry.ini").c_str(), 1);
    setenv("STEWARD_COMPANY_DIR", (dir / "company").c_str(), 1);
    setenv("STEWARD_SERVER_DB", (dir / "server.db").c_str(), 1);
    setenv("LANG", "zh_CN.UTF-8", 1);
    ReloadRegistry();
    TDemoOptions options;
    options.entries = 20000;
    GenerateDemoCompany(dir / "company", options);
    return dir;
}

// Where a host round spends its time: creating and starting, then showing.
double startMs = 0;
double showMs = 0;

// One host round: controller, start, show; then free. Returns the time to the shown form.
double HostRound(const Variant& service) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TDLLBaseController> controller(GetController());
    controller->StartValue = service;
    if (controller->CreateForm(VarArrayOf({"796", "SDTest60", "SDTest60", 0, Variant()})) != 0) {
        std::fprintf(stderr, "the form did not start\n");
        std::exit(1);
    }
    const auto started = std::chrono::steady_clock::now();
    controller->SetVisible(1);
    Application->ProcessMessages();
    const auto shown = std::chrono::steady_clock::now();
    startMs += Ms(started - start);
    showMs += Ms(shown - started);
    const double ms = Ms(shown - start);
    controller->FreeForm();
    Application->ProcessMessages();
    return ms;
}

// The same window in bare Qt: scheme panel, splitter, two pages, date row, button panel.
double BareRound() {
    const auto start = std::chrono::steady_clock::now();
    auto* window = new QWidget(nullptr, Qt::Window);
    window->resize(509, 355);
    window->setWindowTitle(QStringLiteral("测试费用报表[SDTest60 演示公司]"));
    auto* outer = new QVBoxLayout(window);
    auto* splitter = new QSplitter(window);
    auto* schemes = new QWidget(splitter);
    schemes->setFixedWidth(151);
    auto* schemeLayout = new QVBoxLayout(schemes);
    schemeLayout->addWidget(new QLabel(QStringLiteral("条件方案"), schemes));
    auto* tools = new QToolBar(schemes);
    for (int i = 0; i < 4; ++i)
        tools->addWidget(new QToolButton(tools));
    schemeLayout->addWidget(tools);
    schemeLayout->addWidget(new QListWidget(schemes));
    auto* pages = new QTabWidget(splitter);
    pages->addTab(new QWidget(pages), QStringLiteral("基本选项"));
    auto* system = new QWidget(pages);
    auto* row = new QHBoxLayout(system);
    row->addWidget(new QLabel(QStringLiteral("制表日期"), system));
    auto* date = new QLineEdit(system);
    date->setInputMask("9999/99/99;_");
    row->addWidget(date);
    row->addWidget(new QToolButton(system));
    pages->addTab(system, QStringLiteral("系统选项"));
    outer->addWidget(splitter);
    auto* buttons = new QWidget(window);
    buttons->setFixedHeight(43);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->addStretch();
    buttonRow->addWidget(new QPushButton(QStringLiteral("确定"), buttons));
    buttonRow->addWidget(new QPushButton(QStringLiteral("取消"), buttons));
    outer->addWidget(buttons);
    window->show();
    QCoreApplication::processEvents();
    const double ms = Ms(std::chrono::steady_clock::now() - start);
    delete window;
    QCoreApplication::processEvents();
    return ms;
}

struct Figures {
    double first = 0, median = 0, mean = 0;
};

template <class F> Figures Measure(F round) {
    Figures f;
    f.first = round();
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i)
        times.push_back(round());
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    for (double t : times)
        f.mean += t / kRounds;
    return f;
}

} // namespace

int main() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says for every bare splitter window that it keeps no size hints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const auto dir = Install();
    Application->Initialize();
    // The host holds its service object before it opens any program.
    Variant service = CreateOleObject("TavrinWorkCenter.Manager");
    service.Put("UserID", "796");
    service.Put("DbName", "SDTest60");

    const Figures bare = Measure(BareRound);
    const Figures form = Measure([&service] { return HostRound(service); });
    std::printf("condition form, GetController to shown (local mode, demo company), %d rounds\n",
                kRounds);
    std::printf("                      first      median     mean\n");
    std::printf("  bare Qt window   %8.2f ms %8.2f ms %8.2f ms\n", bare.first, bare.median,
                bare.mean);
    std::printf("  condition form   %8.2f ms %8.2f ms %8.2f ms\n", form.first, form.median,
                form.mean);
    std::printf("  ratio (median)   %8.2fx (goal: at most 2x)\n", form.median / bare.median);
    std::printf("  form, mean of all rounds: created and started %.2f ms, shown %.2f ms\n",
                startMs / (kRounds + 1), showMs / (kRounds + 1));
    service.Clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}

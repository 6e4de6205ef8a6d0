// The service object's lookup window over 100,000 expense entries: from the F2GetData call
// to the first rows painted (offscreen), beside a bare QTableView on the same paged query
// and a bare QTableView holding every row, measured in the same run.
//   bench-lookup [--entries N] [--runs N] [--screenshot FILE]
#include "DemoCompany.h"
#include "LookupDialog.h"
#include "NumText.h"
#include "WorkCenter.h"

#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
    double best = 0;
    double median = 0;
};

Figures Measure(int runs, const std::function<double()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(once());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

Variant Request() {
    return VarArrayOf({"IPSTB", "01", VarArrayOf({}), false, "", "SDTest60", "SDTest60",
                       std::int32_t{0}, std::int32_t{1}, false, std::int32_t{3}, "", "", "", "",
                       true, true, Variant(), "796"});
}

// The lookup window, end to end through the service object and the modal seam; the
// painted window is saved when a file is named.
double LookupWindowOnce(const Variant& f2, const std::string& screenshot = "") {
    Clock::time_point painted;
    const Clock::time_point start = Clock::now();
    TModalHandlerScope answer([&](TCustomForm& form) -> TModalResult {
        const QPixmap picture = form.Widget()->grab(); // paints the window with its first rows
        painted = Clock::now();
        if (!screenshot.empty()) {
            picture.save(QString::fromStdString(screenshot));
        }
        return mrCancel;
    });
    f2.Call("F2GetData", {Request()});
    return Ms(start, painted);
}

// A bare table view on the same paged model.
double BarePagedOnce(const std::filesystem::path& db) {
    const Clock::time_point start = Clock::now();
    const TNamedQuery& query = *FindNamedQuery("IPSTB", "01");
    TLookupModel model(db, query, {}, {}, ColumnHeaders(query, true, "CHS"));
    model.fetchMore(QModelIndex()); // the first page, as the window fetches it
    QTableView view;
    view.resize(660, 360);
    view.setModel(&model);
    view.show();
    view.grab();
    return Ms(start, Clock::now());
}

// A bare table view holding every row of the query, as a naive window would.
double BareAllRowsOnce(const std::filesystem::path& db) {
    const Clock::time_point start = Clock::now();
    const TNamedQuery& query = *FindNamedQuery("IPSTB", "01");
    const auto headers = ColumnHeaders(query, true, "CHS");
    TCompanyDb company(db, TCompanyDb::Mode::ReadOnly);
    const TBuiltQuery built = BuildNamedSelect(query, true, {}, TKeyMatch::SkipEmpty, {}, "", 0);
    auto statement = company.Prepare(built.sql);
    QStandardItemModel model(0, static_cast<int>(headers.size()));
    while (statement.Step()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < statement.ColumnCount(); ++c) {
            row.append(new QStandardItem(QString::fromStdString(statement.Text(c))));
        }
        model.appendRow(row);
    }
    QTableView view;
    view.resize(660, 360);
    view.setModel(&model);
    view.show();
    view.grab();
    return Ms(start, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 100000;
    int runs = 10;
    std::string screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") {
            screenshot = argv[i + 1];
            continue;
        }
        const auto value = TextToInt64(argv[i + 1]);
        if (!value || *value <= 0) {
            std::fprintf(stderr,
                         "usage: bench-lookup [--entries N] [--runs N] [--screenshot FILE]\n");
            return 2;
        }
        if (arg == "--entries") {
            entries = *value;
        } else if (arg == "--runs") {
            runs = static_cast<int>(*value);
        }
    }
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench-lookup-" + std::to_string(getpid()));
    setenv("STEWARD_COMPANY_DIR", dir.c_str(), 1);
    TDemoOptions options;
    options.entries = entries;
    const Clock::time_point generating = Clock::now();
    const TDemoSummary company = GenerateDemoCompany(dir, options);
    std::printf("demo company: %lld entries generated in %.0f ms\n",
                static_cast<long long>(company.entries), Ms(generating, Clock::now()));

    Application->Initialize();
    const Variant f2 = Variant(MakeDispatch<TWorkCenterManager>()).Get("Com_F2Window");
    LookupWindowOnce(f2, screenshot); // warm-up: fonts, styles, page cache
    const Figures window = Measure(runs, [&] { return LookupWindowOnce(f2); });
    const Figures paged = Measure(runs, [&] { return BarePagedOnce(company.file); });
    const Figures all =
        Measure(std::max(1, runs / 5), [&] { return BareAllRowsOnce(company.file); });
    std::printf("open to first rows painted, %lld entries (best / median of %d runs):\n",
                static_cast<long long>(company.entries), runs);
    std::printf("  F2GetData lookup window     %8.1f ms / %8.1f ms   (goal <= 150 ms)\n",
                window.best, window.median);
    std::printf("  bare QTableView, paged      %8.1f ms / %8.1f ms\n", paged.best, paged.median);
    std::printf("  bare QTableView, all rows   %8.1f ms / %8.1f ms\n", all.best, all.median);
    std::filesystem::remove_all(dir);
    return window.median <= 150.0 ? 0 : 1;
}

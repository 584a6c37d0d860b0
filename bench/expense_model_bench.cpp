// The expense model over a generated 100k-row expenses.csv: its load with
// normalisation against the store's read_csv of the same file (target <= 3x),
// and a combined filter change shown in the transaction table, repainted
// offscreen (target <= 50 ms). Then the user's path in the main window: the
// first switch to the page (shown, painted, its rows and statistics applied)
// and the summary tab's first opening, each
// against the same path over an empty folder: the longest the window's thread
// is held at once (targets 150 and 200 ms) and the time to the complete view.
#include "core/store/data_manager.h"
#include "expense_file_generator.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_read_ahead.h"
#include "modules/expenses/widgets/expense_summary_widget.h"
#include "modules/expenses/widgets/expense_table_widget.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"

#include "shell/application_startup.h"
#include "shell/main_window.h"

#include <QDateEdit>
#include <QSpinBox>
#include <QSettings>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace kestrova;
using namespace kestrova::expenses;

namespace {

constexpr int kRows = 100000;

struct BenchData {
    QTemporaryDir dir;
    std::unique_ptr<DataManager> store;
    BenchData()
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/expenses"));
        bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), kRows);
        store = std::make_unique<DataManager>(data);
    }
};

BenchData& bench_data()
{
    static BenchData data;
    return data;
}

void BM_StoreReadCsv(benchmark::State& state)
{
    DataManager& store = *bench_data().store;
    for (auto _ : state) {
        const Table table = store.read_csv(QStringLiteral("expenses"), QStringLiteral("expenses.csv"));
        benchmark::DoNotOptimize(table.row_count());
    }
}

void BM_ModelLoad(benchmark::State& state)
{
    ExpenseDataModel model(bench_data().store.get());
    for (auto _ : state) {
        model.invalidate_cache();
        const Table table = model.get_all_expenses();
        if (table.row_count() != kRows)
            state.SkipWithError("rows lost in normalisation");
    }
}

// Two combined filters (category, amount range, date range, types), taken in
// turn, each followed by the table's refill and a synchronous repaint.
void BM_FilterChangeShownInTable(benchmark::State& state)
{
    ExpenseDataModel model(bench_data().store.get());
    ExpenseTableWidget table;
    table.resize(1200, 700);
    table.show();
    ExpenseFilters filters[2];
    filters[0].categories = QStringList{QStringLiteral("Food"), QStringLiteral("Bills")};
    filters[0].amount_range = AmountRange{100.0, 3000.0};
    filters[0].date_filter = DateRange{QStringLiteral("range"), QDate(2023, 3, 1), QDate(2024, 10, 31)};
    filters[0].transaction_types = QStringList{QStringLiteral("Expense")};
    filters[1] = filters[0];
    filters[1].categories = QStringList{QStringLiteral("Shopping")};
    filters[1].sub_categories = QStringList{QStringLiteral("Electronics")};
    filters[1].amount_range = AmountRange{50.0, std::nullopt};
    model.processed_snapshot(); // the page has its table loaded before the user filters
    int turn = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        const auto snapshot = model.processed_snapshot();
        std::vector<qsizetype> rows = matching_rows(snapshot->index, filters[turn++ % 2], model.today());
        LimitedRows limited = newest_rows(snapshot->index, std::move(rows), 5000);
        table.show_rows(snapshot, std::move(limited.rows));
        table.viewport()->repaint();
        shown = table.model()->rowCount();
    }
    state.counters["rows_shown"] = double(shown);
}

// The summary tab's redraw (cards, charts, data table) over every row of the file.
void BM_SummaryRedraw(benchmark::State& state)
{
    ExpenseSummaryWidget summary(bench_data().store.get(), AppConfig{});
    QCoreApplication::processEvents();
    summary.from_edit()->setDate(QDate(2020, 1, 1));
    summary.max_spin()->setValue(999999);
    summary.refresh_data();
    for (auto _ : state)
        summary.apply_filters();
}

// The same with the re-read of the file, as the 60 s refresh does it.
void BM_SummaryRefreshWithLoad(benchmark::State& state)
{
    ExpenseSummaryWidget summary(bench_data().store.get(), AppConfig{});
    QCoreApplication::processEvents();
    summary.from_edit()->setDate(QDate(2020, 1, 1));
    summary.max_spin()->setValue(999999);
    for (auto _ : state) {
        summary.expense_model()->invalidate_cache();
        summary.refresh_data();
    }
}

// The whole page built over the file, against the page over an empty folder.
void BM_PageBuild(benchmark::State& state)
{
    static QTemporaryDir empty_dir;
    static DataManager empty_store(empty_dir.filePath(QStringLiteral("data")));
    DataManager* store = state.range(0) ? bench_data().store.get() : &empty_store;
    for (auto _ : state) {
        ExpenseTrackerWidget page(store, AppConfig{});
        benchmark::DoNotOptimize(page.expense_table());
        state.PauseTiming(); // the rows load after the first paint: not part of the build
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The page's first load (table, filter lists, then the statistics from a worker) when it is first shown.
void BM_PageFirstLoad(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ExpenseTrackerWidget page(bench_data().store.get(), AppConfig{});
        page.show();
        state.ResumeTiming();
        while (!page.is_loaded())
            QCoreApplication::processEvents();
    }
}

// The same as the window does it: the page built after the first paint with
// its file read ahead on a worker, opened once that read is done.
void BM_PageFirstLoadAfterReadAhead(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ExpenseTrackerWidget page(bench_data().store.get(), AppConfig{});
        read_expenses_ahead(bench_data().store.get(), &page).wait();
        page.show();
        state.ResumeTiming();
        while (!page.is_loaded())
            QCoreApplication::processEvents();
    }
}

// One pass of the event loop, in milliseconds.
double timed_pass()
{
    QElapsedTimer pass;
    pass.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return double(pass.nsecsElapsed()) / 1e6;
}

// The window's thread as the user meets it: every pass of its event loop
// timed from `act` until `done` holds; the longest pass is the longest the
// window cannot answer, the span is the time to the complete view.
struct PathTimes {
    double longest_ms = 0;
    double complete_ms = 0;
};

PathTimes watch_path(const std::function<void()>& act, const std::function<bool()>& done)
{
    PathTimes times;
    QElapsedTimer span;
    span.start();
    QTimer::singleShot(0, act); // as a click arrives: an event of its own
    bool acted = false;
    QTimer::singleShot(0, [&acted] { acted = true; });
    do
        times.longest_ms = std::max(times.longest_ms, timed_pass());
    while (!acted || !done());
    // The pass that paints what the last step applied.
    times.longest_ms = std::max(times.longest_ms, timed_pass());
    times.complete_ms = double(span.nsecsElapsed()) / 1e6;
    return times;
}

// The longest pass of the event loop within `ms`.
double longest_pass_within(int ms)
{
    double longest = 0;
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < ms)
        longest = std::max(longest, timed_pass());
    return longest;
}

// The application's main window over a store (its dark sheet, every page),
// shown, with the expense page built after the first paint and its file read
// ahead on a worker, as at start; the user then switches to the page.
struct PathWindow {
    QTemporaryDir settings;
    std::unique_ptr<MainWindow> window;
    ExpenseTrackerWidget* page = nullptr;
    explicit PathWindow(DataManager* store)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.filePath(QStringLiteral("settings")));
        ShellFactories factories;
        factories.sync_engine = [](DataManager*) { return std::shared_ptr<FirebaseSyncEngine>(); };
        window = std::make_unique<MainWindow>(store, AppConfig{}, std::move(factories));
        window->resize(1400, 900);
        window->show();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents();
        while (window->page_waiting(QStringLiteral("expenses")))
            QCoreApplication::processEvents();
        page = qobject_cast<ExpenseTrackerWidget*>(window->module_widget(QStringLiteral("expenses")));
        // The start's own work (the other pages, the home page's figures, the read ahead) is done.
        longest_pass_within(1500);
        QThreadPool::globalInstance()->waitForDone();
        longest_pass_within(500);
    }
    void open_page() { window->switch_module(QStringLiteral("expenses")); }
};

DataManager* path_store(bool with_rows)
{
    static QTemporaryDir empty_dir;
    static DataManager empty_store(empty_dir.filePath(QStringLiteral("data")));
    return with_rows ? bench_data().store.get() : &empty_store;
}

void report_path(benchmark::State& state, const std::vector<PathTimes>& runs)
{
    std::vector<double> longest, complete;
    for (const PathTimes& t : runs) {
        longest.push_back(t.longest_ms);
        complete.push_back(t.complete_ms);
    }
    std::sort(longest.begin(), longest.end());
    std::sort(complete.begin(), complete.end());
    state.counters["longest_block_ms"] = longest[longest.size() / 2];
    state.counters["complete_ms"] = complete[complete.size() / 2];
}

// The first switch to the expense page, from the click to the page complete.
void BM_FirstSwitchToPage(benchmark::State& state)
{
    std::vector<PathTimes> runs;
    std::vector<double> idle; // the longest pass afterwards, while the page stands: the summary made ahead
    for (auto _ : state) {
        state.PauseTiming();
        PathWindow host(path_store(state.range(0)));
        state.ResumeTiming();
        const PathTimes times = watch_path([&host] { host.open_page(); },
                                           [&host] { return host.page->is_loaded(); });
        state.SetIterationTime(times.complete_ms / 1000.0);
        runs.push_back(times);
        state.PauseTiming();
        idle.push_back(longest_pass_within(ExpenseTrackerWidget::kSummaryPrepareDelayMs + 500));
        state.ResumeTiming();
    }
    report_path(state, runs);
    std::sort(idle.begin(), idle.end());
    state.counters["idle_block_ms"] = idle[idle.size() / 2];
}

// The summary tab first opened on the loaded page, until its delayed second
// application (500 ms after the first) is done too.
void BM_FirstSummaryOpen(benchmark::State& state)
{
    std::vector<PathTimes> runs;
    for (auto _ : state) {
        state.PauseTiming();
        PathWindow host(path_store(state.range(0)));
        host.open_page();
        while (!host.page->is_loaded())
            QCoreApplication::processEvents();
        // The user reads the page a moment before opening the tab (the summary is made meanwhile).
        longest_pass_within(ExpenseTrackerWidget::kSummaryPrepareDelayMs + 500);
        state.ResumeTiming();
        bool first_shown = false;
        double first_ms = 0;
        QElapsedTimer span;
        span.start();
        const PathTimes times = watch_path([&host] { host.page->tab_widget()->setCurrentIndex(1); },
                                           [&] {
                                               if (host.page->tab_widget()->currentIndex() != 1)
                                                   return false;
                                               ExpenseSummaryWidget* summary = host.page->summary_widget();
                                               if (!first_shown && summary && summary->is_loaded()) {
                                                   first_shown = true;
                                                   first_ms = double(span.nsecsElapsed()) / 1e6;
                                               }
                                               return first_shown && !summary->filter_timer()->isActive();
                                           });
        state.SetIterationTime(first_ms / 1000.0);
        runs.push_back({times.longest_ms, first_ms});
    }
    report_path(state, runs);
}

BENCHMARK(BM_FirstSwitchToPage)->Arg(0)->Arg(1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSummaryOpen)->Arg(0)->Arg(1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstLoadAfterReadAhead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PageFirstLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SummaryRedraw)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SummaryRefreshWithLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PageBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StoreReadCsv)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FilterChangeShownInTable)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each run's mean real time so main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            ms[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters)
                counters[name + ":" + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
    std::map<std::string, double> counters;
};

void print_path(const RatioReporter& reporter, const char* what, const std::string& name, double target)
{
    const auto value = [&reporter](const std::string& key) {
        const auto found = reporter.counters.find(key);
        return found == reporter.counters.end() ? 0.0 : found->second;
    };
    const double block = value(name + "/1:longest_block_ms"), empty_block = value(name + "/0:longest_block_ms");
    if (block <= 0)
        return;
    std::printf("%s at %d rows: the window held at most %.1f ms at once, over an empty folder %.1f ms, ratio %.2f "
                "(target <= %.0f ms, %.2f of it); complete after %.1f ms, over an empty folder %.1f ms\n",
                what, kRows, block, empty_block, empty_block > 0 ? block / empty_block : 0.0, target, block / target,
                value(name + "/1:complete_ms"), value(name + "/0:complete_ms"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double read = reporter.ms["BM_StoreReadCsv"], load = reporter.ms["BM_ModelLoad"];
    const double filter = reporter.ms["BM_FilterChangeShownInTable"];
    if (read > 0 && load > 0)
        std::printf("model load with normalisation: %.1f ms, store read_csv: %.1f ms, ratio %.2f (target <= 3.00)\n",
                    load, read, load / read);
    if (filter > 0)
        std::printf("combined filter shown in the table at %d rows: %.1f ms (target <= 50 ms, %.2f of it)\n", kRows,
                    filter, filter / 50.0);
    const double redraw = reporter.ms["BM_SummaryRedraw"], refresh = reporter.ms["BM_SummaryRefreshWithLoad"];
    if (redraw > 0 && load > 0)
        std::printf("summary tab redraw at %d rows: %.1f ms (target <= 200 ms, %.2f of it); with the file re-read: "
                    "%.1f ms; model load alone: %.1f ms\n",
                    kRows, redraw, redraw / 200.0, refresh, load);
    const double empty_page = reporter.ms["BM_PageBuild/0"], full_page = reporter.ms["BM_PageBuild/1"];
    if (empty_page > 0 && full_page > 0)
        std::printf("expense page built over %d rows: %.1f ms, over an empty folder: %.1f ms, difference %.1f ms "
                    "(target <= 150 ms)\n",
                    kRows, full_page, empty_page, full_page - empty_page);
    if (const double first = reporter.ms["BM_PageFirstLoad"]; first > 0)
        std::printf("expense page first load when first shown, at %d rows, until its statistics are on screen: "
                    "%.1f ms\n",
                    kRows, first);
    if (const double ahead = reporter.ms["BM_PageFirstLoadAfterReadAhead"]; ahead > 0)
        std::printf("the same with its file read ahead: %.1f ms (the window's longest hold: the user's path "
                    "below)\n",
                    ahead);
    print_path(reporter, "first switch to the expense page (shown, painted, rows and statistics applied)",
               "BM_FirstSwitchToPage", 150);
    if (const auto idle = reporter.counters.find("BM_FirstSwitchToPage/1:idle_block_ms"); idle != reporter.counters.end())
        std::printf("the page standing afterwards (the summary view made ahead, in two steps): the window held at most "
                    "%.1f ms at once (target <= 150 ms)\n",
                    idle->second);
    print_path(reporter, "Analytics & Summary first opened (shown, painted, both applications of its filter)",
               "BM_FirstSummaryOpen", 200);
    return 0;
}

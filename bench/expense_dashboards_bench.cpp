// The expense analytics dashboard's refresh and the basic dashboard's redraw
// over a 100,000-row expenses file, offscreen (the interactive charts then
// draw their Qt Charts form), each against the expense model's load of the
// same file measured in the same run; and the basic dashboard shown again after
// it was hidden, its figures worked out on a worker.
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "expense_file_generator.h"
#include "modules/expenses/basic/basic_charts.h"
#include "modules/expenses/basic/basic_dashboard_widget.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "modules/expenses/models/expense_data_model.h"
#include "trackers_bench_report.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <memory>

using namespace kestrova;
using namespace kestrova::expenses;

namespace {

constexpr int kRows = 100000;
// The generated rows span 2023 and 2024; "today" follows them.
const QDateTime kNow(QDate(2025, 1, 1), QTime(9, 0));

struct BenchData {
    QTemporaryDir dir;
    std::unique_ptr<DataManager> store;
    BenchData()
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/expenses"));
        kestrova::bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), kRows);
        store = std::make_unique<DataManager>(data);
    }
};

BenchData& bench_data()
{
    static BenchData data;
    return data;
}

Clock bench_clock()
{
    return [] { return kNow; };
}

void BM_Reference_ModelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        ExpenseDataModel model(bench_data().store.get(), bench_clock());
        benchmark::DoNotOptimize(model.get_all_expenses().row_count());
    }
}
BENCHMARK(BM_Reference_ModelLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// One refresh as the timer runs it: the file read again, cards, charts and
// texts. The rows are read and the figures made on a worker; the figure is
// the time the window's thread is busy from the request until the refresh is
// on screen (`blocked`), or that whole span (`complete`).
void analytics_refresh(benchmark::State& state, const char* range, bool blocked_only)
{
    auto model = std::make_shared<ExpenseDataModel>(bench_data().store.get(), bench_clock());
    const AppConfig config;
    ExpenseAnalyticsDashboard board(model, &config);
    bool shown = false;
    QObject::connect(&board, &ExpenseAnalyticsDashboard::refreshed_shown, &board, [&shown] { shown = true; });
    const auto run = [&] {
        qint64 busy = 0;
        QElapsedTimer step;
        step.start();
        while (!shown) {
            step.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            busy += step.nsecsElapsed();
            if (!shown)
                QThread::usleep(100);
        }
        return busy;
    };
    run(); // the first refresh, started by the constructor
    if (board.date_range_combo->currentText() != QString::fromLatin1(range)) {
        shown = false;
        board.date_range_combo->setCurrentText(QString::fromLatin1(range));
        run();
    }
    for (auto _ : state) {
        model->invalidate_cache();
        shown = false;
        QElapsedTimer whole;
        whole.start();
        board.refresh_data();
        const qint64 busy = whole.nsecsElapsed() + run();
        state.SetIterationTime(double(blocked_only ? busy : whole.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(board.current_data.row_count());
    }
}

void BM_AnalyticsRefreshAllTime(benchmark::State& state)
{
    analytics_refresh(state, "All Time", true);
}
BENCHMARK(BM_AnalyticsRefreshAllTime)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_AnalyticsRefreshAllTimeComplete(benchmark::State& state)
{
    analytics_refresh(state, "All Time", false);
}
BENCHMARK(BM_AnalyticsRefreshAllTimeComplete)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_AnalyticsRefreshLast3Months(benchmark::State& state)
{
    analytics_refresh(state, "Last 3 Months", true);
}
BENCHMARK(BM_AnalyticsRefreshLast3Months)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_BasicDashboardUpdate(benchmark::State& state)
{
    ExpenseDataModel model(bench_data().store.get(), bench_clock());
    const Table rows = basic::home_chart_rows(model.get_all_expenses());
    BasicDashboardWidget board(nullptr, QStringLiteral("dark"));
    for (auto _ : state) {
        board.update_dashboard(rows);
        benchmark::DoNotOptimize(board.total_label->text().size());
    }
}
BENCHMARK(BM_BasicDashboardUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The basic dashboard shown again after it was hidden (its figures let go
// meanwhile): the longest pass of the event loop until all three charts are
// drawn again, their figures worked out on a worker.
void BM_BasicDashboardShownAgain(benchmark::State& state)
{
    ExpenseDataModel model(bench_data().store.get(), bench_clock());
    const Table rows = basic::home_chart_rows(model.get_all_expenses());
    BasicDashboardWidget board(nullptr, QStringLiteral("dark"));
    board.resize(1200, 800);
    board.show();
    board.update_dashboard(rows);
    QCoreApplication::processEvents();
    const auto redrawing = [&board] {
        return board.pie_chart->redrawing() || board.bar_chart->redrawing() || board.line_chart->redrawing();
    };
    for (auto _ : state) {
        state.PauseTiming();
        board.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        double longest = 0;
        QElapsedTimer pass;
        pass.start();
        board.show();
        do {
            QCoreApplication::processEvents();
            longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
            pass.restart();
        } while (redrawing());
        // The manual time is the longest hold, the figure this benchmark is for.
        state.SetIterationTime(longest / 1000.0);
    }
}
BENCHMARK(BM_BasicDashboardShownAgain)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_HomeChartRows(benchmark::State& state)
{
    ExpenseDataModel model(bench_data().store.get(), bench_clock());
    const Table all = model.get_all_expenses();
    for (auto _ : state)
        benchmark::DoNotOptimize(basic::home_chart_rows(all).row_count());
}
BENCHMARK(BM_HomeChartRows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return ::bench::run_widget_benchmarks(argc, argv, [](const ::bench::RatioReporter& r) {
        const double load = r.get("BM_Reference_ModelLoad");
        // The window's thread may be busy 150 ms at most for one refresh (the
        // home page's bound), read here as a ratio to the file's load.
        const double target = load > 0 ? 150.0 / load : 0.0;
        ::bench::RatioReporter::print("analytics refresh, All Time, window blocked (vs model load)",
                                    r.get("BM_AnalyticsRefreshAllTime"), load, target);
        ::bench::RatioReporter::print("analytics refresh, Last 3 Months, window blocked (vs model load)",
                                    r.get("BM_AnalyticsRefreshLast3Months"), load, target);
        // Not a bound: how long the refresh takes to be on screen, the window free meanwhile.
        std::printf("analytics refresh, All Time, until on screen: %.3f ms (model load %.3f ms)\n",
                    r.get("BM_AnalyticsRefreshAllTimeComplete"), load);
        ::bench::RatioReporter::print("basic dashboard redraw (vs model load)", r.get("BM_BasicDashboardUpdate"), load,
                                    target);
        ::bench::RatioReporter::print("home rows for the basic charts (vs model load)", r.get("BM_HomeChartRows"), load,
                                    target);
        ::bench::RatioReporter::print("basic dashboard shown again, longest hold (vs model load)",
                                    r.get("BM_BasicDashboardShownAgain"), load, target);
    });
}

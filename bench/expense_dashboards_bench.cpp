// The expense analytics dashboard's refresh and the basic dashboard's redraw
// over a 100,000-row expenses file, offscreen (the interactive charts then
// draw their Qt Charts form), each against the expense model's load of the
// same file measured in the same run.
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "expense_file_generator.h"
#include "modules/expenses/basic/basic_dashboard_widget.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "modules/expenses/models/expense_data_model.h"
#include "trackers_bench_report.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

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

// One refresh as the timer runs it: the file read again, cards, charts and texts.
void analytics_refresh(benchmark::State& state, const char* range)
{
    auto model = std::make_shared<ExpenseDataModel>(bench_data().store.get(), bench_clock());
    const AppConfig config;
    ExpenseAnalyticsDashboard board(model, &config);
    board.date_range_combo->setCurrentText(QString::fromLatin1(range));
    for (auto _ : state) {
        model->invalidate_cache();
        board.refresh_data();
        benchmark::DoNotOptimize(board.current_data.row_count());
    }
}

void BM_AnalyticsRefreshAllTime(benchmark::State& state)
{
    analytics_refresh(state, "All Time");
}
BENCHMARK(BM_AnalyticsRefreshAllTime)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnalyticsRefreshLast3Months(benchmark::State& state)
{
    analytics_refresh(state, "Last 3 Months");
}
BENCHMARK(BM_AnalyticsRefreshLast3Months)->Unit(benchmark::kMillisecond)->Iterations(5);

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
        // A refresh blocks the window while it runs: the home page's bound of 150 ms
        // for one refresh, read here as a ratio to the file's load.
        const double target = load > 0 ? 150.0 / load : 0.0;
        ::bench::RatioReporter::print("analytics refresh, All Time (vs model load)", r.get("BM_AnalyticsRefreshAllTime"),
                                    load, target);
        ::bench::RatioReporter::print("analytics refresh, Last 3 Months (vs model load)",
                                    r.get("BM_AnalyticsRefreshLast3Months"), load, target);
        ::bench::RatioReporter::print("basic dashboard redraw (vs model load)", r.get("BM_BasicDashboardUpdate"), load,
                                    target);
        ::bench::RatioReporter::print("home rows for the basic charts (vs model load)", r.get("BM_HomeChartRows"), load,
                                    target);
    });
}

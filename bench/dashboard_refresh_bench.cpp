// One 60-second tick of the home page over a generated 100k-row expenses.csv
// and five years of daily income (target <= 150 ms offscreen), measured beside
// the expense model's load of the same file; and one refresh of the income
// analytics tab over the five years.
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "expense_file_generator.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/income/analytics/widgets/income_analytics_widgets.h"
#include "modules/income/models/income_data_model.h"
#include "shell/dashboard_widget.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kestrova;

namespace {

// Times three pieces of work over one generated data folder: loading the expense model, refreshing
// the home page and refreshing the income analytics tab. The folder is filled once, before the
// benchmarks run, and they share its store. A console reporter keeps each benchmark's time as it
// prints it, and main uses those times for a summary against the 150 ms target. The target is only
// printed; it does not change the exit status.
constexpr int kRows = 100000;
const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 15));

struct BenchData {
    // Members are destroyed in reverse order, so the store is gone before the temporary folder is
    // removed. Keep dir first.
    QTemporaryDir dir;
    std::unique_ptr<DataManager> store;
    AppConfig config;
    BenchData()
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/expenses"));
        bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), kRows);
        store = std::make_unique<DataManager>(data);
        // Five years of daily income, written in one go.
        income::IncomeDataModel model(store.get(), [] { return kNow; });
        Table records;
        // Both ends count: 2020-03-14 to 2025-03-14 gives 1,827 records, one per day.
        for (QDate day = kNow.date().addYears(-5); day <= kNow.date(); day = day.addDays(1)) {
            income::IncomeRecord r;
            r.date = day;
            r.goal_inc = 1000;
            // The amounts vary with the date: 2025-03-14 is day 73 of the year and a Friday, so it
            // gets 373, 340 and 0.
            r.set_amount(QStringLiteral("zomato"), 300 + day.dayOfYear() % 200);
            r.set_amount(QStringLiteral("swiggy"), 200 + day.day() * 10);
            r.set_amount(QStringLiteral("youtube"), day.dayOfWeek() == 7 ? 500 : 0);
            r.normalise(kNow);
            model.add_income_record(r);
        }
    }
};

BenchData& bench_data()
{
    static BenchData data;
    return data;
}

void BM_ExpenseModelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        // A new model in each pass, so nothing it holds is carried over to the next; the store
        // behind it is shared.
        expenses::ExpenseDataModel model(bench_data().store.get(), [] { return kNow; });
        benchmark::DoNotOptimize(model.get_all_expenses().row_count());
    }
}

void BM_HomeTick(benchmark::State& state)
{
    BenchData& data = bench_data();
    DashboardWidget::Options options;
    options.clock = [] { return kNow; };
    // One hour, far beyond the length of a run, so that the explicit refresh_data calls below are
    // the ticks being timed.
    options.refresh_ms = 3'600'000;
    options.smart_refresh_ms = 3'600'000;
    DashboardWidget page(data.store.get(), data.config, nullptr, options);
    page.resize(1400, 900);
    page.show();
    // Handles the events queued by show before the clock starts.
    QApplication::processEvents();
    for (auto _ : state) {
        page.refresh_data();
        // repaint draws at once, whereas update would only queue the drawing and leave it out of
        // the time.
        page.repaint();
    }
}

void BM_IncomeTabRefresh(benchmark::State& state)
{
    income::analytics::IncomeAnalyticsDashboard dash(bench_data().store.get(), QStringLiteral("dark"), nullptr,
                                                      [] { return kNow; }, 3'600'000);
    dash.set_date_range(kNow.date().addYears(-5), kNow.date());
    dash.resize(1400, 900);
    dash.show();
    QApplication::processEvents();
    for (auto _ : state) {
        dash.refresh_data();
        dash.repaint();
    }
}

// The reporter stores times in each benchmark's own unit, so all three must stay in milliseconds
// for the summary to be right.
BENCHMARK(BM_ExpenseModelLoad)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HomeTick)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_IncomeTabRefresh)->Unit(benchmark::kMillisecond)->MinTime(2);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The key is the bare function name, without the suffix that settings such as MinTime add to
    // the full name. The base call is still needed for the usual console table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform. A value already set
    // in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    benchmark::Initialize(&argc, argv);
    bench_data(); // the files are written before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark left out by a filter reads as 0 here, and the checks below then skip its line.
    const double load = reporter.ms["BM_ExpenseModelLoad"], tick = reporter.ms["BM_HomeTick"];
    if (load > 0 && tick > 0)
        std::printf("home tick at %d expense rows: %.1f ms (target <= 150 ms, %.2f of it); expense model load of the "
                    "same file: %.1f ms, tick / load %.2f\n",
                    kRows, tick, tick / 150.0, load, tick / load);
    if (const double income = reporter.ms["BM_IncomeTabRefresh"]; income > 0)
        std::printf("income analytics refresh over five years: %.1f ms\n", income);
    return 0;
}

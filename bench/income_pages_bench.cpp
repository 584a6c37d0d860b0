// Full refresh of the income page (every tab) and of the budget page over five
// years of daily income records and a 200-row budget file, beside the store's
// read of the same files; target: each refresh within 100 ms.
#include "modules/budget/widgets/budget_planner_widget.h"
#include "modules/budget/widgets/simplified_budget_widget.h"
#include "modules/income/widgets/income_tracker_widget.h"
#include "modules/income/widgets/enhanced_weekly_view_widget.h"
#include "modules/income/widgets/income_goal_widgets.h"
#include "modules/income/widgets/income_period_views.h"
#include "modules/income/widgets/income_records_tab.h"
#include "modules/income/widgets/income_today_tab.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/store/data_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrova;

namespace {

constexpr int kDays = 1826;
constexpr int kCategories = 200;

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QString prepared_data_dir(QTemporaryDir& dir)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    QByteArray income = "id,date,zomato,swiggy,shadow_fax,pc_repair,settings,youtube,gp_links,id_sales,other_sources,"
                        "extra_work,earned,status,goal_inc,progress,extra,notes,created_at,updated_at\n";
    const QDate last = QDate::currentDate();
    const QDate first = last.addDays(-(kDays - 1));
    int id = 0;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        ++id;
        const double z = (id * 37) % 400, s = (id * 53) % 350, e = (id % 5 == 0) ? 450.0 : 0.0;
        const double earned = z + s + e;
        const char* status = earned >= 1000 ? (earned > 1000 ? "Exceeded" : "Completed") : "In Progress";
        income += QByteArray::number(id) + ',' + d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ','
                  + QByteArray::number(z, 'f', 1) + ',' + QByteArray::number(s, 'f', 1) + ",0.0,0.0,0.0,0.0,0.0,0.0,0.0,"
                  + QByteArray::number(e, 'f', 1) + ',' + QByteArray::number(earned, 'f', 1) + ',' + status
                  + ",1000.0," + QByteArray::number(earned / 10, 'f', 1) + ",0.0,bench day,"
                  + "2024-01-01 10:00:00,2024-01-01 10:00:00\n";
    }
    write_file(data + QStringLiteral("/income/income_records.csv"), income);
    QByteArray budget = "id,name,category_type,planned_amount,actual_amount,description,is_essential,parent_category,"
                        "variance,variance_percentage,remaining_budget,utilization_percentage,is_over_budget\n";
    for (int i = 1; i <= kCategories; ++i)
        budget += QByteArray::number(i) + ",Category " + QByteArray::number(i) + ",Expense,"
                  + QByteArray::number(100.0 * (i % 37 + 1), 'f', 1) + ",0.0,,"
                  + (i % 3 ? "True" : "False") + ",,0.0,0.0,0.0,0.0,False\n";
    write_file(data + QStringLiteral("/budget/budget_categories.csv"), budget);
    return data;
}

struct Fixture {
    QTemporaryDir dir;
    QString data = prepared_data_dir(dir);
    DataManager store{data};
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_StoreReadOfTheSameFiles(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.store.read_csv(QStringLiteral("income"), QStringLiteral("income_records.csv")));
        benchmark::DoNotOptimize(f.store.read_csv(QStringLiteral("budget"), QStringLiteral("budget_categories.csv")));
    }
}

// Each refresh starts from an empty record cache, so it includes its read.
void BM_IncomePageFullRefresh(benchmark::State& state)
{
    Fixture& f = fixture();
    AppConfig config;
    IncomeTrackerWidget page(&f.store, config);
    page.resize(1400, 900);
    for (auto _ : state) {
        page.income_model()->invalidate_caches();
        page.refresh_data();
        QApplication::processEvents();
    }
}

// Building the page, as the main window does at start-up (its first refresh included).
void BM_IncomePageConstruction(benchmark::State& state)
{
    Fixture& f = fixture();
    AppConfig config;
    for (auto _ : state) {
        IncomeTrackerWidget page(&f.store, config);
        benchmark::DoNotOptimize(page.refresh_count());
    }
}
BENCHMARK(BM_IncomePageConstruction)->Unit(benchmark::kMillisecond);

void BM_IncomePageSteps(benchmark::State& state)
{
    Fixture& f = fixture();
    AppConfig config;
    IncomeTrackerWidget page(&f.store, config);
    const int step = int(state.range(0));
    for (auto _ : state) {
        page.income_model()->invalidate_caches();
        switch (step) {
        case 0: page.today_tab()->load_today_data(); break;
        case 1: page.today_tab()->daily_goal_widget()->refresh_data(); break;
        case 2: page.weekly_widget()->refresh_data(); break;
        case 3: page.monthly_widget()->refresh_data(); break;
        case 4: page.yearly_widget()->refresh_data(); break;
        case 5: page.records_tab()->load_records_data(); break;
        case 6: page.income_model()->get_income_summary(); break;
        }
        QApplication::processEvents();
    }
}
BENCHMARK(BM_IncomePageSteps)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_BudgetPageFullRefresh(benchmark::State& state)
{
    Fixture& f = fixture();
    AppConfig config;
    BudgetPlannerWidget page(&f.store, config);
    page.resize(1400, 900);
    for (auto _ : state) {
        page.refresh_data();
        page.simplified_budget_widget()->income_model()->invalidate_caches();
        page.simplified_budget_widget()->update_actual_from_income();
        page.refresh_history();
        QApplication::processEvents();
    }
}

BENCHMARK(BM_StoreReadOfTheSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncomePageFullRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetPageFullRefresh)->Unit(benchmark::kMillisecond);

// Prints each page's refresh beside the read it contains and against the 100 ms target.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double ms = run.GetAdjustedRealTime();
            const std::string name = run.benchmark_name();
            if (name.find("StoreRead") != std::string::npos)
                read_ms_ = ms;
            else if (read_ms_ > 0)
                std::printf("%s: %.2f ms, store read %.2f ms, ratio %.1fx; target 100 ms: %s\n", name.c_str(), ms,
                            read_ms_, ms / read_ms_, ms <= 100.0 ? "met" : "missed");
        }
    }

private:
    double read_ms_ = 0.0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QApplication app(argc, argv);
    income::set_message_hook([](QWidget*, const income::MessageRequest&) { return QMessageBox::Ok; });
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

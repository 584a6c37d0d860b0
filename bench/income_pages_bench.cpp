// The income and budget pages over five years of daily income records and a
// 200-row budget file.
//
// The first visit of Goal Income on the user's path: the main window over a
// 100,000-row expense file (KESTROVA_BENCH_ROWS overrides it) and the income
// file, every page built and the Expense Tracker visited, then the click on
// Goal Income. The figure is the time the window's thread is busy from the
// click until the page is built, shown, painted and its first load (worked out
// off the window's thread) is on screen. The reference, measured in the same
// process just before, is the first showing of a bare page of as many widgets
// of its kinds under the same sheet. Each sample runs in a process of
// its own, as a first visit happens once per process. Target: 150 ms.
//
// Then the full refresh of each page beside the store's read of the same
// files; target: each refresh within 100 ms.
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
#include "expense_file_generator.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"
#include "shell/optimized_style_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace kestrova;

namespace {

constexpr int kDays = 1826;
constexpr int kCategories = 200;
constexpr double kFirstVisitTargetMs = 150.0;
constexpr int kFirstVisitSamples = 5;
constexpr const char* kChildFlag = "--one-first-visit";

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

// ---- the first visit of Goal Income on the user's path ----

struct Busy {
    double total_ms = 0;
    double longest_ms = 0;
    void add(double ms)
    {
        total_ms += ms;
        longest_ms = std::max(longest_ms, ms);
    }
};

// Runs the event loop until `done` holds and `tail_ms` longer (at most
// `limit_ms` in all), adding up the time spent handling events; the idle
// waits between them, while a worker may be busy, are not counted.
// INCOME_VISIT_TRACE=1 prints each pass longer than a millisecond.
template <typename Done>
bool measure_events(Busy& busy, Done done, int limit_ms, int tail_ms)
{
    static const bool trace = qEnvironmentVariableIsSet("INCOME_VISIT_TRACE");
    QElapsedTimer since_start;
    since_start.start();
    std::optional<qint64> done_at;
    while (!done_at || since_start.elapsed() - *done_at < tail_ms) {
        if (since_start.elapsed() > limit_ms)
            return false;
        const qint64 before = since_start.nsecsElapsed();
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents();
        const double pass_ms = double(since_start.nsecsElapsed() - before) / 1e6;
        busy.add(pass_ms);
        if (trace && pass_ms > 1.0)
            std::fprintf(stderr, "  pass of %.1f ms at %lld ms\n", pass_ms, since_start.elapsed());
        if (!done_at && done())
            done_at = since_start.elapsed();
        QThread::msleep(1);
    }
    return true;
}

void settle(int ms)
{
    Busy ignored;
    measure_events(ignored, [] { return true; }, ms, ms);
}

// A plain widget of the kind of `model`, or nothing for a part that its
// owner makes (a scroll bar, a viewport, a header).
QWidget* plain_like(const QWidget* model)
{
    if (qobject_cast<const QLabel*>(model))
        return new QLabel(QStringLiteral("Label"));
    if (qobject_cast<const QPushButton*>(model))
        return new QPushButton(QStringLiteral("Button"));
    if (qobject_cast<const QProgressBar*>(model))
        return new QProgressBar;
    if (qobject_cast<const QLineEdit*>(model))
        return new QLineEdit(QStringLiteral("text"));
    if (qobject_cast<const QCheckBox*>(model))
        return new QCheckBox(QStringLiteral("Check"));
    if (qobject_cast<const QComboBox*>(model))
        return new QComboBox;
    return new QFrame;
}

// As many widgets as `page` holds, of its kinds, with short texts and no
// sheets of their own, on a grid under `sheet`, not yet shown.
QWidget* bare_page_like(const QWidget* page, const QString& sheet)
{
    auto* bare = new QWidget;
    auto* grid = new QGridLayout(bare);
    const QList<QWidget*> widgets = page->findChildren<QWidget*>();
    constexpr int kColumns = 12;
    for (qsizetype i = 0; i < widgets.size(); ++i)
        grid->addWidget(plain_like(widgets[i]), int(i / kColumns), int(i % kColumns));
    bare->setStyleSheet(sheet);
    return bare;
}

// One sample, in a process of its own: prints the reference and the figure.
int run_one_first_visit()
{
    configure_application(*qApp);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    const QString data = prepared_data_dir(dir);
    QDir().mkpath(data + QStringLiteral("/expenses"));
    if (!bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), bench::user_path_expense_rows()))
        return 1;
    DataManager store(data);
    AppConfig config;
    config.theme = QStringLiteral("dark");
    ShellFactories factories;
    factories.sync_engine = [](DataManager*) { return std::shared_ptr<FirebaseSyncEngine>(); };
    MainWindow window(&store, config, std::move(factories));
    window.resize(1400, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Every page built, one per pass as after a start, then the Expense Tracker visited.
    Busy ignored;
    const auto all_built = [&window] {
        for (const auto& [id, page] : window.module_widgets())
            if (window.page_waiting(id))
                return false;
        return true;
    };
    measure_events(ignored, all_built, 120000, 300);
    window.switch_module(QStringLiteral("expenses"));
    settle(1500);
    auto* page = qobject_cast<IncomeTrackerWidget*>(window.module_widget(QStringLiteral("income")));
    if (!page || page->isVisible())
        return 1;
    const int widgets = int(page->findChildren<QWidget*>().size());

    QWidget* bare = bare_page_like(page, page->styleSheet());
    window.page_stack()->addWidget(bare);
    settle(300);
    Busy reference;
    QElapsedTimer click;
    click.start();
    window.page_stack()->setCurrentWidget(bare);
    reference.add(double(click.nsecsElapsed()) / 1e6);
    measure_events(reference, [] { return true; }, 10000, 150);

    window.switch_module(QStringLiteral("expenses"));
    settle(500);
    Busy figure;
    click.start();
    window.switch_module(QStringLiteral("income"));
    figure.add(double(click.nsecsElapsed()) / 1e6);
    const bool loaded = measure_events(figure, [page] { return page->is_loaded(); }, 30000, 150);
    std::printf("first_visit_ms=%.3f longest_ms=%.3f reference_ms=%.3f widgets=%d loaded=%d\n", figure.total_ms,
                figure.longest_ms, reference.total_ms, widgets, int(loaded));
    std::fflush(stdout);
    return loaded ? 0 : 1;
}

struct FirstVisitSamples {
    std::vector<double> figure, longest, reference;
    int widgets = 0;
};

FirstVisitSamples& first_visit_samples()
{
    static FirstVisitSamples samples;
    return samples;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double field(const QByteArray& line, const char* name)
{
    const QByteArray key = QByteArray(name) + '=';
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype end = line.indexOf(' ', at);
    return line.mid(at + key.size(), end < 0 ? -1 : end - at - key.size()).trimmed().toDouble();
}

void BM_FirstIncomeVisit(benchmark::State& state)
{
    FirstVisitSamples& samples = first_visit_samples();
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
        // A benchmark's own wait for its sample, not the window's.
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            state.SkipWithError("the first visit did not complete");
            return;
        }
        const QByteArray out = child.readAllStandardOutput();
        samples.figure.push_back(field(out, "first_visit_ms"));
        samples.longest.push_back(field(out, "longest_ms"));
        samples.reference.push_back(field(out, "reference_ms"));
        samples.widgets = int(field(out, "widgets"));
        state.SetIterationTime(samples.figure.back() / 1000.0);
    }
    state.counters["reference_ms"] = median(samples.reference);
    state.counters["longest_block_ms"] = median(samples.longest);
}
BENCHMARK(BM_FirstIncomeVisit)->UseManualTime()->Iterations(kFirstVisitSamples)->Unit(benchmark::kMillisecond);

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
        const int shown = page.refreshes_shown();
        page.refresh_data();
        // Until the figures worked out on the worker are on the page.
        while (page.refreshes_shown() == shown) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QThread::yieldCurrentThread();
        }
        QApplication::processEvents();
    }
}

// Building the page, as the main window does after its first paint: the
// page in the hidden page stack, the theme's sheet put ahead of the page's own
// and the theme handed to it (its first load waits for its first show).
void BM_IncomePageConstruction(benchmark::State& state)
{
    Fixture& f = fixture();
    AppConfig config;
    OptimizedStyleManager styles(nullptr);
    const QString theme_sheet = styles.get_stylesheet(QStringLiteral("dark")) + u'\n';
    qApp->setProperty("current_theme", QStringLiteral("dark"));
    QWidget stack;
    for (auto _ : state) {
        IncomeTrackerWidget page(&f.store, config, &stack);
        page.setStyleSheet(theme_sheet + page.styleSheet());
        page.update_theme(QStringLiteral("dark"));
        benchmark::DoNotOptimize(page.refresh_count());
    }
    qApp->setProperty("current_theme", QVariant());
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
            if (name.find("FirstIncomeVisit") != std::string::npos)
                continue;
            if (name.find("StoreRead") != std::string::npos)
                read_ms_ = ms;
            else if (read_ms_ > 0)
                std::printf("%s: %.2f ms, store read %.2f ms, ratio %.1fx; target 100 ms: %s\n", name.c_str(), ms,
                            read_ms_, ms / read_ms_, ms <= 100.0 ? "met" : "missed");
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const FirstVisitSamples& s = first_visit_samples();
        if (s.figure.empty())
            return;
        const double figure = median(s.figure), reference = median(s.reference);
        std::printf("first Goal Income visit, %d expense rows, %d income days (median of %zu): %.1f ms busy "
                    "(longest block %.1f ms), reference (a bare page of as many widgets, %d, of its kinds shown the first time) %.1f ms, "
                    "ratio %.2fx; target %.0f ms: %s\n",
                    bench::user_path_expense_rows(), kDays, s.figure.size(), figure, median(s.longest), s.widgets, reference,
                    reference > 0 ? figure / reference : 0.0, kFirstVisitTargetMs,
                    figure <= kFirstVisitTargetMs ? "met" : "missed");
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
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0)
        return run_one_first_visit();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

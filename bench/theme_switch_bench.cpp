// A theme change from the View menu on the user's path: every page of the main
// window visited (each page shown and each tab opened once) over a
// 100,000-row expense file, then the switch from the home page. The figure is
// the time the window's thread is busy from the request until the pages on
// screen have taken the theme and the window has repainted, for each switch
// between the three themes. The reference, measured in the same run, is the
// application sheet set once with only a bare window of as many widgets of the
// common kinds, and repainted. Target: each switch within 300 ms. A page out
// of view takes the theme when next shown: the first visit of each page after
// a switch is printed beside it (each page's longest block against 150 ms),
// so the cost moved there shows.
#include "core/store/data_manager.h"
#include "expense_file_generator.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"
#include "shell/optimized_style_manager.h"
#include "support/page_walk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

constexpr double kTargetMs = 300.0;
// A page's first visit after a switch may block the window this long at most.
constexpr double kVisitTargetMs = 150.0;
// Page id → the longest block of its first visits after a switch, in page order.
std::vector<std::pair<std::string, double>>& visit_blocks()
{
    static std::vector<std::pair<std::string, double>> blocks;
    return blocks;
}

void note_visit_block(const QString& id, double ms)
{
    auto& blocks = visit_blocks();
    const std::string key = id.toStdString();
    for (auto& [page, longest] : blocks) {
        if (page == key) {
            longest = std::max(longest, ms);
            return;
        }
    }
    blocks.emplace_back(key, ms);
}
// Longer than the window's two delays (100 and 200 ms) before the pages get the theme.
constexpr int kSettleMs = 450;
// About as many widgets as the main window holds with every page built.
constexpr int kReferenceWidgets = 4800;
// The expense file of the user's path (KESTROVA_BENCH_ROWS overrides it).
int expense_rows()
{
    const int rows = qEnvironmentVariableIntValue("KESTROVA_BENCH_ROWS");
    return rows > 0 ? rows : 100000;
}

struct Busy {
    double total_ms = 0;
    double longest_ms = 0;
};

// Runs the event loop for `span_ms`, adding up the time spent handling events
// (the idle waits between them are not counted).
void measure_events(Busy& busy, int span_ms)
{
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < span_ms) {
        QElapsedTimer step;
        step.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents();
        const double ms = double(step.nsecsElapsed()) / 1e6;
        busy.total_ms += ms;
        busy.longest_ms = std::max(busy.longest_ms, ms);
        QThread::msleep(1);
    }
}

struct WindowFixture {
    QTemporaryDir dir;
    std::unique_ptr<DataManager> store;
    AppConfig config;
    std::unique_ptr<MainWindow> window;
    int widget_count = 0;

    WindowFixture()
    {
        QDir::setCurrent(dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/expenses"));
        bench::write_expense_file(data + QStringLiteral("/expenses/expenses.csv"), expense_rows());
        store = std::make_unique<DataManager>(data);
        config.theme = QStringLiteral("dark");
        ShellFactories factories;
        factories.sync_engine = [](DataManager*) { return std::shared_ptr<FirebaseSyncEngine>(); };
        QElapsedTimer built;
        built.start();
        window = std::make_unique<MainWindow>(store.get(), config, std::move(factories));
        window->resize(1400, 900);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        const double shown_ms = double(built.nsecsElapsed()) / 1e6;
        testing_support::walk_every_page(*window);
        // THEME_BENCH_TRACE=1 also prints what building and walking the window cost.
        if (qEnvironmentVariableIsSet("THEME_BENCH_TRACE"))
            std::fprintf(stderr, "window built and shown %.1f ms, every page walked %.1f ms\n", shown_ms,
                         double(built.nsecsElapsed()) / 1e6 - shown_ms);
        Busy ignored;
        // Every page seen long enough for its first load (queued after its
        // first paint) to be done: what a visit after a switch costs is then
        // the theme's share, not the page's first load.
        for (const auto& [id, page] : window->module_widgets()) {
            if (!page)
                continue;
            window->switch_module(id);
            measure_events(ignored, kSettleMs);
        }
        window->switch_module(window->module_widgets().first().first);
        measure_events(ignored, kSettleMs);
        widget_count = int(window->findChildren<QWidget*>().size());
    }
};

WindowFixture& window_fixture()
{
    static WindowFixture f;
    return f;
}

// The reference, run before the main window exists: a bare window with as
// many widgets of the common kinds, the application sheet set once on the
// application object and the window repainted.
void BM_ReferenceOneSheetOnBareWindow(benchmark::State& state)
{
    const int count = kReferenceWidgets;
    OptimizedStyleManager source(nullptr);
    const QStringList themes{QStringLiteral("light"), QStringLiteral("colorwave"), QStringLiteral("dark")};
    QWidget bare;
    auto* grid = new QGridLayout(&bare);
    for (int i = 0; i < count; ++i) {
        QWidget* w = nullptr;
        switch (i % 6) {
        case 0: w = new QLabel(QStringLiteral("Label %1").arg(i)); break;
        case 1: w = new QPushButton(QStringLiteral("Button")); break;
        case 2: w = new QLineEdit(QStringLiteral("text")); break;
        case 3: w = new QComboBox; break;
        case 4: w = new QFrame; break;
        default: w = new QCheckBox(QStringLiteral("Check")); break;
        }
        grid->addWidget(w, i / 40, i % 40);
    }
    qApp->setStyleSheet(source.get_stylesheet(QStringLiteral("dark")));
    bare.resize(1400, 900);
    bare.show();
    (void)QTest::qWaitForWindowExposed(&bare);
    int next = 0;
    for (auto _ : state) {
        const QString sheet = source.get_stylesheet(themes[next++ % themes.size()]);
        Busy busy;
        QElapsedTimer apply;
        apply.start();
        qApp->setStyleSheet(sheet);
        bare.repaint();
        busy.total_ms = double(apply.nsecsElapsed()) / 1e6;
        measure_events(busy, 50);
        state.SetIterationTime(busy.total_ms / 1000.0);
    }
    qApp->setStyleSheet(QString());
    state.counters["widgets"] = count;
}
BENCHMARK(BM_ReferenceOneSheetOnBareWindow)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The themes in turn, away from the dark one the window starts in.
QString next_theme(int& next)
{
    static const QStringList order{QStringLiteral("light"), QStringLiteral("colorwave"), QStringLiteral("dark")};
    return order[next++ % order.size()];
}

// One switch: the request, then the event loop until the pages have their theme.
void BM_ThemeSwitchEveryPageBuilt(benchmark::State& state)
{
    WindowFixture& f = window_fixture();
    int next = 0;
    double longest = 0;
    for (auto _ : state) {
        const QString theme = next_theme(next);
        Busy busy;
        QElapsedTimer request;
        request.start();
        f.window->change_theme(theme);
        busy.total_ms = double(request.nsecsElapsed()) / 1e6;
        busy.longest_ms = busy.total_ms;
        const double request_ms = busy.total_ms;
        measure_events(busy, kSettleMs);
        // THEME_BENCH_TRACE=1 splits each switch into the request (sheet and
        // palette) and what follows it (the pages' update_theme, repaints).
        if (qEnvironmentVariableIsSet("THEME_BENCH_TRACE"))
            std::fprintf(stderr, "%s: request %.1f ms, after it %.1f ms, longest %.1f ms\n", qPrintable(theme),
                         request_ms, busy.total_ms - request_ms, busy.longest_ms);
        longest = std::max(longest, busy.longest_ms);
        state.SetIterationTime(busy.total_ms / 1000.0);
    }
    state.counters["widgets"] = f.widget_count;
    state.counters["longest_block_ms"] = longest;
}
BENCHMARK(BM_ThemeSwitchEveryPageBuilt)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The other side of a switch: each page out of view takes the theme when it is
// next shown. One iteration is a switch followed by a visit of every page; the
// figure is the busiest first visit (the longest block is printed too).
void BM_FirstVisitOfAPageAfterASwitch(benchmark::State& state)
{
    WindowFixture& f = window_fixture();
    int next = 0;
    double longest = 0;
    for (auto _ : state) {
        f.window->change_theme(next_theme(next));
        Busy ignored;
        measure_events(ignored, kSettleMs);
        double busiest = 0;
        for (const auto& [id, page] : f.window->module_widgets()) {
            if (!page || page->isVisible())
                continue;
            Busy busy;
            QElapsedTimer visit;
            visit.start();
            f.window->switch_module(id);
            busy.total_ms = double(visit.nsecsElapsed()) / 1e6;
            busy.longest_ms = busy.total_ms;
            const double click_ms = busy.total_ms;
            measure_events(busy, 100);
            if (qEnvironmentVariableIsSet("THEME_BENCH_TRACE"))
                std::fprintf(stderr, "  first visit of %s: %.1f ms (the click %.1f ms), longest %.1f ms\n",
                             qPrintable(id), busy.total_ms, click_ms, busy.longest_ms);
            note_visit_block(id, busy.longest_ms);
            busiest = std::max(busiest, busy.total_ms);
            longest = std::max(longest, busy.longest_ms);
        }
        f.window->switch_module(f.window->module_widgets().first().first);
        measure_events(ignored, 100);
        state.SetIterationTime(busiest / 1000.0);
    }
    state.counters["longest_block_ms"] = longest;
}
BENCHMARK(BM_FirstVisitOfAPageAfterASwitch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// What an application sheet costs on the same window: its pages' sheets stay,
// and a one-rule sheet is set on the application object and taken away again.
// Qt restyles every widget of every page on each step whatever the sheet
// holds: this is why the theme does not live on the application object.
void BM_FloorOneRuleSheetSameWindow(benchmark::State& state)
{
    WindowFixture& f = window_fixture();
    const QString kept = qApp->styleSheet();
    int next = 0;
    for (auto _ : state) {
        const QString sheet = QStringLiteral("QWidget { color: #%1; }").arg(0x101010 + 0x111111 * (next++ % 8), 6, 16,
                                                                            QLatin1Char('0'));
        Busy busy;
        QElapsedTimer apply;
        apply.start();
        qApp->setStyleSheet(sheet);
        qApp->setStyleSheet(QString());
        f.window->repaint();
        busy.total_ms = double(apply.nsecsElapsed()) / 1e6;
        measure_events(busy, 50);
        state.SetIterationTime(busy.total_ms / 1000.0);
    }
    qApp->setStyleSheet(kept);
    state.counters["widgets"] = f.widget_count;
}
BENCHMARK(BM_FloorOneRuleSheetSameWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Prints the switch beside the reference and against the 300 ms target.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            figures_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double figure = 0, reference = 0, floor = 0, visit = 0;
        for (const auto& [name, ms] : figures_) {
            if (name.find("ThemeSwitch") != std::string::npos)
                figure = ms;
            else if (name.find("Reference") != std::string::npos)
                reference = ms;
            else if (name.find("Floor") != std::string::npos)
                floor = ms;
            else if (name.find("FirstVisit") != std::string::npos)
                visit = ms;
        }
        if (figure > 0 && reference > 0)
            std::printf("  theme switch, every page visited, %d expense rows: %.1f ms, reference (one sheet on a "
                        "bare window) %.1f ms, ratio %.1fx; %.2f of the %.0f ms target: %s\n",
                        expense_rows(), figure, reference, figure / reference, figure / kTargetMs, kTargetMs,
                        figure <= kTargetMs ? "met" : "missed");
        if (visit > 0)
            std::printf("  busiest first visit of a page after a switch: %.1f ms\n", visit);
        double longest_visit = 0;
        for (const auto& [page, ms] : visit_blocks()) {
            std::printf("  first visit of %s after a switch, longest block: %.1f ms\n", page.c_str(), ms);
            longest_visit = std::max(longest_visit, ms);
        }
        if (!visit_blocks().empty())
            std::printf("  longest block of a first visit: %.1f ms; %.2f of the %.0f ms target: %s\n", longest_visit,
                        longest_visit / kVisitTargetMs, kVisitTargetMs,
                        longest_visit <= kVisitTargetMs ? "met" : "missed");
        if (floor > 0)
            std::printf("  a one-rule application sheet set and taken away over the same window: %.1f ms\n", floor);
    }

private:
    std::map<std::string, double> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QApplication app(argc, argv);
    configure_application(app);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    window_fixture().window.reset();
    return 0;
}

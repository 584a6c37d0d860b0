// Interactive expense charts on the user's path, on a real display, with the
// 100,000-row expenses file: run as `xvfb-run -a build-bench/bench/expense_chart_paint_bench`.
//
// The main window is built over a data folder holding the file and shown, and
// the chart engine is warmed behind its first paint as the application does.
// A probe thread then asks the window's thread for an answer every 2 ms, as
// the window manager's ping does: the longest wait is the longest the window
// was blocked.
//
// - first chart: from the click on the home page's "📊 Expense Analytics" tab
//   (the quickest way to a chart after launch) to plotly.js having drawn the
//   first chart on screen; target 300 ms. Reference, in the same window: a
//   bare chart in a new tab handed a finished small figure (the floor of
//   showing any web chart).
//   Then how long until the charts of the other tabs are drawn too, and what
//   opening the heat map's tab costs after that.
// - heat-map update: from choosing another "Heatmap Type" on the Time Analysis
//   tab to the redraw, and from handing the heat map a changed table to its
//   redraw: the longest block of the window; target 50 ms. Reference: the same
//   heat map handed its finished figure again.
//
// With --shots FOLDER it instead saves each chart kind, drawn from 200 varied
// expenses in warmed views, in each theme, as PNGs for review.
#include "core/table/csv_codec.h"
#include "expense_file_generator.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_table.h"
#include "kit/charts/web_chart_warmup.h"
#include "support/page_walk.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace kestrova;
using namespace kestrova::expenses;
namespace kc = kestrova::charts;

namespace {

constexpr int kBoundMs = 30000;

double now_ms()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

bool wait_for(const std::function<bool()>& reached, int bound_ms = kBoundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!reached() && clock.elapsed() < bound_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reached();
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Asks the window's thread for an answer every 2 ms, from a thread of its
// own, and keeps how long each answer took: the window manager's ping.
class WindowProbe final : public QThread {
public:
    explicit WindowProbe(QObject* window_side) : window_side_(window_side) {}
    ~WindowProbe() override
    {
        stop_ = true;
        wait();
    }
    // The longest wait for an answer among pings sent from `from` to `to`.
    double longest_block(double from, double to) const
    {
        const std::lock_guard guard(lock_);
        double longest = 0;
        for (const auto& [sent, answered] : pings_)
            if (answered >= from && sent <= to)
                longest = std::max(longest, answered - std::max(sent, from));
        return longest;
    }

protected:
    void run() override
    {
        while (!stop_) {
            auto answered = std::make_shared<std::atomic<double>>(-1.0);
            const double sent = now_ms();
            QMetaObject::invokeMethod(window_side_, [answered] { answered->store(now_ms()); }, Qt::QueuedConnection);
            while (answered->load() < 0 && !stop_)
                usleep(200);
            if (answered->load() >= 0) {
                const std::lock_guard guard(lock_);
                pings_.emplace_back(sent, answered->load());
            }
            usleep(2000);
        }
    }

private:
    QObject* window_side_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::pair<double, double>> pings_;
};

// The generated file, its two years of dates moved to end today: the
// dashboard's default range (the last three months) then holds rows.
QByteArray recent_expense_csv(int rows)
{
    const QByteArray csv = bench::generate_expense_csv(rows);
    const qint64 shift = QDate(2024, 12, 31).daysTo(QDate::currentDate());
    QHash<QByteArray, QByteArray> moved;
    QByteArray out;
    out.reserve(csv.size());
    qsizetype i = 0;
    while (i < csv.size()) {
        // A date is ten characters "20yy-mm-dd" at the start of a field.
        if ((i == 0 || csv[i - 1] == ',') && i + 10 <= csv.size() && csv[i] == '2' && csv[i + 1] == '0' && csv[i + 4] == '-'
            && csv[i + 7] == '-') {
            const QByteArray date = csv.mid(i, 10);
            auto it = moved.find(date);
            if (it == moved.end()) {
                const QDate d = QDate::fromString(QString::fromLatin1(date), Qt::ISODate);
                it = moved.insert(date, d.isValid() ? d.addDays(shift).toString(Qt::ISODate).toLatin1() : date);
            }
            out += *it;
            i += 10;
            continue;
        }
        out += csv[i++];
    }
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QTabWidget* home_tabs(MainWindow& window)
{
    window.switch_module(QStringLiteral("dashboard"));
    for (const auto& [id, page] : window.module_widgets())
        if (id == QLatin1String("dashboard") && page)
            return page->findChild<QTabWidget*>(QStringLiteral("dashboardMainTabs"));
    return nullptr;
}

int tab_named(QTabWidget* tabs, const QString& text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).contains(text))
            return i;
    return -1;
}

// Waits for the window to go quiet: the warm view ready and no worker busy.
bool quiet()
{
    const bool ready = wait_for([] { return kestrova::charts::warm_web_chart_ready(); });
    QThreadPool::globalInstance()->waitForDone(kBoundMs);
    settle(300);
    return ready;
}

struct Timed {
    double ms = -1;      // to the chart drawn
    double blocked = -1; // the longest block of the window meanwhile
};

// Milliseconds from `start` to `chart`'s next drawing on screen.
Timed time_to_drawn(const WindowProbe& probe, kc::PlotlyWidget* chart, const std::function<void()>& start)
{
    bool drawn = false;
    auto connection = QObject::connect(chart, &kc::PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
    const double t0 = now_ms();
    start();
    const bool ok = wait_for([&] { return drawn; });
    const double t1 = now_ms();
    QObject::disconnect(connection);
    settle(60); // a ping that the last drawing held up is answered
    return ok ? Timed{t1 - t0, probe.longest_block(t0, t1)} : Timed{};
}

// Each chart kind in each theme as the dashboard opens it: a new tab, a warm view.
int save_screenshots(QTabWidget& window, const QString& folder)
{
    const auto read = read_csv_bytes(bench::generate_expense_csv(200));
    const Table table = expense_rows(normalise_expense_table(read.table, QDateTime(QDate(2025, 3, 14), QTime(9, 0))));
    for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("colorwave")}) {
        std::vector<std::pair<const char*, InteractiveExpenseChart*>> charts = {
            {"pie", new InteractivePieChartWidget()}, {"bar", new InteractiveBarChartWidget()},
            {"scatter", new InteractiveScatterPlotWidget()}, {"heatmap", new InteractiveHeatmapWidget()}};
        auto* series = new InteractiveTimeSeriesWidget(nullptr, QDate(2024, 12, 31));
        series->from_date->setDate(QDate(2024, 10, 1));
        charts.insert(charts.begin() + 1, {"timeseries", series});
        for (const auto& [name, chart] : charts) {
            wait_for([] { return kestrova::charts::warm_web_chart_ready(); });
            chart->current_theme = theme;
            bool drawn = false;
            auto connection = QObject::connect(chart, &PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
            window.setCurrentIndex(window.addTab(chart, QString::fromLatin1(name)));
            chart->update_chart(table);
            wait_for([&] { return drawn; });
            QObject::disconnect(connection);
            settle(800); // plotly's responsive relayout after the view took its size
            chart->grab().save(folder + QStringLiteral("/charts-%1-%2.png").arg(QString::fromLatin1(name), theme));
        }
    }
    return 0;
}

int shots_main(const QString& folder)
{
    QTabWidget window;
    window.resize(1400, 900);
    window.addTab(new QLabel(QStringLiteral("Home")), QStringLiteral("Home"));
    kestrova::charts::warm_web_charts_after_first_paint(&window);
    window.show();
    if (!wait_for([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        return 1;
    if (!wait_for([] { return kestrova::charts::warm_web_chart_ready(); }))
        return 1;
    return save_screenshots(window, folder);
}

} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false\nmodules.*=false"));
    if (const qsizetype shots = app.arguments().indexOf(QStringLiteral("--shots")); shots > 0 && shots + 1 < app.arguments().size())
        return shots_main(app.arguments().at(shots + 1));

    testing_support::WindowUnderWalk walk(
        [](const QString& data) {
            QDir().mkpath(data + QStringLiteral("/expenses"));
            QFile file(data + QStringLiteral("/expenses/expenses.csv"));
            if (file.open(QIODevice::WriteOnly))
                file.write(recent_expense_csv(100000));
        },
        QStringLiteral("dark"));
    if (!walk.ready())
        return 1;
    MainWindow& window = *walk.window();
    if (!kestrova::charts::web_charts_available()) {
        std::printf("no web view on this display (run under xvfb-run); skipped\n");
        return 0;
    }
    // As the application does behind the first paint.
    kestrova::charts::warm_web_charts(&window);
    QTabWidget* home = home_tabs(window);
    const int analytics_tab = home ? tab_named(home, QStringLiteral("Expense Analytics")) : -1;
    if (analytics_tab < 0 || !quiet()) {
        std::printf("no home page with an Expense Analytics tab, or no warm chart view\n");
        return 1;
    }
    QObject window_side;
    WindowProbe probe(&window_side);
    probe.start();
    settle(100);

    // The click on the tab, to the first chart drawn on screen and to all charts on screen drawn.
    double first_drawn = -1, all_drawn = -1;
    const double click = now_ms();
    home->setCurrentIndex(analytics_tab);
    QWidget* tab = home->widget(analytics_tab);
    auto* dashboard = tab->findChild<ExpenseAnalyticsDashboard*>();
    if (!dashboard) {
        std::printf("the Expense Analytics tab made no dashboard\n");
        return 1;
    }
    const double built = now_ms() - click;
    double refreshed = -1;
    QObject::connect(dashboard, &ExpenseAnalyticsDashboard::refreshed_shown, dashboard, [&] {
        if (refreshed < 0)
            refreshed = now_ms() - click;
    });
    const QList<kc::PlotlyWidget*> shown = dashboard->findChildren<kc::PlotlyWidget*>();
    int shown_drawn = 0;
    double every_drawn = -1; // the charts out of sight too
    QSet<kc::PlotlyWidget*> drawn_once;
    for (kc::PlotlyWidget* chart : shown)
        QObject::connect(chart, &kc::PlotlyWidget::chart_rendered, chart, [&, chart] {
            if (chart->display() != kc::PlotlyWidget::Display::Web)
                return;
            const double t = now_ms() - click;
            drawn_once.insert(chart);
            if (drawn_once.size() == shown.size() && every_drawn < 0)
                every_drawn = t;
            if (!chart->isVisible())
                return;
            if (first_drawn < 0)
                first_drawn = t;
            if (++shown_drawn == std::count_if(shown.cbegin(), shown.cend(), [](auto* c) { return c->isVisible(); }))
                all_drawn = t;
        });
    const bool ok = wait_for([&] { return all_drawn >= 0; });
    const double done = now_ms();
    settle(60);
    const double first_blocked = probe.longest_block(click, done);
    wait_for([&] { return every_drawn >= 0; });
    const double all_blocked = probe.longest_block(click, now_ms());
    for (kc::PlotlyWidget* chart : shown)
        QObject::disconnect(chart, &kc::PlotlyWidget::chart_rendered, nullptr, nullptr);
    if (!ok) {
        std::printf("the charts of the Expense Analytics tab were never drawn (first %.1f ms)\n", first_drawn);
        for (kc::PlotlyWidget* chart : shown)
            std::printf("  %s visible %d display %d\n", chart->metaObject()->className(), chart->isVisible(), int(chart->display()));
        return 1;
    }

    // The heat map: its tab opened, then the type changed and a changed table handed to it.
    InteractiveHeatmapWidget* heatmap = dashboard->time_heatmap;
    if (!heatmap || !dashboard->tabs) {
        std::printf("no heat map on the dashboard\n");
        return 1;
    }
    quiet();
    const double opened = now_ms();
    dashboard->tabs->setCurrentIndex(tab_named(dashboard->tabs, QStringLiteral("Time")));
    settle(300);
    const double time_tab_blocked = probe.longest_block(opened, now_ms());
    const bool heatmap_was_drawn = heatmap->display() == kc::PlotlyWidget::Display::Web && !heatmap->waiting_for_view();
    std::vector<double> type_drawn, type_blocked, table_drawn, table_blocked, floor_drawn, floor_blocked;
    for (int round = 1; round <= 8; ++round) {
        settle(150);
        const Timed t = time_to_drawn(probe, heatmap, [&] { heatmap->type_combo->setCurrentIndex(round % 4); });
        type_drawn.push_back(t.ms);
        type_blocked.push_back(t.blocked);
    }
    const Table rows = dashboard->current_data;
    for (int k = 0; k < 5; ++k) {
        const Table changed = rows.filter([k](const Table&, qsizetype row) { return row % 5 != k; });
        settle(150);
        const Timed t = time_to_drawn(probe, heatmap, [&] { heatmap->update_chart(changed); });
        table_drawn.push_back(t.ms);
        table_blocked.push_back(t.blocked);
    }
    for (int k = 0; k < 5; ++k) {
        const kc::Figure figure = heatmap->shown_figure();
        settle(150);
        const Timed t = time_to_drawn(probe, heatmap, [&] { heatmap->PlotlyWidget::update_chart(figure); });
        floor_drawn.push_back(t.ms);
        floor_blocked.push_back(t.blocked);
    }

    // Reference: a bare chart in a new tab of the same window, handed a finished figure.
    quiet();
    auto* bare = new kc::PlotlyWidget;
    const int bare_tab = home->addTab(bare, QStringLiteral("Reference"));
    const kc::Figure small = {{"data", kc::Figure::array({{{"type", "pie"}, {"labels", {"Food", "Rent"}}, {"values", {3, 7}}}})}};
    const Timed reference = time_to_drawn(probe, bare, [&] {
        home->setCurrentIndex(bare_tab);
        bare->update_chart(small);
    });

    std::printf("first chart from the click on the home page's Expense Analytics tab (100k rows): %.1f ms to the first chart"
                " drawn, %.1f ms to every chart on screen drawn, window blocked at most %.1f ms;"
                " reference: a finished figure in a new tab %.1f ms (blocked %.1f ms); ratio %.2f of the reference;"
                " target 300 ms, ratio %.2f\n",
                first_drawn, all_drawn, first_blocked, reference.ms, reference.blocked, first_drawn / reference.ms,
                first_drawn / 300.0);
    std::printf("  of which: the tab built %.1f ms after the click, its figures shown %.1f ms after it\n", built, refreshed);
    std::printf("  the charts out of sight drawn too %.1f ms after the click (window blocked at most %.1f ms meanwhile);"
                " then the heat map's tab opened: window blocked at most %.1f ms, the heat map %s\n",
                every_drawn, all_blocked, time_tab_blocked, heatmap_was_drawn ? "drawn already" : "not drawn yet");
    const double type_block = median(type_blocked), table_block = median(table_blocked), floor_block = median(floor_blocked);
    std::printf("heat-map update, another type chosen: window blocked %.1f ms (median of %zu; drawn after %.1f ms);"
                " a changed table: blocked %.1f ms (drawn after %.1f ms); reference: its finished figure again, blocked"
                " %.1f ms (drawn after %.1f ms); target 50 ms, ratio %.2f / %.2f\n",
                type_block, type_blocked.size(), median(type_drawn), table_block, median(table_drawn), floor_block,
                median(floor_drawn), type_block / 50.0, table_block / 50.0);
    std::fflush(stdout);
    // The window's own teardown is not part of the path.
    std::_Exit(0);
}

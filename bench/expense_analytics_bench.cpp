// Figure JSON of the interactive expense charts built from a 100,000-row
// expenses file, and (on a display with OpenGL, e.g. under xvfb-run) the time
// from handing a chart its table to plotly.js having drawn it: the first
// chart with a cold web engine, and an update in a warm view against the same
// view handed two rows.
#include "core/table/csv_codec.h"
#include "expense_file_generator.h"
#include "modules/expenses/analytics/advanced_expense_analytics.h"
#include "modules/expenses/charts/expense_chart_figures.h"
#include "modules/expenses/charts/interactive_dashboard_widget.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace kestrova;
using namespace kestrova::expenses;
using namespace kestrova::expenses::charts;

namespace {

// Measures how long the expense charts take to build from 100,000 generated rows, and how long a
// web view takes to draw one. The table is parsed and normalised once, on first use, and shared by
// the benchmarks and the drawing test. The benchmarks build figures and turn them into JSON text
// without a view; the drawing test then runs the event loop until the chart reports that it has
// been drawn. When a screenshot folder is set in the environment, the program saves pictures
// instead and measures nothing.
const Table& big_table()
{
    static const Table table = [] {
        const auto read = read_csv_bytes(bench::generate_expense_csv(100000));
        return expense_rows(normalise_expense_table(read.table, QDateTime(QDate(2025, 3, 14), QTime(9, 0))));
    }();
    return table;
}

// A single pass over one column, as a yardstick for the figure times below.
void BM_Reference_SumAmounts(benchmark::State& state)
{
    // Fetched before the loop, so the one-time building of the table stays out of this timing.
    const Table& t = big_table();
    const int amount = t.column_index(QStringLiteral("amount"));
    for (auto _ : state) {
        double sum = 0;
        // A cell that does not convert to a number is left out of the sum.
        for (qsizetype row = 0; row < t.row_count(); ++row)
            if (const auto v = t.view(row, amount).to_double())
                sum += *v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Reference_SumAmounts)->Unit(benchmark::kMillisecond);

void BM_PieFigure(benchmark::State& state)
{
    // dump is inside the timed part, so the figure covers both the grouping of rows and the
    // writing of the JSON text.
    for (auto _ : state)
        benchmark::DoNotOptimize(pie_figure(big_table(), false).dump());
}
BENCHMARK(BM_PieFigure)->Unit(benchmark::kMillisecond);

void BM_TimeSeriesFigure(benchmark::State& state)
{
    // A century-wide range, so that the date limits do not thin out the rows.
    for (auto _ : state)
        benchmark::DoNotOptimize(time_series_figure(big_table(), Aggregation::Daily, QDate(2000, 1, 1), QDate(2100, 1, 1)).dump());
}
BENCHMARK(BM_TimeSeriesFigure)->Unit(benchmark::kMillisecond);

void BM_BarFigure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bar_figure(big_table(), GroupKey::Category, true, 15).dump());
}
BENCHMARK(BM_BarFigure)->Unit(benchmark::kMillisecond);

void BM_ScatterFigure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scatter_figure(big_table(), Metric::Amount, Metric::Frequency, GroupKey::Category).dump());
}
BENCHMARK(BM_ScatterFigure)->Unit(benchmark::kMillisecond);

void BM_HeatmapFigure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(heatmap_figure(big_table(), HeatmapType::CategoryMonth).dump());
}
BENCHMARK(BM_HeatmapFigure)->Unit(benchmark::kMillisecond);

void BM_SpendingPatterns(benchmark::State& state)
{
    const AdvancedExpenseAnalytics engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.get_comprehensive_analysis(big_table()).spending_patterns.size());
}
BENCHMARK(BM_SpendingPatterns)->Unit(benchmark::kMillisecond);

// Milliseconds from update_chart to plotly's "drawn" message; -1 when it never came.
double time_to_drawn(InteractiveExpenseChart& chart, const std::function<void()>& draw)
{
    bool drawn = false;
    // Connected before draw runs, so the signal cannot be missed. The lambda refers to the local
    // drawn, which is why the connection is cut before returning.
    auto connection = QObject::connect(&chart, &PlotlyWidget::chart_rendered, &chart, [&] { drawn = true; });
    QElapsedTimer clock;
    clock.start();
    draw();
    // The signal arrives through the event loop, so the loop has to be run here; merely sleeping
    // would never see it. After 30 seconds the wait is given up.
    while (!drawn && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    return drawn ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

void web_paint_figures()
{
    InteractivePieChartWidget pie;
    pie.resize(900, 600);
    pie.show();
    // Waits until the window is really on screen, so that the first timing does not include
    // opening it.
    while (!pie.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    if (!kestrova::charts::web_charts_available()) {
        std::printf("web paint: no web view on this display (run under xvfb-run); skipped\n");
        return;
    }
    const Table& t = big_table();
    // The order matters: this call has to be the first drawing, as it pays for starting the web
    // engine. The two timings after it use the view it leaves warm.
    const double first = time_to_drawn(pie, [&] { pie.update_chart(t); });
    pie.view_combo->setCurrentIndex(0);
    const double update = time_to_drawn(pie, [&] { pie.update_chart(t, QStringLiteral("Again")); });
    // Reference: the same view handed two rows, the floor of any redraw.
    const Table two = t.take_rows({0, 1});
    const double floor = time_to_drawn(pie, [&] { pie.update_chart(two, QStringLiteral("Floor")); });
    // Not the user's path: the application warms the engine behind its first
    // paint (expense_chart_paint_bench times the first chart after a click).
    std::printf("first interactive chart drawn with a cold web engine, no warm-up (100k rows): %.1f ms\n", first);
    // The last ratio is the share of the 50 ms target used: 40 ms prints 0.80, and anything above
    // 1 misses it.
    std::printf("chart update after a data change (warm view, 100k rows): %.1f ms; reference: two rows %.1f ms"
                " (ratio %.2f); target 50 ms, ratio %.2f\n",
                update, floor, update / floor, update / 50.0);
}

// With KESTROVA_CHART_SHOTS set to a folder: each chart kind and the compact
// dashboard drawn from 200 varied expenses in each theme, saved as PNGs for review.
void save_screenshots(const QString& folder)
{
    const auto read = read_csv_bytes(bench::generate_expense_csv(200));
    const Table t = expense_rows(normalise_expense_table(read.table, QDateTime(QDate(2025, 3, 14), QTime(9, 0))));
    // Has to be called straight after the update, with no events handled in between. It connects
    // only now, so a drawing reported earlier would go unseen and the wait would last the full 20
    // seconds.
    auto settle = [](PlotlyWidget* chart) {
        bool drawn = false;
        auto c = QObject::connect(chart, &PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
        QElapsedTimer clock;
        clock.start();
        while (!drawn && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(c);
        clock.restart();
        while (clock.elapsed() < 700) // let plotly's transitions finish before the grab
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The widgets are made anew in each round, so no chart carries anything over from the previous
    // theme.
    for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("colorwave")}) {
        InteractivePieChartWidget pie;
        // Fixed dates here and below keep the pictures from depending on the day of the run.
        InteractiveTimeSeriesWidget series(nullptr, QDate(2025, 3, 14));
        series.from_date->setDate(QDate(2024, 12, 1));
        InteractiveBarChartWidget bar;
        InteractiveScatterPlotWidget scatter;
        InteractiveHeatmapWidget heatmap;
        const std::vector<std::pair<const char*, InteractiveExpenseChart*>> charts = {
            {"pie", &pie}, {"timeseries", &series}, {"bar", &bar}, {"scatter", &scatter}, {"heatmap", &heatmap}};
        for (const auto& [name, chart] : charts) {
            chart->resize(1000, 650);
            // Set before the chart gets its data, so that its first drawing can already use the
            // theme.
            chart->current_theme = theme;
            chart->show();
            // windowHandle is usable here because show has created the native window.
            while (!chart->windowHandle()->isExposed())
                QCoreApplication::processEvents();
            chart->update_chart(t);
            settle(chart);
            // The names combine chart and theme, as in charts-pie-dark.png, so a second run into
            // the same folder replaces the pictures.
            chart->grab().save(folder + QStringLiteral("/charts-%1-%2.png").arg(QString::fromLatin1(name), theme));
        }
        InteractiveDashboardWidget dashboard;
        dashboard.resize(1200, 1400);
        dashboard.update_theme(theme);
        dashboard.show();
        while (!dashboard.windowHandle()->isExposed())
            QCoreApplication::processEvents();
        dashboard.update_dashboard(t);
        // Only the line chart's signal is awaited; the other charts have until the end of the
        // extra 700 ms.
        settle(dashboard.line_chart);
        dashboard.grab().save(folder + QStringLiteral("/charts-dashboard-%1.png").arg(theme));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Chromium refuses to start as root with its sandbox on. The variable has to be set before the
    // web engine starts.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (const QString shots = qEnvironmentVariable("KESTROVA_CHART_SHOTS"); !shots.isEmpty()) {
        save_screenshots(shots);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs outside the benchmark library, since a cold start can be timed only once per process.
    web_paint_figures();
    return 0;
}

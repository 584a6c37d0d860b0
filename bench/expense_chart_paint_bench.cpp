// Interactive expense charts on a real display, with the 100,000-row
// expenses file: run as `xvfb-run -a build/bench/expense_chart_paint_bench`.
//
// - first chart: from opening its tab (the chart made, shown and handed the
//   table) to plotly.js having drawn it, with the web engine warmed behind
//   the window's first paint as the application does; target 300 ms.
// - update: from handing a drawn chart a changed table to its redraw; target 50 ms.
// - reference: the same first chart in a fresh process without the warm-up
//   (this program run with --cold), measured in the same run.
//
// With --shots FOLDER it instead saves each chart kind, drawn from 200 varied
// expenses in warmed views, in each theme, as PNGs for review.
#include "core/table/csv_codec.h"
#include "expense_file_generator.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_table.h"
#include "kit/charts/web_chart_warmup.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace kestrova;
using namespace kestrova::expenses;

namespace {

constexpr int kBoundMs = 30000;

Table big_table()
{
    const auto read = read_csv_bytes(bench::generate_expense_csv(100000));
    return expense_rows(normalise_expense_table(read.table, QDateTime(QDate(2025, 3, 14), QTime(9, 0))));
}

bool wait_for(const std::function<bool()>& reached)
{
    QElapsedTimer clock;
    clock.start();
    while (!reached() && clock.elapsed() < kBoundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reached();
}

// Milliseconds from `start` to the chart's next "drawn"; -1 when it never came.
// `handed` gets the part spent before the figure was handed to the page.
double time_to_drawn(PlotlyWidget* chart, const std::function<void()>& start, double* handed = nullptr)
{
    bool drawn = false;
    auto connection = QObject::connect(chart, &PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
    QElapsedTimer clock;
    clock.start();
    start();
    if (handed)
        *handed = double(clock.nsecsElapsed()) / 1e6;
    const bool ok = wait_for([&] { return drawn; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return ok ? ms : -1;
}

template <typename Chart>
Chart* open_tab(QTabWidget& window, const Table& table, double* ms)
{
    QElapsedTimer clock;
    clock.start();
    auto* chart = new Chart();
    bool drawn = false;
    auto connection = QObject::connect(chart, &PlotlyWidget::chart_rendered, chart, [&] { drawn = true; });
    window.setCurrentIndex(window.addTab(chart, QStringLiteral("Chart %1").arg(window.count())));
    chart->update_chart(table);
    const bool ok = wait_for([&] { return drawn; });
    *ms = ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
    QObject::disconnect(connection);
    return chart;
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
            QElapsedTimer settle; // plotly's responsive relayout after the view took its size
            settle.start();
            while (settle.elapsed() < 800)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            chart->grab().save(folder + QStringLiteral("/charts-%1-%2.png").arg(QString::fromLatin1(name), theme));
        }
    }
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const bool cold = app.arguments().contains(QStringLiteral("--cold"));
    const Table table = big_table();

    QTabWidget window;
    window.resize(1400, 900);
    window.addTab(new QLabel(QStringLiteral("Home")), QStringLiteral("Home"));
    QElapsedTimer since_paint;
    if (!cold)
        kestrova::charts::warm_web_charts_after_first_paint(&window);
    window.show();
    if (!wait_for([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        return 1;
    since_paint.start();

    double first = -1;
    if (cold) {
        open_tab<InteractivePieChartWidget>(window, table, &first);
        std::printf("%.1f\n", first);
        return 0;
    }
    if (!kestrova::charts::web_charts_available()) {
        std::printf("no web view on this display (run under xvfb-run); skipped\n");
        return 0;
    }
    if (!wait_for([] { return kestrova::charts::warm_web_chart_ready(); })) {
        std::printf("the warm chart view never became ready\n");
        return 1;
    }
    const double warm_up = double(since_paint.nsecsElapsed()) / 1e6;
    if (const qsizetype shots = app.arguments().indexOf(QStringLiteral("--shots")); shots > 0 && shots + 1 < app.arguments().size())
        return save_screenshots(window, app.arguments().at(shots + 1));

    std::vector<double> firsts, pie_updates, heatmap_updates, pie_handed, heatmap_handed;
    auto* pie = open_tab<InteractivePieChartWidget>(window, table, &first);
    firsts.push_back(first);
    double heatmap_first = -1;
    wait_for([] { return kestrova::charts::warm_web_chart_ready(); });
    auto* heatmap = open_tab<InteractiveHeatmapWidget>(window, table, &heatmap_first);
    firsts.push_back(heatmap_first);
    for (int round = 0; round < 2; ++round) {
        wait_for([] { return kestrova::charts::warm_web_chart_ready(); });
        double ms = -1;
        open_tab<InteractiveBarChartWidget>(window, table, &ms);
        firsts.push_back(ms);
    }

    // Data changes: a fifth of the rows left out, a different fifth each time.
    std::vector<Table> changed;
    for (int k = 0; k < 5; ++k)
        changed.push_back(table.filter([k](const Table&, qsizetype row) { return row % 5 != k; }));
    auto time_updates = [&](InteractiveExpenseChart* chart, std::vector<double>& drawn, std::vector<double>& handed) {
        window.setCurrentWidget(chart);
        for (const Table& t : changed) {
            double ms = 0;
            drawn.push_back(time_to_drawn(chart, [&] { chart->update_chart(t); }, &ms));
            handed.push_back(ms);
        }
    };
    time_updates(pie, pie_updates, pie_handed);
    time_updates(heatmap, heatmap_updates, heatmap_handed);

    std::vector<double> colds;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold")});
        if (child.waitForFinished(60000))
            colds.push_back(QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble());
    }
    const double reference = median(colds);
    const double first_chart = median(firsts);
    std::printf("web engine warmed %.1f ms after the window's first paint\n", warm_up);
    std::printf("first chart after opening its tab (warm, 100k rows): median %.1f ms of %zu (pie %.1f, heatmap %.1f);"
                " reference cold first chart %.1f ms (%.2fx faster); target 300 ms, ratio %.2f\n",
                first_chart, firsts.size(), firsts[0], firsts[1], reference, reference / first_chart, first_chart / 300.0);
    const double pie_update = median(pie_updates), heatmap_update = median(heatmap_updates);
    std::printf("update after a data change (100k rows): pie median %.1f ms, heatmap median %.1f ms; target 50 ms,"
                " ratio %.2f / %.2f\n",
                pie_update, heatmap_update, pie_update / 50.0, heatmap_update / 50.0);
    std::printf("  of which building and handing over the figure: pie %.1f ms, heatmap %.1f ms\n", median(pie_handed),
                median(heatmap_handed));
    return 0;
}

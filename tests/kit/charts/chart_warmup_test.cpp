#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_chart_warmup.h"

#include "support/eventually.h"
#include "web_chart_test_support.h"

#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWindow>
#include <gtest/gtest.h>


using namespace kestrova::charts;
using kestrova::testing::eventually;

namespace {

bool web_engine_mapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

// Whether `widget` has been painted (the warm-up is queued behind its first paint).
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

Figure pie_figure()
{
    return {{"data", Figure::array({{{"type", "pie"}, {"labels", {"Food", "Rent"}}, {"values", {300, 700}}}})},
            {"layout", {{"title", {{"text", "Split"}}}}}};
}

} // namespace

// The tests of this file run in order in one process: the first one needs
// the engine unloaded, the later ones keep a warm view from then on.

TEST(WebChartWarmup, NothingLoadsBeforeTheWindowsFirstPaint)
{
    QWidget window;
    window.resize(400, 300);
    warm_web_charts_after_first_paint(&window);
    warm_web_charts(); // no window on screen yet: refused
    QCoreApplication::processEvents();
    EXPECT_FALSE(web_engine_mapped());
    EXPECT_FALSE(warm_web_chart_waiting());

    force_chart_mode(ChartMode::Text);
    const PaintSpy* spy = new PaintSpy(&window);
    window.show();
    ASSERT_TRUE(eventually([&] { return spy->painted; }));
    QCoreApplication::processEvents(); // the queued warm-up runs
    QCoreApplication::processEvents();
    EXPECT_FALSE(warm_web_chart_waiting()); // a forced fallback never warms the engine
    force_chart_mode(ChartMode::Auto);
}

TEST(WebChartWarmup, AfterTheFirstPaintAWarmViewIsAdoptedWithoutReloading)
{
    QWidget window;
    window.resize(400, 300);
    warm_web_charts_after_first_paint(&window);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    if (!web_charts_available())
        GTEST_SKIP() << "no web view on this display";
    ASSERT_TRUE(eventually([] { return warm_web_chart_waiting(); }));

    // Handed its figure while the warm view may still load plotly.js: it
    // waits for that view rather than loading the script again in another.
    // (However long a loaded machine takes to load it.)
    set_warm_view_patience(120000);
    PlotlyWidget chart;
    chart.current_theme = QStringLiteral("dark");
    chart.resize(700, 500);
    chart.show();
    ASSERT_TRUE(eventually([&] { return chart.windowHandle() && chart.windowHandle()->isExposed(); }));
    QStringList console;
    QObject::connect(&chart, &PlotlyWidget::console_message, &chart, [&](const QString& m) { console << m; });
    const bool loading = !warm_web_chart_ready();
    chart.update_chart(pie_figure());
    if (loading)
        EXPECT_TRUE(chart.waiting_for_view());
    ASSERT_TRUE(eventually([&] { return console.contains(QStringLiteral("kestrova-chart-ready")); }, 120000))
        << console.join(u'\n').toStdString();
    set_warm_view_patience(8000);
    ASSERT_NE(chart.web_surface(), nullptr);
    EXPECT_EQ(chart.display(), PlotlyWidget::Display::Web);

    auto script = [&](const QString& js) { return run_page_script(chart.web_surface(), js); };
    // The warm page's own figure (a trace of each kind) is still in it: never reloaded. The chart
    // shows only ours (two slices, no heatmap left), on the dark background.
    EXPECT_TRUE(script(QStringLiteral("document.getElementById('figure').textContent.indexOf('heatmap') >= 0")).toBool());
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('.slice').length")).toInt(), 2);
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('.hm').length")).toInt(), 0);
    EXPECT_EQ(script(QStringLiteral("document.getElementById('chart').data.length")).toInt(), 1);
    EXPECT_EQ(script(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(), QStringLiteral("rgb(30, 30, 30)"));

    // The next chart finds another warm view.
    EXPECT_TRUE(eventually([] { return warm_web_chart_ready(); }, 30000));
}

// A chart out of sight takes no view when handed its figure, so the charts on
// screen are drawn first; it gets one afterwards, before anyone opens its tab,
// and leaves the warm view for the next chart on screen.
TEST(WebChartWarmup, ChartsOutOfSightGetTheirViewsAfterThoseOnScreen)
{
    QTabWidget window;
    window.resize(800, 600);
    auto* shown = new PlotlyWidget;
    auto* hidden = new PlotlyWidget;
    window.addTab(shown, QStringLiteral("Shown"));
    window.addTab(hidden, QStringLiteral("Hidden"));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    if (!web_charts_available())
        GTEST_SKIP() << "no web view on this display";
    warm_web_charts(&window);
    ASSERT_TRUE(eventually([] { return warm_web_chart_ready(); }, 30000));

    QSignalSpy hidden_drawn(hidden, &PlotlyWidget::chart_rendered);
    QSignalSpy shown_drawn(shown, &PlotlyWidget::chart_rendered);
    hidden->update_chart(pie_figure());
    shown->update_chart(pie_figure());
    EXPECT_TRUE(hidden->waiting_for_view());
    EXPECT_EQ(hidden->web_surface(), nullptr);
    EXPECT_NE(shown->web_surface(), nullptr); // the warm view, at once
    EXPECT_FALSE(shown->waiting_for_view());

    // A page slow to report stops holding the others after a while, so on a
    // loaded machine the hidden chart may finish first: only both are awaited.
    ASSERT_TRUE(eventually([&] { return hidden_drawn.count() == 1; }, 30000));
    EXPECT_TRUE(eventually([&] { return shown_drawn.count() >= 1; }, 30000));
    EXPECT_FALSE(hidden->waiting_for_view());
    EXPECT_EQ(hidden->display(), PlotlyWidget::Display::Web);
    // The hidden chart made a view of its own: the warm one is there for the next chart on screen.
    EXPECT_TRUE(eventually([] { return warm_web_chart_ready(); }, 30000));
}

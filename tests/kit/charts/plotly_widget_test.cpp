/*
 * Drives the chart widget through its Qt Charts, text and web displays and checks what each one
 * shows. The forced-mode tests change a chart mode shared by the whole process and set it back to
 * Auto afterwards. The web tests put a widget on screen, hand it a figure and follow the page's
 * console until it reports ready or an error; only then do they question the page by script.
 * Labels, names and titles full of markup take the same path and must stay text.
 */
#include "kit/charts/plotly_widget.h"

#include "support/eventually.h"
#include "web_chart_test_support.h"

#include <QChart>
#include <QChartView>
#include <QPieSeries>
#include <QSignalSpy>
#include <QStringList>
#include <QWindow>
#include <gtest/gtest.h>


using namespace kestrova::charts;
using kestrova::testing::eventually;

namespace {

// SENTINEL serves two checks: it must be found in the chart's text, and it must not turn up as a
// console message, which it would if the script ran.
const std::string kHostile = "</script><img src=x onerror=\"console.log('SENTINEL')\"><script>console.log('SENTINEL')</script>";

Figure pie_figure(const std::string& label = "Food")
{
    return {{"data", Figure::array({{{"type", "pie"}, {"labels", {label, "Rent"}}, {"values", {300, 700}}}})},
            {"layout", {{"title", {{"text", "Split"}}}}}};
}

class ForcedMode : public ::testing::Test {
protected:
    void TearDown() override { force_chart_mode(ChartMode::Auto); }
};

} // namespace

TEST_F(ForcedMode, QtChartsDrawsPieLineAndBarFromTheFigure)
{
    force_chart_mode(ChartMode::QtCharts);
    PlotlyWidget widget;
    widget.update_chart(pie_figure());
    ASSERT_EQ(widget.display(), PlotlyWidget::Display::QtCharts);
    auto* view = widget.findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    // value(0) gives null for an empty series list, so a missing series fails the check below
    // instead of reading past the end.
    auto* pie = qobject_cast<QPieSeries*>(view->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    // 300 of 300 + 700 is 30.0%.
    EXPECT_EQ(pie->slices().value(0)->label(), QStringLiteral("Food 30.0%"));
    EXPECT_EQ(view->chart()->title(), QStringLiteral("Split"));

    // The display is chosen anew for each figure: the scatter stays with Qt Charts, while the
    // heatmap sends the same widget to the text fallback.
    widget.update_chart({{"data", Figure::array({{{"type", "scatter"}, {"x", {"a", "b"}}, {"y", {1, 2}}}})}});
    EXPECT_EQ(widget.display(), PlotlyWidget::Display::QtCharts);
    widget.update_chart({{"data", Figure::array({{{"type", "heatmap"}, {"z", {{1, 2}}}}})}});
    EXPECT_EQ(widget.display(), PlotlyWidget::Display::Text);
    EXPECT_EQ(widget.fallback_text(), QStringLiteral("Chart type: heatmap\n(Fallback mode)"));
}

TEST_F(ForcedMode, TextModeListsValuesAndClearShowsNoData)
{
    force_chart_mode(ChartMode::Text);
    PlotlyWidget widget;
    widget.update_chart(pie_figure(kHostile));
    EXPECT_EQ(widget.display(), PlotlyWidget::Display::Text);
    // Title first, then one "label: value" line per slice, with the markup unescaped, exactly as
    // it was given.
    EXPECT_EQ(widget.fallback_text(), QString::fromStdString("Split\n" + kHostile + ": 300\nRent: 700"));
    widget.clear_chart();
    EXPECT_EQ(widget.fallback_text(), QStringLiteral("No data available"));
}

// Keeps one widget on screen for the test and collects its console messages, which are the only
// sign of when a page has finished drawing.
class WebChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!web_charts_available())
            GTEST_SKIP() << "web chart module not built";
        widget_.resize(700, 500);
        widget_.show();
        // A chart out of sight may get its view only later, so the widget has to be exposed before
        // a figure is sent.
        ASSERT_TRUE(eventually([&] { return widget_.windowHandle() && widget_.windowHandle()->isExposed(); }));
        QObject::connect(&widget_, &PlotlyWidget::console_message, &widget_, [this](const QString& m) { console_ << m; });
    }

    // Dereferences the web surface, so call it only once a draw has succeeded.
    QVariant script(const QString& js) { return run_page_script(widget_.web_surface(), js); }

    // Returns true when the page reports the figure as drawn. An error message ends the wait early
    // rather than after the full 30 seconds, and the last check tells the two outcomes apart. The
    // ready message must match a whole entry, while the error is searched for inside entries, so
    // details may follow it.
    bool draw(const Figure& figure)
    {
        // Without this, the ready message of an earlier figure would end the wait at once.
        console_.clear();
        widget_.update_chart(figure);
        return eventually([&] { return console_.contains(QStringLiteral("kestrova-chart-ready"))
                                       || !console_.filter(QStringLiteral("kestrova-chart-error")).isEmpty(); },
                          30000)
               && console_.contains(QStringLiteral("kestrova-chart-ready"));
    }

    PlotlyWidget widget_;
    QStringList console_;
};

TEST_F(WebChart, DrawsWithTheLocalScriptAndRefusesRemoteUrls)
{
    ASSERT_TRUE(draw(pie_figure())) << console_.join(u'\n').toStdString();
    EXPECT_EQ(widget_.display(), PlotlyWidget::Display::Web);
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('.slice').length")).toInt(), 2);
    // Both outcomes write to the console, so the test waits for a definite refusal and does not
    // have to take silence for one.
    script(QStringLiteral("fetch('http://127.0.0.1:9/x').then(function(){console.log('remote-ok')},"
                          "function(){console.log('remote-refused')})"));
    EXPECT_TRUE(eventually([&] { return console_.contains(QStringLiteral("remote-refused")); }));
    EXPECT_FALSE(console_.contains(QStringLiteral("remote-ok")));

    QSignalSpy blocked(&widget_, &PlotlyWidget::request_blocked);
    script(QStringLiteral("window.location.href = 'https://example.invalid/';"));
    EXPECT_TRUE(eventually([&] { return blocked.count() > 0; }));
    // The chart is still there, so the refused navigation did not replace the page.
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('.slice').length")).toInt(), 2);
}

struct HostileCase {
    // Becomes part of the gtest name, so use letters and digits only.
    const char* name;
    Figure figure;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside that of WebChart.
class HostileText : public WebChart, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileText, RunsNothingAndShowsTheTextAsText)
{
    ASSERT_TRUE(draw(pie_figure())) << console_.join(u'\n').toStdString();
    // The second figure goes to the loaded page as data for Plotly.react, the first one in the page itself.
    ASSERT_TRUE(draw(GetParam().figure)) << console_.join(u'\n').toStdString();
    // A third draw follows the theme change, so the text is checked with the dark theme in place
    // as well.
    widget_.update_theme(QStringLiteral("dark"));
    ASSERT_TRUE(draw(GetParam().figure)) << console_.join(u'\n').toStdString();
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('img').length")).toInt(), 0);
    // Three is the page's own count; a fourth would have come from the figure's text.
    EXPECT_EQ(script(QStringLiteral("document.querySelectorAll('script').length")).toInt(), 3);
    EXPECT_TRUE(script(QStringLiteral("document.getElementById('chart').textContent.indexOf('SENTINEL') >= 0")).toBool());
    EXPECT_FALSE(console_.contains(QStringLiteral("SENTINEL")));
}

// Each kind puts the text somewhere else: slice label, category, point text and trace name, title,
// or heatmap axis. showlegend is set because Plotly shows no legend for a single scatter trace by
// default, and the trace name would then be missing from the chart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileText,
    ::testing::Values(
        HostileCase{"Pie", pie_figure(kHostile)},
        HostileCase{"Bar", {{"data", Figure::array({{{"type", "bar"}, {"x", {kHostile, "b"}}, {"y", {1, 2}}}})}}},
        HostileCase{"Scatter", {{"data", Figure::array({{{"type", "scatter"}, {"mode", "markers"}, {"x", {1, 2}}, {"y", {1, 2}},
                                                          {"text", {kHostile, "b"}}, {"name", kHostile}}})},
                                {"layout", {{"showlegend", true}}}}},
        HostileCase{"TimeSeries", {{"data", Figure::array({{{"type", "scatter"}, {"mode", "lines+markers"},
                                                             {"x", {"2025-01-01", "2025-01-02"}}, {"y", {1, 2}}, {"name", kHostile}}})},
                                   {"layout", {{"title", {{"text", kHostile}}}, {"showlegend", true}}}}},
        HostileCase{"Heatmap", {{"data", Figure::array({{{"type", "heatmap"}, {"x", {"Monday"}}, {"y", {kHostile}}, {"z", {{5}}}}})}}}),
    [](const auto& info) { return std::string(info.param.name); });

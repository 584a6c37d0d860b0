/*
 * Checks how the growth chart host treats figures and pages, both when no web view can be used and
 * when a real one draws the chart. Synthetic growth records become a figure, which the host keeps
 * until its tab comes to the front; only then does it make the chart or put up a placeholder. One
 * fixture forces text mode to reach the placeholder, while the other skips itself where the web
 * view or plotly is absent. Most waits go through a polling helper, because window exposure,
 * signals and script results arrive through the event loop.
 */
#include "core/store/data_manager.h"
#include "modules/investments/portfolio/widgets/growth_chart_host.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"
#include "support/eventually.h"
#include "kit/charts/plotly_widget.h"
#include "kit/charts/web_chart_surface.h"
#include "kit/charts/web_charts_loader.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;
using kestrova::testing::eventually;

namespace {

// Before the application object: software rendering, and no sandbox when running as root.
const bool kWebEngineEnvironment = [] {
    // Chromium reads these settings when the web engine starts, so they are set during static
    // initialisation, ahead of main.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Makes one record per holding and day, with days in the outer loop so that dates ascend. With 3
// holdings, day 3 of holding 2 gets id 3 * 3 + 2 = 11 and the value 3003. The first holding's name
// looks like markup, so that any place which interprets names instead of printing them shows up.
std::vector<IndividualInvestmentGrowth> growth_records(int holdings, int days)
{
    std::vector<IndividualInvestmentGrowth> records;
    for (int d = 0; d < days; ++d)
        for (int h = 0; h < holdings; ++h) {
            IndividualInvestmentGrowth r;
            r.id = d * holdings + h;
            r.investment_name = h == 0 ? u"<b>Bold & Co</b>"_s : u"Fund %1"_s.arg(h);
            r.snapshot_date = Stamp::from(QDate(2025, 1, 1).addDays(d), 10);
            r.current_value = 1000.0 * (h + 1) + d;
            records.push_back(r);
        }
    return records;
}

// The host on the second tab of a tab widget, as on the page: the first tab is in front.
struct HostInTabs {
    QTabWidget tabs;
    // Created without a parent; addTab hands it to the tab widget, which then deletes it.
    GrowthChartHost* host = new GrowthChartHost;
    HostInTabs()
    {
        tabs.addTab(new QLabel(u"first"_s), u"📋 Transaction History"_s);
        tabs.addTab(host, u"📈 Portfolio Growth"_s);
        tabs.resize(900, 700);
    }
};

class GrowthChartFallback : public ::testing::Test {
protected:
    void SetUp() override { charts::force_chart_mode(charts::ChartMode::Text); }
    // The mode is set outside the fixture object and would otherwise stay forced for the web view
    // tests that run later in the same process.
    void TearDown() override { charts::force_chart_mode(charts::ChartMode::Auto); }
};

TEST_F(GrowthChartFallback, FigureWaitsHiddenAndThePlaceholderStandsInWithoutTheWebView)
{
    HostInTabs ui;
    ui.tabs.show();
    // Showing a window is asynchronous. Without this wait the check that nothing is drawn could
    // pass merely because the window was not up yet.
    ASSERT_TRUE(eventually([&] { return ui.tabs.windowHandle() && ui.tabs.windowHandle()->isExposed(); }));
    // The spy is connected before the figure is handed over, so a signal sent too early would be
    // counted too.
    QSignalSpy unavailable(ui.host, &GrowthChartHost::chart_unavailable);
    ui.host->show_figure(growth_figure(growth_records(3, 4), u"All Time"_s, Stamp::from(QDate(2025, 2, 1))));
    // 3 holdings over 4 days are 12 records but 3 traces, one per holding. The count is known
    // before anything has been drawn.
    EXPECT_EQ(ui.host->trace_count(), 3);
    // Gives queued work a chance to run, so that the null chart below means the host is waiting
    // and not just that the event loop has not turned.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.host->chart(), nullptr) << "nothing is drawn while the tab is not shown";
    EXPECT_EQ(unavailable.count(), 0);

    // Bringing the tab to the front is what makes the host try to draw, find no web view and
    // report it, exactly once.
    ui.tabs.setCurrentIndex(1);
    ASSERT_TRUE(eventually([&] { return unavailable.count() == 1; }));
    EXPECT_FALSE(ui.host->chart_available());
    EXPECT_EQ(ui.host->chart(), nullptr);
    EXPECT_TRUE(ui.host->shown_text().contains(u"needs the charting library (plotly.js) and the web view"_s));
    // Pages and later figures keep the placeholder in front.
    ui.host->show_page(growth_error_page(u"boom"_s));
    EXPECT_TRUE(ui.host->shown_text().contains(u"needs the charting library"_s));
}

TEST_F(GrowthChartFallback, PagesShowTheirTextAndMarkupAsTyped)
{
    HostInTabs ui;
    struct Case {
        QString html;
        QString text;
    };
    const Case cases[] = {
        {growth_error_page(u"<b>bad</b> & worse"_s), u"Error generating chart: <b>bad</b> & worse"_s},
        {growth_empty_page(GrowthChartState::NoRecords),
         u"No growth data available yet. Click \"Create Growth Records\" button to generate initial data!"_s},
        {growth_empty_page(GrowthChartState::NothingAfterFilter), u"No meaningful data available for the selected time period."_s},
        {growth_loading_page(), u"📈 Loading Portfolio Growth Chart..."_s},
    };
    for (const Case& c : cases) {
        // The tab widget is not shown in this test, so the page text must be readable without a
        // visible window. The first case also shows that the error text is escaped once: its tags
        // come back as the characters that were passed in.
        ui.host->show_page(c.html);
        EXPECT_TRUE(ui.host->shown_text().contains(c.text)) << ui.host->shown_text().toStdString();
    }
    // An empty figure shows its page, not a chart.
    ui.host->show_figure(growth_figure({}, u"All Time"_s, Stamp::from(QDate(2025, 2, 1))));
    EXPECT_TRUE(ui.host->shown_text().contains(u"No growth data available yet."_s));
    EXPECT_EQ(ui.host->trace_count(), 0);
}

// The analysis tab hides "📊 Refresh Growth Chart" once the placeholder stands in.
TEST_F(GrowthChartFallback, RefreshButtonGoesWithThePlaceholder)
{
    QTemporaryDir dir;
    DataManager data(dir.path());
    InvestmentPageOptions options;
    auto extensions = std::make_unique<HoldingsPageExtensions>();
    HoldingsPageExtensions* ext = extensions.get();
    options.extensions = std::move(extensions);
    options.prompts.tell = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
    options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
    options.prompts.run_dialog = [](QDialog&) { return false; };
    options.services = MarketServiceSettings{};
    InvestmentTrackerWidget page(&data, AppConfig{}, nullptr, std::move(options));
    PortfolioAnalysisTab* tab = ext->analysis_tab();
    ASSERT_TRUE(tab);
    QPushButton* refresh = nullptr;
    // The button is looked up by its label, so changing that label stops the test at the assertion
    // below.
    for (auto* b : tab->findChildren<QPushButton*>())
        if (b->text() == u"📊 Refresh Growth Chart"_s)
            refresh = b;
    ASSERT_TRUE(refresh);
    page.resize(1200, 900);
    page.show();
    ASSERT_TRUE(eventually([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    // isHidden() reports only an explicit hide. isVisible() would also be false while the button
    // sits on a tab in the background, and would prove nothing here.
    EXPECT_FALSE(refresh->isHidden());
    QTabWidget* main_tabs = nullptr;
    // The page may contain several tab widgets; indexOf() gives -1 for those that do not hold the
    // analysis tab directly.
    for (auto* t : page.findChildren<QTabWidget*>())
        if (t->indexOf(tab) >= 0)
            main_tabs = t;
    ASSERT_TRUE(main_tabs);
    // The chart host is nested three tab levels deep, and each level has to be in front before the
    // host counts as shown and the placeholder can appear.
    main_tabs->setCurrentWidget(tab);
    tab->sub_tabs->setCurrentIndex(1);
    tab->history_tabs->setCurrentIndex(1);
    EXPECT_TRUE(eventually([&] { return refresh->isHidden(); }));
}

// Under a display with OpenGL (the Xvfb run): the web view is made only when
// the growth tab is first shown, and names reach the chart as text.
class WebGrowthChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without a web view
        // reports a skip and not a failure.
        if (!charts::web_charts_available() || charts::plotly_base_url().isEmpty())
            GTEST_SKIP() << "no web view here";
    }
};

TEST_F(WebGrowthChart, MadeWhenFirstShownAndNamesStayText)
{
    HostInTabs ui;
    ui.tabs.show();
    ASSERT_TRUE(eventually([&] { return ui.tabs.windowHandle() && ui.tabs.windowHandle()->isExposed(); }));
    // Nine holdings are used so that the last line runs past the end of the colour list, which is
    // checked at the end.
    ui.host->show_figure(growth_figure(growth_records(9, 30), u"All Time"_s, Stamp::from(QDate(2025, 3, 1))));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.host->chart(), nullptr) << "no web view before the tab is shown";

    ui.tabs.setCurrentIndex(1);
    ASSERT_TRUE(eventually([&] { return ui.host->chart() != nullptr; }));
    charts::PlotlyWidget* chart = ui.host->chart();
    QStringList console;
    // Connected as soon as the chart exists and before the event loop runs again, so the page's
    // ready message is not missed.
    QObject::connect(chart, &charts::PlotlyWidget::console_message, chart, [&](const QString& m) { console << m; });
    ASSERT_TRUE(eventually([&] { return console.contains(u"kestrova-chart-ready"_s); }, 30000)) << console.join(u'\n').toStdString();
    EXPECT_EQ(chart->display(), charts::PlotlyWidget::Display::Web);
    ASSERT_NE(chart->web_surface(), nullptr);
    // Turns the callback of run_script into a plain return value by waiting for it. If no answer
    // comes, the expectation fails and an invalid QVariant is returned, which reads as 0 or as
    // empty text.
    auto script = [&](const QString& js) {
        QVariant result;
        bool done = false;
        chart->web_surface()->run_script(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return done; }));
        return result;
    };
    EXPECT_EQ(script(u"document.querySelectorAll('.scatterlayer .trace').length"_s).toInt(), 9);
    // The two legend checks belong together: the tags are visible as characters, and no b element
    // was created from them.
    EXPECT_EQ(script(u"document.querySelector('.legendtext').textContent"_s).toString(), u"<b>Bold & Co</b>"_s);
    EXPECT_EQ(script(u"document.querySelectorAll('.legend b').length"_s).toInt(), 0);
    // The hover label: the name as typed, the value with grouped digits.
    script(u"Plotly.Fx.hover('chart', [{curveNumber: 0, pointNumber: 0}])"_s);
    QString hover;
    // The label may take a moment to appear, so the query is repeated. The script returns empty
    // text while the element is missing, which keeps the loop going instead of raising a script
    // error.
    EXPECT_TRUE(eventually([&] {
        hover = script(u"(function () { var t = document.querySelector('.hovertext'); return t ? t.textContent : ''; })()"_s)
                    .toString();
        return !hover.isEmpty();
    }));
    EXPECT_TRUE(hover.contains(u"<b>Bold & Co</b>"_s)) << hover.toStdString();
    // Curve 0, point 0 is the first holding on the first day: 1000.0 * (0 + 1) + 0.
    EXPECT_TRUE(hover.contains(u"Value: ₹1,000.00"_s)) << hover.toStdString();
    // The ninth line takes the first colour again.
    EXPECT_EQ(script(u"document.getElementById('chart').data[8].line.color"_s).toString(), u"#4CAF50"_s);
}

} // namespace

/*
 * Drives the dashboard and the interactive charts with small tables and reads back their cards,
 * texts and figures. The tests run in text chart mode, which the fixtures set before each test and
 * undo after it. The dashboard's own charts are read straight after a call. The interactive pie,
 * given a shared table or a new theme, is read only once its redraw signal has arrived. The last
 * test also follows who holds the table: a shared one is kept as it is, while a caller's own is
 * copied.
 */
#include "modules/expenses/charts/interactive_dashboard_widget.h"
#include "modules/expenses/charts/interactive_expense_charts.h"
#include "kit/charts/chart_figure.h"

#include "support/eventually.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;
using kestrova::charts::ChartMode;
using kestrova::charts::force_chart_mode;
using kestrova::testing::eventually;

namespace {

// Puts each date at midnight, so the tests here depend on days and not on hours.
Table rows(const std::vector<std::tuple<QDate, const char*, const char*, double>>& list)
{
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("transaction_mode"), QStringLiteral("amount")});
    for (const auto& [d, c, m, a] : list)
        t.append_row({Cell(QDateTime(d, QTime(0, 0))), Cell(QString::fromUtf8(c)), Cell(QString::fromUtf8(m)), Cell(a)});
    return t;
}

class InteractiveDashboard : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the dashboard already exists when the mode
    // changes; what matters is that this comes before the first draw.
    void SetUp() override { force_chart_mode(ChartMode::Text); }
    // Runs even when an assertion ends the test early, so text mode does not leak into later
    // tests.
    void TearDown() override { force_chart_mode(ChartMode::Auto); }
    // The key must belong to an existing card, as the pointer found is used without a check.
    QString card(const char* key) { return dashboard.kpi_cards.value(QString::fromLatin1(key))->value_label->text(); }
    InteractiveDashboardWidget dashboard;
};

} // namespace

TEST_F(InteractiveDashboard, CardsInsightsAndClear)
{
    // 1 and 10 March, 1000 in all: ten days, ₹100 a day. Three rows: halves are the first and the last row.
    dashboard.update_dashboard(rows({{QDate(2025, 3, 1), "Rent", "UPI", 100},
                                     {QDate(2025, 3, 5), "Food", "Cash", 5000 - 4400},
                                     {QDate(2025, 3, 10), "Food", "Cash", 300}}));
    EXPECT_EQ(card("total"), QStringLiteral("₹1,000"));
    // 1000 / 3 = 333.33, shown without decimals.
    EXPECT_EQ(card("average"), QStringLiteral("₹333"));
    EXPECT_EQ(card("count"), QStringLiteral("3"));
    // Food leads by amount as well as by rows: 600 + 300 = 900 against 100 for Rent.
    EXPECT_EQ(card("top_category"), QStringLiteral("Food"));
    EXPECT_EQ(card("frequent_mode"), QStringLiteral("Cash"));
    // The span counts both ends, 1 to 10 March, and includes days without spending: 1000 / 10 =
    // 100, although only three days have rows.
    EXPECT_EQ(card("daily_avg"), QStringLiteral("₹100"));
    EXPECT_EQ(dashboard.kpi_cards[QStringLiteral("daily_avg")]->subtitle_label->text(), QStringLiteral("Over 10 Days"));
    // The last row's 300 exceeds the first row's 100, hence the increase. 5 March 2025 is a
    // Wednesday and holds the largest sum, 600.
    EXPECT_EQ(dashboard.insights_label->text(),
              QStringLiteral("📈 Your spending has increased recently.\n📅 You spend the most on Wednesdays.\n"
                             "🏷️ Most frequent category: Food\n💳 Preferred payment mode: Cash"));
    dashboard.clear_dashboard();
    // After clearing, cards that held a name show a bare 0, while money cards keep the currency
    // sign.
    EXPECT_EQ(card("top_category"), QStringLiteral("0"));
    EXPECT_EQ(card("total"), QStringLiteral("₹0"));
    EXPECT_EQ(dashboard.pie_chart->fallback_text(), QStringLiteral("No data available"));
    EXPECT_EQ(dashboard.insights_label->text(), QStringLiteral("No data available for insights."));
}

// A switch redraws the charts already shown in the new theme, as a start in
// that theme would draw them, and keeps what they show.
TEST_F(InteractiveDashboard, AThemeSwitchRedrawsTheShownChartsInIt)
{
    // Hides the fixture's dashboard of the same name, so this test works on a widget of its own.
    InteractiveDashboardWidget dashboard;
    dashboard.update_theme(QStringLiteral("light"));
    dashboard.update_dashboard(rows({{QDate::currentDate(), "Rent", "UPI", 100},
                                     {QDate::currentDate().addDays(-1), "Food", "Cash", 20}}));
    const std::string dark_bg = kestrova::charts::chart_colors(QStringLiteral("dark")).background.toStdString();
    const std::string light_bg = kestrova::charts::chart_colors(QStringLiteral("light")).background.toStdString();
    // If the two themes had the same background, the colour checks below would prove nothing.
    ASSERT_NE(dark_bg, light_bg);
    for (kestrova::charts::PlotlyWidget* chart : {dashboard.pie_chart, dashboard.bar_chart, dashboard.line_chart})
        ASSERT_EQ(chart->shown_figure()["layout"]["paper_bgcolor"], light_bg);
    // A copy, not a reference, so it still holds the old labels after the redraw replaces the
    // figure.
    const auto labels = dashboard.pie_chart->shown_figure()["data"][0]["labels"];

    dashboard.update_theme(QStringLiteral("dark"));
    for (kestrova::charts::PlotlyWidget* chart : {dashboard.pie_chart, dashboard.bar_chart, dashboard.line_chart}) {
        EXPECT_EQ(chart->current_theme, QStringLiteral("dark"));
        EXPECT_EQ(chart->shown_figure()["layout"]["paper_bgcolor"], dark_bg);
        EXPECT_EQ(chart->shown_figure()["layout"]["font"]["color"],
                  kestrova::charts::chart_colors(QStringLiteral("dark")).text.toStdString());
    }
    EXPECT_EQ(dashboard.pie_chart->shown_figure()["data"][0]["labels"], labels);
}

TEST_F(InteractiveDashboard, ChartsShowTheLatestSixMonthsAndThirtyDays)
{
    std::vector<std::tuple<QDate, const char*, const char*, double>> list;
    for (int m = 1; m <= 8; ++m)
        list.push_back({QDate(2024, m, 3), "Food", "Cash", double(m)});
    // Forty rows three days apart end 117 days after 1 September, on 27 December. With January to
    // August above, that makes twelve months and 48 separate days, more than either chart shows.
    for (int d = 0; d < 40; ++d)
        list.push_back({QDate(2024, 9, 1).addDays(d * 3), "Food", "Cash", 1.0});
    dashboard.update_dashboard(rows(list));
    const auto& bars = dashboard.bar_chart->shown_figure()["data"][0]["x"];
    ASSERT_EQ(bars.size(), 6u);
    EXPECT_EQ(bars.back(), "2024-12"); // 40 days every third day run to early December
    const auto& line = dashboard.line_chart->shown_figure()["data"][0]["x"];
    ASSERT_EQ(line.size(), 30u);
    EXPECT_EQ(line.back(), QDate(2024, 9, 1).addDays(39 * 3).toString(Qt::ISODate).toStdString());
}

namespace {

class SharedTableCharts : public ::testing::Test {
protected:
    void SetUp() override { force_chart_mode(ChartMode::Text); }
    void TearDown() override { force_chart_mode(ChartMode::Auto); }
};

} // namespace

// Charts handed one shared table keep it without a copy, and a theme change draws it again.
TEST_F(SharedTableCharts, KeepTheSharedTableAndRedrawItOnATheme)
{
    InteractivePieChartWidget pie;
    InteractiveHeatmapWidget heatmap;
    const auto shared = std::make_shared<const Table>(
        rows({{QDate(2025, 3, 1), "Rent", "UPI", 100}, {QDate(2025, 3, 5), "Food", "Cash", 300}}));
    // One spy counts across the whole test, so the first draw is awaited as 1 and the theme redraw
    // as 2.
    QSignalSpy pie_drawn(&pie, &InteractiveExpenseChart::redrawn);
    pie.update_chart(shared, QStringLiteral("Spending"));
    heatmap.update_chart(shared, QStringLiteral("Patterns"));
    // Equal addresses prove that both charts hold the very same table, not an equal copy.
    EXPECT_EQ(&pie.shown_data(), shared.get());
    EXPECT_EQ(&heatmap.shown_data(), shared.get());
    ASSERT_TRUE(eventually([&] { return pie_drawn.count() == 1; }));
    // Copied so that the labels can be compared after the figure is replaced.
    const auto labels = pie.shown_figure()["data"][0]["labels"];
    ASSERT_EQ(labels.size(), 2u);

    pie.update_theme(QStringLiteral("dark"));
    ASSERT_TRUE(eventually([&] { return pie_drawn.count() == 2; }));
    EXPECT_EQ(&pie.shown_data(), shared.get()); // drawn again from the same table
    EXPECT_EQ(pie.shown_figure()["data"][0]["labels"], labels);
    EXPECT_EQ(pie.shown_figure()["layout"]["paper_bgcolor"], kestrova::charts::Figure(kestrova::charts::chart_colors(QStringLiteral("dark")).background.toStdString()));

    // A table of the caller's own is copied: changing it later changes nothing drawn.
    Table own = rows({{QDate(2025, 3, 1), "Bills", "UPI", 50}});
    pie.update_chart(own, QStringLiteral("Spending"));
    EXPECT_NE(&pie.shown_data(), &own);
    EXPECT_TRUE(pie.shown_data().shares_rows_with(own)); // until one of them changes
    // Changing the caller's table separates the rows the two had in common, so the chart's table
    // must still say Bills.
    own.set_cell(0, own.column_index(QStringLiteral("category")), Cell(QStringLiteral("Changed")));
    EXPECT_EQ(pie.shown_data().cell(0, QStringLiteral("category")), Cell(QStringLiteral("Bills")));

    // An empty shared table is accepted too and takes the place of the earlier data.
    pie.update_chart(std::make_shared<const Table>(), QStringLiteral("Spending"));
    EXPECT_FALSE(pie.shown_data().has_rows());
}

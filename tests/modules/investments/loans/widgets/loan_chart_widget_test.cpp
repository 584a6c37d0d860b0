/*
 * Checks the four loan charts, both as Qt Charts objects and as the text shown when static charts
 * are unavailable. Each test sets that global switch before building a LoanVisualizationView, if
 * it needs text, and then reads the chart series or the notice text back from the view's widgets.
 * The loans start in January 2025 at 100,000 and 12 %, which fixes the month labels and the first
 * month's interest of 1,000.
 */
#include "modules/investments/page_prompts.h"
#include "modules/investments/loans/widgets/loan_chart_widget.h"
#include "modules/investments/loans/widgets/loan_visualization_view.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>

#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

LoanDetails loan_of(int months, double emi = 0)
{
    LoanDetails loan;
    loan.loan_name = u"Car"_s;
    loan.outstanding_amount = 100000;
    loan.interest_rate = 12;
    loan.net_tenure = months;
    loan.emi_amount = emi;
    loan.emi_start_date = Stamp::from(QDate(2025, 1, 15));
    return loan;
}

// Fixture that gives the view prompts which are recorded rather than shown. The base is
// constructed before the member, so prompts() can be called in the initializer; the call is
// qualified because the member hides the function. TearDown turns static charts on again, since
// the switch is global and would otherwise leak into the next test.
class LoanChartsTest : public ::testing::Test, protected RecordedPrompts {
protected:
    UserPrompts prompts = RecordedPrompts::prompts();
    void TearDown() override { set_static_charts_available(true); }
};

TEST_F(LoanChartsTest, FourChartsOfTheSchedule)
{
    LoanVisualizationView view(loan_of(36), prompts);
    ASSERT_NE(view.pie_chart->chart(), nullptr);
    // value(0) yields null for an empty series list and the cast passes null on, so the assertion
    // below reports a missing series instead of crashing.
    const auto* pie = qobject_cast<QPieSeries*>(view.pie_chart->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 2);
    EXPECT_EQ(pie->slices()[0]->brush().color(), QColor(u"#2E8B57"_s));
    EXPECT_EQ(pie->slices()[1]->brush().color(), QColor(u"#DC143C"_s));
    // 100,000 principal and 19,572.34 interest of 119,572.34.
    EXPECT_EQ(pie->slices()[0]->label(), u"83.6%"_s);
    EXPECT_EQ(view.pie_chart->chart()->title(), u"Total Payment Breakdown<br>₹119,572"_s);

    EXPECT_EQ(view.line_chart->chart()->title(), u"Monthly Payment Schedule"_s);
    const auto* area = qobject_cast<QAreaSeries*>(view.balance_chart->chart()->series().value(0));
    ASSERT_NE(area, nullptr);
    // One point for each month, the last of them at zero once the loan is repaid.
    EXPECT_EQ(area->upperSeries()->count(), 36);
    EXPECT_EQ(area->upperSeries()->points().last().y(), 0.0);

    const auto* bars = qobject_cast<QStackedBarSeries*>(view.bar_chart->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), u"Principal"_s);
    // The bars stop at 24 of the 36 months, so the categories run from January 2025 to December
    // 2026.
    EXPECT_EQ(bars->barSets()[0]->count(), 24);
    auto* months = qobject_cast<QBarCategoryAxis*>(view.bar_chart->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(months, nullptr);
    EXPECT_EQ(months->categories().first(), u"Jan 2025"_s);
    EXPECT_EQ(months->categories().last(), u"Dec 2026"_s);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(LoanChartsTest, TextSummariesWithoutStaticCharts)
{
    set_static_charts_available(false);
    LoanVisualizationView view(loan_of(3), prompts);
    EXPECT_EQ(view.pie_chart->chart(), nullptr);
    const QStringList pie = view.pie_chart->notice_text().split(u'\n');
    // A heading, a blank line, then one line each for principal and interest.
    ASSERT_EQ(pie.size(), 4);
    EXPECT_EQ(pie[0], u"Principal vs Interest Distribution:"_s);
    EXPECT_EQ(pie[1], QString());
    EXPECT_TRUE(pie[2].startsWith(u"Principal: ₹100,000.00 ("_s)) << pie[2].toStdString();
    // Three rows: milestones at rows 0, 0, 1, 2 and 2.
    const QStringList balance = view.balance_chart->notice_text().split(u'\n');
    // Heading, blank line and five milestones: a short schedule repeats rows rather than listing
    // fewer.
    ASSERT_EQ(balance.size(), 7);
    EXPECT_EQ(balance[0], u"Balance Reduction Milestones:"_s);
    EXPECT_EQ(balance[2], balance[3]);
    EXPECT_TRUE(balance[2].startsWith(u"Jan 2025: ₹"_s));
    EXPECT_TRUE(balance[4].startsWith(u"Feb 2025: ₹"_s));
    EXPECT_EQ(balance[5], u"Mar 2025: ₹0.00"_s);
    EXPECT_EQ(balance[5], balance[6]);
    const QStringList bars = view.bar_chart->notice_text().split(u'\n');
    ASSERT_EQ(bars.size(), 5);
    EXPECT_TRUE(bars[2].startsWith(u"Jan 2025: P:₹"_s)) << bars[2].toStdString();
    EXPECT_TRUE(bars[2].endsWith(u" I:₹1,000"_s)) << bars[2].toStdString();
}

TEST_F(LoanChartsTest, LongSchedulesListTwelvePaymentsAndEmptyOnesStayAsBuilt)
{
    set_static_charts_available(false);
    LoanVisualizationView long_view(loan_of(40), prompts);
    const QStringList payments = long_view.line_chart->notice_text().split(u'\n');
    // Heading, blank line, twelve payments and the closing line make 15; 40 - 12 leaves the 28 it
    // mentions.
    ASSERT_EQ(payments.size(), 15);
    EXPECT_EQ(payments.last(), u"... and 28 more payments"_s);

    LoanVisualizationView empty(loan_of(0), prompts);
    // A freshly built widget supplies the expected text, so the test does not depend on its
    // wording. A tenure of zero months must leave the view's widgets in that state.
    const QString built = LoanChartWidget().notice_text();
    EXPECT_EQ(empty.pie_chart->notice_text(), built);
    EXPECT_EQ(empty.bar_chart->notice_text(), built);

    set_static_charts_available(true);
    LoanChartWidget chart;
    // With charts on, empty data must still leave a chart to query, just one without series.
    chart.create_pie_chart({}, u"Nothing"_s);
    chart.create_stacked_bar_chart({}, u"Nothing"_s);
    EXPECT_TRUE(chart.chart()->series().isEmpty());
}

} // namespace

/*
 * Drives the pie, bar and line chart widgets and the dashboard that holds them, and reads back
 * what they drew. A test hands over a table, changes a control as a user would, and then looks at
 * the wedges, bars, points, titles and text boxes or at the Qt chart itself. Later tests cover the
 * dashboard as a whole: its summary labels, wheel scrolling, themes, sharing of rows, and
 * redrawing after it was hidden. As these are real widgets, a QApplication must exist before the
 * first one is built.
 */
#include "modules/expenses/basic/basic_charts.h"
#include "modules/expenses/basic/basic_dashboard_widget.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;

// Makes a failed comparison print readable text. Googletest looks it up in the namespace of
// QString, so it must stay outside the anonymous namespace below.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// `n` categories "Category 01".. with amounts n..1, one a day back from 2025-01-31.
Table spending(int n, int days_apart = 1)
{
    Table t({QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("sub_category"),
             QStringLiteral("amount")});
    // Amounts are in hundreds, so spending(9) runs from 900 down to 100 and adds up to 4,500. The
    // sub-categories cycle through Sub 0, Sub 1 and Sub 2, which leaves at most three groups
    // whatever n is.
    for (int i = 0; i < n; ++i)
        t.append_row({Cell(QDateTime(QDate(2025, 1, 31).addDays(-i * days_apart), QTime(0, 0))),
                      Cell(QStringLiteral("Expense")), Cell(QStringLiteral("Category %1").arg(i + 1, 2, 10, QLatin1Char('0'))),
                      Cell(QStringLiteral("Sub %1").arg(i % 3)), Cell(double(n - i) * 100.0)});
    return t;
}

QStringList wedge_labels(const BasicPieChartWidget& pie)
{
    QStringList out;
    for (const basic::Group& g : pie.wedges())
        out.append(g.label);
    return out;
}

} // namespace

TEST(BasicPie, FoldsSmallCategoriesAndLabelsPercentages)
{
    BasicPieChartWidget pie;
    pie.update_chart(spending(9), QStringLiteral("Spending"));
    // Nine categories do not fit in eight wedges: the seven largest stay and the last two fold
    // into one, 200 + 100 = 300.
    ASSERT_EQ(pie.wedges().size(), 8);
    EXPECT_EQ(pie.wedges().last().label, QStringLiteral("Others"));
    EXPECT_DOUBLE_EQ(pie.wedges().last().amount, 300);
    // The colours are sampled for the eight wedges drawn, not for the nine categories in the
    // table.
    EXPECT_EQ(pie.wedge_colours(), basic::sample_colours(basic::set3_colours(), 8));
    EXPECT_EQ(pie.legend_title(), QStringLiteral("Categories"));
    EXPECT_EQ(pie.title_text(), QStringLiteral("Spending"));
    // The legend title and one percentage per wedge: 900 of 4,500 is 20.0%.
    const QStringList boxed = pie.boxed_texts();
    // Fatal, as the next line reads the second box: one legend title and eight percentages make
    // nine.
    ASSERT_EQ(boxed.size(), 9);
    EXPECT_EQ(boxed[1], QStringLiteral("20.0%"));
    // A chart lists its series by their base class; the cast holds because the pie chart's first
    // series is a pie.
    auto* series = static_cast<QPieSeries*>(pie.chart()->series().first());
    EXPECT_EQ(series->slices().first()->label(), QStringLiteral("Category 01: ₹900"));

    // Exactly eight categories fit, so the smallest keeps its own name and nothing is folded.
    pie.update_chart(spending(8), QStringLiteral("Spending"));
    EXPECT_EQ(pie.wedges().size(), 8);
    EXPECT_EQ(wedge_labels(pie).last(), QStringLiteral("Category 08"));
}

TEST(BasicPie, SubCategoryViewRedrawsWithItsOwnColoursAndTitle)
{
    BasicPieChartWidget pie;
    pie.update_chart(spending(9), QStringLiteral("Spending"));
    // Changing the index is enough to redraw from the table already held; update_chart is not
    // called again.
    pie.view_combo->setCurrentIndex(1);
    EXPECT_EQ(pie.view, QStringLiteral("subcategory"));
    // The view's own title replaces the one passed to update_chart.
    EXPECT_EQ(pie.title_text(), QStringLiteral("Expense Distribution - All Sub-Categories"));
    EXPECT_EQ(pie.legend_title(), QStringLiteral("Sub-Categories"));
    // Nine rows share three sub-category names, so no folding is needed.
    EXPECT_EQ(wedge_labels(pie).size(), 3);
    EXPECT_EQ(pie.wedge_colours(), basic::sample_colours(basic::pastel1_colours(), 3));
    EXPECT_FALSE(pie.back_button->isEnabled());
}

TEST(BasicBar, TopCountAndTitleFollowTheBarsDrawn)
{
    BasicBarChartWidget bar;
    bar.update_chart(spending(12), QStringLiteral("Spend"));
    // The top count starts at ten, so two of the twelve categories are left out.
    EXPECT_EQ(bar.bars().size(), 10);
    EXPECT_EQ(bar.title_text(), QStringLiteral("Spend - Top 10 by Category"));
    bar.top_spin->setValue(20);
    EXPECT_EQ(bar.bars().size(), 12);
    // The title counts the bars drawn and not the number asked for: 20 were wanted and 12 exist.
    // Redrawing from a control also swaps the caller's "Spend" for the widget's own heading.
    EXPECT_EQ(bar.title_text(), QStringLiteral("Expense Analysis - Top 12 by Category"));
    EXPECT_EQ(bar.boxed_texts().first(), QStringLiteral("₹1,200"));
    bar.sort_combo->setCurrentText(QStringLiteral("Lowest First"));
    // Category 12 has the smallest amount, 100.
    EXPECT_EQ(bar.bars().first().label, QStringLiteral("Category 12"));
    bar.group_combo->setCurrentText(QStringLiteral("Sub-Category"));
    // The top count still stands at 20, but only three sub-categories exist.
    EXPECT_EQ(bar.title_text(), QStringLiteral("Expense Analysis - Top 3 by Sub-Category"));
}

// Rows given to the chart, whether a trend line is expected, and how many value boxes go with the
// points.
struct TrendCase {
    int points;
    bool trend;
    qsizetype annotations;
};

class BasicLineTrend : public ::testing::TestWithParam<TrendCase> {};

TEST_P(BasicLineTrend, TrendAndLegendFromFourPoints)
{
    BasicLineChartWidget line;
    line.update_chart(spending(GetParam().points), QStringLiteral("Trend"));
    // The rows lie one day apart and inside the 30-day window, so each makes a daily point of its
    // own.
    EXPECT_EQ(line.points().size(), GetParam().points);
    EXPECT_EQ(line.trend_drawn(), GetParam().trend);
    // The legend comes and goes with the trend line.
    EXPECT_EQ(line.chart()->legend()->isVisible(), GetParam().trend);
    EXPECT_EQ(line.boxed_texts().size(), GetParam().annotations);
    EXPECT_EQ(line.title_text(), QStringLiteral("Trend - Last 30 Days (Daily)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BasicLineTrend,
                         ::testing::Values(TrendCase{3, false, 3}, TrendCase{4, true, 4},
                                           // More than ten points go without value boxes.
                                           TrendCase{11, true, 0}));

TEST(BasicLine, UncheckingTheTrendRedrawsWithoutIt)
{
    BasicLineChartWidget line;
    line.update_chart(spending(6), QStringLiteral("T"));
    // The box starts out checked, so this is a real change and sets off a redraw.
    line.trend_check->setChecked(false);
    EXPECT_FALSE(line.trend_drawn());
    line.period_combo->setCurrentText(QStringLiteral("Monthly"));
    EXPECT_EQ(line.title_text(), QStringLiteral("Expense Trends - Last 30 Days (Monthly)"));
    // The six days run from 26 to 31 January and fall into a single month.
    EXPECT_EQ(line.points().size(), 1);
}

TEST(BasicCharts, EmptyTablesClearAndLabelsReadOnTheirBoxes)
{
    BasicBarChartWidget bar(nullptr, QStringLiteral("dark"));
    bar.update_chart(spending(3), QStringLiteral("x"));
    // Stops the test before first() is called on an empty list.
    ASSERT_FALSE(bar.boxed_styles().isEmpty());
    // The box takes the plot's background, so the text takes the theme's text colour.
    EXPECT_EQ(bar.boxed_styles().first().text, QColor(Qt::white));
    // A table without columns or rows has to clear the earlier drawing, text boxes included.
    bar.update_chart(Table(), QStringLiteral("x"));
    EXPECT_TRUE(bar.showing_no_data());
    EXPECT_TRUE(bar.boxed_texts().isEmpty());

    BasicPieChartWidget pie(nullptr, QStringLiteral("light"));
    pie.update_chart(spending(2), QStringLiteral("x"));
    // The last box belongs to the last wedge's percentage, as the legend title comes first.
    EXPECT_EQ(pie.boxed_styles().last().text, QColor(Qt::black));
}

TEST(BasicDashboard, SummaryStripAndClear)
{
    BasicDashboardWidget board;
    board.update_dashboard(spending(12));
    // The twelve amounts are 100 times 1 to 12: 78 × 100 = 7,800, and 7,800 / 12 = 650.
    EXPECT_EQ(board.total_label->text(), QStringLiteral("Total: ₹7,800"));
    EXPECT_EQ(board.count_label->text(), QStringLiteral("Transactions: 12"));
    EXPECT_EQ(board.average_label->text(), QStringLiteral("Average: ₹650"));
    EXPECT_EQ(board.highest_label->text(), QStringLiteral("Highest: ₹1,200"));
    EXPECT_EQ(board.pie_chart->title_text(), QStringLiteral("Category Distribution"));
    // The dashboard passes each chart a heading, and the bar and line charts add their own
    // settings to it.
    EXPECT_EQ(board.bar_chart->title_text(), QStringLiteral("Top Categories - Top 10 by Category"));
    EXPECT_EQ(board.line_chart->title_text(), QStringLiteral("Daily Spending Trends - Last 30 Days (Daily)"));
    board.clear_dashboard();
    EXPECT_EQ(board.total_label->text(), QStringLiteral("Total: ₹0"));
    EXPECT_TRUE(board.line_chart->showing_no_data());
}

TEST(BasicDashboard, WheelScrollsThePageAndLeavesFieldsAlone)
{
    BasicDashboardWidget board;
    // The window has to be lower than the page, or there would be nothing to scroll; the ASSERT
    // below makes sure of it.
    board.resize(1100, 700);
    board.show();
    board.update_dashboard(spending(12));
    QScrollBar* bar = board.scroll_area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    QSpinBox* spin = board.bar_chart->top_spin;
    const QPointF at(spin->width() / 2.0, spin->height() / 2.0);
    // One notch downwards, given as an angle delta of -120 in eighths of a degree, with the
    // pointer over the middle of the spin box.
    QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so both values can be read straight away.
    QApplication::sendEvent(spin, &wheel);
    // A spin box would normally step down to 9 on this event; it must keep its value while the
    // page moves instead.
    EXPECT_EQ(spin->value(), 10);
    EXPECT_GT(bar->value(), before);
}

TEST(BasicDashboard, ThemeRecoloursAtOnceAndLegendsAtTheNextDrawing)
{
    BasicDashboardWidget board(nullptr, QStringLiteral("light"));
    board.update_dashboard(spending(5));
    board.update_theme(QStringLiteral("dark"));
    // The background follows the theme at once, while the legend keeps the light theme's black
    // until the charts are drawn again.
    EXPECT_EQ(board.pie_chart->chart()->backgroundBrush().color(), QColor(QStringLiteral("#1e1e1e")));
    EXPECT_EQ(board.pie_chart->chart()->legend()->labelColor(), QColor(Qt::black));
    // The click redraws before it returns, and the legend then takes the dark theme's text colour.
    board.refresh_button->click();
    EXPECT_EQ(board.pie_chart->chart()->legend()->labelColor(), QColor(Qt::white));
}

TEST(BasicCharts, UserNamesReachQtChartsEscaped)
{
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")});
    // Markup characters in a user's own name have to appear as plain text, and not be read as HTML
    // by the chart's labels.
    const QString name = QStringLiteral("<b>Food</b> & <img src=x>");
    t.append_row({Cell(QDateTime(QDate(2025, 1, 1), QTime(0, 0))), Cell(name), Cell(10.0)});
    BasicPieChartWidget pie;
    pie.update_chart(t, QStringLiteral("x"));
    auto* series = static_cast<QPieSeries*>(pie.chart()->series().first());
    // The amount is joined on first and the whole label escaped once, so no part is escaped twice.
    EXPECT_EQ(series->slices().first()->label(), QString(name + QStringLiteral(": ₹10")).toHtmlEscaped());
    BasicBarChartWidget bar;
    bar.update_chart(t, QStringLiteral("x"));
    // The cast gives null if the horizontal axis is of another kind, which the ASSERT catches
    // before it is used.
    auto* axis = qobject_cast<QBarCategoryAxis*>(bar.chart()->axes(Qt::Horizontal).first());
    ASSERT_NE(axis, nullptr);
    // Cut to fifteen characters first, then escaped.
    EXPECT_EQ(axis->categories().first(), QStringLiteral("&lt;b&gt;Food&lt;/b&gt; &amp; &lt;..."));
}

// The dashboard and its three charts hold the table they are handed, not a
// copy each; the home page's rows are the file's rows when nothing needs
// filling or leaving out.
TEST(BasicDashboard, ChartsShareOneCopyOfTheRows)
{
    const Table rows = spending(12);
    BasicDashboardWidget board;
    board.update_dashboard(rows);
    // The widgets' own members are compared by address, as copying them into the list would test
    // the copies.
    for (const Table* held : {&board.current_data, &board.pie_chart->current_data, &board.bar_chart->current_data,
                              &board.line_chart->current_data})
        EXPECT_TRUE(held->shares_rows_with(rows));
    EXPECT_TRUE(basic::home_chart_rows(rows).shares_rows_with(rows));
    Table with_blank = rows;
    // One blank category is enough to need filling in, so the result can no longer share its rows.
    with_blank.set_cell(0, with_blank.column_index(QStringLiteral("category")), Cell(QString()));
    EXPECT_FALSE(basic::home_chart_rows(with_blank).shares_rows_with(with_blank)); // filled in: a table of its own
}

// A hidden chart lets its drawing go and keeps the shared rows; shown again it
// is drawn from figures worked out on a worker, the same as before.
TEST(BasicDashboard, HiddenChartsLetTheirFiguresGoAndRedrawFromAWorker)
{
    const Table rows = spending(12);
    BasicDashboardWidget board;
    board.resize(1100, 700);
    board.show();
    board.update_dashboard(rows);
    // Wedges and title are kept aside, because hiding the dashboard drops the figures they come
    // from.
    const QList<basic::Group> wedges = board.pie_chart->wedges();
    const QString title = board.bar_chart->title_text();
    ASSERT_FALSE(wedges.isEmpty());
    board.hide();
    for (BasicChartWidget* chart : std::initializer_list<BasicChartWidget*>{board.pie_chart, board.bar_chart,
                                                                            board.line_chart}) {
        EXPECT_TRUE(chart->chart()->series().isEmpty());
        // Both the worked-out figures and the drawn series must go; only the shared rows stay, and
        // the redraw starts from those.
        EXPECT_TRUE(chart->figures().groups.isEmpty() && chart->figures().points.isEmpty());
        EXPECT_TRUE(chart->current_data.shares_rows_with(rows));
    }
    board.show();
    // Not drawn on the window's thread while it shows: the figures come from a worker.
    EXPECT_TRUE(board.pie_chart->redrawing());
    EXPECT_TRUE(board.pie_chart->wedges().isEmpty());
    // qWaitFor keeps the event loop running, which lets the finished figures reach the widgets; a
    // plain sleep would block this thread. All three charts must be done before the checks below.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !board.pie_chart->redrawing() && !board.bar_chart->redrawing() && !board.line_chart->redrawing();
    }));
    // Compares the labels in order with those seen before hiding.
    EXPECT_EQ(wedge_labels(*board.pie_chart), [&] {
        QStringList labels;
        for (const basic::Group& g : wedges)
            labels.append(g.label);
        return labels;
    }());
    EXPECT_EQ(board.bar_chart->title_text(), title);
    EXPECT_FALSE(board.line_chart->points().isEmpty());
    EXPECT_FALSE(board.pie_chart->showing_no_data());
}

/*
 * Checks the figures that ExpenseDataProcessor derives from an in-memory table, with no file or
 * store involved. The rows helper turns short literal tuples into a Table, which goes either
 * straight to calculate_summary_metrics, through expense_rows first, or to get_spending_trends.
 * The expected numbers pin down the edge rules: text amounts, ties, empty tables, and which dates
 * belong to which period.
 */
#include "modules/expenses/models/expense_data_processor.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {
namespace {

// The amount is taken as a Cell rather than a double, so a test can put text where a number
// belongs.
Table rows(const QList<std::tuple<QDate, QString, Cell, QString>>& entries)
{
    Table table({u"date"_s, u"category"_s, u"amount"_s, u"type"_s});
    // The date column has to be a DateTime column before the rows arrive, because each date is
    // appended as a QDateTime cell.
    table.convert_column(0, ColumnKind::DateTime);
    for (const auto& [date, category, amount, type] : entries)
        table.append_row({Cell(QDateTime(date, QTime())), Cell(category), amount, Cell(type)});
    return table;
}

TEST(ExpenseDataProcessor, TextAmountsAreLeftOutOfSumsButCounted)
{
    const QDate d(2025, 3, 1);
    const Table table = rows({{d, u"Food"_s, Cell(100.0), u"Expense"_s},
                              {d, u"Food"_s, Cell(u"abc"_s), u"Expense"_s},
                              {d, u"Rent"_s, Cell(300.0), u"Expense"_s}});
    const SummaryMetrics m = ExpenseDataProcessor::calculate_summary_metrics(table);
    EXPECT_EQ(m.transaction_count, 3);
    EXPECT_DOUBLE_EQ(m.total_amount, 400);
    // The average divides by the two numeric amounts, 400 / 2, and not by the three rows. The text
    // row still counts towards Food being the most frequent category.
    EXPECT_DOUBLE_EQ(m.avg_amount, 200);
    EXPECT_DOUBLE_EQ(m.max_amount, 300);
    EXPECT_DOUBLE_EQ(m.min_amount, 100);
    EXPECT_EQ(m.categories_count, 2);
    EXPECT_EQ(m.most_expensive_category, u"Rent"_s);
    EXPECT_EQ(m.most_frequent_category, u"Food"_s);
}

TEST(ExpenseDataProcessor, TiesGoToTheAlphabeticallyFirstAndEmptyTablesToNA)
{
    const QDate d(2025, 3, 1);
    // Zoo comes first in the table, so a result of Art shows that the name decides a tie and not
    // the row order.
    const Table table = rows({{d, u"Zoo"_s, Cell(50.0), u"Expense"_s}, {d, u"Art"_s, Cell(50.0), u"Expense"_s}});
    const SummaryMetrics m = ExpenseDataProcessor::calculate_summary_metrics(table);
    EXPECT_EQ(m.most_expensive_category, u"Art"_s);
    EXPECT_EQ(m.most_frequent_category, u"Art"_s);
    const SummaryMetrics empty = ExpenseDataProcessor::calculate_summary_metrics(Table());
    EXPECT_EQ(empty.transaction_count, 0);
    EXPECT_EQ(empty.most_expensive_category, u"N/A"_s);
}

TEST(ExpenseDataProcessor, ExpenseRowsLeaveIncomeCreditsAndTransfersOut)
{
    const QDate d(2025, 3, 1);
    const Table table = rows({{d, u"Food"_s, Cell(100.0), u"Expense"_s},
                              {d, u"Salary"_s, Cell(5000.0), u"Income"_s},
                              {d, u"Refund"_s, Cell(70.0), u"Credit"_s},
                              {d, u"Savings"_s, Cell(900.0), u"Transfer"_s},
                              {d, u"Card"_s, Cell(25.0), u"Debit"_s}});
    const SummaryMetrics m = ExpenseDataProcessor::calculate_summary_metrics(expense_rows(table));
    // Expense and Debit rows remain, giving 100 + 25 = 125.
    EXPECT_EQ(m.transaction_count, 2);
    EXPECT_DOUBLE_EQ(m.total_amount, 125);
    EXPECT_EQ(m.most_expensive_category, u"Food"_s);
}

struct TrendCase {
    const char* name;
    double previous, current;
    QString trend;
    double change;
};
void PrintTo(const TrendCase& c, std::ostream* os) { *os << c.name; }

class ExpenseTrends : public ::testing::TestWithParam<TrendCase> {};

TEST_P(ExpenseTrends, CompareTheLastPeriodWithTheOneBefore)
{
    const QDate end(2025, 3, 31);
    // The older row lies 45 days before the newest, on 2025-02-14, and is expected in the previous
    // period. The test passes dates but no clock, so the result must not depend on the day it
    // runs.
    const Table table = rows({{end.addDays(-45), u"A"_s, Cell(GetParam().previous), u"Expense"_s},
                              {end, u"A"_s, Cell(GetParam().current), u"Expense"_s}});
    const SpendingTrends t = ExpenseDataProcessor::get_spending_trends(table);
    EXPECT_EQ(t.trend, GetParam().trend);
    EXPECT_DOUBLE_EQ(t.change_percent, GetParam().change);
    EXPECT_DOUBLE_EQ(t.previous_period, GetParam().previous);
}

// The sign of the trend is seen from the spender's side: more spending is "negative". A change of
// exactly 5 percent, (1050 - 1000) / 1000, is still neutral, while 5.1 percent is not.
INSTANTIATE_TEST_SUITE_P(Cases, ExpenseTrends,
                         ::testing::Values(TrendCase{"five_percent_is_neutral", 1000, 1050, u"neutral"_s, 5.0},
                                           TrendCase{"rise_is_negative", 1000, 1051, u"negative"_s, 5.1},
                                           TrendCase{"fall_is_positive", 1000, 900, u"positive"_s, -10.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpenseDataProcessor, BothEndsOfThirtyDaysAreTheCurrentPeriod)
{
    const QDate end(2025, 3, 31);
    // 30 days before 31 March is 1 March, and that row still counts as current, so 10 + 20 = 30.
    // With a previous period of 0 there is no base for a percentage, and the trend stays neutral.
    const Table table = rows({{end.addDays(-30), u"A"_s, Cell(10.0), u"Expense"_s}, {end, u"A"_s, Cell(20.0), u"Expense"_s}});
    const SpendingTrends t = ExpenseDataProcessor::get_spending_trends(table);
    EXPECT_DOUBLE_EQ(t.current_period, 30);
    EXPECT_DOUBLE_EQ(t.previous_period, 0);
    EXPECT_EQ(t.trend, u"neutral"_s);
}

} // namespace
} // namespace kestrova::expenses

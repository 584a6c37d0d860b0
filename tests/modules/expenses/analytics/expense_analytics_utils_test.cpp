/*
 * Checks the figures and the sentences worked out from a table of transactions. Each test builds a
 * small table with the fixture, hands it to the statistics or the insights function and compares
 * the result with values that can be worked out by hand. The tables bring out the edge cases: an
 * income row, ties, a single row, no rows and a missing column.
 */
#include "modules/expenses/analytics/expense_analytics_utils.h"

#include "expense_analytics_fixture.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;
using kestrova::expenses::testing::expense_table;

TEST(ExpenseAnalyticsUtils, StatisticsOfASmallTable)
{
    const Table data = expense_table({{"2025-01-01", "Food", 100, "Expense", "UPI"},
                                      {"2025-01-03", "Rent", 1000, "Expense", "Cash"},
                                      {"2025-01-10", "Food", 400, "Expense", "UPI"},
                                      {"2025-01-10", "Job", 5000, "Income", "Cash"}});
    const ExpenseStatistics s = calculate_expense_statistics(data);
    // The income row stays out: 100 + 1000 + 400 = 1500, and 400 is the middle of the three sorted
    // amounts.
    EXPECT_DOUBLE_EQ(s.total_expenses, 1500);
    EXPECT_DOUBLE_EQ(s.average_expense, 500);
    EXPECT_DOUBLE_EQ(s.median_expense, 400);
    EXPECT_EQ(s.transaction_count, 3);
    EXPECT_EQ(s.unique_categories, 2);
    // Both end days count, so 1 to 10 January is ten days and the daily average is 1500 / 10.
    EXPECT_EQ(s.date_range_days, 10);
    EXPECT_DOUBLE_EQ(s.daily_average, 150);
    EXPECT_DOUBLE_EQ(s.largest_expense, 1000);
    EXPECT_DOUBLE_EQ(s.smallest_expense, 100);
    ASSERT_TRUE(s.spending_variance);
    // Sample variance, divided by n - 1: the squares about the mean 500 add up to 160000 + 250000
    // + 10000, and 420000 / 2 = 210000.
    EXPECT_DOUBLE_EQ(*s.spending_variance, 210000);
    EXPECT_EQ(s.top_category, QStringLiteral("Rent"));
    // The Cash of the income row is not counted; with it the two modes would tie at two each.
    EXPECT_EQ(s.most_frequent_mode, QStringLiteral("UPI"));
}

TEST(ExpenseAnalyticsUtils, EmptyTableAndEmptyInsight)
{
    const ExpenseStatistics s = calculate_expense_statistics(expense_table({}));
    EXPECT_EQ(s.transaction_count, 0);
    EXPECT_EQ(s.date_range_days, 0);
    EXPECT_EQ(s.top_category, QStringLiteral("N/A"));
    EXPECT_EQ(get_expense_insights(expense_table({})), QStringList{QStringLiteral("No expense data available for analysis.")});
}

TEST(ExpenseAnalyticsUtils, InsightsInOrderWithGroupedRupees)
{
    // 2025-01-03 is a Friday, 2025-02-03 a Monday: equal sums, Friday named; months equal -> "decreased by 0.0%".
    const Table data = expense_table({{"2025-01-03", "Rent", 1200.4, "Expense", "UPI"},
                                      {"2025-02-03", "Food", 1200.4, "Expense", "UPI"}});
    // The whole list is compared, so order and absence count too: two equal amounts bring no
    // consistency sentence. 2400.8 over 32 days is 75.025, shown as 75.
    EXPECT_EQ(get_expense_insights(data),
              (QStringList{QStringLiteral("💰 Total spending: ₹2,401 across 2 transactions"),
                           QStringLiteral("📊 Average transaction: ₹1,200"),
                           QStringLiteral("📈 Daily average: ₹75 (over 32 days)"),
                           QStringLiteral("🏷️ Top spending category: Food"),
                           QStringLiteral("📅 Highest spending day: Friday"),
                           QStringLiteral("📈 Monthly spending decreased by 0.0%"),
                           QStringLiteral("💸 Largest transaction: ₹1,200"),
                           QStringLiteral("💳 Most used payment method: UPI")}));
}

TEST(ExpenseAnalyticsUtils, ConsistencyMonthlyChangeAndMissingColumns)
{
    // One row: no variance, no consistency sentence; no mode column: no payment sentence.
    const QStringList single = get_expense_insights(expense_table({{"2025-01-01", "Food", 100}}, false));
    EXPECT_FALSE(single.join(u'|').contains(QStringLiteral("consistent")));
    EXPECT_FALSE(single.join(u'|').contains(QStringLiteral("payment")));
    EXPECT_FALSE(single.join(u'|').contains(QStringLiteral("Monthly")));

    const QStringList varied = get_expense_insights(expense_table({{"2025-01-01", "Food", 100}, {"2025-02-01", "Food", 150},
                                                                   {"2025-02-02", "Food", 110}}));
    // January holds 100 and February 150 + 110 = 260, a rise of 160 on 100.
    EXPECT_TRUE(varied.contains(QStringLiteral("📈 Monthly spending increased by 160.0%")));
    EXPECT_TRUE(varied.contains(QStringLiteral("📊 Your spending is quite consistent")));

    const QStringList wild = get_expense_insights(expense_table({{"2025-01-01", "Food", 1}, {"2025-01-01", "Food", 1},
                                                                 {"2025-01-01", "Food", 1}, {"2025-01-01", "Car", 1000}}));
    // The standard deviation is about twice the mean here (499.5 against 250.75); in the table
    // before it is about 26.5 against 120.
    EXPECT_TRUE(wild.contains(QStringLiteral("📊 Your spending varies significantly")));
}

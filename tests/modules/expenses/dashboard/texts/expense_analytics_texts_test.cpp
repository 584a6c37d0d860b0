/*
 * Checks the functions that turn a table of expenses into the dashboard's range starts, card
 * figures, panel texts and category table. No widget or store takes part: a test builds rows in
 * memory, passes them to a function and compares the result, so a change in wording, spacing,
 * order or rounding shows up here. Several tests share fixture(), and its amounts explain most of
 * the expected numbers.
 */
#include "modules/expenses/dashboard/texts/expense_analytics_texts.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;
using namespace kestrova::expenses::analytics_texts;

// gtest finds this by argument-dependent lookup, and QString lives in the global namespace, so it
// must stay outside the unnamed one. With it a failed comparison prints readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Row {
    QDate date;
    const char* category;
    double amount;
};

// Gives each row midnight as its time and "Expense" as its type. The cells have to follow the
// order of the column names.
Table table_of(const std::vector<Row>& rows)
{
    Table t({QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("amount")});
    for (const Row& r : rows)
        t.append_row({Cell(QDateTime(r.date, QTime(0, 0))), Cell(QStringLiteral("Expense")),
                      Cell(QString::fromUtf8(r.category)), Cell(r.amount)});
    return t;
}

// Food 1,500.5 over three rows, Rent 12,000 in one, Fun 250 in two (13,750.5 in all, whose halves
// round to even); Monday 3 March to Saturday 5 April 2025.
Table fixture()
{
    return table_of({
        {QDate(2025, 3, 3), "Food", 500.5},
        {QDate(2025, 3, 3), "Food", 400},
        {QDate(2025, 3, 4), "Rent", 12000},
        {QDate(2025, 3, 8), "Fun", 100},
        {QDate(2025, 4, 5), "Fun", 150},
        {QDate(2025, 4, 5), "Food", 600},
    });
}

// Joins with line feeds and adds none at the end, so a final "" in the list stands for a text that
// ends in a line feed.
QString lines(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* each : list)
        out.append(QString::fromUtf8(each));
    return out.join(QLatin1Char('\n'));
}

} // namespace

// An invalid start date marks a range without a beginning, for which range_start must return an
// empty optional.
struct RangeCase {
    const char* range;
    QDate start;
};

class RangeStart : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeStart, CountsBackFromToday)
{
    const QDate today(2025, 3, 14);
    const auto start = range_start(QString::fromUtf8(GetParam().range), today);
    if (GetParam().start.isValid()) {
        ASSERT_TRUE(start);
        EXPECT_EQ(*start, GetParam().start);
    } else {
        EXPECT_FALSE(start);
    }
}

// Months count as 30 days each: Last 3 Months starts on the same day as Last 90 Days, and Last 6
// Months goes back 180 days to 15 September, where calendar months would give the 14th. Current
// Month is the exception and starts on the first.
INSTANTIATE_TEST_SUITE_P(Cases, RangeStart,
                         ::testing::Values(RangeCase{"Last 7 Days", QDate(2025, 3, 7)},
                                           RangeCase{"Last 30 Days", QDate(2025, 2, 12)},
                                           RangeCase{"Last 90 Days", QDate(2024, 12, 14)},
                                           RangeCase{"Last 3 Months", QDate(2024, 12, 14)},
                                           RangeCase{"Current Month", QDate(2025, 3, 1)},
                                           RangeCase{"Last 6 Months", QDate(2024, 9, 15)},
                                           RangeCase{"All Time", QDate()}));

TEST(RangeNames, InComboOrder)
{
    EXPECT_EQ(date_range_names().join(QLatin1Char('|')),
              QStringLiteral("Last 7 Days|Last 30 Days|Last 90 Days|Last 3 Months|Current Month|Last 6 Months|All Time"));
    EXPECT_EQ(range_days(QStringLiteral("Last 7 Days"), QDate(2025, 3, 14)), 7);
    // The distance from the start to today, 14 - 1 = 13, not the 14 calendar days the range
    // touches.
    EXPECT_EQ(range_days(QStringLiteral("Current Month"), QDate(2025, 3, 14)), 13);
}

TEST(CardTexts, FiguresOfTheRows)
{
    SpendingTrends trend;
    // The direction is passed on to the card as given, while the arrow follows the sign of the
    // change: spending that rises shows "↑" and is still "negative".
    trend.trend = QStringLiteral("negative");
    trend.change_percent = 12.34;
    const CardTexts cards = card_texts(fixture(), trend);
    // A half rounds to the even neighbour, so 13,750.5 becomes 13,750 and not 13,751. Divided by
    // the four dates it is 3,437.625, which shows as 3,438.
    EXPECT_EQ(cards.total, QStringLiteral("₹13,750"));
    // Four distinct dates.
    EXPECT_EQ(cards.daily_average, QStringLiteral("₹3,438"));
    EXPECT_EQ(cards.daily_average_basis, QStringLiteral("Over 4 Days with Spending"));
    EXPECT_EQ(cards.transactions, QStringLiteral("6"));
    EXPECT_EQ(cards.top_category, QStringLiteral("Rent"));
    EXPECT_EQ(cards.largest, QStringLiteral("₹12,000"));
    EXPECT_EQ(cards.trend, QStringLiteral("↑ 12.3%"));
    EXPECT_EQ(cards.trend_direction, QStringLiteral("negative"));
}

TEST(CardTexts, TopCategoryTieGoesToTheFirstName)
{
    // Zoo comes first in the rows, so Art can win the tie by name alone. Both rows fall on one
    // day, so the average is the full 20 and the basis uses the singular "Day".
    const CardTexts cards = card_texts(table_of({{QDate(2025, 1, 1), "Zoo", 10}, {QDate(2025, 1, 1), "Art", 10}}), {});
    EXPECT_EQ(cards.top_category, QStringLiteral("Art"));
    EXPECT_EQ(cards.daily_average, QStringLiteral("₹20"));
    EXPECT_EQ(cards.daily_average_basis, QStringLiteral("Over 1 Day with Spending"));
}

TEST(TrendText, ArrowAndOneDecimal)
{
    SpendingTrends t;
    // The sign goes into the arrow and the number is shown without it. The trend field stays
    // unset, so the text must come from the percentage alone.
    t.change_percent = -3;
    EXPECT_EQ(trend_text(t), QStringLiteral("↓ 3.0%"));
    t.change_percent = 0;
    EXPECT_EQ(trend_text(t), QStringLiteral("→ 0.0%"));
}

TEST(PanelTexts, CategorySummary)
{
    // Shares are taken from the unrounded total, 12,000 / 13,750.5 = 87.27%. Rounding halves to
    // even goes both ways here: Food's 1,500.5 falls to 1,500, while the average 13,750.5 / 3 =
    // 4,583.5 rises to 4,584.
    EXPECT_EQ(category_summary_text(fixture()),
              lines({"📊 Category Analysis Summary:", "", "🏆 Top Spending Categories:",
                     "  1. Rent: ₹12,000 (87.3%)", "  2. Food: ₹1,500 (10.9%)", "  3. Fun: ₹250 (1.8%)", "",
                     "📈 Total Categories: 3", "💰 Average per Category: ₹4,584"}));
}

// The median is the mean of the two middle amounts, (400 + 500.5) / 2 = 450.25. The deviation
// divides by n - 1: the squares add up to about 113,290,292, and a fifth of that has the root
// 4,760, where dividing by six would give 4,345.
TEST(PanelTexts, StatisticsNameTheMostFrequentCategory)
{
    // Food has the most rows while Rent spends the most.
    EXPECT_EQ(advanced_statistics_text(fixture()),
              lines({"📈 Statistical Analysis:", "", "📊 Total Transactions: 6", "💰 Total Amount: ₹13,750",
                     "📈 Average Transaction: ₹2,292", "📉 Median Transaction: ₹450",
                     "📊 Standard Deviation: ₹4,760", "", "🏆 Largest Transaction: ₹12,000",
                     "🎯 Most Frequent Category: Food"}));
}

TEST(PanelTexts, TimePatternsByWeekdayAndMonth)
{
    // Both blocks run from the largest sum down, not in calendar order. Saturday joins 8 March and
    // 5 April, 100 + 150 + 600 = 850; Monday's 900.5 and March's 13,000.5 round to the even 900
    // and 13,000.
    EXPECT_EQ(time_pattern_text(fixture()),
              lines({"📅 Time Pattern Analysis:", "", "📊 Spending by Day of Week:", "  • Tuesday: ₹12,000",
                     "  • Monday: ₹900", "  • Saturday: ₹850", "", "📈 Spending by Month:", "  • March: ₹13,000",
                     "  • April: ₹750"}));
    // A single month name leaves the month block out.
    EXPECT_EQ(time_pattern_text(table_of({{QDate(2025, 3, 3), "Food", 10}})),
              lines({"📅 Time Pattern Analysis:", "", "📊 Spending by Day of Week:", "  • Monday: ₹10", ""}));
}

TEST(PanelTexts, CorrelationPerCategory)
{
    // Only the beginning is compared, so the order by total and the layout of a block are fixed
    // while the text after Food is left open. Food's average is 1,500.5 / 3 = 500.17.
    const QString text = correlation_text(fixture());
    EXPECT_TRUE(text.startsWith(lines({"🔍 Correlation Analysis:", "", "📊 Category Spending Patterns:", "  • Rent:",
                                       "    Total: ₹12,000", "    Average: ₹12,000", "    Frequency: 1.0 transactions",
                                       "", "  • Food:", "    Total: ₹1,500", "    Average: ₹500",
                                       "    Frequency: 3.0 transactions"})))
        << text.toStdString();
}

TEST(PanelTexts, InsightsOrTheirAbsence)
{
    EXPECT_TRUE(advanced_insights_text(fixture()).startsWith(QStringLiteral("💡 Advanced Insights:\n\n• ")));
    // A default Table has no columns at all, so the function must notice the missing data before
    // it looks one up.
    EXPECT_EQ(advanced_insights_text(Table()),
              QStringLiteral("💡 Advanced Insights:\n\n• No expense data available for analysis."));
}

TEST(CategoryTable, LargestFirstWithShares)
{
    // The table carries numbers, not display texts: Food keeps its 1,500.5 unrounded, and the
    // share has two decimals, 87.27, where the panel prints 87.3%.
    const Table t = category_table(fixture());
    ASSERT_EQ(t.row_count(), 3);
    EXPECT_EQ(t.columns().join(QLatin1Char(',')), QStringLiteral("category,amount,share_percent,transactions"));
    EXPECT_EQ(t.cell(0, 0).to_display_text(), QStringLiteral("Rent"));
    EXPECT_DOUBLE_EQ(*t.cell(1, 1).to_double(), 1500.5);
    EXPECT_DOUBLE_EQ(*t.cell(0, 2).to_double(), 87.27);
    EXPECT_EQ(*t.cell(1, 3).to_int(), 3);
}

namespace {

// The name becomes the suffix of the generated test, so it must be unique and made of letters,
// digits or underscores.
struct DayCountCase {
    const char* name;
    std::vector<Row> rows;
    const char* daily_average;
};

class CardDailyAverage : public ::testing::TestWithParam<DayCountCase> {};

TEST_P(CardDailyAverage, DividesByTheNumberOfDistinctDays)
{
    const DayCountCase& c = GetParam();
    // There is no type column here, so the card figures must not depend on one. The rows are
    // stamped at noon, while table_of uses midnight.
    Table table(QStringList{QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")});
    for (const Row& r : c.rows)
        table.append_row({Cell(QDateTime(r.date, QTime(12, 0))), Cell(QString::fromLatin1(r.category)), Cell(r.amount)});
    EXPECT_EQ(card_texts(table, {}).daily_average, QString::fromUtf8(c.daily_average));
}

// The total is divided by the distinct valid dates: 90 over two days gives 45 and 150 over two
// gives 75. An undated row adds its amount but no day, so 80 is divided by one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardDailyAverage,
    ::testing::Values(
        DayCountCase{"OneDay", {{QDate(2025, 1, 1), "A", 30}, {QDate(2025, 1, 1), "B", 30}}, "₹60"},
        DayCountCase{"RepeatedDaysInAnyOrder",
                     {{QDate(2025, 1, 3), "A", 30}, {QDate(2025, 1, 1), "A", 30}, {QDate(2025, 1, 3), "A", 30}},
                     "₹45"},
        // Days centuries apart are counted the same way as neighbouring ones.
        DayCountCase{"FarApartDays",
                     {{QDate(1901, 1, 1), "A", 50}, {QDate(2025, 6, 1), "A", 50}, {QDate(1901, 1, 1), "A", 50}},
                     "₹75"},
        DayCountCase{"UndatedRowsCountNoDay", {{QDate(), "A", 40}, {QDate(2025, 6, 1), "A", 40}}, "₹80"}),
    [](const ::testing::TestParamInfo<DayCountCase>& info) { return std::string(info.param.name); });

} // namespace

/*
 * Checks the calculations behind the basic charts without building a widget. Small tables go into
 * the functions that group, sort and cut the amounts, pick colours, bucket dates and fit the
 * trend, and the returned groups, points or texts are compared with sums worked out by hand. The
 * last tests cover the summary strip and the preparation of the home page's rows, where entries
 * are left out and empty names are filled in.
 */
#include "modules/expenses/basic/figures/basic_chart_data.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses::basic;

// Found by googletest through the namespace of QString, so failed comparisons print the text
// itself.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Text fields left as {} are null pointers, which text() turns into null strings for the table.
struct Row {
    QDate date;
    const char* category;
    const char* sub_category;
    const char* mode;
    double amount;
};

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out.append(text(s));
    return out;
}

Table table_of(const std::vector<Row>& rows)
{
    Table t({QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("sub_category"),
             QStringLiteral("transaction_mode"), QStringLiteral("amount")});
    for (const Row& r : rows)
        t.append_row({Cell(QDateTime(r.date, QTime(0, 0))), Cell(QStringLiteral("Expense")), Cell(text(r.category)),
                      Cell(text(r.sub_category)), Cell(text(r.mode)), Cell(r.amount)});
    return t;
}

// One row per category "C1".."Cn" with amounts n, n-1, ..., 1.
Table categories(int n)
{
    Table t = table_of({});
    // The number also serves as the day in January, so n must not go above 31 or the dates become
    // invalid.
    for (int i = 1; i <= n; ++i)
        t.append_row({Cell(QDateTime(QDate(2025, 1, i), QTime(0, 0))), Cell(QStringLiteral("Expense")),
                      Cell(QStringLiteral("C%1").arg(i)), Cell(QString()), Cell(QString()), Cell(double(n - i + 1))});
    return t;
}

QStringList labels(const QList<Group>& groups)
{
    QStringList out;
    for (const Group& g : groups)
        out.append(g.label);
    return out;
}

} // namespace

struct FoldCase {
    int categories;
    int max_groups;
    std::vector<const char*> expected;
    // Expected sum of the "Others" wedge; 0 where nothing is folded, and the sum is then not
    // checked.
    double others;
};

class PieFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(PieFolding, KeepsTheLargestAndFoldsTheRestIntoOthers)
{
    const FoldCase& c = GetParam();
    // The amounts fall from n to 1, so the expected order is simply C1, C2 and so on.
    const QList<Group> groups = pie_groups(categories(c.categories), QStringLiteral("category"), c.max_groups);
    QStringList expected;
    for (const char* each : c.expected)
        expected.append(text(each));
    EXPECT_EQ(labels(groups), expected);
    // A folded wedge comes last whatever its size, so last() is the one to look at.
    if (c.others > 0)
        EXPECT_DOUBLE_EQ(groups.last().amount, c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieFolding,
    ::testing::Values(
        // Nine categories: seven wedges and "Others" holding 2 + 1.
        FoldCase{9, 8, {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "Others"}, 3},
        FoldCase{8, 8, {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"}, 0},
        // The sub-category view allows ten.
        FoldCase{11, 10, {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "Others"}, 3}));

TEST(PieGroups, TiesKeepNameOrderAndRestsOfZeroAreDropped)
{
    Table t = table_of({});
    const auto add = [&t](const QString& category, double amount) {
        t.append_row({Cell(QDateTime(QDate(2025, 1, 1), QTime(0, 0))), Cell(QStringLiteral("Expense")), Cell(category),
                      Cell(QString()), Cell(QString()), Cell(amount)});
    };
    // Added from K7 down to K1, so that keeping the order of insertion would fail the check below.
    for (int i = 1; i <= 7; ++i)
        add(QStringLiteral("K%1").arg(8 - i), 10);
    add(QStringLiteral("Zero1"), 0);
    add(QStringLiteral("Zero2"), 0);
    // Nine groups against a limit of eight would leave seven and an "Others" of 0 + 0; a rest of
    // zero gets no wedge.
    const QList<Group> groups = pie_groups(t, QStringLiteral("category"), 8);
    EXPECT_EQ(labels(groups), names({"K1", "K2", "K3", "K4", "K5", "K6", "K7"}));
}

TEST(ColourSampling, SpreadsAcrossTheWholeTable)
{
    // A single colour is the first entry of the table.
    EXPECT_EQ(sample_colours(set3_colours(), 1), names({"#8dd3c7"}));
    // 0, 1/3, 2/3, 1 of twelve entries: 0, 4, 8 and the last.
    EXPECT_EQ(sample_colours(set3_colours(), 4), names({"#8dd3c7", "#80b1d3", "#d9d9d9", "#ffed6f"}));
    const QStringList nine = sample_colours(pastel1_colours(), 9);
    // Asking for as many colours as the table holds gives back the whole table in its order.
    EXPECT_EQ(nine, pastel1_colours());
    EXPECT_EQ(sample_colours(set3_colours(), 12), set3_colours());
}

TEST(BarGroups, GroupsSortsAndCuts)
{
    const Table t = table_of({
        {QDate(2025, 1, 5), "Food", "Lunch", "UPI", 100},
        {QDate(2025, 1, 9), "Food", "Dinner", "Cash", 50},
        {QDate(2025, 2, 1), "Rent", "Flat", "UPI", 900},
        {QDate(2025, 3, 3), "Fun", "Films", "Card", 20},
    });
    // Food adds up to 100 + 50 = 150, between Rent with 900 and Fun with 20.
    EXPECT_EQ(labels(bar_groups(t, BarGrouping::Category, true, 10)), names({"Rent", "Food", "Fun"}));
    // Sorting comes before cutting: lowest first with a limit of two gives the two smallest, not
    // the two largest turned round.
    EXPECT_EQ(labels(bar_groups(t, BarGrouping::Category, false, 2)), names({"Fun", "Food"}));
    // UPI joins rows of two categories, 100 + 900 = 1000.
    EXPECT_EQ(labels(bar_groups(t, BarGrouping::TransactionMode, true, 10)), names({"UPI", "Cash", "Card"}));
    const QList<Group> months = bar_groups(t, BarGrouping::Monthly, true, 10);
    // Months are ordered by amount like the other groupings and not by the calendar: 900, 150, 20.
    EXPECT_EQ(labels(months), names({"2025-02", "2025-01", "2025-03"}));
    EXPECT_DOUBLE_EQ(months[1].amount, 150);
    EXPECT_EQ(bar_grouping_from_text(QStringLiteral("Sub-Category")), BarGrouping::SubCategory);
    EXPECT_EQ(bar_axis_label(BarGrouping::Monthly), QStringLiteral("Month"));
}

TEST(BarGroups, TopTwentyOfTwelveKeepsTwelve)
{
    // The limit is only an upper bound; fewer groups are all kept.
    EXPECT_EQ(bar_groups(categories(12), BarGrouping::Category, true, 20).size(), 12);
}

TEST(ShortLabel, CutsAfterFifteen)
{
    // The three dots come on top of the fifteen characters kept, while a text of exactly fifteen
    // stays as it is.
    EXPECT_EQ(short_label(QStringLiteral("abcdefghijklmnopqrst")), QStringLiteral("abcdefghijklmno..."));
    EXPECT_EQ(short_label(QStringLiteral("abcdefghijklmno")), QStringLiteral("abcdefghijklmno"));
}

TEST(LinePoints, WindowCountsBackFromTheNewestRow)
{
    // The newest row lies far in the past; the 30-day window ends there, not today.
    const QDate newest(2024, 6, 30);
    const Table t = table_of({
        {newest, "Food", {}, {}, 10},
        {newest.addDays(-30), "Food", {}, {}, 20}, // the window's first day
        {newest.addDays(-31), "Food", {}, {}, 40}, // just outside
        {newest, "Rent", {}, {}, 5},
    });
    // The first day counts as well, so a window of 30 covers 31 dates, here 31 May to 30 June. The
    // days between without spending get no point.
    const QList<LinePoint> points = line_points(t, LinePeriod::Daily, 30);
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].start, newest.addDays(-30));
    EXPECT_DOUBLE_EQ(points[0].amount, 20);
    // Both rows of the newest day add up to 10 + 5, whatever their category.
    EXPECT_DOUBLE_EQ(points[1].amount, 15);
}

TEST(LinePoints, WeeksRunMondayToSundayAndMonthsByCalendar)
{
    // The amounts are powers of two, so a sum shows exactly which rows went into it.
    const Table t = table_of({
        {QDate(2025, 3, 2), "A", {}, {}, 1},  // Sunday
        {QDate(2025, 3, 3), "A", {}, {}, 2},  // Monday
        {QDate(2025, 3, 9), "A", {}, {}, 4},  // Sunday
        {QDate(2025, 4, 1), "A", {}, {}, 8},
    });
    const QList<LinePoint> weeks = line_points(t, LinePeriod::Weekly, 90);
    // 1 April falls in the week from 31 March. The empty weeks in between make no points, which
    // leaves three.
    ASSERT_EQ(weeks.size(), 3);
    // The Sunday, 2 March, still belongs to the week that began on Monday 24 February.
    EXPECT_EQ(weeks[0].start, QDate(2025, 2, 24));
    EXPECT_EQ(weeks[1].start, QDate(2025, 3, 3));
    // The Monday and the Sunday of one week fall together, 2 + 4 = 6.
    EXPECT_DOUBLE_EQ(weeks[1].amount, 6);
    const QList<LinePoint> months = line_points(t, LinePeriod::Monthly, 90);
    ASSERT_EQ(months.size(), 2);
    // The three March rows give 1 + 2 + 4 = 7, although they span two weeks.
    EXPECT_DOUBLE_EQ(months[0].amount, 7);
    EXPECT_EQ(months[1].start, QDate(2025, 4, 1));
}

TEST(LeastSquares, FitsTheStraightLine)
{
    // The positions 0, 1, 2, 3 serve as x, so the values follow 2x + 1.
    const auto exact = least_squares({1, 3, 5, 7});
    ASSERT_TRUE(exact);
    EXPECT_DOUBLE_EQ(exact->slope, 2);
    EXPECT_DOUBLE_EQ(exact->intercept, 1);
    // 2, 0, 4, 2 about their means 1.5 and 2: slope 2 / 5, intercept 2 - 0.4 × 1.5.
    const auto noisy = least_squares({2, 0, 4, 2});
    ASSERT_TRUE(noisy);
    // 0.4 has no exact binary form, hence the small tolerance.
    EXPECT_NEAR(noisy->slope, 0.4, 1e-12);
    EXPECT_NEAR(noisy->at(0), 1.4, 1e-12);
    // One point does not fix a slope, so the result is empty and must be tested before use.
    EXPECT_FALSE(least_squares({5}));
}

TEST(SummaryStrip, WholeRupeesWithSeparators)
{
    const Table t = table_of({{QDate(2025, 1, 1), "A", {}, {}, 1234.5}, {QDate(2025, 1, 2), "B", {}, {}, 10000}});
    const SummaryStrip strip = summary_strip(t);
    // The sum is 11,234.5 and is shown as 11,234, so the half does not go up here; the average,
    // 5,617.25, loses its quarter.
    EXPECT_EQ(strip.total, QStringLiteral("Total: ₹11,234"));
    EXPECT_EQ(strip.transactions, QStringLiteral("Transactions: 2"));
    EXPECT_EQ(strip.average, QStringLiteral("Average: ₹5,617"));
    EXPECT_EQ(strip.highest, QStringLiteral("Highest: ₹10,000"));
}

TEST(HomeChartRows, ExpensesWithAnAmountAndFilledNames)
{
    Table t({QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("sub_category"),
             QStringLiteral("amount")});
    const Cell day(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // An expense with both names empty: it is kept, and both are filled in.
    t.append_row({day, Cell(QStringLiteral("Expense")), Cell(), Cell(), Cell(50.0)});
    t.append_row({day, Cell(QStringLiteral("Income")), Cell(QStringLiteral("Salary")), Cell(), Cell(900.0)});
    // An expense with an amount of zero is left out like the income row above.
    t.append_row({day, Cell(QStringLiteral("Expense")), Cell(QStringLiteral("Food")), Cell(), Cell(0.0)});
    t.append_row({day, Cell(QStringLiteral("Expense")), Cell(QStringLiteral("Food")), Cell(QStringLiteral("Lunch")),
                  Cell(20.0)});
    const Table rows = home_chart_rows(t);
    // Rows one and four remain in their order, so the Lunch row is now at index 1.
    ASSERT_EQ(rows.row_count(), 2);
    EXPECT_EQ(rows.cell(0, QStringLiteral("category")).to_display_text(), QStringLiteral("Uncategorized"));
    EXPECT_EQ(rows.cell(0, QStringLiteral("sub_category")).to_display_text(), QStringLiteral("General"));
    // A name that is already there is not replaced by the default.
    EXPECT_EQ(rows.cell(1, QStringLiteral("sub_category")).to_display_text(), QStringLiteral("Lunch"));
}

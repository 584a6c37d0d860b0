/*
 * Checks how a table becomes the column arrays used by the analytics, and the statistics taken
 * from those arrays. CSV text goes through the real reader first, so the cells arrive with the
 * kinds the reader infers, and only then into read_analytics_rows. One set of cases looks at
 * single cells, one test at the numbering of names, and the last set at the median and extremes,
 * where unreadable amounts have to be passed over.
 */
#include "modules/expenses/analytics/expense_analytics_utils.h"
#include "modules/expenses/analytics/expense_rows_view.h"

#include "core/table/csv_codec.h"
#include "expense_analytics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;
using namespace kestrova::expenses;
using namespace kestrova::expenses::analytics;

namespace {

// A file as the store reads it: kinds inferred per column, dates then made date-times.
Table read_file(const char* csv)
{
    CsvReadResult read = read_csv_bytes(QByteArray(csv));
    // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(read.status, CsvStatus::Ok);
    const int date = read.table.column_index(QStringLiteral("date"));
    // The median cases have no date column, so the conversion has to be skipped for them.
    if (date >= 0)
        read.table.convert_column(date, ColumnKind::DateTime);
    return read.table;
}

struct CellCase {
    const char* name;
    const char* csv;
    // A null date when the cell cannot be read as one.
    QDate date;
    bool has_category;
    QString category;
    double amount; // NaN: no amount
};

class ExpenseRowsViewCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(ExpenseRowsViewCells, ReadsEachKindOfCell)
{
    const CellCase& c = GetParam();
    const AnalyticsRows rows = read_analytics_rows(read_file(c.csv));
    // Fatal on purpose: the checks below index element 0 of each array.
    ASSERT_EQ(rows.rows, 1);
    EXPECT_EQ(rows.dates[0], c.date);
    EXPECT_EQ(rows.has_category[0], c.has_category);
    EXPECT_EQ(rows.categories[0], c.category);
    if (c.has_category) {
        // A negative id cast to size_t would index far outside the names, so the test stops here
        // first.
        ASSERT_GE(rows.category_ids[0], 0);
        EXPECT_EQ(rows.category_names[size_t(rows.category_ids[0])], c.category);
    } else {
        // A row without a category keeps its place in the arrays, with -1 as its id and an empty
        // name.
        EXPECT_EQ(rows.category_ids[0], -1);
    }
    // NaN compares unequal even to itself, so a missing amount needs its own check.
    if (std::isnan(c.amount))
        EXPECT_TRUE(std::isnan(rows.amounts[0]));
    else
        EXPECT_DOUBLE_EQ(rows.amounts[0], c.amount);
}

// The generator at the end turns each case's name into the test's name; googletest accepts only
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpenseRowsViewCells,
    ::testing::Values(
        CellCase{"TextAndDecimal", "date,type,category,amount\n2025-01-05,Expense,Food,120.5\n", QDate(2025, 1, 5), true,
                 QStringLiteral("Food"), 120.5},
        CellCase{"WholeAmount", "date,type,category,amount\n2025-01-05 18:30:00,Expense,Food,7\n", QDate(2025, 1, 5), true,
                 QStringLiteral("Food"), 7},
        CellCase{"NumericCategory", "date,type,category,amount\n2025-02-01,Expense,42,1.25\n", QDate(2025, 2, 1), true,
                 QStringLiteral("42"), 1.25},
        CellCase{"MissingCategory", "date,type,category,amount\n2025-02-01,Expense,,3\n", QDate(2025, 2, 1), false, QString(), 3},
        CellCase{"UnreadableDateAndAmount", "date,type,category,amount\nsoon,Expense,Rent,abc\n", QDate(), true,
                 QStringLiteral("Rent"), std::nan("")},
        CellCase{"BooleanAmount", "date,type,category,amount\n2025-03-09,Debit,Rent,True\n", QDate(2025, 3, 9), true,
                 QStringLiteral("Rent"), std::nan("")},
        CellCase{"NonAsciiName", "date,type,category,amount\n2025-03-09,Expense,Café ☕,9.5\n", QDate(2025, 3, 9), true,
                 QStringLiteral("Café ☕"), 9.5}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(ExpenseRowsView, NamesAreNumberedInFirstAppearanceOverSpendingRowsOnly)
{
    const AnalyticsRows rows = read_analytics_rows(read_file("date,type,category,amount,transaction_mode\n"
                                                             "2025-01-01,Income,Salary,900,Bank\n"
                                                             "2025-01-02,Expense,Food,10,UPI\n"
                                                             "2025-01-03,Expense,Rent,20,\n"
                                                             "2025-01-04,Debit,Food,30,UPI\n"
                                                             "2025-01-05,Expense,Fuel,40,Cash\n"));
    // Five rows go in and four come out: the income row is dropped, while Debit counts as spending
    // like Expense.
    ASSERT_EQ(rows.rows, 4);
    // Salary was on the dropped row, so it takes no number and Food starts at 0.
    EXPECT_EQ(rows.category_names,
              (std::vector<QString>{QStringLiteral("Food"), QStringLiteral("Rent"), QStringLiteral("Fuel")}));
    EXPECT_EQ(rows.category_ids, (std::vector<std::int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(rows.mode_names, (std::vector<QString>{QStringLiteral("UPI"), QStringLiteral("Cash")}));
    // The Rent row has no mode and gets -1; the numbering goes on past it, so Cash is 1.
    EXPECT_EQ(rows.mode_ids, (std::vector<std::int32_t>{0, -1, 0, 1}));
    EXPECT_EQ(rows.amounts, (std::vector<double>{10, 20, 30, 40}));
}

struct MedianCase {
    const char* csv_amounts; // one amount a line, "x" for none
    double median;
    double smallest;
    double largest;
};

class ExpenseRowsViewMedian : public ::testing::TestWithParam<MedianCase> {};

TEST_P(ExpenseRowsViewMedian, MedianAndExtremesOfTheReadableAmounts)
{
    const MedianCase& c = GetParam();
    QByteArray csv = "type,amount\n";
    // The case string is split on spaces and each piece becomes a CSV line of its own.
    for (const QByteArray& amount : QByteArray(c.csv_amounts).split(' '))
        csv += "Expense," + amount + "\n";
    const ExpenseStatistics s = calculate_expense_statistics(read_analytics_rows(read_file(csv.constData())));
    EXPECT_DOUBLE_EQ(s.median_expense, c.median);
    EXPECT_DOUBLE_EQ(s.smallest_expense, c.smallest);
    EXPECT_DOUBLE_EQ(s.largest_expense, c.largest);
}

// An even count takes the mean of the middle two: 9 1 5 3 sorts to 1 3 5 9, giving 4. With each x
// left out, 7 1 3 2 sorts to 1 2 3 7, giving 2.5.
INSTANTIATE_TEST_SUITE_P(Cases, ExpenseRowsViewMedian,
                         ::testing::Values(MedianCase{"5", 5, 5, 5}, MedianCase{"9 1 5", 5, 1, 9},
                                           MedianCase{"9 1 5 3", 4, 1, 9}, MedianCase{"4 4 4 1 9 9", 4, 1, 9},
                                           MedianCase{"7 x 1 x 3 2", 2.5, 1, 7}, MedianCase{"-2 10 -8 6", 2, -8, 10}));

} // namespace

/*
 * Checks the reading side of the expense model: filters, the date-range query, the summary totals
 * and the shared snapshot. Most tests put the same seven rows in the file and compare ids or sums
 * worked out from them; the sample-data tests write their own rows. Relative dates such as
 * "this_week" are measured from the fixture's clock, so the row dates and the clock belong
 * together. Changing a date or an amount in the shared rows shifts the expected ids and totals of
 * several tests.
 */
#include "expense_test_fixture.h"

#include "modules/expenses/models/expense_table.h"

using namespace Qt::StringLiterals;

namespace kestrova::expenses::testing {
namespace {

const QByteArray kHeader = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";

// Today is Friday 2025-03-14; this week runs Monday 10 to Sunday 16 March.
const QByteArray kRows = kHeader
                         + "1,2025-03-14,Expense,Food,Snacks,Cash,50,,,\n"
                           "2,2025-03-10,Income,Salary,Job,UPI,200,,,\n"
                           "3,2025-03-01,Expense,Rent,Flat,UPI,500,,,\n"
                           "4,2025-02-28,Transfer,Savings,Bank,UPI,49.99,,,\n"
                           "5,2025-02-11,Debit,Food,Groceries,Cash,200.01,,,\n"
                           "6,2025-02-10,Expense,Food,Snacks,Cash,10,,,\n"
                           "7,2025-03-16,Credit,Refund,Shop,UPI,75,,,\n";

// The expected ids are listed in file order, which is not sorted by date, so a filter that
// reordered rows would fail.
struct FilterCase {
    const char* name;
    ExpenseFilters filters;
    QStringList ids;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Starts from default filters and lets the callback set just the fields a case is about. A field
// left alone means no restriction.
ExpenseFilters with(std::function<void(ExpenseFilters&)> set)
{
    ExpenseFilters f;
    set(f);
    return f;
}

class ExpenseFilterEngine : public ExpenseFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ExpenseFilterEngine, KeepsTheMatchingRowsInFileOrder)
{
    put(kRows);
    EXPECT_EQ(column_texts(model().get_expenses_by_filters(GetParam().filters), u"id"_s), GetParam().ids);
}

// The ids of the seven shared rows, expected wherever a filter is ignored or restricts nothing.
const QStringList kAll = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s};

// Both ends of a range count: 50 to 200 keeps 50, 200 and 75 but not 200.01. An empty type list
// matches nothing, unlike an unset one, whereas a category list holding just an empty name is
// ignored. Relative periods have no upper bound at today, so row 7 on 16 March is kept.
// "last_7_days" starts on 12 February, which lets in row 4 and leaves out row 5 of 11 February;
// with last_n_days set to 4 the start is 10 March.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExpenseFilterEngine,
    ::testing::Values(
        FilterCase{"empty_state", {}, kAll},
        FilterCase{"no_types_matches_nothing",
                   with([](auto& f) { f.transaction_types = QStringList(); f.categories = QStringList{u"Food"_s}; }),
                   {}},
        FilterCase{"types", with([](auto& f) { f.transaction_types = QStringList{u"Income"_s, u"Transfer"_s}; }),
                   {u"2"_s, u"4"_s}},
        FilterCase{"amount_min_only", with([](auto& f) { f.amount_range = AmountRange{200.0, std::nullopt}; }),
                   {u"2"_s, u"3"_s, u"5"_s}},
        FilterCase{"amount_0_50_keeps_50", with([](auto& f) { f.amount_range = AmountRange{0.0, 50.0}; }),
                   {u"1"_s, u"4"_s, u"6"_s}},
        FilterCase{"amount_50_200_keeps_50", with([](auto& f) { f.amount_range = AmountRange{50.0, 200.0}; }),
                   {u"1"_s, u"2"_s, u"7"_s}},
        FilterCase{"amount_neither_end", with([](auto& f) { f.amount_range = AmountRange{}; }), kAll},
        FilterCase{"range", with([](auto& f) { f.date_filter = DateRange{u"range"_s, QDate(2025, 2, 11), QDate(2025, 3, 1)}; }),
                   {u"3"_s, u"4"_s, u"5"_s}},
        FilterCase{"range_reversed", with([](auto& f) { f.date_filter = DateRange{u"range"_s, QDate(2025, 3, 1), QDate(2025, 2, 1)}; }),
                   {}},
        FilterCase{"range_of_other_type", with([](auto& f) { f.date_filter = DateRange{u"fixed"_s, QDate(2025, 3, 1), QDate(2025, 3, 1)}; }),
                   kAll},
        FilterCase{"this_week", with([](auto& f) { f.date_filter = u"this_week"_s; }), {u"1"_s, u"2"_s, u"7"_s}},
        FilterCase{"this_month_no_upper_bound", with([](auto& f) { f.date_filter = u"this_month"_s; }),
                   {u"1"_s, u"2"_s, u"3"_s, u"7"_s}},
        // The number in the word is not read: 30 days back from today, 31 days in all.
        FilterCase{"last_7_days_reads_30", with([](auto& f) { f.date_filter = u"last_7_days"_s; }),
                   {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"7"_s}},
        FilterCase{"last_n_days", with([](auto& f) { f.date_filter = u"last_30_days"_s; f.last_n_days = 4; }),
                   {u"1"_s, u"2"_s, u"7"_s}},
        FilterCase{"categories", with([](auto& f) { f.categories = QStringList{u"Food"_s, u"Rent"_s}; }),
                   {u"1"_s, u"3"_s, u"5"_s, u"6"_s}},
        FilterCase{"category_only_empty_name", with([](auto& f) { f.categories = QStringList{QString()}; }), kAll},
        FilterCase{"unknown_category", with([](auto& f) { f.categories = QStringList{u"Pets"_s}; }), {}},
        FilterCase{"sub_categories_with_category",
                   with([](auto& f) { f.categories = QStringList{u"Food"_s}; f.sub_categories = QStringList{u"Snacks"_s}; }),
                   {u"1"_s, u"6"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

using ExpenseQueries = ExpenseFixture;

TEST_F(ExpenseQueries, DateRangeQueryKeepsOnlyExpenseRowsBothEndsIncluded)
{
    put(kRows);
    // Row 5 lies inside the range but is a Debit, and this query keeps the Expense type alone.
    // Rows 1 and 6 sit exactly on the two ends.
    EXPECT_EQ(column_texts(model().get_expenses_by_date_range(QDate(2025, 2, 10), QDate(2025, 3, 14)), u"id"_s),
              (QStringList{u"1"_s, u"3"_s, u"6"_s}));
}

TEST_F(ExpenseQueries, SummaryLeavesTransfersOutOfIncomeAndSpending)
{
    put(kRows);
    const ExpenseSummary s = model().get_expense_summary();
    // Income and Credit count as income: 200 + 75.
    EXPECT_DOUBLE_EQ(s.total_income, 275);
    EXPECT_EQ(s.income_count, 2);
    // Expense and Debit count as spending: 50 + 500 + 200.01 + 10.
    EXPECT_DOUBLE_EQ(s.total_expense, 760.01);
    EXPECT_EQ(s.expense_count, 4);
    EXPECT_EQ(s.total_transactions, 7);
    EXPECT_EQ(s.total_expenses, 7);
    // The overall total does include the transfer: 275 + 760.01 + 49.99 = 1085, and the average
    // divides it by all seven rows.
    EXPECT_DOUBLE_EQ(s.total_amount, 1085);
    EXPECT_DOUBLE_EQ(s.average_amount, 1085.0 / 7);
    EXPECT_EQ(s.categories_count, 5);
    // The month and week sums add amounts whatever the type: 50 + 200 + 500 + 75 for March, and
    // the same without the 500 of 1 March for the week.
    EXPECT_DOUBLE_EQ(s.this_month_amount, 825); // 1 March counts
    EXPECT_DOUBLE_EQ(s.this_week_amount, 325);  // from 2025-03-07 09:15:02 on
    EXPECT_DOUBLE_EQ(s.category_breakdown.value(u"Food"_s), 260.01);
}

TEST_F(ExpenseQueries, EqualAmountsAndGeneralSubCategoriesAreRealData)
{
    // Three rows alike in everything but id and date could be taken for generated data; they must
    // still count in full.
    put(kHeader + "1,2025-03-01,Expense,Food,General,Cash,100,,,\n"
                  "2,2025-03-02,Expense,Food,General,Cash,100,,,\n"
                  "3,2025-03-03,Expense,Food,General,Cash,100,,,\n");
    const ExpenseSummary s = model().get_expense_summary();
    EXPECT_EQ(s.expense_count, 3);
    EXPECT_DOUBLE_EQ(s.total_expense, 300);
}

// Sub-categories that merely begin with "Test" or "Sample" (Health › Tests) are real spending.
TEST_F(ExpenseQueries, ExplicitSampleMarkersAreLeftOut)
{
    // Row 1 is marked by "sample expense" in its notes, in whatever case, and row 2 by a
    // sub-category ending in _sub_ and a number. Row 5 has "_sub_" without a number and stays, so
    // the sums kept are 700 + 60 + 40 = 800.
    put(kHeader + "1,2025-03-01,Expense,Food,Snacks,Cash,100,This is a SAMPLE EXPENSE row,,\n"
                  "2,2025-03-02,Expense,Food,food_sub_12,Cash,100,,,\n"
                  "3,2025-03-03,Expense,Health,Tests,Cash,700,,,\n"
                  "4,2025-03-04,Expense,Food,Sample platter,Cash,60,,,\n"
                  "5,2025-03-05,Expense,Food,my_sub_,Cash,40,Tested the new cafe,,\n");
    const Table real = ExpenseDataModel::_filter_out_sample_data(model().get_all_expenses());
    EXPECT_EQ(column_texts(real, u"id"_s), (QStringList{u"3"_s, u"4"_s, u"5"_s}));
    EXPECT_DOUBLE_EQ(model().get_expense_summary().total_expense, 800);
}

TEST_F(ExpenseQueries, OnlySampleRowsGiveTheZeroSummary)
{
    put(kHeader + "1,2025-03-01,Expense,Food,food_sub_1,Cash,100,,,\n");
    // The row itself is readable and has a positive amount, so the table is not empty; it is the
    // sample check that makes it count as no data.
    EXPECT_FALSE(ExpenseDataModel::has_valid_transaction_data(model().get_all_expenses()));
    const ExpenseSummary s = model().get_expense_summary();
    EXPECT_EQ(s.total_transactions, 0);
    EXPECT_TRUE(s.category_breakdown.isEmpty());
}

TEST_F(ExpenseQueries, ProcessedTableIsSharedWithTheCacheAndDroppedByWrites)
{
    put(kRows);
    const auto first = model().processed_snapshot();
    // Comparing shared pointers compares addresses, so this asks for the very same table and not
    // an equal one.
    EXPECT_EQ(model().processed_snapshot(), first);
    ASSERT_TRUE(model().add_expense(record(u"Food"_s, 5)));
    const auto second = model().processed_snapshot();
    // The first snapshot is still held here, so its address cannot have been reused for the
    // second.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->table.row_count(), 8);
}

} // namespace
} // namespace kestrova::expenses::testing

/*
 * Checks the expense analysis on small tables whose results can be worked out by hand. Pattern
 * detection looks for recurring, weekend, spike, category and seasonal spending, the budget
 * comparison sets spending against budget lines, and the optimization suggestions draw on the
 * table and on detected patterns. comparison_budget() runs before compare_with_budget(), so that
 * the budget lines carry the names found in the spending. Each test builds its own tables, so none
 * depends on another's run.
 */
#include "modules/expenses/analytics/advanced_expense_analytics.h"

#include "expense_analytics_fixture.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;
using kestrova::expenses::testing::expense_table;

namespace {

std::vector<const SpendingPattern*> of_type(const std::vector<SpendingPattern>& patterns, const char* type)
{
    std::vector<const SpendingPattern*> out;
    for (const auto& p : patterns)
        if (p.pattern_type == QLatin1String(type))
            out.push_back(&p);
    return out;
}

} // namespace

// The three rows that round to 1000 lie 30 days apart (1 January, 31 January, 2 March), which
// gives the interval in the description. The 1015 row comes only three days after the last of
// them, so counting it in would break the even spacing.
TEST(AdvancedExpenseAnalytics, RecurringAmountsEvenlySpacedFormAPattern)
{
    // 1005 and 995 round (half to even) to 1000; 1015 rounds to 1020 and stays apart.
    const Table data = expense_table({{"2025-01-01", "Rent", 1005},
                                      {"2025-01-31", "Rent", 995},
                                      {"2025-03-02", "Rent", 1000},
                                      {"2025-03-05", "Rent", 1015}});
    const auto recurring = of_type(AdvancedExpenseAnalytics().analyze_spending_patterns(data), "Recurring Expense");
    ASSERT_EQ(recurring.size(), 1u);
    EXPECT_EQ(recurring[0]->description, QStringLiteral("Regular Rent expense of ₹1000 every 30 days"));
    EXPECT_EQ(recurring[0]->frequency, 3);
    // The range is 10% either side of 1000, not the lowest and highest amounts paid, 995 and 1005.
    EXPECT_DOUBLE_EQ(recurring[0]->amount_range.first, 900);
    EXPECT_DOUBLE_EQ(recurring[0]->amount_range.second, 1100);
    EXPECT_DOUBLE_EQ(recurring[0]->confidence, 75);
    EXPECT_EQ(recurring[0]->recommendation,
              QStringLiteral("Consider setting up automatic budget allocation for this recurring Rent expense"));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in the suite.
struct RecurringCase {
    const char* name;
    std::vector<const char*> dates;
};

class RecurringRejected : public ::testing::TestWithParam<RecurringCase> {};

// Three rows of one category and amount are as many as the accepted Rent series has, so only the
// spacing can rule them out: gaps of 10 and 30 days in one case, 0 and 7 in the other.
TEST_P(RecurringRejected, UnevenOrSameDayIntervalsGiveNone)
{
    Table data = expense_table({});
    for (const char* d : GetParam().dates)
        data.append_row({Cell(QDateTime(QDate::fromString(QString::fromLatin1(d), Qt::ISODate), QTime(0, 0))),
                         Cell(QStringLiteral("Expense")), Cell(QStringLiteral("Gym")), Cell(500.0), Cell(QStringLiteral("Cash"))});
    EXPECT_TRUE(of_type(AdvancedExpenseAnalytics().analyze_spending_patterns(data), "Recurring Expense").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecurringRejected,
                         ::testing::Values(RecurringCase{"TenThenThirty", {"2025-01-01", "2025-01-11", "2025-02-10"}},
                                           RecurringCase{"SameDayThenWeek", {"2025-01-01", "2025-01-01", "2025-01-08"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdvancedExpenseAnalytics, WeekendSpendingComparesPerDayAverages)
{
    // 2025-01-04/05 are Saturday/Sunday: 600 over 2 days = 300; weekdays 200 over 2 days = 100.
    const Table data = expense_table({{"2025-01-04", "Dining", 400},
                                      {"2025-01-05", "Movies", 200},
                                      {"2025-01-06", "Food", 100},
                                      {"2025-01-07", "Food", 100}});
    const auto weekend = of_type(AdvancedExpenseAnalytics().analyze_spending_patterns(data), "Weekend Spending");
    ASSERT_EQ(weekend.size(), 1u);
    // An average of 300 against 100 is 200% higher, not 300%: the figure is the difference
    // relative to the weekday average.
    EXPECT_EQ(weekend[0]->description, QStringLiteral("Weekend spending is 200% higher than weekdays"));
    EXPECT_EQ(weekend[0]->frequency, 2);
    EXPECT_EQ(weekend[0]->categories, (QStringList{QStringLiteral("Dining"), QStringLiteral("Movies")}));
    EXPECT_DOUBLE_EQ(weekend[0]->amount_range.second, 360);
    EXPECT_DOUBLE_EQ(weekend[0]->confidence, 100);
}

TEST(AdvancedExpenseAnalytics, SpikeNeedsSevenDatesAndExceedsTwoSampleDeviations)
{
    AdvancedExpenseAnalytics engine;
    // Six dates: never a spike, however large the last day.
    Table six = expense_table({{"2025-01-01", "Food", 100}, {"2025-01-02", "Food", 100}, {"2025-01-03", "Food", 100},
                               {"2025-01-04", "Food", 100}, {"2025-01-05", "Food", 100}, {"2025-01-06", "Travel", 9000}});
    // Judged by the limit alone, the last of these six days would be a spike: mean 1583, sample
    // deviation 3633, limit 8850, and 9000 lies above it. The result is empty because there are
    // too few dates, so this case guards the minimum of seven and not the limit.
    EXPECT_TRUE(of_type(engine.analyze_spending_patterns(six), "Spending Spikes").empty());

    // Seven dates; the window of the last day is [100 x6, 5000]: mean 800, sample sd 1852 -> limit 4504.
    const Table seven = expense_table({{"2025-01-01", "Food", 100}, {"2025-01-02", "Food", 100}, {"2025-01-03", "Food", 100},
                                       {"2025-01-04", "Food", 100}, {"2025-01-05", "Food", 100}, {"2025-01-06", "Food", 100},
                                       {"2025-01-07", "Travel", 3000}, {"2025-01-07", "Hotel", 2000}});
    // The two rows of 7 January are added up first: 3000 and 2000 form one day of 5000, which
    // exceeds 4504 and counts as a single spike.
    const auto spikes = of_type(engine.analyze_spending_patterns(seven), "Spending Spikes");
    ASSERT_EQ(spikes.size(), 1u);
    EXPECT_EQ(spikes[0]->description, QStringLiteral("Detected 1 spending spikes averaging ₹5000"));
    EXPECT_EQ(spikes[0]->categories, (QStringList{QStringLiteral("Travel"), QStringLiteral("Hotel")}));
    EXPECT_DOUBLE_EQ(spikes[0]->confidence, 20);
    EXPECT_DOUBLE_EQ(spikes[0]->amount_range.first, 5000);
}

TEST(AdvancedExpenseAnalytics, CategoryPatternsInNameOrder)
{
    // Total 1000: Bills 700 (70%, two rows 100 and 600: sd 353.6 > 0.8 x 350), Food 300 single row.
    const Table data = expense_table({{"2025-01-01", "Food", 300}, {"2025-01-01", "Bills", 100}, {"2025-01-01", "Bills", 600}});
    const auto patterns = AdvancedExpenseAnalytics().analyze_spending_patterns(data);
    std::vector<QString> got;
    for (const auto& p : patterns)
        got.push_back(p.description);
    // Food comes first in the table but last here, and the two Bills patterns stay together. Food
    // has a single row, for which no sample deviation exists, so it gets no variability line.
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("Bills represents 70.0% of total spending"),
                                         QStringLiteral("Bills has highly variable spending (CV: 1.0)"),
                                         QStringLiteral("Food represents 30.0% of total spending")}));
    // Confidence is the coefficient of variation times 50: the deviation of 100 and 600 is 353.55,
    // their mean is 350, and 1.0102 x 50 gives about 50.5.
    EXPECT_NEAR(patterns[1].confidence, 353.5533906 / 350 * 50, 1e-6);
}

TEST(AdvancedExpenseAnalytics, SeasonalPatternNeedsThreeMonths)
{
    AdvancedExpenseAnalytics engine;
    const Table two = expense_table({{"2025-01-10", "Food", 100}, {"2025-02-10", "Food", 1000}});
    EXPECT_TRUE(of_type(engine.analyze_spending_patterns(two), "Seasonal Pattern").empty());
    // March of two years counts together: 150 + 150 = 300 against January 100 and February 200.
    const Table three = expense_table({{"2024-03-10", "Food", 150}, {"2025-01-10", "Food", 100},
                                       {"2025-02-10", "Fuel", 200}, {"2025-03-10", "Food", 150}});
    const auto seasonal = of_type(engine.analyze_spending_patterns(three), "Seasonal Pattern");
    ASSERT_EQ(seasonal.size(), 1u);
    EXPECT_EQ(seasonal[0]->description, QStringLiteral("Peak spending in March, lowest in January"));
    EXPECT_DOUBLE_EQ(seasonal[0]->confidence, 40);
    // The rows fall in four different months, March 2024 among them, but only three month names,
    // and the frequency counts the names.
    EXPECT_EQ(seasonal[0]->frequency, 3);
}

TEST(AdvancedExpenseAnalytics, IncomeRowsAreNotSpending)
{
    const Table data = expense_table({{"2025-01-01", "Food", 100}, {"2025-01-01", "Salary", 90000, "Income"}});
    const auto patterns = AdvancedExpenseAnalytics().analyze_spending_patterns(data);
    ASSERT_EQ(patterns.size(), 1u);
    // Had the salary entered the total, Food would be 100 of 90100, about 0.1%.
    EXPECT_EQ(patterns[0].description, QStringLiteral("Food represents 100.0% of total spending"));
}

// Inputs and expected result of one comparison. An actual of 0 stands for no Food rows at all;
// percent is (actual - budget) / budget x 100, or 0 when the budget is 0.
struct BudgetCase {
    const char* name;
    double actual;
    double budget;
    double percent;
    const char* status;
    const char* recommendation;
};

class BudgetStatus : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetStatus, StatusAndRecommendationFollowTheVariance)
{
    const BudgetCase& c = GetParam();
    // The Other row keeps the table from being empty when there is no Food spending; an empty
    // table gives no comparison at all, and the size check would fail.
    Table data = expense_table({{"2025-01-01", "Other", 10}});
    if (c.actual > 0)
        data = expense_table({{"2025-01-01", "Food", c.actual}});
    const auto comparisons = AdvancedExpenseAnalytics().compare_with_budget(data, {{QStringLiteral("Food"), c.budget}});
    ASSERT_EQ(comparisons.size(), 1u);
    EXPECT_DOUBLE_EQ(comparisons[0].actual_amount, c.actual);
    EXPECT_NEAR(comparisons[0].variance_percent, c.percent, 1e-9);
    EXPECT_EQ(comparisons[0].status, QString::fromLatin1(c.status));
    EXPECT_EQ(comparisons[0].recommendation, QString::fromLatin1(c.recommendation));
    EXPECT_EQ(comparisons[0].trend, QStringLiteral("Stable"));
}

// The cases mark the borders: exactly 5% is still On Track while 5.1% is over, and 30% brings the
// stronger advice. A budget of 0 allows no ratio, so 50 spent against it yields 0% and On Track
// instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, BudgetStatus,
    ::testing::Values(BudgetCase{"NoRows", 0, 500, -100, "Under Budget", "Well under budget. Consider reallocating funds or increasing Food budget."},
                      BudgetCase{"ZeroBudget", 50, 0, 0, "On Track", "Budget performance is good for Food."},
                      BudgetCase{"ExactlyFive", 1050, 1000, 5, "On Track", "Budget performance is good for Food."},
                      BudgetCase{"FivePointOne", 1051, 1000, 5.1, "Over Budget", "Slightly over budget. Monitor Food spending closely."},
                      BudgetCase{"FarOver", 1300, 1000, 30, "Over Budget",
                                 "Significantly over budget. Review Food expenses and identify cost-cutting opportunities."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdvancedExpenseAnalytics, BudgetKeepsItsOwnOrderAndEmptyInputsGiveNothing)
{
    AdvancedExpenseAnalytics engine;
    const Table data = expense_table({{"2025-01-01", "Food", 100}});
    // Rent has no spending and would sort after Food by name, yet it keeps its line and its first
    // place.
    const auto comparisons = engine.compare_with_budget(data, {{QStringLiteral("Rent"), 10}, {QStringLiteral("Food"), 100}});
    ASSERT_EQ(comparisons.size(), 2u);
    EXPECT_EQ(comparisons[0].category, QStringLiteral("Rent"));
    EXPECT_EQ(comparisons[1].status, QStringLiteral("On Track"));
    EXPECT_TRUE(engine.compare_with_budget(data, {}).empty());
    EXPECT_TRUE(engine.compare_with_budget(expense_table({}), {{QStringLiteral("Food"), 1}}).empty());
    EXPECT_TRUE(engine.get_comprehensive_analysis(data).budget_comparisons.empty());
}

// The comparison takes the user's planned amounts where Budget Planning has
// the category, names each line as the user's categories do, and keeps a
// fixed amount only for a category the user planned nothing for.
TEST(AdvancedExpenseAnalytics, ComparisonBudgetUsesTheUsersPlansAndNames)
{
    // The order of the fixed amounts matters: those not replaced by a plan follow the planned
    // lines in this order, whatever the order of the spent categories.
    const Budget fixed = {{QStringLiteral("Food"), 15000}, {QStringLiteral("Transportation"), 5000},
                          {QStringLiteral("Bills"), 10000}, {QStringLiteral("Shopping"), 8000}};
    struct Case {
        const char* what;
        Budget planned;
        QStringList spent;
        Budget expected;
    };
    // Names match without regard to case or outer spaces, and a fixed name also matches a spent
    // category that begins with it as a whole word, so Food meets Food & Dining. Of repeated plans
    // the first wins: Shopping keeps 300, not 700. A plan of 0 does not count as one, so
    // Transportation falls back to 5000.
    const std::vector<Case> cases = {
        {"no plans: the fixed amounts under the user's names",
         {},
         {QStringLiteral("Food & Dining"), QStringLiteral("Bills & Utilities"), QStringLiteral("Transportation")},
         {{QStringLiteral("Food & Dining"), 15000}, {QStringLiteral("Transportation"), 5000},
          {QStringLiteral("Bills & Utilities"), 10000}, {QStringLiteral("Shopping"), 8000}}},
        {"a plan replaces the fixed amount of its category",
         {{QStringLiteral(" food & dining "), 6000}, {QStringLiteral("Rent"), 20000}},
         {QStringLiteral("Food & Dining"), QStringLiteral("Rent")},
         {{QStringLiteral("Food & Dining"), 6000}, {QStringLiteral("Rent"), 20000}, {QStringLiteral("Transportation"), 5000},
          {QStringLiteral("Bills"), 10000}, {QStringLiteral("Shopping"), 8000}}},
        {"plans of zero, unnamed or repeated lines are left out",
         {{QStringLiteral("Transportation"), 0}, {QStringLiteral("  "), 900}, {QStringLiteral("Shopping"), 300},
          {QStringLiteral("SHOPPING"), 700}},
         {QStringLiteral("Shopping")},
         {{QStringLiteral("Shopping"), 300}, {QStringLiteral("Food"), 15000}, {QStringLiteral("Transportation"), 5000},
          {QStringLiteral("Bills"), 10000}}},
        {"a word prefix only: Foodstuffs is not Food",
         {},
         {QStringLiteral("Foodstuffs")},
         {{QStringLiteral("Food"), 15000}, {QStringLiteral("Transportation"), 5000}, {QStringLiteral("Bills"), 10000},
          {QStringLiteral("Shopping"), 8000}}},
    };
    // All cases run in one test, so the text in what is needed to tell which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(comparison_budget(c.planned, fixed, c.spent), c.expected) << c.what;
}

// Spending under the default category names meets its budget line: no
// "₹0 actual, well under budget" beside real spending.
TEST(AdvancedExpenseAnalytics, ComparisonFromTheTablesMatchesTheSpending)
{
    const Table data = expense_table({{"2025-01-01", "Food & Dining", 6591}, {"2025-01-02", "Rent", 20000}});
    Table plans({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("planned_amount")});
    plans.append_row({Cell(1), Cell(QStringLiteral("Rent")), Cell(18000.0)});
    // This overload takes the spent names and the plans from the two tables. The planned Rent line
    // comes first, Food takes on the spending's name and keeps 15000, and Bills, with no matching
    // spending, keeps its fixed name.
    const Budget budget = comparison_budget(data, plans, {{QStringLiteral("Food"), 15000}, {QStringLiteral("Bills"), 10000}});
    const auto comparisons = AdvancedExpenseAnalytics().compare_with_budget(data, budget);
    ASSERT_EQ(comparisons.size(), 3u);
    EXPECT_EQ(comparisons[0].category, QStringLiteral("Rent"));
    EXPECT_DOUBLE_EQ(comparisons[0].budget_amount, 18000);
    EXPECT_DOUBLE_EQ(comparisons[0].actual_amount, 20000);
    EXPECT_EQ(comparisons[1].category, QStringLiteral("Food & Dining"));
    EXPECT_DOUBLE_EQ(comparisons[1].budget_amount, 15000);
    EXPECT_DOUBLE_EQ(comparisons[1].actual_amount, 6591);
    EXPECT_EQ(comparisons[2].category, QStringLiteral("Bills"));
    EXPECT_DOUBLE_EQ(comparisons[2].actual_amount, 0);
}

TEST(AdvancedExpenseAnalytics, SuggestionsSortByPriorityThenSavingsStably)
{
    // Snacks: 12 rows of 50 (600, 50%) -> High-Impact (60, p1) and Frequency (30, p2);
    // Rent: one row of 600 (50%) -> High-Impact (60, p1), after Snacks by name on equal keys.
    Table data = expense_table({{"2025-01-01", "Rent", 600}});
    // The counter is not used as a date: all twelve rows fall on 1 January, so the frequency rule
    // goes by the number of rows and not by distinct days.
    for (int day = 1; day <= 12; ++day)
        data.append_row({Cell(QDateTime(QDate(2025, 1, 1), QTime(0, 0))), Cell(QStringLiteral("Expense")),
                         Cell(QStringLiteral("Snacks")), Cell(50.0), Cell(QStringLiteral("UPI"))});
    const auto suggestions = AdvancedExpenseAnalytics().generate_optimization_suggestions(data);
    std::vector<std::pair<QString, QString>> got;
    for (const auto& s : suggestions)
        got.push_back({s.category, s.suggestion_type});
    // Rent and Snacks tie on priority and savings, so they stand in name order, Rent first.
    // Frequency Reduction has the lower priority and follows both.
    EXPECT_EQ(got, (std::vector<std::pair<QString, QString>>{{QStringLiteral("Rent"), QStringLiteral("High-Impact Reduction")},
                                                             {QStringLiteral("Snacks"), QStringLiteral("High-Impact Reduction")},
                                                             {QStringLiteral("Snacks"), QStringLiteral("Frequency Reduction")}}));
    // This is 5% of the 600 spent on Snacks.
    EXPECT_DOUBLE_EQ(suggestions[2].potential_savings, 30);
    EXPECT_EQ(suggestions[2].difficulty, QStringLiteral("Easy"));
    EXPECT_EQ(suggestions[0].action_items.size(), 3);
}

TEST(AdvancedExpenseAnalytics, PatternSuggestionsUseTheRangesHighEnd)
{
    // Only the type and the range are set on these handmade patterns, so the expected suggestions
    // can depend on nothing else in them.
    SpendingPattern weekend;
    weekend.pattern_type = QStringLiteral("Weekend Spending");
    weekend.amount_range = {80, 100};
    SpendingPattern spikes;
    spikes.pattern_type = QStringLiteral("Spending Spikes");
    spikes.amount_range = {500, 2000};
    // Seven categories with one row each hold about 14.3% of the total apiece, so the table itself
    // gives rise to no suggestion and both results must come from the patterns.
    const Table data = expense_table({{"2025-01-01", "A", 10}, {"2025-01-01", "B", 10}, {"2025-01-01", "C", 10},
                                      {"2025-01-01", "D", 10}, {"2025-01-01", "E", 10}, {"2025-01-01", "F", 10},
                                      {"2025-01-01", "G", 10}});
    const auto suggestions = AdvancedExpenseAnalytics().generate_optimization_suggestions(
        data, std::vector<SpendingPattern>{weekend, spikes});
    ASSERT_EQ(suggestions.size(), 2u);
    EXPECT_EQ(suggestions[0].category, QStringLiteral("Emergency/Irregular"));
    // A tenth of the spike range's high end, 2000; the low end, 500, would give 50. The spikes
    // were passed second but come out first, so the input order does not decide.
    EXPECT_DOUBLE_EQ(suggestions[0].potential_savings, 200);
    EXPECT_EQ(suggestions[1].category, QStringLiteral("Entertainment/Dining"));
    EXPECT_DOUBLE_EQ(suggestions[1].potential_savings, 160);
}

TEST(AdvancedExpenseAnalytics, EmptyTableGivesNothing)
{
    // Even with a budget line given, an empty table yields no comparison, rather than one with
    // Food at 0 spent.
    const auto all = AdvancedExpenseAnalytics().get_comprehensive_analysis(expense_table({}), Budget{{QStringLiteral("Food"), 5}});
    EXPECT_TRUE(all.spending_patterns.empty());
    EXPECT_TRUE(all.budget_comparisons.empty());
    EXPECT_TRUE(all.optimization_suggestions.empty());
}

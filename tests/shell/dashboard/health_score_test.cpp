/*
 * Checks the arithmetic behind the financial health score: the factors one by one, their weighted
 * combination, the goal texts and percentages, and the insights drawn from expense rows. These
 * cases work on values and tables in memory. The snapshot cases then run the whole path from files
 * in the fixture's folder through gather_smart_snapshot, first with files that are absent or
 * sound, then with one file damaged at a time.
 */
#include "shell/dashboard/health_score.h"

#include "dashboard_test_support.h"

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::dashboard;
using kestrova::dashboard::testing::DashboardFixture;

namespace {

// Dates stay text in ISO form, while the amount column is made Float before the rows go in.
Table expenses_of(const std::vector<std::pair<QString, double>>& rows)
{
    Table t(QStringList{u"date"_s, u"amount"_s});
    t.convert_column(1, ColumnKind::Float);
    for (const auto& [date, amount] : rows)
        t.append_row({Cell(date), Cell(amount)});
    return t;
}

} // namespace

TEST(HealthScore, ExpenseControlFromDailyVariation)
{
    // Without rows the factor is a neutral 50; one day has no spread to measure and gives 75.
    EXPECT_EQ(expense_control_factor(Table()), 50.0);
    EXPECT_EQ(expense_control_factor(expenses_of({{u"2026-03-01"_s, 4000}})), 75.0);
    // Two rows on one date make one daily sum.
    EXPECT_EQ(expense_control_factor(expenses_of({{u"2026-03-01"_s, 100}, {u"2026-03-01"_s, 300}})), 75.0);
    // Daily sums 100 and 300: sd 141.42, mean 200, factor 100 − 50 × 0.7071.
    EXPECT_NEAR(expense_control_factor(expenses_of({{u"2026-03-01"_s, 100}, {u"2026-03-02"_s, 300}})),
                100.0 - 50.0 * std::sqrt(2.0) * 100.0 / 200.0, 1e-9);
    // Wild variation stays at 0, not below.
    std::vector<std::pair<QString, double>> spiky;
    // Ten daily sums: nine of 0 and one of 10000, so the mean is 1000 and the sample deviation
    // 3162. 100 − 50 × 3.16 is about −58, held at 0. The zero days must count as days, or this
    // would be the single-day case and give 75.
    for (int day = 1; day <= 9; ++day)
        spiky.push_back({QDate(2026, 3, day).toString(Qt::ISODate), 0.0});
    spiky.push_back({u"2026-03-10"_s, 10000}); // coefficient 3.16
    EXPECT_EQ(expense_control_factor(expenses_of(spiky)), 0.0);
}

TEST(HealthScore, SavingsRateHeldWithinRange)
{
    // (10000 − 4000) / 10000 is 60 %. Without income there is nothing to divide by, and the rate
    // is 0.
    EXPECT_EQ(savings_rate_factor(10000, 4000), 60.0);
    EXPECT_EQ(savings_rate_factor(1000, 4000), 0.0); // never negative
    EXPECT_EQ(savings_rate_factor(0, 100), 0.0);
    EXPECT_EQ(savings_rate_factor(1000, 0), 100.0);
}

TEST(HealthScore, WeightsOverThePresentFactorsAndItsLook)
{
    // All four present: the weights of the four factors.
    HealthScore s = combine_health_score(50.0, 75.0, 60.0, 70.0);
    ASSERT_TRUE(s.overall_score);
    EXPECT_NEAR(*s.overall_score, 63.5, 1e-9);
    EXPECT_EQ(score_look(*s.overall_score).colour, u"#FF9800"_s);
    // Without income stability and goals, expense control and savings weigh alone.
    s = combine_health_score(std::nullopt, 50.0, 0.0, std::nullopt);
    // 50 and 0 meet at 25, so these two weigh the same once the absent factors are dropped.
    // Counting an absent factor as zero would pull the score lower.
    EXPECT_NEAR(*s.overall_score, 25.0, 1e-9);
    EXPECT_EQ(score_look(25.0).description, u"Financial health needs attention"_s);
    EXPECT_FALSE(s.factors[0].value);
    // 80 itself belongs to the top band; the values just under 80 and 60 fall to the next one
    // down.
    EXPECT_EQ(score_look(80.0).colour, u"#4CAF50"_s);
    EXPECT_EQ(score_look(79.99).colour, u"#FF9800"_s);
    EXPECT_EQ(score_look(59.99).colour, u"#F44336"_s);
}

TEST(HealthScore, GoalRowsTextAndBars)
{
    // The unit follows both numbers exactly as given, so a word brings its own leading space.
    EXPECT_EQ(goal_progress_text({u"Daily Habits"_s, 3, 5, u" completed"_s}), u"3.0 completed / 5.0 completed"_s);
    EXPECT_EQ(goal_progress_text({u"Monthly Savings"_s, 15000, 25000, u"₹"_s}), u"15000.0₹ / 25000.0₹"_s);
    EXPECT_EQ(goal_percent({u"x"_s, 3, 5, {}}), 60);
    EXPECT_EQ(goal_percent({u"x"_s, 2, 3, {}}), 66); // cut, not rounded
    EXPECT_EQ(goal_percent({u"x"_s, 9, 5, {}}), 100);
    EXPECT_EQ(goal_percent({u"x"_s, 9, 0, {}}), 0);
    // No goals means no factor at all, which is not the same as a factor of 0.
    EXPECT_FALSE(goal_progress_factor({}));
    // 3 of 5 is 60 and 9 of 5 is capped at 100, so the mean is 80; uncapped it would be 120.
    EXPECT_NEAR(*goal_progress_factor({{u"a"_s, 3, 5, {}}, {u"b"_s, 9, 5, {}}}), 80.0, 1e-9);
}

TEST(HealthScore, InsightsOverTheLastThirtyRows)
{
    // 2026-03-07 is a Saturday; 2026-03-09 a Monday.
    auto insights = expense_insights(expenses_of({{u"2026-03-07"_s, 2000}, {u"2026-03-09"_s, 100}}));
    ASSERT_EQ(insights.size(), 3u);
    EXPECT_EQ(insights[0].type, u"recommendation"_s);
    EXPECT_EQ(insights[0].text, u"Your average transaction amount is ₹1050. Consider reviewing large expenses for "
                                u"optimization opportunities."_s);
    EXPECT_EQ(insights[1].type, u"warning"_s);
    EXPECT_EQ(insights[2].type, u"success"_s);

    // Weekdays only: no weekend warning; the mean is of the last 30 rows only.
    std::vector<std::pair<QString, double>> rows{{u"2026-03-09"_s, 100000}};
    // With these, the 100000 row is the 31st from the end and drops out, leaving a mean of 10.
    // Counted in, it would lift the mean above 3000, where the 1050 of the case before already
    // brought a recommendation.
    for (int i = 0; i < 30; ++i)
        rows.push_back({u"2026-03-10"_s, 10});
    insights = expense_insights(expenses_of(rows));
    ASSERT_EQ(insights.size(), 1u);
    EXPECT_EQ(insights[0].type, u"success"_s);
}

class SmartSnapshotTest : public DashboardFixture {};

TEST_F(SmartSnapshotTest, FromTheFilesOnlyWhatTheUserHas)
{
    // No files at all: no income stability, no goals, expense control 50, savings 0.
    SmartSnapshot snap = gather_smart_snapshot(store_.get(), clock());
    EXPECT_TRUE(snap.goals.empty());
    EXPECT_NEAR(snap.score.overall_score.value_or(-1), 25.0, 1e-9);
    EXPECT_FALSE(store_->file_exists(u"habits"_s, u"habit_definitions.csv"_s)); // nothing seeded

    // 4000 spent on one day this month, 10000 earned this month on one day (none today).
    put_expenses({u"2026-03-02,Expense,Food,4000"_s, u"2026-02-20,Income,Salary,50000"_s});
    add_income(QDate(2026, 3, 3), 10000);
    snap = gather_smart_snapshot(store_.get(), clock());
    // An absent factor reads as −1, which no factor can reach, so it cannot pass for a real 0.
    const auto value = [&snap](int i) { return snap.score.factors[size_t(i)].value.value_or(-1); };
    EXPECT_EQ(value(0), 75.0); // one income day
    EXPECT_EQ(value(2), 60.0); // income rows of the expense file are not spending
    EXPECT_TRUE(snap.goals.empty()) << "no record today, no habits, no savings budget";
    EXPECT_TRUE(snap.errors.isEmpty()) << snap.errors.join(u'\n').toStdString();

    // Today's record and a savings budget bring their goals.
    add_income(QDate(2026, 3, 14), 500);
    put(u"budget"_s, u"budget_categories.csv"_s,
        "category_id,name,category_type,planned_amount,actual_amount\n1,Rainy day,Savings,10000,0\n2,Food,Expense,8000,0\n");
    snap = gather_smart_snapshot(store_.get(), clock());
    ASSERT_EQ(snap.goals.size(), 2u);
    EXPECT_EQ(snap.goals[0].name, u"Daily Income Goal"_s);
    EXPECT_EQ(snap.goals[0].current, 500.0);
    EXPECT_EQ(snap.goals[1].name, u"Monthly Savings"_s);
    // Savings so far are the month's income less its spending, 10000 + 500 − 4000 = 6500. The
    // file's actual_amount, 0 here, is not what is shown.
    EXPECT_EQ(snap.goals[1].current, 10500.0 - 4000.0);
    // Only the Savings row sets the target; the 8000 planned for Food is not added.
    EXPECT_EQ(snap.goals[1].target, 10000.0);
}

// One damaged file and the factors that have to be missing because of it.
struct UnreadableCase {
    const char* name;
    const char* module;
    const char* file;
    std::vector<int> left_out; // factor indexes: income stability, expense control, savings rate, goal progress
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class UnreadableFileSnapshotTest : public DashboardFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileSnapshotTest, LeavesOutTheFactorsThatNeedTheFileAndSaysSo)
{
    // Sound data for all four factors, today's income goal included, so that a missing factor can
    // only come from the damaged file.
    put_expenses({u"2026-03-02,Expense,Food,4000"_s, u"2026-03-05,Expense,Food,1000"_s});
    add_income(QDate(2026, 3, 3), 10000);
    add_income(QDate(2026, 3, 14), 500);
    const UnreadableCase& c = GetParam();
    const QString module = QString::fromLatin1(c.module), file = QString::fromLatin1(c.file);
    // The byte 0xFF never occurs in UTF-8, so the file cannot be decoded as text.
    const QByteArray damaged = "id,date,amount\n1,2026-03-02,\xff\n";
    put(module, file, damaged);

    const SmartSnapshot snap = gather_smart_snapshot(store_.get(), clock());
    EXPECT_EQ(snap.unreadable_files, QStringList{module + u'/' + file});
    for (int i = 0; i < 4; ++i) {
        const bool left_out = std::find(c.left_out.begin(), c.left_out.end(), i) != c.left_out.end();
        EXPECT_EQ(snap.score.factors[size_t(i)].value.has_value(), !left_out) << i;
    }
    ASSERT_FALSE(snap.insights.empty());
    EXPECT_EQ(snap.insights.front().type, u"warning"_s);
    EXPECT_TRUE(snap.insights.front().text.startsWith(u"⚠️ "_s + module + u'/' + file + u" could not be read"_s))
        << snap.insights.front().text.toStdString();
    // Reading must leave the damaged file byte for byte as it was, so the user can still recover
    // it.
    QFile in(store_->get_file_path(module, file));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), damaged);
}

// The savings rate needs both income and spending, so index 2 is in both lists. Goal progress
// survives a damaged expense file because today's income goal remains.
INSTANTIATE_TEST_SUITE_P(
    EachModule, UnreadableFileSnapshotTest,
    ::testing::Values(UnreadableCase{"expenses", "expenses", "expenses.csv", {1, 2}},
                      UnreadableCase{"income", "income", "income_records.csv", {0, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

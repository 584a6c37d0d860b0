/*
 * Checks the figures the income model works out from stored records: day streaks, week and month
 * totals, weekly slices and the comparison of sources. goal_streak is tested as a plain function
 * on date and status pairs; the fixture tests fill the store, or leave it empty, and then ask
 * model_. Several results depend on now_, so a test about another month moves the clock before it
 * asks. The expected goals are 500 for a weekday, 700 for a Saturday and 1000 for a Sunday.
 */
#include "income_test_support.h"

using namespace kestrova;
using namespace kestrova::income;
using kestrova::income::testing::IncomeFixture;

namespace {

using IncomeSummaries = IncomeFixture;

// The pairs come in shuffled, so goal_streak has to find the newest day itself and walk back: 10
// March Exceeded, 9 March Completed, then 8 March In Progress ends the streak at 2.
TEST(GoalStreak, CountsRecordsNewestFirst)
{
    const QDate d(2026, 3, 10);
    EXPECT_EQ(goal_streak({{d.addDays(-3), QStringLiteral("Exceeded")},
                           {d, QStringLiteral("Exceeded")},
                           {d.addDays(-1), QStringLiteral("Completed")},
                           {d.addDays(-2), QStringLiteral("In Progress")}}),
              2);
    EXPECT_EQ(goal_streak({{d, QStringLiteral("Pending")}, {d.addDays(-1), QStringLiteral("Exceeded")}}), 0);
    EXPECT_EQ(goal_streak({}), 0);
    // Days in a row: 25 December without a record ends the streak at two days.
    const QDate dec(2026, 12, 27);
    EXPECT_EQ(goal_streak({{dec, QStringLiteral("Exceeded")},
                           {dec.addDays(-1), QStringLiteral("Completed")},
                           {dec.addDays(-3), QStringLiteral("Exceeded")}}),
              2);
    // Two records of one day are one day of the streak.
    EXPECT_EQ(goal_streak({{dec, QStringLiteral("Exceeded")}, {dec, QStringLiteral("In Progress")},
                           {dec.addDays(-1), QStringLiteral("Completed")}}),
              2);
}

TEST_F(IncomeSummaries, EmptyFileGivesZerosAndTheGoal)
{
    const IncomeSummary s = model_->get_income_summary();
    EXPECT_EQ(s.total_records, 0);
    EXPECT_DOUBLE_EQ(s.best_day_amount, 0.0);
    EXPECT_DOUBLE_EQ(s.current_goal, 700.0); // Saturday's goal
}

TEST_F(IncomeSummaries, MonthAndWeekWindows)
{
    // Today is 14 March; records for today and the eight days before it.
    for (int back = 0; back <= 8; ++back)
        add(now_.date().addDays(-back), 100.0 * (back + 1), 150.0);
    // Lies in the month before and has a goal of 0: it is one of the ten records but not in this
    // month's sum. Its 50 meets the zero goal, which makes nine of ten on goal, hence 90.
    add(QDate(2026, 2, 28), 50, 0);
    const IncomeSummary s = model_->get_income_summary();
    EXPECT_EQ(s.total_records, 10);
    // Seven days, 8 to 14 March, make 2800; the 800 and 900 of the two days before are outside the
    // week but inside the month.
    EXPECT_DOUBLE_EQ(s.this_week_earned, 100 + 200 + 300 + 400 + 500 + 600 + 700.0);
    EXPECT_DOUBLE_EQ(s.this_month_earned, 4500.0); // 6 March to 14 March
    EXPECT_DOUBLE_EQ(s.best_day_amount, 900.0);
    EXPECT_DOUBLE_EQ(s.goal_achievement_rate, 90.0); // the 100 of today is below its goal of 150
    EXPECT_EQ(s.streak_days, 0);
}

// 1 February 2027 is a Monday, so 28 days give four full slices and 4 × 5 = 20 working days. The
// whole month counts although the clock stands at the 20th.
TEST_F(IncomeSummaries, FebruaryOfACommonYearStartingMonday)
{
    now_ = QDateTime(QDate(2027, 2, 20), QTime(10, 0));
    const MonthlySummary m = model_->get_monthly_summary(QDate(2027, 2, 1));
    EXPECT_EQ(m.working_days, 20);
    EXPECT_EQ(m.total_days, 28);
    EXPECT_EQ(m.month_name, u"February");
    ASSERT_EQ(m.weekly_breakdown.size(), 4u);
    EXPECT_EQ(m.weekly_breakdown[3].date_range, u"Feb 22 - Feb 28");
    EXPECT_DOUBLE_EQ(m.total_earned, 0.0);
}

TEST_F(IncomeSummaries, LongMonthSlicesAndStatusEdges)
{
    // March 2026: 31 days; any seven days in a row have goals of 4200 (five weekdays, a Saturday, a Sunday).
    add(QDate(2026, 3, 1), 3360);
    // The amounts sit on both sides of the status limits for a slice goal of 4200: 3360 is 80%,
    // 3355.8 is 79.9% and 2095.8 is 49.9%.
    add(QDate(2026, 3, 8), 3355.8);
    add(QDate(2026, 3, 15), 2095.8);
    add(QDate(2026, 3, 30), 2100);
    const MonthlySummary m = model_->get_monthly_summary();
    EXPECT_DOUBLE_EQ(m.goal_amount, 18800.0); // every day's goal: 4 × 4200 + Sunday 29th + Monday and Tuesday
    EXPECT_DOUBLE_EQ(m.total_earned, 10911.6);
    ASSERT_EQ(m.weekly_breakdown.size(), 5u);
    EXPECT_EQ(m.weekly_breakdown[0].status, u"Good");
    EXPECT_EQ(m.weekly_breakdown[1].status, u"Average");
    EXPECT_EQ(m.weekly_breakdown[2].status, u"Low");
    EXPECT_EQ(m.weekly_breakdown[4].date_range, u"Mar 29 - Mar 31");
    EXPECT_NEAR(m.weekly_breakdown[4].progress, 50.0, 1e-9); // against seven days of goal
    EXPECT_EQ(m.working_days, 22);
}

TEST_F(IncomeSummaries, SourceAnalysisRanksAndTrend)
{
    // swiggy earns nothing in the first half: trend 0 however much it earns later.
    ASSERT_TRUE(model_->add_income_record(record(QDate(2026, 3, 1), {{"zomato", 100}})));
    ASSERT_TRUE(model_->add_income_record(record(QDate(2026, 3, 2), {{"zomato", 100}})));
    ASSERT_TRUE(model_->add_income_record(record(QDate(2026, 3, 3), {{"zomato", 300}, {"swiggy", 900}})));
    ASSERT_TRUE(model_->add_income_record(record(QDate(2026, 3, 4), {{"zomato", 100}})));
    const SourceAnalysis a = model_->get_income_source_analysis(QDate(2026, 3, 1), QDate(2026, 3, 4));
    ASSERT_EQ(a.sources.size(), 10u);
    // The halves average 100 and 200. zomato earns on all four days, yet swiggy's single 900 beats
    // its 600, so the two rankings name different sources.
    const SourceFigures& zomato = a.sources[0].second;
    EXPECT_DOUBLE_EQ(zomato.total, 600.0);
    EXPECT_DOUBLE_EQ(zomato.trend, 100.0); // (200 - 100) / 100
    EXPECT_DOUBLE_EQ(zomato.consistency, 100.0);
    EXPECT_DOUBLE_EQ(a.sources[1].second.trend, 0.0);
    EXPECT_EQ(a.top_performer->first, u"swiggy");
    EXPECT_EQ(a.most_consistent->first, u"zomato");
    EXPECT_EQ(a.by_total.back().first, u"extra_work"); // ties keep source order

    // Without records in the range the list is empty, so a caller must check before reading an
    // entry.
    const SourceAnalysis none = model_->get_income_source_analysis(QDate(2020, 1, 1), QDate(2020, 1, 2));
    EXPECT_TRUE(none.sources.empty());
    EXPECT_FALSE(none.top_performer);
}

} // namespace

namespace {

// The 29th is a Tuesday: it adds a 21st working day and a fifth slice of one day. The 10th passed
// in merely picks the month.
TEST_F(IncomeSummaries, LeapFebruaryKeepsItsTwentyNinthDay)
{
    now_ = QDateTime(QDate(2028, 2, 29), QTime(20, 0));
    add(QDate(2028, 2, 29), 400);
    const MonthlySummary m = model_->get_monthly_summary(QDate(2028, 2, 10));
    EXPECT_EQ(m.total_days, 29);
    EXPECT_EQ(m.working_days, 21);
    ASSERT_EQ(m.weekly_breakdown.size(), 5u);
    EXPECT_EQ(m.weekly_breakdown[4].date_range, u"Feb 29 - Feb 29");
    EXPECT_DOUBLE_EQ(m.weekly_breakdown[4].earned, 400.0);
    EXPECT_DOUBLE_EQ(m.total_earned, 400.0);
    EXPECT_DOUBLE_EQ(model_->get_income_summary().this_month_earned, 400.0);
}

TEST_F(IncomeSummaries, HandEditedRecordsReadWithoutLoss)
{
    // Stored results are worked out afresh: row 1 says 999 and Exceeded, but its amounts give 200
    // of 1000. Row 2 has no valid date, so it drops out of the date range yet still counts in
    // total_records.
    put(QStringLiteral("income_records.csv"),
        "id,date,zomato,swiggy,shadow_fax,pc_repair,settings,youtube,gp_links,id_sales,other_sources,extra_work,"
        "earned,status,goal_inc,progress,extra,notes,created_at,updated_at\n"
        "1,2026-03-10,abc,200,,0,0,0,0,0,0,0,999,Exceeded,1000,0,0,x,bad stamp,\n"
        "2,not a date,100,0,0,0,0,0,0,0,0,0,100,In Progress,1000,10,0,,,\n"
        "3,2026-03-12,-50,0,0,0,0,0,0,0,0,0,-50,Pending,1000,0,0,,,\n");
    const auto first = model_->get_income_record_by_id(1);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->earned, 200.0); // a cell that is no number counts as nothing
    EXPECT_EQ(first->status, u"In Progress");
    EXPECT_EQ(model_->get_income_records_by_date_range(QDate(2026, 3, 1), QDate(2026, 3, 31)).row_count(), 2);
    EXPECT_EQ(model_->get_income_record_by_id(3)->status, u"Missed");
    const IncomeSummary s = model_->get_income_summary();
    EXPECT_EQ(s.total_records, 3);
    EXPECT_EQ(s.streak_days, 0); // the newest dated record is "Pending"
}

} // namespace

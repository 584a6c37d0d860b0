/*
 * Tests the income data model against CSV files in a store, with a clock the tests move by hand.
 * Most cases write records or settings through the model, or put a raw file in place, and then
 * compare the model's answers with the file contents. Several use a second model on the same store
 * to show what is cached per instance and for how long. The recurring figures come from the
 * default base income of 500 on weekdays, 700 on Saturday and 1000 on Sunday, which makes 4200 a
 * week.
 */
#include "income_test_support.h"
#include "core/store/default_rows.h"

#include <QDir>

using namespace kestrova;
using namespace kestrova::income;
using kestrova::income::testing::IncomeFixture;

namespace {

using namespace Qt::StringLiterals;
using IncomeModel = IncomeFixture;

TEST_F(IncomeModel, SeedsTheDefaultGoalOnce)
{
    const Table goals = read(QStringLiteral("goal_settings.csv"));
    ASSERT_EQ(goals.row_count(), 1);
    EXPECT_EQ(goals.cell(0, QStringLiteral("name")).to_display_text(), u"Default Daily Goal");
    // One id and creation stamp on every installation: the account's default goal and this one are one row.
    EXPECT_EQ(goals.cell(0, QStringLiteral("id")).to_display_text(), u"1");
    EXPECT_EQ(goals.cell(0, QStringLiteral("created_at")).to_display_text().left(10),
              kestrova::default_rows::stamp_text(u"Default Daily Goal/Daily"_s).left(10));
    // The flag is stored as True with a capital letter, and the text is checked because a parsed
    // table would hide the spelling.
    EXPECT_TRUE(contents(QStringLiteral("goal_settings.csv")).contains(",True,"));
    const QByteArray before = contents(QStringLiteral("goal_settings.csv"));
    // An hour later a second model starts on the same store. Identical bytes show that it neither
    // added a second goal nor stamped the first one anew.
    now_ = now_.addSecs(3600);
    make_model();
    EXPECT_EQ(contents(QStringLiteral("goal_settings.csv")), before);
}

TEST_F(IncomeModel, RecordCacheLivesThirtySecondsPerInstance)
{
    auto other = make_model();
    // This read fills the other instance's cache with the empty table, which is what it keeps
    // answering after the write below.
    EXPECT_EQ(other->get_all_income_records().row_count(), 0);
    add(now_.date(), 300);
    EXPECT_EQ(model_->get_all_income_records().row_count(), 1); // emptied by its own write
    // One millisecond short of the limit the old answer still stands; the next step lands exactly
    // on 30,000 ms.
    now_ = now_.addMSecs(29'999);
    EXPECT_EQ(other->get_all_income_records().row_count(), 0);
    now_ = now_.addMSecs(1); // exactly 30 s is expired
    EXPECT_EQ(other->get_all_income_records().row_count(), 1);
}

// A copy that worked elsewhere hands back what it read, unless the model has
// read or dropped its own caches since the copy was made.
TEST_F(IncomeModel, ACopysReadingComesBackUnlessTheModelMovedOn)
{
    auto page = make_model();
    EXPECT_EQ(page->get_all_income_records().row_count(), 0);
    // The epoch is noted when the copy is made and handed back with it, so the model can tell
    // whether its own caches have changed in between.
    std::uint64_t epoch = page->cache_epoch();
    IncomeDataModel copy = *page;
    add(QDate(2026, 3, 1), 100);
    // The copy took over the young cache with 0 rows, so it has to drop that before it can read
    // the new record.
    copy.invalidate_caches();
    EXPECT_EQ(copy.get_all_income_records().row_count(), 1);
    EXPECT_EQ(page->get_all_income_records().row_count(), 0) << "its own cache, still young";
    // Nothing has touched the page's caches since the epoch was noted, so the copy's single row
    // replaces its empty table.
    page->take_caches_from(std::move(copy), epoch);
    EXPECT_EQ(page->get_all_income_records().row_count(), 1) << "the copy's reading taken";

    epoch = page->cache_epoch();
    IncomeDataModel later = *page;
    later.invalidate_caches();
    EXPECT_EQ(later.get_all_income_records().row_count(), 1);
    add(QDate(2026, 3, 2), 200);
    // Dropping and reading again moves the page past the noted epoch. The copy saw 1 row before
    // the second record was added; taking it now would lose that record from view.
    page->invalidate_caches();
    EXPECT_EQ(page->get_all_income_records().row_count(), 2);
    page->take_caches_from(std::move(later), epoch);
    EXPECT_EQ(page->get_all_income_records().row_count(), 2) << "an older reading is not taken";
}

TEST_F(IncomeModel, InvalidUpdateChangesNothing)
{
    add(now_.date(), 300);
    const QByteArray before = contents(QStringLiteral("income_records.csv"));
    // Only the goal of -5 is wrong, so the message names that one error.
    IncomeRecord bad = record(now_.date(), {{"zomato", 10}}, -5);
    EXPECT_FALSE(model_->update_income_record(1, bad));
    EXPECT_EQ(contents(QStringLiteral("income_records.csv")), before);
    ASSERT_GE(errors_->count(), 1);
    EXPECT_EQ(errors_->last().at(0).toString(), u"Validation errors: Goal amount cannot be negative");
    // A valid record with an unknown id is refused too: an update does not turn into an add.
    EXPECT_FALSE(model_->update_income_record(99, record(now_.date(), {{"zomato", 1}})));
}

TEST_F(IncomeModel, UpdateAndDeleteById)
{
    add(QDate(2026, 3, 1), 100);
    add(QDate(2026, 3, 2), 200);
    // 900 earned against a goal of 800 must come back as Exceeded, which shows that total and
    // status are derived during the update.
    IncomeRecord changed = record(QDate(2026, 3, 2), {{"swiggy", 900}}, 800, QStringLiteral("late"));
    ASSERT_TRUE(model_->update_income_record(2, changed));
    const auto back = model_->get_income_record_by_id(2);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->earned, 900.0);
    EXPECT_EQ(back->status, u"Exceeded");
    EXPECT_EQ(back->notes, u"late");
    ASSERT_TRUE(model_->delete_income_record(1));
    EXPECT_FALSE(model_->get_income_record_by_id(1));
    EXPECT_EQ(model_->get_all_income_records().row_count(), 1);
}

// A second record for a recorded day is refused, by add and by moving a record onto it.
TEST_F(IncomeModel, OneRecordADay)
{
    // The two adds receive the ids 1 and 2, which the updates below rely on.
    add(QDate(2026, 3, 5), 111);
    add(QDate(2026, 3, 7), 333);
    const QByteArray before = contents(QStringLiteral("income_records.csv"));
    EXPECT_FALSE(model_->add_income_record(record(QDate(2026, 3, 5), {{"zomato", 222}})));
    EXPECT_EQ(errors_->last().at(0).toString(),
              u"Validation errors: An income record for 2026-03-05 already exists; edit that record instead.");
    // Moves record 2 from 7 March onto the 5th, where record 1 already stands.
    EXPECT_FALSE(model_->update_income_record(2, record(QDate(2026, 3, 5), {{"zomato", 333}})));
    EXPECT_EQ(contents(QStringLiteral("income_records.csv")), before);
    // Saving a record on its own day is no clash, so the check has to leave out the record being
    // updated.
    EXPECT_TRUE(model_->update_income_record(1, record(QDate(2026, 3, 5), {{"zomato", 150}})));
    EXPECT_EQ(model_->record_id_on_date(QDate(2026, 3, 7)), 2);
    // The second argument names a record to ignore. Record 2 is the only one on that day, so
    // nothing is left to find.
    EXPECT_EQ(model_->record_id_on_date(QDate(2026, 3, 7), 2), std::nullopt);
}

// A file written before the rule may hold two records of a day: the lookup takes
// the first, and the day is one figure measured once against its goal.
TEST_F(IncomeModel, TwoOldRecordsOfADayCountAsOneDay)
{
    put(QStringLiteral("income_records.csv"),
        "id,date,zomato,earned,status,goal_inc\n"
        "1,2026-03-08,600,600,Exceeded,500\n" // a Sunday: goal 1000
        "2,2026-03-08,500,500,Exceeded,500\n"
        "3,2026-03-07,333,333,In Progress,700\n");
    // The first record's 600, not the sum of 1100; the range query below still returns both rows.
    EXPECT_DOUBLE_EQ(model_->get_income_record_by_date(QDate(2026, 3, 8))->earned, 600.0);
    EXPECT_EQ(model_->get_income_records_by_date_range(QDate(2026, 3, 8), QDate(2026, 3, 8)).row_count(), 2);
    EXPECT_EQ(model_->get_income_records_by_date_range(QDate(2026, 3, 6), QDate(2026, 3, 7)).row_count(), 1);
    // The week starts on Monday 2 March, so index 6 is Sunday the 8th. Its 600 + 500 = 1100
    // against 1000 leaves a bonus of 100. Measured separately, neither record would reach the
    // goal. Saturday's 333 stays below 700 and adds no bonus.
    const WeeklyBonusSummary week = model_->get_weekly_base_vs_bonus_summary(QDate(2026, 3, 2));
    EXPECT_DOUBLE_EQ(week.total_base_target, 4200.0); // Sunday's 1000 once, not twice
    EXPECT_DOUBLE_EQ(week.daily_breakdown[6].actual_earned, 1100.0);
    EXPECT_DOUBLE_EQ(week.daily_breakdown[6].bonus_amount, 100.0);
    EXPECT_DOUBLE_EQ(week.total_bonus, 100.0);
}

TEST_F(IncomeModel, TodayRecordIsMadeButNotStored)
{
    const IncomeRecord today = model_->get_or_create_today_record();
    EXPECT_EQ(today.status, u"Pending");
    EXPECT_DOUBLE_EQ(today.goal_inc, 700.0); // a Saturday's goal, as every view shows it
    // The marker stands for a file that does not exist: asking for today's record must not even
    // create an empty one.
    EXPECT_EQ(contents(QStringLiteral("income_records.csv")), QByteArray("<missing>"));
}

TEST_F(IncomeModel, MonthlyGoalLastActiveMonthlyRowWins)
{
    // Row 3 is inactive and row 4 is a daily goal, so neither counts although they come later. Of
    // the two remaining rows the later one wins, with 31000.
    put(QStringLiteral("goal_settings.csv"),
        "id,name,period,amount,start_date,end_date,is_active,description,created_at\n"
        "1,a,Monthly,20000.0,2026-01-01,,True,,2026-01-01 00:00:00\n"
        "2,b,Monthly,31000.0,2026-01-01,,True,,2026-01-01 00:00:00\n"
        "3,c,Monthly,99999.0,2026-01-01,,False,,2026-01-01 00:00:00\n"
        "4,d,Daily,5.0,2026-01-01,,True,,2026-01-01 00:00:00\n");
    EXPECT_DOUBLE_EQ(model_->get_current_monthly_goal(), 31000.0);
}

// One goal a day, whoever asks: the dialog's default, a new record, Today, the weekly
// view and the base-income tab (₹700 on a Saturday, not ₹800; ₹1,000 on a Sunday, not ₹967.74).
TEST_F(IncomeModel, EveryViewAsksOneGoalOfTheDay)
{
    model_->get_current_weekly_target(); // a weekly row of 800 on Saturdays changes nothing
    EXPECT_DOUBLE_EQ(model_->get_current_daily_goal(), 700.0);
    EXPECT_DOUBLE_EQ(model_->get_day_goal(QDate(2026, 3, 14)), 700.0);
    EXPECT_DOUBLE_EQ(model_->get_day_goal(QDate(2026, 3, 15)), 1000.0);
    EXPECT_DOUBLE_EQ(model_->get_day_goal(QDate(2026, 3, 16)), 500.0);
    // The week of Monday 9 March: index 5 is Saturday the 14th and index 6 Sunday the 15th.
    const WeeklyBonusSummary week = model_->get_weekly_base_vs_bonus_summary(QDate(2026, 3, 9));
    EXPECT_DOUBLE_EQ(week.daily_breakdown[5].base_target, 700.0);
    EXPECT_DOUBLE_EQ(week.daily_breakdown[6].base_target, 1000.0);
    BaseIncomeSettings changed;
    // Changing one base value must reach the daily goal, today's record and the weekly view alike,
    // without a new model being made.
    changed.saturday_base = 650;
    ASSERT_TRUE(model_->update_base_income_settings(changed));
    EXPECT_DOUBLE_EQ(model_->get_current_daily_goal(), 650.0);
    EXPECT_DOUBLE_EQ(model_->get_or_create_today_record().goal_inc, 650.0);
    EXPECT_DOUBLE_EQ(model_->get_weekly_base_vs_bonus_summary(QDate(2026, 3, 9)).daily_breakdown[5].base_target, 650.0);
}

TEST_F(IncomeModel, WeeklyRowAddedOncePerWeek)
{
    // Two figures for the same Saturday: 800 comes from the weekly target and 700 from the base
    // income. They are separate settings and must not be mixed.
    EXPECT_DOUBLE_EQ(model_->get_daily_target_for_date(now_.date()), 800.0); // Saturday
    EXPECT_DOUBLE_EQ(model_->get_base_income_for_date(now_.date()), 700.0);
    model_->get_current_weekly_target();
    EXPECT_EQ(read(QStringLiteral("weekly_targets.csv")).row_count(), 1);
    now_ = now_.addDays(2); // Monday of the next week
    model_->get_current_weekly_target();
    const Table rows = read(QStringLiteral("weekly_targets.csv"));
    ASSERT_EQ(rows.row_count(), 2);
    EXPECT_EQ(rows.cell(1, QStringLiteral("week_start")).to_display_text(), u"2026-03-16");
    // Five weekdays at 500, Saturday at 800 and Sunday at 1000 make 4300.
    EXPECT_DOUBLE_EQ(rows.cell(1, QStringLiteral("weekly_target")).to_double().value_or(0), 4300.0);
}

TEST_F(IncomeModel, BaseSettingsSaveLeavesOneActiveRowTheLast)
{
    auto other = make_model();
    // Fills the other instance's settings cache with the defaults, which the timing check at the
    // end depends on.
    EXPECT_DOUBLE_EQ(other->get_current_base_income_settings().weekday_base, 500.0);
    // The repeated 650 is deliberate input: saving equal values still appends a row, so three
    // saves leave three rows.
    for (double weekday : {600.0, 650.0, 650.0}) {
        BaseIncomeSettings s;
        s.weekday_base = weekday;
        ASSERT_TRUE(model_->update_base_income_settings(s));
    }
    const Table rows = read(QStringLiteral("base_income_settings.csv"));
    ASSERT_EQ(rows.row_count(), 3);
    for (qsizetype row = 0; row < 3; ++row)
        EXPECT_EQ(cell_flag(rows.cell(row, QStringLiteral("is_active"))), row == 2);
    // Row index 2 carries id 3, as ids count from 1.
    EXPECT_EQ(rows.cell(2, QStringLiteral("id")).to_int(), 3);
    EXPECT_TRUE(contents(QStringLiteral("base_income_settings.csv")).contains(",False,"));
    EXPECT_DOUBLE_EQ(model_->get_current_base_income_settings().weekday_base, 650.0);
    // Another instance keeps its cached settings for 300 s.
    now_ = now_.addSecs(299);
    EXPECT_DOUBLE_EQ(other->get_current_base_income_settings().weekday_base, 500.0);
    // At exactly 300 s the cached settings are expired, the same boundary rule as for the records.
    now_ = now_.addSecs(1);
    EXPECT_DOUBLE_EQ(other->get_current_base_income_settings().weekday_base, 650.0);
}

TEST_F(IncomeModel, FailedBaseSaveKeepsThePreviousSettings)
{
    BaseIncomeSettings first;
    first.weekday_base = 600;
    ASSERT_TRUE(model_->update_base_income_settings(first));
    const QByteArray before = contents(QStringLiteral("base_income_settings.csv"));
    // A folder where the store's temporary file must go makes the write fail.
    const QString blocker = store_->get_file_path(QStringLiteral("income"), QStringLiteral("base_income_settings.tmp"));
    // The child folder keeps the blocker from being empty, so an ordinary remove cannot clear it
    // out of the way.
    ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/x")));
    BaseIncomeSettings second;
    second.weekday_base = 900;
    EXPECT_FALSE(model_->update_base_income_settings(second));
    EXPECT_EQ(contents(QStringLiteral("base_income_settings.csv")), before);
    // A new model has no cache, so the 600 must come from the file and shows that the failed save
    // left it usable.
    EXPECT_DOUBLE_EQ(make_model()->get_current_base_income_settings().weekday_base, 600.0);
}

TEST_F(IncomeModel, HandEditedSettingsWithoutActiveRowGiveDefaults)
{
    // The flag "maybe" does not count as active. With no active row the whole row is passed over,
    // including its readable 750, and Saturday falls back to 700.
    put(QStringLiteral("base_income_settings.csv"),
        "id,weekday_base,saturday_base,sunday_base,is_active\n1,abc,750,x,maybe\n");
    EXPECT_DOUBLE_EQ(model_->get_current_base_income_settings().saturday_base, 700.0);
    // Now the row is active and is read value by value: 750 is used, while the unreadable "abc"
    // falls back to the weekday default of 500.
    put(QStringLiteral("base_income_settings.csv"),
        "id,weekday_base,saturday_base,sunday_base,is_active\n1,abc,750,x,yes\n");
    EXPECT_DOUBLE_EQ(make_model()->get_current_base_income_settings().saturday_base, 750.0);
    EXPECT_DOUBLE_EQ(make_model()->get_current_base_income_settings().weekday_base, 500.0);
}

TEST_F(IncomeModel, EachDayAgainstItsGoalInWholePaise)
{
    add(QDate(2026, 3, 7), 1200); // Saturday: goal 700
    model_->get_current_weekly_target(); // the current week gets its row, which no figure uses
    add(QDate(2026, 3, 14), 1200);
    // The sum 120.05 + 80.03 need not equal 200.08 exactly in binary floating point. Without
    // rounding to whole paise, a tiny remainder could turn Completed into another status.
    ASSERT_TRUE(model_->add_income_record(record(QDate(2026, 3, 9), {{"zomato", 120.05}, {"swiggy", 80.03}}, 200.08)));
    const std::vector<DayBonus> days = model_->get_daily_base_vs_bonus(QDate(2026, 3, 7), QDate(2026, 3, 14));
    // Both ends of the range count: 7 to 14 March is eight days, with index 0 and index 7 both
    // Saturdays.
    ASSERT_EQ(days.size(), 8u);
    EXPECT_DOUBLE_EQ(days[0].base_target, 700.0);
    // 1200 earned minus the goal of 700 is 500, while the achieved share of the base stops at 100
    // percent.
    EXPECT_DOUBLE_EQ(days[0].bonus_amount, 500.0);
    EXPECT_DOUBLE_EQ(days[0].base_percentage, 100.0);
    EXPECT_DOUBLE_EQ(days[1].actual_earned, 0.0); // a day without a record still has its goal
    EXPECT_DOUBLE_EQ(days[1].base_target, 1000.0);
    // Compared exactly and not with a tolerance, because the rounding to paise is what is being
    // tested.
    EXPECT_EQ(days[2].actual_earned, 200.08);
    EXPECT_DOUBLE_EQ(days[2].base_achieved, 200.08);
    EXPECT_DOUBLE_EQ(days[7].base_target, 700.0);
    // The base achieved is capped at the day's goal: 700 of the 1200 earned.
    EXPECT_DOUBLE_EQ(days[7].base_achieved, 700.0);
    const auto exact = model_->get_income_record_by_date(QDate(2026, 3, 9));
    EXPECT_EQ(exact->status, u"Completed"); // 120.05 + 80.03 is the goal of 200.08, to the paisa
    EXPECT_DOUBLE_EQ(exact->progress, 100.0);
}

TEST_F(IncomeModel, EmptyWeekSummaryOverTheWeekBoundary)
{
    // The week of Monday 29 December 2025 runs into 2026.
    const WeeklyBonusSummary empty = model_->get_weekly_base_vs_bonus_summary(QDate(2025, 12, 29));
    // A week without records still lists its seven days, so callers may index by weekday; index 0
    // is Monday and index 6 Sunday.
    ASSERT_EQ(empty.daily_breakdown.size(), 7u);
    EXPECT_EQ(empty.end_date, QDate(2026, 1, 4));
    EXPECT_DOUBLE_EQ(empty.total_base_target, 4200.0);
    EXPECT_EQ(empty.daily_breakdown[6].day_name, u"Sunday");
    add(QDate(2026, 1, 2), 650);
    const WeeklyBonusSummary one = make_model()->get_weekly_base_vs_bonus_summary(QDate(2025, 12, 29));
    EXPECT_DOUBLE_EQ(one.total_earned, 650.0);
    // 2 January 2026 is a Friday, index 4: 650 earned against 500 leaves 150. The days without
    // records add nothing, neither as a bonus nor as a deduction.
    EXPECT_DOUBLE_EQ(one.total_bonus, 150.0);
    EXPECT_DOUBLE_EQ(one.total_base_target, 4200.0);
    EXPECT_DOUBLE_EQ(one.daily_breakdown[4].bonus_amount, 150.0);
    model_->get_current_weekly_target();
    // Without an argument the summary takes the current week. That week now has a stored target,
    // yet the total stays at the base of 4200 and not at the row's 4300.
    EXPECT_DOUBLE_EQ(model_->get_weekly_base_vs_bonus_summary().total_base_target, 4200.0); // the base, not the row
}

} // namespace

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/habits/analytics/habit_analytics.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits::analytics;

namespace {

// Handed to the functions as today, so weekday and week figures do not depend on the day the tests
// run.
const QDate kToday(2026, 12, 16); // a Wednesday

struct Rec {
    QDate date;
    QString name;
    bool done;
    // Most records here share the id 1 and differ only in name, which works because the statistics
    // tell habits apart by name.
    qint64 habit_id = 1;
};

// Builds the table the analytics read, with dates as ISO text. It has no category column, so
// statistics made from it carry no categories.
Table records_of(const QList<Rec>& recs)
{
    Table t(QStringList{"date", "habit_id", "habit_name", "is_completed"});
    for (const Rec& r : recs)
        t.append_row({r.date.toString(Qt::ISODate), Cell(std::int64_t(r.habit_id)), r.name, Cell(r.done)});
    return t;
}

// `n` daily records of one habit ending today, done as `pattern` says for record i.
QList<Rec> daily(const QString& name, int n, const std::function<bool(int)>& pattern, qint64 id = 1)
{
    QList<Rec> out;
    // With n = 3 the offsets are -2, -1 and 0, so record 0 is the oldest and the last one is
    // today's.
    for (int i = 0; i < n; ++i)
        out.append({kToday.addDays(i - n + 1), name, pattern(i), id});
    return out;
}

TEST(HabitStatistics, EmptyTableGivesTheEmptyMapAndOneInsight)
{
    const HabitStatistics s = calculate_habit_statistics(records_of({}), kToday);
    EXPECT_EQ(s.total_records, 0);
    EXPECT_EQ(s.overall_completion_rate, 0.0);
    EXPECT_TRUE(s.habit_streaks.isEmpty());
    // An empty table gives no weekday entries at all, while a single record is enough to give all
    // seven.
    EXPECT_TRUE(s.weekday.isEmpty());
    EXPECT_FALSE(s.categories.has_value());
    EXPECT_EQ(get_habit_insights(records_of({}), kToday), QStringList{"No habit data available for analysis."});
}

// The flags run from the oldest record to the newest, so the current streak is counted back from
// the end of the list.
struct StreakCase {
    QList<bool> flags;
    int current;
    int best;
};

class HabitStreaks : public ::testing::TestWithParam<StreakCase> {};

TEST_P(HabitStreaks, CountRecordsNotDays)
{
    const HabitStreak s = streak_of(GetParam().flags);
    EXPECT_EQ(s.current_streak, GetParam().current);
    EXPECT_EQ(s.best_streak, GetParam().best);
}

QList<bool> repeat(bool v, int n) { return QList<bool>(n, v); }

// The current streak stops at 30 while the best one does not: 40 done records give 30 and 40, and
// 31 after three misses give 30 and 31. A miss at the end makes the current streak 0 but keeps the
// best, and an empty list gives 0 for both.
INSTANTIATE_TEST_SUITE_P(Table, HabitStreaks,
                         ::testing::Values(StreakCase{repeat(true, 40), 30, 40}, StreakCase{{true, true, false}, 0, 2},
                                           StreakCase{{true, false, true, true, true}, 3, 3},
                                           StreakCase{repeat(false, 3) + repeat(true, 31), 30, 31},
                                           StreakCase{{}, 0, 0}));

TEST(HabitStatistics, CountsRatesAndStreaksPerHabit)
{
    // Gaps between records do not break a run; the overall current streak is the largest, not a sum.
    QList<Rec> recs;
    recs << Rec{kToday.addDays(-10), "Read", true} << Rec{kToday.addDays(-5), "Read", true}
         << Rec{kToday, "Read", true} << Rec{kToday.addDays(-1), "Walk", true} << Rec{kToday, "Walk", false}
         << Rec{kToday.addDays(-2), "Run", true} << Rec{kToday.addDays(-1), "Run", true};
    const HabitStatistics s = calculate_habit_statistics(records_of(recs), kToday);
    EXPECT_EQ(s.total_records, 7);
    EXPECT_EQ(s.total_habits, 3);
    EXPECT_EQ(s.total_completions, 6);
    // Six of the seven records are done, about 85.7 %.
    EXPECT_NEAR(s.overall_completion_rate, 600.0 / 7, 1e-9);
    EXPECT_EQ(s.today.total, 2);
    EXPECT_EQ(s.today.completed, 1);
    // The records of the 6th and the 11th fall before this week, which leaves five of the seven.
    EXPECT_EQ(s.this_week.total, 5); // Monday 14th to Sunday 20th
    // Read has 3, Walk 0 and Run 2; a sum would give 5.
    EXPECT_EQ(s.overall_current_streak, 3);
    EXPECT_EQ(s.overall_best_streak, 3);
    ASSERT_EQ(s.habit_streaks.size(), 3);
    // Habits keep the order in which the table first names them. Sorted by name or by date, Walk
    // would come last.
    EXPECT_EQ(s.habit_streaks[1].first, "Walk");
    EXPECT_EQ(s.habit_streaks[1].second.current_streak, 0);
    EXPECT_EQ(s.habit_streaks[1].second.best_streak, 1);
}

// The cards count the habits the user tracks: thirteen active habits with
// three ticked today read 13 and 23.1 %, not 3 and 100 %.
TEST(HabitStatistics, CardsMeasureAgainstTheActiveHabits)
{
    Table definitions(QStringList{"id", "name", "is_active"});
    // Fourteen habits with the last one inactive, so thirteen count.
    for (int i = 1; i <= 14; ++i)
        definitions.append_row({Cell(std::int64_t(i)), QStringLiteral("Habit %1").arg(i), Cell(i != 14)});
    ASSERT_EQ(active_habit_count(definitions), 13);

    struct Case {
        const char* what;
        QList<Rec> recs;
        // The number of active habits handed in; 0 stands for having no definitions.
        int active;
        int total;
        double rate;
    };
    // The rate divides the done records by active habits times days: three done over two days with
    // thirteen habits is 3 of 26, about 11.5 %. Un-ticking a record does not shrink the divisor,
    // so one done habit stays 1 of 13. Two done against one active habit would be 200 % and is
    // held at 100. With no active count the records decide: two habits, one of them done, 50 %.
    const QList<Case> cases = {
        {"three ticked today", {{kToday, "Habit 1", true}, {kToday, "Habit 2", true}, {kToday, "Habit 3", true}}, 13, 13,
         3.0 / 13 * 100},
        {"a record un-ticked", {{kToday, "Habit 1", true}, {kToday, "Habit 2", false}}, 13, 13, 1.0 / 13 * 100},
        {"two days", {{kToday, "Habit 1", true}, {kToday.addDays(-1), "Habit 1", true}, {kToday.addDays(-1), "Habit 2", true}},
         13, 13, 3.0 / 26 * 100},
        {"more done than active (a removed habit)", {{kToday, "Habit 1", true}, {kToday, "Old", true}}, 1, 1, 100},
        {"no definitions: the records' own figures", {{kToday, "Habit 1", true}, {kToday, "Habit 2", false}}, 0, 2, 50},
    };
    for (const Case& c : cases) {
        const Table records = records_of(c.recs);
        const QList<HabitRow> rows = habit_rows(records);
        const HabitStatistics stats = calculate_habit_statistics(records, kToday);
        const HabitCardFigures figures = habit_card_figures(stats, rows, c.active);
        EXPECT_EQ(figures.total_habits, c.total) << c.what;
        EXPECT_NEAR(figures.completion_rate, c.rate, 1e-9) << c.what;
    }
}

TEST(HabitStatistics, RecordsOutOfDateOrderAreSortedPerHabit)
{
    // In date order the flags are false, true, true, which ends in a streak of 2. Taken in table
    // order they would be true, false, true and give 1.
    QList<Rec> recs{{kToday, "Read", true}, {kToday.addDays(-2), "Read", false}, {kToday.addDays(-1), "Read", true}};
    const HabitStatistics s = calculate_habit_statistics(records_of(recs), kToday);
    EXPECT_EQ(s.overall_current_streak, 2);
}

TEST(HabitStatistics, PerformanceScoresAndOrder)
{
    QList<Rec> recs;
    // "Gappy": two completed records four days apart: rate 100, consistency 2/5 = 40, score 76.
    recs << Rec{kToday.addDays(-4), "Gappy", true} << Rec{kToday, "Gappy", true};
    // "Daily": three days, two done: rate 66.67, consistency 100, score 80.
    recs << daily("Daily", 3, [](int i) { return i != 1; });
    // "Tie": the same score as "Daily", met later, stays after it.
    recs << daily("Tie", 3, [](int i) { return i != 0; });
    const HabitStatistics s = calculate_habit_statistics(records_of(recs), kToday);
    ASSERT_EQ(s.habit_performance.size(), 3);
    // The score is 0.6 times the rate plus 0.4 times the consistency. Gappy has the highest rate
    // and comes first in the table, yet its gaps put it last: 60 + 16 = 76 against 40 + 40 = 80.
    EXPECT_EQ(s.habit_performance[0].habit_name, "Daily");
    EXPECT_EQ(s.habit_performance[1].habit_name, "Tie");
    EXPECT_EQ(s.habit_performance[2].habit_name, "Gappy");
    // Two records over a span of five days, counting both ends. Consistency counts records whether
    // done or not, which is why Daily reaches 100 with one day missed.
    EXPECT_NEAR(s.habit_performance[2].consistency, 40.0, 1e-9);
    EXPECT_NEAR(s.habit_performance[2].performance_score, 76.0, 1e-9);
    EXPECT_NEAR(s.habit_performance[0].performance_score, 0.6 * 200.0 / 3 + 40.0, 1e-9);
}

TEST(HabitStatistics, WeekdayRatesRoundedToThreeDecimalsOfTheShare)
{
    // Three Wednesdays, one done: 0.333 -> 33.3. Days without records are 0.
    QList<Rec> recs{{kToday, "A", true}, {kToday.addDays(-7), "A", false}, {kToday.addDays(-14), "A", false}};
    const HabitStatistics s = calculate_habit_statistics(records_of(recs), kToday);
    // All seven days are listed from Monday on, even though only Wednesday has records.
    ASSERT_EQ(s.weekday.size(), 7);
    EXPECT_EQ(s.weekday[0].first, "Monday");
    EXPECT_EQ(s.weekday[2].first, "Wednesday");
    EXPECT_EQ(s.weekday[2].second.total, 3);
    // The tolerance is tight enough to refuse an unrounded 33.333.
    EXPECT_NEAR(s.weekday[2].second.completion_rate, 33.3, 1e-9);
    EXPECT_EQ(s.weekday[0].second.completion_rate, 0.0);
}

TEST(HabitInsights, WeekdayTiesGoToTheEarlierDay)
{
    // Every record done, one a Tuesday and one a Wednesday: best Tuesday, worst the empty Monday.
    QList<Rec> recs{{kToday, "A", true}, {kToday.addDays(-1), "A", true}};
    // Five days have no records and tie at 0 %, and Monday is the first of them. Tuesday and
    // Wednesday tie at 100 %.
    const QStringList insights = get_habit_insights(records_of(recs), kToday);
    EXPECT_TRUE(insights.contains(
        "📅 Tuesday is your strongest day (100.0% completion), while Monday needs attention (0.0%)."))
        << insights.join('\n').toStdString();
}

struct RuleCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    int records;
    std::function<bool(int)> done;
    QString expected;
    // False for the cases just short of a threshold, where the text must be absent.
    bool present = true;
};

class HabitInsightRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HabitInsightRules, AtTheirThresholds)
{
    const RuleCase& c = GetParam();
    // The records end today without gaps, so a pattern that misses the first k of ten gives a rate
    // of (10 - k) / 10 and a streak of 10 - k.
    const QStringList insights = get_habit_insights(records_of(daily("Stretch", c.records, c.done)), kToday);
    EXPECT_EQ(insights.contains(c.expected), c.present) << insights.join('\n').toStdString();
}

// The cases sit on or next to the limits. 80 % still earns the top wording and 60 % the middle
// one, while 50 % gets the lowest. A streak of 7 is praised and one of 6 is not. A star habit
// needs more than 80 %, as 90 % passes and 80 % does not. 40 % is named as weak, but exactly 50 %
// is not.
INSTANTIATE_TEST_SUITE_P(
    Table, HabitInsightRules,
    ::testing::Values(
        RuleCase{"rate80", 10, [](int i) { return i >= 2; },
                 "🎉 Excellent habit consistency! You're maintaining a 80.0% completion rate."},
        RuleCase{"rate60", 10, [](int i) { return i >= 4; },
                 "👍 Good habit performance with 60.0% completion rate. Room for improvement!"},
        RuleCase{"rate50", 10, [](int i) { return i >= 5; },
                 "📈 Your habit completion rate is 50.0%. Focus on building consistency."},
        RuleCase{"streak30", 30, [](int) { return true; },
                 "🔥 Impressive! Your best streak is 30 days. Keep the momentum going!"},
        RuleCase{"streak7", 8, [](int i) { return i != 0; },
                 "💪 You've achieved a 7-day streak. Aim for even longer streaks!"},
        RuleCase{"streak6", 7, [](int i) { return i != 0; },
                 "💪 You've achieved a 6-day streak. Aim for even longer streaks!", false},
        RuleCase{"star90", 10, [](int i) { return i != 0; }, "⭐ 'Stretch' is your star habit with 90.0% completion!"},
        RuleCase{"star80", 10, [](int i) { return i >= 2; }, "⭐ 'Stretch' is your star habit with 80.0% completion!",
                 false},
        RuleCase{"weak", 10, [](int i) { return i >= 6; },
                 "🎯 Focus on improving: Stretch. Consider adjusting your approach."},
        RuleCase{"notWeakAt50", 10, [](int i) { return i >= 5; },
                 "🎯 Focus on improving: Stretch. Consider adjusting your approach.", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HabitInsights, WeakHabitsNameTheFirstTwoInPerformanceOrder)
{
    QList<Rec> recs;
    // No habit has gaps, so each has a consistency of 100. The scores are 55 for A and C, 40 for B
    // and 100 for D, and the order is D, A, C, B. B is the weakest but comes third among the weak
    // ones, so it is not named.
    recs << daily("A", 4, [](int i) { return i == 0; }) << daily("B", 4, [](int) { return false; })
         << daily("C", 4, [](int i) { return i < 1; }) << daily("D", 4, [](int) { return true; });
    const QStringList insights = get_habit_insights(records_of(recs), kToday);
    EXPECT_TRUE(insights.contains("🎯 Focus on improving: A, C. Consider adjusting your approach."))
        << insights.join('\n').toStdString();
}

TEST(HabitRange, KeepsTodayAndTheDaysBeforeAndAddsCategories)
{
    // A range of seven days is today and the six before it: the record of seven days ago and
    // tomorrow's both fall out.
    QList<Rec> recs{{kToday.addDays(-7), "Old", true, 1},
                    {kToday.addDays(-6), "Edge", true, 1},
                    {kToday, "Today", false, 2},
                    {kToday.addDays(1), "Future", true, 1}};
    Table records = records_of(recs);
    // A row whose date cannot be read is left out and counted, without stopping the rest.
    records.append_row({QStringLiteral("not a date"), Cell(std::int64_t(1)), QStringLiteral("Bad"), Cell(true)});
    Table defs(QStringList{"id", "name", "category", "frequency"});
    // The definition's name differs from the record's on purpose: the two are matched by id, and
    // the record keeps its own name.
    defs.append_row({Cell(std::int64_t(1)), QStringLiteral("x"), QStringLiteral("Fitness"), QStringLiteral("Daily")});

    int unreadable = 0;
    const Table kept = records_in_range(records, defs, habit_range_days("Last 7 Days"), kToday, &unreadable);
    EXPECT_EQ(unreadable, 1);
    ASSERT_EQ(kept.row_count(), 2);
    EXPECT_EQ(kept.cell(0, "habit_name").text_value(), "Edge");
    EXPECT_EQ(kept.cell(0, "category").text_value(), "Fitness");
    EXPECT_EQ(kept.cell(0, "frequency").text_value(), "Daily");
    // This record has the id 2, which has no definition, so its category falls back to Other.
    EXPECT_EQ(kept.cell(1, "category").text_value(), "Other");

    // Definitions without a category column add none, and the statistics then report no categories
    // either. The counter for unreadable dates may be left out.
    const Table bare = records_in_range(records, Table(QStringList{"id"}), 7, kToday);
    EXPECT_FALSE(bare.has_column("category"));
    EXPECT_FALSE(calculate_habit_statistics(bare, kToday).categories.has_value());
}

TEST(HabitRange, UnknownRangeTextCountsThirtyDays)
{
    // All Time is not unlimited but a count of 3650 days.
    EXPECT_EQ(habit_range_days("All Time"), 3650);
    EXPECT_EQ(habit_range_days("Last 90 Days"), 90);
    EXPECT_EQ(habit_range_days("Fortnight"), 30);
}

TEST(HabitInsights, BestCategoryAboveOverallByMoreThanTen)
{
    Table t(QStringList{"date", "habit_id", "habit_name", "is_completed", "category"});
    // The day counts back from today, so 1 is yesterday.
    auto add = [&](int day, const char* name, bool done, const char* cat) {
        t.append_row({kToday.addDays(-day).toString(Qt::ISODate), Cell(1), QString(name), Cell(done), QString(cat)});
    };
    add(0, "Run", true, "Fitness");
    add(1, "Run", true, "Fitness");
    add(0, "Read", false, "Learning");
    add(1, "Read", true, "Learning");
    // Three of four records are done, 75 % overall. Fitness at 100 % is 25 points above that and
    // is praised, while Learning stands at 50 %.
    const QStringList insights = get_habit_insights(t, kToday);
    EXPECT_TRUE(insights.contains("🏆 Your 'Fitness' habits are performing exceptionally well (100.0% completion)."))
        << insights.join('\n').toStdString();
}

} // namespace

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/attendance/analytics/attendance_analytics.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::attendance::analytics;

namespace {

// Passed in wherever a function needs today's date, so results do not depend on the clock. The
// weekday matters: this week's Monday is the 14th.
const QDate kToday(2026, 12, 16); // a Wednesday

// A leave day can still carry present periods; the flag decides how it counts.
struct Day {
    QDate date;
    int present;          // of 8 periods; -1 for a holiday
    bool leave = false;
};

// The order must match the order in which the row builder pushes its cells, since cells are
// matched to columns by position.
QStringList columns()
{
    QStringList c{"date"};
    for (int p = 1; p <= 8; ++p)
        c << QStringLiteral("period_%1").arg(p);
    c << "total_periods" << "present_periods" << "percentage" << "is_holiday" << "is_unofficial_leave";
    return c;
}

// Builds one row per day. With present = 5, periods 1 to 5 read "Present", 6 to 8 read "Absent",
// and the percentage is 5 / 8 * 100 = 62.5.
Table records_of(const QList<Day>& days)
{
    Table t(columns());
    for (const Day& d : days) {
        std::vector<Cell> row{d.date.toString(Qt::ISODate)};
        const bool holiday = d.present < 0;
        for (int p = 0; p < 8; ++p)
            row.push_back(holiday ? QStringLiteral("Holiday") : p < d.present ? QStringLiteral("Present")
                                                                               : QStringLiteral("Absent"));
        // Turns the holiday marker -1 into 0, so that no negative count reaches the table.
        const int present = holiday ? 0 : d.present;
        row.push_back(Cell(8));
        row.push_back(Cell(present));
        // A leave day gets 0 percent although its present_periods cell keeps the given count, so
        // the two columns disagree on purpose for such a day.
        row.push_back(Cell(holiday || d.leave ? 0.0 : present / 8.0 * 100.0));
        row.push_back(Cell(holiday));
        row.push_back(Cell(d.leave));
        t.append_row(row);
    }
    return t;
}

// The third day is a leave with 8 present periods, and it does not count as a working day either.
// With no working days the minimum check has no value, yet the insights still print, with a rate
// of 0.0% and 0 days below 75%.
TEST(AttendanceStatistics, HolidaysOnlyGiveTheEmptyMapAndTheTwoInsights)
{
    const Table t = records_of({{kToday, -1}, {kToday.addDays(-1), -1}, {kToday.addDays(-2), 8, true}});
    const AttendanceStatistics s = calculate_attendance_statistics(t, kToday);
    EXPECT_EQ(s.working_days, 0);
    EXPECT_EQ(s.overall_attendance_rate, 0.0);
    EXPECT_TRUE(s.period_wise.isEmpty());
    EXPECT_TRUE(s.weekday.isEmpty());
    EXPECT_FALSE(s.meets_minimum.has_value());
    EXPECT_EQ(get_attendance_insights(t, kToday),
              (QStringList{"⚠️ Your attendance rate is 0.0%. You need to improve to meet the 75% requirement.",
                           "🎯 Focus on improvement: You have 0 days below 75% attendance. Consistency is key!"}));
    // A table without rows is a different case from one with holidays only: it gives a single
    // message.
    EXPECT_EQ(get_attendance_insights(records_of({}), kToday),
              QStringList{"No attendance data available for analysis."});
}

TEST(AttendanceStatistics, RatesAreTheMeanOfDailyPercentages)
{
    // 8/8, 5/8 (62.5, a partial day: present yet below 75), 0/8.
    const Table t = records_of({{kToday, 8}, {kToday.addDays(-1), 5}, {kToday.addDays(-2), 0}});
    const AttendanceStatistics s = calculate_attendance_statistics(t, kToday);
    EXPECT_EQ(s.working_days, 3);
    EXPECT_EQ(s.present_days, 2);
    // (100 + 62.5 + 0) / 3 is about 54.17. The period rate below, 13 of 24, comes to the same
    // number because each day has 8 periods.
    EXPECT_NEAR(s.overall_attendance_rate, (100 + 62.5 + 0) / 3, 1e-9);
    EXPECT_NEAR(s.period_attendance_rate, 13.0 / 24 * 100, 1e-9);
    // Monday to Wednesday all fall in the current week, so its rate equals the overall one.
    EXPECT_NEAR(s.current_week_rate, (100 + 62.5 + 0) / 3, 1e-9);
    // Stops the test before the optional is dereferenced without a value.
    ASSERT_TRUE(s.meets_minimum);
    // The days at 62.5 and 0 are below 75, so the partial day counts both as present and as below
    // the minimum.
    EXPECT_EQ(s.meets_minimum->days_below_75, 2);
    EXPECT_FALSE(s.meets_minimum->meets_75_percent);
    ASSERT_EQ(s.period_wise.size(), 8);
    EXPECT_NEAR(s.period_wise[0].second, 200.0 / 3, 1e-9); // period 1 present on two days of three
    EXPECT_NEAR(s.period_wise[7].second, 100.0 / 3, 1e-9);
    // Index 2 is Wednesday, so the weekday list starts with Monday.
    EXPECT_EQ(s.weekday[2].first, "Wednesday");
    EXPECT_EQ(s.weekday[2].second, 100.0);
    EXPECT_EQ(s.weekday[0].second, 0.0); // Monday 14th: 0/8
}

TEST(AttendanceStatistics, AbsencesAroundAHolidayMakeOneRun)
{
    const Table t = records_of({{kToday.addDays(-4), 8}, {kToday.addDays(-3), 0}, {kToday.addDays(-2), 0},
                                {kToday.addDays(-1), -1}, {kToday, 0}});
    const AttendanceStatistics s = calculate_attendance_statistics(t, kToday);
    ASSERT_TRUE(s.meets_minimum);
    // The days run present, absent, absent, holiday, absent. The holiday neither adds to the run
    // nor ends it, giving 2 + 1 = 3; if it ended the run, the longest would be 2.
    EXPECT_EQ(s.meets_minimum->consecutive_absences, 3);
    EXPECT_TRUE(get_attendance_insights(t, kToday)
                    .contains("⚠️ You had 3 consecutive absences. Try to maintain regular attendance."));
}

struct TrendCase {
    const char* label;
    QList<int> monthly_present; // one day per month, oldest first
    // No value means there are too few months to name a direction, which is not the same as
    // "stable".
    std::optional<QString> direction;
};

class AttendanceTrend : public ::testing::TestWithParam<TrendCase> {};

TEST_P(AttendanceTrend, ComparesTheLastThreeMonthsWithTheFirstThree)
{
    QList<Day> days;
    const auto& months = GetParam().monthly_present;
    // Entry i becomes the 5th of month i + 1, so a case can hold at most twelve entries.
    for (qsizetype i = 0; i < months.size(); ++i)
        days.append({QDate(2026, int(i) + 1, 5), months[i]});
    const AttendanceStatistics s = calculate_attendance_statistics(records_of(days), kToday);
    EXPECT_EQ(s.trend_direction, GetParam().direction);
    const QStringList insights = attendance_insights_of(s);
    // Tests both directions at once: the message must appear for an improving trend and be absent
    // for the others, including the case without a direction.
    EXPECT_EQ(insights.contains("📈 Great news! Your attendance trend is improving over time."),
              GetParam().direction == "improving");
}

// With two or three months the first and last windows cover the same months, so {2, 8} is stable
// despite the rise. "up" compares 25% with 100%; "down" compares 100% with (87.5 + 25 + 25) / 3,
// about 45.8%.
INSTANTIATE_TEST_SUITE_P(Table, AttendanceTrend,
                         ::testing::Values(TrendCase{"one", {4}, std::nullopt},
                                           TrendCase{"two", {2, 8}, QStringLiteral("stable")},
                                           TrendCase{"three", {2, 5, 8}, QStringLiteral("stable")},
                                           TrendCase{"up", {2, 2, 2, 8, 8, 8}, QStringLiteral("improving")},
                                           TrendCase{"down", {8, 8, 8, 7, 2, 2}, QStringLiteral("declining")}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AttendanceInsights, PeriodAndWeekdayRulesWithTies)
{
    // Every day: periods 1-6 present, 7-8 absent. Periods 1-6 tie at 100 (Period 1 wins), 7 and 8 tie at 0.
    QList<Day> days;
    // Each day has 6 of 8 periods, exactly 75%. That meets the minimum, so the limit is inclusive
    // and no day counts as below it.
    for (int i = 0; i < 5; ++i)
        days.append({QDate(2026, 12, 14).addDays(i), 6}); // Monday to Friday
    const QStringList insights = get_attendance_insights(records_of(days), kToday);
    EXPECT_TRUE(insights.contains("📊 Period 1 is your strongest period (100.0%), while Period 7 needs attention (0.0%)."))
        << insights.join('\n').toStdString();
    // The five weekdays tie at 75% and Monday, the first, is named. Saturday has no records here
    // but still takes part with 0.0%.
    EXPECT_TRUE(insights.contains(
        "📅 Monday is your best attendance day (75.0%), while Saturday shows lower attendance (0.0%)."))
        << insights.join('\n').toStdString();
    EXPECT_TRUE(insights.contains("👍 Good attendance with 75.0% rate. You meet the minimum requirement!"));
    EXPECT_FALSE(insights.join('\n').contains("Focus on improvement"));
}

TEST(AttendanceRange, EmptyRangeStaysEmptyAndBadDatesAreLeftOut)
{
    // The days sit on both sides of the limit: "Last 7 Days" means today and the six days before
    // it, so 6 days ago is kept and 7 days ago is not.
    Table t = records_of({{kToday.addDays(-20), 8}, {kToday.addDays(-6), 8}, {kToday.addDays(-7), 8}});
    // The 31st of February does not exist, so this row cannot be read as a date. It is left out
    // even for "All Time", which returns 3 of the 4 rows.
    t.append_row({QStringLiteral("31/02/2026")});
    int unreadable = 0;
    EXPECT_EQ(attendance_in_range(t, "Last 7 Days", kToday, &unreadable).row_count(), 1);
    EXPECT_EQ(unreadable, 1);
    EXPECT_EQ(attendance_in_range(t, "All Time", kToday).row_count(), 3);
    // With today moved 30 days on, nothing is in range, and the result must be empty rather than
    // fall back to all the records.
    EXPECT_EQ(attendance_in_range(t, "Last 7 Days", kToday.addDays(30)).row_count(), 0);
    EXPECT_EQ(attendance_range_days("Current Semester"), 120);
    // An unknown range name is treated as 30 days.
    EXPECT_EQ(attendance_range_days("whatever"), 30);
}

} // namespace

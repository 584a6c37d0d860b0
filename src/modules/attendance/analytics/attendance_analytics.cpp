/*
 * Reduces a table of attendance rows to statistics and then to short messages for the reader. Rows
 * are first parsed into typed days, the days are summed in one pass, and the messages are chosen
 * from the finished statistics, so a caller can enter at any of these stages. Separate functions
 * turn a range name into a number of days and cut the table to it. Nothing but constant lists is
 * kept between calls, and the current day is an argument.
 */
#include "modules/attendance/analytics/attendance_analytics.h"

#include "core/base/date_parse.h"
#include "core/base/number_format.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace kestrova::attendance::analytics {

namespace {

using tracker_charts::store_day;
QString text_of(const Cell& cell)
{
    return tracker_charts::trimmed_text(cell);
}


// Text is true just for "true", "1" or "yes", whatever the case and outer spaces, so the text "2"
// is false while the integer 2 is true. Cells of other kinds are false.
bool flag_of(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Bool: return cell.bool_value();
    case CellKind::Int: return cell.int_value() != 0;
    case CellKind::Float: return cell.float_value() != 0.0;
    case CellKind::Text: {
        const QString text = cell.text_value().trimmed().toLower();
        return text == u"true" || text == u"1" || text == u"yes";
    }
    default: return false;
    }
}

// An unreadable, infinite or NaN value becomes 0, so one bad cell cannot turn the sums into NaN.
double number_of(const Cell& cell)
{
    const auto value = cell.to_double();
    return value && std::isfinite(*value) ? *value : 0.0;
}


struct Mean {
    double sum = 0;
    int count = 0;
    void add(double v)
    {
        sum += v;
        ++count;
    }
    // An empty mean is 0, which is what a current week or month without working days reports.
    double value() const { return count > 0 ? sum / count : 0.0; }
};

QString one_decimal(double value)
{
    return format_fixed(value, 1);
}

} // namespace

// Turns "period_1" into "Period 1"; an empty name stays empty.
QString period_title(const QString& column)
{
    QString title = column;
    title.replace(u'_', u' ');
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

// Column positions are looked up once, before the row loop. Each row either becomes a day or adds
// to unreadable, so the two counts together give the table's row count.
AttendanceDays attendance_days(const Table& records)
{
    AttendanceDays out;
    const int date_column = records.column_index(QStringLiteral("date"));
    std::array<int, kPeriods> period_columns{};
    for (int p = 0; p < kPeriods; ++p) {
        period_columns[size_t(p)] = records.column_index(QStringLiteral("period_%1").arg(p + 1));
        out.period_columns[size_t(p)] = period_columns[size_t(p)] >= 0;
    }
    const int total_column = records.column_index(QStringLiteral("total_periods"));
    const int present_column = records.column_index(QStringLiteral("present_periods"));
    const int percentage_column = records.column_index(QStringLiteral("percentage"));
    const int holiday_column = records.column_index(QStringLiteral("is_holiday"));
    const int leave_column = records.column_index(QStringLiteral("is_unofficial_leave"));
    const int semester_column = records.column_index(QStringLiteral("semester"));
    const int year_column = records.column_index(QStringLiteral("academic_year"));
    out.has_semester = semester_column >= 0 && year_column >= 0;
    out.days.reserve(records.row_count());
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const auto date = store_day(records.cell(row, date_column));
        if (!date) {
            ++out.unreadable;
            continue;
        }
        AttendanceDay day;
        day.date = *date;
        for (int p = 0; p < kPeriods; ++p)
            if (period_columns[size_t(p)] >= 0)
                day.periods[size_t(p)] = text_of(records.cell(row, period_columns[size_t(p)]));
        day.total_periods = number_of(records.cell(row, total_column));
        day.present_periods = number_of(records.cell(row, present_column));
        day.percentage = number_of(records.cell(row, percentage_column));
        day.is_holiday = flag_of(records.cell(row, holiday_column));
        day.is_unofficial_leave = flag_of(records.cell(row, leave_column));
        if (out.has_semester) {
            day.semester = text_of(records.cell(row, semester_column));
            day.academic_year = text_of(records.cell(row, year_column));
        }
        out.days.append(std::move(day));
    }
    return out;
}

AttendanceStatistics calculate_attendance_statistics(const Table& records, const QDate& today)
{
    return calculate_attendance_statistics(attendance_days(records), today);
}

AttendanceStatistics calculate_attendance_statistics(const AttendanceDays& input, const QDate& today)
{
    AttendanceStatistics stats;
    stats.total_records = int(input.days.size());

    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days and a Sunday
    // 6, so the week holding today starts on its Monday.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate sunday = monday.addDays(6);
    Mean overall, month, week;
    std::array<Mean, 7> weekdays{};
    std::array<int, kPeriods> period_present{}, period_filled{};
    // Sorted by year, then month, so the monthly list comes out in time order, which the trend
    // depends on.
    std::map<std::pair<int, int>, Mean> months;
    QList<std::pair<QDate, double>> working; // for the absence runs, in date order
    working.reserve(input.days.size());

    for (const AttendanceDay& day : input.days) {
        // A skipped day counts in total_records and in nothing else.
        if (!day.working())
            continue;
        ++stats.working_days;
        if (day.percentage > 0)
            ++stats.present_days;
        overall.add(day.percentage);
        stats.total_periods += day.total_periods;
        stats.present_periods += day.present_periods;
        if (day.date.year() == today.year() && day.date.month() == today.month())
            month.add(day.percentage);
        if (day.date >= monday && day.date <= sunday)
            week.add(day.percentage);
        weekdays[size_t(day.date.dayOfWeek() - 1)].add(day.percentage);
        months[{day.date.year(), day.date.month()}].add(day.percentage);
        for (int p = 0; p < kPeriods; ++p) {
            const QString& value = day.periods[size_t(p)];
            // A blank period is left out of both counts. Any text other than exactly "Present"
            // counts as filled but not attended.
            if (value.isEmpty())
                continue;
            ++period_filled[size_t(p)];
            if (value == u"Present")
                ++period_present[size_t(p)];
        }
        working.append({day.date, day.percentage});
    }
    // Returns with meets_minimum and the lists not filled in; attendance_insights_of tests for
    // both.
    if (stats.working_days == 0)
        return stats;

    stats.overall_attendance_rate = overall.value();
    // Weighs by periods, while the overall rate weighs each day alike. A day of 2 periods at 100%
    // and one of 6 at 50% give 75 overall, but 5 of 8 periods, or 62.5, here.
    stats.period_attendance_rate =
        stats.total_periods > 0 ? stats.present_periods / stats.total_periods * 100.0 : 0.0;
    stats.current_month_rate = month.value();
    stats.current_week_rate = week.value();
    // A period without entries is left out, unlike the weekdays below: all seven are listed, at 0
    // when no working day fell on them.
    for (int p = 0; p < kPeriods; ++p)
        if (period_filled[size_t(p)] > 0)
            stats.period_wise.append({QStringLiteral("period_%1").arg(p + 1),
                                      double(period_present[size_t(p)]) / period_filled[size_t(p)] * 100.0});
    for (size_t d = 0; d < 7; ++d)
        stats.weekday.append({weekday_names()[d], round_half_even(weekdays[d].value(), 2)});
    for (const auto& [key, mean] : months)
        stats.monthly.append({QStringLiteral("%1-%2").arg(key.first, 4, 10, QLatin1Char('0')).arg(key.second, 2, 10,
                                                                                                  QLatin1Char('0')),
                              round_half_even(mean.value(), 2)});
    if (stats.monthly.size() >= 2) {
        // Compares the first months with the last, up to three each, and the two may overlap: 60,
        // 70, 80, 90 sets 70 against 80, so "improving". With two or three months both sides hold
        // the same ones and the result is "stable".
        const qsizetype n = std::min<qsizetype>(3, stats.monthly.size());
        double first = 0, last = 0;
        for (qsizetype i = 0; i < n; ++i) {
            first += stats.monthly[i].second;
            last += stats.monthly[stats.monthly.size() - n + i].second;
        }
        // The same months summed in another order can differ in the last bit: compare the means rounded.
        const double recent = round_half_even(last / double(n), 9);
        const double early = round_half_even(first / double(n), 9);
        stats.trend_direction = recent > early   ? QStringLiteral("improving")
                                : recent < early ? QStringLiteral("declining")
                                                 : QStringLiteral("stable");
    }

    // The absence runs below need date order, and the days may arrive in any order.
    std::stable_sort(working.begin(), working.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    MinimumCheck check;
    check.meets_75_percent = stats.overall_attendance_rate >= 75;
    int run = 0;
    for (const auto& [date, percentage] : working) {
        if (percentage < 75)
            ++check.days_below_75;
        // The list has working days alone, so a day off between two absences neither breaks nor
        // lengthens a run. Percentages of 0, 0, 50, 0 give a longest run of 2 and 4 days below 75.
        run = percentage == 0 ? run + 1 : 0;
        check.consecutive_absences = std::max(check.consecutive_absences, run);
    }
    stats.meets_minimum = check;
    return stats;
}

QStringList get_attendance_insights(const Table& records, const QDate& today)
{
    if (!records.has_rows())
        return {QStringLiteral("No attendance data available for analysis.")};
    return attendance_insights_of(calculate_attendance_statistics(records, today));
}

QStringList attendance_insights_of(const AttendanceStatistics& stats)
{
    // Also catches a table that has rows but none with a readable date.
    if (stats.total_records == 0)
        return {QStringLiteral("No attendance data available for analysis.")};
    QStringList insights;
    const double overall = stats.overall_attendance_rate;
    // One of these three messages is always given. The limits are inclusive and tested from the
    // highest down, on the unrounded rate.
    if (overall >= 90)
        insights << QStringLiteral("🎉 Excellent attendance! You're maintaining a %1% attendance rate.")
                        .arg(one_decimal(overall));
    else if (overall >= 75)
        insights << QStringLiteral("👍 Good attendance with %1% rate. You meet the minimum requirement!")
                        .arg(one_decimal(overall));
    else
        insights << QStringLiteral(
                        "⚠️ Your attendance rate is %1%. You need to improve to meet the 75% requirement.")
                        .arg(one_decimal(overall));

    // Strict comparisons keep the earlier entry among equals, for best and worst.
    auto extremes = [](const QList<std::pair<QString, double>>& list) {
        // Starting from entry 0 needs a list that is not empty, which both uses below check first.
        qsizetype best = 0, worst = 0;
        for (qsizetype i = 1; i < list.size(); ++i) {
            if (list[i].second > list[best].second)
                best = i;
            if (list[i].second < list[worst].second)
                worst = i;
        }
        return std::pair{best, worst};
    };
    if (!stats.period_wise.isEmpty()) {
        const auto [best, worst] = extremes(stats.period_wise);
        // The gap has to exceed 20 points: 95 and 70 are reported, 90 and 70 are not. With a
        // single period the gap is 0.
        if (stats.period_wise[best].second - stats.period_wise[worst].second > 20)
            insights << QStringLiteral("📊 %1 is your strongest period (%2%), while %3 needs attention (%4%).")
                            .arg(period_title(stats.period_wise[best].first),
                                 one_decimal(stats.period_wise[best].second),
                                 period_title(stats.period_wise[worst].first),
                                 one_decimal(stats.period_wise[worst].second));
    }
    if (!stats.weekday.isEmpty()) {
        const auto [best, worst] = extremes(stats.weekday);
        if (stats.weekday[best].second - stats.weekday[worst].second > 15)
            insights << QStringLiteral("📅 %1 is your best attendance day (%2%), while %3 shows lower attendance (%4%).")
                            .arg(stats.weekday[best].first, one_decimal(stats.weekday[best].second),
                                 stats.weekday[worst].first, one_decimal(stats.weekday[worst].second));
    }
    if (stats.trend_direction == u"improving")
        insights << QStringLiteral("📈 Great news! Your attendance trend is improving over time.");
    else if (stats.trend_direction == u"declining")
        insights << QStringLiteral("📉 Your attendance trend is declining. Consider strategies to improve consistency.");

    // Without working days meets_minimum is not set by the calculation, and the message then
    // reports 0 days.
    if (!stats.meets_minimum || !stats.meets_minimum->meets_75_percent)
        insights << QStringLiteral(
                        "🎯 Focus on improvement: You have %1 days below 75% attendance. Consistency is key!")
                        .arg(stats.meets_minimum ? stats.meets_minimum->days_below_75 : 0);
    if (stats.meets_minimum && stats.meets_minimum->consecutive_absences >= 3)
        insights << QStringLiteral("⚠️ You had %1 consecutive absences. Try to maintain regular attendance.")
                        .arg(stats.meets_minimum->consecutive_absences);
    return insights;
}

const QStringList& attendance_range_names()
{
    static const QStringList names = {QStringLiteral("Last 7 Days"), QStringLiteral("Last 30 Days"),
                                      QStringLiteral("Last 90 Days"), QStringLiteral("Current Semester"),
                                      QStringLiteral("All Time")};
    return names;
}

int attendance_range_days(const QString& range)
{
    // Matched by index to attendance_range_names, so the two lists have to change together.
    // "Current Semester" is a fixed 120 days, and an unknown name gives 30.
    static const int spans[] = {7, 30, 90, 120, 3650};
    const qsizetype index = attendance_range_names().indexOf(range);
    return index >= 0 ? spans[index] : 30;
}

Table attendance_in_range(const Table& records, const QString& range, const QDate& today, int* unreadable)
{
    const bool all_time = range == u"All Time";
    // One day less than the span, because today counts: "Last 7 Days" starts six days back.
    const QDate first = today.addDays(-(attendance_range_days(range) - 1));
    const int date_column = records.column_index(QStringLiteral("date"));
    int skipped = 0;
    Table kept = records.filter([&](const Table& t, qsizetype row) {
        const auto day = store_day(t.cell(row, date_column));
        if (!day) {
            // Rows without a readable date are dropped and counted for every range, "All Time"
            // included.
            ++skipped;
            return false;
        }
        // "All Time" ignores both limits, so rows dated after today stay in as well.
        return all_time || (*day >= first && *day <= today);
    });
    if (unreadable)
        *unreadable = skipped;
    return kept;
}

} // namespace kestrova::attendance::analytics

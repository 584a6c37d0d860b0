/*
 * Turns stored income records into the figures the views show: an overall summary, one month's
 * summary with seven-day slices, and an analysis per source. The three model methods read what
 * they need from the model, walk the rows and return plain structs that keep no link to the table.
 * The first two add money in Paise and convert the sums back afterwards, while the source analysis
 * adds doubles. Streaks are worked out per calendar day by two free functions, so several records
 * on one date count there as one day.
 */
#include "modules/income/models/income_data_model.h"

#include "core/base/paise.h"

#include <algorithm>
#include <limits>
#include <map>

namespace kestrova::income {

// The map hands the days over in date order, so one pass is enough. With goals met on the 1st, 2nd
// and 4th the run goes 1, 2 and back to 1 after the gap, giving longest 2 and current 1. An empty
// map leaves both at 0.
DayStreaks day_streaks(const std::map<QDate, bool>& met_by_day)
{
    DayStreaks streaks;
    int run = 0;
    QDate previous;
    for (const auto& [day, met] : met_by_day) {
        const bool follows = previous.isValid() && previous.addDays(1) == day;
        run = met ? (follows ? run + 1 : 1) : 0;
        streaks.longest = std::max(streaks.longest, run);
        // Moves on after a missed day too: the run is 0 by then, so a met day right after it
        // starts again at 1.
        previous = day;
    }
    streaks.current = run;
    return streaks;
}

// The order of the input does not matter, because the map sorts it by date. Records without a
// valid date are left out. A new key starts as false, and the "or" keeps a day met once one of its
// records met the goal, whatever the others say.
int goal_streak(std::vector<StreakInput> records)
{
    // A day counts once, when one of its records met its goal.
    std::map<QDate, bool> met_by_day;
    for (const StreakInput& record : records) {
        if (record.date.isValid())
            met_by_day[record.date] = met_by_day[record.date] || is_goal_met_status(record.status);
    }
    return day_streaks(met_by_day).current;
}

namespace {

struct RecordView {
    int date = -1, earned = -1, status = -1;
    explicit RecordView(const Table& t)
        : date(t.column_index(QStringLiteral("date"))), earned(t.column_index(QStringLiteral("earned"))),
          status(t.column_index(QStringLiteral("status")))
    {
    }
};

// Both limits are inclusive: 80 is "Good", 79.9 and 50 are "Average", 49.9 is "Low".
QString slice_status(double progress)
{
    if (progress >= 80)
        return QStringLiteral("Good");
    return progress >= 50 ? QStringLiteral("Average") : QStringLiteral("Low");
}

// Sorts a copy in descending order, so the caller's list keeps source order. The sort is stable:
// on equal figures the source that comes first in source order also ranks first.
std::vector<SourceEntry> ranked(const std::vector<SourceEntry>& sources, double SourceFigures::*figure)
{
    std::vector<SourceEntry> order = sources;
    std::stable_sort(order.begin(), order.end(),
                     [figure](const SourceEntry& a, const SourceEntry& b) { return a.second.*figure > b.second.*figure; });
    return order;
}

} // namespace

IncomeSummary IncomeDataModel::get_income_summary()
{
    IncomeSummary summary;
    summary.current_goal = get_current_daily_goal();
    const Table& records = get_all_income_records();
    // Without rows the goal is set and the other figures stay 0. Leaving here also keeps the
    // record count from being a zero divisor further down.
    if (!records.has_rows())
        return summary;
    const RecordView view(records);
    const QDateTime current = now();
    const QDate month_start(current.date().year(), current.date().month(), 1);
    // Record dates fall at midnight: a day counts when its midnight is at or after now minus seven days.
    const QDateTime week_start = current.addDays(-7);
    // At 14:30 on 15 June the limit is 8 June 14:30, so 9 June is the first day counted; at
    // exactly midnight it is 8 June.
    const QDate week_first = week_start.time() == QTime(0, 0) ? week_start.date() : week_start.date().addDays(1);
    qsizetype met = 0;
    Paise total = 0, this_month = 0, this_week = 0;
    std::vector<StreakInput> streak;
    streak.reserve(size_t(records.row_count()));
    // The first row replaces this value, so a best day below zero is kept instead of being hidden
    // by a starting 0.
    summary.best_day_amount = -std::numeric_limits<double>::infinity();
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const double earned = cell_number(records.cell(row, view.earned));
        const QString status = records.cell(row, view.status).to_display_text();
        // A row without a readable date still counts in the total, the best day and the goal rate,
        // but not in the month, the week or the streak.
        const auto day = cell_date(records.cell(row, view.date));
        total += to_paise(earned);
        summary.best_day_amount = std::max(summary.best_day_amount, earned);
        if (is_goal_met_status(status))
            ++met;
        if (day && *day >= month_start)
            this_month += to_paise(earned);
        if (day && *day >= week_first)
            this_week += to_paise(earned);
        // A record without a readable date sorts after every dated one.
        streak.push_back({day.value_or(QDate()), status});
    }
    summary.total_earned = from_paise(total);
    summary.this_month_earned = from_paise(this_month);
    summary.this_week_earned = from_paise(this_week);
    summary.total_records = records.row_count();
    // The average and the goal rate divide by records, not calendar days: two records on one date
    // weigh twice here but once in the streak.
    summary.average_daily = summary.total_earned / double(summary.total_records);
    summary.goal_achievement_rate = double(met) / double(summary.total_records) * 100.0;
    summary.streak_days = goal_streak(std::move(streak));
    return summary;
}

// Any day of the month may be passed; it is kept in month_date, while the range runs from the
// first to the last day of its month.
MonthlySummary IncomeDataModel::get_monthly_summary(std::optional<QDate> month_date)
{
    MonthlySummary summary;
    const QDate day = month_date.value_or(QDate(today().year(), today().month(), 1));
    summary.month_date = day;
    summary.year = day.year();
    summary.month = day.month();
    summary.month_name = english_month_name(day.month());
    summary.start_date = QDate(day.year(), day.month(), 1);
    summary.total_days = day.daysInMonth();
    summary.end_date = summary.start_date.addDays(summary.total_days - 1);
    for (QDate d = summary.start_date; d <= summary.end_date; d = d.addDays(1)) {
        if (d.dayOfWeek() <= 5)
            ++summary.working_days;
    }
    // The month's goal is the sum of its days' goals, recorded or not.
    const BaseIncomeSettings base = get_current_base_income_settings();
    const auto goal_over = [&base](const QDate& from, int days) {
        Paise goal = 0;
        for (int i = 0; i < days; ++i)
            goal += to_paise(base.get_base_for_date(from.addDays(i)));
        return goal;
    };
    const Paise month_goal = goal_over(summary.start_date, summary.total_days);
    summary.goal_amount = from_paise(month_goal);

    const Table records = get_income_records_by_date_range(summary.start_date, summary.end_date);
    const RecordView view(records);
    // Rounds up to whole slices counted from the 1st, not from Mondays: 28 days give 4, 30 or 31
    // days give 5.
    std::vector<Paise> slice_earned(size_t((summary.total_days + 6) / 7), 0);
    Paise month_earned = 0;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const Paise earned = to_paise(cell_number(records.cell(row, view.earned)));
        month_earned += earned;
        if (is_goal_met_status(records.cell(row, view.status).to_display_text()))
            ++summary.days_completed;
        // The 7th gives 6 / 7 = 0 and the 8th gives 7 / 7 = 1. The index fits the vector because
        // the records were asked for within this month; a date outside it would not.
        if (const auto d = cell_date(records.cell(row, view.date)))
            slice_earned[size_t(summary.start_date.daysTo(*d) / 7)] += earned;
    }
    summary.total_earned = from_paise(month_earned);
    if (records.row_count() > 0)
        summary.average_daily = summary.total_earned / double(records.row_count());
    for (size_t i = 0; i < slice_earned.size(); ++i) {
        const QDate first = summary.start_date.addDays(qint64(i) * 7);
        const QDate last = std::min(first.addDays(6), summary.end_date);
        MonthWeekSlice slice;
        slice.week_number = int(i) + 1;
        slice.date_range = short_month_day(first) + QStringLiteral(" - ") + short_month_day(last);
        slice.earned = from_paise(slice_earned[i]);
        slice.progress = percent_of(slice_earned[i], goal_over(first, 7)); // a short last slice still has 7 days' goal
        slice.status = slice_status(slice.progress);
        summary.weekly_breakdown.push_back(slice);
    }
    summary.month_progress = percent_of(month_earned, month_goal);
    return summary;
}

// Without arguments the range runs from 30 days ago to today. When no record is found, both period
// ends are today instead of the requested dates, and the source lists and winners stay empty.
SourceAnalysis IncomeDataModel::get_income_source_analysis(std::optional<QDate> start, std::optional<QDate> end)
{
    SourceAnalysis analysis;
    const QDate first = start.value_or(today().addDays(-30));
    const QDate last = end.value_or(today());
    const Table records = get_income_records_by_date_range(first, last);
    if (!records.has_rows()) {
        analysis.period_start = analysis.period_end = today();
        return analysis;
    }
    analysis.period_start = first;
    analysis.period_end = last;
    const qsizetype n = records.row_count();
    const int earned_col = records.column_index(QStringLiteral("earned"));
    for (qsizetype row = 0; row < n; ++row)
        analysis.total_earned += cell_number(records.cell(row, earned_col));
    // The halves split by row position, not by date. With 5 rows, rows 0 and 1 form the first half
    // and rows 2 to 4 the second.
    const qsizetype half = n / 2;
    for (const QString& key : source_keys()) {
        const int column = records.column_index(key);
        if (column < 0)
            continue;
        SourceFigures f;
        f.best_day = -std::numeric_limits<double>::infinity();
        f.worst_day = std::numeric_limits<double>::infinity();
        double first_half = 0.0, second_half = 0.0;
        for (qsizetype row = 0; row < n; ++row) {
            const double value = cell_number(records.cell(row, column));
            f.total += value;
            if (value > 0)
                ++f.days_active;
            f.best_day = std::max(f.best_day, value);
            f.worst_day = std::min(f.worst_day, value);
            (row < half ? first_half : second_half) += value;
        }
        f.average_daily = f.total / double(n);
        // The share is taken of the records' "earned" sum, not of the sum over the sources.
        f.percentage = analysis.total_earned > 0 ? f.total / analysis.total_earned * 100.0 : 0.0;
        f.consistency = double(f.days_active) / double(n) * 100.0;
        // A single row would make half 0 and divide by it, so the trend stays 0. Otherwise it
        // compares the means: 100 then 150 gives 50. A source with nothing in the first half also
        // gets 0.
        if (n >= 2) {
            const double first_mean = first_half / double(half);
            const double second_mean = second_half / double(n - half);
            f.trend = first_mean > 0 ? (second_mean - first_mean) / first_mean * 100.0 : 0.0;
        }
        analysis.sources.emplace_back(key, f);
    }
    analysis.by_total = ranked(analysis.sources, &SourceFigures::total);
    analysis.by_percentage = ranked(analysis.sources, &SourceFigures::percentage);
    analysis.by_consistency = ranked(analysis.sources, &SourceFigures::consistency);
    analysis.by_trend = ranked(analysis.sources, &SourceFigures::trend);
    // The four rankings have the same length, so one check covers all the front() calls. They are
    // empty when the table has none of the source columns.
    if (!analysis.by_total.empty()) {
        analysis.top_performer = analysis.by_total.front();
        analysis.most_consistent = analysis.by_consistency.front();
        analysis.fastest_growing = analysis.by_trend.front();
    }
    return analysis;
}

} // namespace kestrova::income

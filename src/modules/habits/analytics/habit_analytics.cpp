/*
 * Turns a table of habit records into counts, streaks, scores and written insights. habit_rows
 * reads the table into plain rows, calculate_habit_statistics works them into one HabitStatistics,
 * and habit_insights_of writes its sentences from that result alone. records_in_range can cut the
 * table to a span beforehand. habit_card_figures sets the statistics against the number of active
 * habits, so it needs the same rows the statistics came from. No results are kept between calls,
 * and the current date is passed in.
 */
#include "modules/habits/analytics/habit_analytics.h"

#include <QSet>

#include "core/base/number_format.h"
#include "modules/habits/models/habit_records.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace kestrova::habits::analytics {

namespace {

double share(int part, int whole)
{
    // Dividing as double keeps the fraction: 3 of 4 gives 75.0, where integer division would give
    // 0. An empty whole gives 0 instead of a division by zero.
    return whole > 0 ? double(part) / double(whole) * 100.0 : 0.0;
}

void count(CompletionCounts& counts, bool completed)
{
    ++counts.total;
    if (completed)
        ++counts.completed;
}

void settle(CompletionCounts& counts)
{
    // count() leaves the rate untouched, so this has to run after the last record is counted.
    counts.completion_rate = share(counts.completed, counts.total);
}

// Index of `key` in `list` (first-seen order), appending it when new.
template <typename Value>
qsizetype slot_of(QHash<QString, int>& index, QList<std::pair<QString, Value>>& list, const QString& key)
{
    const auto found = index.constFind(key);
    if (found != index.constEnd())
        return *found;
    // The size before the append is the index of the new entry, so the hash is filled first and
    // the list right after. Slots come out as 0, 1, 2 and so on, and stay valid because nothing is
    // removed.
    index.insert(key, int(list.size()));
    list.append({key, Value{}});
    return list.size() - 1;
}

QString one_decimal(double value)
{
    return format_fixed(value, 1);
}

} // namespace

QList<HabitRow> habit_rows(const Table& records, int* unreadable)
{
    const int date_column = records.column_index(QStringLiteral("date"));
    const int name_column = records.column_index(QStringLiteral("habit_name"));
    const int done_column = records.column_index(QStringLiteral("is_completed"));
    const int category_column = records.column_index(QStringLiteral("category"));
    const int frequency_column = records.column_index(QStringLiteral("frequency"));
    QList<HabitRow> rows;
    rows.reserve(records.row_count());
    int skipped = 0;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const auto day = cell_day(records.cell(row, date_column));
        if (!day) {
            // A record without a readable day fits no week, weekday or streak, so it is dropped
            // here and the result can be shorter than the table.
            ++skipped;
            continue;
        }
        HabitRow r;
        r.date = *day;
        r.habit_name = cell_text(records.cell(row, name_column));
        r.completed = cell_flag(records.cell(row, done_column));
        if (category_column >= 0)
            r.category = cell_text(records.cell(row, category_column));
        if (frequency_column >= 0)
            r.frequency = cell_text(records.cell(row, frequency_column));
        rows.append(std::move(r));
    }
    if (unreadable)
        *unreadable = skipped;
    return rows;
}

HabitStreak streak_of(const QList<bool>& completed)
{
    HabitStreak streak;
    int run = 0;
    for (bool done : completed) {
        // A missed record resets the run while best_streak keeps the peak: done, done, missed,
        // done gives runs of 1, 2, 0, 1 and a best of 2.
        run = done ? run + 1 : 0;
        streak.best_streak = std::max(streak.best_streak, run);
    }
    // With 40 completed records the current streak stops at 30 while the best is 40. The max keeps
    // the start at 0 for short lists, and an empty list skips the loop because i begins at -1.
    const qsizetype first = std::max<qsizetype>(0, completed.size() - 30);
    for (qsizetype i = completed.size() - 1; i >= first && completed[i]; --i)
        ++streak.current_streak;
    return streak;
}

HabitStatistics calculate_habit_statistics(const Table& records, const QDate& today)
{
    // A row has an empty category when the column is absent, so this flag, not the rows, decides
    // whether categories are figured.
    return calculate_habit_statistics(habit_rows(records), records.has_column(QStringLiteral("category")), today);
}

HabitStatistics calculate_habit_statistics(const QList<HabitRow>& rows, bool has_category, const QDate& today)
{
    HabitStatistics stats;
    if (rows.isEmpty())
        return stats;

    // Qt numbers Monday as 1 and Sunday as 7, so on a Wednesday this goes back 1 - 3 = -2 days.
    // The week runs on to Sunday, so records dated later in the week count too.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate sunday = monday.addDays(6);

    // One pass over the rows into columns (habit slot, day, completed), then
    // the rows grouped per habit by a stable counting sort: no list per habit.
    QHash<QString, int> habit_slot;
    QList<std::pair<QString, int>> habits; // name, completed records
    QHash<QString, int> category_slot;
    QList<std::pair<QString, CompletionCounts>> categories;
    std::array<CompletionCounts, 7> weekdays{};
    std::vector<int> slot_of_row(size_t(rows.size()));
    std::vector<qsizetype> per_habit;
    const QString* last_name = nullptr;
    int last_slot = -1;

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const HabitRow& row = rows[i];
        ++stats.total_records;
        if (row.completed)
            ++stats.total_completions;
        if (row.date == today)
            count(stats.today, row.completed);
        if (row.date >= monday && row.date <= sunday)
            count(stats.this_week, row.completed);
        count(weekdays[size_t(row.date.dayOfWeek() - 1)], row.completed);

        // Neighbouring rows of the same habit reuse the last slot without a hash lookup. The
        // pointer leads into `rows`, which does not change during the loop, so it stays valid.
        if (!last_name || *last_name != row.habit_name) {
            last_slot = int(slot_of(habit_slot, habits, row.habit_name));
            last_name = &row.habit_name;
            // Slots are handed out one by one, so a slot equal to the size belongs to a habit seen
            // for the first time. This keeps `per_habit` as long as `habits`.
            if (size_t(last_slot) == per_habit.size())
                per_habit.push_back(0);
        }
        slot_of_row[size_t(i)] = last_slot;
        ++per_habit[size_t(last_slot)];
        if (row.completed)
            ++habits[last_slot].second;

        if (has_category) {
            count(categories[slot_of(category_slot, categories, row.category)].second, row.completed);
        }
    }

    // Running sums of the record counts: counts of 3 and 2 give starts of 0, 3 and 5. Habit h owns
    // the range from start[h] up to, but not including, start[h + 1].
    std::vector<qsizetype> start(per_habit.size() + 1, 0);
    for (size_t h = 0; h < per_habit.size(); ++h)
        start[h + 1] = start[h] + per_habit[h];
    std::vector<std::pair<qint64, bool>> grouped(size_t(rows.size()));
    {
        // A copy serves as the write positions, because `start` is still needed to find the ranges
        // below. Rows are placed in their given order, so records of one habit on the same day
        // keep that order, which the streaks depend on.
        std::vector<qsizetype> next(start.begin(), start.end() - 1);
        for (qsizetype i = 0; i < rows.size(); ++i)
            grouped[size_t(next[size_t(slot_of_row[size_t(i)])]++)] = {rows[i].date.toJulianDay(), rows[i].completed};
    }

    stats.total_habits = int(habits.size());
    stats.overall_completion_rate = share(stats.total_completions, stats.total_records);
    settle(stats.today);
    settle(stats.this_week);

    QList<bool> flags;
    for (qsizetype h = 0; h < habits.size(); ++h) {
        const auto first = grouped.begin() + start[size_t(h)];
        const auto last = grouped.begin() + start[size_t(h) + 1];
        const auto by_day = [](const auto& a, const auto& b) { return a.first < b.first; };
        // Files are usually in date order, or in reverse; only a mixed order needs the sort.
        if (!std::is_sorted(first, last, by_day)) {
            // Finding no such pair means the days fall strictly, and then reversing gives the same
            // result as sorting. With two records on one day, reversing would swap them, so that
            // case goes to the stable sort.
            if (std::adjacent_find(first, last, [](const auto& a, const auto& b) { return a.first <= b.first; }) == last)
                std::reverse(first, last);
            else
                std::stable_sort(first, last, by_day);
        }
        flags.clear();
        flags.reserve(last - first);
        qsizetype distinct_days = 0;
        for (auto it = first; it != last; ++it) {
            flags.append(it->second);
            // Counting changes of day works only because the records are in date order by now; two
            // records on one day count once.
            if (it == first || it->first != (it - 1)->first)
                ++distinct_days;
        }
        const QString& name = habits[h].first;
        const HabitStreak streak = streak_of(flags);
        stats.habit_streaks.append({name, streak});
        stats.overall_current_streak = std::max(stats.overall_current_streak, streak.current_streak);
        stats.overall_best_streak = std::max(stats.overall_best_streak, streak.best_streak);

        HabitPerformance performance;
        performance.habit_name = name;
        performance.completion_rate = share(habits[h].second, int(last - first));
        // Both ends count: records on days 1, 2 and 5 span 5 days, so 3 distinct days give a
        // consistency of 60. With a completion rate of 80 the score is 48 + 24 = 72. A habit has
        // at least one record, so the span is at least 1.
        const qint64 span = (last - 1)->first - first->first + 1;
        performance.consistency = double(distinct_days) / double(span) * 100.0;
        performance.performance_score = 0.6 * performance.completion_rate + 0.4 * performance.consistency;
        stats.habit_performance.append(performance);
    }
    // habit_insights_of takes the first entry as the leading habit, so this order matters beyond
    // display. Equal scores stay in first-seen order.
    std::stable_sort(stats.habit_performance.begin(), stats.habit_performance.end(),
                     [](const HabitPerformance& a, const HabitPerformance& b) {
                         return a.performance_score > b.performance_score;
                     });

    // Left unset without the column, which tells habit_insights_of to skip the category line.
    if (has_category) {
        for (auto& [name, counts] : categories)
            settle(counts);
        stats.categories = categories;
    }

    for (size_t day = 0; day < weekdays.size(); ++day) {
        CompletionCounts counts = weekdays[day];
        // The fraction is rounded to three places, so the percentage has one decimal: 2 of 3 gives
        // 0.667 and then 66.7. A weekday without records is still listed, with a rate of 0.
        counts.completion_rate =
            counts.total > 0 ? round_half_even(double(counts.completed) / double(counts.total), 3) * 100.0 : 0.0;
        stats.weekday.append({weekday_names()[day], counts});
    }
    return stats;
}

QStringList get_habit_insights(const Table& records, const QDate& today)
{
    if (!records.has_rows())
        return {QStringLiteral("No habit data available for analysis.")};
    return habit_insights_of(calculate_habit_statistics(records, today));
}

QStringList habit_insights_of(const HabitStatistics& stats)
{
    // Also catches a table that has rows but no readable date, which gets past the row check in
    // get_habit_insights.
    if (stats.total_records == 0)
        return {QStringLiteral("No habit data available for analysis.")};
    QStringList insights;
    const double overall = stats.overall_completion_rate;
    // The first match wins, so the thresholds have to run from high to low. They test the
    // unrounded rate; only the text is cut to one decimal.
    if (overall >= 80)
        insights << QStringLiteral("🎉 Excellent habit consistency! You're maintaining a %1% completion rate.")
                        .arg(one_decimal(overall));
    else if (overall >= 60)
        insights << QStringLiteral("👍 Good habit performance with %1% completion rate. Room for improvement!")
                        .arg(one_decimal(overall));
    else
        insights << QStringLiteral("📈 Your habit completion rate is %1%. Focus on building consistency.")
                        .arg(one_decimal(overall));

    const int best_streak = stats.overall_best_streak;
    if (best_streak >= 30)
        insights << QStringLiteral("🔥 Impressive! Your best streak is %1 days. Keep the momentum going!").arg(best_streak);
    else if (best_streak >= 7)
        insights << QStringLiteral("💪 You've achieved a %1-day streak. Aim for even longer streaks!").arg(best_streak);

    if (!stats.weekday.isEmpty()) {
        qsizetype best = 0, worst = 0;
        // Strict comparisons keep the earlier weekday on a tie. A gap of exactly 20 points adds no
        // line.
        for (qsizetype i = 1; i < stats.weekday.size(); ++i) {
            if (stats.weekday[i].second.completion_rate > stats.weekday[best].second.completion_rate)
                best = i;
            if (stats.weekday[i].second.completion_rate < stats.weekday[worst].second.completion_rate)
                worst = i;
        }
        const double best_rate = stats.weekday[best].second.completion_rate;
        const double worst_rate = stats.weekday[worst].second.completion_rate;
        if (best_rate - worst_rate > 20)
            insights << QStringLiteral("📅 %1 is your strongest day (%2% completion), while %3 needs attention (%4%).")
                            .arg(stats.weekday[best].first, one_decimal(best_rate), stats.weekday[worst].first,
                                 one_decimal(worst_rate));
    }

    if (stats.categories && !stats.categories->isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < stats.categories->size(); ++i)
            if ((*stats.categories)[i].second.completion_rate > (*stats.categories)[best].second.completion_rate)
                best = i;
        const auto& [name, counts] = (*stats.categories)[best];
        // The category is measured against the overall rate: 75% is named when the overall rate is
        // 60%, but not when it is 65%. Passing both values to one arg() call keeps a "%2" inside a
        // category name from being replaced.
        if (counts.completion_rate - overall > 10)
            insights << QStringLiteral("🏆 Your '%1' habits are performing exceptionally well (%2% completion).")
                            .arg(name, one_decimal(counts.completion_rate));
    }

    // The first entry leads by score, not by completion rate. A habit with 85% completion and 100%
    // consistency scores 91 and comes before one with 92% and 80%, which scores 87.2; no star line
    // is written then.
    if (!stats.habit_performance.isEmpty() && stats.habit_performance.first().completion_rate >= 90) {
        const HabitPerformance& star = stats.habit_performance.first();
        insights << QStringLiteral("⭐ '%1' is your star habit with %2% completion!")
                        .arg(star.habit_name, one_decimal(star.completion_rate));
    }

    QStringList weak;
    for (const HabitPerformance& habit : stats.habit_performance) {
        if (habit.completion_rate < 50 && weak.size() < 2)
            weak << habit.habit_name;
    }
    if (!weak.isEmpty())
        insights << QStringLiteral("🎯 Focus on improving: %1. Consider adjusting your approach.")
                        .arg(weak.join(QStringLiteral(", ")));
    return insights;
}

Table records_in_range(const Table& records, const Table& definitions, int span_days, const QDate& today,
                       int* unreadable)
{
    // Both ends count: a span of 7 starts 6 days before today, and a span of 1 is today alone.
    const QDate first = today.addDays(-(span_days - 1));
    const int date_column = records.column_index(QStringLiteral("date"));
    int skipped = 0;
    Table kept = records.filter([&](const Table& t, qsizetype row) {
        const auto day = cell_day(t.cell(row, date_column));
        if (!day) {
            ++skipped;
            return false;
        }
        return *day >= first && *day <= today;
    });
    if (unreadable)
        *unreadable = skipped;
    // Without definitions the kept records go back with the columns they came with, so a caller
    // cannot count on a category column.
    if (!definitions.has_rows() || !kept.has_rows())
        return kept;

    const int id_column = definitions.column_index(QStringLiteral("id"));
    const int def_category = definitions.column_index(QStringLiteral("category"));
    const int def_frequency = definitions.column_index(QStringLiteral("frequency"));
    QHash<qint64, std::pair<QString, QString>> by_id;
    for (qsizetype row = 0; row < definitions.row_count(); ++row) {
        // A definition whose id is not a whole number cannot be matched and is passed over. When
        // two share an id the later one wins, because insert replaces the value.
        if (const auto id = cell_whole(definitions.cell(row, id_column)))
            by_id.insert(*id, {cell_text(definitions.cell(row, def_category)),
                               cell_text(definitions.cell(row, def_frequency))});
    }
    const int habit_column = kept.column_index(QStringLiteral("habit_id"));
    const int category = kept.add_column(QStringLiteral("category"));
    const int frequency = kept.add_column(QStringLiteral("frequency"));
    const QString other = QStringLiteral("Other");
    for (qsizetype row = 0; row < kept.row_count(); ++row) {
        const auto id = cell_whole(kept.cell(row, habit_column));
        // An unreadable habit_id takes the same path as an unknown one, so both new cells are
        // written for each kept row.
        const auto found = id ? by_id.constFind(*id) : by_id.constEnd();
        if (found == by_id.constEnd()) {
            kept.set_cell(row, category, other);
            kept.set_cell(row, frequency, QString());
        } else {
            kept.set_cell(row, category, found->first);
            kept.set_cell(row, frequency, found->second);
        }
    }
    return kept;
}

const QStringList& habit_range_names()
{
    static const QStringList names = {QStringLiteral("Last 7 Days"), QStringLiteral("Last 30 Days"),
                                      QStringLiteral("Last 90 Days"), QStringLiteral("All Time")};
    return names;
}

int habit_range_days(const QString& range)
{
    // Matched by position with habit_range_names(). A name added there needs a span here at the
    // same place, or the lookup reads the wrong entry or runs past the array.
    static const int spans[] = {7, 30, 90, 3650};
    const qsizetype index = habit_range_names().indexOf(range);
    return index >= 0 ? spans[index] : 30;
}

HabitCardFigures habit_card_figures(const HabitStatistics& stats, const QList<HabitRow>& rows, int active_habits)
{
    if (active_habits <= 0 || rows.isEmpty())
        return {stats.total_habits, stats.overall_completion_rate}; // nothing recorded in the range: the empty cards
    // Several records on one day count as one day. With 4 active habits, 5 such days and 12
    // completions the rate is 12 / 20 = 60%. Completions can exceed that product, such as 3 on a
    // single day with 2 active habits, hence the cap at 100.
    QSet<qint64> days;
    for (const HabitRow& row : rows)
        days.insert(row.date.toJulianDay());
    const double possible = double(active_habits) * double(days.size());
    const double rate = possible > 0 ? std::min(100.0, double(stats.total_completions) / possible * 100.0) : 0.0;
    return {active_habits, rate};
}

int active_habit_count(const Table& definitions)
{
    const int active = definitions.column_index(QStringLiteral("is_active"));
    const int name = definitions.column_index(QStringLiteral("name"));
    int count = 0;
    for (qsizetype row = 0; row < definitions.row_count(); ++row) {
        // A row without a name is not counted, whatever its flag says.
        if (name >= 0 && definitions.cell(row, name).is_missing())
            continue;
        const Cell flag = active >= 0 ? definitions.cell(row, active) : Cell();
        // Trimming and lower-casing let " TRUE " and "Yes" count as active; a text such as "0" or
        // "no" does not.
        const QString text = flag.is_missing() ? QString() : flag.to_display_text().trimmed().toLower();
        if (flag.is_missing() || text == u"true" || text == u"1" || text == u"yes")
            ++count;
    }
    return count;
}

} // namespace kestrova::habits::analytics

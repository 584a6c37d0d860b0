/*
 * Turns a table of to-do items into typed rows, counts those rows into statistics, and words the
 * statistics as advice. The table overloads only convert and pass on, so the counting rules live
 * in the overload that takes rows, and the advice reads nothing but the finished statistics.
 * Unreadable dates and hours become empty optionals, which the counting skips. Filtering is a
 * separate path that works on the table itself and compares status and priority through the same
 * text helper as the row conversion.
 */
#include "modules/todos/analytics/todo_analytics.h"

#include "core/base/date_parse.h"
#include "core/base/number_format.h"

#include <QHash>

#include <cmath>

namespace kestrova::todos::analytics {

namespace {

using tracker_charts::store_day;
QString text_of(const Cell& cell)
{
    return tracker_charts::trimmed_text(cell);
}



// A date-time cell or a store date text; nothing when unreadable.
std::optional<QDateTime> stamp_of(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value();
    if (cell.kind() == CellKind::Text)
        return parse_store_datetime(cell.text_value().trimmed());
    return std::nullopt;
}

// Takes the cell's number if it has one, otherwise parses its text: " 2.5 " gives 2.5 and "abc"
// gives nothing.
std::optional<double> hours_of(const Cell& cell)
{
    std::optional<double> value = cell.to_double();
    if (!value && cell.kind() == CellKind::Text) {
        bool ok = false;
        const double parsed = cell.text_value().trimmed().toDouble(&ok);
        if (ok)
            value = parsed;
    }
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// A percentage, so 3 of 4 gives 75. An empty whole gives 0 rather than a division by zero.
double share(int part, int whole)
{
    return whole > 0 ? double(part) / double(whole) * 100.0 : 0.0;
}

QString one_decimal(double value)
{
    return format_fixed(value, 1);
}

} // namespace

QList<TodoRow> todo_rows(const Table& items)
{
    // Columns are looked up once by name, before the loop, so their order in the table does not
    // matter.
    const int title = items.column_index(QStringLiteral("title"));
    const int status = items.column_index(QStringLiteral("status"));
    const int priority = items.column_index(QStringLiteral("priority"));
    const int category = items.column_index(QStringLiteral("category"));
    const int created = items.column_index(QStringLiteral("created_at"));
    const int completed = items.column_index(QStringLiteral("completed_at"));
    const int due = items.column_index(QStringLiteral("due_date"));
    const int estimated = items.column_index(QStringLiteral("estimated_hours"));
    const int actual = items.column_index(QStringLiteral("actual_hours"));
    QList<TodoRow> rows;
    rows.reserve(items.row_count());
    for (qsizetype row = 0; row < items.row_count(); ++row) {
        TodoRow r;
        r.title = text_of(items.cell(row, title));
        r.status = text_of(items.cell(row, status));
        r.priority = text_of(items.cell(row, priority));
        r.category = text_of(items.cell(row, category));
        r.created_at = stamp_of(items.cell(row, created));
        // Without a readable stamp the day stays empty, and the task is then left out of the
        // weekday counts but still counted elsewhere.
        if (r.created_at)
            r.created = r.created_at->date();
        r.completed_at = stamp_of(items.cell(row, completed));
        r.due = store_day(items.cell(row, due));
        r.estimated_hours = hours_of(items.cell(row, estimated));
        r.actual_hours = hours_of(items.cell(row, actual));
        rows.append(std::move(r));
    }
    return rows;
}

TodoStatistics calculate_todo_statistics(const Table& items, const QDate& today)
{
    return calculate_todo_statistics(todo_rows(items), today);
}

// Counts everything in one pass and derives the rates afterwards, when the totals are final. An
// empty list returns the default statistics.
TodoStatistics calculate_todo_statistics(const QList<TodoRow>& rows, const QDate& today)
{
    TodoStatistics stats;
    if (rows.isEmpty())
        return stats;
    double estimated_sum = 0;
    int estimated_count = 0;
    double ratio_sum = 0;
    int ratio_count = 0;
    // Maps a priority to its index in priority_completion, so lookup is quick while the list keeps
    // the order in which priorities first appear. An index stays valid when the list grows; a
    // pointer might not.
    QHash<QString, int> priority_slot;
    std::array<TaskCounts, 7> weekdays{};
    for (const TodoRow& row : rows) {
        ++stats.total_tasks;
        // Statuses are matched exactly. One outside these three, such as Cancelled, adds to the
        // total but not to the backlog.
        const bool completed = row.status == u"Completed";
        if (completed)
            ++stats.completed_tasks;
        else if (row.status == u"Pending")
            ++stats.pending_tasks;
        else if (row.status == u"In Progress")
            ++stats.in_progress_tasks;
        // The comparison is strict, so a task due today is not overdue yet, and one without a due
        // date is not counted.
        if (!completed && row.due && *row.due < today)
            ++stats.overdue_tasks;
        if (row.estimated_hours) {
            estimated_sum += *row.estimated_hours;
            ++estimated_count;
            // Both hours must be positive for a ratio. Each task weighs the same: 3 actual hours
            // for 2 estimated gives 1.5, and together with a task at 0.5 the average is 1.0.
            if (*row.estimated_hours > 0 && row.actual_hours && *row.actual_hours > 0) {
                ratio_sum += *row.actual_hours / *row.estimated_hours;
                ++ratio_count;
            }
        }
        auto found = priority_slot.constFind(row.priority);
        if (found == priority_slot.constEnd()) {
            // The size is read before the append, so it is the index the new entry is about to
            // get.
            found = priority_slot.insert(row.priority, int(stats.priority_completion.size()));
            stats.priority_completion.append({row.priority, {}});
        }
        TaskCounts& counts = stats.priority_completion[*found].second;
        ++counts.total;
        if (completed)
            ++counts.completed;
        if (row.created) {
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so subtracting 1 gives slots 0
            // to 6.
            TaskCounts& day = weekdays[size_t(row.created->dayOfWeek() - 1)];
            ++day.total;
            if (completed)
                ++day.completed;
        }
    }
    stats.current_backlog = stats.pending_tasks + stats.in_progress_tasks;
    stats.completion_rate = share(stats.completed_tasks, stats.total_tasks);
    stats.overdue_rate = share(stats.overdue_tasks, stats.total_tasks);
    stats.average_estimated_hours = estimated_count > 0 ? estimated_sum / estimated_count : 0.0;
    stats.estimation_accuracy_ratio = ratio_count > 0 ? ratio_sum / ratio_count : 1.0;
    for (auto& [name, counts] : stats.priority_completion)
        counts.completion_rate = share(counts.completed, counts.total);
    // Adds all seven days, including those without tasks, which get a rate of 0. The rate is
    // rounded to one decimal, so 1 of 3 becomes 33.3.
    for (size_t d = 0; d < 7; ++d) {
        TaskCounts counts = weekdays[d];
        counts.completion_rate = round_half_even(share(counts.completed, counts.total), 1);
        stats.weekday.append({weekday_names()[d], counts});
    }
    return stats;
}

QStringList get_todo_insights(const Table& items, const QDate& today)
{
    if (!items.has_rows())
        return {QStringLiteral("No to-do data available for analysis.")};
    return todo_insights_of(calculate_todo_statistics(items, today));
}

// Builds the messages in a fixed order. The completion message always appears when there are
// tasks; the others depend on their limits.
QStringList todo_insights_of(const TodoStatistics& stats)
{
    if (stats.total_tasks == 0)
        return {QStringLiteral("No to-do data available for analysis.")};
    QStringList insights;
    const double rate = stats.completion_rate;
    // The limits are inclusive and tested from the top down, so exactly 80 gets the first message
    // and exactly 60 the second.
    if (rate >= 80)
        insights << QStringLiteral("🎉 Excellent productivity! You have a %1% task completion rate.").arg(one_decimal(rate));
    else if (rate >= 60)
        insights << QStringLiteral("👍 Good progress with %1% completion rate. Keep it up!").arg(one_decimal(rate));
    else
        insights << QStringLiteral(
                        "📈 Your completion rate is %1%. Focus on completing more tasks to improve productivity.")
                        .arg(one_decimal(rate));

    // Exactly 20% still gets the milder message: 1 overdue task out of 5 does not trigger the
    // warning.
    if (stats.overdue_rate > 20)
        insights << QStringLiteral(
                        "⚠️ You have %1 overdue tasks (%2%). Consider reviewing your deadlines and priorities.")
                        .arg(stats.overdue_tasks)
                        .arg(one_decimal(stats.overdue_rate));
    else if (stats.overdue_rate > 0)
        insights << QStringLiteral("📅 You have %1 overdue tasks. Try to complete them soon!").arg(stats.overdue_tasks);

    auto priority_rate = [&](QStringView priority) {
        for (const auto& [name, counts] : stats.priority_completion)
            if (name == priority)
                return counts.completion_rate;
        return 0.0;
    };
    if (priority_rate(u"High") < 70 || priority_rate(u"Urgent") < 70)
        insights << QStringLiteral("🎯 Focus on completing high-priority and urgent tasks first to improve effectiveness.");

    if (!stats.weekday.isEmpty()) {
        qsizetype best = 0;
        // Only a strictly higher rate replaces the best day, so on a tie the earlier weekday wins.
        for (qsizetype i = 1; i < stats.weekday.size(); ++i)
            if (stats.weekday[i].second.completion_rate > stats.weekday[best].second.completion_rate)
                best = i;
        if (stats.weekday[best].second.completion_rate > 0)
            insights << QStringLiteral("📊 %1 is your most productive day with %2% completion rate.")
                            .arg(stats.weekday[best].first, one_decimal(stats.weekday[best].second.completion_rate));
    }

    // Ratios are actual over estimated hours, so above 1.2 means tasks took longer than planned.
    // From 0.8 to 1.2 nothing is said.
    if (stats.estimation_accuracy_ratio > 1.2)
        insights << QStringLiteral(
            "⏱️ You tend to underestimate task duration. Consider adding buffer time to your estimates.");
    else if (stats.estimation_accuracy_ratio < 0.8)
        insights << QStringLiteral(
            "⏱️ You tend to overestimate task duration. You might be more efficient than you think!");

    if (stats.current_backlog > 20)
        insights << QStringLiteral(
                        "📋 You have %1 tasks in your backlog. Consider breaking down large tasks or delegating some work.")
                        .arg(stats.current_backlog);
    return insights;
}

// Keeps the rows that match both choices. When both are the catch-all entries, the table is
// returned without looking at its rows.
Table filter_todos(const Table& items, const QString& status, const QString& priority)
{
    const bool any_status = status == u"All Tasks";
    const bool any_priority = priority == u"All Priorities";
    if (any_status && any_priority)
        return items;
    const int status_column = items.column_index(QStringLiteral("status"));
    const int priority_column = items.column_index(QStringLiteral("priority"));
    return items.filter([&](const Table& t, qsizetype row) {
        // A catch-all choice short-circuits its half of the test, so that column's cell is not
        // read.
        return (any_status || text_of(t.cell(row, status_column)) == status) &&
               (any_priority || text_of(t.cell(row, priority_column)) == priority);
    });
}

// The first entry must stay identical to the text filter_todos() compares with, or choosing it
// would match rows literally. The list is static, so the returned reference remains valid after
// the call.
const QStringList& todo_status_filters()
{
    static const QStringList names = {QStringLiteral("All Tasks"), QStringLiteral("Completed"),
                                      QStringLiteral("Pending"), QStringLiteral("In Progress"),
                                      QStringLiteral("Cancelled")};
    return names;
}

const QStringList& todo_priority_filters()
{
    static const QStringList names = {QStringLiteral("All Priorities"), QStringLiteral("Urgent"),
                                      QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")};
    return names;
}

} // namespace kestrova::todos::analytics

#pragma once

// Habit analytics and figures. Uses the habit models and the shared tracker charts.

#include "core/table/table.h"
#include "modules/trackers/charts/tracker_cells.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// Figures and written insights of the habit dashboard: pure functions over
// a table of habit records, no widgets, no files.
namespace kestrova::habits::analytics {

struct CompletionCounts {
    int total = 0;
    int completed = 0;
    double completion_rate = 0.0;
};

struct HabitStreak {
    int current_streak = 0;
    int best_streak = 0;
};

struct HabitPerformance {
    QString habit_name;
    double completion_rate = 0.0;
    double consistency = 0.0;
    double performance_score = 0.0;
};

using tracker_charts::weekday_names; // Monday first

struct HabitStatistics {
    int total_records = 0;
    int total_habits = 0;
    int total_completions = 0;
    double overall_completion_rate = 0.0;
    CompletionCounts today;     // records dated today
    CompletionCounts this_week; // records of Monday to Sunday of the current week
    // Per habit name in first-seen order; empty when there are no records.
    QList<std::pair<QString, HabitStreak>> habit_streaks;
    int overall_current_streak = 0;
    int overall_best_streak = 0;
    // Present only when the records carry a category column; first-seen order.
    std::optional<QList<std::pair<QString, CompletionCounts>>> categories;
    // Monday to Sunday; empty when there are no records.
    QList<std::pair<QString, CompletionCounts>> weekday;
    QList<HabitPerformance> habit_performance; // best first
};

// One record as the figures read it.
struct HabitRow {
    QDate date;
    QString habit_name;
    bool completed = false;
    QString category;  // empty when the table has no category column
    QString frequency; // empty when the table has no frequency column
};

// The rows of a records table whose date can be read; `unreadable` counts the others.
QList<HabitRow> habit_rows(const Table& records, int* unreadable = nullptr);

// Streaks of one habit's records in date order: the best run of completed
// records, and the completed records counted back from the newest of its
// last 30 (so at most 30). A run counts records, not calendar days.
HabitStreak streak_of(const QList<bool>& completed_in_date_order);

HabitStatistics calculate_habit_statistics(const Table& records, const QDate& today);
HabitStatistics calculate_habit_statistics(const QList<HabitRow>& rows, bool has_category, const QDate& today);

// The dashboard's "Total Habits" and "Completion Rate" cards measured against
// the habits the user tracks: a habit that was never ticked has no record, so
// the figures of the records alone count only the habits once touched and
// read near 100 %. With `active_habits` above zero, Total Habits is that
// number and the rate is the completed records over every active habit on
// each day that has records (at most 100 %); otherwise (or with no records)
// the records' figures.
struct HabitCardFigures {
    int total_habits = 0;
    double completion_rate = 0.0;
};
HabitCardFigures habit_card_figures(const HabitStatistics& stats, const QList<HabitRow>& rows, int active_habits);
// The active habits of a definitions table (`is_active` true or missing).
int active_habit_count(const Table& definitions);

QStringList get_habit_insights(const Table& records, const QDate& today);
QStringList habit_insights_of(const HabitStatistics& stats);

// The dashboard's range: the records of today and the `span_days` - 1 days
// before it, each given the category of its habit definition ("Other" when
// none matches) when definitions exist. Records whose date cannot be read
// are left out and counted in `unreadable`.
Table records_in_range(const Table& records, const Table& definitions, int span_days, const QDate& today,
                       int* unreadable = nullptr);

// The range list of the dashboard and its spans in days; a text outside it counts as 30.
const QStringList& habit_range_names();
int habit_range_days(const QString& range);

} // namespace kestrova::habits::analytics

#pragma once

// To-do analytics and figures. Uses the shared tracker charts.

#include "core/table/table.h"
#include "modules/trackers/charts/tracker_cells.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// Figures and written insights of the to-do dashboard: pure functions over
// a table of to-do items, no widgets, no files.
namespace kestrova::todos::analytics {

struct TaskCounts {
    int total = 0;
    int completed = 0;
    double completion_rate = 0.0;
};

// One item as the figures read it.
struct TodoRow {
    QString title;
    QString status;
    QString priority;
    QString category;
    std::optional<QDate> created;  // day of created_at, when readable
    std::optional<QDateTime> created_at;   // wall-clock value, when readable
    std::optional<QDateTime> completed_at; // wall-clock value, when readable
    std::optional<QDate> due;      // day of due_date, when readable
    std::optional<double> estimated_hours;
    std::optional<double> actual_hours;
};

QList<TodoRow> todo_rows(const Table& items);

struct TodoStatistics {
    int total_tasks = 0;
    int completed_tasks = 0;
    int pending_tasks = 0;
    int in_progress_tasks = 0;
    double completion_rate = 0.0;
    int overdue_tasks = 0;
    double overdue_rate = 0.0;
    double average_estimated_hours = 0.0;
    double estimation_accuracy_ratio = 1.0;
    QList<std::pair<QString, TaskCounts>> priority_completion; // priorities present, first-seen order
    QList<std::pair<QString, TaskCounts>> weekday;             // Monday to Sunday by created_at; empty for no items
    int current_backlog = 0;                                   // Pending or In Progress
};

TodoStatistics calculate_todo_statistics(const Table& items, const QDate& today);
TodoStatistics calculate_todo_statistics(const QList<TodoRow>& rows, const QDate& today);

QStringList get_todo_insights(const Table& items, const QDate& today);
QStringList todo_insights_of(const TodoStatistics& stats);

// The items passing the two filters of the dashboard ("All Tasks" and "All Priorities" pass everything).
Table filter_todos(const Table& items, const QString& status, const QString& priority);

const QStringList& todo_status_filters();
const QStringList& todo_priority_filters();

using tracker_charts::weekday_names; // Monday first

} // namespace kestrova::todos::analytics

#pragma once

#include "core/store/data_manager.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrova::todos {

// The local wall-clock time; tests hand in a clock of their own.
using Clock = std::function<QDateTime()>;
QDateTime system_now();

namespace values {
QStringList priorities(); // "Low", "Medium", "High", "Urgent"
QStringList statuses();   // "Pending", "In Progress", "Completed", "Cancelled"
QStringList categories(); // "Personal" ... "Other"
} // namespace values

inline const QString kCompleted = QStringLiteral("Completed");
inline const QString kPending = QStringLiteral("Pending");
inline const QString kInProgress = QStringLiteral("In Progress");
inline const QString kCancelled = QStringLiteral("Cancelled");

// The 15 columns of todo_items.csv, in file order.
QStringList todo_columns();

// Stamps are wall-clock values written as "%Y-%m-%d %H:%M:%S".
QString format_stamp(const QDateTime& stamp);
// Strict "%Y-%m-%d %H:%M:%S"; an invalid value when the text is in any other form.
QDateTime parse_stamp(const QString& text);

struct TodoItem {
    std::optional<qint64> id;
    QString title;
    QString description;
    QString category = QStringLiteral("Personal");
    QString priority = QStringLiteral("Medium");
    QString status = QStringLiteral("Pending");
    QDate due_date;            // invalid: none
    QDateTime created_at;
    QDateTime updated_at;
    QDateTime completed_at;    // invalid: none
    double estimated_hours = 0.0;
    double actual_hours = 0.0;
    QString tags;
    QString notes;
    QString google_task_id;    // empty: never linked

    // The construction steps: a missing created_at and updated_at become now.
    static TodoItem make(const Clock& clock);

    void mark_completed(const QDateTime& now);
    bool is_overdue(const QDate& today) const;
    bool is_calendar_entry() const { return google_task_id.startsWith(QStringLiteral("cal_")); }
    QStringList validate() const;

    RowData to_dict() const;
    // One row of the file; values that are missing, empty or "nan" take the defaults.
    static TodoItem from_dict(const Table& table, qsizetype row, const Clock& clock);
};

// A due date as the file may hold it: a date-time cell, or text read as
// "%Y-%m-%d" (a date with a time of day is accepted, as the store writes it).
QDate due_date_of(const Cell& cell);
// A created_at or completed_at cell: a date-time cell, or strict stamp text.
QDateTime stamp_of(const Cell& cell);

} // namespace kestrova::todos

#include "modules/todos/models/todo_item.h"

#include "core/base/date_parse.h"

#include <cmath>

namespace kestrova::todos {

QDateTime system_now()
{
    // Milliseconds are dropped because format_stamp() writes none; with them, a time held in
    // memory would differ from the same time read back from the file.
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

namespace values {
QStringList priorities()
{
    return {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"), QStringLiteral("Urgent")};
}
QStringList statuses()
{
    return {kPending, kInProgress, kCompleted, kCancelled};
}
QStringList categories()
{
    return {QStringLiteral("Personal"), QStringLiteral("Work"),     QStringLiteral("Study"),
            QStringLiteral("Health"),   QStringLiteral("Finance"),  QStringLiteral("Shopping"),
            QStringLiteral("Projects"), QStringLiteral("Other")};
}
} // namespace values

QStringList todo_columns()
{
    return {QStringLiteral("id"),           QStringLiteral("title"),           QStringLiteral("description"),
            QStringLiteral("category"),     QStringLiteral("priority"),        QStringLiteral("status"),
            QStringLiteral("due_date"),     QStringLiteral("created_at"),      QStringLiteral("updated_at"),
            QStringLiteral("completed_at"), QStringLiteral("estimated_hours"), QStringLiteral("actual_hours"),
            QStringLiteral("tags"),         QStringLiteral("notes"),           QStringLiteral("google_task_id")};
}

QString format_stamp(const QDateTime& stamp)
{
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parse_stamp(const QString& text)
{
    // The length and the space at index 10 admit only the full form: "2024-03-05 09:07:01" has 19
    // characters and goes on to the store parser, while "2024-03-05" is refused here.
    if (text.size() != 19 || text.at(10) != u' ')
        return {};
    const auto parsed = parse_store_datetime(text);
    return parsed ? QDateTime(parsed->date(), parsed->time()) : QDateTime();
}

namespace {

// Rebuilds the value from its date and clock time alone, so any time zone it carried is dropped
// without shifting the hour.
QDateTime wall_clock(const QDateTime& value)
{
    return QDateTime(value.date(), value.time());
}

// Missing, empty, not-a-number and "nan" all stand for no value.
bool is_blank(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing:
        return true;
    case CellKind::Float:
        return std::isnan(cell.float_value());
    case CellKind::Text: {
        const QString text = cell.text_value().trimmed();
        return text.isEmpty() || text.compare(QStringLiteral("nan"), Qt::CaseInsensitive) == 0;
    }
    case CellKind::DateTime:
        return !cell.datetime_value().isValid();
    // Kinds not listed above are not blank, and among floats only NaN is, so a stored number 0
    // counts as a value.
    default:
        return false;
    }
}

QString text_of(const Table& table, qsizetype row, const QString& column)
{
    const Cell cell = table.cell(row, column);
    return is_blank(cell) ? QString() : cell.to_display_text();
}

// Gives 0.0 for blank cells, for text that is no number and for NaN. Negative hours pass through,
// for validate() to report.
double hours_of(const Table& table, qsizetype row, const QString& column)
{
    const Cell cell = table.cell(row, column);
    if (is_blank(cell))
        return 0.0;
    const auto value = cell.to_double();
    return value && !std::isnan(*value) ? *value : 0.0;
}

QVariant optional_text(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant optional_stamp(const QDateTime& stamp)
{
    return stamp.isValid() ? QVariant(format_stamp(stamp)) : QVariant();
}

} // namespace

QDate due_date_of(const Cell& cell)
{
    if (is_blank(cell))
        return {};
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().date();
    // Unlike stamp_of(), this skips the strict form check, since a due date may come with or
    // without a time of day. Only the date is kept: "2024-03-05 14:30:00" gives 2024-03-05.
    // Unreadable text gives an invalid date, which means no due date.
    const auto parsed = parse_store_datetime(cell.to_display_text().trimmed());
    return parsed ? parsed->date() : QDate();
}

QDateTime stamp_of(const Cell& cell)
{
    if (is_blank(cell))
        return {};
    if (cell.kind() == CellKind::DateTime)
        return wall_clock(cell.datetime_value());
    return parse_stamp(cell.to_display_text().trimmed());
}

TodoItem TodoItem::make(const Clock& clock)
{
    TodoItem item;
    // The clock is read once and the result copied, so a new task has identical created and
    // updated stamps even if a second passes in between.
    item.created_at = clock();
    item.updated_at = item.created_at;
    return item;
}

void TodoItem::mark_completed(const QDateTime& now)
{
    status = kCompleted;
    completed_at = now;
    updated_at = now;
}

bool TodoItem::is_overdue(const QDate& today) const
{
    // The comparison is strict: a task due on 10 March is not overdue on 10 March, but is on 11
    // March.
    return due_date.isValid() && status != kCompleted && due_date < today;
}

// Gathers the problems rather than stopping at the first; an empty list means the item passed. The
// list checks match exactly, so "high" is refused where "High" passes.
QStringList TodoItem::validate() const
{
    QStringList messages;
    if (title.trimmed().isEmpty())
        messages << QStringLiteral("Title is required");
    if (!values::priorities().contains(priority))
        messages << QStringLiteral("Invalid priority: ") + priority;
    if (!values::statuses().contains(status))
        messages << QStringLiteral("Invalid status: ") + status;
    if (!values::categories().contains(category))
        messages << QStringLiteral("Invalid category: ") + category;
    if (estimated_hours < 0)
        messages << QStringLiteral("Estimated hours cannot be negative");
    if (actual_hours < 0)
        messages << QStringLiteral("Actual hours cannot be negative");
    return messages;
}

RowData TodoItem::to_dict() const
{
    // An unset id, date, stamp or Google id goes out as null, while the other empty texts stay
    // empty strings. from_dict() treats both as blank.
    return {
        {QStringLiteral("id"), id ? QVariant(qlonglong(*id)) : QVariant()},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("category"), category},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("status"), status},
        {QStringLiteral("due_date"),
         due_date.isValid() ? QVariant(due_date.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant()},
        {QStringLiteral("created_at"), optional_stamp(created_at)},
        {QStringLiteral("updated_at"), optional_stamp(updated_at)},
        {QStringLiteral("completed_at"), optional_stamp(completed_at)},
        {QStringLiteral("estimated_hours"), estimated_hours},
        {QStringLiteral("actual_hours"), actual_hours},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("google_task_id"), optional_text(google_task_id)},
    };
}

TodoItem TodoItem::from_dict(const Table& table, qsizetype row, const Clock& clock)
{
    TodoItem item;
    const Cell id = table.cell(row, QStringLiteral("id"));
    if (!is_blank(id))
        if (const auto value = id.to_int())
            item.id = *value;
    item.title = text_of(table, row, QStringLiteral("title"));
    item.description = text_of(table, row, QStringLiteral("description"));
    item.category = text_of(table, row, QStringLiteral("category"));
    item.priority = text_of(table, row, QStringLiteral("priority"));
    item.status = text_of(table, row, QStringLiteral("status"));
    item.due_date = due_date_of(table.cell(row, QStringLiteral("due_date")));
    item.created_at = stamp_of(table.cell(row, QStringLiteral("created_at")));
    item.updated_at = stamp_of(table.cell(row, QStringLiteral("updated_at")));
    item.completed_at = stamp_of(table.cell(row, QStringLiteral("completed_at")));
    item.estimated_hours = hours_of(table, row, QStringLiteral("estimated_hours"));
    item.actual_hours = hours_of(table, row, QStringLiteral("actual_hours"));
    item.tags = text_of(table, row, QStringLiteral("tags"));
    item.notes = text_of(table, row, QStringLiteral("notes"));
    item.google_task_id = text_of(table, row, QStringLiteral("google_task_id"));
    // These defaults must stay among the lists in values, or a row with blank cells would fail
    // validate().
    if (item.title.isEmpty())
        item.title = QStringLiteral("Untitled");
    if (item.category.isEmpty())
        item.category = QStringLiteral("Personal");
    if (item.priority.isEmpty())
        item.priority = QStringLiteral("Medium");
    if (item.status.isEmpty())
        item.status = kPending;
    // The stored updated_at is kept (a missing one becomes now): the sync
    // compares it with Google's edit time, so it must survive a read.
    if (!item.created_at.isValid())
        item.created_at = clock();
    // A stamp that is not in the strict form is invalid too, so it also becomes the current time.
    // completed_at gets no default, since an invalid value there means none.
    if (!item.updated_at.isValid())
        item.updated_at = clock();
    return item;
}

} // namespace kestrova::todos

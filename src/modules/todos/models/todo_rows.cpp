#include "modules/todos/models/todo_rows.h"

#include "modules/todos/models/todo_item.h"

namespace kestrova::todos {

namespace {

QString text_at(const Table& table, qsizetype row, int column, const QString& fallback)
{
    const Cell cell = table.cell(row, column);
    if (cell.kind() == CellKind::Text) {
        const QString& text = cell.text_value();
        return text.isEmpty() || text.compare(QStringLiteral("nan"), Qt::CaseInsensitive) == 0 ? fallback : text;
    }
    const QString text = cell.to_display_text();
    return text.isEmpty() ? fallback : text;
}

} // namespace

bool TaskKey::is_overdue(const QDate& today) const
{
    return due.isValid() && status != kCompleted && due < today;
}

QList<TaskKey> task_keys(const Table& table)
{
    // Column positions are looked up once here, so the loop reads cells by index instead of
    // searching for names on each row.
    const int status = table.column_index(QStringLiteral("status"));
    const int priority = table.column_index(QStringLiteral("priority"));
    const int category = table.column_index(QStringLiteral("category"));
    const int due = table.column_index(QStringLiteral("due_date"));
    QList<TaskKey> keys;
    keys.reserve(table.row_count());
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        TaskKey key;
        // The row number is the way back to the full task, so a key is valid only with the table
        // it was built from.
        key.row = row;
        key.status = text_at(table, row, status, kPending);
        key.priority = text_at(table, row, priority, QStringLiteral("Medium"));
        key.category = text_at(table, row, category, QStringLiteral("Personal"));
        key.due = due_date_of(table.cell(row, due));
        keys << key;
    }
    return keys;
}

} // namespace kestrova::todos

#include "modules/todos/models/google_import.h"

#include "core/store/data_manager.h"
#include "modules/todos/models/google_task_convert.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcGoogleImport, "src.trackers.todo_tracker.GoogleImport")

namespace {

const QString kModule = QStringLiteral("todos");
const QString kFile = QStringLiteral("todo_items.csv");

// The local task with Google's fields; nothing when they are already the same.
std::optional<TodoItem> with_google_edit(const TodoItem& local, const TodoItem& remote, const QDateTime& now)
{
    // Starting from a copy of the local task keeps the fields Google does not know; only the five
    // assigned below can change.
    TodoItem merged = local;
    merged.title = remote.title;
    merged.description = remote.description;
    merged.status = remote.status;
    merged.due_date = remote.due_date;
    // A reopened task loses its completion time, so that status and completed_at do not contradict
    // each other.
    merged.completed_at = remote.status == kCompleted ? remote.completed_at : QDateTime();
    if (merged.title == local.title && merged.description == local.description && merged.status == local.status
        && merged.due_date == local.due_date && merged.completed_at == local.completed_at)
        return std::nullopt;
    // Stamped with the time of the import, not Google's: on the next import the same Google edit
    // is then older than updated_at and is skipped. The stamp comes after the comparison, which
    // would otherwise find a change each time.
    merged.updated_at = now;
    if (!merged.validate().isEmpty())
        return std::nullopt;
    return merged;
}

} // namespace

GoogleImportOutcome import_google_tasks(DataManager& store, const QList<QJsonObject>& tasks, bool newer_wins,
                                        const Clock& clock)
{
    GoogleImportOutcome outcome;
    // Held from the read to the write: a sync landing between them would be overwritten.
    const DataManager::StoreLock lock(store);
    const Table table = store.read_csv(kModule, kFile, todo_columns());
    if (const QString failure = store.read_failure(kModule, kFile); !failure.isEmpty()) {
        outcome.error = failure;
        return outcome;
    }
    const int google_column = table.column_index(QStringLiteral("google_task_id"));
    // Maps a Google id to its row. If two rows carry the same id, the first one is the linked one
    // and later ones are left untouched.
    QHash<QString, qsizetype> linked;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const Cell cell = table.cell(row, google_column);
        if (!cell.is_missing() && !cell.to_display_text().isEmpty() && !linked.contains(cell.to_display_text()))
            linked.insert(cell.to_display_text(), row);
    }
    QList<DataManager::RowUpdate> updates;
    QList<RowData> appends;
    QSet<QString> added;
    for (const QJsonObject& task : tasks) {
        std::optional<TodoItem> remote = incoming_task(task, clock);
        if (!remote) {
            qCWarning(lcGoogleImport).noquote() << QStringLiteral("Error converting Google Task: no id");
            continue;
        }
        if (const auto found = linked.constFind(remote->google_task_id); found != linked.constEnd()) {
            if (!newer_wins)
                continue;
            const TodoItem local = TodoItem::from_dict(table, *found, clock);
            // Both times are compared in UTC and a tie keeps the local task. With Google's edit at
            // 10:05 UTC and a local one at 12:00 on a UTC+2 machine, which is 10:00 UTC, Google
            // wins.
            const QDateTime google_time = google_updated(task);
            if (!local.id || !google_time.isValid() || google_time <= local_to_utc(local.updated_at))
                continue;
            if (const auto merged = with_google_edit(local, *remote, clock()))
                updates.append({QVariant(qlonglong(*local.id)), merged->to_dict()});
            continue;
        }
        if (added.contains(remote->google_task_id))
            continue; // listed twice (in two lists): one task
        if (const QStringList messages = remote->validate(); !messages.isEmpty()) {
            outcome.refused.append(messages.join(QStringLiteral(", ")));
            continue;
        }
        if (!remote->created_at.isValid())
            remote->created_at = clock();
        // A new task without an edit time counts as last edited when it was created.
        if (!remote->updated_at.isValid())
            remote->updated_at = remote->created_at;
        added.insert(remote->google_task_id);
        appends.append(remote->to_dict());
    }
    // Refused as an add of the page would be: on the store's one error channel.
    for (const QString& refused : std::as_const(outcome.refused))
        emit store.error_occurred(QStringLiteral("Validation errors: ") + refused);
    outcome.error = store.apply_rows(kModule, kFile, updates, appends, todo_columns());
    // The counts stay 0 when the write fails, so the outcome never reports rows that were not
    // stored.
    if (outcome.error.isEmpty()) {
        outcome.added = int(appends.size());
        outcome.updated = int(updates.size());
    }
    return outcome;
}

} // namespace kestrova::todos

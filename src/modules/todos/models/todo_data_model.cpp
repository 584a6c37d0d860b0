/*
 * Keeps the to-do list in a CSV table and mirrors it to Google Tasks. Local edits are validated
 * and written first on the caller's thread; if the Google link is available, a job is then queued
 * on its worker, and the outcome comes back as a queued call on the model's thread. Imports and
 * exports take the same path and report through a GoogleJob, which carries the cancel flag. Steps
 * that read and then write hold the store lock, as the import changes the file from the worker.
 * The google_task_id column ties a row to its Google task; empty means not linked.
 */
#include "modules/todos/models/todo_data_model.h"

#include "core/store/data_manager.h"
#include "modules/todos/models/google_import.h"
#include "modules/todos/models/google_task_convert.h"

#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcTodoModel, "src.trackers.todo_tracker.TodoDataModel")

namespace {

const QString kModule = QStringLiteral("todos");
const QString kFile = QStringLiteral("todo_items.csv");

// Worker side: the tasks of the default list, or of every list.
QList<QJsonObject> fetch_remote(GoogleTasksApi& api, bool all_lists, QString* error)
{
    QList<QJsonObject> tasks;
    QStringList list_ids{QStringLiteral("@default")};
    if (all_lists) {
        const ApiResult<QJsonArray> lists = api.task_lists();
        if (!lists.ok()) {
            *error = lists.error;
            return {};
        }
        // The ids Google lists take the place of the default alias, so the default list is not
        // fetched twice.
        list_ids.clear();
        qCInfo(lcTodoModel).noquote() << QStringLiteral("Found %1 task lists").arg(lists.value->size());
        for (const QJsonValue& list : *lists.value)
            list_ids << list.toObject().value(u"id").toString();
    }
    for (const QString& list_id : list_ids) {
        const ApiResult<QJsonArray> page = api.tasks(list_id);
        if (!page.ok()) {
            // In the single-list case this failure is the result. With all lists, the failing one
            // is passed over and error stays empty.
            if (!all_lists)
                *error = page.error;
            continue; // one list failing leaves the others
        }
        for (const QJsonValue& task : *page.value)
            tasks << task.toObject();
    }
    return tasks;
}

struct PushOutcome {
    QString result; // "created", "updated" or "failed"
    // Filled only for a created task; the caller must store it in the row, or the next push would
    // insert the task again.
    QString new_id;
};

// Worker side: sends one local task. A linked task gets only the fields that
// differ from Google's copy, and none when Google's edit is the newer one.
PushOutcome push(GoogleTasksApi& api, const TodoItem& item)
{
    const QJsonObject wanted = outgoing_task(item);
    if (item.google_task_id.isEmpty()) {
        const ApiResult<QString> created = api.insert_task(wanted);
        return created.ok() ? PushOutcome{QStringLiteral("created"), *created.value} : PushOutcome{QStringLiteral("failed"), {}};
    }
    const ApiResult<QJsonObject> current = api.get_task(item.google_task_id);
    if (!current.ok())
        return {QStringLiteral("failed"), {}};
    const QDateTime remote = google_updated(*current.value);
    // Both times are compared in UTC. With Google's copy stamped 10:00 and the local edit 09:55,
    // nothing is sent and the result is still "updated". Equal times count as not newer, so local
    // changes go out.
    if (remote.isValid() && remote > local_to_utc(item.updated_at)) {
        qCInfo(lcTodoModel).noquote() << QStringLiteral("Kept the newer Google edit of task ") + item.google_task_id;
        return {QStringLiteral("updated"), {}};
    }
    const QJsonObject changes = changed_fields(wanted, *current.value);
    if (changes.isEmpty())
        return {QStringLiteral("updated"), {}};
    return {api.patch_task(item.google_task_id, changes).ok() ? QStringLiteral("updated") : QStringLiteral("failed"), {}};
}

} // namespace

void GoogleJob::finish(const QVariantMap& result)
{
    // Later calls do nothing, so finished is emitted at most once. The job deletes itself
    // afterwards, which is why its holders keep a QPointer.
    if (done_)
        return;
    done_ = true;
    emit finished(result);
    deleteLater();
}

TodoDataModel::TodoDataModel(DataManager* data_manager, GoogleTasksOptions google, Clock clock, QObject* parent)
    : QObject(parent)
    , data_manager_(data_manager)
    , clock_(clock ? std::move(clock) : Clock(system_now))
{
    try {
        link_ = new GoogleTasksIntegration(data_manager_->data_dir(), std::move(google), this);
        const QVariantMap status = link_->get_auth_status();
        if (link_->is_available())
            qCInfo(lcTodoModel).noquote() << QStringLiteral("✅ Google Tasks integration connected");
        else if (status.value(QStringLiteral("credentials_exist")).toBool())
            qCInfo(lcTodoModel).noquote() << QStringLiteral("⚠️ Google Tasks token present but not connected");
        else
            qCInfo(lcTodoModel).noquote()
                << QStringLiteral("ℹ️ Google Tasks available - manual authentication required");
    } catch (const std::exception& error) {
        qCWarning(lcTodoModel).noquote() << QStringLiteral("⚠️ Google Tasks integration failed: ")
                                                + QString::fromLocal8Bit(error.what());
        link_ = nullptr;
    }
    // The import of new Google tasks runs after construction, off this thread.
    if (is_google_tasks_available())
        run_import(new GoogleJob(this), false, [](int added) {
            qCInfo(lcTodoModel).noquote() << QStringLiteral("Imported %1 new tasks from Google Tasks").arg(added);
        });
    // Runs at once and does not wait for the queued import. Updates and deletes address rows by
    // id, so each row needs a usable one.
    cleanup_invalid_ids();
}

TodoDataModel::~TodoDataModel() = default;

Table TodoDataModel::get_all_todos() const
{
    Table table = data_manager_->read_csv(kModule, kFile, todo_columns());
    // Lookups by column name need the columns to exist, so a table without columns is replaced by
    // an empty one that has them.
    if (table.column_count() == 0)
        return Table(todo_columns());
    return table;
}

void TodoDataModel::report_validation(const QStringList& messages) const
{
    emit data_manager_->error_occurred(QStringLiteral("Validation errors: ") + messages.join(QStringLiteral(", ")));
}

bool TodoDataModel::add_todo(TodoItem todo)
{
    const QStringList messages = todo.validate();
    if (!messages.isEmpty()) {
        report_validation(messages);
        return false;
    }
    // A new item without stamps gets the same time in both fields; stamps the caller has set are
    // kept.
    if (!todo.created_at.isValid())
        todo.created_at = clock_();
    if (!todo.updated_at.isValid())
        todo.updated_at = todo.created_at;
    // The new row's id is read back under the same lock as the append.
    const DataManager::StoreLock lock(*data_manager_);
    if (!data_manager_->append_row(kModule, kFile, todo.to_dict(), todo_columns()))
        return false;
    if (is_google_tasks_available() && todo.google_task_id.isEmpty()) {
        const Table table = get_all_todos();
        const auto id = table.cell(table.row_count() - 1, QStringLiteral("id")).to_int();
        if (id)
            queue_create(*id, todo);
    }
    return true;
}

bool TodoDataModel::update_todo(qint64 todo_id, TodoItem todo)
{
    const QStringList messages = todo.validate();
    if (!messages.isEmpty()) {
        report_validation(messages);
        return false;
    }
    todo.id = todo_id;
    todo.updated_at = clock_();
    // The first completion time is kept: saving a task that already carries one does not move it.
    if (todo.status == kCompleted && !todo.completed_at.isValid())
        todo.completed_at = todo.updated_at;
    if (!data_manager_->update_row(kModule, kFile, todo_id, todo.to_dict()))
        return false;
    if (is_google_tasks_available()) {
        // A row still without a link is offered to Google again on each edit, which also covers a
        // creation that failed earlier.
        if (todo.google_task_id.isEmpty())
            queue_create(todo_id, todo);
        else
            queue_push(todo);
    }
    return true;
}

bool TodoDataModel::set_completed(qint64 todo_id, bool completed)
{
    const DataManager::StoreLock lock(*data_manager_);
    std::optional<TodoItem> todo = get_todo_by_id(todo_id);
    if (!todo)
        return false;
    const QDateTime now = clock_();
    if (completed) {
        todo->mark_completed(now);
    } else {
        todo->status = kPending;
        todo->completed_at = {};
        todo->updated_at = now;
    }
    // Only these three columns are passed on, so the rest of the row is not rewritten from this
    // copy. Reopening passes a null completed_at.
    const RowData change{{QStringLiteral("status"), todo->status},
                         {QStringLiteral("completed_at"),
                          todo->completed_at.isValid() ? QVariant(format_stamp(todo->completed_at)) : QVariant()},
                         {QStringLiteral("updated_at"), format_stamp(now)}};
    if (!data_manager_->update_row(kModule, kFile, todo_id, change))
        return false;
    // An unlinked task stays local here; update_todo or an export offers it to Google.
    if (is_google_tasks_available() && !todo->google_task_id.isEmpty())
        queue_push(*todo);
    return true;
}

bool TodoDataModel::delete_todo(qint64 todo_id)
{
    const DataManager::StoreLock lock(*data_manager_);
    const std::optional<TodoItem> todo = get_todo_by_id(todo_id);
    if (!todo) {
        qCWarning(lcTodoModel).noquote() << QStringLiteral("Todo with ID %1 not found").arg(todo_id);
        return false;
    }
    if (!data_manager_->delete_row(kModule, kFile, todo_id))
        return false;
    if (is_google_tasks_available() && !todo->google_task_id.isEmpty()) {
        // The id is taken from the copy read earlier, because the row that held it is gone by now.
        const QString google_id = todo->google_task_id;
        link_->enqueue([this, google_id](GoogleTasksApi& api) {
            api.delete_task(google_id);
            // The signal says that the attempt is over, not that Google accepted it; the local row
            // is gone either way.
            QMetaObject::invokeMethod(this, [this] { emit google_write_done(); }, Qt::QueuedConnection);
        });
    }
    return true;
}

std::optional<TodoItem> TodoDataModel::get_todo_by_id(qint64 todo_id) const
{
    const Table table = get_all_todos();
    const int id_column = table.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        // Compared as floating-point numbers, so a cell that reads as 5.0 matches id 5. Cells that
        // give no number are skipped, and the first match wins.
        const auto id = table.cell(row, id_column).to_double();
        if (id && *id == double(todo_id))
            return TodoItem::from_dict(table, row, clock_);
    }
    return std::nullopt;
}

int TodoDataModel::cleanup_invalid_ids()
{
    const DataManager::StoreLock lock(*data_manager_);
    Table table = get_all_todos();
    if (!table.has_rows())
        return 0;
    const int id_column = table.column_index(QStringLiteral("id"));
    std::vector<qsizetype> invalid;
    // The first pass must see the whole table before an id is given out, since a later row may
    // hold a higher one. Ids 3, blank, 7 and "x" become 3, 8, 7 and 9; with no valid id at all,
    // numbering starts at 1. Duplicate ids are left as they are.
    qint64 highest = 0;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto id = table.cell(row, id_column).to_int();
        const Cell cell = table.cell(row, id_column);
        if (cell.is_missing() || (cell.kind() == CellKind::Text && cell.text_value().trimmed().isEmpty()) || !id)
            invalid.push_back(row);
        else
            highest = qMax(highest, *id);
    }
    if (invalid.empty()) {
        qCInfo(lcTodoModel).noquote() << QStringLiteral("No invalid IDs found - data is clean");
        return 0;
    }
    for (qsizetype row : invalid)
        table.set_cell(row, id_column, Cell(std::int64_t(++highest)));
    data_manager_->write_csv(kModule, kFile, table);
    qCInfo(lcTodoModel).noquote() << QStringLiteral("✅ Fixed %1 todos with invalid IDs").arg(invalid.size());
    return int(invalid.size());
}

QVariantMap TodoDataModel::get_statistics() const
{
    return statistics_of(get_all_todos(), clock_().date());
}

QList<TodoItem> items_of(const Table& table, const Clock& clock)
{
    QList<TodoItem> items;
    items.reserve(table.row_count());
    for (qsizetype row = 0; row < table.row_count(); ++row)
        items << TodoItem::from_dict(table, row, clock);
    return items;
}

QVariantMap statistics_of(const Table& table, const QDate& today)
{
    int completed = 0, pending = 0, in_progress = 0, overdue = 0;
    QVariantMap by_priority, by_category;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const QString status = table.cell(row, QStringLiteral("status")).to_display_text();
        // Each comparison adds 0 or 1. A status outside these three counts only in the total and,
        // once its due date has passed, as overdue.
        completed += status == kCompleted;
        pending += status == kPending;
        in_progress += status == kInProgress;
        const QDate due = due_date_of(table.cell(row, QStringLiteral("due_date")));
        // Strictly before today: on 10 May an open task due on the 9th is overdue, one due on the
        // 10th is not.
        overdue += due.isValid() && due < today && status != kCompleted;
        const QString priority = table.cell(row, QStringLiteral("priority")).to_display_text();
        by_priority[priority] = by_priority.value(priority).toInt() + 1;
        const QString category = table.cell(row, QStringLiteral("category")).to_display_text();
        by_category[category] = by_category.value(category).toInt() + 1;
    }
    const qsizetype total = table.row_count();
    // The rate is a percentage: 3 completed of 8 gives 37.5. An empty table gives 0.0 instead of a
    // division by zero.
    return {{QStringLiteral("total_todos"), qlonglong(total)},
            {QStringLiteral("completed"), completed},
            {QStringLiteral("pending"), pending},
            {QStringLiteral("in_progress"), in_progress},
            {QStringLiteral("overdue"), overdue},
            {QStringLiteral("completion_rate"), total > 0 ? double(completed) / double(total) * 100.0 : 0.0},
            {QStringLiteral("by_priority"), by_priority},
            {QStringLiteral("by_category"), by_category}};
}

bool TodoDataModel::is_google_tasks_available() const
{
    return link_ && link_->is_available();
}

QVariantMap TodoDataModel::get_google_tasks_status() const
{
    if (!link_)
        return {{QStringLiteral("available"), false},
                {QStringLiteral("error"), QStringLiteral("Google Tasks integration not initialized")}};
    QVariantMap status = link_->get_auth_status();
    status.insert(QStringLiteral("available"), is_google_tasks_available());
    return status;
}

GoogleSignIn* TodoDataModel::authenticate_google_tasks()
{
    // Null comes back in two cases: here without a link, where no signal follows, and from the
    // link itself when client settings are missing.
    if (!link_) {
        qCWarning(lcTodoModel).noquote() << QStringLiteral("Google Tasks integration not initialized");
        return nullptr;
    }
    return link_->authenticate();
}

void TodoDataModel::queue_create(qint64 row_id, const TodoItem& item)
{
    // Converted on the caller's thread and captured by value, so later edits to the item do not
    // alter what is sent.
    const QJsonObject task = outgoing_task(item);
    link_->enqueue([this, row_id, task](GoogleTasksApi& api) {
        const ApiResult<QString> created = api.insert_task(task);
        const QString google_id = created.value.value_or(QString());
        // The row is linked on the model's thread once the network call is over. google_write_done
        // follows on success and on failure.
        QMetaObject::invokeMethod(this, [this, row_id, google_id] {
            if (!google_id.isEmpty())
                link_row(row_id, google_id);
            else
                qCWarning(lcTodoModel).noquote() << QStringLiteral("Task %1 stays local: Google did not create it").arg(row_id);
            emit google_write_done();
        }, Qt::QueuedConnection);
    });
}

void TodoDataModel::queue_push(const TodoItem& item)
{
    // Callers pass linked items only. Without a google_task_id, push would insert a new task, and
    // the id it returns is dropped here.
    link_->enqueue([this, item](GoogleTasksApi& api) {
        push(api, item);
        QMetaObject::invokeMethod(this, [this] { emit google_write_done(); }, Qt::QueuedConnection);
    });
}

void TodoDataModel::link_row(qint64 row_id, const QString& google_id)
{
    const DataManager::StoreLock lock(*data_manager_);
    const std::optional<TodoItem> row = get_todo_by_id(row_id);
    if (!row) {
        // Deleted while Google was creating it: take the copy back out.
        link_->enqueue([google_id](GoogleTasksApi& api) { api.delete_task(google_id); });
        return;
    }
    if (!row->google_task_id.isEmpty())
        return;
    // Only the link is passed, not updated_at: a fresh stamp would make the row look like a local
    // edit newer than Google's copy in push.
    data_manager_->update_row(kModule, kFile, row_id, {{QStringLiteral("google_task_id"), google_id}});
}

GoogleJob* TodoDataModel::finished_job(const QVariantMap& result)
{
    auto* job = new GoogleJob(this);
    // Delayed until the event loop runs again, so the caller can connect to finished first. With
    // the job as context, the timer does not fire if the job is deleted.
    QTimer::singleShot(0, job, [job, result] { job->finish(result); });
    return job;
}

void TodoDataModel::run_import(GoogleJob* job, bool full_sync, std::function<void(int added)> then)
{
    // The job may be deleted before the worker answers; the guard is null then, while the captured
    // flag stays usable.
    QPointer<GoogleJob> guard(job);
    DataManager* store = data_manager_;
    link_->enqueue([this, store, guard, full_sync, then, flag = job->flag(), clock = clock_](GoogleTasksApi& api) {
        QString error;
        const QList<QJsonObject> tasks = fetch_remote(api, full_sync, &error);
        // The file is read, changed and written here on the worker, once for the whole import.
        GoogleImportOutcome outcome;
        // A cancel seen here leaves the file unchanged. One that comes during the import is caught
        // by the second check below: rows may already be written, but the job still ends as
        // cancelled.
        if (!flag->load())
            outcome = import_google_tasks(*store, tasks, full_sync, clock);
        QMetaObject::invokeMethod(this, [guard, error, then, flag, outcome] {
            if (flag->load()) {
                if (guard)
                    guard->finish({{QStringLiteral("cancelled"), true}});
                return;
            }
            // Both kinds of error are only logged; then runs all the same, with the count the
            // import gave.
            if (!error.isEmpty())
                qCWarning(lcTodoModel).noquote() << QStringLiteral("Import from Google Tasks failed: ") + error;
            if (!outcome.error.isEmpty())
                qCWarning(lcTodoModel).noquote() << QStringLiteral("Google tasks not imported: ") + outcome.error;
            then(outcome.added);
        }, Qt::QueuedConnection);
    }, job->flag());
}

void TodoDataModel::run_export(GoogleJob* job, std::function<void(const QVariantMap& results)> then)
{
    // A snapshot taken on the calling thread; edits made while the worker is sending are not part
    // of this run.
    const QList<TodoItem> items = items_of(get_all_todos(), clock_);
    if (items.isEmpty()) {
        // Answers later even with nothing to send, so then never runs before this method has
        // returned.
        QTimer::singleShot(0, this, [then] { then({}); });
        return;
    }
    link_->enqueue([this, items, then, flag = job->flag()](GoogleTasksApi& api) {
        QVariantMap results;
        QHash<qint64, QString> new_ids;
        for (const TodoItem& item : items) {
            // The flag is checked between tasks. On a cancel the results so far still reach then,
            // and the ids gained are still written, so tasks already created keep their link.
            if (flag->load())
                break;
            const PushOutcome outcome = push(api, item);
            const QString key = item.id ? QString::number(*item.id) : QString();
            results.insert(key, outcome.result);
            if (!outcome.new_id.isEmpty() && item.id)
                new_ids.insert(*item.id, outcome.new_id);
        }
        QMetaObject::invokeMethod(this, [this, results, new_ids, then] {
            // New ids in one write; the tasks only sent keep their updated_at.
            if (!new_ids.isEmpty()) {
                // The table is read again because it may have changed during the sending. Rows are
                // matched by id, not by position, and a row linked in the meantime keeps its link.
                const DataManager::StoreLock lock(*data_manager_);
                Table file = get_all_todos();
                const int id_column = file.column_index(QStringLiteral("id"));
                const int google_column = file.column_index(QStringLiteral("google_task_id"));
                for (qsizetype row = 0; row < file.row_count(); ++row) {
                    const auto id = file.cell(row, id_column).to_int();
                    if (id && new_ids.contains(*id) && file.cell(row, google_column).to_display_text().isEmpty())
                        file.set_cell(row, google_column, Cell(new_ids.value(*id)));
                }
                data_manager_->write_csv(kModule, kFile, file);
            }
            qCInfo(lcTodoModel).noquote() << QStringLiteral("Synced %1 todos to Google Tasks").arg(results.size());
            then(results);
        }, Qt::QueuedConnection);
    });
}

GoogleJob* TodoDataModel::sync_from_google_tasks(bool full_sync)
{
    if (!is_google_tasks_available()) {
        qCInfo(lcTodoModel).noquote() << QStringLiteral("Google Tasks not available for sync");
        return finished_job({{QStringLiteral("added"), 0}});
    }
    auto* job = new GoogleJob(this);
    QPointer<GoogleJob> guard(job);
    run_import(job, full_sync, [guard](int added) {
        if (guard)
            guard->finish({{QStringLiteral("added"), added}});
    });
    return job;
}

GoogleJob* TodoDataModel::sync_to_google_tasks()
{
    if (!is_google_tasks_available()) {
        qCInfo(lcTodoModel).noquote() << QStringLiteral("Google Tasks not available for sync");
        return finished_job({{QStringLiteral("results"), QVariantMap()}});
    }
    auto* job = new GoogleJob(this);
    QPointer<GoogleJob> guard(job);
    run_export(job, [guard](const QVariantMap& results) {
        if (guard)
            guard->finish({{QStringLiteral("results"), results}});
    });
    return job;
}

GoogleJob* TodoDataModel::full_sync_google_tasks()
{
    if (!is_google_tasks_available())
        return finished_job({{QStringLiteral("error"), QStringLiteral("Google Tasks not available")}});
    auto* job = new GoogleJob(this);
    QPointer<GoogleJob> guard(job);
    // The export starts only when the import is through, so its snapshot includes the rows the
    // import added. A cancelled import does not reach this callback.
    run_import(job, true, [this, guard](int added) {
        // A job deleted during the import ends the sync here, before anything is sent.
        if (!guard)
            return;
        run_export(guard, [guard, added](const QVariantMap& results) {
            if (guard)
                guard->finish({{QStringLiteral("from_google"), added},
                               {QStringLiteral("to_google"), results.size()},
                               {QStringLiteral("sync_results"), results}});
        });
    });
    return job;
}

} // namespace kestrova::todos

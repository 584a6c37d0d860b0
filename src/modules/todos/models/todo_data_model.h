#pragma once

// To-do models: tasks and the Google Tasks sync with its sign-in and token. Link only the core and Qt
// Network.

#include "modules/todos/models/google_tasks_integration.h"
#include "modules/todos/models/todo_item.h"

#include <QObject>
#include <QPointer>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

namespace kestrova {
class DataManager;
}

namespace kestrova::todos {

// The statistics map of a table of tasks (total_todos, completed, pending,
// in_progress, overdue, completion_rate, by_priority, by_category).
QVariantMap statistics_of(const Table& table, const QDate& today);
// One task per row, in file order.
QList<TodoItem> items_of(const Table& table, const Clock& clock);

// One Google operation in flight. finished() comes once, on the store's
// thread; cancel() stops it between requests (ids Google already created are
// still written, so nothing is created twice).
class GoogleJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleJob)

public:
    explicit GoogleJob(QObject* parent) : QObject(parent), cancel_(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() { cancel_->store(true); }
    bool is_cancelled() const { return cancel_->load(); }
    std::shared_ptr<std::atomic_bool> flag() const { return cancel_; }
    void finish(const QVariantMap& result);

signals:
    void finished(const QVariantMap& result);

private:
    std::shared_ptr<std::atomic_bool> cancel_;
    bool done_ = false;
};

// The to-do store over todos/todo_items.csv. Local writes happen at once;
// the matching Google call joins the link's queue and its outcome (a new
// Google id) is written to that row's google_task_id alone.
class TodoDataModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoDataModel)

public:
    explicit TodoDataModel(DataManager* data_manager, GoogleTasksOptions google = {}, Clock clock = system_now,
                           QObject* parent = nullptr);
    ~TodoDataModel() override;

    Table get_all_todos() const;
    bool add_todo(TodoItem todo);
    bool update_todo(qint64 todo_id, TodoItem todo);
    // The completion box: re-reads the task and changes its status and stamps only.
    bool set_completed(qint64 todo_id, bool completed);
    bool delete_todo(qint64 todo_id);
    std::optional<TodoItem> get_todo_by_id(qint64 todo_id) const;
    int cleanup_invalid_ids();
    QVariantMap get_statistics() const;

    bool is_google_tasks_available() const;
    QVariantMap get_google_tasks_status() const;
    GoogleTasksIntegration* google_link() const { return link_; }
    // Starts the interactive sign-in; the link's authentication_finished reports it.
    GoogleSignIn* authenticate_google_tasks();

    // Results: {"added": n}; {"results": map}; {"from_google", "to_google", "sync_results"} or {"error"}.
    GoogleJob* sync_from_google_tasks(bool full_sync = false);
    GoogleJob* sync_to_google_tasks();
    GoogleJob* full_sync_google_tasks();

    const Clock& clock() const { return clock_; }
    DataManager* data_manager() const { return data_manager_; }

signals:
    // A queued Google write came back (tests and the page wait on it).
    void google_write_done();

private:
    struct RemoteTask;
    void queue_create(qint64 row_id, const TodoItem& item);
    void queue_push(const TodoItem& item);
    void link_row(qint64 row_id, const QString& google_id);
    void run_import(GoogleJob* job, bool full_sync, std::function<void(int added)> then);
    void run_export(GoogleJob* job, std::function<void(const QVariantMap& results)> then);
    GoogleJob* finished_job(const QVariantMap& result);
    void report_validation(const QStringList& messages) const;

    DataManager* data_manager_;
    Clock clock_;
    GoogleTasksIntegration* link_ = nullptr;
};

} // namespace kestrova::todos

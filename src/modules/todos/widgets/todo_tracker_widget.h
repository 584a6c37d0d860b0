#pragma once

// The to-do page: task lists, calendar, history and the edit dialog. Uses the to-do models and the kit's
// themes.

#include "core/config/app_config.h"
#include "modules/todos/models/todo_data_model.h"
#include "modules/todos/models/todo_rows.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class QComboBox;
class QProgressDialog;
class QCheckBox;

namespace kestrova {
class DataManager;
}

namespace kestrova::todos {

class TodoCalendarWidget;
class TodoHistoryWidget;
class TodoItemWidget;

// The to-do page: Google status and actions, the calendar, the task lists
// with their cards, and the history. Google work runs behind a modal dialog
// with Cancel and never blocks the window.
class TodoTrackerWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoTrackerWidget)

public:
    TodoTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    TodoTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent,
                      GoogleTasksOptions google, Clock clock);
    ~TodoTrackerWidget() override;

    void refresh_data();

    TodoDataModel* store() const { return store_.get(); }
    TodoCalendarWidget* calendar_view() const { return calendar_; }
    TodoHistoryWidget* history_view() const { return history_; }
    QTabWidget* main_tabs() const { return main_tabs_; }
    QTabWidget* task_tabs() const { return task_tabs_; }
    // The cards of one list ("All Tasks", "Today", "This Week", "This Month"), built when shown.
    QList<TodoItemWidget*> cards(const QString& list_name);
    QLabel* heading(const QString& list_name) const;
    QStringList google_button_texts() const;

    // Opens the entry dialog on a stored task and saves it when accepted.
    void edit_task(qint64 todo_id);
    void add_task(bool due_today);

private:
    static bool save_or_say(QWidget* dialog, bool saved, const QString& failure);
    struct TaskList;
    void build_header();
    QWidget* build_management_tab();
    QWidget* build_list_tab(TaskList& list, QWidget* extra);
    void rebuild_google_buttons(bool after_sign_in);
    void rebuild_list(TaskList& list);
    void rebuild_visible_list();
    void update_headings();
    void update_statistics(const Table& table);
    void update_status_text();
    void connect_card(TodoItemWidget* card);
    void show_everywhere(const TodoItem& todo);
    void on_toggled(qint64 todo_id, bool completed);
    void on_card_edited(qint64 todo_id);
    void on_card_deleted(qint64 todo_id);
    void after_card_save(qint64 todo_id, bool saved);
    // Calendar, history, statistics and the hidden lists from the file as it now is.
    void show_stored_elsewhere();
    bool google_ready();
    void run_google(GoogleJob* job, const QString& busy_text, std::function<void(const QVariantMap&)> done);
    QProgressDialog* open_busy(const QString& text, std::function<void()> on_cancel);
    void sync_from_google();
    void sync_to_google();
    void full_sync();
    void connect_google();
    QDate today() const { return clock_().date(); }

    DataManager* data_manager_;
    AppConfig config_;
    Clock clock_;
    std::unique_ptr<TodoDataModel> store_;
    Table table_;          // the last refresh's one read
    QList<TaskKey> keys_;  // one per row of table_
    std::vector<std::unique_ptr<TaskList>> lists_;
    int week_offset_ = 0;
    int month_offset_ = 0;
    QDate shown_day_;
    QTimer* day_timer_ = nullptr;
    // A change of the to-do file made elsewhere (a sync, another page) is
    // shown shortly after, once per burst of changes.
    QTimer* store_refresh_ = nullptr;

    QHBoxLayout* header_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QList<QPushButton*> google_buttons_;
    QTabWidget* main_tabs_ = nullptr;
    QTabWidget* task_tabs_ = nullptr;
    TodoCalendarWidget* calendar_ = nullptr;
    TodoHistoryWidget* history_ = nullptr;
    QList<QLabel*> stats_;
    QComboBox* status_filter_ = nullptr;
    QComboBox* priority_filter_ = nullptr;
    QComboBox* category_filter_ = nullptr;
    QCheckBox* overdue_only_ = nullptr;
    QCheckBox* show_completed_ = nullptr;
};

} // namespace kestrova::todos

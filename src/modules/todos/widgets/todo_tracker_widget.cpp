/*
 * Runs the task page: one read of the store becomes a table and row keys, from which the card
 * lists, calendar, history, counters and status line are drawn. A full refresh marks the lists
 * stale and rebuilds the one on screen; another list is rebuilt when its tab is shown or its cards
 * are asked for. A save made on a card takes a lighter path that updates cards in place and
 * redraws the other views. The add and edit dialogs write to the store first and refresh once
 * accepted. Google jobs run behind a progress dialog and hand their result to a callback.
 */
#include "modules/todos/widgets/todo_tracker_widget.h"

#include "core/store/data_manager.h"
#include "modules/todos/widgets/todo_calendar_widget.h"
#include "modules/todos/widgets/todo_edit_dialog.h"
#include "modules/todos/widgets/todo_history_widget.h"
#include "modules/todos/widgets/todo_item_widget.h"
#include "core/base/number_format.h"
#include "kit/common/tab_pages.h"
#include "kit/common/plain_message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcTodoPage, "src.trackers.todo_tracker.TodoTrackerWidget")

struct TodoTrackerWidget::TaskList {
    // Serves as tab label and as lookup key: build_list_tab, update_headings, cards and heading
    // compare against it, so a renamed list must be renamed there too.
    QString name;
    // Decides whether a task belongs in this list. It is run for each key at every rebuild and
    // reads the filters, the day and the offsets as they are at that moment.
    std::function<bool(const TaskKey&)> keep;
    // Stays null for "All Tasks", which has a filter row in place of a heading.
    QLabel* heading = nullptr;
    QWidget* container = nullptr;
    QVBoxLayout* layout = nullptr;
    QList<TodoItemWidget*> cards;
    // True when the cards lag behind table_. It starts true so that the first showing builds them.
    bool dirty = true;
};

namespace {

// Headings keep English month names whatever the system locale is.
const QLocale kEnglish(QLocale::English);

// Works on its own copy of the font, so the family and other traits of the caller's font carry
// over and only size and weight change.
QFont sized(QFont font, int points, bool bold)
{
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

GoogleTasksOptions desktop_options()
{
    GoogleTasksOptions options;
    options.open_browser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return options;
}

// Qt numbers weekdays from 1 for Monday to 7 for Sunday. A Thursday (4) moves back 3 days, a
// Sunday (7) moves back 6, and a Monday stays where it is.
QDate monday_of(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

} // namespace

TodoTrackerWidget::TodoTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : TodoTrackerWidget(data_manager, config, parent, desktop_options(), system_now)
{
}

TodoTrackerWidget::TodoTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent,
                                     GoogleTasksOptions google, Clock clock)
    : QWidget(parent)
    , data_manager_(data_manager)
    , config_(config)
    , clock_(clock ? std::move(clock) : Clock(system_now))
{
    // Options passed in without a browser opener get the desktop one; an opener that is set is
    // kept.
    if (!google.open_browser)
        google.open_browser = desktop_options().open_browser;
    // Uses clock_ and not the parameter, which was moved from in the initialiser list. The store
    // must exist before build_header, which asks it whether Google Tasks is available, and before
    // the calendar and history, which take a pointer to it.
    store_ = std::make_unique<TodoDataModel>(data_manager_, std::move(google), clock_);
    auto* layout = new QVBoxLayout(this);
    header_ = new QHBoxLayout;
    layout->addLayout(header_);
    build_header();
    main_tabs_ = new QTabWidget(this);
    main_tabs_->setObjectName(QStringLiteral("todoMainTabs"));
    calendar_ = new TodoCalendarWidget(store_.get(), tab_page_parent(main_tabs_));
    history_ = new TodoHistoryWidget(store_.get(), tab_page_parent(main_tabs_));
    // The order of these tabs matters: Task Management must stay at index 1, because
    // rebuild_visible_list, show_stored_elsewhere and the date_selected handler test or select
    // that number.
    main_tabs_->addTab(calendar_, QStringLiteral("📅 Calendar View"));
    main_tabs_->addTab(build_management_tab(), QStringLiteral("📋 Task Management"));
    main_tabs_->addTab(history_, QStringLiteral("📊 Task History"));
    layout->addWidget(main_tabs_, 1);

    connect(calendar_, &TodoCalendarWidget::task_clicked, this, &TodoTrackerWidget::edit_task);
    connect(history_, &TodoHistoryWidget::task_selected, this, &TodoTrackerWidget::edit_task);
    connect(calendar_, &TodoCalendarWidget::date_selected, this, [this] { main_tabs_->setCurrentIndex(1); });
    // Connected only after the tabs were added, so that filling them does not trigger a rebuild.
    // From here on, showing a tab builds its list if it is stale.
    connect(main_tabs_, &QTabWidget::currentChanged, this, [this] { rebuild_visible_list(); });
    connect(task_tabs_, &QTabWidget::currentChanged, this, [this] { rebuild_visible_list(); });
    // A page left open over midnight moves its lists and headings to the new day.
    shown_day_ = today();
    day_timer_ = new QTimer(this);
    day_timer_->setInterval(60 * 1000);
    connect(day_timer_, &QTimer::timeout, this, [this] {
        // refresh_data sets shown_day_ again, so a change of day causes one refresh and not one
        // per minute.
        if (today() != shown_day_)
            refresh_data();
    });
    day_timer_->start();
    // When the link is dropped, the header buttons are chosen again from the store's current
    // availability.
    connect(store_->google_link(), &GoogleTasksIntegration::disconnected, this, [this] { rebuild_google_buttons(false); });
    store_refresh_ = new QTimer(this);
    store_refresh_->setSingleShot(true);
    // Each change restarts this single-shot timer, so a burst ends in one refresh. Three changes
    // 20 ms apart lead to a single read, 50 ms after the last of them.
    store_refresh_->setInterval(50);
    connect(store_refresh_, &QTimer::timeout, this, &TodoTrackerWidget::refresh_data);
    // Without a data manager the page still works but does not follow changes made elsewhere.
    if (data_manager_) {
        connect(data_manager_, &DataManager::data_changed, this, [this](const QString& module, const QString&) {
            if (module == u"todos")
                store_refresh_->start();
        });
    }
    // The first fill comes last, since it touches the lists, both views, the counters and the
    // status label.
    refresh_data();
}

// Defined here, where TaskList is a complete type; lists_ owns its entries through unique_ptr,
// which needs the full type to delete them.
TodoTrackerWidget::~TodoTrackerWidget() = default;

void TodoTrackerWidget::build_header()
{
    auto* title = new QLabel(QStringLiteral("📝 To-Do List Manager"), this);
    title->setFont(sized(title->font(), 16, true));
    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("google_tasks_status"));
    // Plain text keeps any markup characters in a status message visible as typed.
    status_label_->setTextFormat(Qt::PlainText);
    status_label_->setStyleSheet(QStringLiteral("padding: 5px 10px; font-weight: bold; border: 1px solid lightgrey; border-radius: 3px;"));
    add_button_ = new QPushButton(QStringLiteral("➕ Add New Todo"), this);
    connect(add_button_, &QPushButton::clicked, this, [this] { add_task(false); });
    header_->addWidget(title);
    header_->addWidget(status_label_, 1);
    header_->addWidget(add_button_);
    // Must follow the adding of add_button_, because the Google buttons are inserted at that
    // button's position in the layout.
    rebuild_google_buttons(false);
}

// Replaces the Google buttons with the set that fits the link: one sync button right after a
// sign-in, three when the link was already available, or one Connect button when there is no link.
void TodoTrackerWidget::rebuild_google_buttons(bool after_sign_in)
{
    for (QPushButton* button : std::as_const(google_buttons_)) {
        header_->removeWidget(button);
        // Deletion waits for the event loop, so a button whose own click led here outlives its
        // handler.
        button->deleteLater();
    }
    google_buttons_.clear();
    const auto add = [this](const QString& text, const QString& tip, void (TodoTrackerWidget::*action)()) {
        auto* button = new QPushButton(text, this);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, action);
        // Looks the position up afresh for each button, so successive calls end up left to right
        // in the order they were made, all before the add button.
        header_->insertWidget(header_->indexOf(add_button_), button);
        google_buttons_ << button;
    };
    if (store_->is_google_tasks_available() && after_sign_in) {
        add(QStringLiteral("🔄 Sync from Google"), QStringLiteral("Sync todos from Google Tasks"), &TodoTrackerWidget::sync_from_google);
    } else if (store_->is_google_tasks_available()) {
        add(QStringLiteral("⬇️ Sync from Google"), QStringLiteral("Import tasks from Google Tasks"), &TodoTrackerWidget::sync_from_google);
        add(QStringLiteral("⬆️ Sync to Google"), QStringLiteral("Export tasks to Google Tasks"), &TodoTrackerWidget::sync_to_google);
        add(QStringLiteral("🔄 Full Sync"), QStringLiteral("Bidirectional sync with Google Tasks"), &TodoTrackerWidget::full_sync);
    } else {
        add(QStringLiteral("🔗 Connect Google Tasks"), QStringLiteral("Authenticate with Google Tasks to enable synchronization"),
            &TodoTrackerWidget::connect_google);
    }
}

QStringList TodoTrackerWidget::google_button_texts() const
{
    QStringList texts;
    for (QPushButton* button : google_buttons_)
        texts << button->text();
    return texts;
}

QWidget* TodoTrackerWidget::build_management_tab()
{
    auto* tab = new QWidget(tab_page_parent(main_tabs_));
    auto* layout = new QVBoxLayout(tab);
    auto* strip = new QFrame(tab);
    strip->setFrameShape(QFrame::StyledPanel);
    auto* strip_layout = new QHBoxLayout(strip);
    // The order is fixed: update_statistics writes to stats_[0] to stats_[5] by position, so a
    // label added or moved here needs the same change there.
    const QList<QPair<QString, QString>> labels{{QStringLiteral("Total: 0"), QString()},
                                                {QStringLiteral("Completed: 0"), QStringLiteral("success")},
                                                {QStringLiteral("Pending: 0"), QStringLiteral("warning")},
                                                {QStringLiteral("In Progress: 0"), QStringLiteral("info")},
                                                {QStringLiteral("Overdue: 0"), QStringLiteral("error")},
                                                {QStringLiteral("Completion Rate: 0%"), QString()}};
    for (const auto& [text, tone] : labels) {
        auto* label = new QLabel(text, strip);
        // stats_ is still empty only for the first label, so "Total" alone gets the larger font.
        if (stats_.isEmpty())
            label->setFont(sized(label->font(), 12, true));
        if (!tone.isEmpty()) {
            // The application sheet gives each tone a shade that reads in the theme in force.
            label->setProperty("tone", tone);
            label->setStyleSheet(QStringLiteral("font-weight: bold;"));
        }
        strip_layout->addWidget(label);
        stats_ << label;
    }
    layout->addWidget(strip);
    task_tabs_ = new QTabWidget(tab);
    layout->addWidget(task_tabs_, 1);

    // All Tasks and its filters.
    auto* filters = new QWidget(tab);
    auto* filter_row = new QHBoxLayout(filters);
    filter_row->setContentsMargins(0, 0, 0, 0);
    status_filter_ = new QComboBox(filters);
    status_filter_->addItems({QStringLiteral("All"), kPending, kInProgress, kCompleted});
    priority_filter_ = new QComboBox(filters);
    priority_filter_->addItem(QStringLiteral("All"));
    priority_filter_->addItems(values::priorities());
    category_filter_ = new QComboBox(filters);
    category_filter_->addItem(QStringLiteral("All"));
    category_filter_->addItems(values::categories());
    overdue_only_ = new QCheckBox(QStringLiteral("Show Overdue Only"), filters);
    show_completed_ = new QCheckBox(QStringLiteral("Show Completed Tasks"), filters);
    // Set before the signals are connected, as are the combo box entries. Otherwise filling the
    // filters would start a refresh while the page is still half built.
    show_completed_->setChecked(true);
    filter_row->addWidget(new QLabel(QStringLiteral("Filter by Status:"), filters));
    filter_row->addWidget(status_filter_);
    filter_row->addWidget(new QLabel(QStringLiteral("Priority:"), filters));
    filter_row->addWidget(priority_filter_);
    filter_row->addWidget(new QLabel(QStringLiteral("Category:"), filters));
    filter_row->addWidget(category_filter_);
    filter_row->addWidget(overdue_only_);
    filter_row->addWidget(show_completed_);
    filter_row->addStretch();
    // A filter change goes through the full refresh, which reads the store again and marks the
    // other lists stale as well.
    for (QComboBox* box : {status_filter_, priority_filter_, category_filter_})
        connect(box, &QComboBox::currentTextChanged, this, &TodoTrackerWidget::refresh_data);
    for (QCheckBox* box : {overdue_only_, show_completed_})
        connect(box, &QCheckBox::toggled, this, &TodoTrackerWidget::refresh_data);

    auto all = std::make_unique<TaskList>();
    all->name = QStringLiteral("All Tasks");
    all->keep = [this](const TaskKey& task) {
        const QString status = status_filter_->currentText();
        if (status != u"All" && task.status != status)
            return false;
        // Completed tasks are hidden when the box is unticked, unless the status filter asks for
        // them by name. With the box off, "All" leaves them out but "Completed" still lists them.
        if (!show_completed_->isChecked() && status != kCompleted && task.status == kCompleted)
            return false;
        if (priority_filter_->currentText() != u"All" && task.priority != priority_filter_->currentText())
            return false;
        if (category_filter_->currentText() != u"All" && task.category != category_filter_->currentText())
            return false;
        return !overdue_only_->isChecked() || task.is_overdue(today());
    };
    task_tabs_->addTab(build_list_tab(*all, filters), all->name);
    // Each list is stored right after its tab is added, so lists_ and task_tabs_ share the same
    // index. rebuild_visible_list relies on that to find the list of the current tab.
    lists_.push_back(std::move(all));

    auto day = std::make_unique<TaskList>();
    day->name = QStringLiteral("Today");
    // A task without a valid due date never equals today, so it does not appear here.
    day->keep = [this](const TaskKey& task) { return task.due == today(); };
    auto* quick = new QPushButton(QStringLiteral("➕ Quick Add for Today"), tab);
    connect(quick, &QPushButton::clicked, this, [this] { add_task(true); });
    task_tabs_->addTab(build_list_tab(*day, quick), day->name);
    lists_.push_back(std::move(day));

    // Takes the offset by reference, and the click handlers keep that reference after this
    // function returns. It must therefore be passed a member such as week_offset_, not a local
    // variable.
    const auto nav = [this, tab](int& offset, const QString& back, const QString& forward) {
        auto* row = new QWidget(tab);
        auto* buttons = new QHBoxLayout(row);
        buttons->setContentsMargins(0, 0, 0, 0);
        auto* previous = new QPushButton(back, row);
        auto* next = new QPushButton(forward, row);
        buttons->addWidget(previous);
        buttons->addWidget(next);
        buttons->addStretch();
        connect(previous, &QPushButton::clicked, this, [this, &offset] {
            --offset;
            refresh_data();
        });
        connect(next, &QPushButton::clicked, this, [this, &offset] {
            ++offset;
            refresh_data();
        });
        return row;
    };
    auto week = std::make_unique<TaskList>();
    week->name = QStringLiteral("This Week");
    week->keep = [this](const TaskKey& task) {
        // An offset of 0 is the current week, -1 the previous one. Both ends count: Monday up to
        // and including Sunday, six days later. The bounds come from today's date on each call, so
        // they move along with the day.
        const QDate monday = monday_of(today()).addDays(7 * week_offset_);
        return task.due.isValid() && task.due >= monday && task.due <= monday.addDays(6);
    };
    task_tabs_->addTab(build_list_tab(*week, nav(week_offset_, QStringLiteral("◀ Previous Week"), QStringLiteral("Next Week ▶"))),
                       week->name);
    lists_.push_back(std::move(week));

    auto month = std::make_unique<TaskList>();
    month->name = QStringLiteral("This Month");
    month->keep = [this](const TaskKey& task) {
        // Starts from day 1 because addMonths shortens a day that the target month lacks, such as
        // the 31st. The last day is found by stepping one month on and one day back: for February
        // 2024 that is 1 March minus a day, the 29th. Year ends need no special case, since
        // January with offset -1 gives December of the year before.
        const QDate first = QDate(today().year(), today().month(), 1).addMonths(month_offset_);
        return task.due.isValid() && task.due >= first && task.due <= first.addMonths(1).addDays(-1);
    };
    task_tabs_->addTab(build_list_tab(*month, nav(month_offset_, QStringLiteral("◀ Previous Month"), QStringLiteral("Next Month ▶"))),
                       month->name);
    lists_.push_back(std::move(month));
    return tab;
}

// Builds the page for one list and fills in the list's heading, container and layout. The extra
// widget is the filter row, the quick-add button or the navigation row; the layout takes it over
// as a child of the new page.
QWidget* TodoTrackerWidget::build_list_tab(TaskList& list, QWidget* extra)
{
    auto* tab = new QWidget(task_tabs_);
    auto* layout = new QVBoxLayout(tab);
    if (list.name != u"All Tasks") {
        list.heading = new QLabel(tab);
        list.heading->setFont(sized(list.heading->font(), 12, true));
        auto* row = new QHBoxLayout;
        row->addWidget(list.heading, 1);
        row->addWidget(extra);
        layout->addLayout(row);
    } else {
        layout->addWidget(extra);
    }
    auto* scroll = new QScrollArea(tab);
    scroll->setWidgetResizable(true);
    list.container = new QWidget(scroll);
    list.layout = new QVBoxLayout(list.container);
    // This trailing stretch pushes the cards to the top. rebuild_list counts on it being the last
    // item of the layout.
    list.layout->addStretch();
    scroll->setWidget(list.container);
    layout->addWidget(scroll, 1);
    return tab;
}

void TodoTrackerWidget::update_headings()
{
    // Works out Monday and the first of the month the same way as the filters of the week and
    // month lists; the two must change together, or a heading would name a range other than the
    // one listed.
    const QDate day = today();
    const QDate monday = monday_of(day).addDays(7 * week_offset_);
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(month_offset_);
    // "All Tasks" matches none of the names and is skipped, which matters because its heading is
    // null.
    for (const auto& list : lists_) {
        if (list->name == u"Today")
            list->heading->setText(QStringLiteral("📅 Today's Tasks - ") + kEnglish.toString(day, QStringLiteral("MMMM dd, yyyy")));
        else if (list->name == u"This Week")
            list->heading->setText(QStringLiteral("📅 This Week - ") + kEnglish.toString(monday, QStringLiteral("MMM dd"))
                                   + QStringLiteral(" to ") + kEnglish.toString(monday.addDays(6), QStringLiteral("MMM dd, yyyy")));
        else if (list->name == u"This Month")
            list->heading->setText(QStringLiteral("📅 This Month - ") + kEnglish.toString(first, QStringLiteral("MMMM yyyy")));
    }
}

// The full update: reads the store, marks every list stale and redraws what is on screen. It
// deletes the cards of the visible list, so code that runs inside a card's signal goes through
// show_stored_elsewhere or queues this call.
void TodoTrackerWidget::refresh_data()
{
    if (store_refresh_)
        store_refresh_->stop(); // this read already holds the change that started it
    shown_day_ = today();
    table_ = store_->get_all_todos(); // the one read of a refresh
    // Keys hold row numbers into table_, so the two must always be replaced together.
    keys_ = task_keys(table_);
    update_headings();
    // Marking comes before rebuild_visible_list, which skips a list that is not marked.
    for (auto& list : lists_)
        list->dirty = true;
    rebuild_visible_list();
    calendar_->set_table(table_, keys_);
    history_->set_table(table_);
    update_statistics(table_);
    update_status_text();
}

// Does nothing while the calendar or history is in front; the list keeps its mark and is built
// when the user switches to it.
void TodoTrackerWidget::rebuild_visible_list()
{
    if (!main_tabs_ || main_tabs_->currentIndex() != 1 || !task_tabs_)
        return;
    const int index = task_tabs_->currentIndex();
    if (index >= 0 && index < int(lists_.size()) && lists_[size_t(index)]->dirty)
        rebuild_list(*lists_[size_t(index)]);
}

// Builds a stale list on demand, so the result is current even for a tab that was never shown. An
// unknown name gives an empty list. The pointers last only until that list is next rebuilt.
QList<TodoItemWidget*> TodoTrackerWidget::cards(const QString& list_name)
{
    for (auto& list : lists_) {
        if (list->name != list_name)
            continue;
        if (list->dirty)
            rebuild_list(*list);
        return list->cards;
    }
    return {};
}

// Returns null for an unknown name and also for "All Tasks".
QLabel* TodoTrackerWidget::heading(const QString& list_name) const
{
    for (const auto& list : lists_)
        if (list->name == list_name)
            return list->heading;
    return nullptr;
}

void TodoTrackerWidget::rebuild_list(TaskList& list)
{
    // Old cards may be the sender of the signal that led here.
    for (TodoItemWidget* card : std::as_const(list.cards)) {
        card->hide();
        // The old card lives on until the event loop deletes it; cutting its connections keeps it
        // from calling this page in the meantime.
        card->disconnect(this);
        card->deleteLater();
    }
    list.cards.clear();
    // Painting is held back while cards are added, so that a long list is drawn once and not card
    // by card.
    list.container->setUpdatesEnabled(false);
    for (const TaskKey& key : std::as_const(keys_)) {
        if (!list.keep(key))
            continue;
        auto* card = new TodoItemWidget(TodoItem::from_dict(table_, key.row, clock_), clock_, list.container);
        // Inserts before the stretch, keeping the cards in key order. With two cards in place the
        // count is 3, so the next one goes to index 2.
        list.layout->insertWidget(list.layout->count() - 1, card);
        connect_card(card);
        list.cards << card;
    }
    list.container->setUpdatesEnabled(true);
    list.dirty = false;
}

void TodoTrackerWidget::connect_card(TodoItemWidget* card)
{
    connect(card, &TodoItemWidget::completion_toggled, this, &TodoTrackerWidget::on_toggled);
    connect(card, &TodoItemWidget::item_updated, this, &TodoTrackerWidget::on_card_edited);
    // The saver writes while the edit dialog is still open, and its result tells the dialog
    // whether it may close. That is why item_saved below passes true: the store already holds the
    // edit.
    card->set_saver([this](qint64 todo_id, const TodoItem& todo, QWidget* dialog) {
        return save_or_say(dialog, store_->update_todo(todo_id, todo), QStringLiteral("Failed to update todo item"));
    });
    connect(card, &TodoItemWidget::item_saved, this, [this](qint64 todo_id) { after_card_save(todo_id, true); });
    connect(card, &TodoItemWidget::item_deleted, this, &TodoTrackerWidget::on_card_deleted);
}

// A task can have a card in several lists at once, for instance in All Tasks, Today and This Week,
// and each card holds its own copy. This brings all of them in line, including those on hidden
// tabs.
void TodoTrackerWidget::show_everywhere(const TodoItem& todo)
{
    for (auto& list : lists_)
        for (TodoItemWidget* card : std::as_const(list->cards))
            if (card->todo_id() == todo.id.value_or(0))
                card->set_todo(todo);
}

void TodoTrackerWidget::on_toggled(qint64 todo_id, bool completed)
{
    // The store is asked first and its answer passed on. If it refuses, the cards are set back to
    // the stored task, which also undoes the tick the user just made.
    after_card_save(todo_id, store_->set_completed(todo_id, completed));
}

void TodoTrackerWidget::on_card_edited(qint64 todo_id)
{
    // The edited task is taken from the card that sent the signal, so this slot has to run as a
    // direct result of that signal; called in another way it finds no sender and does nothing.
    if (auto* card = qobject_cast<TodoItemWidget*>(sender()))
        after_card_save(todo_id, store_->update_todo(todo_id, card->todo()));
}

// Every card of the task shows what the file now holds, also after a refused save.
void TodoTrackerWidget::after_card_save(qint64 todo_id, bool saved)
{
    if (!saved)
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Failed to update todo item"));
    // If the store no longer has the task, the cards are left as they are.
    if (const auto stored = store_->get_todo_by_id(todo_id))
        show_everywhere(*stored);
    if (saved)
        show_stored_elsewhere();
}

// The cards on screen were brought up to date in place (rebuilding them would
// delete the card whose signal is being handled); every other view is drawn
// again at once from the file.
void TodoTrackerWidget::show_stored_elsewhere()
{
    // Drops a delayed refresh that the save itself may have started. It would rebuild the visible
    // list and read again what is read here.
    store_refresh_->stop();
    table_ = store_->get_all_todos();
    keys_ = task_keys(table_);
    // Becomes -1 when the management tab is not in front; no index matches it, so every list is
    // marked stale.
    const int visible = main_tabs_->currentIndex() == 1 ? task_tabs_->currentIndex() : -1;
    for (size_t i = 0; i < lists_.size(); ++i) {
        // The visible list is left unmarked, so a card whose task no longer passes the list's
        // filter stays in view until something marks that list again.
        if (int(i) != visible)
            lists_[i]->dirty = true;
    }
    calendar_->set_table(table_, keys_);
    history_->set_table(table_);
    update_statistics(table_);
    update_status_text();
}

void TodoTrackerWidget::on_card_deleted(qint64 todo_id)
{
    // A refused deletion leaves the cards untouched, since the store still has the task.
    if (!store_->delete_todo(todo_id)) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Error"), QStringLiteral("Failed to delete todo item"));
        return;
    }
    // Queued: the card that asked is still on the stack.
    QMetaObject::invokeMethod(this, &TodoTrackerWidget::refresh_data, Qt::QueuedConnection);
}

void TodoTrackerWidget::update_statistics(const Table& table)
{
    const QVariantMap stats = statistics_of(table, today());
    // The labels are addressed by position and must match the order in which build_management_tab
    // created them.
    stats_[0]->setText(QStringLiteral("Total: ") + QString::number(stats.value(QStringLiteral("total_todos")).toLongLong()));
    stats_[1]->setText(QStringLiteral("Completed: ") + QString::number(stats.value(QStringLiteral("completed")).toInt()));
    stats_[2]->setText(QStringLiteral("Pending: ") + QString::number(stats.value(QStringLiteral("pending")).toInt()));
    stats_[3]->setText(QStringLiteral("In Progress: ") + QString::number(stats.value(QStringLiteral("in_progress")).toInt()));
    stats_[4]->setText(QStringLiteral("Overdue: ") + QString::number(stats.value(QStringLiteral("overdue")).toInt()));
    stats_[5]->setText(QStringLiteral("Completion Rate: ")
                       + format_fixed(stats.value(QStringLiteral("completion_rate")).toDouble(), 1) + u'%');
}

// Shows the link's message, followed by row counts and the age of the oldest entry when the table
// has rows; an empty table gives the message alone.
void TodoTrackerWidget::update_status_text()
{
    const QVariantMap status = store_->get_google_tasks_status();
    QString text = status.value(QStringLiteral("status_message"), QStringLiteral("Unknown status")).toString();
    if (table_.has_rows()) {
        const int google = table_.column_index(QStringLiteral("google_task_id"));
        const int created = table_.column_index(QStringLiteral("created_at"));
        int calendar_entries = 0;
        // Stamps compared as wall-clock date and time, without building date-times per row.
        std::optional<std::pair<QDate, QTime>> oldest;
        for (qsizetype row = 0; row < table_.row_count(); ++row) {
            // Adds 1 for each row whose Google id starts with "cal_". With 120 rows of which 20
            // match, the text reads "100 tasks + 20 calendar events".
            calendar_entries += table_.cell(row, google).to_display_text().startsWith(QStringLiteral("cal_"));
            const Cell stamp = table_.cell(row, created);
            // Stays empty when the stamp is missing or cannot be read, and such a row then has no
            // say in the oldest date.
            std::optional<std::pair<QDate, QTime>> value;
            if (stamp.kind() == CellKind::DateTime && stamp.datetime_value().isValid())
                value = std::pair{stamp.datetime_value().date(), stamp.datetime_value().time()};
            else if (stamp.kind() == CellKind::Text)
                if (const QDateTime parsed = stamp_of(stamp); parsed.isValid())
                    value = std::pair{parsed.date(), parsed.time()};
            // Pairs compare by date first and by time only when the dates are equal, so the
            // smallest pair is the earliest stamp. Calendar rows take part too.
            if (value && (!oldest || *value < *oldest))
                oldest = value;
        }
        text += QStringLiteral(" | 📊 Data: %1 tasks + %2 calendar events")
                    .arg(table_.row_count() - calendar_entries)
                    .arg(calendar_entries);
        // 365.25 averages in the leap years: 1461 days give 4.0 years. With no readable stamp, or
        // one from today, the result is 0 and the age is left out.
        const double years = oldest ? double(QDateTime(oldest->first, oldest->second).daysTo(clock_())) / 365.25 : 0.0;
        if (years > 0)
            text += QStringLiteral(" (") + format_fixed(years, 1) + QStringLiteral(" years)");
    }
    status_label_->setText(text);
}

void TodoTrackerWidget::edit_task(qint64 todo_id)
{
    // Reads the task from the store and not from table_, so the dialog starts from the latest
    // saved state. A task deleted in the meantime is ignored without a message.
    const auto todo = store_->get_todo_by_id(todo_id);
    if (!todo)
        return;
    TodoEditDialog dialog(*todo, clock_, this);
    // The lambda refers to the dialog on this stack frame, which works because exec does not
    // return before the dialog is done.
    dialog.set_saver([this, todo_id, &dialog](const TodoItem& edited) {
        return save_or_say(&dialog, store_->update_todo(todo_id, edited), QStringLiteral("Failed to update todo item"));
    });
    if (dialog.exec() == QDialog::Accepted)
        refresh_data();
}

// A refused save is said over the dialog, which keeps what was typed.
bool TodoTrackerWidget::save_or_say(QWidget* dialog, bool saved, const QString& failure)
{
    // The store call is an argument of this function, so it has already run by now; only its
    // outcome is handled here. Returning it unchanged lets the dialog decide whether to close.
    if (!saved)
        show_plain_message(dialog, QMessageBox::Warning, QStringLiteral("Error"), failure);
    return saved;
}

void TodoTrackerWidget::add_task(bool due_today)
{
    // Begins with a fresh task made from the page's clock; nothing reaches the store until the
    // dialog's saver runs, so cancelling leaves no trace.
    TodoEditDialog dialog(TodoItem::make(clock_), clock_, this);
    if (due_today)
        dialog.set_due_today();
    dialog.set_saver([this, &dialog](const TodoItem& todo) {
        return save_or_say(&dialog, store_->add_todo(todo), QStringLiteral("Failed to add todo item"));
    });
    if (dialog.exec() == QDialog::Accepted)
        refresh_data();
}

// Guards each sync action: it tells the user to connect first and returns false, so the caller
// must stop without starting a job.
bool TodoTrackerWidget::google_ready()
{
    if (store_->is_google_tasks_available())
        return true;
    show_plain_message(this, QMessageBox::Warning, QStringLiteral("Google Tasks"),
                         QStringLiteral("Google Tasks integration is not available.\n"
                                        "Click '🔗 Connect Google Tasks' to connect your Google account first."));
    return false;
}

// Shows the progress dialog for a job and calls done with the result, unless the job reports that
// it was cancelled. The job must still be running on entry, since a finished signal sent before
// the connect below would be lost.
void TodoTrackerWidget::run_google(GoogleJob* job, const QString& busy_text, std::function<void(const QVariantMap&)> done)
{
    // The cancel handler can be called after the job is gone; the guarded pointer turns null then
    // and the call is skipped.
    QPointer<GoogleJob> guard(job);
    QProgressDialog* busy = open_busy(busy_text, [guard] {
        if (guard)
            guard->cancel();
    });
    connect(job, &GoogleJob::finished, this, [this, busy, done](const QVariantMap& result) {
        busy->close();
        if (!result.value(QStringLiteral("cancelled")).toBool())
            done(result);
        // The status line is renewed after a cancelled job too, when done was not called.
        update_status_text();
    });
}

QProgressDialog* TodoTrackerWidget::open_busy(const QString& text, std::function<void()> on_cancel)
{
    // Equal limits of 0 give a moving bar without a percentage, as the length of the work is not
    // known.
    auto* busy = new QProgressDialog(text, QStringLiteral("Cancel"), 0, 0, this);
    busy->setWindowTitle(QStringLiteral("Google Tasks"));
    busy->setWindowModality(Qt::WindowModal);
    // Without this, Qt would wait a few seconds before showing the dialog.
    busy->setMinimumDuration(0);
    busy->setMinimumWidth(380);
    busy->setAutoClose(false);
    busy->setAttribute(Qt::WA_DeleteOnClose);
    connect(busy, &QProgressDialog::canceled, this, std::move(on_cancel));
    // open returns at once, unlike exec, so the caller can go on to connect its finish handler
    // while the page is blocked for input.
    busy->open();
    return busy;
}

void TodoTrackerWidget::sync_from_google()
{
    if (!google_ready())
        return;
    run_google(store_->sync_from_google_tasks(false), QStringLiteral("Syncing from Google Tasks..."),
               [this](const QVariantMap& result) {
                   const int added = result.value(QStringLiteral("added")).toInt();
                   if (added > 0) {
                       show_plain_message(this, QMessageBox::Information, QStringLiteral("Sync Complete"),
                                                QStringLiteral("Successfully imported %1 tasks from Google Tasks!").arg(added));
                       refresh_data();
                   } else {
                       show_plain_message(this, QMessageBox::Information, QStringLiteral("Sync Complete"),
                                                QStringLiteral("No new tasks found in Google Tasks."));
                   }
               });
}

void TodoTrackerWidget::sync_to_google()
{
    if (!google_ready())
        return;
    run_google(store_->sync_to_google_tasks(), QStringLiteral("Syncing to Google Tasks..."), [this](const QVariantMap& result) {
        const QVariantMap results = result.value(QStringLiteral("results")).toMap();
        if (results.isEmpty()) {
            show_plain_message(this, QMessageBox::Information, QStringLiteral("Sync Complete"), QStringLiteral("No todos to sync."));
            return;
        }
        int ok = 0, failed = 0;
        // The conditional picks which counter to raise. Every value other than "failed" counts as
        // a success: two other values and one "failed" give 2 and 1.
        for (const QVariant& value : results)
            (value.toString() == u"failed" ? failed : ok) += 1;
        show_plain_message(this, QMessageBox::Information, QStringLiteral("Sync Complete"),
                                 QStringLiteral("Sync completed!\n\nSuccessful: %1\nFailed: %2").arg(ok).arg(failed));
        refresh_data();
    });
}

void TodoTrackerWidget::full_sync()
{
    if (!google_ready())
        return;
    // "No" is the default button, so pressing Enter by habit does not start a sync that may create
    // duplicates.
    const auto answer = show_plain_message(
        this, QMessageBox::Question, QStringLiteral("Full Sync"),
        QStringLiteral("This will perform a bidirectional sync with Google Tasks.\n\n"
                       "This may create duplicate tasks if not managed properly.\n\nContinue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    run_google(store_->full_sync_google_tasks(), QStringLiteral("Performing full sync with Google Tasks..."),
               [this](const QVariantMap& result) {
                   // An error entry is checked first; in that case no counts are shown and the
                   // page is not refreshed.
                   if (result.contains(QStringLiteral("error"))) {
                       show_plain_message(this, QMessageBox::Warning, QStringLiteral("Sync Error"),
                                            QStringLiteral("Full sync failed:\n") + result.value(QStringLiteral("error")).toString());
                       return;
                   }
                   show_plain_message(this, QMessageBox::Information, QStringLiteral("Sync Complete"),
                                            QStringLiteral("Full sync completed!\n\nFrom Google: %1 tasks\nTo Google: %2 tasks")
                                                .arg(result.value(QStringLiteral("from_google")).toInt())
                                                .arg(result.value(QStringLiteral("to_google")).toInt()));
                   refresh_data();
               });
}

// Goes through three stages: check that client settings exist, sign in through the browser after
// the user agrees, then import the tasks straight away.
void TodoTrackerWidget::connect_google()
{
    // Without an OAuth client no browser can help: say what is missing and how to add it.
    if (GoogleTasksIntegration* link = store_->google_link(); link && !link->has_client_settings()) {
        show_plain_message(this, QMessageBox::Warning, QStringLiteral("Google Tasks Not Configured"),
                             missing_client_settings_message(link->data_dir()));
        return;
    }
    const auto answer = show_plain_message(
        this, QMessageBox::Question, QStringLiteral("Google Tasks Authentication"),
        QStringLiteral("This will open a web browser for Google authentication.\n\nYou'll need to:\n"
                       "1. Sign in to your Google account\n2. Grant permission to access Google Tasks\n"
                       "3. Complete the authorization process\n\nContinue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    GoogleSignIn* sign_in = store_->authenticate_google_tasks();
    QPointer<GoogleSignIn> guard(sign_in);
    QProgressDialog* busy = open_busy(QStringLiteral("Authenticating with Google Tasks..."), [guard] {
        if (guard)
            guard->cancel();
    });
    auto* link = store_->google_link();
    // Holds the handle of the connection so that the handler can remove itself. The link outlives
    // a single attempt, so without this a second sign-in would also run the first handler, whose
    // progress dialog is gone. The handle is shared because the lambda copies it before connect
    // has returned a value.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(link, &GoogleTasksIntegration::authentication_finished, this,
                          [this, busy, connection](bool success, const QString& error) {
        disconnect(*connection);
        busy->close();
        if (!success) {
            // A cancelled sign-in ends quietly. It is recognised by this exact text, so rewording
            // the message where it is sent would bring up the failure warning.
            if (error != u"Sign-in cancelled")
                show_plain_message(this, QMessageBox::Warning, QStringLiteral("Authentication Failed"),
                                     QStringLiteral("Failed to authenticate with Google Tasks.\n\nThis might be due to:\n"
                                                    "• Network connectivity issues\n• Google account access restrictions\n"
                                                    "• App verification requirements\n\n"
                                                    "Please try again later or check your internet connection."));
            return;
        }
        run_google(store_->sync_from_google_tasks(true), QStringLiteral("Syncing tasks from Google Tasks..."),
                   [this](const QVariantMap& result) {
                       const int added = result.value(QStringLiteral("added")).toInt();
                       // Counted from the store, because table_ still holds the rows from before
                       // the import until refresh_data runs below.
                       const qsizetype total = store_->get_all_todos().row_count();
                       if (added > 0)
                           show_plain_message(this, QMessageBox::Information, QStringLiteral("Authentication & Sync Successful"),
                                                    QStringLiteral("Successfully connected to Google Tasks!\n\n✅ Synced %1 tasks from your Google Tasks lists.\n"
                                                                   "📋 Total tasks in database: %2\n\nYour tasks are now available in the Todo tab.")
                                                        .arg(added)
                                                        .arg(total));
                       else
                           show_plain_message(this, QMessageBox::Information, QStringLiteral("Authentication Successful"),
                                                    QStringLiteral("Successfully connected to Google Tasks!\n\nNo new tasks found in your Google Tasks lists.\n"
                                                                   "📋 Total tasks in database: %1\n\nYou can now use the sync features to synchronize your todos.")
                                                        .arg(total));
                       refresh_data();
                       // Swaps the Connect button for the single sync button used right after a
                       // sign-in; a later call with false brings up the full set of three if the
                       // link is available.
                       rebuild_google_buttons(true);
                   });
    });
}

} // namespace kestrova::todos

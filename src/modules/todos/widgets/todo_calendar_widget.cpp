/*
 * Shows tasks on a month calendar, with a side list for the day that was clicked.
 * refresh_calendar() reads the table from the model, set_table() keeps it with its keys and counts
 * tasks per due date, and set_marks() hands the counts to the calendar, whose paintCell() draws
 * them. select_day() fills the list from the kept table and keys without asking the model for
 * tasks again, so it shows what the last refresh saw.
 */
#include "modules/todos/widgets/todo_calendar_widget.h"

#include "kit/themes/calendar_colours.h"
#include "modules/todos/models/todo_data_model.h"
#include "kit/common/coloured_item_delegate.h"
#include "kit/themes/theme_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QLoggingCategory>
#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcTodoCalendar, "src.trackers.todo_calendar_widget.TodoCalendarWidget")

namespace {

QFont sized(QFont font, int points, bool bold)
{
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QString day_entry(const TodoItem& task)
{
    const QString status = task.status == kCompleted ? QStringLiteral("✅")
                           : task.status == kInProgress ? QStringLiteral("⏳")
                                                        : QStringLiteral("📋");
    const QString priority = task.priority == u"High" ? QStringLiteral("🔴")
                             : task.priority == u"Medium" ? QStringLiteral("🟡")
                                                          : QStringLiteral("🟢");
    QString text = status + u' ' + priority + u' ' + task.title;
    // At most 50 characters are shown: a description of 60 is cut and gets "...", while one of
    // exactly 50 appears whole without it.
    if (!task.description.isEmpty())
        text += QStringLiteral("\n   ") + task.description.left(50)
                + (task.description.size() > 50 ? QStringLiteral("...") : QString());
    return text;
}

} // namespace

CustomTodoCalendar::CustomTodoCalendar(QWidget* parent)
    : QCalendarWidget(parent)
    , theme_(get_current_theme())
{
    setObjectName(QStringLiteral("todoCalendar"));
    setGridVisible(true);
    setMinimumWidth(400);
}

// Reduces full tasks to two counts per day for set_marks(). A day with an empty list gets a total
// of 0, which paintCell() leaves unmarked.
void CustomTodoCalendar::set_task_data(const QHash<QDate, QList<TodoItem>>& task_dates, const QString& theme)
{
    QHash<QDate, DayMarks> marks;
    marks.reserve(task_dates.size());
    for (auto it = task_dates.begin(); it != task_dates.end(); ++it) {
        DayMarks day;
        day.total = int(it->size());
        for (const TodoItem& task : *it)
            day.completed += task.status == kCompleted;
        marks.insert(it.key(), day);
    }
    set_marks(std::move(marks), theme);
}

void CustomTodoCalendar::set_marks(QHash<QDate, DayMarks> marks, const QString& theme)
{
    // The marks and the theme are stored before updateCells(), because the repaint it asks for
    // reads both in paintCell().
    marks_ = std::move(marks);
    theme_ = theme;
    themes::colour_calendar_weekends(this, theme_);
    updateCells();
}

void CustomTodoCalendar::changeEvent(QEvent* event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    const QString theme = get_current_theme();
    // Colours are looked up by theme name, so a palette change under the same theme needs no
    // recolouring. Storing the new name first also makes a palette event raised during the
    // recolouring stop here.
    if (theme == theme_)
        return;
    theme_ = theme;
    themes::colour_calendar_weekends(this, theme_);
    updateCells();
}

void CustomTodoCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    const auto found = marks_.constFind(date);
    if (found == marks_.cend() || found->total == 0)
        return;
    const DayMarks day = *found;
    // With 3 of 3 tasks done the state is success, with 1 of 3 warning and with 0 of 3 error. The
    // total is not 0 here, so an empty day cannot pass as all done.
    const QString state = day.completed == day.total ? QStringLiteral("success")
                          : day.completed > 0        ? QStringLiteral("warning")
                                                     : QStringLiteral("error");
    const QRect fill = rect.adjusted(2, 2, -2, -2);
    // The calendar uses the same painter for other cells, so the pen and font changes must be
    // undone by restore().
    painter->save();
    painter->fillRect(fill, get_calendar_color_with_alpha(state, 200, theme_));
    painter->setPen(Qt::white);
    QRect lower = fill;
    // Moving only the top edge leaves the lower half: a cell 44 high gives a fill of 40, and the
    // count's area starts 20 below its top.
    lower.setTop(fill.top() + fill.height() / 2);
    const QFont base = painter->font();
    // The day number stays readable on the fill, where the calendar drew it.
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    QFont font = base;
    // Several tasks show a count such as 1/3; a single task needs only a done or open sign.
    if (day.total > 1) {
        font.setPointSize(8);
        painter->setFont(font);
        painter->drawText(lower, Qt::AlignCenter, QStringLiteral("%1/%2").arg(day.completed).arg(day.total));
    } else {
        font.setPointSize(10);
        painter->setFont(font);
        painter->drawText(lower, Qt::AlignCenter, day.completed ? QStringLiteral("✓") : QStringLiteral("○"));
    }
    painter->restore();
}

TodoCalendarWidget::TodoCalendarWidget(TodoDataModel* todo_model, QWidget* parent)
    : QWidget(parent)
    , model_(todo_model)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("📅 Calendar View"), this);
    title->setFont(sized(title->font(), 14, true));
    auto* previous = new QPushButton(QStringLiteral("◀ Previous"), this);
    month_label_ = new QLabel(this);
    month_label_->setFont(sized(month_label_->font(), 12, true));
    month_label_->setAlignment(Qt::AlignCenter);
    auto* next = new QPushButton(QStringLiteral("Next ▶"), this);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(previous);
    header->addWidget(month_label_);
    header->addWidget(next);
    layout->addLayout(header);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    calendar_ = new CustomTodoCalendar(splitter);
    // Set before the signals are connected, so it triggers no refresh; the show_month() at the end
    // does the first one.
    calendar_->setSelectedDate(model_->clock()().date());
    auto* panel = new QWidget(splitter);
    auto* panel_layout = new QVBoxLayout(panel);
    day_label_ = new QLabel(QStringLiteral("Select a date to view tasks"), panel);
    day_label_->setFont(sized(day_label_->font(), 12, true));
    day_label_->setAlignment(Qt::AlignCenter);
    day_list_ = new QListWidget(panel);
    // A view does not take ownership of its delegate, so the list is made the parent that deletes
    // it.
    day_list_->setItemDelegate(new ColouredItemDelegate(day_list_));
    add_button_ = new QPushButton(QStringLiteral("➕ Add Task for Selected Date"), panel);
    // Disabled until select_day() stores a day, since a click sends selected_.
    add_button_->setEnabled(false);
    panel_layout->addWidget(day_label_);
    panel_layout->addWidget(day_list_, 1);
    panel_layout->addWidget(add_button_);
    splitter->addWidget(calendar_);
    splitter->addWidget(panel);
    splitter->setSizes({600, 400});
    layout->addWidget(splitter, 1);

    // Moving the selection shows the new month; currentPageChanged then refreshes.
    connect(previous, &QPushButton::clicked, this, [this] {
        // addMonths() keeps within the target month: 31 March goes back to the last day of
        // February, and Next then gives 28 or 29 March, not 31.
        calendar_->setSelectedDate(calendar_->selectedDate().addMonths(-1));
        calendar_->showSelectedDate();
    });
    connect(next, &QPushButton::clicked, this, [this] {
        calendar_->setSelectedDate(calendar_->selectedDate().addMonths(1));
        calendar_->showSelectedDate();
    });
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { show_month(); });
    connect(calendar_, &QCalendarWidget::clicked, this, &TodoCalendarWidget::select_day);
    connect(day_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit task_clicked(item->data(Qt::UserRole).toLongLong());
    });
    connect(add_button_, &QPushButton::clicked, this, [this] { emit date_selected(selected_); });
    show_month();
}

void TodoCalendarWidget::show_month()
{
    month_label_->setText(QLocale(QLocale::English).toString(calendar_->selectedDate(), QStringLiteral("MMMM yyyy")));
    refresh_calendar();
}

void TodoCalendarWidget::refresh_calendar()
{
    const Table table = model_->get_all_todos();
    set_table(table, task_keys(table));
}

void TodoCalendarWidget::set_table(const Table& table, const QList<TaskKey>& keys)
{
    // The two are kept as a pair because key.row counts rows in this very table; keys from another
    // read could make select_day() show the wrong tasks.
    table_ = table;
    keys_ = keys;
    QHash<QDate, CustomTodoCalendar::DayMarks> marks;
    for (const TaskKey& key : keys_) {
        if (!key.due.isValid())
            continue;
        // The first task on a day creates its entry. Three tasks due that day, one of them
        // completed, give total 3 and completed 1, painted as 1/3.
        CustomTodoCalendar::DayMarks& day = marks[key.due];
        ++day.total;
        day.completed += key.status == kCompleted;
    }
    calendar_->set_marks(std::move(marks), get_current_theme());
}

void TodoCalendarWidget::select_day(const QDate& day)
{
    selected_ = day;
    day_label_->setText(QStringLiteral("Tasks for ") + QLocale(QLocale::English).toString(day, QStringLiteral("MMMM dd, yyyy")));
    add_button_->setEnabled(true);
    // clear() deletes the old entries, which the list owns because each was created with it as
    // parent.
    day_list_->clear();
    for (const TaskKey& key : std::as_const(keys_)) {
        if (key.due != day)
            continue;
        const TodoItem task = TodoItem::from_dict(table_, key.row, model_->clock());
        auto* entry = new QListWidgetItem(day_entry(task), day_list_);
        // A task without an id is stored as 0, and task_clicked then carries 0.
        entry->setData(Qt::UserRole, qlonglong(task.id.value_or(0)));
        if (task.status == kCompleted) {
            entry->setBackground(QColor(45, 90, 45));
            entry->setForeground(QColor(144, 238, 144));
        } else if (task.status == kInProgress) {
            entry->setBackground(QColor(90, 90, 45));
            entry->setForeground(QColor(255, 255, 224));
        }
    }
    // Sent last, so a directly connected receiver finds the day stored and the list filled.
    emit date_selected(day);
}

} // namespace kestrova::todos

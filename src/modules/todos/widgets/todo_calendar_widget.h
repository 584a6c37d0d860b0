#pragma once

#include "modules/todos/models/todo_item.h"
#include "modules/todos/models/todo_rows.h"

#include <QCalendarWidget>
#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace kestrova::todos {

class TodoDataModel;

// The month calendar: each day with due tasks is filled by how many are done.
class CustomTodoCalendar final : public QCalendarWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomTodoCalendar)

public:
    struct DayMarks {
        int completed = 0;
        int total = 0;
    };

    explicit CustomTodoCalendar(QWidget* parent = nullptr);

    // Replaces the marks (day -> its tasks) and repaints.
    void set_task_data(const QHash<QDate, QList<TodoItem>>& task_dates, const QString& theme);
    void set_marks(QHash<QDate, DayMarks> marks, const QString& theme);
    DayMarks marks(const QDate& day) const { return marks_.value(day); }
    QString theme() const { return theme_; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
    // A theme change reaches the application palette: the day fills follow it.
    void changeEvent(QEvent* event) override;

private:
    QHash<QDate, DayMarks> marks_;
    QString theme_ = QStringLiteral("dark");
};

// "📅 Calendar View": the calendar and the list of the clicked day's tasks.
class TodoCalendarWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoCalendarWidget)

public:
    explicit TodoCalendarWidget(TodoDataModel* todo_model, QWidget* parent = nullptr);

    // Re-reads the store and repaints the marks.
    void refresh_calendar();
    // The same from the table the page has already read.
    void set_table(const Table& table, const QList<TaskKey>& keys);

    CustomTodoCalendar* calendar() const { return calendar_; }
    QListWidget* day_list() const { return day_list_; }
    void select_day(const QDate& day);

signals:
    void date_selected(const QDate& day);
    void task_clicked(qint64 todo_id);

private:
    void show_month();

    TodoDataModel* model_;
    Table table_;
    QList<TaskKey> keys_;
    QDate selected_;
    CustomTodoCalendar* calendar_ = nullptr;
    QLabel* month_label_ = nullptr;
    QLabel* day_label_ = nullptr;
    QListWidget* day_list_ = nullptr;
    QPushButton* add_button_ = nullptr;
};

} // namespace kestrova::todos

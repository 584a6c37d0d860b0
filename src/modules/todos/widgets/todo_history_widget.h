#pragma once

#include "modules/todos/models/todo_item.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace kestrova::todos {

class TodoDataModel;

// The date ranges of the history's date filter, both ends inclusive;
// nothing for "All Time" (and for an unknown choice).
std::optional<std::pair<QDate, QDate>> history_range(const QString& choice, const QDate& today,
                                                     const QDate& custom_from, const QDate& custom_to);

// "📊 Task History": a filterable table of every task with a summary line.
class TodoHistoryWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoHistoryWidget)

public:
    explicit TodoHistoryWidget(TodoDataModel* todo_model, QWidget* parent = nullptr);

    void refresh_history();
    // The table the page has already read; the rows are filled when shown.
    void set_table(const Table& table);

    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    QComboBox* date_filter() const { return date_filter_; }
    QComboBox* status_filter() const { return status_; }

signals:
    void task_selected(qint64 todo_id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh_categories();
    void apply_filters();

    TodoDataModel* model_;
    Table rows_;
    QList<TodoItem> tasks_; // built from rows_ when the table is filled
    bool stale_ = true;
    bool tasks_built_ = false;
    QComboBox* date_filter_ = nullptr;
    QLabel* from_label_ = nullptr;
    QDateEdit* from_ = nullptr;
    QLabel* to_label_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* priority_ = nullptr;
    QComboBox* category_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace kestrova::todos

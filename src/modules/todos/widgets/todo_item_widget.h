#pragma once

#include "modules/todos/models/todo_item.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QLabel;

namespace kestrova::todos {

// One task card: completion box, title, priority badge, Edit and Delete,
// description and details. It holds its own copy of the task.
class TodoItemWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoItemWidget)

public:
    TodoItemWidget(const TodoItem& todo, const Clock& clock, QWidget* parent = nullptr);

    qint64 todo_id() const { return todo_.id.value_or(0); }
    const TodoItem& todo() const { return todo_; }
    // Shows another version of the same task (an edit made on another card).
    void set_todo(const TodoItem& todo);

    // Asks "Delete Todo" and emits item_deleted on Yes.
    void request_delete();
    // With a saver the edit is saved from the dialog, which stays open when
    // the save is refused; the card then emits item_saved instead of item_updated.
    void request_edit();
    using Saver = std::function<bool(qint64 todo_id, const TodoItem& todo, QWidget* dialog)>;
    void set_saver(Saver saver) { saver_ = std::move(saver); }

    static QString badge_color(const QString& priority);

signals:
    void item_updated(qint64 todo_id);
    void item_saved(qint64 todo_id);
    void completion_toggled(qint64 todo_id, bool completed);
    void item_deleted(qint64 todo_id);

private:
    void redraw();

    TodoItem todo_;
    Clock clock_;
    Saver saver_;
    QCheckBox* check_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* details_ = nullptr;
};

} // namespace kestrova::todos

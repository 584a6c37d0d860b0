#pragma once

#include "modules/todos/models/todo_item.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QTextEdit;

namespace kestrova::todos {

// The one entry dialog for new and existing tasks: "Add Todo Item" for a
// task not yet saved, "Edit Todo Item" for one that is. It checks nothing;
// the store validates on save.
class TodoEditDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoEditDialog)

public:
    // Saves the task from OK; false keeps the dialog open with what was typed
    // (the saver has said why).
    using Saver = std::function<bool(const TodoItem& todo)>;

    TodoEditDialog(const TodoItem& todo, const Clock& clock, QWidget* parent = nullptr);

    void set_saver(Saver saver) { saver_ = std::move(saver); }

    // The task with the form's values (valid after accept()).
    TodoItem todo() const { return todo_; }
    // "➕ Quick Add for Today": the due date set to today.
    void set_due_today();

    QLineEdit* title_edit() const { return title_; }

private:
    void write_back();

    TodoItem todo_;
    Clock clock_;
    Saver saver_;
    QLineEdit* title_ = nullptr;
    QTextEdit* description_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* priority_ = nullptr;
    QComboBox* status_ = nullptr;
    QCheckBox* has_due_ = nullptr;
    QDateEdit* due_ = nullptr;
    QDoubleSpinBox* estimated_ = nullptr;
    QDoubleSpinBox* actual_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QTextEdit* notes_ = nullptr;
};

} // namespace kestrova::todos

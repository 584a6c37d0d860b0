#include "modules/todos/widgets/todo_edit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrova::todos {

namespace {

// The match is exact and case-sensitive. If current is not among the values, the first entry stays
// selected, because addItems on an empty box picks index 0.
QComboBox* choices(const QStringList& values, const QString& current, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(values);
    const int index = box->findText(current);
    if (index >= 0)
        box->setCurrentIndex(index);
    return box;
}

QDoubleSpinBox* hours(double value, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    // The range must come before the value: the default maximum is 99.99, so 150 hours would be
    // cut to that. Values outside 0 to 999 are clamped.
    box->setRange(0, 999);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" hours"));
    box->setValue(value);
    return box;
}

QTextEdit* short_text(const QString& text, QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    // Pasted formatting is dropped, in line with write_back, which reads plain text only.
    edit->setAcceptRichText(false);
    edit->setPlainText(text);
    edit->setMaximumHeight(100);
    return edit;
}

} // namespace

TodoEditDialog::TodoEditDialog(const TodoItem& todo, const Clock& clock, QWidget* parent)
    : QDialog(parent)
    , todo_(todo)
    , clock_(clock)
{
    setWindowTitle(todo.id ? QStringLiteral("Edit Todo Item") : QStringLiteral("Add Todo Item"));
    setModal(true);
    resize(500, 600);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    title_ = new QLineEdit(todo.title, this);
    description_ = short_text(todo.description, this);
    category_ = choices(values::categories(), todo.category, this);
    priority_ = choices(values::priorities(), todo.priority, this);
    status_ = choices(values::statuses(), todo.status, this);
    has_due_ = new QCheckBox(QStringLiteral("Set due date"), this);
    // Without a due date the field shows today but is disabled, and write_back ignores it until
    // the box is ticked.
    due_ = new QDateEdit(todo.due_date.isValid() ? todo.due_date : clock_().date(), this);
    due_->setCalendarPopup(true);
    due_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    has_due_->setChecked(todo.due_date.isValid());
    // Set by hand once, since the toggled connection below is made after the initial state.
    due_->setEnabled(has_due_->isChecked());
    connect(has_due_, &QCheckBox::toggled, due_, &QWidget::setEnabled);
    auto* due_row = new QHBoxLayout;
    due_row->addWidget(has_due_);
    due_row->addWidget(due_, 1);
    estimated_ = hours(todo.estimated_hours, this);
    actual_ = hours(todo.actual_hours, this);
    tags_ = new QLineEdit(todo.tags, this);
    tags_->setPlaceholderText(QStringLiteral("Comma-separated tags"));
    notes_ = short_text(todo.notes, this);
    form->addRow(QStringLiteral("Title:"), title_);
    form->addRow(QStringLiteral("Description:"), description_);
    form->addRow(QStringLiteral("Category:"), category_);
    form->addRow(QStringLiteral("Priority:"), priority_);
    form->addRow(QStringLiteral("Status:"), status_);
    form->addRow(QStringLiteral("Due Date:"), due_row);
    form->addRow(QStringLiteral("Estimated Hours:"), estimated_);
    form->addRow(QStringLiteral("Actual Hours:"), actual_);
    form->addRow(QStringLiteral("Tags:"), tags_);
    form->addRow(QStringLiteral("Notes:"), notes_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        write_back();
        if (saver_ && !saver_(todo_))
            return;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TodoEditDialog::set_due_today()
{
    // Ticking the box also enables the date field through the toggled connection.
    has_due_->setChecked(true);
    due_->setDate(clock_().date());
}

// Fields with no control in the form, such as id, keep what the task came with.
void TodoEditDialog::write_back()
{
    todo_.title = title_->text().trimmed();
    todo_.description = description_->toPlainText().trimmed();
    todo_.category = category_->currentText();
    todo_.priority = priority_->currentText();
    todo_.status = status_->currentText();
    // An invalid QDate stands for no due date, the same test the constructor uses to tick the box.
    todo_.due_date = has_due_->isChecked() ? due_->date() : QDate();
    todo_.estimated_hours = estimated_->value();
    todo_.actual_hours = actual_->value();
    todo_.tags = tags_->text().trimmed();
    todo_.notes = notes_->toPlainText().trimmed();
    todo_.updated_at = clock_();
}

} // namespace kestrova::todos

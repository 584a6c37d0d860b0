/*
 * Draws one task as a card with a tick box, a priority badge and buttons to edit and delete. The
 * card works on its own copy of the task: a tick or an accepted edit changes the copy, redraws,
 * and then tells listeners by signal. redraw derives the whole look from that copy, so each change
 * to it must be followed by a redraw. Deleting only emits a request; the card stays as it is.
 */
#include "modules/todos/widgets/todo_item_widget.h"

#include "modules/todos/widgets/todo_edit_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrova::todos {

namespace {

QLabel* plain_label(QWidget* parent)
{
    // QLabel detects rich text by itself unless a format is set.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // titles and Google texts are never markup
    return label;
}

} // namespace

// Any priority not named here, "Medium" included, gets the last colour.
QString TodoItemWidget::badge_color(const QString& priority)
{
    if (priority == u"Low")
        return QStringLiteral("#28a745");
    if (priority == u"High")
        return QStringLiteral("#fd7e14");
    if (priority == u"Urgent")
        return QStringLiteral("#dc3545");
    return QStringLiteral("#ffc107");
}

TodoItemWidget::TodoItemWidget(const TodoItem& todo, const Clock& clock, QWidget* parent)
    : QFrame(parent)
    , todo_(todo)
    , clock_(clock)
{
    setObjectName(QStringLiteral("todoItemCard"));
    setFrameShape(QFrame::StyledPanel);
    // The selectors depend on the object name set above. QLabel is itself a QFrame, so the name
    // keeps the border on the card alone. The badge still shows its fill, because a widget's own
    // style sheet wins over its parent's.
    setStyleSheet(QStringLiteral("QFrame#todoItemCard { border: 1px solid #888; border-radius: 5px; }"
                                 "QFrame#todoItemCard QLabel { border: none; background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    check_ = new QCheckBox(this);
    title_ = plain_label(this);
    QFont bold = title_->font();
    bold.setPointSize(12);
    bold.setBold(true);
    title_->setFont(bold);
    badge_ = plain_label(this);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    header->addWidget(check_);
    header->addWidget(title_, 1);
    header->addWidget(badge_);
    header->addWidget(edit);
    header->addWidget(remove);
    layout->addLayout(header);
    description_ = plain_label(this);
    description_->setWordWrap(true);
    layout->addWidget(description_);
    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    layout->addWidget(details_);

    connect(check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked) {
            todo_.mark_completed(clock_());
        } else {
            // Unticking goes to Pending, whatever the status was before the task was completed.
            todo_.status = kPending;
            todo_.completed_at = {};
            todo_.updated_at = clock_();
        }
        // The copy must be updated first, since redraw sets the tick from its status; the signal
        // goes out last, when the card is up to date.
        redraw();
        emit completion_toggled(todo_id(), checked);
    });
    connect(edit, &QPushButton::clicked, this, &TodoItemWidget::request_edit);
    connect(remove, &QPushButton::clicked, this, &TodoItemWidget::request_delete);
    redraw();
}

// Emits nothing, so an owner can push new data without getting a change signal back.
void TodoItemWidget::set_todo(const TodoItem& todo)
{
    todo_ = todo;
    redraw();
}

void TodoItemWidget::request_edit()
{
    TodoEditDialog dialog(todo_, clock_, this);
    // The saver runs inside exec(), while the dialog is still open, so capturing it by reference
    // holds.
    if (saver_)
        dialog.set_saver([this, &dialog](const TodoItem& todo) { return saver_(todo_id(), todo, &dialog); });
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reached only after OK; on Cancel the card's copy is unchanged, as the dialog edits its own.
    todo_ = dialog.todo();
    redraw();
    // With a saver the task was already saved before the dialog closed, so listeners get a
    // different signal than for an edit that has only reached the card.
    if (saver_)
        emit item_saved(todo_id());
    else
        emit item_updated(todo_id());
}

void TodoItemWidget::request_delete()
{
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Delete Todo"),
                    QStringLiteral("Are you sure you want to delete '") + todo_.title + QStringLiteral("'?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setTextFormat(Qt::PlainText); // a title is never markup
    // Any answer but Yes, closing the box included, leaves the task alone.
    if (ask.exec() == QMessageBox::Yes)
        emit item_deleted(todo_id());
}

void TodoItemWidget::redraw()
{
    const bool completed = todo_.status == kCompleted;
    {
        // Without the blocker, setChecked would run the toggled handler, which changes the task
        // again and emits completion_toggled as if the user had clicked.
        const QSignalBlocker quiet(check_);
        check_->setChecked(completed);
    }
    // The calendar mark is added to the label only, not to the stored title.
    title_->setText((todo_.is_calendar_entry() ? QStringLiteral("📅 ") : QString()) + todo_.title);
    // Starting from the label's current font keeps the bold 12 point set in the constructor.
    QFont font = title_->font();
    font.setStrikeOut(completed);
    title_->setFont(font);
    title_->setStyleSheet(completed ? QStringLiteral("color: #888;") : QString());
    badge_->setText(todo_.priority);
    badge_->setStyleSheet(QStringLiteral("color: white; background-color: %1; padding: 2px 8px; border-radius: 3px;")
                              .arg(badge_color(todo_.priority)));
    description_->setText(todo_.description);
    // Hidden when empty, so the layout leaves no gap.
    description_->setVisible(!todo_.description.isEmpty());
    QString details = QStringLiteral("Category: ") + todo_.category;
    const bool overdue = todo_.is_overdue(clock_().date());
    if (todo_.due_date.isValid())
        details += QStringLiteral("    Due: ") + todo_.due_date.toString(QStringLiteral("yyyy-MM-dd"));
    details_->setText(details);
    // The empty style sheet removes the red once the task is no longer overdue.
    details_->setStyleSheet(overdue ? QStringLiteral("color: #dc3545; font-weight: bold;") : QString());
}

} // namespace kestrova::todos

/*
 * Lets the user add, edit, switch on or off and delete habits, with the model doing the storing.
 * The management dialog builds one row per stored habit, and each row's controls carry just the
 * habit's id, so an action looks the habit up again before it works on it. Adding, editing and
 * deleting rebuild the list on success, and every successful change emits habits_updated for
 * listeners outside. The edit dialog writes to the model itself and closes as accepted only after
 * the update succeeded, which is how its caller knows to reload.
 */
#include "modules/habits/widgets/habit_management_dialog.h"

#include "modules/habits/models/habit_data_model.h"
#include "modules/habits/widgets/habit_form.h"
#include "kit/common/plain_message_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova::habits {

bool ask_plain(QWidget* parent, const QString& title, const QString& text)
{
    return ask_plain_question(parent, title, text);
}

// The warning flag picks the icon: true shows a warning, false plain information.
void tell_plain(QWidget* parent, bool warning, const QString& title, const QString& text)
{
    show_plain_message(parent, warning ? QMessageBox::Warning : QMessageBox::Information, title, text);
}

// Keeps its own copy of the habit as the base for saving, but just a pointer to the model, which
// must outlive the dialog.
HabitEditDialog::HabitEditDialog(const HabitDataModel* model, const HabitDefinition& habit, QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , habit_(habit)
{
    setWindowTitle(QStringLiteral("Edit Habit"));
    setMinimumSize(500, 400);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    form_ = new HabitForm(true, this);
    form_->fill(habit);
    layout->addWidget(form_);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Save leads to the check first and not straight to accept, so the dialog stays open with the
    // user's input when something is wrong.
    connect(buttons, &QDialogButtonBox::accepted, this, &HabitEditDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void HabitEditDialog::save()
{
    if (form_->name().isEmpty()) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Habit name is required"));
        return;
    }
    // Starting from habit_ carries over the id and creation time, which have no field in the form.
    const HabitDefinition updated = form_->read(habit_);
    // The id is tested first, so the dereference after it is not reached for a habit without one.
    if (!habit_.id || !model_->update_habit(*habit_.id, updated)) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Failed to update habit!"));
        return;
    }
    tell_plain(this, false, QStringLiteral("Success"), QStringLiteral("Habit updated successfully!"));
    accept();
}

// The model is not owned and is used by the later button handlers, so it has to outlive the
// dialog. Adding and changing take effect at once; closing saves nothing further.
HabitManagementDialog::HabitManagementDialog(const HabitDataModel* model, QWidget* parent)
    : QDialog(parent)
    , model_(model)
{
    setWindowTitle(QStringLiteral("Manage Habits"));
    setMinimumSize(700, 600);
    auto* layout = new QVBoxLayout(this);

    auto* add_group = new QGroupBox(QStringLiteral("Add New Habit"), this);
    auto* add_layout = new QVBoxLayout(add_group);
    // The add form has no status box, since add_habit makes new habits active.
    add_form_ = new HabitForm(false, add_group);
    add_layout->addWidget(add_form_);
    auto* add_button = new QPushButton(QStringLiteral("Add Habit"), add_group);
    add_button->setObjectName(QStringLiteral("habitAddButton"));
    add_layout->addWidget(add_button);
    layout->addWidget(add_group);

    auto* list_group = new QGroupBox(QStringLiteral("Existing Habits"), this);
    auto* list_group_layout = new QVBoxLayout(list_group);
    auto* scroll = new QScrollArea(list_group);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(300);
    list_ = new QWidget(scroll);
    list_layout_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    list_group_layout->addWidget(scroll);
    layout->addWidget(list_group, 1);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(add_button, &QPushButton::clicked, this, &HabitManagementDialog::add_habit);
    // Comes last because it fills list_layout_, which must exist by then.
    load_habits();
}

// Rebuilds the whole list from the model, so rows always reflect what is stored. It can be called
// repeatedly: the old rows, the placeholder label and the closing stretch are all taken out first.
void HabitManagementDialog::load_habits()
{
    // Items go with deleteLater: the button whose click led here is inside one.
    while (QLayoutItem* item = list_layout_->takeAt(0)) {
        // The stretch has no widget, so the pointer is null for it. The old widget is hidden
        // because it would otherwise stay visible until its delayed deletion.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that does not delete the widget it
        // refers to.
        delete item;
    }
    const Table habits = model_->get_all_habits();
    if (!habits.has_rows()) {
        list_layout_->addWidget(new QLabel(QStringLiteral("No habits configured"), list_));
    }
    const QDateTime now = model_->now();
    for (qsizetype row = 0; row < habits.row_count(); ++row)
        list_layout_->addWidget(create_item(HabitDefinition::from_row(habits, row, now)));
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    list_layout_->addStretch();
}

// Builds a row and wires its controls. The returned frame belongs to list_, and the caller places
// it in the layout.
QWidget* HabitManagementDialog::create_item(const HabitDefinition& habit)
{
    auto* item = new QFrame(list_);
    item->setObjectName(QStringLiteral("habitManagementItem"));
    item->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(item);
    auto* icon = new QLabel(habit.icon.isEmpty() ? QStringLiteral("✓") : habit.icon, item);
    // Keeps text typed by the user from being rendered as markup; the name and details labels do
    // the same.
    icon->setTextFormat(Qt::PlainText);
    QFont icon_font = icon->font();
    icon_font.setPointSize(14);
    icon->setFont(icon_font);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* name = new QLabel(habit.name, item);
    name->setObjectName(QStringLiteral("habitManagementName"));
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* details = new QLabel(habit.category + QStringLiteral(" • ") + habit.frequency
                                   + QStringLiteral(" • Target: %1").arg(habit.target_count),
                               item);
    details->setObjectName(QStringLiteral("habitManagementDetails"));
    details->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    auto* active = new QCheckBox(QStringLiteral("Active"), item);
    // Set before the signal is connected below, so building the list doesn't trigger set_active
    // and write to the model.
    active->setChecked(habit.is_active);
    auto* edit = new QPushButton(QStringLiteral("Edit"), item);
    edit->setObjectName(QStringLiteral("habitEditButton"));
    edit->setMaximumWidth(60);
    auto* remove = new QPushButton(QStringLiteral("Delete"), item);
    remove->setObjectName(QStringLiteral("habitDeleteButton"));
    remove->setMaximumWidth(60);
    // Narrow buttons keep their words whole under the sheets' wide padding.
    for (QPushButton* button : {edit, remove})
        button->setStyleSheet(QStringLiteral("QPushButton { padding-left: 2px; padding-right: 2px; }"));
    row->addWidget(active);
    row->addWidget(edit);
    row->addWidget(remove);
    if (habit.id) {
        // The handlers capture the id by value, because the habit reference is gone by the time a
        // button is clicked.
        const qint64 id = *habit.id;
        connect(active, &QCheckBox::toggled, this, [this, id](bool on) { set_active(id, on); });
        connect(edit, &QPushButton::clicked, this, [this, id] { edit_habit(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { delete_habit(id); });
    } else {
        // Without an id the model can't be told which habit to change, so the row is shown with
        // its controls disabled.
        for (QWidget* w : {static_cast<QWidget*>(active), static_cast<QWidget*>(edit), static_cast<QWidget*>(remove)})
            w->setEnabled(false);
    }
    return item;
}

// Reads the table anew on each call, so actions work on the stored state and not on what the row
// showed when it was built. If an id occurs twice, the first row wins.
std::optional<HabitDefinition> HabitManagementDialog::find_habit(qint64 id) const
{
    const Table habits = model_->get_all_habits();
    const QDateTime now = model_->now();
    for (qsizetype row = 0; row < habits.row_count(); ++row) {
        // An id cell that can't be read gives an empty optional, which never equals a number, so
        // such rows are skipped.
        if (cell_whole(habits.cell(row, QStringLiteral("id"))) == id)
            return HabitDefinition::from_row(habits, row, now);
    }
    return std::nullopt;
}

void HabitManagementDialog::add_habit()
{
    if (add_form_->name().isEmpty()) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Habit name is required"));
        return;
    }
    // Read over a default definition, so the habit reaches the model without an id.
    HabitDefinition habit = add_form_->read();
    habit.is_active = true;
    habit.created_at = model_->now();
    // On failure the form keeps its contents, so the user can try again without retyping.
    if (!model_->add_habit(habit)) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Failed to add habit"));
        return;
    }
    // Form and list are brought up to date and listeners told before the message appears, so the
    // new habit is already listed behind it.
    add_form_->reset();
    load_habits();
    emit habits_updated();
    tell_plain(this, false, QStringLiteral("Success"), QStringLiteral("Habit added successfully"));
}

// Changes just the flag on a freshly read habit, so the other fields are written back as stored.
// The list isn't rebuilt on success, as the box already shows the new state.
void HabitManagementDialog::set_active(qint64 id, bool active)
{
    std::optional<HabitDefinition> habit = find_habit(id);
    if (habit) {
        habit->is_active = active;
        if (model_->update_habit(id, *habit)) {
            emit habits_updated();
            return;
        }
    }
    tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Failed to update habit status"));
}

void HabitManagementDialog::edit_habit(qint64 id)
{
    const std::optional<HabitDefinition> habit = find_habit(id);
    if (!habit) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Habit not found"));
        return;
    }
    // Gets a copy of the habit and the same model. It lives on the stack, since exec returns only
    // once the dialog is closed.
    HabitEditDialog dialog(model_, *habit, this);
    // Cancelling changes nothing in the store, so neither the reload nor the signal is needed
    // then.
    if (dialog.exec() == QDialog::Accepted) {
        load_habits();
        emit habits_updated();
    }
}

// The habit is looked up first for two reasons: to name it in the question, and to stop early if
// it is already gone.
void HabitManagementDialog::delete_habit(qint64 id)
{
    const std::optional<HabitDefinition> habit = find_habit(id);
    if (!habit) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Habit not found"));
        return;
    }
    if (!ask_plain(this, QStringLiteral("Confirm Delete"),
                   QStringLiteral("Are you sure you want to delete the habit '") + habit->name
                       + QStringLiteral("'?\n\nThis will also delete all associated records and cannot be undone.")))
        return;
    // A failed delete returns before the reload and the signal, so listeners are not told of a
    // change that didn't happen.
    if (!model_->delete_habit(id)) {
        tell_plain(this, true, QStringLiteral("Error"), QStringLiteral("Failed to delete habit!"));
        return;
    }
    tell_plain(this, false, QStringLiteral("Success"), QStringLiteral("Habit deleted successfully!"));
    load_habits();
    emit habits_updated();
}

} // namespace kestrova::habits

/*
 * Provides the input fields for a habit and moves values between them and a HabitDefinition. An
 * editing caller uses fill, lets the user change things and then calls read with the same habit as
 * base, so that values without a field survive. An adding caller starts from the defaults and
 * calls reset after saving. Nothing here stores a habit or rejects an empty name; that is left to
 * the caller.
 */
#include "modules/habits/widgets/habit_form.h"

#include "modules/habits/widgets/habit_card.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kestrova::habits {

// With with_status false, active_box_ stays null, and fill and read test for that.
HabitForm::HabitForm(bool with_status, QWidget* parent)
    : QWidget(parent)
{
    form_ = new QFormLayout(this);
    form_->setContentsMargins(0, 0, 0, 0);
    name_edit_ = new QLineEdit(this);
    name_edit_->setPlaceholderText(QStringLiteral("e.g., 'Morning Workout'"));
    description_edit_ = new QLineEdit(this);
    description_edit_->setPlaceholderText(QStringLiteral("Brief description..."));
    category_combo_ = new QComboBox(this);
    category_combo_->addItems(habit_categories());
    frequency_combo_ = new QComboBox(this);
    frequency_combo_->addItems(habit_frequencies());
    target_spin_ = new QSpinBox(this);
    // The spin box clamps whatever it is given, so fill shows a stored target of 0 as 1, and read
    // returns a value from 1 to 10.
    target_spin_->setRange(1, 10);
    target_spin_->setValue(1);
    icon_edit_ = new QLineEdit(QStringLiteral("✓"), this);
    icon_edit_->setPlaceholderText(QStringLiteral("e.g., ✓, 💪, 📚"));
    auto* color_row = new QHBoxLayout();
    color_button_ = new QPushButton(this);
    color_button_->setFixedSize(30, 30);
    color_row->addWidget(color_button_);
    color_row->addWidget(new QLabel(QStringLiteral("Click to choose color"), this));
    color_row->addStretch();
    form_->addRow(QStringLiteral("Name:"), name_edit_);
    form_->addRow(QStringLiteral("Description:"), description_edit_);
    form_->addRow(QStringLiteral("Category:"), category_combo_);
    form_->addRow(QStringLiteral("Frequency:"), frequency_combo_);
    form_->addRow(QStringLiteral("Target Count:"), target_spin_);
    form_->addRow(QStringLiteral("Icon/Emoji:"), icon_edit_);
    form_->addRow(QStringLiteral("Color:"), color_row);
    if (with_status) {
        active_box_ = new QCheckBox(QStringLiteral("Active"), this);
        active_box_->setChecked(true);
        form_->addRow(QStringLiteral("Status:"), active_box_);
    }
    connect(color_button_, &QPushButton::clicked, this, &HabitForm::choose_color);
    // Needs color_button_ to exist, because set_color paints it.
    set_color(kDefaultHabitColor);
}

// Keeps the text as given and checks just the copy that goes into the style sheet. An unusable
// stored colour therefore shows as the default but comes back unchanged from read.
void HabitForm::set_color(const QString& color)
{
    color_ = color;
    color_button_->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #888;").arg(valid_habit_color(color)));
}

void HabitForm::choose_color()
{
    const QColor chosen = QColorDialog::getColor(QColor(valid_habit_color(color_)), this);
    // Cancelling the colour dialog returns an invalid colour, which leaves the current one in
    // place.
    if (chosen.isValid())
        set_color(chosen.name(QColor::HexRgb).toLower());
}

void HabitForm::fill(const HabitDefinition& habit)
{
    name_edit_->setText(habit.name);
    description_edit_->setText(habit.description);
    // findText gives -1 for a category that isn't in the list; raising it to 0 selects the first
    // entry, where -1 would leave the box blank and read would return an empty category.
    category_combo_->setCurrentIndex(std::max(0, int(category_combo_->findText(habit.category))));
    frequency_combo_->setCurrentIndex(std::max(0, int(frequency_combo_->findText(habit.frequency))));
    target_spin_->setValue(habit.target_count);
    icon_edit_->setText(habit.icon);
    set_color(habit.color);
    if (active_box_)
        active_box_->setChecked(habit.is_active);
}

// Category and frequency keep their last choice, so they carry over to the next habit entered.
void HabitForm::reset()
{
    name_edit_->clear();
    description_edit_->clear();
    target_spin_->setValue(1);
    icon_edit_->setText(QStringLiteral("✓"));
    set_color(kDefaultHabitColor);
}

// Trimming makes a name of spaces come out empty, which the callers' isEmpty checks rely on.
QString HabitForm::name() const
{
    return name_edit_->text().trimmed();
}

// The base is taken by value and overwritten field by field, so its id and created_at pass
// through, as does is_active when the form has no status box.
HabitDefinition HabitForm::read(HabitDefinition base) const
{
    base.name = name();
    base.description = description_edit_->text().trimmed();
    base.category = category_combo_->currentText();
    base.frequency = frequency_combo_->currentText();
    base.target_count = target_spin_->value();
    const QString icon = icon_edit_->text().trimmed();
    base.icon = icon.isEmpty() ? QStringLiteral("✓") : icon;
    base.color = color_;
    if (active_box_)
        base.is_active = active_box_->isChecked();
    return base;
}

} // namespace kestrova::habits

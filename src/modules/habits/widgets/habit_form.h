#pragma once

#include "modules/habits/models/habit_records.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kestrova::habits {

// The fields of a habit, shared by the add form and the edit dialog.
class HabitForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitForm)

public:
    explicit HabitForm(bool with_status, QWidget* parent = nullptr);

    void fill(const HabitDefinition& habit);
    void reset();
    // The form's values over `base`; the name trimmed, an empty icon as "✓".
    HabitDefinition read(HabitDefinition base = {}) const;
    QString name() const;
    QString color() const { return color_; }
    void set_color(const QString& color);
    QFormLayout* layout_form() const { return form_; }

private:
    void choose_color();

    QFormLayout* form_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* description_edit_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QComboBox* frequency_combo_ = nullptr;
    QSpinBox* target_spin_ = nullptr;
    QLineEdit* icon_edit_ = nullptr;
    QPushButton* color_button_ = nullptr;
    QCheckBox* active_box_ = nullptr;
    QString color_ = kDefaultHabitColor;
};

} // namespace kestrova::habits

#pragma once

#include "modules/habits/models/habit_records.h"

#include <QDialog>

#include <optional>

class QVBoxLayout;

namespace kestrova::habits {

class HabitDataModel;
class HabitForm;

// Edits one habit under its id.
class HabitEditDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitEditDialog)

public:
    HabitEditDialog(const HabitDataModel* model, const HabitDefinition& habit, QWidget* parent = nullptr);
    HabitForm* form() const { return form_; }

private:
    void save();

    const HabitDataModel* model_;
    HabitDefinition habit_;
    HabitForm* form_ = nullptr;
};

// Adds, edits, switches on and off, and deletes habits.
class HabitManagementDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitManagementDialog)

public:
    explicit HabitManagementDialog(const HabitDataModel* model, QWidget* parent = nullptr);

    void load_habits();
    HabitForm* add_form() const { return add_form_; }
    QWidget* list_widget() const { return list_; }

signals:
    void habits_updated();

private:
    QWidget* create_item(const HabitDefinition& habit);
    std::optional<HabitDefinition> find_habit(qint64 id) const;
    void add_habit();
    void set_active(qint64 id, bool active);
    void edit_habit(qint64 id);
    void delete_habit(qint64 id);

    const HabitDataModel* model_;
    HabitForm* add_form_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
};

// A message box whose text is never read as markup (names come from the user).
bool ask_plain(QWidget* parent, const QString& title, const QString& text);
void tell_plain(QWidget* parent, bool warning, const QString& title, const QString& text);

} // namespace kestrova::habits

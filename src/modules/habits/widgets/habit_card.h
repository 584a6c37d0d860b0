#pragma once

#include "modules/habits/models/habit_records.h"

#include <QFrame>

class QCheckBox;
class QLabel;

namespace kestrova::habits {

// "#" and six hex digits, or the default accent: never a text spliced into a sheet unchecked.
QString valid_habit_color(const QString& color);

// "1/3 (33%)" for a target above 1, "1/1" otherwise.
QString progress_text(const HabitRecord& record);

// A plain-text tooltip (Qt would render a name such as "<img …>" as markup).
QString plain_tooltip(const QString& text);

// One habit on the chosen day: icon, name, progress and its check box.
class HabitCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitCard)

public:
    HabitCard(const HabitRecord& record, const HabitDefinition* definition, QWidget* parent = nullptr);

    void update_from(const HabitRecord& record);
    qint64 habit_id() const { return habit_id_; }
    QCheckBox* check_box() const { return check_box_; }

signals:
    void habit_toggled(qint64 habit_id, bool completed);
    void habit_clicked(qint64 habit_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name as it fits the label's width (two lines at most) and the card
    // as tall as those lines need.
    void fit_name();

    void apply_look(bool completed);

    qint64 habit_id_;
    QString color_;
    QString name_;
    QLabel* name_label_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QCheckBox* check_box_ = nullptr;
};

} // namespace kestrova::habits

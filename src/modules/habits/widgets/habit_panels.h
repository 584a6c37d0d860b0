#pragma once

#include "modules/habits/models/habit_data_model.h"

#include <QFrame>
#include <QHash>
#include <QScrollArea>

class QGridLayout;
class QLabel;
class QProgressBar;

namespace kestrova::habits {

class HabitCard;

// The message for a day's progress; a day gone by is not called today.
QString progress_message(int completed, int total, bool today = true);

// The day's cards, three to a row.
class HabitGridWidget final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitGridWidget)

public:
    explicit HabitGridWidget(QWidget* parent = nullptr);

    // Old cards go with deleteLater: one of them may be running the signal that led here.
    void set_records(const QList<HabitRecord>& records, const QHash<qint64, HabitDefinition>& definitions);
    void clear_cards();
    HabitCard* card(qint64 habit_id) const { return cards_.value(habit_id); }
    int card_count() const { return int(cards_.size()); }
    QGridLayout* grid() const { return grid_; }

signals:
    void habit_toggled(qint64 habit_id, bool completed);
    void habit_details_requested(qint64 habit_id);

private:
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QHash<qint64, HabitCard*> cards_;
};

class HabitProgressWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitProgressWidget)

public:
    explicit HabitProgressWidget(QWidget* parent = nullptr);
    // "Today's Progress" only while the chosen day is today; another day is named.
    void set_day(const QDate& day, const QDate& today);
    void update_progress(int completed, int total);
    QString title_text() const;
    QString completion_text() const;
    QString message_text() const;
    int bar_value() const;

private:
    QLabel* title_ = nullptr;
    bool today_ = true;
    QLabel* completion_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* message_label_ = nullptr;
};

class HabitStatsWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HabitStatsWidget)

public:
    explicit HabitStatsWidget(QWidget* parent = nullptr);
    void update_stats(const HabitSummary& summary);
    QStringList values() const;

private:
    QList<QLabel*> values_;
};

} // namespace kestrova::habits

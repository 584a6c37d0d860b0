#pragma once

#include "core/store/data_manager.h"
#include "core/table/table.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova::habits {

// One habit, a row of habit_definitions.csv.
struct HabitDefinition {
    std::optional<qint64> id;
    QString name;
    QString description;
    QString category = QStringLiteral("Other");
    QString frequency = QStringLiteral("Daily");
    int target_count = 1;
    bool is_active = true;
    QString color = QStringLiteral("#0e639c");
    QString icon = QStringLiteral("✓");
    QDateTime created_at;

    RowData to_dict() const; // the 10 columns; id only when set
    static HabitDefinition from_row(const Table& table, qsizetype row, const QDateTime& now);
    static const QStringList& columns();
};

// One habit on one day, a row of habit_records.csv.
struct HabitRecord {
    std::optional<qint64> id;
    QDate date;
    qint64 habit_id = 0;
    QString habit_name;
    int completed_count = 0;
    int target_count = 1;
    bool is_completed = false;
    QDateTime completion_time; // invalid when empty
    QString notes;
    QDateTime created_at;
    QDateTime updated_at;

    // A fresh record as construction makes one: stamps now, completion rule run.
    static HabitRecord make(const QDate& date, qint64 habit_id, const QString& name, int target, const QDateTime& now);

    // is_completed from the counts; the first completion time is kept.
    void update_completion_status(const QDateTime& now);
    double get_completion_percentage() const;

    RowData to_dict() const; // the 11 columns; id only when set
    static HabitRecord from_row(const Table& table, qsizetype row, const QDateTime& now);
    static const QStringList& columns();
};

inline const QString kDefaultHabitColor = QStringLiteral("#0e639c");

// The categories in the order the dialogs offer them.
const QStringList& habit_categories();
const QStringList& habit_frequencies();

// Cell readers shared by the store and its views.
std::optional<qint64> cell_whole(const Cell& cell);
bool cell_flag(const Cell& cell);
QString cell_text(const Cell& cell);
std::optional<QDate> cell_day(const Cell& cell);

} // namespace kestrova::habits

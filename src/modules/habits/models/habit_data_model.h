#pragma once

// Habit models: habits, daily records and streaks. Link only the core.

#include "modules/habits/models/habit_records.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace kestrova {
class DataManager;
}

namespace kestrova::habits {

struct HabitSummary {
    int total_habits = 0;
    int total_records = 0;
    double overall_completion_rate = 0.0;
    int best_streak = 0;
    int habits_completed_today = 0;
    int habits_total_today = 0;
    double today_completion_rate = 0.0;
};

// What the habits page shows for one day, from one read of each file.
struct HabitDayView {
    QList<HabitRecord> records;
    QHash<qint64, HabitDefinition> definitions; // active habits by id
    HabitSummary summary;
};

// Each record row's day (invalid when unreadable), habit id and completion flag.
struct RecordIndex {
    std::vector<QDate> dates;
    std::vector<std::optional<qint64>> habits;
    std::vector<char> done;
};
RecordIndex index_records(const Table& records);

// Habit definitions and daily completion records, kept through DataManager
// in the habits module folder (backups, data_changed and sync come with it).
class HabitDataModel {
public:
    using Clock = std::function<QDateTime()>;

    // Writes the twelve default habits when the definitions file is missing,
    // then gives ids to records without one.
    explicit HabitDataModel(DataManager* data_manager, Clock clock = {});

    Table get_all_habits() const;
    Table get_active_habits() const;
    bool add_habit(const HabitDefinition& habit) const;
    // A new name reaches the habit's records too, in the same store transaction.
    bool update_habit(qint64 habit_id, const HabitDefinition& habit) const;
    // The habit's records go in one write of the records file, then the definition.
    bool delete_habit(qint64 habit_id) const;

    Table get_all_records() const;
    Table get_records_by_date(const QDate& date) const;
    QList<HabitRecord> get_or_create_daily_records(const QDate& date = {}) const;
    bool save_habit_record(const HabitRecord& record) const;
    bool repair_invalid_record_ids() const;
    // Two computers adding a habit at once give both the same next id; the
    // sync moves the later one to a new id, while its records (synced in
    // their own file) still name the old one. A record whose habit_id names
    // a habit of another name is moved to the one habit of its own name
    // with a larger id. False when the records file could not be written.
    bool relink_moved_habit_records() const;
    int get_habit_streak(qint64 habit_id) const;
    HabitSummary get_habit_summary() const;

    HabitDayView get_day_view(const QDate& date) const;

    QDateTime now() const;
    DataManager* data_manager() const { return data_manager_; }

    static const QString kModule;
    static const QString kDefinitionsFile;
    static const QString kRecordsFile;
    static QList<HabitDefinition> default_habits(const QDateTime& now);

private:
    bool rename_records(qint64 habit_id, const QString& name) const;
    QList<HabitRecord> daily_records(const Table& active_habits, const Table& records, const QDate& date) const;
    HabitSummary summary_of(const Table& active_habits, const RecordIndex& records) const;

    DataManager* data_manager_;
    Clock clock_;
};

// Consecutive completed days ending on `today`, per habit id, from one reading of the records.
QHash<qint64, int> streaks_by_habit(const RecordIndex& records, const QDate& today);

} // namespace kestrova::habits

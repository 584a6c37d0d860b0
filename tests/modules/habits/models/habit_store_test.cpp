/*
 * Checks the habit model and its records against real CSV files in a temporary folder. The store
 * and the model read one clock, fixed at 2025-07-14 20:00, so that dates, streaks and completion
 * times come out the same on each run. Several tests change data through save(), which takes the
 * day's records from the model, changes one and saves it back, and then read the stored tables.
 * Two tests overwrite a file by hand and open a second model on it to see how gaps and bad values
 * are repaired.
 */
#include "modules/habits/models/habit_data_model.h"

#include "core/store/data_manager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "modules/attendance/tracker_test_files.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits;

namespace {

using kestrova::test::read_all;
using kestrova::test::write_all;

class HabitStoreTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the clock exists by now. The lambda reads it at each
    // call, so changing the member would move the store and the model together.
    HabitStoreTest() { store.set_clock([this] { return clock; }); }
    HabitDataModel model() { return HabitDataModel(&store, [this] { return clock; }); }
    QString path(const QString& file) const { return store.get_file_path(QStringLiteral("habits"), file); }
    QDate today() const { return clock.date(); }

    // A record of habit `id` on `date`, saved done or not.
    void save(HabitDataModel& m, qint64 id, const QDate& date, bool done)
    {
        // A copy of each record, so changing it leaves the list alone until it is saved. For a day
        // without stored records the model makes them up, which is what lets a test save into the
        // past.
        for (HabitRecord record : m.get_or_create_daily_records(date)) {
            if (record.habit_id != id)
                continue;
            // Done means reaching the target, not setting a flag: the update below works out
            // is_completed from the count.
            record.completed_count = done ? record.target_count : 0;
            record.update_completion_status(clock);
            ASSERT_TRUE(m.save_habit_record(record));
            return;
        }
        FAIL() << "no record for habit " << id;
    }

    QTemporaryDir dir;
    DataManager store{dir.path()};
    QDateTime clock{QDate(2025, 7, 14), QTime(20, 0, 0)};
};

TEST_F(HabitStoreTest, FreshFolderGetsTwelveDefaultsAndNoRecords)
{
    HabitDataModel m = model();
    const Table habits = m.get_all_habits();
    ASSERT_EQ(habits.row_count(), 12);
    EXPECT_EQ(habits.columns(), HabitDefinition::columns());
    for (qsizetype row = 0; row < 12; ++row) {
        EXPECT_EQ(habits.cell(row, QStringLiteral("id")).int_value(), row + 1);
        EXPECT_TRUE(cell_flag(habits.cell(row, QStringLiteral("is_active"))));
    }
    EXPECT_EQ(habits.cell(0, QStringLiteral("name")).text_value(), QStringLiteral("Face wash (Morning)"));
    EXPECT_EQ(habits.cell(11, QStringLiteral("icon")).text_value(), QStringLiteral("🧘"));
    EXPECT_FALSE(QFile::exists(path(HabitDataModel::kRecordsFile)));
    EXPECT_EQ(m.get_or_create_daily_records(today()).size(), 12);

    const HabitSummary summary = m.get_habit_summary();
    EXPECT_EQ(summary.total_habits, 12);
    // The twelve records handed out above exist in memory only, so none is counted; today's total
    // comes from the active habits instead.
    EXPECT_EQ(summary.total_records, 0);
    EXPECT_EQ(summary.best_streak, 0);
    EXPECT_EQ(summary.habits_completed_today, 0);
    EXPECT_EQ(summary.habits_total_today, 12);
}

TEST_F(HabitStoreTest, TargetThreeCompletesAtThreeAndKeepsFirstCompletionTime)
{
    HabitRecord record = HabitRecord::make(today(), 1, QStringLiteral("Push-ups"), 3, clock);
    record.completed_count = 2;
    record.update_completion_status(clock);
    EXPECT_FALSE(record.is_completed);
    EXPECT_FALSE(record.completion_time.isValid());
    EXPECT_NEAR(record.get_completion_percentage(), 66.67, 0.01);
    record.completed_count = 3;
    record.update_completion_status(clock);
    EXPECT_TRUE(record.is_completed);
    EXPECT_EQ(record.completion_time, clock);
    // Falls back to 0 and reaches 3 again two minutes after the start: the time of the first
    // completion stays.
    record.completed_count = 0;
    record.update_completion_status(clock.addSecs(60));
    record.completed_count = 3;
    record.update_completion_status(clock.addSecs(120));
    EXPECT_EQ(record.completion_time, clock);
}

TEST_F(HabitStoreTest, ToggleSavesOneRowPerHabitAndDay)
{
    HabitDataModel m = model();
    save(m, 5, today(), true);
    // The second and third save find the row of this habit and day and replace it, so the table
    // ends with one row, still with id 1.
    save(m, 5, today(), false);
    save(m, 5, today(), true);
    const Table records = m.get_all_records();
    ASSERT_EQ(records.row_count(), 1);
    EXPECT_EQ(records.cell(0, QStringLiteral("id")).int_value(), 1);
    EXPECT_TRUE(cell_flag(records.cell(0, QStringLiteral("is_completed"))));
    const auto day = m.get_or_create_daily_records(today());
    EXPECT_TRUE(day[4].is_completed);
    EXPECT_EQ(day[4].habit_name, QStringLiteral("Study Session"));
}

TEST_F(HabitStoreTest, StreakEndsTodayAndAtAGap)
{
    HabitDataModel m = model();
    // Day 3 is left out, so the streak of habit 1 stops after days 0, 1 and 2.
    for (int back : {0, 1, 2, 4, 5})
        save(m, 1, today().addDays(-back), true);
    for (int back : {1, 2})
        save(m, 2, today().addDays(-back), true);
    save(m, 3, today(), false);
    EXPECT_EQ(m.get_habit_streak(1), 3);
    EXPECT_EQ(m.get_habit_streak(2), 0); // not yet done today
    EXPECT_EQ(m.get_habit_streak(3), 0);
    const HabitSummary summary = m.get_habit_summary();
    EXPECT_EQ(summary.best_streak, 3);
    EXPECT_EQ(summary.total_records, 8);
    EXPECT_EQ(summary.habits_completed_today, 1);
    // 5 + 2 + 1 records were saved and the one of habit 3 is not done: 7 of 8 is 87.5%.
    EXPECT_DOUBLE_EQ(summary.overall_completion_rate, 7.0 / 8.0 * 100.0);
}

TEST_F(HabitStoreTest, RecordsWithoutIdsGetEightAndNineInFileOrder)
{
    // Built and dropped, so that anything a first start writes is there before the file below
    // replaces it.
    model();
    write_all(path(HabitDataModel::kRecordsFile),
              "id,date,habit_id,habit_name,completed_count,target_count,is_completed,completion_time,notes,"
              "created_at,updated_at\n"
              "7,2025-07-13,1,A,1,1,True,,,2025-07-13 08:00:00,2025-07-13 08:00:00\n"
              ",2025-07-14,1,A,1,1,True,,,2025-07-14 08:00:00,2025-07-14 08:00:00\n"
              "3,2025-07-12,2,B,0,1,False,,,2025-07-12 08:00:00,2025-07-12 08:00:00\n"
              "nan,2025-07-14,2,B,1.0,1,True,,,2025-07-14 08:00:00,2025-07-14 08:00:00\n");
    HabitDataModel m = model();
    const Table records = m.get_all_records();
    ASSERT_EQ(records.row_count(), 4);
    // New ids continue from the highest in the file, 7, and not from the 3 that stands later. Both
    // the empty id and nan count as missing.
    EXPECT_EQ(cell_whole(records.cell(1, QStringLiteral("id"))), 8);
    EXPECT_EQ(cell_whole(records.cell(3, QStringLiteral("id"))), 9);
    EXPECT_EQ(records.column_kind(records.column_index(QStringLiteral("id"))), ColumnKind::Int);
    const auto day = m.get_or_create_daily_records(today());
    EXPECT_TRUE(day[1].is_completed); // the "1.0" count reads as 1
}

TEST_F(HabitStoreTest, HandEditedDefinitionsSkipBlankIdsAndFixTargets)
{
    model();
    write_all(path(HabitDataModel::kDefinitionsFile),
              "id,name,description,category,frequency,target_count,is_active,color,icon,created_at\n"
              ",No id,,Other,Daily,1,True,#123456,x,2025-01-01 00:00:00\n"
              "4,  ,,Other,Daily,0,True,#123456,x,2025-01-01 00:00:00\n"
              "5,Off,,Other,Daily,2,False,#123456,x,2025-01-01 00:00:00\n"
              "6,Three,,Other,Daily,3,True,nonsense,,not a date\n");
    HabitDataModel m = model();
    const auto day = m.get_or_create_daily_records(today());
    // Of four rows two remain: the first has no id and habit 5 is inactive. A blank name becomes
    // Habit 4 and a target of 0 becomes 1, while the bad colour and date of habit 6 do not cost it
    // its record.
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[0].habit_name, QStringLiteral("Habit 4"));
    EXPECT_EQ(day[0].target_count, 1);
    EXPECT_EQ(day[1].target_count, 3);
}

TEST_F(HabitStoreTest, RenamedHabitKeepsItsHistoryAsOneHabit)
{
    HabitDataModel m = model();
    save(m, 1, today().addDays(-2), true);
    save(m, 1, today().addDays(-1), true);
    save(m, 2, today().addDays(-1), true);
    HabitDefinition renamed = HabitDefinition::from_row(m.get_all_habits(), 0, clock);
    renamed.name = QStringLiteral("Morning wash");
    // Changes the name in the old records too; the names are gathered by habit_id below to show
    // that habit 2 keeps its own.
    ASSERT_TRUE(m.update_habit(1, renamed));
    save(m, 1, today(), true);

    const Table records = m.get_all_records();
    QStringList names_of_first, names_of_second;
    for (qsizetype row = 0; row < records.row_count(); ++row) {
        const QString name = cell_text(records.cell(row, QStringLiteral("habit_name")));
        (cell_whole(records.cell(row, QStringLiteral("habit_id"))) == 1 ? names_of_first : names_of_second) << name;
    }
    EXPECT_EQ(names_of_first, QStringList(3, QStringLiteral("Morning wash"))) << "every day of the habit, old days too";
    EXPECT_EQ(names_of_second, QStringList{QStringLiteral("Face wash (Night)")}) << "other habits keep their names";
    // Two days before the rename and one after it: the streak follows the id.
    EXPECT_EQ(m.get_habit_streak(1), 3);
}

TEST_F(HabitStoreTest, DeleteRemovesRecordsInOneWriteThenTheDefinition)
{
    HabitDataModel m = model();
    for (int back = 0; back < 5; ++back) {
        save(m, 2, today().addDays(-back), true);
        save(m, 3, today().addDays(-back), true);
    }
    // Started after the ten saves, so it counts the changes of the delete alone.
    QSignalSpy changes(&store, &DataManager::data_changed);
    ASSERT_TRUE(m.delete_habit(2));
    const Table records = m.get_all_records();
    EXPECT_EQ(records.row_count(), 5);
    for (qsizetype row = 0; row < records.row_count(); ++row)
        EXPECT_EQ(cell_whole(records.cell(row, QStringLiteral("habit_id"))), 3);
    EXPECT_EQ(m.get_all_habits().row_count(), 11);
    // One write of the records file, then the definition's delete ("write", "delete").
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0][1].toString(), QStringLiteral("write"));
    EXPECT_EQ(changes[2][1].toString(), QStringLiteral("delete"));
}

TEST_F(HabitStoreTest, AddedHabitTakesNextId)
{
    HabitDataModel m = model();
    HabitDefinition habit;
    habit.name = QStringLiteral("Walk");
    habit.target_count = 2;
    // No id or icon is set: the habit gets 13, the next after the twelve defaults, and a check
    // mark.
    ASSERT_TRUE(m.add_habit(habit));
    const Table habits = m.get_all_habits();
    ASSERT_EQ(habits.row_count(), 13);
    EXPECT_EQ(cell_whole(habits.cell(12, QStringLiteral("id"))), 13);
    EXPECT_EQ(habits.cell(12, QStringLiteral("icon")).text_value(), QStringLiteral("✓"));
    EXPECT_EQ(m.get_or_create_daily_records(today()).last().target_count, 2);
}

} // namespace

/*
 * Tests the CSV store for daily attendance: saving, reading, deleting, summing up, and what
 * happens when the file is damaged or cannot be written. Nearly every step calls the fixture's
 * store(), which builds a new manager over one shared DataManager, so a value seen by a later step
 * has passed through the file. Several tests compare whole files byte by byte, because rows and
 * columns the store does not understand must survive its rewrites. The clock belongs to the
 * fixture and is moved forward where time stamps matter.
 */
#include "modules/attendance/models/simple_attendance_data_manager.h"
#include "core/store/data_manager.h"

#include "core/store/sync_target.h"
#include "support/eventually.h"
#include "support/log_capture.h"

#include <QSignalSpy>

#include <mutex>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "modules/attendance/tracker_test_files.h"

#include <gtest/gtest.h>

using namespace kestrova::attendance;

namespace {

using kestrova::test::read_all;
using kestrova::test::write_all;

// The exact first line of a new file, with its CRLF ending. Tests that append rows or an extra
// column build on these 21 columns, so their order here fixes the field positions in the raw rows
// below.
const QByteArray kHeader = "id,date,day,semester,academic_year,period_1,period_2,period_3,period_4,period_5,"
                           "period_6,period_7,period_8,total_periods,present_periods,percentage,is_holiday,"
                           "is_unofficial_leave,notes,created_at,updated_at\r\n";

// Marks the first periods as present and leaves the rest at their defaults. The argument must lie
// between 0 and 8, as it is used as an index into the array without a check.
std::array<QString, 8> periods_with_present(int present)
{
    std::array<QString, 8> periods = SimpleAttendanceRecord::default_periods();
    for (int i = 0; i < present; ++i)
        periods[size_t(i)] = kPresent;
    return periods;
}

// data is mutable because the const helper store() hands out a non-const pointer to it. dir comes
// before data, so the folder exists when data is built and is removed only after data is gone.
class AttendanceStoreTest : public ::testing::Test {
protected:
    // Returns a new manager on each call, so nothing remembered by an earlier manager can hide a
    // fault in the file. The clock is read when the lambda runs, not when the manager is made.
    SimpleAttendanceDataManager store() const
    {
        return SimpleAttendanceDataManager(&data, [this] { return clock; });
    }
    QString path() const { return dir.filePath(QStringLiteral("attendance/attendance_records.csv")); }
    SimpleAttendanceRecord day(const QString& date, int present, const QString& notes = {}, bool holiday = false) const
    {
        // The weekday is "Monday" for whatever date is passed, so checks built on this helper
        // should not rely on the day column.
        return SimpleAttendanceRecord::make(date, QStringLiteral("Monday"), 1, QStringLiteral("2025-2026"),
                                            periods_with_present(present), holiday, notes);
    }

    QTemporaryDir dir;
    mutable kestrova::DataManager data{dir.path()};
    QDateTime clock{QDate(2025, 7, 14), QTime(9, 30, 0)};
};

TEST_F(AttendanceStoreTest, ConstructionWritesHeaderOnlyFile)
{
    // The call is made only for its effect: constructing a manager creates the file.
    store();
    EXPECT_EQ(read_all(path()), kHeader);
    EXPECT_TRUE(store().get_all_records().isEmpty());
}

TEST_F(AttendanceStoreTest, FirstSaveGetsIdOneAndResaveKeepsIdAndCreation)
{
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 5)));
    auto first = store().get_record_by_date(QStringLiteral("2025-07-14"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->created_at, QStringLiteral("2025-07-14 09:30:00"));
    EXPECT_EQ(first->updated_at, first->created_at);
    EXPECT_EQ(first->present_periods, 5);
    // Five of eight periods is 5 / 8 = 62.5 percent. The raw line checked below shows it written
    // with one decimal, just as a full day is written as 100.0.
    EXPECT_DOUBLE_EQ(first->percentage, 62.5);
    EXPECT_TRUE(read_all(path()).contains(",8,5,62.5,False,False,,2025-07-14 09:30:00,2025-07-14 09:30:00\r\n"));

    // An hour later the same date is saved again. The date identifies the row, so it is replaced:
    // id and created_at stay, and only updated_at moves from 09:30:00 to 10:30:00.
    clock = clock.addSecs(3600);
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 8)));
    const auto records = store().get_all_records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].id, 1);
    EXPECT_EQ(records[0].created_at, QStringLiteral("2025-07-14 09:30:00"));
    EXPECT_EQ(records[0].updated_at, QStringLiteral("2025-07-14 10:30:00"));
    EXPECT_EQ(records[0].present_periods, 8);
    EXPECT_TRUE(read_all(path()).contains(",8,8,100.0,False,False,"));
}

// A new id is the largest one in the file plus one, not a counter that only grows. The days get 1,
// 2 and 3; deleting 3 leaves 2 as the largest, so the next save gets 3 again. An id therefore does
// not identify a day for good.
TEST_F(AttendanceStoreTest, DeletedLargestIdIsReused)
{
    for (const char* date : {"2025-07-14", "2025-07-15", "2025-07-16"})
        ASSERT_TRUE(store().save_record(day(QString::fromLatin1(date), 8)));
    ASSERT_TRUE(store().delete_record(QStringLiteral("2025-07-16")));
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-17"), 8)));
    EXPECT_EQ(store().get_record_by_date(QStringLiteral("2025-07-17"))->id, 3);
    EXPECT_TRUE(store().delete_record(QStringLiteral("2030-01-01"))); // no such day: still true
    EXPECT_EQ(store().get_all_records().size(), 3);
}

// One raw row and the values it must be read as. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    QByteArray row; // after the id and date columns
    int semester;
    int total;
    int present;
    double percentage;
};

class AttendanceReadTest : public AttendanceStoreTest, public ::testing::WithParamInterface<ReadCase> {};

// Writes the row straight into the file, since saving through the store would recalculate the
// values under test. The first store() call creates the folder and file that are then overwritten.
TEST_P(AttendanceReadTest, RowReadsByTheRules)
{
    store();
    write_all(path(), kHeader + "1,2025-07-14," + GetParam().row + "\r\n");
    const auto records = store().get_all_records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].semester, GetParam().semester);
    EXPECT_EQ(records[0].total_periods, GetParam().total);
    EXPECT_EQ(records[0].present_periods, GetParam().present);
    EXPECT_DOUBLE_EQ(records[0].percentage, GetParam().percentage);
}

// Totals of 0, 9, the largest int or blank become 8, while 5 is kept. The present count and
// percentage come from the period cells and not from the stored numbers: the first row claims 9
// present and 99.0, but has two Present cells, giving 2 / 8 = 25.0. Matching is exact, so
// "present" and "Present " do not count. A holiday keeps its 8 present periods but has 0 percent.
INSTANTIATE_TEST_SUITE_P(
    Rows, AttendanceReadTest,
    ::testing::Values(
        ReadCase{"TotalZeroIsEight", "Monday,1,x,Present,Present,Absent,Absent,Absent,Absent,Absent,Absent,0,9,99.0,False,False,,,", 1, 8, 2, 25.0},
        ReadCase{"TotalAboveEightIsEight", "Monday,1,x,Present,Present,Absent,Absent,Absent,Absent,Absent,Absent,9,2,22.2,False,False,,,", 1, 8, 2, 25.0},
        ReadCase{"TotalOfIntMaxIsEight", "Monday,1,x,Present,Present,Absent,Absent,Absent,Absent,Absent,Absent,2147483647,2,0.0,False,False,,,", 1, 8, 2, 25.0},
        ReadCase{"TotalFiveIsKept", "Monday,1,x,Present,Present,Absent,Absent,Absent,Absent,Absent,Absent,5,2,40.0,False,False,,,", 1, 5, 2, 40.0},
        ReadCase{"TotalBlankIsEight", "Monday,1,x,Present,Present,Present,Present,Absent,Absent,Absent,Absent,,0,0.0,False,False,,,", 1, 8, 4, 50.0},
        ReadCase{"SemesterBlankIsZero", "Monday,,x,Present,Absent,Absent,Absent,Absent,Absent,Absent,Absent,8,1,12.5,False,False,,,", 0, 8, 1, 12.5},
        ReadCase{"SemesterDecimalIsZero", "Monday,1.0,x,Absent,Absent,Absent,Absent,Absent,Absent,Absent,Absent,8,0,0.0,False,False,,,", 0, 8, 0, 0.0},
        ReadCase{"LowerCasePresentIsNotPresent", "Monday,1,x,present,Present ,Absent,Absent,Absent,Absent,Absent,Absent,8,2,25.0,False,False,,,", 1, 8, 1, 12.5},
        ReadCase{"HolidayAllPresentIsZeroPercent", "Monday,1,x,Present,Present,Present,Present,Present,Present,Present,Present,8,8,100.0,yes,False,,,", 1, 8, 8, 0.0},
        ReadCase{"ShortRowKeepsDefaults", "Monday,2", 2, 8, 0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected sums come from three ordinary days with 8, 2 and 0 present periods, plus one holiday
// and one day of leave.
TEST_F(AttendanceStoreTest, SummaryWeighsPeriodsAndLeavesOutHolidaysAndLeave)
{
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 8)));
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-15"), 2)));
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-16"), 0)));
    auto holiday = day(QStringLiteral("2025-07-17"), 8, QStringLiteral("Holiday"), true);
    ASSERT_TRUE(store().save_record(holiday));
    auto leave = day(QStringLiteral("2025-07-18"), 3);
    leave.is_unofficial_leave = true;
    leave.semester = 3;
    leave.academic_year = QStringLiteral("2026-2027");
    // The leave flag is set after make(), so the derived values have to be calculated again before
    // saving.
    leave.calculate_attendance();
    ASSERT_TRUE(store().save_record(leave));

    const AttendanceSummary summary = store().get_summary();
    EXPECT_EQ(summary.total_days, 5);
    EXPECT_EQ(summary.holiday_days, 1);
    // Leave still counts as a working day, but as neither present nor absent, which is why 2
    // present and 1 absent do not add up to 4.
    EXPECT_EQ(summary.working_days, 4);
    // A day with only 2 of 8 periods is a present day; the single absent day is the one with none.
    EXPECT_EQ(summary.present_days, 2);
    EXPECT_EQ(summary.absent_days, 1);
    EXPECT_EQ(summary.total_periods, 24);
    EXPECT_EQ(summary.present_periods, 10);
    // Weighted by periods: (8 + 2 + 0) / (3 * 8) = 10 / 24, rounded to 41.67. Neither the holiday
    // nor the leave adds to either number.
    EXPECT_DOUBLE_EQ(summary.overall_percentage, 41.67);
    // Semester and academic year come from the row of 2025-07-18, the latest day and also the last
    // one saved. It is the only row with these values.
    EXPECT_EQ(summary.current_semester, 3);
    EXPECT_EQ(summary.academic_year, QStringLiteral("2026-2027"));
}

TEST_F(AttendanceStoreTest, EmptySummaryNamesSemesterOneAndThisYear)
{
    const AttendanceSummary summary = store().get_summary();
    EXPECT_EQ(summary.total_days, 0);
    EXPECT_EQ(summary.current_semester, 1);
    // Without records the year is taken from the clock, which stands at July 2025.
    EXPECT_EQ(summary.academic_year, QStringLiteral("2025-2026"));
}

TEST_F(AttendanceStoreTest, NoteWithCommaQuoteAndLineBreakSurvives)
{
    const QString notes = QStringLiteral("Lab, then \"viva\"\nsecond line");
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 4, notes)));
    // On disk the field is quoted, inner quotes are doubled and the line break stays a bare \n, so
    // one record can span several lines of the file.
    EXPECT_TRUE(read_all(path()).contains("\"Lab, then \"\"viva\"\"\nsecond line\""));
    EXPECT_EQ(store().get_record_by_date(QStringLiteral("2025-07-14"))->notes, notes);
}

// Rows the store cannot read and columns it does not know stay in the file.
TEST_F(AttendanceStoreTest, SaveAndDeleteKeepUnreadableRowsAndExtraColumns)
{
    store();
    // The CRLF is cut off to add a 22nd column, then put back.
    const QByteArray header = kHeader.chopped(2) + ",mood\r\n";
    const QByteArray good = "4,2025-07-10,Thursday,1,2025-2026,Present,Present,Present,Present,Present,Present,"
                            "Present,Present,8,8,100.0,False,False,,2025-07-10 10:00:00,2025-07-10 10:00:00,happy\r\n";
    // This row has 24 fields for 22 columns, so it cannot be matched to the header.
    const QByteArray too_long = "9,2025-07-11,Friday,1,2025-2026,Absent,Absent,Absent,Absent,Absent,Absent,Absent,"
                                "Absent,8,0,0.0,False,False,,a,b,c,d,e\r\n";
    write_all(path(), header + good + too_long);
    // Must exist before the read, or the message about the skipped row would be missed.
    kestrova::testing::LogCapture capture;
    ASSERT_EQ(store().get_all_records().size(), 1);
    EXPECT_TRUE(capture.has_prefix(QStringLiteral("Skipping invalid record: ")));

    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 8)));
    QByteArray bytes = read_all(path());
    EXPECT_TRUE(bytes.startsWith(header));
    EXPECT_TRUE(bytes.contains(good));
    EXPECT_TRUE(bytes.contains(too_long));
    // The next id follows the readable row with id 4. The skipped row's 9 is kept in the file but
    // plays no part in choosing ids.
    EXPECT_EQ(store().get_record_by_date(QStringLiteral("2025-07-14"))->id, 5);

    ASSERT_TRUE(store().delete_record(QStringLiteral("2025-07-14")));
    // Adding a day and deleting it again must give back the very same bytes, including the row
    // that could not be read.
    EXPECT_EQ(read_all(path()), header + good + too_long);
}

TEST_F(AttendanceStoreTest, UnreadableFileIsNotWrittenOverAndIsNamedWithItsLine)
{
    struct Case {
        const char* name;
        QByteArray rows;
        const char* reported; // the start of the one message
    };
    const Case cases[] = {
        {"open quote", "1,2025-07-14,Monday,1,\"open quote\r\n", "Error reading attendance/attendance_records.csv: "},
        {"not UTF-8", "1,2025-07-14,Monday,1,2025-2026\r\n2,2025-07-15,Tu\xff" "esday\r\n",
         "Error reading attendance/attendance_records.csv: line 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and DataManager, so a report made for one file cannot
        // silence the report for the next.
        kestrova::DataManager fresh(dir.filePath(QString::fromLatin1(c.name)));
        QSignalSpy errors(&fresh, &kestrova::DataManager::error_occurred);
        const SimpleAttendanceDataManager own(&fresh, [this] { return clock; });
        const QByteArray broken = kHeader + c.rows;
        // The damage is written after the manager is built, as construction creates the file.
        write_all(own.file_path(), broken);
        // Both calls must refuse. Going ahead with the rows that could be read would rewrite the
        // file and lose the rest.
        EXPECT_FALSE(own.save_record(day(QStringLiteral("2025-07-16"), 8)));
        EXPECT_FALSE(own.delete_record(QStringLiteral("2025-07-14")));
        EXPECT_EQ(read_all(own.file_path()), broken);
        // Stops here if nothing was reported, since first() needs at least one entry.
        ASSERT_GE(errors.count(), 1);
        const QString first = errors.first().first().toString();
        EXPECT_TRUE(first.startsWith(QString::fromLatin1(c.reported))) << first.toStdString();
        // Every later refusal names the file too, and the damage is told once.
        for (const QList<QVariant>& error : std::as_const(errors))
            EXPECT_TRUE(error.first().toString().contains(QStringLiteral("attendance/attendance_records.csv")));
        EXPECT_EQ(errors.count(), 1) << "a refused save of a file already reported adds no second box";
    }
}

// A recording sync engine: which modules were synced.
class RecordingSync final : public kestrova::SyncTarget {
public:
    void sync_module(const QString& module, bool) override
    {
        // The test polls seen() while a sync may still be under way, so the list is only touched
        // with the lock held; seen() returns a copy for the same reason.
        const std::lock_guard lock(mutex);
        synced.append(module);
    }
    QStringList seen()
    {
        const std::lock_guard lock(mutex);
        return synced;
    }
    std::mutex mutex;
    QStringList synced;
};

TEST_F(AttendanceStoreTest, ADayMarkedGoesThroughTheStoreLikeEveryFile)
{
    auto sync = std::make_shared<RecordingSync>();
    // No waiting time before a sync, so the polling at the end can succeed quickly.
    data.set_sync_delay(std::chrono::milliseconds(0));
    data.set_sync_engine(sync);
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 8)));
    // Connected after the first save, so that only the second is counted. That first save also
    // matters for the backup check: the second one then replaces a file that already holds data.
    QSignalSpy changes(&data, &kestrova::DataManager::data_changed);
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-15"), 6)));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first(), (QList<QVariant>{QStringLiteral("attendance"), QStringLiteral("write")}));
    // The rewrite kept a copy of the file as it was, like every other module's files.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("attendance/.backups")))
                     .entryList({QStringLiteral("attendance_records_*.csv")}, QDir::Files)
                     .isEmpty());
    // And the other computer hears of it without a click.
    EXPECT_TRUE(kestrova::testing::eventually([&] { return sync->seen().contains(QStringLiteral("attendance")); }));
}

TEST_F(AttendanceStoreTest, FailedWriteIsReportedAndLeavesFileWhole)
{
    ASSERT_TRUE(store().save_record(day(QStringLiteral("2025-07-14"), 8)));
    const QByteArray before = read_all(path());
    // A folder where the temporary file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("attendance/attendance_records.tmp"))));
    // Both ways of writing are tried. Each must return false and leave the earlier bytes in place,
    // with no half-written file.
    EXPECT_FALSE(store().save_record(day(QStringLiteral("2025-07-15"), 8)));
    EXPECT_FALSE(store().delete_record(QStringLiteral("2025-07-14")));
    EXPECT_EQ(read_all(path()), before);
}

// Without a date column it cannot be known whether the day is there, so deleting fails. This
// differs from a readable file that simply lacks the day, where deleting returns true.
TEST_F(AttendanceStoreTest, DeleteWithoutDateColumnFailsBeforeWriting)
{
    store();
    const QByteArray odd = "id,day\r\n1,Monday\r\n";
    write_all(path(), odd);
    EXPECT_FALSE(store().delete_record(QStringLiteral("2025-07-14")));
    EXPECT_EQ(read_all(path()), odd);
}

} // namespace

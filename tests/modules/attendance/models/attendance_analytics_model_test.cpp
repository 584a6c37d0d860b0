/*
 * Checks how the attendance data model turns its CSV files into typed tables, and what it writes
 * into a fresh folder. Each test has its own temporary folder and DataManager; most put raw bytes
 * at records_path() first, then build a model and look at the table it returns. Whatever the state
 * of the file, the table must have the full attendance_columns() list, so callers can look columns
 * up by name without checking the file first.
 */
#include "modules/attendance/models/attendance_data_model.h"
#include "core/store/default_rows.h"
#include "modules/attendance/models/attendance_record.h"

#include "core/store/data_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include "modules/attendance/tracker_test_files.h"

#include <gtest/gtest.h>

using kestrova::CellKind;
using kestrova::DataManager;
using kestrova::attendance::attendance_columns;
using kestrova::attendance::models::AttendanceDataModel;

namespace {

using kestrova::test::read_all;
using kestrova::test::write_all;

// The models are given a lambda that reads clock through the fixture, so changing clock also
// changes the time seen by models already built. dir is declared before store because store is
// initialised from its path.
class AttendanceAnalyticsModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DataManager store{dir.path()};
    QDateTime clock{QDate(2026, 3, 4), QTime(8, 0, 5)};
    QString records_path() const { return store.get_file_path(QStringLiteral("attendance"), QStringLiteral("attendance_records.csv")); }
};

TEST_F(AttendanceAnalyticsModelTest, FreshFolderGetsOneDefaultSemesterRowOnce)
{
    // Building the model is enough to write the semester file. The clock stands at March 2026, and
    // the row covers 2026-07-01 to 2026-12-31 of that same year.
    AttendanceDataModel model(&store, [this] { return clock; });
    const QString path = store.get_file_path(QStringLiteral("attendance"), QStringLiteral("semester_config.csv"));
    // The same row on every installation of the year: its id and stamp do not come from the clock.
    const QByteArray expected = "id,semester,academic_year,start_date,end_date,total_working_days,holidays,"
                                "is_current,created_at\n1,1,2026-2027,2026-07-01,2026-12-31,0,,True,"
                                + kestrova::default_rows::stamp_text(QStringLiteral("semester 1 from 2026-07-01")).toUtf8()
                                + "\n";
    EXPECT_EQ(read_all(path), expected);
    // A year later a newly made row would start in 2027, so equal bytes show that an existing file
    // is left as it is.
    clock = clock.addYears(1);
    AttendanceDataModel again(&store, [this] { return clock; });
    EXPECT_EQ(read_all(path), expected);
    EXPECT_EQ(model.get_all_records().columns(), attendance_columns());
}

TEST_F(AttendanceAnalyticsModelTest, HeaderOnlyFileGivesEmptyTableWithAllColumns)
{
    // A header without rows is a valid file, unlike the one with an open quote further down, yet
    // both end as an empty table with all columns.
    write_all(records_path(), attendance_columns().join(u',').toUtf8() + "\r\n");
    const auto table = AttendanceDataModel(&store).get_all_records();
    EXPECT_EQ(table.row_count(), 0);
    EXPECT_EQ(table.columns(), attendance_columns());
}

TEST_F(AttendanceAnalyticsModelTest, BadDateIsEmptyAndMissingColumnIsAdded)
{
    // Only four of the columns are present, and the second row has a date that cannot be parsed.
    write_all(records_path(), "id,date,present_periods,is_holiday\r\n1,2025-07-14,8,False\r\n2,someday,4,True\r\n");
    const auto table = AttendanceDataModel(&store).get_all_records();
    ASSERT_EQ(table.row_count(), 2);
    EXPECT_EQ(table.cell(0, QStringLiteral("date")).kind(), CellKind::DateTime);
    EXPECT_EQ(table.cell(0, QStringLiteral("date")).datetime_value().date(), QDate(2025, 7, 14));
    // A bad date costs only its own cell: the row stays, and its other values, 4 and True, are
    // still read with their types.
    EXPECT_TRUE(table.cell(1, QStringLiteral("date")).is_missing());
    EXPECT_EQ(table.cell(1, QStringLiteral("present_periods")).int_value(), 4);
    EXPECT_TRUE(table.cell(1, QStringLiteral("is_holiday")).bool_value());
    ASSERT_TRUE(table.has_column(QStringLiteral("is_unofficial_leave")));
    // A column added on reading holds missing cells, not False, so code using it must allow for a
    // missing value.
    EXPECT_TRUE(table.cell(0, QStringLiteral("is_unofficial_leave")).is_missing());
}

TEST_F(AttendanceAnalyticsModelTest, UnparseableFileGivesEmptyTable)
{
    // The quote opened before the date is never closed, so the file cannot be split into rows, and
    // no partial row may be returned.
    write_all(records_path(), "id,date\r\n1,\"2025-07-14\r\n");
    const auto table = AttendanceDataModel(&store).get_all_records();
    EXPECT_EQ(table.row_count(), 0);
    EXPECT_EQ(table.columns(), attendance_columns());
}

} // namespace

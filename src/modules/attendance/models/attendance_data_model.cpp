/*
 * Reads the attendance records from the data store and sees to it that a semester file exists. The
 * constructor refuses a missing store and then offers a default semester, so get_all_records() can
 * use data_manager_ without a check. Records pass through a clean-up of their date column before
 * they reach the caller. Trouble with reading or writing is logged, not passed on as an error.
 */
#include "modules/attendance/models/attendance_data_model.h"

#include "core/store/data_manager.h"
#include "core/store/default_rows.h"
#include "modules/attendance/models/attendance_record.h"
#include "modules/attendance/models/raw_csv.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAttendanceModel, "src.modules.attendance.models.AttendanceDataModel")

namespace kestrova::attendance::models {

const QString AttendanceDataModel::kModule = QStringLiteral("attendance");
const QString AttendanceDataModel::kRecordsFile = QStringLiteral("attendance_records.csv");
const QString AttendanceDataModel::kSemesterFile = QStringLiteral("semester_config.csv");

AttendanceDataModel::AttendanceDataModel(DataManager* data_manager, Clock clock)
    : data_manager_(data_manager)
    , clock_(std::move(clock))
{
    qCInfo(lcAttendanceModel).noquote() << QStringLiteral("🔄 Initializing AttendanceDataModel");
    // The later methods use the pointer unchecked, so a null store has to end construction here.
    if (!data_manager_) {
        qCCritical(lcAttendanceModel).noquote() << QStringLiteral("AttendanceDataModel needs a data store");
        throw std::invalid_argument("AttendanceDataModel needs a data store");
    }
    ensure_semester_config();
    qCInfo(lcAttendanceModel).noquote() << QStringLiteral("✅ AttendanceDataModel initialization SUCCESSFUL");
}

QDateTime AttendanceDataModel::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void AttendanceDataModel::ensure_semester_config() const
{
    const int year = now().date().year();
    // The callback captures the store pointer and the year, not this, and takes all its dates from
    // that one year. For 2024 the row runs from 2024-07-01 to 2024-12-31 in the academic year
    // 2024-2025.
    data_manager_->seed_default(kModule, kSemesterFile, [store = data_manager_, year] {
        QByteArray out;
        append_csv_row(out,
                       {QStringLiteral("id"), QStringLiteral("semester"), QStringLiteral("academic_year"),
                        QStringLiteral("start_date"), QStringLiteral("end_date"), QStringLiteral("total_working_days"),
                        QStringLiteral("holidays"), QStringLiteral("is_current"), QStringLiteral("created_at")},
                       "\n");
        // One row, the same on every installation of that year: the account's copy and this one are one row.
        const QString start = QStringLiteral("%1-07-01").arg(year);
        append_csv_row(out,
                       {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("%1-%2").arg(year).arg(year + 1), start,
                        QStringLiteral("%1-12-31").arg(year), QStringLiteral("0"), QString(), QStringLiteral("True"),
                        default_rows::stamp_text(QStringLiteral("semester 1 from ") + start)},
                       "\n");
        const QString error = store->write_bytes(kModule, kSemesterFile, out);
        // The store reports failure as text, and an empty text means success. A failed write is
        // logged here and does not stop the model from being created.
        if (!error.isEmpty())
            qCCritical(lcAttendanceModel).noquote() << QStringLiteral("Error initializing default semester: ") + error;
    });
}

namespace {

// The store keeps a date cell it cannot read as its text; for figures by day
// such a row has no date.
void drop_unreadable_dates(Table& table, const QString& name)
{
    const int column = table.column_index(name);
    // A negative index means there is no such column, and a column already of kind DateTime holds
    // nothing to repair.
    if (column < 0 || table.column_kind(column) == ColumnKind::DateTime)
        return;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const CellKind kind = table.view(row, column).kind();
        // The row itself stays and loses just its date: in a column with a date, the text "soon"
        // and a gap, only "soon" is replaced by an empty cell.
        if (kind != CellKind::DateTime && kind != CellKind::Missing)
            table.set_cell(row, column, Cell());
    }
    // Has to follow the loop, when dates and gaps are all that is left to convert.
    table.convert_column(column, ColumnKind::DateTime);
}

} // namespace

Table AttendanceDataModel::get_all_records() const
{
    try {
        Table table = data_manager_->read_csv(kModule, kRecordsFile, attendance_columns());
        drop_unreadable_dates(table, QStringLiteral("date"));
        return table;
    } catch (const std::exception& error) {
        qCCritical(lcAttendanceModel).noquote()
            << QStringLiteral("Error getting attendance records: ") + QString::fromUtf8(error.what());
        // The substitute has the usual columns and no rows, so callers can look up columns as they
        // would in an empty file.
        return Table(attendance_columns());
    }
}

} // namespace kestrova::attendance::models

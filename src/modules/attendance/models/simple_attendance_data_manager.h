#pragma once

#include "modules/attendance/models/attendance_record.h"
#include "modules/attendance/models/raw_csv.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {
class DataManager;
}

namespace kestrova::attendance {

struct AttendanceSummary {
    int total_days = 0;
    int working_days = 0;
    int present_days = 0;
    int absent_days = 0;
    int holiday_days = 0;
    int total_periods = 0;
    int present_periods = 0;
    double overall_percentage = 0.0; // weighted by periods, to 2 places
    int current_semester = 1;
    QString academic_year;
};

// The attendance store: one CSV file of day records, read and rewritten whole
// on every call through DataManager (backed up, refused while the file cannot
// be read, announced and synced like every data file). Rows it cannot read and
// columns beyond its own are written back unchanged, and each read-change-write
// holds the store lock, so a sync cannot land between the read and the write.
class SimpleAttendanceDataManager {
public:
    using Clock = std::function<QDateTime()>;

    // A store that is gone (the window closing) fails every later call.
    explicit SimpleAttendanceDataManager(DataManager* store, Clock clock = {});

    QString file_path() const { return file_path_; }

    QList<SimpleAttendanceRecord> get_all_records() const;
    std::optional<SimpleAttendanceRecord> get_record_by_date(const QString& target_date) const;
    // Stores the day (the caller has computed its counts); false when the
    // file could not be read whole or the rewrite failed.
    bool save_record(SimpleAttendanceRecord record) const;
    bool delete_record(const QString& date_str) const;
    AttendanceSummary get_summary() const;

private:
    // One row of the file: its record when it reads as one, and its raw fields.
    struct Row {
        std::optional<SimpleAttendanceRecord> record;
        QStringList fields;
        // A second row of one date (two computers marked the day): the one
        // edited last counts, the others are left out and dropped at the next save.
        bool superseded = false;
    };
    struct Contents {
        RawCsv raw;
        QList<Row> rows;
        QString error; // the file could not be read whole
    };
    Contents read_contents() const;
    QString write_bytes(const QByteArray& bytes) const;
    QDateTime now() const;

    QPointer<DataManager> store_;
    QString file_path_;
    Clock clock_;
};

// The store's other name at the module's entry.
using AttendanceDataModel = SimpleAttendanceDataManager;
using AttendanceRecord = SimpleAttendanceRecord;

} // namespace kestrova::attendance

#pragma once

// Attendance models: records by periods, semesters and the attendance store. Link only the core.

#include "core/table/table.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kestrova {
class DataManager;
}

// The analytics side's table view of the attendance file. It shares its name
// with the store's short name, so it lives in a namespace of its own.
namespace kestrova::attendance::models {

class AttendanceDataModel {
public:
    using Clock = std::function<QDateTime()>;

    // Writes semester_config.csv with one default row when the store has none.
    explicit AttendanceDataModel(DataManager* data_manager, Clock clock = {});

    // The records as the store's reader types them, with the 21 columns
    // (missing ones added empty); an empty table with them on any failure.
    Table get_all_records() const;

    static const QString kModule;
    static const QString kRecordsFile;
    static const QString kSemesterFile;

private:
    void ensure_semester_config() const;
    QDateTime now() const;

    DataManager* data_manager_;
    Clock clock_;
};

} // namespace kestrova::attendance::models

#pragma once

#include "modules/attendance/models/semester_info.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {
struct AppConfig;
class DataManager;
}

namespace kestrova::attendance {

struct SemesterSummary {
    int semester_number = 0;
    QString semester_name;
    QString academic_year;
    QString start_date;
    QString end_date;
    bool is_active = false;
    int total_working_days = 0; // computed from the range
    int total_days = 0;         // non-holiday records
    int present_days = 0;
    int absent_days = 0;
    int holiday_days = 0;
    int total_periods = 0;
    int present_periods = 0;
    double attendance_percentage = 0.0;
};

// The semester plan in attendance/semesters.json: eight date ranges, one
// active. Every call reads the file afresh, and every write goes through the
// store (backed up, announced, synced). A file that cannot be read is never
// written over unkept: the first save keeps a copy aside. The default plan is
// seeded like every default file: not before the account's own copy could arrive.
class SemesterManager {
public:
    using Clock = std::function<QDateTime()>;

    struct Load {
        QList<SemesterInfo> semesters;
        QString error; // the file exists but could not be read
    };

    SemesterManager(DataManager* store, const AppConfig* config = nullptr, Clock clock = {});

    QString file_path() const { return file_path_; }
    QString corrupted_copy_path() const { return file_path_ + QStringLiteral(".corrupted.bak"); }

    Load load() const;
    QList<SemesterInfo> get_all_semesters() const { return load().semesters; }
    std::optional<SemesterInfo> get_semester_by_number(int number) const;
    std::optional<SemesterInfo> get_active_semester() const;
    std::optional<SemesterInfo> get_semester_for_date(const QDate& date) const;
    bool set_active_semester(int number) const;
    bool update_semester(const SemesterInfo& semester) const;
    bool save_semesters(const QList<SemesterInfo>& semesters) const;
    std::optional<SemesterSummary> get_semester_summary(int number) const;

    // The eight default semesters from a joining year.
    static QList<SemesterInfo> default_plan(int joining_year, const QDateTime& now);
    // The file's exact bytes for a plan: two-space indent, keys in order, UTF-8 as is.
    static QByteArray plan_bytes(const QList<SemesterInfo>& semesters);

    static const QString kFile;

private:
    QDateTime now() const;
    DataManager* store_;
    QString file_path_;
    Clock clock_;
};

} // namespace kestrova::attendance

#pragma once

// Attendance analytics and figures. Uses the attendance models and the shared tracker charts.

#include "core/table/table.h"
#include "modules/trackers/charts/tracker_cells.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// Figures and written insights of the attendance dashboard: pure functions
// over a table of attendance records, no widgets, no files.
namespace kestrova::attendance::analytics {

constexpr int kPeriods = 8;

// One record as the figures read it.
struct AttendanceDay {
    QDate date;
    std::array<QString, kPeriods> periods; // trimmed values; empty when blank or the column is missing
    double total_periods = 0;
    double present_periods = 0;
    double percentage = 0;
    bool is_holiday = false;
    bool is_unofficial_leave = false;
    QString semester;
    QString academic_year;
    bool working() const { return !is_holiday && !is_unofficial_leave; }
};

struct AttendanceDays {
    QList<AttendanceDay> days;         // in table order, readable dates only
    std::array<bool, kPeriods> period_columns{}; // which period columns the table has
    bool has_semester = false;         // both semester and academic_year columns
    int unreadable = 0;                // records whose date could not be read
};

AttendanceDays attendance_days(const Table& records);

struct MinimumCheck {
    bool meets_75_percent = false;
    int days_below_75 = 0;
    int consecutive_absences = 0;
};

struct AttendanceStatistics {
    int total_records = 0;
    int working_days = 0;
    int present_days = 0;
    double overall_attendance_rate = 0.0; // mean day percentage
    double total_periods = 0;
    double present_periods = 0;
    double period_attendance_rate = 0.0;
    double current_month_rate = 0.0;
    double current_week_rate = 0.0;
    QList<std::pair<QString, double>> period_wise; // "period_3" -> rate, in period order
    QList<std::pair<QString, double>> weekday;     // Monday to Sunday -> mean percentage; empty without working days
    QList<std::pair<QString, double>> monthly;     // "%Y-%m" -> mean percentage, month order
    std::optional<QString> trend_direction;        // with at least two months
    std::optional<MinimumCheck> meets_minimum;
};

AttendanceStatistics calculate_attendance_statistics(const Table& records, const QDate& today);
AttendanceStatistics calculate_attendance_statistics(const AttendanceDays& days, const QDate& today);

QStringList get_attendance_insights(const Table& records, const QDate& today);
QStringList attendance_insights_of(const AttendanceStatistics& stats);

// The records of today and the `span_days` - 1 days before it; every readable
// record for "All Time". Unreadable dates are left out and counted.
Table attendance_in_range(const Table& records, const QString& range, const QDate& today, int* unreadable = nullptr);

const QStringList& attendance_range_names();
int attendance_range_days(const QString& range); // a text outside the list counts as 30

using tracker_charts::weekday_names; // Monday first

// "period_3" -> "Period 3".
QString period_title(const QString& column);

} // namespace kestrova::attendance::analytics

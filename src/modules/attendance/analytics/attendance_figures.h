#pragma once

#include "modules/attendance/analytics/attendance_analytics.h"

#include <QJsonObject>

// Plotly figures of the attendance charts, built from the records given; a
// view with nothing to draw gives the family's no-data figure.
namespace kestrova::attendance::analytics {

inline const QString kAttendanceChartTitle = QStringLiteral("Attendance Analytics Chart");

// "Attendance Status", "Period-wise", "Semester-wise".
// "Full Attendance", "Partial Attendance" and "Absent", in that order: green, gold and red.
QStringList attendance_status_colours();
QJsonObject attendance_pie_figure(const Table& records, const QString& view, bool show_percentages = true);

struct AttendanceTimeSeriesOptions {
    QString aggregation = QStringLiteral("Daily"); // "Weekly", "Monthly": mean percentage per calendar week or month
    int range_days = 30;
    bool show_trend = true;
    bool show_threshold = true;
};
QJsonObject attendance_time_series_figure(const Table& records, const AttendanceTimeSeriesOptions& options,
                                          const QDate& today);

struct AttendanceBarOptions {
    QString chart_type = QStringLiteral("Monthly Attendance"); // "Period Comparison", "Semester Comparison"
    bool descending = true;
    int top = 12;
    bool show_values = true;
};
QJsonObject attendance_bar_figure(const Table& records, const AttendanceBarOptions& options);

struct AttendanceScatterOptions {
    QString x = QStringLiteral("present_periods");
    QString y = QStringLiteral("percentage");
    QString color = QStringLiteral("month");     // "weekday", "semester", "holiday_status"
    QString size = QStringLiteral("total_periods"); // "present_periods", "percentage"
};
// One point per working day (every record when there are none).
QJsonObject attendance_scatter_figure(const Table& records, const AttendanceScatterOptions& options);

} // namespace kestrova::attendance::analytics

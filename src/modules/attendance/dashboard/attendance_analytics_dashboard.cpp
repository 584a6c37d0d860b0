#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"

#include "core/base/number_format.h"
#include "modules/attendance/analytics/attendance_figures.h"

#include <QComboBox>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAttendanceDashboard, "src.modules.attendance.dashboard.AttendanceAnalyticsDashboard")

namespace kestrova::attendance {

using namespace analytics;

namespace {

QString percent(double value)
{
    return format_fixed(value, 1) + u'%';
}

} // namespace

AttendanceAnalyticsDashboard::AttendanceAnalyticsDashboard(DataManager* data_manager, QWidget* parent, Clock clock)
    : TrackerDashboardFrame(parent), model_(std::make_unique<models::AttendanceDataModel>(data_manager, clock)),
      clock_(clock ? clock : Clock([] { return QDateTime::currentDateTime(); }))
{
    range_ = new QComboBox;
    range_->addItems(attendance_range_names());
    range_->setCurrentText(QStringLiteral("All Time"));
    build(QStringLiteral("📚 Attendance Analytics Dashboard"), {{QStringLiteral("Date Range:"), range_}},
          {{QStringLiteral("attendance_rate"), QStringLiteral("Attendance Rate"), QStringLiteral("📚"),
            QStringLiteral("0%"), QStringLiteral("Overall")},
           {QStringLiteral("working_days"), QStringLiteral("Working Days"), QStringLiteral("📅"), QStringLiteral("0"),
            QStringLiteral("Total Days")},
           {QStringLiteral("present_days"), QStringLiteral("Present Days"), QStringLiteral("✅"), QStringLiteral("0"),
            QStringLiteral("Days Attended")},
           {QStringLiteral("month_progress"), QStringLiteral("This Month"), QStringLiteral("📊"), QStringLiteral("0%"),
            QStringLiteral("Attendance Rate")},
           {QStringLiteral("week_progress"), QStringLiteral("This Week"), QStringLiteral("📈"), QStringLiteral("0%"),
            QStringLiteral("Attendance Rate")},
           {QStringLiteral("period_attendance"), QStringLiteral("Period Attendance"), QStringLiteral("⏰"),
            QStringLiteral("0%"), QStringLiteral("Overall Periods")}},
          {Chart{QStringLiteral("🥧 Pie Charts"), QStringLiteral("pie_chart"),
                 {QStringLiteral("Attendance Status"), QStringLiteral("Period-wise"), QStringLiteral("Semester-wise")},
                 [](const Table& t, const QString& view) { return attendance_pie_figure(t, view); }},
           Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"),
                 {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")},
                 [this](const Table& t, const QString& view) {
                     AttendanceTimeSeriesOptions options;
                     options.aggregation = view;
                     return attendance_time_series_figure(t, options, clock_().date());
                 }},
           Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
                 {QStringLiteral("Monthly Attendance"), QStringLiteral("Period Comparison"),
                  QStringLiteral("Semester Comparison")},
                 [](const Table& t, const QString& view) {
                     AttendanceBarOptions options;
                     options.chart_type = view;
                     return attendance_bar_figure(t, options);
                 }},
           // The scatter figure is not built yet: its tab shows the text fallback.
           Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"), {}, {}}},
          {}, false);
    refresh_data();
    start_refresh_timer();
}

void AttendanceAnalyticsDashboard::refresh_data()
{
    try {
        const QDate today = clock_().date();
        int unreadable = 0;
        current_data_ = attendance_in_range(model_->get_all_records(), range_->currentText(), today, &unreadable);
        if (unreadable > 0 && !unreadable_logged_) {
            unreadable_logged_ = true;
            qCWarning(lcAttendanceDashboard).noquote()
                << QStringLiteral("%1 attendance records with an unreadable date are left out").arg(unreadable);
        }
        const AttendanceDays days = attendance_days(current_data_);
        const AttendanceStatistics stats = calculate_attendance_statistics(days, today);

        set_card(QStringLiteral("attendance_rate"), percent(stats.overall_attendance_rate));
        set_card(QStringLiteral("working_days"), QString::number(stats.working_days));
        set_card(QStringLiteral("present_days"), QString::number(stats.present_days));
        set_card(QStringLiteral("month_progress"), percent(stats.current_month_rate));
        set_card(QStringLiteral("week_progress"), percent(stats.current_week_rate));
        set_card(QStringLiteral("period_attendance"), percent(stats.period_attendance_rate));

        update_charts(current_data_);
        int full = 0, partial = 0, absent = 0;
        for (const AttendanceDay& day : days.days) {
            if (!day.working())
                continue;
            if (day.percentage >= 100)
                ++full;
            else if (day.percentage > 0)
                ++partial;
            else
                ++absent;
        }
        QList<std::pair<QString, double>> status;
        if (stats.working_days > 0)
            status = {{QStringLiteral("Full Attendance"), double(full)},
                      {QStringLiteral("Partial Attendance"), double(partial)},
                      {QStringLiteral("Absent"), double(absent)}};
        QList<std::pair<QString, double>> monthly = stats.monthly.mid(std::max<qsizetype>(0, stats.monthly.size() - 12));
        update_quick_charts(status, QStringLiteral("Attendance Status Distribution"), monthly,
                            QStringLiteral("Monthly Attendance Rates"), QStringLiteral("Month"),
                            QStringLiteral("Attendance (%)"));

        insights_ = current_data_.has_rows() ? attendance_insights_of(stats)
                                             : QStringList{QStringLiteral("No attendance data available for analysis.")};
        show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
    } catch (const std::exception& e) {
        qCCritical(lcAttendanceDashboard).noquote()
            << QStringLiteral("Error refreshing attendance analytics data: %1").arg(QString::fromUtf8(e.what()));
    }
}

void AttendanceAnalyticsDashboard::update_theme(const QString& theme)
{
    theme_ = theme;
    if (!insights_.isEmpty())
        show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
}

} // namespace kestrova::attendance

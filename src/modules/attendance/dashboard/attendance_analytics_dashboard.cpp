/*
 * Feeds the attendance page of the shared dashboard frame. The constructor ties the stored
 * records, the range list, six cards and four charts together, then asks for the first refresh.
 * select_records() cuts the records down to the chosen range and keeps the result in current_data_
 * and days_, with selected_ as the key they were made for. show_figures() turns that state into
 * card values, quick charts and insights, so it relies on a selection having been made first. The
 * clock supplies the day for both the selection and the time series chart.
 */
#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"

#include "core/base/number_format.h"
#include "modules/attendance/analytics/attendance_figures.h"

#include <QComboBox>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcAttendanceDashboard, "src.modules.attendance.dashboard.AttendanceAnalyticsDashboard")

namespace kestrova::attendance {

using namespace analytics;
using tracker_charts::ChartChoices;
using C = tracker_charts::ChartControl;

namespace {

// The rate is expected on a scale of 0 to 100 and is not multiplied here: 87.5 becomes "87.5%",
// while a fraction such as 0.875 would come out as less than one percent.
QString percent(double value)
{
    return format_fixed(value, 1) + u'%';
}

} // namespace

// The model gets the clock as given and falls back to the system time itself when it is empty;
// clock_ gets the same fallback here, so the lambdas and select_records() can call it without a
// check. A null data_manager makes the model's constructor throw, and no dashboard is created.
AttendanceAnalyticsDashboard::AttendanceAnalyticsDashboard(DataManager* data_manager, QWidget* parent, Clock clock)
    : TrackerDashboardFrame(tracker_charts::ChartFamily::Attendance, parent), model_(std::make_unique<models::AttendanceDataModel>(data_manager, clock)),
      clock_(clock ? clock : Clock([] { return QDateTime::currentDateTime(); }))
{
    // The loader reads through model_, which the initialiser list has already built, so it can be
    // called from this point on. It captures this and must not run once model_ is gone.
    records_file_ = new tracker_charts::StoreFileCache(data_manager, models::AttendanceDataModel::kModule,
                                                       models::AttendanceDataModel::kRecordsFile,
                                                       [this] { return model_->get_all_records(); }, this);
    watch(records_file_);
    range_ = new QComboBox;
    range_->addItems(attendance_range_names());
    // On a list that cannot be edited, setCurrentText() does nothing when no entry matches, so
    // this text has to be spelled as in attendance_range_names(); otherwise the first entry stays
    // chosen.
    range_->setCurrentText(QStringLiteral("All Time"));
    // Keys join this description to the rest of the class: card keys are repeated in the
    // set_card() calls of show_figures(), and control keys in the lambda of the same chart. Rename
    // a key in both places, as the compiler does not notice a mismatch.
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
                 {C::list(QStringLiteral("view"), QStringLiteral("View by:"),
                          {QStringLiteral("Attendance Status"), QStringLiteral("Period-wise"),
                           QStringLiteral("Semester-wise")}),
                  C::check(QStringLiteral("percentages"), QStringLiteral("Show Percentages"))},
                 [](const Table& t, const ChartChoices& c) {
                     // The view list has labels but no separate values, so the figure function is
                     // handed a text such as "Period-wise" itself. Rewording a label therefore
                     // also changes what attendance_pie_figure() has to recognise.
                     return attendance_pie_figure(t, c.value(QStringLiteral("view")).toString(),
                                                  c.value(QStringLiteral("percentages")).toBool());
                 },
                 QStringLiteral("Error updating pie chart: %1")},
           Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"),
                 {C::list(QStringLiteral("aggregation"), QStringLiteral("Aggregation:"),
                          {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")}),
                  C::number(QStringLiteral("range"), QStringLiteral("Date Range:"), 7, 365, 30, QStringLiteral(" days")),
                  C::check(QStringLiteral("trend"), QStringLiteral("Show Trend")),
                  C::check(QStringLiteral("threshold"), QStringLiteral("Show 75% Threshold"))},
                 [this](const Table& t, const ChartChoices& c) {
                     // Unlike the other chart lambdas this one captures this, because the day is
                     // taken from clock_ when the figure is built. A dashboard left open overnight
                     // thus passes the new day and not the one on which it was created.
                     AttendanceTimeSeriesOptions options;
                     options.aggregation = c.value(QStringLiteral("aggregation")).toString();
                     options.range_days = c.value(QStringLiteral("range")).toInt();
                     options.show_trend = c.value(QStringLiteral("trend")).toBool();
                     options.show_threshold = c.value(QStringLiteral("threshold")).toBool();
                     return attendance_time_series_figure(t, options, clock_().date());
                 },
                 QStringLiteral("Error updating time series chart: %1")},
           Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
                 {C::list(QStringLiteral("view"), QStringLiteral("Chart Type:"),
                          {QStringLiteral("Monthly Attendance"), QStringLiteral("Period Comparison"),
                           QStringLiteral("Semester Comparison")}),
                  C::list(QStringLiteral("sort"), QStringLiteral("Sort:"),
                          {QStringLiteral("Descending"), QStringLiteral("Ascending")}),
                  C::number(QStringLiteral("top"), QStringLiteral("Show Top:"), 5, 50, 12),
                  C::check(QStringLiteral("values"), QStringLiteral("Show Values"))},
                 [](const Table& t, const ChartChoices& c) {
                     AttendanceBarOptions options;
                     options.chart_type = c.value(QStringLiteral("view")).toString();
                     // The comparison is with the label shown in the sort list. Whatever differs
                     // from "Descending" sorts ascending, so a reworded label would silently turn
                     // the order round.
                     options.descending = c.value(QStringLiteral("sort")).toString() == u"Descending";
                     options.top = c.value(QStringLiteral("top")).toInt();
                     options.show_values = c.value(QStringLiteral("values")).toBool();
                     return attendance_bar_figure(t, options);
                 },
                 QStringLiteral("Error updating bar chart: %1")},
           Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"),
                 {C::list(QStringLiteral("x"), QStringLiteral("X-Axis:"),
                          {QStringLiteral("Present Periods"), QStringLiteral("Total Periods"),
                           QStringLiteral("Percentage"), QStringLiteral("Day of Week")},
                          {QStringLiteral("present_periods"), QStringLiteral("total_periods"),
                           QStringLiteral("percentage"), QStringLiteral("day_of_week")}),
                  C::list(QStringLiteral("y"), QStringLiteral("Y-Axis:"),
                          {QStringLiteral("Percentage"), QStringLiteral("Present Periods"),
                           QStringLiteral("Total Periods"), QStringLiteral("Day of Month")},
                          {QStringLiteral("percentage"), QStringLiteral("present_periods"),
                           QStringLiteral("total_periods"), QStringLiteral("day_of_month")}),
                  C::list(QStringLiteral("color"), QStringLiteral("Color by:"),
                          {QStringLiteral("Month"), QStringLiteral("Weekday"), QStringLiteral("Semester"),
                           QStringLiteral("Holiday Status")},
                          {QStringLiteral("month"), QStringLiteral("weekday"), QStringLiteral("semester"),
                           QStringLiteral("holiday_status")}),
                  C::list(QStringLiteral("size"), QStringLiteral("Size by:"),
                          {QStringLiteral("Total Periods"), QStringLiteral("Present Periods"), QStringLiteral("Percentage")},
                          {QStringLiteral("total_periods"), QStringLiteral("present_periods"), QStringLiteral("percentage")})},
                 [](const Table& t, const ChartChoices& c) {
                     // The four choices are filled in by position: x, y, colour, size. All are
                     // strings, so swapping two of them still compiles and merely draws the wrong
                     // columns.
                     return attendance_scatter_figure(t, {c.value(QStringLiteral("x")).toString(),
                                                          c.value(QStringLiteral("y")).toString(),
                                                          c.value(QStringLiteral("color")).toString(),
                                                          c.value(QStringLiteral("size")).toString()});
                 },
                 QStringLiteral("Error updating scatter plot: %1")}},
          {}, false);
    // The first refresh has to wait until build() has been given the cards and charts it fills.
    // Calling it here, and not in the base constructor, also lets the virtual calls reach the
    // overrides of this class.
    refresh_data();
    start_refresh_timer();
}

// Works from days_ and selected_ as select_records() left them and reads neither the file nor the
// range list, so cards, quick charts and insights all describe the same selection.
void AttendanceAnalyticsDashboard::show_figures()
{
    const AttendanceDays& days = days_;
    // The day comes from the selection and not from the clock. If midnight passes between the two
    // steps, the month and week rates still belong to the day for which the records were cut.
    const AttendanceStatistics stats = calculate_attendance_statistics(days, selected_.today);

    set_card(QStringLiteral("attendance_rate"), percent(stats.overall_attendance_rate));
    set_card(QStringLiteral("working_days"), QString::number(stats.working_days));
    set_card(QStringLiteral("present_days"), QString::number(stats.present_days));
    set_card(QStringLiteral("month_progress"), percent(stats.current_month_rate));
    set_card(QStringLiteral("week_progress"), percent(stats.current_week_rate));
    set_card(QStringLiteral("period_attendance"), percent(stats.period_attendance_rate));

    // Sorts the working days into three groups by percentage; other days count nowhere. Working
    // days at 100, 60 and 0 percent plus one day off give full 1, partial 1, absent 1. A value
    // above 100 counts as full.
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
    // Without working days the list stays empty, which the pie treats as no data; three entries of
    // zero would be taken for real values.
    QList<std::pair<QString, double>> status;
    if (stats.working_days > 0)
        status = {{QStringLiteral("Full Attendance"), double(full)},
                  {QStringLiteral("Partial Attendance"), double(partial)},
                  {QStringLiteral("Absent"), double(absent)}};
    // Keeps the last twelve entries in list order. With 15 months the start is 15 - 12 = 3; with 5
    // it would be -7, which max() lifts to 0 so that all five stay. The explicit qsizetype is
    // needed because the two arguments differ in type.
    QList<std::pair<QString, double>> monthly = stats.monthly.mid(std::max<qsizetype>(0, stats.monthly.size() - 12));
    update_quick_charts(status, QStringLiteral("Attendance Status Distribution"), attendance_status_colours(), monthly,
                        QStringLiteral("Monthly Attendance Rates"), QStringLiteral("Month"),
                        QStringLiteral("Attendance (%)"), tracker_charts::QuickChart::Scale::Rate);

    // The test is on the rows of the chosen range, so a range without records gets the single
    // sentence even when the file holds records for other days.
    insights_ = current_data_->has_rows() ? attendance_insights_of(stats)
                                         : QStringList{QStringLiteral("No attendance data available for analysis.")};
    show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
}

void AttendanceAnalyticsDashboard::report_refresh_error(const QString& reason)
{
    qCCritical(lcAttendanceDashboard).noquote() << QStringLiteral("Error refreshing attendance analytics data: %1").arg(reason);
}

// Returns false when the last selection still holds, leaving current_data_ and days_ untouched,
// and true after both have been made anew.
bool AttendanceAnalyticsDashboard::select_records()
{
    // The clock is read once, so the key and the cut by range cannot fall on different days.
    const QDate today = clock_().date();
    const Table& records = records_file_->table();
    // The day belongs to the key because a range counted back from today covers other days after
    // midnight, even if neither file nor choice has changed. A fresh selected_ holds a null date,
    // so the first call with a valid clock goes on to read.
    const Selection wanted{records_file_->generation(), range_->currentText(), today};
    if (wanted == selected_)
        return false;
    int unreadable = 0;
    // A new table replaces the old one instead of changing it, so whoever still shares the former
    // pointer keeps a consistent table.
    current_data_ = std::make_shared<const Table>(attendance_in_range(records, wanted.range, today, &unreadable));
    // The flag is not reset in this class, so the warning appears once per dashboard and not again
    // at each later selection.
    if (unreadable > 0 && !unreadable_logged_) {
        unreadable_logged_ = true;
        qCWarning(lcAttendanceDashboard).noquote()
            << QStringLiteral("%1 attendance records with an unreadable date are left out").arg(unreadable);
    }
    days_ = attendance_days(*current_data_);
    // Stored last on purpose: if a step above throws, the old key remains and the next call tries
    // again instead of taking the work as done.
    selected_ = wanted;
    return true;
}

void AttendanceAnalyticsDashboard::update_theme(const QString& theme)
{
    // Set before apply_theme(), since show_figures() picks the insight style from theme_; a redraw
    // started by that call would otherwise use the former colours.
    theme_ = theme;
    apply_theme(theme);
}

} // namespace kestrova::attendance

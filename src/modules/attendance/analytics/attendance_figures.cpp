/*
 * Turns a table of attendance records into Plotly figures as JSON: a pie, a time series with a
 * period bar panel below it, a bar chart and a scatter plot. The four builders are independent and
 * follow one path: attendance_days reads the table into day records, the view or option text picks
 * a grouping, Mean or plain counters gather the numbers, and tracker_charts helpers assemble the
 * result. Nothing is kept between calls, and the current date comes in as an argument where it
 * matters. Option texts are matched exactly, and an unmatched one falls to the last branch instead
 * of failing.
 */
#include "modules/attendance/analytics/attendance_figures.h"

#include "core/base/number_format.h"
#include "modules/trackers/charts/tracker_figure.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <map>

namespace kestrova::attendance::analytics {

using tracker_charts::plot_text;
using tracker_charts::titled;
using tracker_charts::make_figure;
using tracker_charts::titled_axis;
using tracker_charts::plot_texts;

namespace {

// Shared result of the builders when their filters leave no day to plot, so callers get a figure
// in this case too and need no separate error path.
QJsonObject no_data()
{
    return tracker_charts::no_data_figure(kAttendanceChartTitle, true);
}

// Running totals of one group of days. A default-made Mean is empty, so indexing a map with a new
// key starts a fresh group that add can be called on at once.
struct Mean {
    double sum = 0, present = 0, total = 0;
    int count = 0;
    // The two period sums feed the hover texts of the time series and bar charts; value does not
    // use them.
    void add(const AttendanceDay& d)
    {
        sum += d.percentage;
        present += d.present_periods;
        total += d.total_periods;
        ++count;
    }
    // Weighs days equally, whatever their number of periods: a day of 8/8 (100%) and one of 1/2
    // (50%) give 75, while the pooled periods would give 9/10, or 90. An empty group gives 0
    // instead of dividing by zero.
    double value() const { return count > 0 ? sum / count : 0.0; }
};

} // namespace

// The status pie pairs these with its slices by position, so the order must change together with
// the labels and values built there.
QStringList attendance_status_colours()
{
    return {QStringLiteral("#2E8B57"), QStringLiteral("#FFD700"), QStringLiteral("#DC143C")};
}

// The views count different days: the period and semester views take in holidays and unofficial
// leave, while the status view skips them. Any view text other than the two compared here gives
// the status view.
QJsonObject attendance_pie_figure(const Table& records, const QString& view, bool show_percentages)
{
    const AttendanceDays days = attendance_days(records);
    if (days.days.isEmpty())
        return no_data();
    QList<QString> labels;
    QList<double> values;
    QJsonArray colours;
    QString title;
    if (view == u"Period-wise") {
        for (int p = 0; p < kPeriods; ++p) {
            // A period whose column the table lacks gets no slice, so the labels can skip numbers,
            // for example Period 1 then Period 3.
            if (!days.period_columns[size_t(p)])
                continue;
            // Only the exact text "Present" counts; the comparison is case-sensitive, and a blank
            // or any other value adds nothing.
            int present = 0;
            for (const AttendanceDay& d : days.days)
                present += d.periods[size_t(p)] == u"Present" ? 1 : 0;
            labels << QStringLiteral("Period %1").arg(p + 1);
            values << present;
        }
        title = QStringLiteral("Period-wise Attendance Distribution");
    } else if (view == u"Semester-wise") {
        if (!days.has_semester)
            return no_data();
        // The key holds semester and year together, so semester 1 of two different years stays two
        // slices. The map orders keys as text, which puts "10" before "2".
        std::map<std::pair<QString, QString>, Mean> groups;
        for (const AttendanceDay& d : days.days)
            groups[{d.semester, d.academic_year}].add(d);
        for (const auto& [key, mean] : groups) {
            labels << QStringLiteral("Sem %1 (%2)").arg(key.first, key.second);
            // The slice value is a mean percentage, not a count. Plotly then works out its own
            // share from the sum: means of 80 and 60 are drawn as about 57.1% and 42.9% of the
            // pie.
            values << round_half_even(mean.value(), 2);
        }
        title = QStringLiteral("Semester-wise Attendance Distribution");
    } else {
        // Each working day lands in exactly one bucket: 100 or more is full, anything above 0 is
        // partial, the rest absent. A day at 62.5 counts as partial.
        int full = 0, partial = 0, absent = 0;
        for (const AttendanceDay& d : days.days) {
            if (!d.working())
                continue;
            (d.percentage >= 100 ? full : d.percentage > 0 ? partial : absent) += 1;
        }
        // With nothing but holidays and leave the three slices would all be zero, so the no-data
        // figure is returned instead.
        if (full + partial + absent == 0)
            return no_data();
        labels = {QStringLiteral("Full Attendance"), QStringLiteral("Partial Attendance"), QStringLiteral("Absent")};
        values = {double(full), double(partial), double(absent)};
        colours = QJsonArray::fromStringList(attendance_status_colours());
        title = QStringLiteral("Attendance Status Distribution");
    }
    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("pie")},
                      {QStringLiteral("labels"), plot_texts(labels)},
                      {QStringLiteral("values"), tracker_charts::numbers(values)},
                      {QStringLiteral("textinfo"), show_percentages ? QStringLiteral("label+percent") : QStringLiteral("label")},
                      {QStringLiteral("hovertemplate"),
                       QStringLiteral("%{label}<br>Value: %{value}<br>Percentage: %{percent}<extra></extra>")}};
    // Just the status view fills colours, since its three slices have fixed meanings; the other
    // views have a varying number of slices and set no marker colours.
    if (!colours.isEmpty())
        trace[QStringLiteral("marker")] = QJsonObject{{QStringLiteral("colors"), colours}};
    return make_figure(QJsonArray{trace}, QJsonObject{{QStringLiteral("title"), titled(title)},
                                                 {QStringLiteral("height"), 500},
                                                 {QStringLiteral("showlegend"), true}});
}

// Draws two panels from the same filtered days: the mean percentage over time above, and the count
// of present days per period below. The lower panel ignores the aggregation and always covers the
// whole range.
QJsonObject attendance_time_series_figure(const Table& records, const AttendanceTimeSeriesOptions& options,
                                          const QDate& today)
{
    const AttendanceDays days = attendance_days(records);
    // Today counts as one of the days, hence the minus 1: a range of 30 starts 29 days back, and a
    // range of 1 is today alone. Days after today are dropped by the filter below.
    const QDate first = today.addDays(-(options.range_days - 1));
    QList<AttendanceDay> working;
    for (const AttendanceDay& d : days.days)
        if (d.working() && d.date >= first && d.date <= today)
            working.append(d);
    if (working.isEmpty())
        return no_data();
    std::stable_sort(working.begin(), working.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    // The map keeps its dates ascending, which gives the line its left-to-right order and lets the
    // axis code below take the first and last key as the limits.
    std::map<QDate, Mean> groups;
    for (const AttendanceDay& d : working) {
        QDate key = d.date;
        if (options.aggregation == u"Weekly")
            key = d.date.addDays(1 - d.date.dayOfWeek());
        else if (options.aggregation == u"Monthly")
            key = QDate(d.date.year(), d.date.month(), 1);
        groups[key].add(d);
    }
    // These three lists are filled in step and matched by index in the trace; the hover text reads
    // customdata[0] as present periods and customdata[1] as total periods, both summed over the
    // group.
    QJsonArray xs, custom;
    QList<double> ys;
    for (const auto& [key, mean] : groups) {
        xs.append(key.toString(Qt::ISODate));
        ys << mean.value();
        custom.append(QJsonArray{mean.present, mean.total});
    }
    QJsonArray data{QJsonObject{
        {QStringLiteral("type"), QStringLiteral("scatter")},
        {QStringLiteral("mode"), QStringLiteral("lines+markers")},
        {QStringLiteral("name"), QStringLiteral("Attendance %")},
        {QStringLiteral("x"), xs},
        {QStringLiteral("y"), tracker_charts::numbers(ys)},
        {QStringLiteral("customdata"), custom},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#2E8B57")}, {QStringLiteral("width"), 2}}},
        {QStringLiteral("marker"), QJsonObject{{QStringLiteral("size"), 6}}},
        {QStringLiteral("hovertemplate"),
         QStringLiteral("%{x}<br>Attendance: %{y:.1f}%<br>Periods: %{customdata[0]}/%{customdata[1]}<extra></extra>")}}};
    // A straight line through two points would merely retrace the data, so the trend needs at
    // least three groups, counted after aggregation and not in days.
    if (options.show_trend && ys.size() > 2)
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                                {QStringLiteral("mode"), QStringLiteral("lines")},
                                {QStringLiteral("name"), QStringLiteral("Trend")},
                                {QStringLiteral("x"), xs},
                                {QStringLiteral("y"), tracker_charts::fitted_line(ys)},
                                {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("orange")},
                                                                     {QStringLiteral("width"), 1},
                                                                     {QStringLiteral("dash"), QStringLiteral("dash")}}}});
    // All eight periods get a bar here, without a look at period_columns: a missing column leaves
    // its values empty, so its bar has height 0.
    QJsonArray bars_x, bars_y;
    for (int p = 0; p < kPeriods; ++p) {
        int present = 0;
        for (const AttendanceDay& d : working)
            present += d.periods[size_t(p)] == u"Present" ? 1 : 0;
        bars_x.append(QStringLiteral("P%1").arg(p + 1));
        bars_y.append(present);
    }
    // The x2 and y2 references put this trace on the lower panel; they must match the xaxis2 and
    // yaxis2 entries of the layout.
    data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                            {QStringLiteral("x"), bars_x},
                            {QStringLiteral("y"), bars_y},
                            {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#4CAF50")}}},
                            {QStringLiteral("showlegend"), false},
                            {QStringLiteral("xaxis"), QStringLiteral("x2")},
                            {QStringLiteral("yaxis"), QStringLiteral("y2")}});
    QJsonObject layout{{QStringLiteral("title"), titled(QStringLiteral("Attendance Trends Over Time"))},
                       {QStringLiteral("height"), 600},
                       {QStringLiteral("showlegend"), true}};
    // In x the line runs from 0 to 1 of the panel width, so it spans the plot whatever the dates
    // are; in y it sits at 75 on the percentage scale.
    if (options.show_threshold)
        layout[QStringLiteral("shapes")] = QJsonArray{QJsonObject{
            {QStringLiteral("type"), QStringLiteral("line")}, {QStringLiteral("xref"), QStringLiteral("x domain")},
            {QStringLiteral("yref"), QStringLiteral("y")}, {QStringLiteral("x0"), 0}, {QStringLiteral("x1"), 1},
            {QStringLiteral("y0"), 75}, {QStringLiteral("y1"), 75},
            {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("red")},
                                                 {QStringLiteral("dash"), QStringLiteral("dash")}}}}};
    // Reading the first and last key is valid because working is not empty at this point, so
    // groups holds at least one entry.
    QJsonObject x = options.aggregation == u"Daily"
                        ? tracker_charts::day_axis(QStringLiteral("Date"), groups.begin()->first, groups.rbegin()->first)
                        : titled_axis(QStringLiteral("Date"));
    QJsonObject y = titled_axis(QStringLiteral("Attendance (%)"));
    // Each x axis is anchored to the y axis of its own panel, and the y domains split the figure
    // height between the two. Without the anchors and domains the panels would overlap.
    x[QStringLiteral("anchor")] = QStringLiteral("y");
    y[QStringLiteral("domain")] = QJsonArray{tracker_charts::kUpperPartStart, 1.0};
    QJsonObject x2 = titled_axis(QStringLiteral("Periods")), y2 = titled_axis(QStringLiteral("Present Days"));
    x2[QStringLiteral("anchor")] = QStringLiteral("y2");
    y2[QStringLiteral("domain")] = QJsonArray{0.0, tracker_charts::kLowerPartEnd};
    layout[QStringLiteral("xaxis")] = x;
    layout[QStringLiteral("yaxis")] = y;
    layout[QStringLiteral("xaxis2")] = x2;
    layout[QStringLiteral("yaxis2")] = y2;
    // Places a panel heading in figure coordinates, centred at x 0.5 with its bottom edge at the
    // given height, so the text stands just above the panel whose top is passed in.
    auto note = [](const QString& text, double at) {
        return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("xref"), QStringLiteral("paper")},
                           {QStringLiteral("yref"), QStringLiteral("paper")}, {QStringLiteral("x"), 0.5},
                           {QStringLiteral("y"), at}, {QStringLiteral("yanchor"), QStringLiteral("bottom")},
                           {QStringLiteral("showarrow"), false}};
    };
    QJsonArray notes{note(QStringLiteral("Daily Attendance Percentage"), 1.0), note(QStringLiteral("Period-wise Attendance"), tracker_charts::kLowerPartEnd)};
    // The label uses the same axis references as the threshold line and is right-aligned at its
    // end, so a change of the 75 in the shape must be repeated here.
    if (options.show_threshold)
        notes.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("75% Threshold")},
                                 {QStringLiteral("xref"), QStringLiteral("x domain")}, {QStringLiteral("yref"), QStringLiteral("y")},
                                 {QStringLiteral("x"), 1}, {QStringLiteral("y"), 75}, {QStringLiteral("showarrow"), false},
                                 {QStringLiteral("xanchor"), QStringLiteral("right")}, {QStringLiteral("yanchor"), QStringLiteral("bottom")}});
    layout[QStringLiteral("annotations")] = notes;
    return make_figure(data, layout);
}

// Fills names, values and custom in step, one entry per bar, and the shared trace at the end
// matches them by index. The second number of custom depends on the view: filled days for periods,
// total periods for semesters and months.
QJsonObject attendance_bar_figure(const Table& records, const AttendanceBarOptions& options)
{
    const AttendanceDays days = attendance_days(records);
    if (days.days.isEmpty())
        return no_data();
    QList<QString> names;
    QList<double> values;
    QJsonArray custom;
    QString colour, title, x_title, y_title;
    if (options.chart_type == u"Period Comparison") {
        for (int p = 0; p < kPeriods; ++p) {
            if (!days.period_columns[size_t(p)])
                continue;
            // The rate is taken over days with a value for the period, so blanks do not lower it:
            // 3 "Present" among 4 filled days gives 75 even if the table has 10 days. A column
            // with no filled value gives 0.
            int present = 0, filled = 0;
            for (const AttendanceDay& d : days.days) {
                if (d.periods[size_t(p)].isEmpty())
                    continue;
                ++filled;
                present += d.periods[size_t(p)] == u"Present" ? 1 : 0;
            }
            names << QStringLiteral("Period %1").arg(p + 1);
            values << (filled > 0 ? double(present) / filled * 100.0 : 0.0);
            custom.append(QJsonArray{present, filled});
        }
        colour = QStringLiteral("#4CAF50");
        title = QStringLiteral("Period-wise Attendance Comparison");
        x_title = QStringLiteral("Periods");
        y_title = QStringLiteral("Attendance Rate (%)");
    } else if (options.chart_type == u"Semester Comparison") {
        std::map<std::pair<QString, QString>, Mean> groups;
        // Without both semester columns no day is added, so the empty check below also covers a
        // table that lacks them.
        for (const AttendanceDay& d : days.days)
            if (d.working() && days.has_semester)
                groups[{d.semester, d.academic_year}].add(d);
        if (groups.empty())
            return no_data();
        for (const auto& [key, mean] : groups) {
            names << QStringLiteral("Sem %1 (%2)").arg(key.first, key.second);
            values << round_half_even(mean.value(), 1);
            custom.append(QJsonArray{mean.present, mean.total});
        }
        colour = QStringLiteral("#9C27B0");
        title = QStringLiteral("Semester-wise Attendance Comparison");
        x_title = QStringLiteral("Semesters");
        y_title = QStringLiteral("Average Attendance (%)");
    } else {
        // The year-first key makes text order the same as calendar order, which decides ties in
        // the sort below.
        std::map<QString, Mean> months;
        for (const AttendanceDay& d : days.days)
            if (d.working())
                months[d.date.toString(QStringLiteral("yyyy-MM"))].add(d);
        if (months.empty())
            return no_data();
        // A map cannot be reordered by value, so its entries are copied into a list whose pairs
        // have a non-const key and can be moved by the sort.
        QList<std::pair<QString, Mean>> list(months.begin(), months.end());
        // Compares the rates as they are shown, rounded to one decimal. Months at 84.96 and 85.02
        // both read 85.0 and count as equal, and the stable sort then leaves them in calendar
        // order in either direction.
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            const double ra = round_half_even(a.second.value(), 1), rb = round_half_even(b.second.value(), 1);
            return options.descending ? ra > rb : ra < rb;
        });
        // The cut comes after the sort, so descending keeps the highest months and ascending the
        // lowest. A top of zero or less is raised to 1, which leaves at least one bar and keeps
        // resize from getting a negative size.
        const int n = std::max(1, options.top);
        if (list.size() > n)
            list.resize(n);
        for (const auto& [month, mean] : list) {
            names << month;
            values << round_half_even(mean.value(), 1);
            custom.append(QJsonArray{round_half_even(mean.present, 1), round_half_even(mean.total, 1)});
        }
        colour = QStringLiteral("#2E8B57");
        title = QStringLiteral("Monthly Attendance Rates (Top %1)").arg(n);
        x_title = QStringLiteral("Month");
        y_title = QStringLiteral("Attendance (%)");
    }
    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("bar")},
                      {QStringLiteral("x"), plot_texts(names)},
                      {QStringLiteral("y"), tracker_charts::numbers(values)},
                      {QStringLiteral("customdata"), custom},
                      {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colour}}},
                      {QStringLiteral("hovertemplate"),
                       QStringLiteral("%{x}<br>%{y:.1f}%<br>Present: %{customdata[0]} of %{customdata[1]}<extra></extra>")}};
    if (options.show_values) {
        QJsonArray texts;
        for (double v : values)
            texts.append(QString(format_fixed(v, 1) + u'%'));
        trace[QStringLiteral("text")] = texts;
        trace[QStringLiteral("textposition")] = QStringLiteral("auto");
    }
    return make_figure(QJsonArray{trace}, QJsonObject{{QStringLiteral("title"), titled(title)},
                                                 {QStringLiteral("height"), 500},
                                                 {QStringLiteral("showlegend"), false},
                                                 {QStringLiteral("xaxis"), tracker_charts::category_axis(x_title)},
                                                 {QStringLiteral("yaxis"), titled_axis(y_title)}});
}

// Plots one point per day, with the option texts naming the fields for position, size and colour
// group.
QJsonObject attendance_scatter_figure(const Table& records, const AttendanceScatterOptions& options)
{
    const AttendanceDays all = attendance_days(records);
    // The pointers refer to elements of all.days, so all must stay alive and unchanged until the
    // points are built.
    QList<const AttendanceDay*> days;
    for (const AttendanceDay& d : all.days)
        if (d.working())
            days << &d;
    // When the table holds nothing but holidays and leave, those days are plotted instead, so no
    // data is returned only if no record has a readable date.
    if (days.isEmpty())
        for (const AttendanceDay& d : all.days)
            days << &d;
    if (days.isEmpty())
        return no_data();
    // Maps a field name to its number; an unknown name falls back to the percentage. Weekdays run
    // from 0 for Monday to 6 for Sunday, the same numbering that indexes weekday_names below.
    auto numeric = [](const AttendanceDay& d, const QString& field) -> double {
        if (field == u"present_periods")
            return d.present_periods;
        if (field == u"total_periods")
            return d.total_periods;
        if (field == u"day_of_week")
            return d.date.dayOfWeek() - 1;
        if (field == u"day_of_month")
            return d.date.day();
        return d.percentage;
    };
    // A field the records lack colours and sizes nothing.
    const bool has_colour = options.color == u"semester" ? records.has_column(QStringLiteral("semester"))
                            : options.color == u"holiday_status" ? records.has_column(QStringLiteral("is_holiday"))
                                                                 : true;
    // Tested against the table's columns, not the parsed days, because a missing column would
    // otherwise show up as a plain 0 in the day record.
    const bool has_size = records.has_column(options.size);
    auto group_of = [&](const AttendanceDay& d) -> QString {
        // Without a usable colour field every point gets the same empty group name, so the points
        // form a single group.
        if (!has_colour)
            return QString();
        if (options.color == u"weekday")
            return weekday_names()[size_t(d.date.dayOfWeek() - 1)];
        if (options.color == u"semester")
            return d.semester;
        if (options.color == u"holiday_status")
            return d.is_holiday ? QStringLiteral("Holiday") : QStringLiteral("Working Day");
        return d.date.toString(QStringLiteral("yyyy-MM"));
    };
    // The four custom values are read by position in the hover text below, so their order and that
    // text must change together. Size is 0 for all points when the table lacks the size column.
    QList<tracker_charts::ScatterPoint> points;
    for (const AttendanceDay* d : days)
        points.append({group_of(*d), numeric(*d, options.x), numeric(*d, options.y),
                       has_size ? numeric(*d, options.size) : 0.0,
                       QJsonArray{d->date.toString(Qt::ISODate), d->percentage, d->present_periods, d->total_periods}});
    const QJsonArray data = tracker_charts::grouped_markers(
        points,
        QStringLiteral("Date: %{customdata[0]}<br>Percentage: %{customdata[1]:.1f}%<br>Present Periods: "
                       "%{customdata[2]}<br>Total Periods: %{customdata[3]}<extra></extra>"),
        has_colour);
    return tracker_charts::correlation_figure(data, QStringLiteral("Attendance"), options.x, options.y, has_colour);
}

} // namespace kestrova::attendance::analytics

/*
 * Builds the JSON figures of the habit charts: pie, time series, bars, scatter, heatmap and
 * treemap. A figure function reads the table through habit_rows, returns the no-data figure when
 * no row is left to draw, groups the rows by habit, category or date, and hands traces and layout
 * to the shared chart helpers. per_habit_figures supplies the totals per habit and takes its
 * streaks from streak_of. Labels, values and customdata of a trace are matched by position, so
 * they are filled in the same loop, and the hover texts read customdata by index.
 */
#include "modules/habits/analytics/habit_figures.h"

#include "core/base/number_format.h"
#include "modules/trackers/charts/tracker_figure.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <map>
#include <set>

namespace kestrova::habits::analytics {

using tracker_charts::plot_text;
using tracker_charts::titled;
using tracker_charts::make_figure;
using tracker_charts::titled_axis;
using tracker_charts::plot_texts;

namespace {

QJsonObject no_data()
{
    return tracker_charts::no_data_figure(kHabitChartTitle, false);
}

double rate_of(int completed, int total)
{
    // Left unrounded for the heatmap cells, the scatter values and the High, Medium and Low
    // levels. An empty group gives 0 instead of a division by zero.
    return total > 0 ? double(completed) / double(total) * 100.0 : 0.0;
}

double rate1(int completed, int total)
{
    // 2 of 3 gives 66.7. Rates that agree to one decimal become equal here, so a ranking by this
    // value falls back to the name.
    return round_half_even(rate_of(completed, total), 1);
}

// One bucket of rows with the same key. `records` and `completed` count rows, while `habits` is a
// set, so a habit with many records counts once.
struct Group {
    QString key;
    int records = 0;
    int completed = 0;
    QSet<QString> habits;
};

// Groups in ascending key order.
QList<Group> grouped(const QList<HabitRow>& rows, const std::function<QString(const HabitRow&)>& key_of)
{
    // The map sorts by key, so the result does not depend on the order of the rows. QString
    // compares by character code, so "Zen" comes before "art".
    std::map<QString, Group> groups;
    for (const HabitRow& row : rows) {
        const QString key = key_of(row);
        // The first row of a key creates an empty group here; setting the key again on later rows
        // changes nothing.
        Group& g = groups[key];
        g.key = key;
        ++g.records;
        if (row.completed)
            ++g.completed;
        g.habits.insert(row.habit_name);
    }
    QList<Group> out;
    for (auto& [key, g] : groups)
        out.append(std::move(g));
    return out;
}

// N highest (or lowest) by rate; among equal rates the earlier key comes first.
template <typename T>
QList<T> top_by(QList<T> items, const std::function<double(const T&)>& rate, const std::function<QString(const T&)>& name,
                bool descending, int n)
{
    // Names break ties in ascending order whichever way the rates run. With b at 90, a at 90, c at
    // 70 and n = 2, descending gives a, b and ascending gives c, a. Two equal items compare as
    // false both ways, which the sort requires.
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const double ra = rate(a), rb = rate(b);
        if (ra != rb)
            return descending ? ra > rb : ra < rb;
        return name(a) < name(b);
    });
    // `items` is a copy, so the caller's list keeps its order and length. Fewer than n items are
    // returned as they are; n must not be negative, and the callers pass at least 1.
    if (items.size() > n)
        items.resize(n);
    return items;
}

} // namespace

// Collects rows by habit name into two parallel lists, `habits` and `records`, and works out
// streaks and spans once the last row is in. Habits come out in first-seen order. Category and
// frequency are taken from a habit's first row; later rows with other values do not change them.
QList<HabitFigures> per_habit_figures(const QList<HabitRow>& rows)
{
    QHash<QString, int> slot;
    QList<HabitFigures> habits;
    QList<QList<std::pair<QDate, bool>>> records;
    for (const HabitRow& row : rows) {
        auto found = slot.constFind(row.habit_name);
        if (found == slot.constEnd()) {
            // The slot is the list size before the append, so `habits` and `records` both have to
            // get their new entry in this block or the slots stop matching.
            found = slot.insert(row.habit_name, int(habits.size()));
            HabitFigures h;
            h.habit_name = row.habit_name;
            h.category = row.category;
            h.frequency = row.frequency.isEmpty() ? QStringLiteral("Daily") : row.frequency;
            habits.append(h);
            records.append(QList<std::pair<QDate, bool>>());
        }
        HabitFigures& h = habits[*found];
        ++h.total_records;
        if (row.completed)
            ++h.completed;
        records[*found].append({row.date, row.completed});
    }
    for (qsizetype i = 0; i < habits.size(); ++i) {
        auto& list = records[i];
        // streak_of needs date order, and the two ends of the list serve as first and last day
        // below. The stable sort keeps records of the same day in their given order.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<bool> flags;
        flags.reserve(list.size());
        for (const auto& r : list)
            flags.append(r.second);
        const HabitStreak streak = streak_of(flags);
        habits[i].current_streak = streak.current_streak;
        habits[i].best_streak = streak.best_streak;
        habits[i].completion_rate = rate_of(habits[i].completed, habits[i].total_records);
        // The calendar days from the first record to the last, both included and gaps counted:
        // records on the 1st and the 10th give 10. The list is not empty, because a habit is
        // created together with its first record.
        habits[i].days_active = int(list.first().first.daysTo(list.last().first)) + 1;
    }
    return habits;
}

QStringList habit_status_colours()
{
    // The order matters: the first colour goes to "Completed" and the second to "Not Completed",
    // matching the labels of the status pie.
    return {QStringLiteral("#2E8B57"), QStringLiteral("#DC143C")};
}

QJsonObject habit_pie_figure(const Table& records, const HabitPieOptions& options)
{
    const QList<HabitRow> rows = habit_rows(records);
    if (rows.isEmpty())
        return no_data();
    QString view = options.view;
    // Without the column each row has an empty category, and the pie would be one unnamed slice.
    // The status view is drawn instead, which is also where a view text not tested below ends up.
    if (view == u"Category" && !records.has_column(QStringLiteral("category")))
        view = QStringLiteral("Completion Status");

    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("pie")},
                      {QStringLiteral("textinfo"),
                       options.show_percentages ? QStringLiteral("label+percent") : QStringLiteral("label")}};
    QString title;
    if (view == u"Category") {
        QList<QString> labels;
        QList<double> values;
        QJsonArray custom;
        for (const Group& g : grouped(rows, [](const HabitRow& r) { return r.category; })) {
            labels << g.key;
            // The slice size is the rate itself, so the percentages printed on the pie are shares
            // of the summed rates: categories at 80 and 40 are drawn as 66.7% and 33.3%. The hover
            // text shows the rate.
            values << rate1(g.completed, g.records);
            custom.append(QJsonArray{g.habits.size(), g.records, g.completed});
        }
        trace[QStringLiteral("labels")] = plot_texts(labels);
        trace[QStringLiteral("values")] = tracker_charts::numbers(values);
        trace[QStringLiteral("customdata")] = custom;
        trace[QStringLiteral("hovertemplate")] = QStringLiteral(
            "%{label}<br>Completion Rate: %{value:.1f}%<br>Habits: %{customdata[0]}<br>Records: "
            "%{customdata[1]}<br>Completed: %{customdata[2]}<extra></extra>");
        title = QStringLiteral("Habit Completion Rate by Category");
    } else if (view == u"Individual Habits") {
        // Ranking uses the rounded rate, the same number that is drawn, so habits showing the same
        // value stand in name order.
        const QList<HabitFigures> top = top_by<HabitFigures>(
            per_habit_figures(rows), [](const HabitFigures& h) { return round_half_even(h.completion_rate, 1); },
            [](const HabitFigures& h) { return h.habit_name; }, true, 10);
        QList<QString> labels;
        QList<double> values;
        QJsonArray custom;
        for (const HabitFigures& h : top) {
            labels << h.habit_name;
            values << round_half_even(h.completion_rate, 1);
            custom.append(QJsonArray{h.total_records, h.completed});
        }
        trace[QStringLiteral("labels")] = plot_texts(labels);
        trace[QStringLiteral("values")] = tracker_charts::numbers(values);
        trace[QStringLiteral("customdata")] = custom;
        trace[QStringLiteral("hovertemplate")] = QStringLiteral(
            "%{label}<br>Completion Rate: %{value:.1f}%<br>Records: %{customdata[0]}<br>Completed: "
            "%{customdata[1]}<extra></extra>");
        title = QStringLiteral("Top 10 Habits by Completion Rate");
    } else {
        int done = 0;
        for (const HabitRow& r : rows)
            done += r.completed ? 1 : 0;
        trace[QStringLiteral("labels")] = QJsonArray{QStringLiteral("Completed"), QStringLiteral("Not Completed")};
        // The two counts add up to the number of rows, so the chart's own percentages are shares
        // of all readable records.
        trace[QStringLiteral("values")] = QJsonArray{done, int(rows.size()) - done};
        trace[QStringLiteral("marker")] =
            QJsonObject{{QStringLiteral("colors"), QJsonArray::fromStringList(habit_status_colours())}};
        trace[QStringLiteral("hovertemplate")] =
            QStringLiteral("%{label}<br>Count: %{value}<br>Percentage: %{percent}<extra></extra>");
        title = QStringLiteral("Overall Habit Completion Status");
    }
    return make_figure(QJsonArray{trace}, QJsonObject{{QStringLiteral("title"), titled(title)},
                                                 {QStringLiteral("height"), 500},
                                                 {QStringLiteral("showlegend"), true}});
}

QJsonObject habit_time_series_figure(const Table& records, const HabitTimeSeriesOptions& options, const QDate& today)
{
    // The full history is kept because the streak bars below read it; only the rate line uses the
    // shorter `rows`. Both ends of the range count, so a range of 30 starts 29 days before today.
    const QList<HabitRow> all = habit_rows(records);
    const QDate first = today.addDays(-(options.range_days - 1));
    QList<HabitRow> rows;
    for (const HabitRow& r : all)
        if (r.date >= first && r.date <= today)
            rows.append(r);
    if (rows.isEmpty())
        return no_data();

    const QString& aggregation = options.aggregation;
    std::map<QDate, std::pair<int, int>> groups; // group start -> completed, records
    for (const HabitRow& r : rows) {
        QDate key = r.date;
        // The date moves to the start of its group: Wednesday 15 May 2024 goes to Monday 13 May by
        // week and to 1 May by month. The first group can start before `first`, and then holds
        // only the records inside the range.
        if (aggregation == u"Weekly")
            key = r.date.addDays(1 - r.date.dayOfWeek());
        else if (aggregation == u"Monthly")
            key = QDate(r.date.year(), r.date.month(), 1);
        auto& [done, total] = groups[key];
        done += r.completed ? 1 : 0;
        ++total;
    }
    QJsonArray xs, custom;
    QList<double> rates;
    // The map runs in date order, so the line goes from old to new. A day, week or month without
    // records gets no point, rather than a point at 0.
    for (const auto& [key, counts] : groups) {
        xs.append(key.toString(Qt::ISODate));
        rates << rate1(counts.first, counts.second);
        custom.append(QJsonArray{counts.first, counts.second});
    }
    QJsonArray data;
    data.append(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("scatter")},
        {QStringLiteral("mode"), QStringLiteral("lines+markers")},
        {QStringLiteral("name"), QStringLiteral("Completion Rate")},
        {QStringLiteral("x"), xs},
        {QStringLiteral("y"), tracker_charts::numbers(rates)},
        {QStringLiteral("customdata"), custom},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#2E8B57")}, {QStringLiteral("width"), 2}}},
        {QStringLiteral("marker"), QJsonObject{{QStringLiteral("size"), 6}}},
        {QStringLiteral("hovertemplate"),
         QStringLiteral("%{x}<br>Completion Rate: %{y:.1f}%<br>Completed: %{customdata[0]}/%{customdata[1]}<extra></extra>")},
        {QStringLiteral("xaxis"), QStringLiteral("x")},
        {QStringLiteral("yaxis"), QStringLiteral("y")}});
    // A line through two points would only repeat the data, so a trend needs at least three
    // groups. The fit is given the rates without their dates, so a gap between groups does not
    // affect it.
    if (options.show_trend && rates.size() > 2)
        data.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("scatter")},
            {QStringLiteral("mode"), QStringLiteral("lines")},
            {QStringLiteral("name"), QStringLiteral("Trend")},
            {QStringLiteral("x"), xs},
            {QStringLiteral("y"), tracker_charts::fitted_line(rates)},
            {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("red")},
                                                 {QStringLiteral("width"), 1},
                                                 {QStringLiteral("dash"), QStringLiteral("dash")}}},
            {QStringLiteral("xaxis"), QStringLiteral("x")},
            {QStringLiteral("yaxis"), QStringLiteral("y")}});
    if (options.show_streaks) {
        // These bars cover the full history, so a habit without a record in the range still shows.
        // They sit on x2 and y2, because the first pair of axes holds dates and percentages, not
        // habit names and days.
        for (const HabitFigures& h : per_habit_figures(all)) {
            data.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("bar")},
                {QStringLiteral("name"), plot_text(h.habit_name + QStringLiteral(" Streak"))},
                {QStringLiteral("x"), QJsonArray{plot_text(h.habit_name)}},
                {QStringLiteral("y"), QJsonArray{h.current_streak}},
                {QStringLiteral("customdata"), QJsonArray{QJsonArray{h.best_streak}}},
                {QStringLiteral("showlegend"), false},
                {QStringLiteral("hovertemplate"),
                 QStringLiteral("%{x}<br>Current Streak: %{y} days<br>Best Streak: %{customdata[0]} days<extra></extra>")},
                {QStringLiteral("xaxis"), QStringLiteral("x2")},
                {QStringLiteral("yaxis"), QStringLiteral("y2")}});
        }
    }
    // The headings of the two parts are annotations in paper coordinates, where 0 to 1 covers the
    // plot area, so they stay in place when an axis is zoomed. Anchoring at the bottom puts the
    // text just above y.
    auto subplot_title = [](const QString& text, double y) {
        return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("xref"), QStringLiteral("paper")},
                           {QStringLiteral("yref"), QStringLiteral("paper")}, {QStringLiteral("x"), 0.5},
                           {QStringLiteral("y"), y}, {QStringLiteral("xanchor"), QStringLiteral("center")},
                           {QStringLiteral("yanchor"), QStringLiteral("bottom")}, {QStringLiteral("showarrow"), false}};
    };
    // `groups` has at least one entry, since empty `rows` returned earlier, so taking its first
    // and last key is valid.
    QJsonObject x = aggregation == u"Daily" ? tracker_charts::day_axis(QStringLiteral("Date"), groups.begin()->first,
                                                                        groups.rbegin()->first)
                                            : titled_axis(QStringLiteral("Date"));
    x[QStringLiteral("anchor")] = QStringLiteral("y");
    QJsonObject y = titled_axis(QStringLiteral("Completion Rate (%)"));
    // A domain is a share of the plot height. The rates run from kUpperPartStart to the top and
    // the streaks from the bottom to kLowerPartEnd, so the first constant has to stay above the
    // second or the parts overlap. The anchors tie each x axis to the y axis of its own part.
    y[QStringLiteral("domain")] = QJsonArray{tracker_charts::kUpperPartStart, 1.0};
    QJsonObject x2 = titled_axis(QStringLiteral("Habits"));
    x2[QStringLiteral("anchor")] = QStringLiteral("y2");
    QJsonObject y2 = titled_axis(QStringLiteral("Streak (days)"));
    y2[QStringLiteral("domain")] = QJsonArray{0.0, tracker_charts::kLowerPartEnd};
    return make_figure(data, QJsonObject{{QStringLiteral("title"), titled(QStringLiteral("Habit Completion Trends Over Time"))},
                                    {QStringLiteral("height"), 600},
                                    {QStringLiteral("showlegend"), true},
                                    {QStringLiteral("xaxis"), x},
                                    {QStringLiteral("yaxis"), y},
                                    {QStringLiteral("xaxis2"), x2},
                                    {QStringLiteral("yaxis2"), y2},
                                    {QStringLiteral("annotations"),
                                     QJsonArray{subplot_title(QStringLiteral("Daily Completion Rate"), 1.0),
                                                subplot_title(QStringLiteral("Habit Streaks"), tracker_charts::kLowerPartEnd)}}});
}

QJsonObject habit_bar_figure(const Table& records, const HabitBarOptions& options)
{
    const QList<HabitRow> rows = habit_rows(records);
    if (rows.isEmpty())
        return no_data();
    QString type = options.chart_type;
    // With no column there is only one unnamed category to compare, so the chart falls back to the
    // ranking of habits in the last branch.
    if (type == u"Category Performance" && !records.has_column(QStringLiteral("category")))
        type = QStringLiteral("Completion Rate");
    QJsonObject layout{{QStringLiteral("height"), 500}};
    QJsonArray data;
    // A `top` of 0 or less counts as 1, which also keeps the list sizes below from going negative.
    const int n = std::max(1, options.top);
    auto bars = [&](const QList<QString>& names, const QList<double>& rates, const QJsonArray& custom,
                    const QString& colour, const QString& hover) {
        QJsonObject trace{{QStringLiteral("type"), QStringLiteral("bar")},
                          {QStringLiteral("x"), plot_texts(names)},
                          {QStringLiteral("y"), tracker_charts::numbers(rates)},
                          {QStringLiteral("customdata"), custom},
                          {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colour}}},
                          {QStringLiteral("hovertemplate"), hover}};
        // The labels are made from the same rates as the bar heights, so a bar of 66.7 reads
        // "66.7%". Without this option the trace has no text entry at all.
        if (options.show_values) {
            QJsonArray texts;
            for (double r : rates)
                texts.append(QString(format_fixed(r, 1) + u'%'));
            trace[QStringLiteral("text")] = texts;
            trace[QStringLiteral("textposition")] = QStringLiteral("auto");
        }
        return trace;
    };
    if (type == u"Streak Comparison") {
        // This view is not ranked: it takes the first n habits in first-seen order, and
        // `descending` has no effect on it.
        QList<HabitFigures> habits = per_habit_figures(rows);
        if (habits.size() > n)
            habits.resize(n);
        QList<QString> names;
        QJsonArray current, best;
        for (const HabitFigures& h : habits) {
            names << h.habit_name;
            current.append(h.current_streak);
            best.append(h.best_streak);
        }
        // Both series use the same `names`, so in the grouped bar mode set below the current and
        // best streak of a habit stand side by side.
        auto series = [&](const QString& name, const QJsonArray& ys, const QString& colour) {
            QJsonObject t{{QStringLiteral("type"), QStringLiteral("bar")},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("x"), plot_texts(names)},
                          {QStringLiteral("y"), ys},
                          {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colour}}}};
            if (options.show_values) {
                t[QStringLiteral("text")] = ys;
                t[QStringLiteral("textposition")] = QStringLiteral("auto");
            }
            return t;
        };
        data.append(series(QStringLiteral("Current Streak"), current, QStringLiteral("#4CAF50")));
        data.append(series(QStringLiteral("Best Streak"), best, QStringLiteral("#FF9800")));
        layout[QStringLiteral("barmode")] = QStringLiteral("group");
        layout[QStringLiteral("title")] = titled(QStringLiteral("Habit Streak Comparison"));
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Habits"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Streak (days)"));
    } else if (type == u"Category Performance") {
        // The whole list is ranked before it is cut, so ascending order gives the n lowest
        // categories and not the lowest of the top n. The rate used for ranking is the rounded one
        // that is drawn.
        const QList<Group> groups = top_by<Group>(
            grouped(rows, [](const HabitRow& r) { return r.category; }),
            [](const Group& g) { return rate1(g.completed, g.records); }, [](const Group& g) { return g.key; },
            options.descending, n);
        QList<QString> names;
        QList<double> rates;
        QJsonArray custom;
        for (const Group& g : groups) {
            names << g.key;
            rates << rate1(g.completed, g.records);
            custom.append(QJsonArray{g.habits.size(), g.records, g.completed});
        }
        data.append(bars(names, rates, custom, QStringLiteral("#9C27B0"),
                         QStringLiteral("%{x}<br>Completion Rate: %{y:.1f}%<br>Habits: %{customdata[0]}<br>Records: "
                                        "%{customdata[1]}<br>Completed: %{customdata[2]}<extra></extra>")));
        layout[QStringLiteral("showlegend")] = false;
        layout[QStringLiteral("title")] = titled(QStringLiteral("Category Performance Comparison"));
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Categories"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Completion Rate (%)"));
    } else {
        // Also handles a chart type that matches neither name above. Equal rounded rates are
        // ordered by habit name, so the choice at the cut does not depend on row order.
        const QList<HabitFigures> habits = top_by<HabitFigures>(
            per_habit_figures(rows), [](const HabitFigures& h) { return round_half_even(h.completion_rate, 1); },
            [](const HabitFigures& h) { return h.habit_name; }, options.descending, n);
        QList<QString> names;
        QList<double> rates;
        QJsonArray custom;
        for (const HabitFigures& h : habits) {
            names << h.habit_name;
            rates << round_half_even(h.completion_rate, 1);
            custom.append(QJsonArray{h.total_records, h.completed});
        }
        data.append(bars(names, rates, custom, QStringLiteral("#2E8B57"),
                         QStringLiteral("%{x}<br>Completion Rate: %{y:.1f}%<br>Records: %{customdata[0]}<br>Completed: "
                                        "%{customdata[1]}<extra></extra>")));
        layout[QStringLiteral("showlegend")] = false;
        layout[QStringLiteral("title")] = titled(QStringLiteral("Top %1 Habits by Completion Rate").arg(n));
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Habits"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Completion Rate (%)"));
    }
    return make_figure(data, layout);
}

QJsonObject habit_scatter_figure(const Table& records, const HabitScatterOptions& options)
{
    const QList<HabitRow> rows = habit_rows(records);
    if (rows.isEmpty())
        return no_data();
    const bool has_category = records.has_column(QStringLiteral("category"));
    QList<HabitFigures> habits = per_habit_figures(rows);
    // Serves x, y and size alike, so the three options accept the same field names.
    // "streak_length" reads the best streak, not the current one, and a name not tested here reads
    // as the total of records.
    auto numeric = [](const HabitFigures& h, const QString& field) -> double {
        if (field == u"completion_rate")
            return h.completion_rate;
        if (field == u"streak_length")
            return h.best_streak;
        if (field == u"days_active")
            return h.days_active;
        return h.total_records;
    };
    auto group_of = [&](const HabitFigures& h) -> QString {
        if (options.color == u"habit_name")
            return h.habit_name;
        // The bounds belong to the upper level and the rate is unrounded: 80 is High, 79.9 and 50
        // are Medium, 49.9 is Low.
        if (options.color == u"completion_status")
            return h.completion_rate >= 80 ? QStringLiteral("High")
                   : h.completion_rate >= 50 ? QStringLiteral("Medium")
                                             : QStringLiteral("Low");
        // A colour option not tested above groups by category. Without that column the points
        // share one group.
        return has_category ? h.category : QStringLiteral("Unknown");
    };
    QList<tracker_charts::ScatterPoint> points;
    // The customdata order has to match the indexes in the hover text below: name, rate, best
    // streak, records. These four are shown whichever fields are chosen for the axes.
    for (const HabitFigures& h : habits)
        points.append({group_of(h), numeric(h, options.x), numeric(h, options.y), numeric(h, options.size),
                       QJsonArray{plot_text(h.habit_name), h.completion_rate, h.best_streak, h.total_records}});
    const QJsonArray data = tracker_charts::grouped_markers(
        points,
        QStringLiteral("%{customdata[0]}<br>Completion Rate: %{customdata[1]:.1f}<br>Streak Length: "
                       "%{customdata[2]}<br>Total Records: %{customdata[3]}<extra></extra>"),
        true);
    return tracker_charts::correlation_figure(data, QStringLiteral("Habit"), options.x, options.y, true);
}

QJsonObject habit_heatmap_figure(const Table& records, const HabitHeatmapOptions& options)
{
    const QList<HabitRow> rows = habit_rows(records);
    if (rows.isEmpty())
        return no_data();
    // The chosen type only sets how a record maps to a row key and a column key; the counting
    // further down is shared by the three layouts.
    std::function<QString(const HabitRow&)> row_of, column_of;
    QString title, x_title, y_title;
    QList<QString> row_keys, column_keys;
    // Year first and a two-digit month make text order equal calendar order, and keep the same
    // month of two years in separate columns.
    const auto month_of = [](const HabitRow& r) { return r.date.toString(QStringLiteral("yyyy-MM")); };
    bool whole_values = false;
    if (options.type == u"Weekday vs Month") {
        row_of = [](const HabitRow& r) { return weekday_names()[size_t(r.date.dayOfWeek() - 1)]; };
        column_of = month_of;
        // The weekdays are listed up front so they stand in week order and a day without records
        // keeps its row. Sorted by name, Friday would come first.
        for (const QString& day : weekday_names())
            row_keys << day;
        title = QStringLiteral("Habit Completion Heatmap: Weekday vs Month");
        x_title = QStringLiteral("Month");
        y_title = QStringLiteral("Day of Week");
    } else if (options.type == u"Habit vs Day") {
        row_of = [](const HabitRow& r) { return r.habit_name; };
        column_of = [](const HabitRow& r) { return r.date.toString(Qt::ISODate); };
        title = QStringLiteral("Habit Completion Heatmap: Habit vs Day (Last 30 Days)");
        x_title = QStringLiteral("Date");
        y_title = QStringLiteral("Habit");
        whole_values = true;
    } else {
        // Two digits make text order equal number order: "02" sorts before "10", where a plain "2"
        // would come after it. The zero is taken off again for the labels.
        row_of = [](const HabitRow& r) { return QStringLiteral("%1").arg(r.date.day(), 2, 10, QLatin1Char('0')); };
        column_of = month_of;
        title = QStringLiteral("Habit Completion Heatmap: Day vs Month");
        x_title = QStringLiteral("Month");
        y_title = QStringLiteral("Day of Month");
    }
    std::map<std::pair<QString, QString>, std::pair<int, int>> cells;
    std::set<QString> rows_seen, columns_seen;
    for (const HabitRow& r : rows) {
        const QString rk = row_of(r), ck = column_of(r);
        // A new cell starts with both counts at 0. Several records can share a cell, such as the
        // four Mondays of a month; with three of them completed the cell shows 75.
        auto& [done, total] = cells[{rk, ck}];
        done += r.completed ? 1 : 0;
        ++total;
        rows_seen.insert(rk);
        columns_seen.insert(ck);
    }
    // Only the weekday layout has filled its rows already. The others show the sorted keys that
    // occur, so a habit or day of the month without records has no row.
    if (row_keys.isEmpty())
        row_keys = QList<QString>(rows_seen.begin(), rows_seen.end());
    column_keys = QList<QString>(columns_seen.begin(), columns_seen.end());
    // ISO dates sort as text in calendar order, so the end of the list holds the newest. The limit
    // counts dates that have a record; a date without one takes no column.
    if (options.type == u"Habit vs Day" && column_keys.size() > 30)
        column_keys = column_keys.mid(column_keys.size() - 30);
    QJsonArray z;
    for (const QString& rk : row_keys) {
        QJsonArray line;
        for (const QString& ck : column_keys) {
            const auto found = cells.find({rk, ck});
            // A combination without records is drawn as 0, the same as a cell whose records were
            // all missed. Looking it up with find avoids adding an empty entry to the map.
            line.append(found == cells.end() ? 0.0 : rate_of(found->second.first, found->second.second));
        }
        z.append(line);
    }
    // Labels are shortened only after the cells have been looked up, since `cells` is keyed by the
    // padded form: searching for "5" would miss the records under "05".
    QList<QString> y_labels = row_keys;
    if (options.type == u"Day vs Month")
        for (QString& label : y_labels)
            label = QString::number(label.toInt());
    const QJsonObject trace{
        {QStringLiteral("type"), QStringLiteral("heatmap")},
        {QStringLiteral("z"), z},
        {QStringLiteral("x"), plot_texts(column_keys)},
        {QStringLiteral("y"), plot_texts(y_labels)},
        {QStringLiteral("colorscale"), tracker_charts::color_scale(options.color_scale)},
        // Rates on the whole scale: a 100 % cell is the strongest colour, whatever else is shown.
        {QStringLiteral("zmin"), 0},
        {QStringLiteral("zmax"), 100},
        {QStringLiteral("hovertemplate"), whole_values ? QStringLiteral("%{y}<br>%{x}<br>%{z:.0f}<extra></extra>")
                                                       : QStringLiteral("%{y}<br>%{x}<br>%{z:.1f}<extra></extra>")}};
    QJsonObject y_axis = titled_axis(y_title);
    // Labels such as 1 to 31 look like numbers and would otherwise be placed on a numeric scale.
    // As categories they stay rows in the order given.
    y_axis[QStringLiteral("type")] = QStringLiteral("category");
    return make_figure(QJsonArray{trace}, QJsonObject{{QStringLiteral("title"), titled(title)},
                                                 {QStringLiteral("height"), 500},
                                                 {QStringLiteral("xaxis"), tracker_charts::category_axis(x_title)},
                                                 {QStringLiteral("yaxis"), y_axis}});
}

QJsonObject habit_treemap_figure(const Table& records, const HabitTreemapOptions& options)
{
    const QList<HabitRow> rows = habit_rows(records);
    if (rows.isEmpty())
        return no_data();
    // per_habit_figures fills an empty frequency with "Daily", so the frequency hierarchy works
    // without extra columns. The others group by category and have nothing to show without it.
    const bool needs_category = options.hierarchy != u"Frequency → Habit";
    if (needs_category && !records.has_column(QStringLiteral("category")))
        return no_data();
    const QList<HabitFigures> habits = per_habit_figures(rows);
    // Holds pointers into `habits`, so that list must not change while the map is in use. Both
    // come from the same rows, so looking up a row's habit name finds an entry and the lambdas
    // below use the pointer directly.
    QHash<QString, const HabitFigures*> by_name;
    for (const HabitFigures& h : habits)
        by_name.insert(h.habit_name, &h);
    const auto status_of = [&](const HabitRow& r) {
        // The level is that of the whole habit, so its records go to one level whichever category
        // they carry. The rate is unrounded, so 79.6 is still Medium.
        const double rate = by_name.value(r.habit_name)->completion_rate;
        return rate >= 80 ? QStringLiteral("High (80%+)")
               : rate >= 50 ? QStringLiteral("Medium (50-79%)")
                            : QStringLiteral("Low (<50%)");
    };
    std::function<QString(const HabitRow&)> first_of, second_of;
    // Tells the last loop how to value a child node. Under "Status → Category" the children are
    // categories, which by_name is not keyed by, so they have to be measured from their own tally.
    bool second_is_habit = true;
    if (options.hierarchy == u"Status → Category") {
        first_of = status_of;
        second_of = [](const HabitRow& r) { return r.category; };
        second_is_habit = false;
    } else if (options.hierarchy == u"Frequency → Habit") {
        first_of = [&](const HabitRow& r) { return by_name.value(r.habit_name)->frequency; };
        second_of = [](const HabitRow& r) { return r.habit_name; };
    } else {
        first_of = [](const HabitRow& r) { return r.category; };
        second_of = [](const HabitRow& r) { return r.habit_name; };
    }
    // The measure over a set of records: completion share, record count, or the summed best streaks of its habits.
    struct Tally {
        int records = 0;
        int completed = 0;
        QList<QString> habits;
    };
    const auto measure = [&](const Tally& t) -> double {
        if (options.size_by == u"total_records")
            return t.records;
        if (options.size_by == u"streak_length") {
            // Best streaks are added over distinct habits: 5 and 12 give 17. The tally lists a
            // habit once, so its number of records does not multiply its streak.
            double sum = 0;
            for (const QString& name : t.habits)
                sum += by_name.value(name)->best_streak;
            return sum;
        }
        return rate_of(t.completed, t.records);
    };
    // Used for a child that is a single habit, where the finished figures can be read directly.
    // Its rate is rounded to one decimal, while measure() leaves the pooled rate exact.
    const auto habit_measure = [&](const HabitFigures& h) -> double {
        if (options.size_by == u"total_records")
            return h.total_records;
        if (options.size_by == u"streak_length")
            return h.best_streak;
        return round_half_even(h.completion_rate, 1);
    };
    // The map sorts the top nodes by name, while the children stay in a list in first-seen order.
    std::map<QString, std::pair<Tally, QList<std::pair<QString, Tally>>>> tree;
    for (const HabitRow& r : rows) {
        auto& [top, children] = tree[first_of(r)];
        const QString child = second_of(r);
        auto add = [&](Tally& t) {
            ++t.records;
            t.completed += r.completed ? 1 : 0;
            if (!t.habits.contains(r.habit_name))
                t.habits.append(r.habit_name);
        };
        // Each record goes into its top node and its child, so a top node's rate comes from pooled
        // records. Children with 1 of 1 and 1 of 3 completed give 2 of 4 = 50, not the 66.7 an
        // average of their rates would give.
        add(top);
        auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.first == child; });
        if (it == children.end()) {
            children.append({child, {}});
            // Appending can move the list's storage and invalidate the old iterator, so it is
            // taken again from the new end.
            it = children.end() - 1;
        }
        add(it->second);
    }
    QJsonArray ids, labels, parents, values;
    for (const auto& [name, node] : tree) {
        // Ids carry the path because labels can repeat. A category found under two levels gets
        // "top/High (80%+)/Health" and "top/Low (<50%)/Health", and a habit named like its
        // category stays a separate node.
        const QString top_id = QStringLiteral("top/") + name;
        ids.append(plot_text(top_id));
        labels.append(plot_text(name));
        // An empty parent marks a top node. Children refer to their parent by its id, not its
        // label, so both places have to build that id in the same way.
        parents.append(QString());
        values.append(measure(node.first));
        for (const auto& [child, tally] : node.second) {
            ids.append(plot_text(top_id + QStringLiteral("/") + child));
            labels.append(plot_text(child));
            parents.append(plot_text(top_id));
            values.append(second_is_habit ? habit_measure(*by_name.value(child)) : measure(tally));
        }
    }
    const QJsonObject trace{{QStringLiteral("type"), QStringLiteral("treemap")},
                            {QStringLiteral("ids"), ids},
                            {QStringLiteral("labels"), labels},
                            {QStringLiteral("parents"), parents},
                            {QStringLiteral("values"), values},
                            {QStringLiteral("textinfo"), QStringLiteral("label+value+percent parent")},
                            {QStringLiteral("hovertemplate"),
                             QStringLiteral("%{label}<br>Value: %{value:.1f}<br>%{percentParent:.1%} of parent<extra></extra>")}};
    return make_figure(QJsonArray{trace},
                  QJsonObject{{QStringLiteral("title"), titled(QStringLiteral("Habit Treemap: %1 (by %2)")
                                                               .arg(options.hierarchy,
                                                                    tracker_charts::field_title(options.size_by)))},
                              {QStringLiteral("height"), 500}});
}

} // namespace kestrova::habits::analytics

#include "modules/todos/analytics/todo_figures.h"

#include "core/base/number_format.h"
#include "modules/trackers/charts/tracker_figure.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace kestrova::todos::analytics {

using tracker_charts::plot_text;
using tracker_charts::make_figure;
using tracker_charts::titled_axis;
using tracker_charts::plot_texts;

namespace {

// Position 0.5 is the middle of the width, and the anchor ties the middle of the text to that
// point, so titles of different lengths all stay centred.
QJsonObject centred_title(const QString& text)
{
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("x"), 0.5},
                       {QStringLiteral("xanchor"), QStringLiteral("center")},
                       {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 18},
                                                            {QStringLiteral("family"), QStringLiteral("Arial, sans-serif")}}}};
}

// Reads the rows afresh from the table and keeps those whose status equals the filter text
// exactly; "All Status" keeps all of them. Views that show the statuses themselves pass `applies`
// as false, so that a chosen status does not reduce their chart to a single group.
QList<TodoRow> filtered(const Table& items, const QString& status_filter, bool applies)
{
    QList<TodoRow> rows = todo_rows(items);
    if (applies && status_filter != u"All Status")
        rows.removeIf([&](const TodoRow& r) { return r.status != status_filter; });
    return rows;
}

// Counts per value, largest first; ties keep first appearance.
QList<std::pair<QString, int>> value_counts(const QList<TodoRow>& rows, QString TodoRow::*field)
{
    // The hash remembers at which index of the list a value sits, so a repeated value needs one
    // lookup rather than a search. For the values A, B, B, C the list grows to A 1, B 2, C 1 and
    // is then sorted to B 2, A 1, C 1.
    QList<std::pair<QString, int>> counts;
    QHash<QString, int> slot;
    for (const TodoRow& r : rows) {
        const QString& key = r.*field;
        auto found = slot.constFind(key);
        if (found == slot.constEnd()) {
            // The index of the new entry is the list size before the append, so the insert has to
            // come first. The entry starts at 0 because the increment below runs for new and known
            // values alike.
            found = slot.insert(key, int(counts.size()));
            counts.append({key, 0});
        }
        ++counts[*found].second;
    }
    // The remembered indexes no longer fit the list after this sort, so nothing may look them up
    // from here on. A plain sort would not keep the order of equal counts.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

// Applies the status filter through the other overload and then the priority filter. Each has its
// own switch, so that a chart can ignore the filter on the field it is meant to break down.
QList<TodoRow> filtered(const Table& items, const TodoChartFilters& filters, bool status_applies, bool priority_applies)
{
    QList<TodoRow> rows = filtered(items, filters.status, status_applies);
    if (priority_applies && filters.priority != u"All Priorities")
        rows.removeIf([&](const TodoRow& r) { return r.priority != filters.priority; });
    return rows;
}

// The first day of the day, calendar week (from Monday) or calendar month holding `day`.
QDate period_start(const QDate& day, const QString& period)
{
    // Days count from 1 for Monday to 7 for Sunday. A Wednesday has 3, so 1 - 3 moves it back two
    // days to Monday; a Sunday moves back six days, and a Monday stays where it is.
    if (period == u"Weekly")
        return day.addDays(1 - day.dayOfWeek());
    if (period == u"Monthly")
        return QDate(day.year(), day.month(), 1);
    // "Daily" and any unknown period text end up here, which gives one count per calendar day.
    return day;
}

// Counts per period start, in date order.
std::map<QDate, int> counts_by_period(const QList<QDate>& days, const QString& period)
{
    // The map sorts by date, so callers can read the first and last period from its two ends.
    // Periods without items get no entry, hence the charts get no zero point for them.
    std::map<QDate, int> counts;
    for (const QDate& d : days)
        ++counts[period_start(d, period)];
    return counts;
}

// Builds one line trace from the counts. The map's date order makes the points run from left to
// right, and the ISO form lets the chart read the texts as dates. The marker size has no effect
// when `markers` is false.
QJsonObject counts_line(const std::map<QDate, int>& counts, const QString& name, const QString& colour, bool markers)
{
    QJsonArray xs, ys;
    for (const auto& [day, n] : counts) {
        xs.append(day.toString(Qt::ISODate));
        ys.append(n);
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                       {QStringLiteral("mode"), markers ? QStringLiteral("lines+markers") : QStringLiteral("lines")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("x"), xs},
                       {QStringLiteral("y"), ys},
                       {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), colour}, {QStringLiteral("width"), 2}}},
                       {QStringLiteral("marker"), QJsonObject{{QStringLiteral("size"), 6}}}};
}

// Gives the highest count for scaling a count axis. Starting from 0 makes an empty map yield 0.
int largest(const std::map<QDate, int>& counts)
{
    int most = 0;
    for (const auto& [day, n] : counts)
        most = std::max(most, n);
    return most;
}

// Daily counts on whole days from the first to the last day with data; other
// periods keep their automatic date ticks.
QJsonObject dates_axis(const std::map<QDate, int>& counts, const QString& period)
{
    // The empty check has to stand before the reads from both ends of the map, which are undefined
    // when it holds nothing.
    if (period != u"Daily" || counts.empty())
        return titled_axis(QStringLiteral("Date"));
    return tracker_charts::day_axis(QStringLiteral("Date"), counts.begin()->first, counts.rbegin()->first);
}

// Items without a readable creation day are left out, so the list can be empty even when there are
// rows. Callers therefore test the counts made from it, not the rows.
QList<QDate> created_days(const QList<TodoRow>& rows)
{
    QList<QDate> days;
    for (const TodoRow& r : rows)
        if (r.created)
            days << *r.created;
    return days;
}

// An item needs both the status "Completed" and a readable completion time. A completion time on
// an item with another status is ignored. The time of day is dropped so that the result can be
// counted per period.
QList<QDate> completed_days(const QList<TodoRow>& rows)
{
    QList<QDate> days;
    for (const TodoRow& r : rows)
        if (r.status == u"Completed" && r.completed_at)
            days << r.completed_at->date();
    return days;
}

QJsonObject margins(int l, int r, int t, int b)
{
    return QJsonObject{{QStringLiteral("l"), l}, {QStringLiteral("r"), r}, {QStringLiteral("t"), t}, {QStringLiteral("b"), b}};
}

// The coordinates are fractions of the plot area, so 0 and 1 mean its left edge and its top.
QJsonObject top_left_legend()
{
    return QJsonObject{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 1}};
}

// Sets no position, unlike centred_title, so the chart library places the title by its own
// default.
QJsonObject plain_title(const QString& text)
{
    return QJsonObject{{QStringLiteral("text"), text}};
}

QJsonObject base_layout()
{
    return QJsonObject{{QStringLiteral("height"), 400}, {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}}};
}

// Writes the wall-clock value without a zone suffix, in a form a date axis can read. Fractions of
// a second are dropped.
QString stamp_text(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Priority levels and status numbers of the scatter axes; 0 for any other text.
const QStringList& priority_levels()
{
    // The order carries meaning: a level's number is its index plus one, for the points as well as
    // for the ticks of level_axis. "Low" is 1 and "Urgent" is 4; a text not listed has index -1
    // and so becomes 0.
    static const QStringList levels{QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"),
                                    QStringLiteral("Urgent")};
    return levels;
}

const QStringList& status_levels()
{
    // Reordering these names moves points and ticks together, since both take their numbers from
    // this list. The texts have to equal the stored status texts, including upper and lower case.
    static const QStringList levels{QStringLiteral("Pending"), QStringLiteral("In Progress"), QStringLiteral("Completed"),
                                    QStringLiteral("Cancelled")};
    return levels;
}

// Shows names at whole-number positions of a numeric axis. The numbers start at 1 to match the
// index plus one used for the points, so four names give the ticks 1, 2, 3 and 4. Tick numbers and
// texts are paired by position.
QJsonObject level_axis(const QString& title, const QStringList& names)
{
    QJsonObject axis = titled_axis(title);
    QJsonArray values;
    for (int i = 1; i <= names.size(); ++i)
        values.append(i);
    axis[QStringLiteral("tickmode")] = QStringLiteral("array");
    axis[QStringLiteral("tickvals")] = values;
    axis[QStringLiteral("ticktext")] = plot_texts(names);
    return axis;
}

// Per category in name order: completed and total items.
std::map<QString, std::pair<int, int>> completion_by_category(const QList<TodoRow>& rows)
{
    std::map<QString, std::pair<int, int>> categories;
    for (const TodoRow& r : rows) {
        // A category met for the first time starts at 0 and 0. An entry is made together with its
        // first item, so the total is at least 1 and callers can divide by it.
        auto& [done, total] = categories[r.category];
        done += r.status == u"Completed" ? 1 : 0;
        ++total;
    }
    return categories;
}

// Returns a pointer into the row itself, valid while that row stays in place. Any name other than
// "Status" or "Priority" selects the category.
QString* field_of(TodoRow& row, const QString& name)
{
    if (name == u"Status")
        return &row.status;
    if (name == u"Priority")
        return &row.priority;
    return &row.category;
}

} // namespace

const QStringList& todo_chart_status_filters()
{
    // "All Status" has to equal the text that filtered compares with, and the other names have to
    // equal the stored status texts, because the filter is a plain string comparison.
    static const QStringList names = {QStringLiteral("All Status"), QStringLiteral("Completed"),
                                      QStringLiteral("Pending"), QStringLiteral("In Progress"),
                                      QStringLiteral("Cancelled")};
    return names;
}

QString todo_status_colour(const QString& status)
{
    // The table is built on the first call and shared afterwards. A status without an entry gets
    // the fallback colour, so unexpected text can still be drawn.
    static const QHash<QString, QString> colours = {{QStringLiteral("Completed"), QStringLiteral("#28a745")},
                                                    {QStringLiteral("In Progress"), QStringLiteral("#ffc107")},
                                                    {QStringLiteral("Pending"), QStringLiteral("#6c757d")},
                                                    {QStringLiteral("Cancelled"), QStringLiteral("#dc3545")}};
    return colours.value(status, QStringLiteral("#17a2b8"));
}

QString todo_priority_colour(const QString& priority)
{
    // Some colours also occur in the status table with another meaning: the green of "Completed"
    // there is the green of "Low" here. A colour can thus be read only together with the field its
    // chart shows.
    static const QHash<QString, QString> colours = {{QStringLiteral("Urgent"), QStringLiteral("#dc3545")},
                                                    {QStringLiteral("High"), QStringLiteral("#fd7e14")},
                                                    {QStringLiteral("Medium"), QStringLiteral("#ffc107")},
                                                    {QStringLiteral("Low"), QStringLiteral("#28a745")}};
    return colours.value(priority, QStringLiteral("#17a2b8"));
}

// Starts from the shared empty figure and replaces its note and title. The JSON objects read here
// are copies, so each changed level has to be written back into the one that holds it: the note
// into the notes, the notes into the layout, the layout into the figure.
QJsonObject todo_no_data_figure()
{
    QJsonObject fig = tracker_charts::no_data_figure(QString(), false);
    QJsonObject layout = fig[QStringLiteral("layout")].toObject();
    QJsonArray notes = layout[QStringLiteral("annotations")].toArray();
    // Relies on the shared figure carrying at least one annotation, since index 0 is read and
    // later written without a check.
    QJsonObject note = notes[0].toObject();
    note[QStringLiteral("text")] = QStringLiteral("📋 No To-Do Data Available<br>Start adding tasks to see analytics!");
    note[QStringLiteral("font")] = QJsonObject{{QStringLiteral("size"), 16}, {QStringLiteral("color"), QStringLiteral("#6c757d")}};
    notes[0] = note;
    layout[QStringLiteral("annotations")] = notes;
    layout.remove(QStringLiteral("title"));
    fig[QStringLiteral("layout")] = layout;
    return fig;
}

QJsonObject todo_pie_figure(const Table& items, const QString& view, const QString& status_filter)
{
    const bool by_status = view == u"Status Distribution";
    // The status view skips the filter; otherwise choosing "Completed" would leave a pie with one
    // slice.
    const QList<TodoRow> rows = filtered(items, status_filter, !by_status);
    if (rows.isEmpty())
        return todo_no_data_figure();
    // The pointer to member settles the field once, and the marker and title choices below compare
    // the same pointer. An unknown view name is therefore treated as the category view throughout.
    QString TodoRow::*field = by_status ? &TodoRow::status
                              : view == u"Priority Distribution" ? &TodoRow::priority
                                                                  : &TodoRow::category;
    const auto counts = value_counts(rows, field);
    QList<QString> labels;
    QJsonArray values, colours;
    for (const auto& [label, n] : counts) {
        labels << label;
        values.append(n);
        colours.append(by_status ? todo_status_colour(label) : todo_priority_colour(label));
    }
    // The slices arrive ordered by value_counts, so the chart's own sorting is switched off.
    // Labels, values and colours belong together by position.
    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("pie")},
                      {QStringLiteral("labels"), plot_texts(labels)},
                      {QStringLiteral("values"), values},
                      {QStringLiteral("hole"), 0.3},
                      {QStringLiteral("sort"), false},
                      {QStringLiteral("textinfo"), QStringLiteral("label+percent+value")},
                      {QStringLiteral("hovertemplate"),
                       QStringLiteral("%{label}<br>Count: %{value}<br>Percentage: %{percent}<extra></extra>")}};
    // Categories have no colour table, so their marker stays unset and the chart picks the colours
    // itself. The colours gathered in the loop serve the status and priority views.
    if (field != &TodoRow::category)
        trace[QStringLiteral("marker")] = QJsonObject{{QStringLiteral("colors"), colours}};
    const QString title = by_status ? QStringLiteral("📊 Task Status Distribution")
                          : field == &TodoRow::priority ? QStringLiteral("🎯 Task Priority Distribution")
                                                        : QStringLiteral("📂 Task Category Distribution");
    // The legend stands just right of the plot, at 1.02 of its width, and the wide right margin of
    // 120 leaves room for it.
    return make_figure(QJsonArray{trace},
                  QJsonObject{{QStringLiteral("title"), centred_title(title)},
                              {QStringLiteral("height"), 300},
                              {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}},
                              {QStringLiteral("legend"), QJsonObject{{QStringLiteral("orientation"), QStringLiteral("v")},
                                                                     {QStringLiteral("x"), 1.02},
                                                                     {QStringLiteral("y"), 0.5},
                                                                     {QStringLiteral("yanchor"), QStringLiteral("middle")}}},
                              {QStringLiteral("margin"), QJsonObject{{QStringLiteral("l"), 20}, {QStringLiteral("r"), 120},
                                                                     {QStringLiteral("t"), 40}, {QStringLiteral("b"), 20}}}});
}

QJsonObject todo_bar_figure(const Table& items, const QString& view, const QString& status_filter, const QString& period)
{
    // These two views break the items down by status, so the status filter is not applied to them.
    // The other views respect it.
    const bool unfiltered = view == u"Priority vs Status" || view == u"Status Distribution";
    const QList<TodoRow> rows = filtered(items, status_filter, !unfiltered);
    if (rows.isEmpty())
        return todo_no_data_figure();
    QJsonArray data;
    QJsonObject layout{{QStringLiteral("height"), 400}, {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}}};
    if (view == u"Priority vs Status") {
        // The sets order statuses and priorities by their text, not by urgency: the priorities
        // come out as High, Low, Medium, Urgent. The map counts the items of each pair that
        // occurs.
        std::set<QString> statuses, priorities;
        std::map<std::pair<QString, QString>, int> cross;
        for (const TodoRow& r : rows) {
            statuses.insert(r.status);
            priorities.insert(r.priority);
            ++cross[{r.status, r.priority}];
        }
        const QList<QString> axis_priorities(priorities.begin(), priorities.end());
        for (const QString& status : statuses) {
            QJsonArray ys;
            for (const QString& priority : axis_priorities) {
                // A pair that does not occur becomes 0, so each status trace has one value for
                // each priority and the two arrays stay equally long. Using find avoids adding
                // empty pairs to the map while it is read.
                const auto found = cross.find({status, priority});
                ys.append(found == cross.end() ? 0 : found->second);
            }
            data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                    {QStringLiteral("name"), plot_text(status)},
                                    {QStringLiteral("x"), plot_texts(axis_priorities)},
                                    {QStringLiteral("y"), ys},
                                    {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), todo_status_colour(status)}}},
                                    {QStringLiteral("hovertemplate"),
                                     QStringLiteral("%{fullData.name}<br>%{x}<br>Count: %{y}<extra></extra>")}});
        }
        layout[QStringLiteral("barmode")] = QStringLiteral("group");
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("📊 Task Priority vs Status Analysis"));
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Priority Level"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
        layout[QStringLiteral("legend")] = top_left_legend();
        layout[QStringLiteral("margin")] = margins(60, 20, 60, 60);
    } else if (view == u"Category Performance") {
        const auto categories = completion_by_category(rows);
        QList<QString> names;
        QJsonArray totals, done, rates;
        for (const auto& [name, counts] : categories) {
            names << name;
            totals.append(counts.second);
            done.append(counts.first);
            // The rate is a percentage with one decimal: 2 completed items out of 3 give 66.666…
            // and are stored as 66.7. The total cannot be 0, as completion_by_category makes an
            // entry only along with an item.
            rates.append(round_half_even(double(counts.first) / counts.second * 100.0, 1));
        }
        const QJsonArray xs = plot_texts(names);
        // Both bar traces and the rate line use the same category texts, so the three stay
        // aligned. The loop above filled their values in that same order.
        const auto bars = [&](const QString& name, const QJsonArray& ys, const QString& colour) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("x"), xs},
                               {QStringLiteral("y"), ys},
                               {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colour}}}};
        };
        data.append(bars(QStringLiteral("Total Tasks"), totals, QStringLiteral("#007bff")));
        data.append(bars(QStringLiteral("Completed Tasks"), done, QStringLiteral("#28a745")));
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                                {QStringLiteral("mode"), QStringLiteral("lines+markers")},
                                {QStringLiteral("name"), QStringLiteral("Completion Rate (%)")},
                                {QStringLiteral("x"), xs},
                                {QStringLiteral("y"), rates},
                                {QStringLiteral("yaxis"), QStringLiteral("y2")},
                                {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#dc3545")},
                                                                     {QStringLiteral("width"), 3}}}});
        layout[QStringLiteral("barmode")] = QStringLiteral("group");
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("📈 Category Performance Analysis"));
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Category"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
        // The rates run from 0 to 100 while the counts can be small, so they get a second scale on
        // the right, laid over the same plot area. The rate trace names it as "y2"; without that
        // link the line would be drawn on the count axis.
        QJsonObject right = titled_axis(QStringLiteral("Completion Rate (%)"));
        right[QStringLiteral("overlaying")] = QStringLiteral("y");
        right[QStringLiteral("side")] = QStringLiteral("right");
        layout[QStringLiteral("yaxis2")] = right;
        layout[QStringLiteral("legend")] = top_left_legend();
        layout[QStringLiteral("margin")] = margins(60, 60, 60, 60);
    } else if (view == u"Time-based Analysis") {
        // Rows can be present while none has a readable creation day, so the earlier check for
        // empty rows does not cover this view and the counts are tested again.
        const auto counts = counts_by_period(created_days(rows), period);
        if (counts.empty())
            return todo_no_data_figure();
        QJsonArray xs, ys;
        for (const auto& [day, n] : counts) {
            xs.append(day.toString(Qt::ISODate));
            ys.append(n);
        }
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                {QStringLiteral("name"), QStringLiteral("Tasks Created")},
                                {QStringLiteral("x"), xs},
                                {QStringLiteral("y"), ys},
                                {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#007bff")}}}});
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("📊 Task Creation by %1").arg(period));
        layout[QStringLiteral("xaxis")] = titled_axis(period);
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
    } else if (view == u"Completion Rate by Category") {
        // Uses the same rate as the category performance view, but without the counts beside it,
        // so one axis is enough.
        const auto categories = completion_by_category(rows);
        QList<QString> names;
        QJsonArray rates;
        for (const auto& [name, counts] : categories) {
            names << name;
            rates.append(round_half_even(double(counts.first) / counts.second * 100.0, 1));
        }
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                {QStringLiteral("name"), QStringLiteral("Completion Rate (%)")},
                                {QStringLiteral("x"), plot_texts(names)},
                                {QStringLiteral("y"), rates},
                                {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#28a745")}}}});
        layout[QStringLiteral("title")] = QJsonObject{{QStringLiteral("text"), QStringLiteral("✅ Completion Rate by Category")}};
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(QStringLiteral("Category"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Completion Rate (%)"));
    } else {
        // Reached for "Priority Distribution", "Status Distribution" and unknown names; the last
        // two both count statuses. The field, the colours, the title and the axis name all follow
        // this one flag.
        const bool by_priority = view == u"Priority Distribution";
        const auto counts = value_counts(rows, by_priority ? &TodoRow::priority : &TodoRow::status);
        QList<QString> names;
        QJsonArray ys, colours;
        for (const auto& [name, n] : counts) {
            names << name;
            ys.append(n);
            colours.append(by_priority ? todo_priority_colour(name) : todo_status_colour(name));
        }
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bar")},
                                {QStringLiteral("x"), plot_texts(names)},
                                {QStringLiteral("y"), ys},
                                {QStringLiteral("marker"), QJsonObject{{QStringLiteral("color"), colours}}}});
        layout[QStringLiteral("title")] = QJsonObject{
            {QStringLiteral("text"), by_priority ? QStringLiteral("🎯 Task Priority Distribution") : QStringLiteral("📊 Task Status Distribution")}};
        layout[QStringLiteral("xaxis")] = tracker_charts::category_axis(by_priority ? QStringLiteral("Priority") : QStringLiteral("Status"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Number of Tasks"));
    }
    return make_figure(data, layout);
}

QJsonObject todo_treemap_figure(const Table& items, const QString& hierarchy, const QString& size_by,
                                const QString& status_filter)
{
    // The list is not const because field_of hands out pointers to changeable fields. The status
    // filter is skipped when status is the top level, so that the tiles of all statuses appear.
    QList<TodoRow> rows = filtered(items, status_filter, !hierarchy.startsWith(u"Status"));
    // A text such as "Category → Priority" gives two names. The separator includes the spaces
    // around the arrow, so the parts match the names in field_of without trimming. Any other
    // number of parts leads to the no-data figure before the parts are indexed.
    const QStringList levels = hierarchy.split(QStringLiteral(" → "));
    if (rows.isEmpty() || levels.size() != 2)
        return todo_no_data_figure();
    // The size one item adds to its tile: its hours, or 1 for any other choice, which makes the
    // tile a count of items. Missing and negative hours weigh 0, since a tile cannot have a
    // negative area.
    const auto weight = [&](const TodoRow& r) -> double {
        if (size_by == u"Estimated Hours")
            return std::max(0.0, r.estimated_hours.value_or(0.0));
        if (size_by == u"Actual Hours")
            return std::max(0.0, r.actual_hours.value_or(0.0));
        return 1.0;
    };
    std::map<QString, QList<std::pair<QString, double>>> tree;
    for (TodoRow& r : rows) {
        const QString top = *field_of(r, levels[0]);
        const QString child = *field_of(r, levels[1]);
        // The map sorts the top names, while the children below a top keep the order in which they
        // first appear.
        auto& children = tree[top];
        auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.first == child; });
        if (it == children.end()) {
            children.append({child, 0.0});
            // Appending can move the list's storage and leave the old iterator invalid, so it is
            // set anew to the last element before the weight is added.
            it = children.end() - 1;
        }
        it->second += weight(r);
    }
    QJsonArray ids, labels, parents, values;
    for (const auto& [top, children] : tree) {
        // The ids carry the whole path because one child name can occur below several tops: "High"
        // in Work and in Home becomes "top/Work/High" and "top/Home/High". The children name their
        // parent by this id, so both sides have to be built in the same way.
        const QString top_id = QStringLiteral("top/") + top;
        ids.append(plot_text(top_id));
        labels.append(plot_text(top));
        parents.append(QString());
        values.append(0); // as large as the sum of its children
        for (const auto& [child, value] : children) {
            ids.append(plot_text(top_id + u'/' + child));
            labels.append(plot_text(top + QStringLiteral(" - ") + child));
            parents.append(plot_text(top_id));
            values.append(value);
        }
    }
    // No branch mode is set, so the chart adds a parent's own value to the values of its children.
    // With children of 2 and 3 and the parent's 0, the parent tile is worth 5; storing the sum in
    // the parent as well would make it 10.
    const QJsonObject trace{{QStringLiteral("type"), QStringLiteral("treemap")},
                            {QStringLiteral("ids"), ids},
                            {QStringLiteral("labels"), labels},
                            {QStringLiteral("parents"), parents},
                            {QStringLiteral("values"), values},
                            {QStringLiteral("textinfo"), QStringLiteral("label+value+percent parent")},
                            {QStringLiteral("hovertemplate"),
                             QStringLiteral("%{label}<br>Value: %{value}<br>%{percentParent:.1%} of parent<extra></extra>")}};
    return make_figure(QJsonArray{trace},
                  QJsonObject{{QStringLiteral("title"), centred_title(QStringLiteral("🌳 Task %1 & %2 Treemap").arg(levels[0], levels[1]))},
                              {QStringLiteral("height"), 400},
                              {QStringLiteral("font"), QJsonObject{{QStringLiteral("size"), 12}}},
                              {QStringLiteral("margin"), QJsonObject{{QStringLiteral("l"), 20}, {QStringLiteral("r"), 20},
                                                                     {QStringLiteral("t"), 60}, {QStringLiteral("b"), 20}}}});
}

QJsonObject todo_time_series_figure(const Table& items, const QString& metric, const TodoChartFilters& filters)
{
    // Both filters apply to each metric. There is no check for empty rows here, because the
    // branches test the dated data they need, and that test also covers the case of no rows.
    const QList<TodoRow> rows = filtered(items, filters, true, true);
    QJsonArray data;
    QJsonObject layout = base_layout();
    const QString& period = filters.period;
    if (metric == u"Creation Only") {
        const auto counts = counts_by_period(created_days(rows), period);
        if (counts.empty())
            return todo_no_data_figure();
        data.append(counts_line(counts, QStringLiteral("Tasks Created"), QStringLiteral("#007bff"), true));
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("📈 Task Creation Trends (%1)").arg(period));
        layout[QStringLiteral("xaxis")] = dates_axis(counts, period);
        layout[QStringLiteral("yaxis")] = tracker_charts::count_axis(QStringLiteral("Number of Tasks Created"), largest(counts));
    } else if (metric == u"Completion Only") {
        const auto counts = counts_by_period(completed_days(rows), period);
        if (counts.empty())
            return todo_no_data_figure();
        data.append(counts_line(counts, QStringLiteral("Tasks Completed"), QStringLiteral("#28a745"), true));
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("✅ Task Completion Trends (%1)").arg(period));
        layout[QStringLiteral("xaxis")] = dates_axis(counts, period);
        layout[QStringLiteral("yaxis")] = tracker_charts::count_axis(QStringLiteral("Number of Tasks Completed"), largest(counts));
    } else if (metric == u"Cumulative Tasks") {
        // Holds pointers so that the items can be sorted by time without copying them. They stay
        // valid because the row list is const and outlives them.
        QList<const TodoRow*> dated;
        for (const TodoRow& r : rows)
            if (r.created_at)
                dated << &r;
        if (dated.isEmpty())
            return todo_no_data_figure();
        // The comparison reads created_at without a check, which works because the loop above kept
        // just the items that have it. Items created at the same moment stay in table order.
        std::stable_sort(dated.begin(), dated.end(),
                         [](const TodoRow* a, const TodoRow* b) { return *a->created_at < *b->created_at; });
        QJsonArray xs, totals, done;
        int completed = 0;
        for (qsizetype i = 0; i < dated.size(); ++i) {
            // The completed line rises at the creation time of items that are completed now, not
            // at the time they were finished. Items created in the order Completed, Pending,
            // Completed give totals of 1, 2, 3 and completed counts of 1, 1, 2, so this line
            // cannot climb above the total.
            completed += dated[i]->status == u"Completed" ? 1 : 0;
            xs.append(stamp_text(*dated[i]->created_at));
            totals.append(double(i + 1));
            done.append(completed);
        }
        const auto line = [&](const QString& name, const QJsonArray& ys, const QString& colour) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                               {QStringLiteral("mode"), QStringLiteral("lines")},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("x"), xs},
                               {QStringLiteral("y"), ys},
                               {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), colour}}}};
        };
        data.append(line(QStringLiteral("Total Tasks"), totals, QStringLiteral("#007bff")));
        data.append(line(QStringLiteral("Completed Tasks"), done, QStringLiteral("#28a745")));
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("📊 Cumulative Task Progress"));
        // The first and last items mark the ends of the date range only because the list has been
        // sorted by creation time.
        layout[QStringLiteral("xaxis")] = tracker_charts::day_axis(QStringLiteral("Date"), dated.first()->created_at->date(),
                                                                   dated.last()->created_at->date());
        layout[QStringLiteral("yaxis")] = tracker_charts::count_axis(QStringLiteral("Cumulative Count"), double(dated.size()));
    } else {
        // Any other metric name draws both lines. They are counted per day, whatever period the
        // filters hold.
        const auto completed = counts_by_period(completed_days(rows), QStringLiteral("Daily"));
        const auto created = counts_by_period(created_days(rows), QStringLiteral("Daily"));
        if (!completed.empty())
            data.append(counts_line(completed, QStringLiteral("Tasks Completed"), QStringLiteral("#28a745"), true));
        if (!created.empty())
            data.append(counts_line(created, QStringLiteral("Tasks Created"), QStringLiteral("#007bff"), true));
        // One of the two lines is enough for a chart; the no-data figure is returned when both are
        // missing.
        if (data.isEmpty())
            return todo_no_data_figure();
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("📈 Task Creation & Completion Trends"));
        // This merged map serves only to size the axes: its keys span the days of both lines and
        // its values hold the higher count of a day. With 3 created and 5 completed on one day it
        // holds 5, the height the axis must reach, and not the sum of 8.
        std::map<QDate, int> both = created;
        for (const auto& [day, n] : completed)
            both[day] = std::max(both[day], n);
        layout[QStringLiteral("xaxis")] = dates_axis(both, QStringLiteral("Daily"));
        layout[QStringLiteral("yaxis")] = tracker_charts::count_axis(QStringLiteral("Number of Tasks"), largest(both));
        layout[QStringLiteral("legend")] = top_left_legend();
        layout[QStringLiteral("margin")] = margins(60, 20, 60, 60);
        layout[QStringLiteral("hovermode")] = QStringLiteral("x unified");
    }
    return make_figure(data, layout);
}

QJsonObject todo_scatter_figure(const Table& items, const QString& requested, const QString& color_by,
                                const TodoChartFilters& filters)
{
    const QList<TodoRow> rows = filtered(items, filters, true, true);
    if (rows.isEmpty())
        return todo_no_data_figure();
    QString view = requested;
    // Without any positive hours this view would have no points, so the timeline takes its place.
    // The switch has to happen before the flag and the branches below, since they read `view` and
    // not `requested`.
    if (view == u"Estimated vs Actual Hours"
        && std::none_of(rows.begin(), rows.end(), [](const TodoRow& r) {
               return r.estimated_hours.value_or(0.0) > 0 || r.actual_hours.value_or(0.0) > 0;
           }))
        view = QStringLiteral("Priority vs Timeline");

    // A point keeps a pointer to its item for the later grouping, titles and hover texts, so the
    // row list must outlive the points. The x value is a JSON value because it is a number in some
    // views and a time text in others.
    struct Point {
        const TodoRow* row;
        QJsonValue x;
        double y;
    };
    QList<Point> points;
    QList<QString> categories; // numbered in order of first appearance
    const bool by_status = view == u"Estimated vs Actual Hours" || view == u"Priority vs Timeline";
    for (const TodoRow& r : rows) {
        // An unknown priority has index -1 and becomes 0 here. The tests for a value above 0 then
        // leave the item out wherever priority is the vertical axis.
        const double priority = double(priority_levels().indexOf(r.priority) + 1);
        if (view == u"Estimated vs Actual Hours") {
            const double est = r.estimated_hours.value_or(0.0), act = r.actual_hours.value_or(0.0);
            // One positive value is enough: an item with 2 estimated hours and no actual hours is
            // drawn at 2 and 0.
            if (est > 0 || act > 0)
                points.append({&r, est, act});
        } else if (view == u"Priority vs Timeline") {
            if (r.created_at && priority > 0)
                points.append({&r, stamp_text(*r.created_at), priority});
        } else if (view == u"Category vs Priority") {
            // The category gets its number before the priority is tested, so it keeps a tick on
            // the axis even when none of its items has a known priority.
            qsizetype index = categories.indexOf(r.category);
            if (index < 0) {
                index = categories.size();
                categories << r.category;
            }
            if (priority > 0)
                points.append({&r, double(index), priority});
        } else if (view == u"Status vs Creation Time") {
            // Works like the priority number: "Pending" is 1, "Cancelled" is 4, and a status
            // outside the list gives 0 and is left out.
            const double status = double(status_levels().indexOf(r.status) + 1);
            if (r.created_at && status > 0)
                points.append({&r, stamp_text(*r.created_at), status});
        } else if (r.status == u"Completed" && r.created_at && r.completed_at) {
            // Reached for any other view name. The height is the full span between creation and
            // completion, nights and weekends included, turned from seconds into hours: 5400
            // seconds give 1.5.
            points.append({&r, stamp_text(*r.created_at), double(r.created_at->secsTo(*r.completed_at)) / 3600.0});
        }
    }
    if (points.isEmpty())
        return todo_no_data_figure();

    // Two views are grouped by status whatever `color_by` says. In the others "status" and
    // "priority" pick their field and any other text picks the category. The result refers to the
    // text inside the row, so nothing is copied.
    const auto group_of = [&](const TodoRow& r) -> const QString& {
        if (by_status || color_by == u"status")
            return r.status;
        return color_by == u"priority" ? r.priority : r.category;
    };
    // A hash has no dependable order, so the list records the groups as they are first met, and
    // that sets the order of traces and legend. The groups store the addresses of the points, so
    // no point may be added after this step.
    QList<QString> order;
    QHash<QString, QList<const Point*>> groups;
    for (const Point& p : points) {
        const QString& g = group_of(*p.row);
        if (!groups.contains(g))
            order << g;
        groups[g].append(&p);
    }
    QJsonArray data;
    // The customdata numbers are positions in the array filled for each point below: 0 is status,
    // 1 is priority and 2 is category. A change of that order has to be made in these templates
    // too. The empty extra tag hides the side box with the trace name.
    QString hover;
    if (view == u"Estimated vs Actual Hours")
        hover = QStringLiteral("%{text}<br>Status: %{customdata[0]}<br>Estimated: %{x}h<br>Actual: %{y}h<extra></extra>");
    else if (view == u"Priority vs Timeline")
        hover = QStringLiteral("%{text}<br>Status: %{customdata[0]}<br>Created: %{x}<br>Priority: %{customdata[1]}<extra></extra>");
    else if (view == u"Category vs Priority")
        hover = QStringLiteral("%{text}<br>Category: %{customdata[2]}<br>Priority: %{customdata[1]}<extra></extra>");
    else
        hover = QStringLiteral("%{text}<br>%{x}<br>%{y}<extra></extra>");
    for (const QString& g : order) {
        QJsonArray xs, ys, titles, custom;
        for (const Point* p : groups[g]) {
            xs.append(p->x);
            ys.append(p->y);
            titles.append(plot_text(p->row->title));
            custom.append(QJsonArray{plot_text(p->row->status), plot_text(p->row->priority), plot_text(p->row->category)});
        }
        QJsonObject marker{{QStringLiteral("size"), 10}, {QStringLiteral("opacity"), 0.7}};
        // Here the group name is known to be a status, so it can be looked up in the status
        // colours. The other views leave the colour unset, and the chart gives each trace one of
        // its defaults.
        if (by_status)
            marker[QStringLiteral("color")] = todo_status_colour(g);
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                                {QStringLiteral("mode"), QStringLiteral("markers")},
                                {QStringLiteral("name"), plot_text(g)},
                                {QStringLiteral("x"), xs},
                                {QStringLiteral("y"), ys},
                                {QStringLiteral("text"), titles},
                                {QStringLiteral("customdata"), custom},
                                {QStringLiteral("marker"), marker},
                                {QStringLiteral("hovertemplate"), hover}});
    }
    QJsonObject layout = base_layout();
    if (view == u"Estimated vs Actual Hours") {
        // Finds the largest value on either axis so that the dashed diagonal reaches past all
        // points. Points at (2, 5) and (8, 3) give a line from (0, 0) to (8, 8). An item above the
        // line took longer than estimated.
        double m = 0;
        for (const Point& p : points)
            m = std::max({m, p.x.toDouble(), p.y});
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("scatter")},
                                {QStringLiteral("mode"), QStringLiteral("lines")},
                                {QStringLiteral("name"), QStringLiteral("Perfect Estimation")},
                                {QStringLiteral("x"), QJsonArray{0, m}},
                                {QStringLiteral("y"), QJsonArray{0, m}},
                                {QStringLiteral("line"), QJsonObject{{QStringLiteral("color"), QStringLiteral("grey")},
                                                                     {QStringLiteral("dash"), QStringLiteral("dash")}}}});
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("⏱️ Estimated vs Actual Hours"));
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Estimated Hours"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Actual Hours"));
        layout[QStringLiteral("legend")] = top_left_legend();
        layout[QStringLiteral("margin")] = margins(60, 20, 60, 60);
    } else if (view == u"Priority vs Timeline") {
        layout[QStringLiteral("title")] = centred_title(QStringLiteral("📅 Task Priority Timeline"));
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Creation Date"));
        layout[QStringLiteral("yaxis")] = level_axis(QStringLiteral("Priority Level"), priority_levels());
        layout[QStringLiteral("legend")] = top_left_legend();
        layout[QStringLiteral("margin")] = margins(60, 20, 60, 60);
    } else if (view == u"Category vs Priority") {
        QJsonObject x = titled_axis(QStringLiteral("Category"));
        x[QStringLiteral("tickmode")] = QStringLiteral("array");
        // The points hold category numbers, so the names return as tick texts. They have to stay
        // in the order of first appearance, which is how the numbers were given out.
        x[QStringLiteral("tickvals")] = tracker_charts::indices(categories.size());
        x[QStringLiteral("ticktext")] = plot_texts(categories);
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("📊 Category vs Priority Analysis"));
        layout[QStringLiteral("xaxis")] = x;
        layout[QStringLiteral("yaxis")] = level_axis(QStringLiteral("Priority Level"), priority_levels());
    } else if (view == u"Status vs Creation Time") {
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("📅 Status vs Creation Time"));
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Creation Date"));
        layout[QStringLiteral("yaxis")] = level_axis(QStringLiteral("Status"), status_levels());
    } else {
        layout[QStringLiteral("title")] = plain_title(QStringLiteral("⏱️ Task Completion Time Analysis"));
        layout[QStringLiteral("xaxis")] = titled_axis(QStringLiteral("Creation Date"));
        layout[QStringLiteral("yaxis")] = titled_axis(QStringLiteral("Completion Time (Hours)"));
    }
    return make_figure(data, layout);
}

QJsonObject todo_heatmap_figure(const Table& items, const QString& requested, const TodoChartFilters& filters)
{
    // A filter is skipped when the requested pattern names its field, so that a chosen status or
    // priority does not shrink that axis to one row or column.
    const QList<TodoRow> rows =
        filtered(items, filters, !requested.contains(u"Status"), !requested.contains(u"Priority"));
    if (rows.isEmpty())
        return todo_no_data_figure();
    QString pattern = requested;
    // The day and hour pattern needs creation times. When no row has one, the category and
    // priority pattern is drawn instead, as it works without dates.
    if (pattern == u"Time Patterns (Day/Hour)"
        && std::none_of(rows.begin(), rows.end(), [](const TodoRow& r) { return r.created_at.has_value(); }))
        pattern = QStringLiteral("Category vs Priority");

    using Key = std::optional<std::pair<QString, QString>>; // row and column key; nothing leaves the item out
    // One entry holds what differs between the patterns: texts, colour scale, title placement and
    // the function that maps an item to its cell. The code after the table counts and draws them
    // all alike, so a new pattern needs an entry, plus a key list below if its order is fixed.
    struct Pattern {
        const char16_t* name;
        const char* scale;
        QString title, x_title, y_title;
        // Selects the centred title and, at the end, the fixed margins.
        bool centred;
        bool numeric_rows; // years and week numbers, in number order
        // Gives the row key first and the column key second, both as text, or nothing when the
        // item lacks the date its pattern needs.
        std::function<Key(const TodoRow&)> cell_of;
    };
    // Qt counts Monday as 1 and the names start at index 0, hence the minus 1. An invalid date has
    // day 0 and would index outside the names, so the callers test the optional before they pass a
    // date.
    const auto weekday_of = [](const QDate& day) { return weekday_names()[size_t(day.dayOfWeek() - 1)]; };
    // A fixed locale keeps the month names independent of the user's system. The same locale fills
    // the cell keys and the column list, which have to agree letter for letter to be matched.
    const QLocale english(QLocale::English);
    const QList<Pattern> patterns{
        {u"Time Patterns (Day/Hour)", "Blues", QStringLiteral("🔥 Task Creation Pattern Heatmap"),
         QStringLiteral("Hour of Day"), QStringLiteral("Day of Week"), true, false,
         [weekday_of](const TodoRow& r) -> Key {
             if (!r.created_at)
                 return std::nullopt;
             return std::pair{weekday_of(r.created_at->date()), QString::number(r.created_at->time().hour())};
         }},
        {u"Status vs Priority", "Blues", QStringLiteral("🔥 Status vs Priority Heatmap"), QStringLiteral("Priority Level"),
         QStringLiteral("Status"), false, false, [](const TodoRow& r) -> Key { return std::pair{r.status, r.priority}; }},
        {u"Monthly Patterns", "Viridis", QStringLiteral("🔥 Monthly Task Creation Patterns"), QStringLiteral("Month"),
         QStringLiteral("Year"), false, true,
         [english](const TodoRow& r) -> Key {
             if (!r.created)
                 return std::nullopt;
             return std::pair{QString::number(r.created->year()), english.monthName(r.created->month())};
         }},
        // Weeks of different years share a row.
        {u"Weekly Patterns", "Plasma", QStringLiteral("🔥 Weekly Task Creation Patterns"), QStringLiteral("Day of Week"),
         QStringLiteral("Week Number"), false, true,
         [weekday_of](const TodoRow& r) -> Key {
             if (!r.created)
                 return std::nullopt;
             // The number is the ISO week, so the first days of January can fall into row 52 or 53
             // when their week belongs to the year before.
             return std::pair{QString::number(r.created->weekNumber()), weekday_of(*r.created)};
         }},
        {u"Completion Patterns", "RdYlGn", QStringLiteral("🔥 Category vs Status Completion Patterns"),
         QStringLiteral("Status"), QStringLiteral("Category"), false, false,
         [](const TodoRow& r) -> Key { return std::pair{r.category, r.status}; }},
        {u"Category vs Priority", "Viridis", QStringLiteral("🔥 Category vs Priority Heatmap"),
         QStringLiteral("Priority Level"), QStringLiteral("Category"), true, false,
         [](const TodoRow& r) -> Key { return std::pair{r.category, r.priority}; }},
    };
    // An unknown name takes the last entry, so the category and priority pattern has to stay at
    // the end of the list.
    const auto chosen = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern& p) { return pattern == QStringView(p.name); });
    const Pattern& design = chosen == patterns.end() ? patterns.last() : *chosen;
    // The name is a plain character pointer; the view on the other side makes this a comparison of
    // text instead of addresses.
    const bool hours = design.name == std::u16string_view(u"Time Patterns (Day/Hour)");
    const QList<QString> weekdays(weekday_names().begin(), weekday_names().end());
    // Fixed orders; found keys are sorted where these stay empty.
    QList<QString> row_keys, column_keys;
    // A fixed list also shows keys without items: a weekday or month in which nothing was created
    // still gets its line of zeros. These texts must equal the ones the cell functions return.
    if (hours)
        row_keys = weekdays;
    else if (design.name == std::u16string_view(u"Weekly Patterns"))
        column_keys = weekdays;
    else if (design.name == std::u16string_view(u"Monthly Patterns"))
        for (int m = 1; m <= 12; ++m)
            column_keys << english.monthName(m);
    const auto& cell_of = design.cell_of;
    const bool numeric_rows = design.numeric_rows;
    std::map<std::pair<QString, QString>, int> counts;
    std::set<QString> found_rows, found_columns;
    std::set<int> found_numbers; // hours, years or weeks, in number order
    for (const TodoRow& r : rows) {
        const auto cell = cell_of(r);
        if (!cell)
            continue;
        // An item adds to one cell at most, and its two keys are noted separately so that the axes
        // can be built from what was found.
        ++counts[*cell];
        found_rows.insert(cell->first);
        found_columns.insert(cell->second);
        // Numbers are gathered apart from the texts because text order would put 10 before 9. They
        // come from the row key for years and weeks, and from the column key for hours.
        if (numeric_rows)
            found_numbers.insert(cell->first.toInt());
        else if (hours)
            found_numbers.insert(cell->second.toInt());
    }
    // Rows can be present without yielding any cell, for example when a monthly pattern finds no
    // creation day. This has to be tested before the fixed keys would draw a grid of zeros.
    if (counts.empty())
        return todo_no_data_figure();
    if (row_keys.isEmpty()) {
        // Turning a number back into text gives the key under which it was counted, since the cell
        // functions use the same conversion. Years or weeks without items get no row.
        if (numeric_rows)
            for (int n : found_numbers)
                row_keys << QString::number(n);
        else
            row_keys = QList<QString>(found_rows.begin(), found_rows.end());
    }
    if (column_keys.isEmpty()) {
        // Only hours that occur become columns, in number order: items at 9, 14 and 10 give the
        // columns 9, 10, 14.
        if (hours)
            for (int n : found_numbers)
                column_keys << QString::number(n);
        else
            column_keys = QList<QString>(found_columns.begin(), found_columns.end());
    }
    // The grid is a list of rows, each with its columns in key order. A pair without items becomes
    // 0 rather than a gap. The x and y texts of the trace have to list the keys in this same
    // order, or the counts would appear under the wrong names.
    QJsonArray z;
    for (const QString& row : row_keys) {
        QJsonArray line;
        for (const QString& column : column_keys) {
            const auto it = counts.find({row, column});
            line.append(it == counts.end() ? 0 : it->second);
        }
        z.append(line);
    }
    QJsonObject trace{{QStringLiteral("type"), QStringLiteral("heatmap")},
                      {QStringLiteral("z"), z},
                      {QStringLiteral("x"), plot_texts(column_keys)},
                      {QStringLiteral("y"), plot_texts(row_keys)},
                      {QStringLiteral("colorscale"), tracker_charts::color_scale(QString::fromLatin1(design.scale))},
                      {QStringLiteral("hovertemplate"),
                       hours ? QStringLiteral("%{y}, %{x}:00<br>Tasks: %{z}<extra></extra>")
                             : QStringLiteral("%{y}, %{x}<br>Tasks: %{z}<extra></extra>")}};
    QJsonObject layout = base_layout();
    layout[QStringLiteral("title")] = design.centred ? centred_title(design.title) : plain_title(design.title);
    QJsonObject x = titled_axis(design.x_title), y = titled_axis(design.y_title);
    // Hours, years and week numbers are labels here, not a number line.
    x[QStringLiteral("type")] = QStringLiteral("category");
    y[QStringLiteral("type")] = QStringLiteral("category");
    layout[QStringLiteral("xaxis")] = x;
    layout[QStringLiteral("yaxis")] = y;
    // The wider left margin leaves room for row names such as weekdays and categories; the other
    // patterns keep the chart's default margins.
    if (design.centred)
        layout[QStringLiteral("margin")] = margins(100, 20, 60, 60);
    return make_figure(QJsonArray{trace}, layout);
}

} // namespace kestrova::todos::analytics

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/analytics/todo_figures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;
using namespace kestrova::todos::analytics;

namespace {

// One to-do row as plain text and hours. Dates stay strings so that a case can hold an unreadable
// or empty one, and an empty completed means the item has no completion time. The hours default to
// 0, so a row written with only its six texts has none.
struct Item {
    QString title, status, priority, category, created, completed;
    double estimated = 0, actual = 0;
};

// Turns the rows into the table that the figure functions take. Values are matched to columns by
// position, so the order inside append_row must follow the header list: swapping created and
// completed in one of them alone would put completion times under created_at.
Table items_of(const QList<Item>& items)
{
    Table t(QStringList{"title", "status", "priority", "category", "created_at", "completed_at", "estimated_hours",
                        "actual_hours"});
    // Hours go in as numeric cells, and the other six columns as text, dates included.
    for (const Item& i : items)
        t.append_row({i.title, i.status, i.priority, i.category, i.created, i.completed, Cell(i.estimated),
                      Cell(i.actual)});
    return t;
}

// Monday 2026-12-07 to Sunday 2026-12-13 is one calendar week.
const QList<Item> kItems{
    {"a", "Completed", "High", "Work", "2026-12-07 09:15:00", "2026-12-08 09:15:00", 2, 3},
    {"b", "Pending", "High", "Work", "2026-12-09 14:00:00", "", 4, 0},
    {"c", "Completed", "Low", "Home", "2026-12-14 09:00:00", "2026-12-14 12:00:00", 1, 1},
    {"d", "Mystery", "Someday", "Home", "not a date", "", 0, 0},
};

// A missing key gives an empty object here, not a crash, so a figure without a layout shows up in
// the tests as empty titles and failed comparisons.
QJsonObject layout(const QJsonObject& fig)
{
    return fig["layout"].toObject();
}

QString title_of(const QJsonObject& fig)
{
    return layout(fig)["title"].toObject()["text"].toString();
}

// The axis is the layout's own key, such as "xaxis", "yaxis" or, for a second scale, "yaxis2".
QString axis_title(const QJsonObject& fig, const char* axis)
{
    return layout(fig)[axis].toObject()["title"].toObject()["text"].toString();
}

// Keeps the drawing order and adds an empty string for a trace without a name, so comparing with a
// list checks the number, the order and the names of the traces together.
QStringList names(const QJsonObject& fig)
{
    QStringList out;
    for (const QJsonValue& t : fig["data"].toArray())
        out << t.toObject()["name"].toString();
    return out;
}

// The index counts traces in drawing order, the same order that names() lists, and must be that of
// an existing trace.
QJsonObject trace(const QJsonObject& fig, int i = 0)
{
    return fig["data"].toArray()[i].toObject();
}

// A value that is not a number reads as 0, so an expected 0 does not tell a real zero from a null.
QList<double> numbers(const QJsonValue& v)
{
    QList<double> out;
    for (const QJsonValue& x : v.toArray())
        out << x.toDouble();
    return out;
}

// A value that is not a string reads as empty text. Comparing with labels such as "9" or "50"
// therefore also checks that the figure stores them as text and not as numbers.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// Both parts are required: a figure with no traces but another message, or with the message drawn
// over data, does not count as the no-data page. Only the start of the message is compared, so the
// wording after it may change.
bool is_no_data(const QJsonObject& fig)
{
    return fig["data"].toArray().isEmpty()
           && layout(fig)["annotations"].toArray()[0].toObject()["text"].toString().startsWith("📋 No To-Do Data Available");
}

// One figure request and its expected result. The lines name all traces in order, while first_xs
// and first_ys describe only the first of them, which need not be the creation line.
struct SeriesCase {
    const char* metric;
    const char* period;
    const char* title;
    const char* y_title;
    QStringList lines;
    QStringList first_xs;
    QList<double> first_ys;
};

class TodoTimeSeries : public ::testing::TestWithParam<SeriesCase> {};

// Runs once for each SeriesCase in the list below. Every filter but the period keeps its default,
// so differences between cases come from the metric and the period alone.
TEST_P(TodoTimeSeries, LinesTitlesAndCounts)
{
    const SeriesCase& c = GetParam();
    TodoChartFilters filters;
    filters.period = c.period;
    const QJsonObject fig = todo_time_series_figure(items_of(kItems), c.metric, filters);
    EXPECT_EQ(title_of(fig), c.title);
    EXPECT_EQ(axis_title(fig, "xaxis"), "Date");
    EXPECT_EQ(axis_title(fig, "yaxis"), c.y_title);
    EXPECT_EQ(names(fig), c.lines);
    EXPECT_EQ(strings(trace(fig)["x"]), c.first_xs);
    EXPECT_EQ(numbers(trace(fig)["y"]), c.first_ys);
    EXPECT_EQ(layout(fig)["height"].toInt(), 400);
    // Whole tasks on the count axis.
    const QJsonObject y = layout(fig)["yaxis"].toObject();
    // Counts in these cases are as small as 1 to 3, where a freely chosen step could be a
    // fraction. The step must be at least 1 and equal to its own floor, so 1 and 2 pass but 0.5
    // and 1.5 fail.
    EXPECT_GE(y["dtick"].toDouble(), 1.0);
    EXPECT_EQ(y["dtick"].toDouble(), std::floor(y["dtick"].toDouble()));
    EXPECT_EQ(y["tickformat"].toString(), "d");
    // Days of data on a day axis: whole-day ticks and a range around the data's days.
    const QJsonObject x = layout(fig)["xaxis"].toObject();
    // "Creation & Completion" counts by day whatever the period says: its case asks for Monthly
    // and still expects 2026-12-08 and 2026-12-14. It therefore needs the day range too, while the
    // weekly and monthly cases must leave the range out.
    const bool daily = QString::fromLatin1(c.period) == u"Daily" || QString::fromLatin1(c.metric) == u"Creation & Completion";
    EXPECT_EQ(x.contains("range"), daily);
    if (daily) {
        // The size is asserted before the bounds are indexed below.
        const QStringList range = strings(x["range"]);
        ASSERT_EQ(range.size(), 2);
        for (const QJsonValue& line : fig["data"].toArray())
            for (const QString& day : strings(line.toObject()["x"])) {
                // Dates written year first sort as text in time order, so plain string comparison
                // works. A lower bound of "2026-12-08 00:00:00" would fail for the day
                // "2026-12-08", since the longer text sorts after its own prefix, so the range has
                // to start on an earlier day.
                EXPECT_LT(range[0], day);
                // Cumulative points carry a time, such as "2026-12-14 09:00:00". Cutting to ten
                // characters compares with the day alone, so the upper bound may lie anywhere on
                // the last day or later.
                EXPECT_GE(range[1], day.left(10));
            }
        // A numeric step on a date axis is in milliseconds, and 86400000 of them make a day. Any
        // whole number of days leaves no remainder.
        EXPECT_EQ(std::fmod(x["dtick"].toDouble(), 86400000.0), 0.0);
    }
}

// One day of data spans that day, not a millisecond around midnight.
TEST(TodoTimeSeriesFilters, OneDaySpansItsDay)
{
    const Table items = items_of(kItems);
    TodoChartFilters filters;
    filters.period = "Daily";
    // Items a and c have completion times, so the points are 2026-12-08 and 2026-12-14.
    const QJsonObject fig = todo_time_series_figure(items, "Completion Only", filters);
    const QStringList xs = strings(trace(fig)["x"]);
    ASSERT_FALSE(xs.isEmpty());
    const QStringList range = strings(layout(fig)["xaxis"].toObject()["range"]);
    ASSERT_EQ(range.size(), 2);
    // The format must match the bounds exactly. Otherwise parsing gives an invalid time, the
    // distance becomes 0 and the check fails.
    const QDateTime from = QDateTime::fromString(range[0], "yyyy-MM-dd HH:mm:ss");
    const QDateTime to = QDateTime::fromString(range[1], "yyyy-MM-dd HH:mm:ss");
    // The width is the distance between the first and last day plus one. Here that is 6 + 1 = 7
    // days, or 604800000 ms; with a single day it would be 0 + 1, a full day and not an empty
    // range.
    EXPECT_EQ(from.msecsTo(to), (QDate::fromString(xs.first(), Qt::ISODate).daysTo(QDate::fromString(xs.last(), Qt::ISODate)) + 1) * 86400000LL);
}

// Item d has no readable date and drops out of every case here. By week the creations are 2 for
// the week of Monday 2026-12-07 (a and b) and 1 for that of 2026-12-14 (c); by month they are 3
// under the first of December. The first trace of "Creation & Completion" is the completed one, so
// its dates are completion days. Cumulative points keep their full creation times and rise 1, 2,
// 3.
INSTANTIATE_TEST_SUITE_P(
    Metrics, TodoTimeSeries,
    ::testing::Values(
        SeriesCase{"Creation & Completion", "Monthly", "📈 Task Creation & Completion Trends", "Number of Tasks",
                   {"Tasks Completed", "Tasks Created"}, {"2026-12-08", "2026-12-14"}, {1, 1}},
        SeriesCase{"Creation Only", "Weekly", "📈 Task Creation Trends (Weekly)", "Number of Tasks Created",
                   {"Tasks Created"}, {"2026-12-07", "2026-12-14"}, {2, 1}},
        SeriesCase{"Creation Only", "Monthly", "📈 Task Creation Trends (Monthly)", "Number of Tasks Created",
                   {"Tasks Created"}, {"2026-12-01"}, {3}},
        SeriesCase{"Completion Only", "Daily", "✅ Task Completion Trends (Daily)", "Number of Tasks Completed",
                   {"Tasks Completed"}, {"2026-12-08", "2026-12-14"}, {1, 1}},
        SeriesCase{"Cumulative Tasks", "Daily", "📊 Cumulative Task Progress", "Cumulative Count",
                   {"Total Tasks", "Completed Tasks"},
                   {"2026-12-07 09:15:00", "2026-12-09 14:00:00", "2026-12-14 09:00:00"}, {1, 2, 3}}));

TEST(TodoTimeSeriesFilters, NothingLeftGivesTheNoDataPage)
{
    TodoChartFilters pending;
    // Item b is the only pending one and was never completed, so a chart of completions has
    // nothing to draw.
    pending.status = "Pending";
    EXPECT_TRUE(is_no_data(todo_time_series_figure(items_of(kItems), "Completion Only", pending)));
    TodoChartFilters urgent;
    // No item is urgent, so each metric has to notice by itself that the filters left nothing.
    urgent.priority = "Urgent";
    for (const char* metric : {"Creation & Completion", "Creation Only", "Completion Only", "Cumulative Tasks"})
        EXPECT_TRUE(is_no_data(todo_time_series_figure(items_of(kItems), metric, urgent))) << metric;
    // The cumulative completed count runs along the creation order.
    const QJsonObject all = todo_time_series_figure(items_of(kItems), "Cumulative Tasks");
    // Trace 1 has one value for each dated creation: a is completed (1), b is not (still 1), c is
    // completed (2). The count follows the order of creation, not the moment of completion.
    EXPECT_EQ(numbers(trace(all, 1)["y"]), (QList<double>{1, 1, 2}));
}

TEST(TodoBarFigures, CategoryPerformanceAndTimeBasedViews)
{
    // This view needs no dates, so item d counts here although its creation time is unreadable.
    // Home has c and d, Work has a and b, and one of two is completed in each, which gives 50
    // percent.
    const QJsonObject perf = todo_bar_figure(items_of(kItems), "Category Performance");
    EXPECT_EQ(title_of(perf), "📈 Category Performance Analysis");
    EXPECT_EQ(names(perf), (QStringList{"Total Tasks", "Completed Tasks", "Completion Rate (%)"}));
    // Categories come sorted by name, since Work appears first in the items.
    EXPECT_EQ(strings(trace(perf)["x"]), (QStringList{"Home", "Work"}));
    EXPECT_EQ(numbers(trace(perf)["y"]), (QList<double>{2, 2}));
    EXPECT_EQ(numbers(trace(perf, 1)["y"]), (QList<double>{1, 1}));
    EXPECT_EQ(numbers(trace(perf, 2)["y"]), (QList<double>{50.0, 50.0}));
    // The rate runs to 100 while the counts are small, so it is drawn against a second axis laid
    // over the first. The trace's "y2" and the layout's yaxis2 belong together: changing only one
    // would detach the bars from their scale.
    EXPECT_EQ(trace(perf, 2)["yaxis"].toString(), "y2");
    EXPECT_EQ(layout(perf)["yaxis2"].toObject()["overlaying"].toString(), "y");
    EXPECT_EQ(axis_title(perf, "yaxis2"), "Completion Rate (%)");

    // Grouping by creation week leaves out the undated item d, so the counts add up to 3 and not
    // 4.
    const QJsonObject weekly = todo_bar_figure(items_of(kItems), "Time-based Analysis", "All Status", "Weekly");
    EXPECT_EQ(title_of(weekly), "📊 Task Creation by Weekly");
    EXPECT_EQ(axis_title(weekly, "xaxis"), "Weekly");
    EXPECT_EQ(strings(trace(weekly)["x"]), (QStringList{"2026-12-07", "2026-12-14"}));
    EXPECT_EQ(numbers(trace(weekly)["y"]), (QList<double>{2, 1}));
    EXPECT_TRUE(is_no_data(todo_bar_figure(items_of(kItems), "Time-based Analysis", "Cancelled")));
}

// A scatter request and its expected texts. The series lists the trace names in drawing order,
// including a helper line such as "Perfect Estimation", which is not a group of items.
struct ScatterCase {
    const char* view;
    const char* color_by;
    const char* title;
    const char* x_title;
    const char* y_title;
    QStringList series;
};

class TodoScatter : public ::testing::TestWithParam<ScatterCase> {};

// Size and opacity are checked on the first trace only; the names and their order cover the rest.
TEST_P(TodoScatter, SeriesAndAxes)
{
    const ScatterCase& c = GetParam();
    const QJsonObject fig = todo_scatter_figure(items_of(kItems), c.view, c.color_by);
    EXPECT_EQ(title_of(fig), c.title);
    EXPECT_EQ(axis_title(fig, "xaxis"), c.x_title);
    EXPECT_EQ(axis_title(fig, "yaxis"), c.y_title);
    EXPECT_EQ(names(fig), c.series);
    const QJsonObject first = trace(fig);
    EXPECT_EQ(first["marker"].toObject()["size"].toInt(), 10);
    EXPECT_DOUBLE_EQ(first["marker"].toObject()["opacity"].toDouble(), 0.7);
}

// The first two cases ask for colouring by category but expect status names: those views split by
// status whatever is asked. Item d has zero hours, an unknown priority and no readable date, so
// neither "Mystery" nor "Someday" appears as a series. Work comes before Home because groups keep
// the order in which the items first show them.
INSTANTIATE_TEST_SUITE_P(
    Views, TodoScatter,
    ::testing::Values(ScatterCase{"Estimated vs Actual Hours", "category", "⏱️ Estimated vs Actual Hours",
                                  "Estimated Hours", "Actual Hours", {"Completed", "Pending", "Perfect Estimation"}},
                      ScatterCase{"Priority vs Timeline", "category", "📅 Task Priority Timeline", "Creation Date",
                                  "Priority Level", {"Completed", "Pending"}},
                      ScatterCase{"Category vs Priority", "priority", "📊 Category vs Priority Analysis", "Category",
                                  "Priority Level", {"High", "Low"}},
                      ScatterCase{"Status vs Creation Time", "category", "📅 Status vs Creation Time",
                                  "Creation Date", "Status", {"Work", "Home"}},
                      ScatterCase{"Completion Time Analysis", "status", "⏱️ Task Completion Time Analysis",
                                  "Creation Date", "Completion Time (Hours)", {"Completed"}}));

TEST(TodoScatterValues, HoursLevelsAndFallbacks)
{
    const QJsonObject hours = todo_scatter_figure(items_of(kItems), "Estimated vs Actual Hours");
    // The expected colour comes from the same function that other code can call, so the test holds
    // the link between status and colour and not one fixed shade.
    EXPECT_EQ(trace(hours)["marker"].toObject()["color"].toString(), todo_status_colour("Completed"));
    // The first trace is Completed, with a at (2, 3) and c at (1, 1). The diagonal in trace 2
    // reaches 4, which is the estimate of the pending item b, so its length takes in all series
    // and not just the first.
    EXPECT_EQ(numbers(trace(hours)["x"]), (QList<double>{2, 1}));
    EXPECT_EQ(numbers(trace(hours)["y"]), (QList<double>{3, 1}));
    EXPECT_EQ(numbers(trace(hours, 2)["x"]), (QList<double>{0, 4})); // up to the largest of both

    const QJsonObject levels = todo_scatter_figure(items_of(kItems), "Category vs Priority");
    // All four levels get a tick, in rising order, although only Low and High occur among the
    // known priorities. "Someday" is no level and gets none.
    EXPECT_EQ(strings(layout(levels)["yaxis"].toObject()["ticktext"]), (QStringList{"Low", "Medium", "High", "Urgent"}));
    // Categories stand in order of first appearance here, unlike the sorted ones of the bar
    // figure.
    EXPECT_EQ(strings(layout(levels)["xaxis"].toObject()["ticktext"]), (QStringList{"Work", "Home"}));

    const QJsonObject spans = todo_scatter_figure(items_of(kItems), "Completion Time Analysis");
    // Item a took from 09:15 to 09:15 the next day, 24 hours, and c from 09:00 to 12:00, 3 hours.
    EXPECT_EQ(numbers(trace(spans)["y"]), (QList<double>{24, 3}));

    // Without any hours the timeline is drawn instead; without completed items, the no-data page.
    QList<Item> no_hours = kItems;
    // Works on a copy, since kItems is shared by all the tests. Both hours must be zero for each
    // item to reach the fallback.
    for (Item& i : no_hours)
        i.estimated = i.actual = 0;
    EXPECT_EQ(title_of(todo_scatter_figure(items_of(no_hours), "Estimated vs Actual Hours")), "📅 Task Priority Timeline");
    TodoChartFilters pending;
    pending.status = "Pending";
    EXPECT_TRUE(is_no_data(todo_scatter_figure(items_of(kItems), "Completion Time Analysis", "status", pending)));
}

// Rows are the labels on y and columns those on x. The scale is compared by name only where the
// figure stores a name.
struct HeatCase {
    const char* pattern;
    const char* title;
    const char* scale;
    QStringList rows;
    QStringList columns;
};

class TodoHeatmap : public ::testing::TestWithParam<HeatCase> {};

// Labels alone would also match a grid of zeros, so the cells are summed as well and the total
// must be above 0.
TEST_P(TodoHeatmap, RowsColumnsAndScale)
{
    const HeatCase& c = GetParam();
    const QJsonObject fig = todo_heatmap_figure(items_of(kItems), c.pattern);
    EXPECT_EQ(title_of(fig), c.title);
    const QJsonObject heat = trace(fig);
    EXPECT_EQ(heat["type"].toString(), "heatmap");
    EXPECT_EQ(strings(heat["y"]), c.rows);
    EXPECT_EQ(strings(heat["x"]), c.columns);
    // A colour scale may be a name or a list of colour stops. For a list only its presence is
    // checked, and the expected name then serves just as the failure message.
    if (heat["colorscale"].isString())
        EXPECT_EQ(heat["colorscale"].toString(), c.scale);
    else
        EXPECT_FALSE(heat["colorscale"].toArray().isEmpty()) << c.scale; // shipped stops
    double total = 0;
    for (const QJsonValue& row : heat["z"].toArray())
        for (const QJsonValue& n : row.toArray())
            total += n.toDouble();
    EXPECT_GT(total, 0);
}

// Monday comes first, and the comparisons depend on that order. The list serves as rows for the
// day and hour pattern and as columns for the weekly one.
const QStringList kWeekdays{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Fixed calendars are complete, with all seven weekdays and twelve months, but hours, years and
// weeks appear only if an item falls in them: 9 and 14, 2026, and ISO weeks 50 and 51. Item d is
// missing from the dated patterns, yet adds "Someday" and "Mystery" to the others, where unknown
// values are kept as they are and labels are sorted.
INSTANTIATE_TEST_SUITE_P(
    Patterns, TodoHeatmap,
    ::testing::Values(
        HeatCase{"Time Patterns (Day/Hour)", "🔥 Task Creation Pattern Heatmap", "Blues", kWeekdays, {"9", "14"}},
        HeatCase{"Category vs Priority", "🔥 Category vs Priority Heatmap", "Viridis", {"Home", "Work"},
                 {"High", "Low", "Someday"}},
        HeatCase{"Status vs Priority", "🔥 Status vs Priority Heatmap", "Blues", {"Completed", "Mystery", "Pending"},
                 {"High", "Low", "Someday"}},
        HeatCase{"Monthly Patterns", "🔥 Monthly Task Creation Patterns", "Viridis", {"2026"},
                 {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                  "November", "December"}},
        HeatCase{"Weekly Patterns", "🔥 Weekly Task Creation Patterns", "Plasma", {"50", "51"}, kWeekdays},
        HeatCase{"Completion Patterns", "🔥 Category vs Status Completion Patterns", "RdYlGn", {"Home", "Work"},
                 {"Completed", "Mystery", "Pending"}}));

TEST(TodoHeatmapCells, CountsFallbacksAndFilters)
{
    // Monday at 9 holds two tasks; a missing combination is 0.
    const QJsonObject day_hour = todo_heatmap_figure(items_of(kItems), "Time Patterns (Day/Hour)");
    // The first index is the weekday from Monday and the second the hour column, 9 or 14. Items a
    // and c fall in row 0 at 9, and b on Wednesday, row 2, at 14.
    const QJsonArray z = trace(day_hour)["z"].toArray();
    EXPECT_EQ(numbers(z[0]), (QList<double>{2, 0}));
    EXPECT_EQ(numbers(z[2]), (QList<double>{0, 1}));

    // Week 5 of two years shares one row.
    const QJsonObject weeks = todo_heatmap_figure(
        items_of({{"x", "Pending", "Low", "Work", "2025-01-27 10:00:00", ""},
                  {"y", "Pending", "Low", "Work", "2026-01-26 10:00:00", ""}}),
        "Weekly Patterns");
    EXPECT_EQ(strings(trace(weeks)["y"]), QStringList{"5"});
    EXPECT_EQ(numbers(trace(weeks)["z"].toArray()[0]), (QList<double>{2, 0, 0, 0, 0, 0, 0}));

    // No readable creation time: the category and priority view instead.
    const QJsonObject undated = todo_heatmap_figure(items_of({{"x", "Pending", "Low", "Work", "", ""}}),
                                                    "Time Patterns (Day/Hour)");
    EXPECT_EQ(title_of(undated), "🔥 Category vs Priority Heatmap");

    // A pattern naming Status ignores the status filter; the priority filter still applies.
    TodoChartFilters f;
    f.status = "Completed";
    f.priority = "High";
    // "Mystery" belongs to item d, whose priority is "Someday". Its row shows that this pattern,
    // which names both Status and Priority, sets aside both filters.
    const QJsonObject status_priority = todo_heatmap_figure(items_of(kItems), "Status vs Priority", f);
    EXPECT_EQ(strings(trace(status_priority)["y"]), (QStringList{"Completed", "Mystery", "Pending"}));
    // This pattern's own text names neither field, so both filters apply, though its columns are
    // statuses. Only item a is both completed and high, which leaves one row and one column.
    const QJsonObject category_status = todo_heatmap_figure(items_of(kItems), "Completion Patterns", f);
    EXPECT_EQ(strings(trace(category_status)["y"]), QStringList{"Work"});
    EXPECT_EQ(strings(trace(category_status)["x"]), QStringList{"Completed"});
    f.priority = "Urgent";
    EXPECT_TRUE(is_no_data(todo_heatmap_figure(items_of(kItems), "Monthly Patterns", f)));
}

TEST(TodoFigureText, HostileTitlesAreEscapedInEveryKind)
{
    const QString hostile = "</script><img src=x onerror=alert(1)>";
    // The text is used as title and as category, because some figures show items and others only
    // their groups. The hours are above zero so that the hours view is really drawn and does not
    // fall back to the timeline.
    const Table t = items_of({{hostile, "Completed", "High", hostile, "2026-12-07 09:15:00", "2026-12-08 09:15:00", 1, 2}});
    QList<QJsonObject> figures{todo_scatter_figure(t, "Estimated vs Actual Hours"),
                               todo_scatter_figure(t, "Category vs Priority", "category"),
                               todo_heatmap_figure(t, "Completion Patterns"),
                               todo_bar_figure(t, "Category Performance")};
    for (const QJsonObject& fig : figures) {
        // Checks the serialised text as a whole, so it makes no difference in which label or hover
        // text the title lands. The escaped form must also be present: a figure that simply
        // dropped the text would pass the first check alone.
        const QString json = QString::fromUtf8(QJsonDocument(fig).toJson());
        EXPECT_FALSE(json.contains("<img")) << json.toStdString();
        EXPECT_TRUE(json.contains("&lt;img")) << title_of(fig).toStdString();
    }
}

} // namespace

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/analytics/todo_figures.h"

#include "modules/trackers/charts/tracker_figure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::todos::analytics;

namespace {

// Hours are numbers here and go into the table as numeric cells, so sums by hours can be checked
// exactly.
struct Item {
    QString title, status, priority, category;
    double estimated = 1, actual = 0;
};

Table items_of(const QList<Item>& items)
{
    Table t(QStringList{"title", "status", "priority", "category", "estimated_hours", "actual_hours"});
    for (const Item& i : items)
        t.append_row({i.title, i.status, i.priority, i.category, Cell(i.estimated), Cell(i.actual)});
    return t;
}

// Small enough to count by hand: two pending tasks, one completed and one with an unknown status,
// split evenly between Work and Home. Row order matters, because the treemap labels below depend
// on it.
const QList<Item> kItems{{"a", "Completed", "High", "Work", 2, 3},
                         {"b", "Pending", "High", "Work", 4, 0},
                         {"c", "Pending", "Low", "Home", 1, 1},
                         {"d", "Mystery", "Someday", "Home", 1, 0}};

QJsonObject trace(const QJsonObject& fig, int i = 0)
{
    return fig["data"].toArray()[i].toObject();
}

// A value that is not an array gives an empty list, so a missing key shows up as a failed
// comparison.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

TEST(TodoFigures, ColourTables)
{
    EXPECT_EQ(todo_status_colour("In Progress"), "#ffc107");
    // An unknown status and an unknown priority fall back to the same colour instead of an empty
    // one.
    EXPECT_EQ(todo_status_colour("Mystery"), "#17a2b8");
    EXPECT_EQ(todo_priority_colour("Urgent"), "#dc3545");
    EXPECT_EQ(todo_priority_colour("Someday"), "#17a2b8");
}

TEST(TodoFigures, PieRingLargestFirstWithStatusColours)
{
    const QJsonObject fig = todo_pie_figure(items_of(kItems), "Status Distribution");
    EXPECT_EQ(fig["layout"].toObject()["title"].toObject()["text"].toString(), "📊 Task Status Distribution");
    EXPECT_EQ(trace(fig)["hole"].toDouble(), 0.3);
    // Pending leads with two tasks; Completed and Mystery have one each, and the expected list
    // fixes how that tie is ordered.
    EXPECT_EQ(strings(trace(fig)["labels"]), (QStringList{"Pending", "Completed", "Mystery"}));
    // The colours run parallel to the sorted labels, so sorting one without the other would paint
    // a slice in the wrong status colour.
    EXPECT_EQ(strings(trace(fig)["marker"].toObject()["colors"]), (QStringList{"#6c757d", "#28a745", "#17a2b8"}));
    // The status filter applies to the priority view, not the status one.
    const QJsonObject priorities = todo_pie_figure(items_of(kItems), "Priority Distribution", "Pending");
    EXPECT_EQ(strings(trace(priorities)["labels"]), (QStringList{"High", "Low"}));
    const QJsonObject none = todo_pie_figure(items_of(kItems), "Priority Distribution", "Cancelled");
    // When the filter leaves no tasks, the figure has no traces, and the message is carried by an
    // annotation in the layout.
    EXPECT_TRUE(none["data"].toArray().isEmpty());
    EXPECT_TRUE(none["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString().startsWith(
        "📋 No To-Do Data Available"));
}

TEST(TodoFigures, PriorityVsStatusCrossCount)
{
    const QJsonObject fig = todo_bar_figure(items_of(kItems), "Priority vs Status");
    const QJsonArray data = fig["data"].toArray();
    ASSERT_EQ(data.size(), 3); // Completed, Mystery, Pending in ascending order
    EXPECT_EQ(trace(fig, 2)["name"].toString(), "Pending");
    EXPECT_EQ(strings(trace(fig, 2)["x"]), (QStringList{"High", "Low", "Someday"}));
    // No pending task has the priority Someday, yet it gets a 0. Each trace needs a value for
    // every priority, or its bars would no longer line up with the x labels.
    EXPECT_EQ(trace(fig, 2)["y"].toArray(), (QJsonArray{1, 1, 0}));
    EXPECT_EQ(trace(fig, 0)["marker"].toObject()["color"].toString(), "#28a745");
    const QJsonObject rates = todo_bar_figure(items_of(kItems), "Completion Rate by Category");
    EXPECT_EQ(strings(trace(rates)["x"]), (QStringList{"Home", "Work"}));
    // Home has none of its two tasks completed and Work one of two. The category at zero stays in
    // the chart.
    EXPECT_EQ(trace(rates)["y"].toArray(), (QJsonArray{0.0, 50.0}));
}

// The labels and values are parallel lists, with each top-level entry followed directly by its
// children.
struct TreeCase {
    QString hierarchy;
    QString size_by;
    QStringList labels;
    QList<double> values;
};

class TodoTreemap : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TodoTreemap, EachHierarchyIsItsOwnTwoLevels)
{
    const QJsonObject fig = todo_treemap_figure(items_of(kItems), GetParam().hierarchy, GetParam().size_by);
    EXPECT_EQ(strings(trace(fig)["labels"]), GetParam().labels);
    QList<double> values;
    for (const QJsonValue& v : trace(fig)["values"].toArray())
        values << v.toDouble();
    EXPECT_EQ(values, GetParam().values);
    // A top-level entry has no parent, and a child names its parent by a prefixed id. The prefix
    // keeps ids apart from the visible labels.
    for (const QString& parent : strings(trace(fig)["parents"]))
        EXPECT_TRUE(parent.isEmpty() || parent.startsWith("top/"));
}

// Top-level entries are in ascending order and children in the order they first occur: Home lists
// Pending before Mystery because row c comes before row d. Parents carry 0 and the amounts sit on
// the children, for example 2 + 4 = 6 estimated hours for High - Work. Children whose hours sum to
// 0 are still listed.
INSTANTIATE_TEST_SUITE_P(
    Table, TodoTreemap,
    ::testing::Values(TreeCase{"Category → Status", "Task Count",
                               {"Home", "Home - Pending", "Home - Mystery", "Work", "Work - Completed", "Work - Pending"},
                               {0, 1, 1, 0, 1, 1}},
                      TreeCase{"Priority → Category", "Estimated Hours",
                               {"High", "High - Work", "Low", "Low - Home", "Someday", "Someday - Home"},
                               {0, 6, 0, 1, 0, 1}},
                      TreeCase{"Status → Priority", "Actual Hours",
                               {"Completed", "Completed - High", "Mystery", "Mystery - Someday", "Pending",
                                "Pending - High", "Pending - Low"},
                               {0, 3, 0, 0, 0, 0, 1}}));

TEST(TodoFigures, HostileTitlesAndCategoriesStayData)
{
    // Combines a closing script tag, an element with an event handler, an unclosed tag and the
    // Unicode line separator U+2028.
    const QString hostile = "</script><img src=x onerror=alert(1)><b>\u2028";
    const Table t = items_of({{hostile, "Pending", hostile, hostile}});
    for (const QJsonObject& fig :
         {todo_pie_figure(t, "Category Distribution"), todo_pie_figure(t, "Priority Distribution"),
          todo_bar_figure(t, "Priority vs Status"), todo_bar_figure(t, "Completion Rate by Category"),
          todo_treemap_figure(t, "Category → Priority")}) {
        const QByteArray json = tracker_charts::figure_json(fig);
        // Without a raw "<" the JSON cannot close a script element that it is embedded in.
        EXPECT_FALSE(json.contains('<'));
        // These bytes are U+2028 in UTF-8, which older JavaScript treats as a line end inside a
        // string literal, so it has to be written as an escape.
        EXPECT_FALSE(json.contains("\xE2\x80\xA8"));
        // Parsing the JSON undoes its own escapes. What remains must still be HTML-escaped,
        // because plotly interprets some tags in labels.
        EXPECT_TRUE(QString::fromUtf8(QJsonDocument::fromJson(json).toJson()).contains("&lt;/script&gt;"));
    }
}

} // namespace

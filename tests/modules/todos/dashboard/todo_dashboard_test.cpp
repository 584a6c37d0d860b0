// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/dashboard/todo_analytics_dashboard.h"

#include "core/store/data_manager.h"
#include "kit/common/summary_card_widget.h"
#include "support/eventually.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QApplication>
#include <QChart>
#include <QPalette>
#include <QPieSeries>
#include <QPieSlice>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::todos;

namespace {

// The dashboards get this moment through a callable instead of reading the real clock, so which
// tasks are overdue does not depend on the day the tests run. The creation times written below all
// lie before it.
const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

// Needs both an empty trace list and the message, so a chart that merely failed to draw is not
// taken for the empty page.
bool no_data(const QJsonObject& fig)
{
    return fig["data"].toArray().isEmpty()
           && fig["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString().startsWith(
               "📋 No To-Do Data Available");
}

// The keys by which the dashboard hands out its charts. One list drives both loops below, so a
// chart is checked with data and without.
const char* const kCharts[] = {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart", "heatmap_chart",
                               "treemap_chart"};

TEST(TodoDashboard, EveryChartDrawsItsItemsThenItsEmptyPage)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    Table t(todo_columns());
    // Index modulo 3 picks the status and modulo 2 the priority and category. Tasks 0 and 3 are
    // completed; 0 is Home and Low, 3 is Work and High.
    const QStringList statuses{"Completed", "Pending", "In Progress"};
    for (int i = 0; i < 6; ++i) {
        t.append_row({});
        t.set_cell(i, t.column_index("id"), Cell(i + 1));
        t.set_cell(i, t.column_index("title"), QString("Task %1").arg(i));
        t.set_cell(i, t.column_index("status"), statuses[i % 3]);
        t.set_cell(i, t.column_index("priority"), QString(i % 2 ? "High" : "Low"));
        t.set_cell(i, t.column_index("category"), QString(i % 2 ? "Work" : "Home"));
        // The digit is appended to "2026-12-1", giving the 10th to the 15th. An index of 10 or
        // more would make an invalid date.
        t.set_cell(i, t.column_index("created_at"), QString("2026-12-1%1 09:00:00").arg(i));
        // Only completed tasks get a completion time, six hours after their creation.
        if (statuses[i % 3] == "Completed")
            t.set_cell(i, t.column_index("completed_at"), QString("2026-12-1%1 15:00:00").arg(i));
        t.set_cell(i, t.column_index("estimated_hours"), Cell(2.0));
        t.set_cell(i, t.column_index("actual_hours"), Cell(1.0 + i));
    }
    store.write_csv("todos", "todo_items.csv", t);

    // The file is written first, since the charts are checked right after construction without any
    // waiting. Locals are destroyed in reverse order, so the dashboard goes before the store whose
    // pointer it was given.
    TodoAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    for (const char* name : kCharts) {
        ASSERT_NE(d.chart(name), nullptr) << name;
        EXPECT_FALSE(no_data(d.chart(name)->figure())) << name;
    }
    // The chart's own status filter starts on its "All Status" entry, which filters nothing.
    EXPECT_EQ(d.chart("bar_chart")->choices().value("status").toString(), "All Status");
    d.chart("bar_chart")->set_choice("status", "Completed");
    d.chart("bar_chart")->set_view("Category Performance");
    // The chart's own filter leaves tasks 0 and 3, one in Home and one in Work, hence one task for
    // each bar of the first trace.
    EXPECT_EQ(d.chart("bar_chart")->figure()["data"].toArray()[0].toObject()["y"].toArray(), (QJsonArray{1, 1}));

    // The dashboard's filter works on all charts at once, and no task is cancelled. The figures
    // are read at once, so the change must reach them within this call.
    d.status_filter()->setCurrentText("Cancelled");
    for (const char* name : kCharts)
        EXPECT_TRUE(no_data(d.chart(name)->figure())) << name;
}

TEST(TodoDashboard, FiltersDownToNothingGiveTheEmptyView)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    Table t(todo_columns());
    auto add = [&](int id, const char* status, const char* due) {
        // The count before appending is the index of the new row.
        const qsizetype row = t.row_count();
        t.append_row({});
        t.set_cell(row, t.column_index("id"), Cell(id));
        t.set_cell(row, t.column_index("title"), QString("Task %1").arg(id));
        t.set_cell(row, t.column_index("status"), QString(status));
        t.set_cell(row, t.column_index("priority"), QString("High"));
        t.set_cell(row, t.column_index("category"), QString("Work"));
        t.set_cell(row, t.column_index("due_date"), QString(due));
        t.set_cell(row, t.column_index("created_at"), QString("2026-12-14 09:00:00"));
        t.set_cell(row, t.column_index("estimated_hours"), Cell(2.0));
        t.set_cell(row, t.column_index("actual_hours"), Cell(0.0));
    };
    // At the fixed time both due dates have passed, but the first task is completed, so only the
    // second is overdue. Both estimates are 2.0 while the actual hours are 0.0, so an average of
    // 2.0 shows that it is built from the estimates.
    add(1, "Completed", "2026-12-01");
    add(2, "Pending", "2026-12-10");
    store.write_csv("todos", "todo_items.csv", t);

    TodoAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    EXPECT_EQ(d.card("total_tasks")->value_label()->text(), "2");
    EXPECT_EQ(d.card("overdue_tasks")->value_label()->text(), "1");
    EXPECT_EQ(d.card("avg_hours")->value_label()->text(), "2.0");

    d.status_filter()->setCurrentText("Cancelled");
    // Collected into one list, so a failure shows all six cards together. With no tasks the rate
    // and the average have nothing to divide by and must read as zero in their usual format.
    QStringList cards;
    for (const char* key : {"total_tasks", "completion_rate", "pending_tasks", "overdue_tasks", "in_progress",
                            "avg_hours"})
        cards << d.card(key)->value_label()->text();
    EXPECT_EQ(cards, (QStringList{"0", "0.0%", "0", "0", "0", "0.0"}));
    EXPECT_EQ(d.insight_texts(), QStringList{"No to-do data available for analysis."});
    // The fixed light insight background carries a dark text colour, readable in every theme.
    EXPECT_TRUE(todo_insight_style().contains("color: #000000"));
}

// The to-do tab has no theme of its own from the home page: it follows the
// application's switch, and a task saved elsewhere, while in view. Its status
// slices say what they mean and its task counts stand on whole numbers.
TEST(TodoDashboard, FollowsTheApplicationAndCountsInWholeNumbers)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    // Replaces the whole file, so a second call with a longer list acts like a task saved
    // elsewhere. The earlier rows keep their ids.
    const auto write = [&store](const QStringList& statuses) {
        Table t(todo_columns());
        for (int i = 0; i < statuses.size(); ++i) {
            t.append_row({});
            t.set_cell(i, t.column_index("id"), Cell(i + 1));
            t.set_cell(i, t.column_index("title"), QString("Task %1").arg(i));
            t.set_cell(i, t.column_index("status"), statuses[i]);
            t.set_cell(i, t.column_index("priority"), QString(i % 2 ? "High" : "Low"));
            t.set_cell(i, t.column_index("category"), QString("Work"));
            t.set_cell(i, t.column_index("created_at"), QString("2026-12-1%1 09:00:00").arg(i));
        }
        store.write_csv("todos", "todo_items.csv", t);
    };
    write({"Completed", "Pending", "Cancelled"});
    TodoAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    d.resize(900, 700);
    // Shown because the dashboard follows changes only while in view; without this the waits below
    // could run out.
    d.show();
    // value(0) gives null for an empty list and the cast gives null for another series type, so
    // the assertion catches both before the slices are used.
    auto* pie = qobject_cast<QPieSeries*>(d.mini_pie_chart()->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->slices()[0]->brush().color(), QColor("#28a745")); // Completed
    EXPECT_EQ(pie->slices()[2]->brush().color(), QColor("#dc3545")); // Cancelled
    auto* counts = qobject_cast<QValueAxis*>(d.mini_bar_chart()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->labelFormat(), "%d");
    // The labels are formatted as whole numbers, so a step such as 0.5 would print the same label
    // twice. A step of 1 keeps labels and ticks in agreement.
    EXPECT_DOUBLE_EQ(counts->tickInterval(), 1.0);

    write({"Completed", "Pending", "Cancelled", "Pending"});
    // The dashboard learns of the new file by itself, so the test waits for the card instead of
    // reading it at once.
    EXPECT_TRUE(kestrova::testing::eventually([&] { return d.card("total_tasks")->value_label()->text() == "4"; }));

    // The application object is shared with the other tests in this program, so theme and palette
    // are saved here and put back at the end. The checks in between use EXPECT and not ASSERT, as
    // an early return would leave the dark theme set.
    const QVariant old_theme = qApp->property("current_theme");
    const QPalette old_palette = qApp->palette();
    // The property is set before the palette, so whatever reacts to the palette change already
    // finds "dark".
    qApp->setProperty("current_theme", "dark");
    qApp->setPalette(QPalette(QColor("#1e1e1e")));
    EXPECT_TRUE(kestrova::testing::eventually([&] { return d.mini_pie_chart()->drawn_theme() == "dark"; }));
    EXPECT_EQ(d.chart("pie_chart")->theme(), "dark");
    qApp->setPalette(old_palette);
    qApp->setProperty("current_theme", old_theme);
}

} // namespace

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/dashboard/todo_analytics_dashboard.h"

#include "core/store/data_manager.h"
#include "kit/common/summary_card_widget.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::todos;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

bool no_data(const QJsonObject& fig)
{
    return fig["data"].toArray().isEmpty()
           && fig["layout"].toObject()["annotations"].toArray()[0].toObject()["text"].toString().startsWith(
               "📋 No To-Do Data Available");
}

const char* const kCharts[] = {"pie_chart", "time_series_chart", "bar_chart", "scatter_chart", "heatmap_chart",
                               "treemap_chart"};

TEST(TodoDashboard, EveryChartDrawsItsItemsThenItsEmptyPage)
{
    QTemporaryDir dir;
    DataManager store{dir.path()};
    Table t(todo_columns());
    const QStringList statuses{"Completed", "Pending", "In Progress"};
    for (int i = 0; i < 6; ++i) {
        t.append_row({});
        t.set_cell(i, t.column_index("id"), Cell(i + 1));
        t.set_cell(i, t.column_index("title"), QString("Task %1").arg(i));
        t.set_cell(i, t.column_index("status"), statuses[i % 3]);
        t.set_cell(i, t.column_index("priority"), QString(i % 2 ? "High" : "Low"));
        t.set_cell(i, t.column_index("category"), QString(i % 2 ? "Work" : "Home"));
        t.set_cell(i, t.column_index("created_at"), QString("2026-12-1%1 09:00:00").arg(i));
        if (statuses[i % 3] == "Completed")
            t.set_cell(i, t.column_index("completed_at"), QString("2026-12-1%1 15:00:00").arg(i));
        t.set_cell(i, t.column_index("estimated_hours"), Cell(2.0));
        t.set_cell(i, t.column_index("actual_hours"), Cell(1.0 + i));
    }
    store.write_csv("todos", "todo_items.csv", t);

    TodoAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    for (const char* name : kCharts) {
        ASSERT_NE(d.chart(name), nullptr) << name;
        EXPECT_FALSE(no_data(d.chart(name)->figure())) << name;
    }
    // The chart's own status filter starts on its "All Status" entry, which filters nothing.
    EXPECT_EQ(d.chart("bar_chart")->choices().value("status").toString(), "All Status");
    d.chart("bar_chart")->set_choice("status", "Completed");
    d.chart("bar_chart")->set_view("Category Performance");
    EXPECT_EQ(d.chart("bar_chart")->figure()["data"].toArray()[0].toObject()["y"].toArray(), (QJsonArray{1, 1}));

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
    add(1, "Completed", "2026-12-01");
    add(2, "Pending", "2026-12-10");
    store.write_csv("todos", "todo_items.csv", t);

    TodoAnalyticsDashboard d(&store, nullptr, [] { return kNow; });
    EXPECT_EQ(d.card("total_tasks")->value_label()->text(), "2");
    EXPECT_EQ(d.card("overdue_tasks")->value_label()->text(), "1");
    EXPECT_EQ(d.card("avg_hours")->value_label()->text(), "2.0");

    d.status_filter()->setCurrentText("Cancelled");
    QStringList cards;
    for (const char* key : {"total_tasks", "completion_rate", "pending_tasks", "overdue_tasks", "in_progress",
                            "avg_hours"})
        cards << d.card(key)->value_label()->text();
    EXPECT_EQ(cards, (QStringList{"0", "0.0%", "0", "0", "0", "0.0"}));
    EXPECT_EQ(d.insight_texts(), QStringList{"No to-do data available for analysis."});
    // The fixed light insight background carries a dark text colour, readable in every theme.
    EXPECT_TRUE(todo_insight_style().contains("color: #000000"));
}

} // namespace

// The expected texts are written as plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include "modules/todos/dashboard/todo_analytics_dashboard.h"

#include "core/store/data_manager.h"
#include "ui/common/summary_card_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::todos;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0));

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

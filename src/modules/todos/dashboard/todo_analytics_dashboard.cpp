#include "modules/todos/dashboard/todo_analytics_dashboard.h"

#include "core/base/number_format.h"
#include "modules/todos/analytics/todo_figures.h"
#include "modules/todos/models/todo_data_model.h"

#include <QComboBox>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcTodoDashboard, "src.modules.todos.dashboard.TodoAnalyticsDashboard")

namespace kestrova::todos {

using namespace analytics;

QString todo_insight_style()
{
    return QStringLiteral("QLabel { background-color: #f0f8ff; border: 1px solid #e0e0e0; border-radius: 5px; "
                          "padding: 10px; margin: 2px; font-size: 12px; color: #000000; }");
}

TodoAnalyticsDashboard::TodoAnalyticsDashboard(DataManager* data_manager, QWidget* parent, Clock clock)
    // Built without network I/O: the dashboard only reads the local items.
    : TrackerDashboardFrame(parent), model_(std::make_unique<TodoDataModel>(data_manager, GoogleTasksOptions{}, clock)),
      clock_(clock)
{
    status_ = new QComboBox;
    status_->addItems(todo_status_filters());
    priority_ = new QComboBox;
    priority_->addItems(todo_priority_filters());
    // The time series, scatter and heatmap figures are not built yet: their tabs show the text fallback.
    const QList<Chart> interactive{
        Chart{QStringLiteral("🥧 Pie Charts"), QStringLiteral("pie_chart"),
              {QStringLiteral("Status Distribution"), QStringLiteral("Priority Distribution"),
               QStringLiteral("Category Distribution")},
              [](const Table& t, const QString& view) { return todo_pie_figure(t, view); }},
        Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"), {}, {}},
        Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
              {QStringLiteral("Priority vs Status"), QStringLiteral("Status Distribution"),
               QStringLiteral("Priority Distribution"), QStringLiteral("Completion Rate by Category")},
              [](const Table& t, const QString& view) { return todo_bar_figure(t, view); }},
        Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"), {}, {}}};
    const QList<Chart> advanced{
        Chart{QStringLiteral("🔥 Heatmaps"), QStringLiteral("heatmap_chart"), {}, {}},
        Chart{QStringLiteral("🌳 Treemaps"), QStringLiteral("treemap_chart"),
              {QStringLiteral("Category → Status"), QStringLiteral("Priority → Category"),
               QStringLiteral("Status → Priority"), QStringLiteral("Category → Priority"),
               QStringLiteral("Priority → Status"), QStringLiteral("Status → Category")},
              [](const Table& t, const QString& view) { return todo_treemap_figure(t, view); }}};
    build(QStringLiteral("📋 To-Do Analytics Dashboard"),
          {{QStringLiteral("Status Filter:"), status_}, {QStringLiteral("Priority Filter:"), priority_}},
          {{QStringLiteral("total_tasks"), QStringLiteral("Total Tasks"), QStringLiteral("📋"), QStringLiteral("0"),
            QStringLiteral("All Tasks")},
           {QStringLiteral("completion_rate"), QStringLiteral("Completion Rate"), QStringLiteral("✅"),
            QStringLiteral("0%"), QStringLiteral("Overall")},
           {QStringLiteral("pending_tasks"), QStringLiteral("Pending Tasks"), QStringLiteral("⏳"), QStringLiteral("0"),
            QStringLiteral("To Complete")},
           {QStringLiteral("overdue_tasks"), QStringLiteral("Overdue Tasks"), QStringLiteral("⚠️"), QStringLiteral("0"),
            QStringLiteral("Past Due")},
           {QStringLiteral("in_progress"), QStringLiteral("In Progress"), QStringLiteral("🔄"), QStringLiteral("0"),
            QStringLiteral("Active Tasks")},
           {QStringLiteral("avg_hours"), QStringLiteral("Avg. Hours"), QStringLiteral("⏱️"), QStringLiteral("0.0"),
            QStringLiteral("Per Task")}},
          interactive, advanced, true);
    refresh_data();
    start_refresh_timer();
}

TodoAnalyticsDashboard::~TodoAnalyticsDashboard() = default;

void TodoAnalyticsDashboard::refresh_data()
{
    try {
        const QDate today = clock_().date();
        current_data_ = filter_todos(model_->get_all_todos(), status_->currentText(), priority_->currentText());
        const QList<TodoRow> rows = todo_rows(current_data_);
        const TodoStatistics stats = calculate_todo_statistics(rows, today);

        set_card(QStringLiteral("total_tasks"), QString::number(stats.total_tasks));
        set_card(QStringLiteral("completion_rate"), format_fixed(stats.completion_rate, 1) + u'%');
        set_card(QStringLiteral("pending_tasks"), QString::number(stats.pending_tasks));
        set_card(QStringLiteral("overdue_tasks"), QString::number(stats.overdue_tasks));
        set_card(QStringLiteral("in_progress"), QString::number(stats.in_progress_tasks));
        set_card(QStringLiteral("avg_hours"), format_fixed(stats.average_estimated_hours, 1));

        update_charts(current_data_);
        QList<std::pair<QString, double>> status, priority;
        QHash<QString, int> status_slot;
        for (const TodoRow& row : rows) {
            auto found = status_slot.constFind(row.status);
            if (found == status_slot.constEnd()) {
                found = status_slot.insert(row.status, int(status.size()));
                status.append({row.status, 0.0});
            }
            status[*found].second += 1;
        }
        for (const auto& [name, counts] : stats.priority_completion)
            priority.append({name, double(counts.total)});
        update_quick_charts(status, QStringLiteral("Task Status Distribution"), priority,
                            QStringLiteral("Task Priority Distribution"), QStringLiteral("Priority"),
                            QStringLiteral("Number of Tasks"));

        show_insights(todo_insights_of(stats), todo_insight_style(), false);
    } catch (const std::exception& e) {
        qCCritical(lcTodoDashboard).noquote()
            << QStringLiteral("Error refreshing to-do analytics data: %1").arg(QString::fromUtf8(e.what()));
    }
}

} // namespace kestrova::todos

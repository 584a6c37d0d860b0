#pragma once

#include "modules/todos/analytics/todo_analytics.h"

#include <QJsonObject>

// Plotly figures of the to-do charts. The widgets show no page before their
// first items; a view with nothing to draw gives the no-data figure.
namespace kestrova::todos::analytics {

QString todo_status_colour(const QString& status);
QString todo_priority_colour(const QString& priority);

// The to-do family's no-data page as a figure: "📋 No To-Do Data Available".
QJsonObject todo_no_data_figure();

// "Status Distribution", "Priority Distribution", "Category Distribution"; the
// status filter ("All Status" for none) applies to the priority and category views.
QJsonObject todo_pie_figure(const Table& items, const QString& view, const QString& status_filter = QStringLiteral("All Status"));

// The status list of a chart's own filter frame: "All Status" first.
const QStringList& todo_chart_status_filters();

// The filters of a chart's own frame; the first entries ("All Status",
// "All Priorities") pass everything. `period` is "Daily", "Weekly" or "Monthly".
struct TodoChartFilters {
    QString status = QStringLiteral("All Status");
    QString priority = QStringLiteral("All Priorities");
    QString period = QStringLiteral("Daily");
};

// "Creation & Completion", "Creation Only", "Completion Only", "Cumulative Tasks".
QJsonObject todo_time_series_figure(const Table& items, const QString& metric, const TodoChartFilters& filters = {});

// "Priority vs Status", "Category Performance", "Time-based Analysis", "Status Distribution",
// "Priority Distribution", "Completion Rate by Category".
QJsonObject todo_bar_figure(const Table& items, const QString& view, const QString& status_filter = QStringLiteral("All Status"),
                            const QString& period = QStringLiteral("Daily"));

// "Estimated vs Actual Hours", "Priority vs Timeline", "Category vs Priority", "Status vs Creation Time",
// "Completion Time Analysis"; `color_by` is "status", "priority" or "category".
QJsonObject todo_scatter_figure(const Table& items, const QString& view, const QString& color_by = QStringLiteral("status"),
                                const TodoChartFilters& filters = {});

// "Time Patterns (Day/Hour)", "Category vs Priority", "Status vs Priority", "Monthly Patterns",
// "Weekly Patterns", "Completion Patterns".
QJsonObject todo_heatmap_figure(const Table& items, const QString& pattern, const TodoChartFilters& filters = {});

// Each hierarchy ("Category → Status", "Priority → Category", ...) as its own two
// levels, sized by "Task Count", "Estimated Hours" or "Actual Hours".
QJsonObject todo_treemap_figure(const Table& items, const QString& hierarchy,
                                const QString& size_by = QStringLiteral("Task Count"),
                                const QString& status_filter = QStringLiteral("All Status"));

} // namespace kestrova::todos::analytics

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

// "Priority vs Status", "Status Distribution", "Priority Distribution", "Completion Rate by Category".
QJsonObject todo_bar_figure(const Table& items, const QString& view, const QString& status_filter = QStringLiteral("All Status"));

// Each hierarchy ("Category → Status", "Priority → Category", ...) as its own two
// levels, sized by "Task Count", "Estimated Hours" or "Actual Hours".
QJsonObject todo_treemap_figure(const Table& items, const QString& hierarchy,
                                const QString& size_by = QStringLiteral("Task Count"),
                                const QString& status_filter = QStringLiteral("All Status"));

} // namespace kestrova::todos::analytics

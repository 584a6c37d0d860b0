#pragma once

#include "core/table/table.h"
#include "kit/charts/chart_figure.h"

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

// The figures of the interactive expense charts, built from a table's columns.
namespace kestrova::expenses::charts {

using kestrova::charts::Figure;

// Group keys a chart can sum by.
enum class GroupKey { Category, SubCategory, TransactionMode, Month, Weekday, Hour };
GroupKey group_key_of(const QString& combo_text); // "Category", "Sub-Category", "Transaction Mode", "Monthly"/"Month"
QString group_label(GroupKey key);                // the axis label

// Sum of `amount` per key, in first-seen order (rows with no key or no amount left out).
std::vector<std::pair<QString, double>> sum_by(const Table& table, GroupKey key);

Figure pie_figure(const Table& table, bool sub_categories, const QString& title = QStringLiteral("Expense Distribution"));

enum class Aggregation { Daily, Weekly, Monthly };
Figure time_series_figure(const Table& table, Aggregation aggregation, const QDate& from, const QDate& to,
                          const QString& title = QStringLiteral("Expense Trends Over Time"));

Figure bar_figure(const Table& table, GroupKey key, bool highest_first, int top,
                  const QString& title = QStringLiteral("Expense Analysis"));

enum class Metric { Amount, Frequency, Average };
Figure scatter_figure(const Table& table, Metric x, Metric y, GroupKey colour_by,
                      const QString& title = QStringLiteral("Expense Correlation Analysis"));

enum class HeatmapType { CategoryMonth, CategoryWeekday, ModeMonth, HourWeekday };
HeatmapType heatmap_type_of(const QString& combo_text);
Figure heatmap_figure(const Table& table, HeatmapType type, const QString& title = QStringLiteral("Spending Patterns Heatmap"));

// The qualitative colour sequences of the pie (plotly's Set3 and Pastel).
const std::vector<const char*>& set3_colours();
const std::vector<const char*>& pastel_colours();

} // namespace kestrova::expenses::charts

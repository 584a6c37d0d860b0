#pragma once

// The basic expense charts' figures, from the expense analytics rows. Widget-free.

#include "core/table/table.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the basic expense charts draw, computed from a table without any widget.
namespace kestrova::expenses::basic {

struct Group {
    QString label;
    double amount = 0;
};

// Sums `amount` per text of `column` (rows without one fall out), largest
// first, ties in name order; more than `max_groups` groups keep the first
// max_groups - 1 and fold the rest into "Others" when their sum is above 0.
QList<Group> pie_groups(const Table& data, const QString& column, int max_groups);

// The colour tables of the pie's two views, and `count` colours sampled
// evenly across one of them (first and last entry included).
const QStringList& set3_colours();
const QStringList& pastel1_colours();
QStringList sample_colours(const QStringList& table, int count);

// The bar chart's groupings, by the lower-cased combo text.
enum class BarGrouping { Category, SubCategory, TransactionMode, Monthly };
BarGrouping bar_grouping_from_text(const QString& text);
QString bar_axis_label(BarGrouping grouping); // "Category", "Sub-Category", "Transaction Mode", "Month"
// Sums per group (months as "%Y-%m"), sorted by sum, the first `count` kept.
QList<Group> bar_groups(const Table& data, BarGrouping grouping, bool descending, int count);
// A tick label of at most 15 characters and "...".
QString short_label(const QString& label);

enum class LinePeriod { Daily, Weekly, Monthly };
LinePeriod line_period_from_text(const QString& text);
QString line_axis_label(LinePeriod period); // "Date", "Week", "Month"
QString line_period_name(LinePeriod period); // "Daily", "Weekly", "Monthly"
struct LinePoint {
    QDate start; // the day, the Monday of the week or the first of the month
    double amount = 0;
};
// The rows dated on or after the newest row's date minus `days`, summed per
// period, in date order.
QList<LinePoint> line_points(const Table& data, LinePeriod period, int days);

// The least-squares straight line through (0, y0), (1, y1), ...
struct TrendLine {
    double slope = 0;
    double intercept = 0;
    double at(int x) const { return intercept + slope * x; }
};
std::optional<TrendLine> least_squares(const QList<double>& values);

// The basic dashboard's summary strip.
struct SummaryStrip {
    QString total = QStringLiteral("Total: ₹0");
    QString transactions = QStringLiteral("Transactions: 0");
    QString average = QStringLiteral("Average: ₹0");
    QString highest = QStringLiteral("Highest: ₹0");
};
SummaryStrip summary_strip(const Table& data);

// The rows the home page hands the basic charts: expense rows with an amount
// above 0, a missing category read as "Uncategorized" and a missing
// sub-category as "General".
Table home_chart_rows(const Table& data);

} // namespace kestrova::expenses::basic

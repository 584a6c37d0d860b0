#pragma once

#include "modules/habits/analytics/habit_analytics.h"

#include <QJsonObject>

// Plotly figures (data + layout) of the habit charts, built from the records
// given; a view with nothing to draw gives the family's no-data figure.
// The theme is applied by the chart host (tracker_charts::apply_theme).
namespace kestrova::habits::analytics {

inline const QString kHabitChartTitle = QStringLiteral("Habit Analytics Chart");

// Per habit, in order of first appearance.
struct HabitFigures {
    QString habit_name;
    QString category;  // of its first record; "Unknown" without a category column
    QString frequency; // of its first record; "Daily" without a frequency
    int total_records = 0;
    int completed = 0;
    double completion_rate = 0.0; // unrounded
    int current_streak = 0;
    int best_streak = 0;
    int days_active = 0;
};
QList<HabitFigures> per_habit_figures(const QList<HabitRow>& rows);

struct HabitPieOptions {
    QString view = QStringLiteral("Category"); // "Category", "Individual Habits", "Completion Status"
    bool show_percentages = true;
};
// "Completed" and "Not Completed", in that order: green and red.
QStringList habit_status_colours();
QJsonObject habit_pie_figure(const Table& records, const HabitPieOptions& options);

struct HabitTimeSeriesOptions {
    QString aggregation = QStringLiteral("Daily"); // "Daily", "Weekly", "Monthly"
    int range_days = 30;
    bool show_streaks = true;
    bool show_trend = true;
};
QJsonObject habit_time_series_figure(const Table& records, const HabitTimeSeriesOptions& options, const QDate& today);

struct HabitBarOptions {
    QString chart_type = QStringLiteral("Completion Rate"); // "Completion Rate", "Streak Comparison", "Category Performance"
    bool descending = true;
    int top = 10;
    bool show_values = true;
};
QJsonObject habit_bar_figure(const Table& records, const HabitBarOptions& options);

struct HabitScatterOptions {
    QString x = QStringLiteral("completion_rate");
    QString y = QStringLiteral("streak_length");
    QString color = QStringLiteral("category");
    QString size = QStringLiteral("total_records");
};
QJsonObject habit_scatter_figure(const Table& records, const HabitScatterOptions& options);

struct HabitHeatmapOptions {
    QString type = QStringLiteral("Day vs Month"); // "Weekday vs Month", "Habit vs Day"
    QString color_scale = QStringLiteral("RdYlGn");
};
QJsonObject habit_heatmap_figure(const Table& records, const HabitHeatmapOptions& options);

struct HabitTreemapOptions {
    QString hierarchy = QStringLiteral("Category → Habit"); // "Status → Category", "Frequency → Habit"
    QString size_by = QStringLiteral("completion_rate");    // "total_records", "streak_length"
};
QJsonObject habit_treemap_figure(const Table& records, const HabitTreemapOptions& options);

} // namespace kestrova::habits::analytics

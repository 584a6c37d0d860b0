#include "modules/habits/dashboard/habit_analytics_dashboard.h"

#include "core/base/number_format.h"
#include "modules/habits/analytics/habit_figures.h"

#include <QComboBox>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcHabitDashboard, "src.modules.habits.dashboard.HabitAnalyticsDashboard")

namespace kestrova::habits {

using namespace analytics;

namespace {

QString percent(double value)
{
    return format_fixed(value, 1) + u'%';
}

} // namespace

HabitAnalyticsDashboard::HabitAnalyticsDashboard(DataManager* data_manager, QWidget* parent,
                                                 HabitDataModel::Clock clock)
    : TrackerDashboardFrame(parent), model_(std::make_unique<HabitDataModel>(data_manager, std::move(clock)))
{
    range_ = new QComboBox;
    range_->addItems(habit_range_names());
    range_->setCurrentText(QStringLiteral("Last 90 Days"));
    const auto today = [this] { return model_->now().date(); };
    build(QStringLiteral("🎯 Habit Analytics Dashboard"), {{QStringLiteral("Date Range:"), range_}},
          {{QStringLiteral("total_habits"), QStringLiteral("Total Habits"), QStringLiteral("🎯"), QStringLiteral("0"),
            QStringLiteral("Active Habits")},
           {QStringLiteral("completion_rate"), QStringLiteral("Completion Rate"), QStringLiteral("📈"),
            QStringLiteral("0%"), QStringLiteral("Overall")},
           {QStringLiteral("current_streak"), QStringLiteral("Current Streak"), QStringLiteral("🔥"),
            QStringLiteral("0 days"), QStringLiteral("Best Performance")},
           {QStringLiteral("today_progress"), QStringLiteral("Today's Progress"), QStringLiteral("📅"),
            QStringLiteral("0/0"), QStringLiteral("Completed/Total")},
           {QStringLiteral("week_progress"), QStringLiteral("This Week"), QStringLiteral("📊"), QStringLiteral("0%"),
            QStringLiteral("Completion Rate")},
           {QStringLiteral("best_streak"), QStringLiteral("Best Streak"), QStringLiteral("🏆"),
            QStringLiteral("0 days"), QStringLiteral("All Time")}},
          {Chart{QStringLiteral("🥧 Pie Charts"), QStringLiteral("pie_chart"),
                 {QStringLiteral("Category"), QStringLiteral("Individual Habits"), QStringLiteral("Completion Status")},
                 [](const Table& t, const QString& view) { return habit_pie_figure(t, {view, true}); }},
           Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"),
                 {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")},
                 [today](const Table& t, const QString& view) {
                     HabitTimeSeriesOptions options;
                     options.aggregation = view;
                     return habit_time_series_figure(t, options, today());
                 }},
           Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
                 {QStringLiteral("Completion Rate"), QStringLiteral("Streak Comparison"),
                  QStringLiteral("Category Performance")},
                 [](const Table& t, const QString& view) {
                     HabitBarOptions options;
                     options.chart_type = view;
                     return habit_bar_figure(t, options);
                 }},
           Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"), {},
                 [](const Table& t, const QString&) { return habit_scatter_figure(t, {}); }}},
          {Chart{QStringLiteral("🔥 Heatmaps"), QStringLiteral("heatmap_chart"),
                 {QStringLiteral("Day vs Month"), QStringLiteral("Weekday vs Month"), QStringLiteral("Habit vs Day")},
                 [](const Table& t, const QString& view) { return habit_heatmap_figure(t, {view, QStringLiteral("RdYlGn")}); }},
           Chart{QStringLiteral("🌳 Treemaps"), QStringLiteral("treemap_chart"),
                 {QStringLiteral("Category → Habit"), QStringLiteral("Status → Category"),
                  QStringLiteral("Frequency → Habit")},
                 [](const Table& t, const QString& view) {
                     return habit_treemap_figure(t, {view, QStringLiteral("completion_rate")});
                 }}},
          false);
    refresh_data();
    start_refresh_timer();
}

void HabitAnalyticsDashboard::refresh_data()
{
    try {
        const QDate today = model_->now().date();
        int unreadable = 0;
        current_data_ = records_in_range(model_->get_all_records(), model_->get_all_habits(),
                                         habit_range_days(range_->currentText()), today, &unreadable);
        if (unreadable > 0 && !unreadable_logged_) {
            unreadable_logged_ = true;
            qCWarning(lcHabitDashboard).noquote()
                << QStringLiteral("%1 habit records with an unreadable date are left out").arg(unreadable);
        }
        const QList<HabitRow> rows = habit_rows(current_data_);
        const HabitStatistics stats =
            calculate_habit_statistics(rows, current_data_.has_column(QStringLiteral("category")), today);

        set_card(QStringLiteral("total_habits"), QString::number(stats.total_habits));
        set_card(QStringLiteral("completion_rate"), percent(stats.overall_completion_rate));
        set_card(QStringLiteral("current_streak"), QStringLiteral("%1 days").arg(stats.overall_current_streak));
        set_card(QStringLiteral("today_progress"),
                 QStringLiteral("%1/%2").arg(stats.today.completed).arg(stats.today.total));
        set_card(QStringLiteral("week_progress"), percent(stats.this_week.completion_rate));
        set_card(QStringLiteral("best_streak"), QStringLiteral("%1 days").arg(stats.overall_best_streak));

        update_charts(current_data_);
        QList<std::pair<QString, double>> status, rates;
        if (stats.total_records > 0)
            status = {{QStringLiteral("Completed"), double(stats.total_completions)},
                      {QStringLiteral("Not Completed"), double(stats.total_records - stats.total_completions)}};
        for (const HabitPerformance& h : stats.habit_performance.mid(0, 10))
            rates.append({h.habit_name, round_half_even(h.completion_rate, 1)});
        update_quick_charts(status, QStringLiteral("Overall Habit Completion Status"), rates,
                            QStringLiteral("Top Habits by Completion Rate"), QStringLiteral("Habits"),
                            QStringLiteral("Completion Rate (%)"));

        insights_ = habit_insights_of(stats);
        show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
    } catch (const std::exception& e) {
        qCCritical(lcHabitDashboard).noquote()
            << QStringLiteral("Error refreshing habit analytics data: %1").arg(QString::fromUtf8(e.what()));
    }
}

void HabitAnalyticsDashboard::update_theme(const QString& theme)
{
    theme_ = theme;
    if (!insights_.isEmpty())
        show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
}

} // namespace kestrova::habits

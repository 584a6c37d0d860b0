/*
 * Shows habit records as summary cards, quick charts, insights and detailed Plotly charts, on top
 * of a dashboard frame that supplies the widgets. Two file caches feed it, one for records and one
 * for habit definitions. select_records() narrows the records to the chosen date range and keeps
 * the result in current_data_, rows_ and selected_; show_figures() then computes statistics from
 * those three and fills the cards. The detailed charts are described once in the constructor, each
 * with its controls and a callback that turns a table and the current choices into a figure.
 * select_records() has to succeed before show_figures() runs, because the latter reads the state
 * the former leaves behind.
 */
#include "modules/habits/dashboard/habit_analytics_dashboard.h"

#include "core/base/number_format.h"
#include "modules/habits/analytics/habit_figures.h"

#include <QComboBox>
#include <QLoggingCategory>

#include <exception>

// Logging rules match the quoted category name, so changing that string affects filters set up
// outside the code.
Q_LOGGING_CATEGORY(lcHabitDashboard, "src.modules.habits.dashboard.HabitAnalyticsDashboard")

namespace kestrova::habits {

using namespace analytics;
using tracker_charts::ChartChoices;
using C = tracker_charts::ChartControl;

namespace {

// Expects a value already on the 0 to 100 scale, since nothing is multiplied here: 83.333 becomes
// "83.3%", while 0.5 becomes "0.5%" and not "50%".
QString percent(double value)
{
    return format_fixed(value, 1) + u'%';
}

} // namespace

// Sets things up in dependency order: the model first, because both cache callbacks and the day
// callback go through model_, then the caches and the range box, then the frame's widgets, and the
// first refresh last. The callbacks capture this, so they must not be called once the dashboard is
// gone.
HabitAnalyticsDashboard::HabitAnalyticsDashboard(DataManager* data_manager, QWidget* parent,
                                                 HabitDataModel::Clock clock)
    : TrackerDashboardFrame(tracker_charts::ChartFamily::Habits, parent), model_(std::make_unique<HabitDataModel>(data_manager, std::move(clock)))
{
    records_file_ = new tracker_charts::StoreFileCache(data_manager, HabitDataModel::kModule, HabitDataModel::kRecordsFile,
                                                       [this] { return model_->get_all_records(); }, this);
    habits_file_ = new tracker_charts::StoreFileCache(data_manager, HabitDataModel::kModule,
                                                      HabitDataModel::kDefinitionsFile,
                                                      [this] { return model_->get_all_habits(); }, this);
    watch(records_file_);
    watch(habits_file_);
    // Created before the first refresh because select_records() reads its current text as the
    // wanted range.
    range_ = new QComboBox;
    range_->addItems(habit_range_names());
    // The items have to be added first: on a box that is not editable, setCurrentText() only
    // selects an entry that already exists. The text must therefore match one of
    // habit_range_names() exactly.
    range_->setCurrentText(QStringLiteral("Last 90 Days"));
    // Asks the model's clock on each call instead of storing a date, so a chart drawn after
    // midnight uses the new day, and a clock passed to the constructor governs the charts as well.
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
                 {C::list(QStringLiteral("view"), QStringLiteral("View by:"),
                          {QStringLiteral("Category"), QStringLiteral("Individual Habits"),
                           QStringLiteral("Completion Status")}),
                  C::check(QStringLiteral("percentages"), QStringLiteral("Show Percentages"))},
                 [](const Table& t, const ChartChoices& c) {
                     // The braces fill HabitPieOptions by position, view and then
                     // show_percentages. The keys must equal those given to the controls above;
                     // they are plain strings, so the compiler will not notice a mismatch.
                     return habit_pie_figure(t, {c.value(QStringLiteral("view")).toString(),
                                                 c.value(QStringLiteral("percentages")).toBool()});
                 },
                 QStringLiteral("Error updating pie chart: %1")},
           Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"),
                 {C::list(QStringLiteral("aggregation"), QStringLiteral("Aggregation:"),
                          {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")}),
                  C::number(QStringLiteral("range"), QStringLiteral("Date Range:"), 7, 365, 30, QStringLiteral(" days")),
                  C::check(QStringLiteral("streaks"), QStringLiteral("Show Streaks")),
                  C::check(QStringLiteral("trend"), QStringLiteral("Show Trend"))},
                 [today](const Table& t, const ChartChoices& c) {
                     // Filled by member name, so reordering the fields of HabitTimeSeriesOptions
                     // does no harm here, unlike in the callbacks that use braces.
                     HabitTimeSeriesOptions options;
                     options.aggregation = c.value(QStringLiteral("aggregation")).toString();
                     // This range in days is the chart's own control, separate from the
                     // dashboard's range box, which select_records() applies to the records.
                     options.range_days = c.value(QStringLiteral("range")).toInt();
                     options.show_streaks = c.value(QStringLiteral("streaks")).toBool();
                     options.show_trend = c.value(QStringLiteral("trend")).toBool();
                     return habit_time_series_figure(t, options, today());
                 },
                 QStringLiteral("Error updating time series chart: %1")},
           Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
                 {C::list(QStringLiteral("view"), QStringLiteral("Chart Type:"),
                          {QStringLiteral("Completion Rate"), QStringLiteral("Streak Comparison"),
                           QStringLiteral("Category Performance")}),
                  C::list(QStringLiteral("sort"), QStringLiteral("Sort:"),
                          {QStringLiteral("Descending"), QStringLiteral("Ascending")}),
                  C::number(QStringLiteral("top"), QStringLiteral("Show Top:"), 5, 50, 10),
                  C::check(QStringLiteral("values"), QStringLiteral("Show Values"))},
                 [](const Table& t, const ChartChoices& c) {
                     HabitBarOptions options;
                     options.chart_type = c.value(QStringLiteral("view")).toString();
                     // The list gives text while the option is a flag. Any text other than exactly
                     // "Descending" means ascending, so renaming that entry requires changing this
                     // comparison too.
                     options.descending = c.value(QStringLiteral("sort")).toString() == u"Descending";
                     options.top = c.value(QStringLiteral("top")).toInt();
                     options.show_values = c.value(QStringLiteral("values")).toBool();
                     return habit_bar_figure(t, options);
                 },
                 QStringLiteral("Error updating bar chart: %1")},
           Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"),
                 {C::list(QStringLiteral("x"), QStringLiteral("X-Axis:"),
                          {QStringLiteral("Completion Rate"), QStringLiteral("Streak Length"),
                           QStringLiteral("Total Records"), QStringLiteral("Days Active")},
                          {QStringLiteral("completion_rate"), QStringLiteral("streak_length"),
                           QStringLiteral("total_records"), QStringLiteral("days_active")}),
                  C::list(QStringLiteral("y"), QStringLiteral("Y-Axis:"),
                          {QStringLiteral("Streak Length"), QStringLiteral("Completion Rate"),
                           QStringLiteral("Total Records"), QStringLiteral("Days Active")},
                          {QStringLiteral("streak_length"), QStringLiteral("completion_rate"),
                           QStringLiteral("total_records"), QStringLiteral("days_active")}),
                  C::list(QStringLiteral("color"), QStringLiteral("Color by:"),
                          {QStringLiteral("Category"), QStringLiteral("Habit Name"), QStringLiteral("Completion Status")},
                          {QStringLiteral("category"), QStringLiteral("habit_name"), QStringLiteral("completion_status")}),
                  C::list(QStringLiteral("size"), QStringLiteral("Size by:"),
                          {QStringLiteral("Total Records"), QStringLiteral("Completion Rate"), QStringLiteral("Streak Length")},
                          {QStringLiteral("total_records"), QStringLiteral("completion_rate"), QStringLiteral("streak_length")})},
                 [](const Table& t, const ChartChoices& c) {
                     // All four members are strings, so swapping two lines, or reordering
                     // HabitScatterOptions, would still compile but exchange the axes or the
                     // colour and size. The order is x, y, color, size. Each list above pairs a
                     // label with a column key by position: "Streak Length" stands for
                     // "streak_length".
                     return habit_scatter_figure(t, {c.value(QStringLiteral("x")).toString(),
                                                     c.value(QStringLiteral("y")).toString(),
                                                     c.value(QStringLiteral("color")).toString(),
                                                     c.value(QStringLiteral("size")).toString()});
                 },
                 QStringLiteral("Error updating scatter plot: %1")}},
          {Chart{QStringLiteral("🔥 Heatmaps"), QStringLiteral("heatmap_chart"),
                 {C::list(QStringLiteral("view"), QStringLiteral("Heatmap Type:"),
                          {QStringLiteral("Day vs Month"), QStringLiteral("Weekday vs Month"), QStringLiteral("Habit vs Day")}),
                  C::list(QStringLiteral("scale"), QStringLiteral("Color Scale:"),
                          {QStringLiteral("RdYlGn"), QStringLiteral("Viridis"), QStringLiteral("Blues"),
                           QStringLiteral("Reds"), QStringLiteral("Plasma")})},
                 [](const Table& t, const ChartChoices& c) {
                     // Both values are strings filled by position, type before color_scale.
                     return habit_heatmap_figure(t, {c.value(QStringLiteral("view")).toString(),
                                                     c.value(QStringLiteral("scale")).toString()});
                 },
                 QStringLiteral("Error updating heatmap: %1")},
           Chart{QStringLiteral("🌳 Treemaps"), QStringLiteral("treemap_chart"),
                 {C::list(QStringLiteral("view"), QStringLiteral("Hierarchy:"),
                          {QStringLiteral("Category → Habit"), QStringLiteral("Status → Category"),
                           QStringLiteral("Frequency → Habit")}),
                  C::list(QStringLiteral("size"), QStringLiteral("Size by:"),
                          {QStringLiteral("Completion Rate"), QStringLiteral("Total Records"), QStringLiteral("Streak Length")},
                          {QStringLiteral("completion_rate"), QStringLiteral("total_records"), QStringLiteral("streak_length")})},
                 [](const Table& t, const ChartChoices& c) {
                     // The hierarchy text travels unchanged from the list, arrow included, so it
                     // must stay identical to the spellings documented in HabitTreemapOptions.
                     return habit_treemap_figure(t, {c.value(QStringLiteral("view")).toString(),
                                                     c.value(QStringLiteral("size")).toString()});
                 },
                 QStringLiteral("Error updating treemap: %1")}},
          false);
    // Comes after build(), since filling the figures needs the cards to exist. Virtual calls made
    // during this constructor reach this class's versions, not those of a further subclass.
    refresh_data();
    start_refresh_timer();
}

// Needs a current_data_ set by select_records(), as it is dereferenced without a check. Cards,
// quick charts and insights all derive from one statistics result, so they agree with each other.
void HabitAnalyticsDashboard::show_figures()
{
    // Takes the day stored with the selection rather than asking the clock again, so the
    // statistics use the same day the records were filtered by, even if midnight passes in
    // between.
    const QDate today = selected_.today;
    const QList<HabitRow>& rows = rows_;
    const HabitStatistics stats =
        calculate_habit_statistics(rows, current_data_->has_column(QStringLiteral("category")), today);

    // The active count is taken from the whole definitions table, which the date range does not
    // narrow, whereas stats and rows cover only the selected records.
    const HabitCardFigures figures = habit_card_figures(stats, rows, active_habit_count(habits_file_->table()));
    set_card(QStringLiteral("total_habits"), QString::number(figures.total_habits));
    set_card(QStringLiteral("completion_rate"), percent(figures.completion_rate));
    set_card(QStringLiteral("current_streak"), QStringLiteral("%1 days").arg(stats.overall_current_streak));
    set_card(QStringLiteral("today_progress"),
             QStringLiteral("%1/%2").arg(stats.today.completed).arg(stats.today.total));
    set_card(QStringLiteral("week_progress"), percent(stats.this_week.completion_rate));
    set_card(QStringLiteral("best_streak"), QStringLiteral("%1 days").arg(stats.overall_best_streak));

    // The status entries must stay in the order Completed, Not Completed, because
    // habit_status_colours() returns green and red in that order. With 40 records and 30
    // completions the values are 30 and 10; with no records the list stays empty instead of
    // holding two zeros.
    QList<std::pair<QString, double>> status, rates;
    if (stats.total_records > 0)
        status = {{QStringLiteral("Completed"), double(stats.total_completions)},
                  {QStringLiteral("Not Completed"), double(stats.total_records - stats.total_completions)}};
    // Takes at most the first ten habits in the order the statistics deliver them; mid() simply
    // returns fewer when there are fewer. Rates are rounded to one decimal for display, so 66.666
    // becomes 66.7.
    for (const HabitPerformance& h : stats.habit_performance.mid(0, 10))
        rates.append({h.habit_name, round_half_even(h.completion_rate, 1)});
    update_quick_charts(status, QStringLiteral("Overall Habit Completion Status"), habit_status_colours(), rates,
                        QStringLiteral("Top Habits by Completion Rate"), QStringLiteral("Habits"),
                        QStringLiteral("Completion Rate (%)"), tracker_charts::QuickChart::Scale::Rate);

    insights_ = habit_insights_of(stats);
    show_insights(insights_, tracker_charts::tracker_insight_style(theme_), true);
}

// noquote() keeps the stream from putting quotation marks around the message.
void HabitAnalyticsDashboard::report_refresh_error(const QString& reason)
{
    qCCritical(lcHabitDashboard).noquote() << QStringLiteral("Error refreshing habit analytics data: %1").arg(reason);
}

// Rebuilds the selection only when something it depends on has changed, and returns whether it
// did. On false, current_data_, rows_ and selected_ are untouched.
bool HabitAnalyticsDashboard::select_records()
{
    const QDate today = model_->now().date();
    const Table& records = records_file_->table();
    const Table& habits = habits_file_->table();
    // The key covers every input of the filtering: both file generations, the range name and the
    // day. The day matters even when no file changes: a refresh at 23:59 and another at 00:01
    // produce different keys, so the range moves along with the date.
    const Selection wanted{records_file_->generation(), habits_file_->generation(), range_->currentText(), today};
    if (wanted == selected_)
        return false;
    int unreadable = 0;
    // Puts a new table in place instead of altering the old one, so anyone still holding the
    // previous pointer keeps consistent, unchanged data.
    current_data_ = std::make_shared<const Table>(records_in_range(records, habits, habit_range_days(wanted.range), today, &unreadable));
    // The flag limits the warning to one per dashboard, as otherwise each rebuild would repeat it
    // for the same records. Later counts are not logged, even if they are higher.
    if (unreadable > 0 && !unreadable_logged_) {
        unreadable_logged_ = true;
        qCWarning(lcHabitDashboard).noquote()
            << QStringLiteral("%1 habit records with an unreadable date are left out").arg(unreadable);
    }
    // Must be rebuilt together with current_data_, because show_figures() combines these rows with
    // a column check on that table.
    rows_ = habit_rows(*current_data_);
    // Stored last on purpose of the comparison above: if an earlier step throws, the old key
    // remains and the next call with the same inputs tries again.
    selected_ = wanted;
    return true;
}

void HabitAnalyticsDashboard::update_theme(const QString& theme)
{
    // Remembered as well as applied, because show_figures() picks the insight style from theme_ at
    // later refreshes.
    theme_ = theme;
    apply_theme(theme);
}

} // namespace kestrova::habits

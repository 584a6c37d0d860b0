/*
 * Fills the to-do tab on the shared dashboard frame with cards, quick charts, insights and two
 * pages of charts. The constructor describes each chart as data: its controls, a function that
 * turns a table and the chosen controls into a figure, and an error text. select_records() narrows
 * the cached items by the two top filters into current_data_ and rows_, and show_figures() then
 * works from rows_ alone. The chart functions instead get their table as an argument and apply the
 * chart's own controls to it.
 */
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
using tracker_charts::ChartChoices;
using C = tracker_charts::ChartControl;

QString todo_insight_style()
{
    return QStringLiteral("QLabel { background-color: #f0f8ff; border: 1px solid #e0e0e0; border-radius: 5px; "
                          "padding: 10px; margin: 2px; font-size: 12px; color: #000000; }");
}

TodoAnalyticsDashboard::TodoAnalyticsDashboard(DataManager* data_manager, QWidget* parent, Clock clock)
    // Built without network I/O: the dashboard only reads the local items.
    : TrackerDashboardFrame(tracker_charts::ChartFamily::Todos, parent), model_(std::make_unique<TodoDataModel>(data_manager, GoogleTasksOptions{}, clock)),
      clock_(clock)
{
    // The loader reaches model_ through this, so it may run only while the model lives; model_ is
    // already set here because the initializer list runs first.
    items_file_ = new tracker_charts::StoreFileCache(data_manager, QStringLiteral("todos"), QStringLiteral("todo_items.csv"),
                                                     [this] { return model_->get_all_todos(); }, this);
    watch(items_file_);
    // Adding entries to an empty combo box selects the first one, so currentText() in
    // select_records() names a real filter before the user touches anything.
    status_ = new QComboBox;
    status_->addItems(todo_status_filters());
    priority_ = new QComboBox;
    priority_->addItems(todo_priority_filters());
    // These three build a new control at each call, since several charts offer the same list. The
    // status list here is the charts' own, separate from the one in the top status box.
    const auto status = [] {
        return C::list(QStringLiteral("status"), QStringLiteral("Status:"), todo_chart_status_filters());
    };
    const auto priority = [] {
        return C::list(QStringLiteral("priority"), QStringLiteral("Priority:"), todo_priority_filters());
    };
    const auto period = [] {
        return C::list(QStringLiteral("period"), QStringLiteral("Period:"),
                       {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    };
    const C refresh = C::redraw(QStringLiteral("🔄 Refresh"));
    // The keys must match those given to C::list. A chart without one of these controls falls back
    // to the struct's default: the heatmap offers no period, so its f.period stays "Daily".
    const auto filters = [](const ChartChoices& c) {
        TodoChartFilters f;
        f.status = c.value(QStringLiteral("status"), f.status).toString();
        f.priority = c.value(QStringLiteral("priority"), f.priority).toString();
        f.period = c.value(QStringLiteral("period"), f.period).toString();
        return f;
    };
    // No fallback here, so each chart has to declare a "view" list. Its entries go to the figure
    // functions as plain text and must keep the exact spelling those functions expect.
    const auto view = [](const ChartChoices& c) { return c.value(QStringLiteral("view")).toString(); };
    // The figure functions outlive this constructor, so they capture filters and view by copy; a
    // reference to these locals would dangle once it returns.
    const QList<Chart> interactive{
        Chart{QStringLiteral("🥧 Pie Charts"), QStringLiteral("pie_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Chart Type:"),
                       {QStringLiteral("Status Distribution"), QStringLiteral("Priority Distribution"),
                        QStringLiteral("Category Distribution")}),
               C::list(QStringLiteral("status"), QStringLiteral("Status Filter:"), todo_chart_status_filters()), refresh},
              [=](const Table& t, const ChartChoices& c) { return todo_pie_figure(t, view(c), filters(c).status); },
              QStringLiteral("Error updating to-do pie chart: %1")},
        Chart{QStringLiteral("📈 Time Series"), QStringLiteral("time_series_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Metric:"),
                       {QStringLiteral("Creation & Completion"), QStringLiteral("Creation Only"),
                        QStringLiteral("Completion Only"), QStringLiteral("Cumulative Tasks")}),
               period(), status(), priority(), refresh},
              [=](const Table& t, const ChartChoices& c) { return todo_time_series_figure(t, view(c), filters(c)); },
              QStringLiteral("Error updating to-do time series chart: %1")},
        Chart{QStringLiteral("📊 Bar Charts"), QStringLiteral("bar_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Analysis:"),
                       {QStringLiteral("Priority vs Status"), QStringLiteral("Category Performance"),
                        QStringLiteral("Time-based Analysis"), QStringLiteral("Status Distribution"),
                        QStringLiteral("Priority Distribution"), QStringLiteral("Completion Rate by Category")}),
               period(), status(), refresh},
              [=](const Table& t, const ChartChoices& c) {
                  // Read once and split, because the bar figure takes status and period as
                  // separate arguments. The chart has no priority control, so f.priority is left
                  // out.
                  const TodoChartFilters f = filters(c);
                  return todo_bar_figure(t, view(c), f.status, f.period);
              },
              QStringLiteral("Error updating to-do bar chart: %1")},
        Chart{QStringLiteral("🔍 Scatter Plot"), QStringLiteral("scatter_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Analysis:"),
                       {QStringLiteral("Estimated vs Actual Hours"), QStringLiteral("Priority vs Timeline"),
                        QStringLiteral("Category vs Priority"), QStringLiteral("Status vs Creation Time"),
                        QStringLiteral("Completion Time Analysis")}),
               C::list(QStringLiteral("color"), QStringLiteral("Color By:"),
                       {QStringLiteral("Status"), QStringLiteral("Priority"), QStringLiteral("Category")},
                       {QStringLiteral("status"), QStringLiteral("priority"), QStringLiteral("category")}),
               status(), priority(), refresh},
              [=](const Table& t, const ChartChoices& c) {
                  // The color control pairs its capitalised labels with "status", "priority" and
                  // "category" in the same order, the lower-case spellings that color_by takes.
                  // Reordering one list alone would colour by the wrong field.
                  return todo_scatter_figure(t, view(c), c.value(QStringLiteral("color")).toString(), filters(c));
              },
              QStringLiteral("Error updating to-do scatter plot: %1")}};
    const QList<Chart> advanced{
        Chart{QStringLiteral("🔥 Heatmaps"), QStringLiteral("heatmap_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Pattern:"),
                       {QStringLiteral("Time Patterns (Day/Hour)"), QStringLiteral("Category vs Priority"),
                        QStringLiteral("Status vs Priority"), QStringLiteral("Monthly Patterns"),
                        QStringLiteral("Weekly Patterns"), QStringLiteral("Completion Patterns")}),
               status(), priority(), refresh},
              [=](const Table& t, const ChartChoices& c) { return todo_heatmap_figure(t, view(c), filters(c)); },
              QStringLiteral("Error updating to-do heatmap: %1")},
        Chart{QStringLiteral("🌳 Treemaps"), QStringLiteral("treemap_chart"),
              {C::list(QStringLiteral("view"), QStringLiteral("Hierarchy:"),
                       {QStringLiteral("Category → Status"), QStringLiteral("Priority → Category"),
                        QStringLiteral("Status → Priority"), QStringLiteral("Category → Priority"),
                        QStringLiteral("Priority → Status"), QStringLiteral("Status → Category")}),
               C::list(QStringLiteral("size"), QStringLiteral("Size By:"),
                       {QStringLiteral("Task Count"), QStringLiteral("Estimated Hours"), QStringLiteral("Actual Hours")}),
               status(), refresh},
              [=](const Table& t, const ChartChoices& c) {
                  // The size labels double as the size_by names, so rewording one in the list
                  // changes what the figure function receives.
                  return todo_treemap_figure(t, view(c), c.value(QStringLiteral("size")).toString(), filters(c).status);
              },
              QStringLiteral("Error updating to-do treemap: %1")}};
    // The first text of each card is its key, which show_figures() repeats in set_card(); rename
    // both together. The "0", "0%" and "0.0" texts are the values before the first figures arrive.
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
    // Runs after build(), when the cards and filters exist, and from this constructor instead of
    // the base one, where virtual calls would not yet reach this class's overrides.
    refresh_data();
    start_refresh_timer();
}

TodoAnalyticsDashboard::~TodoAnalyticsDashboard() = default;

void TodoAnalyticsDashboard::show_figures()
{
    // The date is read once, so all the statistics of one pass are measured against the same day.
    const QDate today = clock_().date();
    const QList<TodoRow>& rows = rows_;
    const TodoStatistics stats = calculate_todo_statistics(rows, today);

    set_card(QStringLiteral("total_tasks"), QString::number(stats.total_tasks));
    // The rate is printed without scaling, so it has to arrive as a percentage: 66.67 shows as
    // "66.7%".
    set_card(QStringLiteral("completion_rate"), format_fixed(stats.completion_rate, 1) + u'%');
    set_card(QStringLiteral("pending_tasks"), QString::number(stats.pending_tasks));
    set_card(QStringLiteral("overdue_tasks"), QString::number(stats.overdue_tasks));
    set_card(QStringLiteral("in_progress"), QString::number(stats.in_progress_tasks));
    set_card(QStringLiteral("avg_hours"), format_fixed(stats.average_estimated_hours, 1));

    // Statuses are counted in order of first appearance. The hash has no order of its own, so it
    // only maps a name to its index in the list: Pending, Completed, Pending gives slots 0 and 1
    // with counts 2 and 1.
    QList<std::pair<QString, double>> status, priority;
    QHash<QString, int> status_slot;
    for (const TodoRow& row : rows) {
        auto found = status_slot.constFind(row.status);
        if (found == status_slot.constEnd()) {
            // The size before the append is the index the new entry will get. Taking the iterator
            // from insert() also replaces the old end iterator, so the count below works for new
            // and known names alike.
            found = status_slot.insert(row.status, int(status.size()));
            status.append({row.status, 0.0});
        }
        status[*found].second += 1;
    }
    for (const auto& [name, counts] : stats.priority_completion)
        priority.append({name, double(counts.total)});
    // Built from the finished list so that colour i belongs to status i.
    QStringList status_colours;
    for (const auto& [name, count] : status)
        status_colours << todo_status_colour(name);
    update_quick_charts(status, QStringLiteral("Task Status Distribution"), status_colours, priority,
                        QStringLiteral("Task Priority Distribution"), QStringLiteral("Priority"),
                        QStringLiteral("Number of Tasks"), tracker_charts::QuickChart::Scale::Count);

    show_insights(todo_insights_of(stats), todo_insight_style(), false);
}

void TodoAnalyticsDashboard::report_refresh_error(const QString& reason)
{
    // noquote() keeps the stream from wrapping the message in quotes and escaping its characters.
    qCCritical(lcTodoDashboard).noquote() << QStringLiteral("Error refreshing to-do analytics data: %1").arg(reason);
}

// Returns true only when the file generation or a filter text differs from the last selection;
// otherwise the filtered table and rows stay as they are.
bool TodoAnalyticsDashboard::select_records()
{
    // Fetched before generation() is read, so that the number fits this table even if fetching it
    // reloads the file.
    const Table& items = items_file_->table();
    const Selection wanted{items_file_->generation(), status_->currentText(), priority_->currentText()};
    if (wanted == selected_)
        return false;
    // A new table replaces the old one instead of changing it, so anyone still sharing the
    // previous pointer keeps consistent data. rows_ is rebuilt from it at once to stay in step.
    current_data_ = std::make_shared<const Table>(filter_todos(items, wanted.status, wanted.priority));
    rows_ = todo_rows(*current_data_);
    // Stored last: if filtering or reading the rows throws, the old key remains and the same
    // request is tried again at the next call.
    selected_ = wanted;
    return true;
}

} // namespace kestrova::todos

#include "shell/page_registry.h"

#include "modules/attendance/dashboard/attendance_analytics_dashboard.h"
#include "modules/attendance/widgets/simple_attendance_tracker_widget.h"
#include "modules/budget/widgets/budget_planner_widget.h"
#include "modules/expenses/basic/basic_charts.h"
#include "modules/expenses/basic/basic_dashboard_widget.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"
#include "modules/expenses/basic/home_expense_tab.h"
#include "modules/expenses/charts/advanced_expense_analytics_widget.h"
#include "modules/expenses/dashboard/expense_analytics_dashboard.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_read_ahead.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/habits/dashboard/habit_analytics_dashboard.h"
#include "modules/habits/widgets/habit_tracker_widget.h"
#include "modules/income/widgets/income_tracker_widget.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/todos/dashboard/todo_analytics_dashboard.h"
#include "modules/todos/widgets/todo_tracker_widget.h"
#include "modules/trading/widgets/trading_widget.h"
#include "shell/dashboard/lazy_tab.h"
#include "shell/dashboard/tab_factory.h"
#include "shell/dashboard_widget.h"

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// A basic chart of the expense tracker tab: the home page's expense rows with
// an amount, drawn under the chart's home title; no such rows leave it as it was.
template <typename Chart>
QWidget* basic_chart_tab(const dashboard::TabBuildContext& context, const QString& title)
{
    // The chart has no parent yet and goes to the HomeExpenseTab together with two lambdas that
    // hold its bare pointer, so it has to live for as long as the tab may call them.
    auto* chart = new Chart(nullptr, context.theme);
    const auto fill = [chart, title](const Table& expenses) {
        // An empty table and a table without chartable rows are different cases: the first wipes
        // the chart, the second falls through the check below and keeps the last drawing.
        if (!expenses.has_rows()) {
            chart->clear_chart();
            return;
        }
        const Table rows = expenses::basic::home_chart_rows(expenses);
        if (rows.has_rows())
            chart->update_chart(rows, title);
    };
    return new expenses::HomeExpenseTab(context.data_manager, chart, fill,
                                        [chart](const QString& theme) { chart->apply_theme(theme); }, context.parent);
}

// Declared ahead because the maker in build_expense_tab calls it, while its definition follows
// further down.
QWidget* build_expense_sub_tab(const QString& key, const dashboard::TabBuildContext& context);

// The expense tracker tab's basic charts, dashboard and advanced analytics, each
// made when first shown (a HomeExpenseTab then reads the file itself).
QWidget* build_expense_tab(const QString& key, const dashboard::TabBuildContext& context)
{
    // kExpenseAnalyticsDashboard is left out of this list because build_expense_sub_tab already
    // returns a LazyTab for it; adding it here would nest one LazyTab in another.
    for (const char* lazy : {dashboard::kBasicPieChart, dashboard::kBasicBarChart, dashboard::kBasicLineChart,
                             dashboard::kBasicDashboard, dashboard::kAdvancedExpenseAnalytics})
        if (key == QLatin1StringView(lazy)) {
            // The maker runs after this call has returned, so it copies the key and theme and
            // keeps the store and config as pointers; both objects must outlive the tab. The theme
            // is the one in force when the LazyTab was created, not when it is first shown.
            return new dashboard::LazyTab(
                [key, store = context.data_manager, config = &context.config, theme = context.theme](QWidget* tab) {
                    // The context is rebuilt with the LazyTab's own widget as parent, in place of
                    // the parent the LazyTab itself was given.
                    return build_expense_sub_tab(key, {store, *config, theme, tab});
                },
                [](QWidget* made, const QString& theme) {
                    // The maker returns a plain QWidget, so the cast finds out at run time whether
                    // it takes themes; a widget that is not ThemeAware is left alone.
                    if (auto* aware = dynamic_cast<ThemeAware*>(made))
                        aware->update_theme(theme);
                },
                context.parent);
        }
    return build_expense_sub_tab(key, context);
}

// Builds the widget for one expense key at once, except for the analytics dashboard, which comes
// back as a LazyTab. nullptr means the key is not an expense tab, and build_module_dashboard
// relies on that to go on to its own keys.
QWidget* build_expense_sub_tab(const QString& key, const dashboard::TabBuildContext& context)
{
    using namespace expenses;
    if (key == QLatin1StringView(dashboard::kBasicPieChart))
        return basic_chart_tab<BasicPieChartWidget>(context, u"Expense Distribution by Category"_s);
    if (key == QLatin1StringView(dashboard::kBasicBarChart))
        return basic_chart_tab<BasicBarChartWidget>(context, u"Top Expense Categories"_s);
    if (key == QLatin1StringView(dashboard::kBasicLineChart))
        return basic_chart_tab<BasicLineChartWidget>(context, u"Daily Expense Trends"_s);
    if (key == QLatin1StringView(dashboard::kBasicDashboard)) {
        auto* board = new BasicDashboardWidget(nullptr, context.theme);
        const auto fill = [board](const Table& expenses) {
            if (!expenses.has_rows()) {
                board->clear_dashboard();
                return;
            }
            // Same rule as in basic_chart_tab: rows that yield nothing to chart leave the board as
            // it was.
            const Table rows = basic::home_chart_rows(expenses);
            if (rows.has_rows())
                board->update_dashboard(rows);
        };
        return new HomeExpenseTab(context.data_manager, board, fill,
                                  [board](const QString& theme) { board->update_theme(theme); }, context.parent);
    }
    if (key == QLatin1StringView(dashboard::kAdvancedExpenseAnalytics)) {
        auto* widget = new AdvancedExpenseAnalyticsWidget;
        DataManager* store = context.data_manager;
        // Unlike the charts, this one passes an empty expense table on too. The budget file is
        // looked up again at each fill, so a plan saved in the meantime counts the next time; with
        // no store or no file, planned is an empty table and amounts such as 15000 for Food come
        // from fixed.
        const auto fill = [widget, store](const Table& expenses) {
            // The monthly amounts the home page compares spending with where
            // the user's Budget Planning has none of its own.
            static const Budget fixed{{u"Food"_s, 15000}, {u"Transportation"_s, 5000}, {u"Entertainment"_s, 3000},
                                      {u"Shopping"_s, 8000}, {u"Bills"_s, 10000}};
            const Table planned = store && store->file_exists(u"budget"_s, u"budget_categories.csv"_s)
                                      ? store->read_csv(u"budget"_s, u"budget_categories.csv"_s)
                                      : Table();
            widget->update_analysis(expenses, comparison_budget(expenses, planned, fixed));
        };
        return new HomeExpenseTab(context.data_manager, widget, fill, {}, context.parent);
    }
    if (key == QLatin1StringView(dashboard::kExpenseAnalyticsDashboard)) {
        DataManager* store = context.data_manager;
        const AppConfig* config = &context.config;
        // The data model is created inside the maker, so it does not exist before the dashboard
        // does, and the shared pointer passes it to the dashboard. The static_cast holds because
        // the widget handed back is the one this maker returned.
        return new dashboard::LazyTab(
            [store, config](QWidget* parent) {
                return new ExpenseAnalyticsDashboard(std::make_shared<ExpenseDataModel>(store), config, parent);
            },
            [](QWidget* made, const QString& theme) { static_cast<ExpenseAnalyticsDashboard*>(made)->update_theme(theme); },
            context.parent);
    }
    return nullptr;
}

// The home page's tabs that other modules build, each made when first shown;
// the theme reaches the habit and attendance dashboards only.
QWidget* build_module_dashboard(const QString& key, const dashboard::TabBuildContext& context)
{
    // Expense keys go first; a nullptr here just means the key belongs to one of the dashboards
    // below or to none.
    if (QWidget* expense_tab = build_expense_tab(key, context))
        return expense_tab;
    DataManager* store = context.data_manager;
    if (key == QLatin1StringView(dashboard::kHabitAnalyticsDashboard)) {
        return new dashboard::LazyTab(
            [store](QWidget* parent) { return new habits::HabitAnalyticsDashboard(store, parent); },
            [](QWidget* made, const QString& theme) {
                static_cast<habits::HabitAnalyticsDashboard*>(made)->update_theme(theme);
            },
            context.parent);
    }
    if (key == QLatin1StringView(dashboard::kAttendanceAnalyticsDashboard)) {
        return new dashboard::LazyTab(
            [store](QWidget* parent) { return new attendance::AttendanceAnalyticsDashboard(store, parent); },
            [](QWidget* made, const QString& theme) {
                static_cast<attendance::AttendanceAnalyticsDashboard*>(made)->update_theme(theme);
            },
            context.parent);
    }
    if (key == QLatin1StringView(dashboard::kTodoAnalyticsDashboard)) {
        return new dashboard::LazyTab(
            [store](QWidget* parent) { return new todos::TodoAnalyticsDashboard(store, parent); }, {},
            context.parent);
    }
    return nullptr;
}

// The expense page, built after the window's first paint: its file is read on
// a worker meanwhile, so opening the page (or the home page's analytics) shares
// that read instead of reading the file on the window's thread.
PageFactory expense_page()
{
    // The page comes first because the read-ahead takes it as an argument.
    return [](DataManager* data_manager, const AppConfig& config, QWidget* parent) -> QWidget* {
        auto* page = new expenses::ExpenseTrackerWidget(data_manager, config, parent);
        expenses::read_expenses_ahead(data_manager, page);
        return page;
    };
}

PageFactory home_page()
{
    // The builder is registered before the DashboardWidget is constructed, so a tab requested
    // during construction already finds it. Calling the factory again sets the same function once
    // more.
    return [](DataManager* data_manager, const AppConfig& config, QWidget* parent) -> QWidget* {
        dashboard::set_tab_builder(&build_module_dashboard);
        return new DashboardWidget(data_manager, config, parent);
    };
}

} // namespace

// Row order is the page order, so moving a row moves the page. The percentages climb with it, from
// 57 for the dashboard to 76 for trading, and a new row needs a value between its neighbours or
// the progress would step back. The first four pages are marked required. page_factory fits a page
// whose constructor takes the data manager, config and parent; the first two rows need extra steps
// and have factories of their own.
QList<PageEntry> default_page_table()
{
    return {
        {u"dashboard"_s, u"dashboard"_s, 57, u"Setting up main overview and summary widgets"_s, true,
         home_page()},
        {u"expenses"_s, u"expense tracker"_s, 60, u"Setting up expense management and tracking"_s, true,
         expense_page()},
        {u"income"_s, u"income tracker"_s, 63, u"Setting up income management and tracking"_s, true,
         page_factory<IncomeTrackerWidget>()},
        {u"habits"_s, u"habit tracker"_s, 66, u"Setting up habit tracking and management"_s, true,
         page_factory<habits::HabitTrackerWidget>()},
        {u"attendance"_s, u"attendance tracker"_s, 68, u"Setting up attendance tracking and management"_s, false,
         page_factory<attendance::SimpleAttendanceTrackerWidget>()},
        {u"todos"_s, u"todo tracker"_s, 70, u"Setting up task management and organization"_s, false,
         page_factory<todos::TodoTrackerWidget>()},
        {u"investments"_s, u"investment tracker"_s, 72, u"Setting up investment portfolio management"_s, false,
         page_factory<investments::InvestmentTrackerWidget>()},
        {u"budget"_s, u"budget planner"_s, 74, u"Setting up budget planning and analysis"_s, false,
         page_factory<BudgetPlannerWidget>()},
        {u"trading"_s, u"trading module"_s, 76, u"Setting up trading interface and tools"_s, false,
         page_factory<trading::TradingWidget>()},
    };
}

} // namespace kestrova

/*
 * Lists the pages of the main window in one table, pairing each page's texts and settings with a
 * factory. The table holds factories rather than widgets, so a page comes into being when its
 * factory is called with the data manager, the configuration and a parent. Nothing is cached here:
 * each call returns a new list.
 */
#include "ui/page_registry.h"

#include "modules/attendance/widgets/simple_attendance_tracker_widget.h"
#include "modules/budget/widgets/budget_planner_widget.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/habits/widgets/habit_tracker_widget.h"
#include "modules/income/widgets/income_tracker_widget.h"
#include "modules/investments/widgets/investment_tracker_widget.h"
#include "modules/todos/widgets/todo_tracker_widget.h"
#include "modules/trading/widgets/trading_widget.h"
#include "ui/dashboard_widget.h"
#include "ui/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

PageFactory placeholder(const QString& title)
{
    // The title is captured by value because the factory can be called after the caller's string
    // is gone.
    return [title](DataManager*, const AppConfig&, QWidget* parent) -> QWidget* {
        return new PlaceholderPage(title, parent);
    };
}

} // namespace

// Pages of modules this build lacks stand as placeholders; a module that
// lands replaces its placeholder(...) with page_factory<ItsWidget>().
QList<PageEntry> default_page_table()
{
    // The numbers rise down the table, by 3 from 57 to 66 and then by 2 up to 76, so a row that is
    // moved or inserted needs a number that fits its neighbours. The flag is true for the first
    // four rows and false for the rest.
    return {
        {u"dashboard"_s, u"dashboard"_s, 57, u"Setting up main overview and summary widgets"_s, true,
         page_factory<DashboardWidget>()},
        {u"expenses"_s, u"expense tracker"_s, 60, u"Setting up expense management and tracking"_s, true,
         page_factory<expenses::ExpenseTrackerWidget>()},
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

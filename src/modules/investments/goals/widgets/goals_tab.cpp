/*
 * Shows the goal list in a sortable table and lets the user add, edit and delete goals. The vector
 * financial_goals is the working copy: load_goals fills it from the store, and the table is
 * rebuilt from it. Each change copies the list, runs a dialog or question, alters the list, saves
 * it with the copy as fallback, and then refills the table.
 */
#include "modules/investments/goals/widgets/goals_tab.h"

#include "core/base/number_format.h"
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/common/widgets/widget_support.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

GoalsTab::GoalsTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), store_(store), prompts_(prompts)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(section_title(u"🎯 Goal Planning & SIP Calculator"_s));
    header->addStretch();
    auto* add = new QPushButton(u"➕ Add Goal"_s);
    header->addWidget(add);
    layout->addLayout(header);
    goal_table = new QTableWidget;
    setup_record_table(goal_table,
                       {u"Goal Name"_s, u"Current Cost"_s, u"Years Until Goal"_s, u"Future Value"_s,
                        u"Monthly SIP Required"_s, u"Time Horizon"_s, u"Action for Plan"_s},
                       true);
    layout->addWidget(goal_table);
    const RowButtons buttons = row_buttons(layout, u"✏️ Edit Goal"_s, u"🗑️ Delete Goal"_s);
    // The selection only enables the buttons; the handlers connected below look up the selected
    // record again when clicked.
    enable_on_selection(goal_table, buttons);
    connect(add, &QPushButton::clicked, this, &GoalsTab::add_goal);
    connect(buttons.edit, &QPushButton::clicked, this, &GoalsTab::edit_selected_goal);
    connect(buttons.remove, &QPushButton::clicked, this, &GoalsTab::delete_selected_goal);
}

// Replaces the list in memory but leaves the table alone, so refresh_goal_planning_table has to
// follow for the goals to appear.
void GoalsTab::load_goals()
{
    financial_goals = store_.load_data<FinancialGoal>(QString::fromLatin1(FinancialGoal::key));
}

void GoalsTab::save(std::vector<FinancialGoal> before)
{
    store_.save_or_undo(financial_goals, std::move(before));
}

void GoalsTab::refresh_goal_planning_table()
{
    begin_fill(goal_table, int(financial_goals.size()));
    for (int row = 0; row < int(financial_goals.size()); ++row) {
        const auto& g = financial_goals[std::size_t(row)];
        // Column 0 must carry the goal's id, since selected_record_id reads that cell. The column
        // numbers here follow the header order given in the constructor.
        goal_table->setItem(row, 0, text_item(g.goal_name, g.id));
        goal_table->setItem(row, 1, number_item(format_money(g.current_cost), g.id));
        goal_table->setItem(row, 2, number_item(QString::number(g.years_until_goal), g.id));
        goal_table->setItem(row, 3, number_item(format_money(g.future_value), g.id));
        goal_table->setItem(row, 4, number_item(format_money(g.monthly_sip_required), g.id));
        goal_table->setItem(row, 5, text_item(g.time_horizon, g.id));
        goal_table->setItem(row, 6, text_item(g.action_plan, g.id));
    }
    // Turning sorting back on sorts the rows at once, so from here a row number no longer has to
    // match an index in financial_goals.
    end_fill(goal_table, true);
}

void GoalsTab::add_goal()
{
    auto before = financial_goals;
    GoalPlanningDialog dialog(nullptr, this);
    if (!prompts_.run_dialog(dialog))
        return;
    // A cancelled dialog has already returned, leaving the list and the store untouched.
    financial_goals.push_back(dialog.get_goal());
    save(std::move(before));
    refresh_goal_planning_table();
}

void GoalsTab::edit_selected_goal()
{
    // The copy is taken first because edit_selected overwrites the record inside financial_goals,
    // and the old list is needed if the save is refused.
    auto before = financial_goals;
    if (!edit_selected<FinancialGoal, GoalPlanningDialog>(
            prompts_, goal_table, financial_goals, [this](FinancialGoal* g) { return new GoalPlanningDialog(g, this); },
            [](GoalPlanningDialog& d) { return d.get_goal(); }))
        return;
    save(std::move(before));
    refresh_goal_planning_table();
}

void GoalsTab::delete_selected_goal()
{
    auto before = financial_goals;
    if (!delete_selected<FinancialGoal>(prompts_, this, goal_table, financial_goals, u"Delete Goal"_s,
                                        [](const FinancialGoal& g) -> QString {
                                            return u"Are you sure you want to delete the goal '"_s + g.goal_name + u"'?"_s;
                                        }))
        return;
    save(std::move(before));
    // The refill comes after the save, so the table shows the list as the save left it, with the
    // goal back in place if the deletion was undone.
    refresh_goal_planning_table();
}

} // namespace kestrova::investments

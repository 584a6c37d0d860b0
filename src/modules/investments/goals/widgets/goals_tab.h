#pragma once

// The goal planning tab, owning its goal records. Uses the portfolio widgets.

#include "modules/investments/common/models/portfolio_records.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace kestrova::investments {

class InvestmentCSVManager;
struct UserPrompts;

// The goal planning tab: the user's financial goals with what each will cost
// and the monthly SIP it needs. The tab holds the goals and saves the whole
// list through the record store after each change.
class GoalsTab final : public QWidget {
    Q_OBJECT
public:
    GoalsTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent = nullptr);

    void load_goals();
    void add_goal();
    void edit_selected_goal();
    void delete_selected_goal();
    void refresh_goal_planning_table();

    std::vector<FinancialGoal> financial_goals;
    QTableWidget* goal_table = nullptr;

private:
    // Saves the list changed from `before`, or puts `before` back when the save is refused.
    void save(std::vector<FinancialGoal> before);

    InvestmentCSVManager& store_;
    UserPrompts& prompts_;
};

} // namespace kestrova::investments

/*
 * Creates the policy and loan tabs when the page asks, remembers them, and passes later fill calls
 * on to them. Loan changes travel from the tab through the page to the net-worth display.
 */
#include "modules/investments/page/widgets/loan_policy_extensions.h"

#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/loans/widgets/loans_tab.h"
#include "modules/investments/policies/widgets/policy_registers_tab.h"

namespace kestrova::investments {

QWidget* LoanPageExtensions::build_policy_tab(InvestmentTrackerWidget& page)
{
    policy_tab_ = new PolicyTrackingTab(page);
    return policy_tab_;
}

QWidget* LoanPageExtensions::build_loan_tab(InvestmentTrackerWidget& page)
{
    // The tab is also the connection's context object, so the lambda holding `page` is
    // disconnected when the tab is destroyed.
    loans_tab_ = new LoansTab(page);
    // Through the page, so whichever extension draws the net worth hears of it.
    QObject::connect(loans_tab_, &LoansTab::loans_changed, loans_tab_, [&page] { page.update_net_worth_display(); });
    return loans_tab_;
}

void LoanPageExtensions::fill_policy_tables()
{
    // Null until the tab is built, and again after Qt deletes it; the fill is then skipped.
    if (policy_tab_)
        policy_tab_->refresh_tables();
}

void LoanPageExtensions::fill_loan_table()
{
    if (loans_tab_)
        loans_tab_->refresh_loan_table();
}

} // namespace kestrova::investments

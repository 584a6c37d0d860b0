/*
 * Creates the loans tab, passes table refreshes on to it once it exists, and updates the net worth
 * display when the tab signals changed loans.
 */
#include "modules/investments/widgets/loan_policy_extensions.h"

#include "modules/investments/widgets/loans_tab.h"

namespace kestrova::investments {

QWidget* LoanPageExtensions::build_loan_tab(InvestmentTrackerWidget& page)
{
    loans_tab_ = new LoansTab(page);
    // The tab is also the context object, so the connection ends with it; this object must live as
    // long as the connection does.
    QObject::connect(loans_tab_, &LoansTab::loans_changed, loans_tab_, [this] { update_net_worth_display(); });
    return loans_tab_;
}

void LoanPageExtensions::fill_loan_table()
{
    if (loans_tab_)
        loans_tab_->refresh_loan_table();
}

} // namespace kestrova::investments

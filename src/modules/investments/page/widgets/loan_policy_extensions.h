/*
 * Supplies the policy and loan tabs of the investments page and hands the remaining extension
 * calls to an embedded placeholder. The build calls set the tab pointers that the fill calls and
 * accessors read, so a fill has an effect only after its build.
 */
#pragma once

#include "modules/investments/page/widgets/investment_page_extensions.h"
#include "modules/investments/loans/widgets/loans_tab.h"
#include "modules/investments/policies/widgets/policy_registers_tab.h"

#include <QPointer>

namespace kestrova::investments {

// The page's policy and loan tabs; the analysis tab stays with the placeholder
// unless this sits inside the holdings' extensions.
class LoanPageExtensions final : public InvestmentPageExtensions {
public:
    QWidget* build_policy_tab(InvestmentTrackerWidget& page) override;
    QWidget* build_loan_tab(InvestmentTrackerWidget& page) override;
    QWidget* build_analysis_tab(InvestmentTrackerWidget& page) override { return rest_.build_analysis_tab(page); }

    void fill_policy_tables() override;
    void fill_loan_table() override;
    void update_net_worth_display() override { rest_.update_net_worth_display(); }
    void create_portfolio_growth_snapshot(bool force) override { rest_.create_portfolio_growth_snapshot(force); }
    void create_initial_individual_growth() override { rest_.create_initial_individual_growth(); }
    void refresh_portfolio_analysis() override { rest_.refresh_portfolio_analysis(); }
    void open_investment_details(const MutualFundStock& holding) override { rest_.open_investment_details(holding); }

    LoansTab* loans_tab() const { return loans_tab_; }
    PolicyTrackingTab* policy_tab() const { return policy_tab_; }

private:
    // Held by value, so it lives as long as this object and the forwarding overrides need no null
    // check.
    PlaceholderPageExtensions rest_;
    // Guarded pointers, not owners: each turns null by itself when its tab is destroyed, so
    // callers of the accessors must allow for null.
    QPointer<LoansTab> loans_tab_;
    QPointer<PolicyTrackingTab> policy_tab_;
};

} // namespace kestrova::investments

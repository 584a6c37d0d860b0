#pragma once

// What the investment tabs share: the records the page holds for them, category dialogs, widget helpers. Uses
// the common models and the kit.

#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QStringList>

#include <vector>

// What the investment page's tabs share: the portfolio lists in memory (the
// page's working copies, each saved whole through the record store after a
// change), the store, the prompts, and the page's refreshes that a change in
// one tab calls for. The page holds it; the tabs see only this, not the page.
namespace kestrova::investments {

class PortfolioBook {
public:
    virtual ~PortfolioBook() = default;

    std::vector<AssetLiability> asset_liability_items;
    std::vector<InsurancePolicy> insurance_policies;
    std::vector<LICPolicy> lic_policies;
    std::vector<LoanDetails> loan_details;
    std::vector<MutualFundStock> mutual_funds_stocks;
    std::vector<MutualFundPurchaseHistory> mutual_fund_purchase_history;
    std::vector<TransactionHistory> transaction_history;
    std::vector<PortfolioSnapshot> portfolio_snapshots;
    std::vector<PortfolioGrowthSnapshot> portfolio_growth_snapshots;
    std::vector<IndividualInvestmentGrowth> individual_investment_growth;
    std::vector<AllocationSettings> allocation_settings;
    MonthlySavingsTarget monthly_savings_target;
    QStringList asset_liability_categories, policy_types, lic_policy_types, fund_categories,
        fund_subcategories;

    virtual InvestmentCSVManager& csv_manager() = 0;
    virtual UserPrompts& prompts() = 0;
    // The owned assets (held by their tab), which the net worth counts.
    virtual const std::vector<OwnedAsset>& owned_assets() const = 0;
    // The current resources (held by their tab): the money the user holds, which the net worth counts.
    virtual const std::vector<CurrentResource>& current_resources() const = 0;
    // The current balance of every loan, in loan order, from one read of the payments.
    virtual std::vector<double> loan_current_balances() = 0;

    virtual void refresh_mutual_funds_table() = 0;
    virtual void refresh_purchase_history_table() = 0;
    virtual void refresh_integrated_portfolio() = 0;
    virtual void on_monthly_savings_target_changed(const MonthlySavingsTarget& target) = 0;

protected:
    PortfolioBook() = default;
    PortfolioBook(const PortfolioBook&) = delete;
    PortfolioBook& operator=(const PortfolioBook&) = delete;
};

} // namespace kestrova::investments

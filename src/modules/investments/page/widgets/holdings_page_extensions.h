/*
 * Declares a page extension that divides its calls between a wrapped extension and its own
 * analysis tab. Policy and loan calls are passed straight on, while the analysis calls depend on
 * build_analysis_tab having been called first.
 */
#pragma once

#include "modules/investments/page/widgets/investment_page_extensions.h"

#include <QPointer>

#include <memory>

namespace kestrova::investments {

class PortfolioAnalysisTab;

// The analysis tab, the growth snapshots and the holding details dialog.
// The policy and loan tabs go to `others` (the placeholder until they exist).
class HoldingsPageExtensions final : public InvestmentPageExtensions {
public:
    explicit HoldingsPageExtensions(std::unique_ptr<InvestmentPageExtensions> others = {});
    ~HoldingsPageExtensions() override;

    QWidget* build_policy_tab(InvestmentTrackerWidget& page) override { return others_->build_policy_tab(page); }
    QWidget* build_loan_tab(InvestmentTrackerWidget& page) override { return others_->build_loan_tab(page); }
    QWidget* build_analysis_tab(InvestmentTrackerWidget& page) override;
    void fill_policy_tables() override { others_->fill_policy_tables(); }
    void fill_loan_table() override { others_->fill_loan_table(); }
    void update_net_worth_display() override;
    void create_portfolio_growth_snapshot(bool force) override;
    void create_initial_individual_growth() override;
    void refresh_portfolio_analysis() override;
    void open_investment_details(const MutualFundStock& holding) override;

    PortfolioAnalysisTab* analysis_tab() const;

private:
    std::unique_ptr<InvestmentPageExtensions> others_;
    // Becomes null by itself when Qt deletes the tab along with its parent, so the checks before
    // each use stay valid.
    QPointer<PortfolioAnalysisTab> tab_;
    // Not owned. Set by build_analysis_tab and used as the parent of the details dialog.
    InvestmentTrackerWidget* page_ = nullptr;
};

} // namespace kestrova::investments

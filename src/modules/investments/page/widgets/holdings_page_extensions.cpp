/*
 * Connects the investments page to its analysis tab and the holding details dialog.
 * build_analysis_tab creates the tab and remembers the page; the later update, snapshot and
 * refresh calls go to that tab and do nothing while there is none.
 */
#include "modules/investments/page/widgets/holdings_page_extensions.h"

#include "modules/investments/market/models/investment_market_services.h"
#include "modules/investments/market/widgets/investment_details_dialog.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"

namespace kestrova::investments {

// A null argument is replaced by the placeholder, so the calls forwarded through others_ need no
// null check.
HoldingsPageExtensions::HoldingsPageExtensions(std::unique_ptr<InvestmentPageExtensions> others)
    : others_(others ? std::move(others) : std::make_unique<PlaceholderPageExtensions>())
{
}

HoldingsPageExtensions::~HoldingsPageExtensions() = default;

PortfolioAnalysisTab* HoldingsPageExtensions::analysis_tab() const { return tab_; }

QWidget* HoldingsPageExtensions::build_analysis_tab(InvestmentTrackerWidget& page)
{
    page_ = &page;
    tab_ = new PortfolioAnalysisTab(page);
    return tab_;
}

void HoldingsPageExtensions::update_net_worth_display()
{
    if (tab_)
        tab_->update_net_worth_display();
}

void HoldingsPageExtensions::create_portfolio_growth_snapshot(bool force)
{
    if (tab_)
        tab_->create_portfolio_growth_snapshot(force);
}

void HoldingsPageExtensions::create_initial_individual_growth()
{
    if (tab_)
        tab_->create_individual_investment_growth_records();
}

void HoldingsPageExtensions::refresh_portfolio_analysis()
{
    if (!tab_)
        return;
    tab_->refresh_portfolio_analysis();
    tab_->refresh_transaction_history_table();
    tab_->refresh_portfolio_growth_table();
    tab_->refresh_portfolio_growth_chart();
}

void HoldingsPageExtensions::open_investment_details(const MutualFundStock& holding)
{
    // The dialog blocks in exec() until it is closed. Before build_analysis_tab has run, page_ is
    // null and the dialog has no parent.
    InvestmentDetailsDialog dialog(holding, investment_market_services(), page_);
    dialog.exec();
}

} // namespace kestrova::investments

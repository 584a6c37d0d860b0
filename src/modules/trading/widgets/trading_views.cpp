#include "modules/trading/widgets/trading_views.h"

#include "modules/trading/widgets/order_entry_view.h"
#include "modules/trading/widgets/order_views.h"
#include "modules/trading/widgets/trading_analytics_view.h"
#include "modules/trading/widgets/trading_dashboard_view.h"
#include "modules/trading/widgets/trading_market_view.h"
#include "modules/trading/widgets/trading_portfolio_view.h"

namespace kestrova::trading {

TradingFrames::TradingFrames(const TradingContext& context, const TradingDesk& desk)
    : dashboard_(new TradingDashboardView), portfolio_(new TradingPortfolioView),
      market_(new TradingMarketView(context))
{
    if (desk.client) {
        orders_ = new OrderViews(desk);
        TradingDesk entry_desk = desk;
        entry_desk.refresh_orders = [orders = orders_] { orders->refresh_orders_data(); };
        order_entry_ = new OrderEntryView(entry_desk);
        analytics_ = new TradingAnalyticsView(desk);
    }
}

void TradingFrames::update_profile_view(ZerodhaAPIClient* client) { dashboard_->update_user_profile_display(client); }

void TradingFrames::update_account_summary(const QJsonObject& margins) { dashboard_->update_account_summary(margins); }

void TradingFrames::fill_positions(const QList<Position>& positions) { portfolio_->update_positions_table(positions); }

void TradingFrames::fill_holdings(const AllHoldings& holdings) { portfolio_->update_combined_holdings_table(holdings); }

void TradingFrames::fill_stock_holdings(const QList<Holding>& holdings) { portfolio_->update_holdings_table(holdings); }

void TradingFrames::compute_portfolio_analytics(const QList<Position>& positions, const QList<Holding>& holdings)
{
    dashboard_->show_portfolio_figures(portfolio_->calculate_portfolio_analytics(positions, holdings));
}

void TradingFrames::refresh_market(bool whole_table) { market_->refresh_market(whole_table); }

void TradingFrames::fill_orders(const QList<Order>& orders)
{
    if (orders_)
        orders_->update_orders_table(orders);
}

void TradingFrames::refresh_order_history()
{
    if (orders_)
        orders_->apply_history_filters();
}

void TradingFrames::refresh_analytics()
{
    if (analytics_)
        analytics_->refresh_analytics_data(false);
}

void TradingFrames::set_counts(int positions, int holdings, int todays_orders)
{
    dashboard_->set_counts(positions, holdings, todays_orders);
}

void TradingFrames::clear_displays()
{
    portfolio_->clear_tables();
    dashboard_->clear();
}

} // namespace kestrova::trading

#pragma once

#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/trading_context.h"
#include "modules/trading/widgets/trading_desk.h"

#include <QJsonObject>
#include <QList>

namespace kestrova::trading {

class OrderEntryView;
class OrderViews;
class TradingAnalyticsView;
class TradingDashboardView;
class TradingMarketView;
class TradingPortfolioView;

// What the refresh and the tick ask of the page's tabs.
class TradingViews {
public:
    virtual ~TradingViews() = default;
    virtual void update_profile_view(ZerodhaAPIClient* client) = 0;
    virtual void update_account_summary(const QJsonObject& margins) = 0;
    virtual void fill_positions(const QList<Position>& positions) = 0;
    virtual void fill_holdings(const AllHoldings& holdings) = 0;
    virtual void fill_stock_holdings(const QList<Holding>& holdings) = 0;
    virtual void compute_portfolio_analytics(const QList<Position>& positions, const QList<Holding>& holdings) = 0;
    virtual void fill_orders(const QList<Order>& orders) = 0;
    virtual void refresh_order_history() = 0;
    // The watchlist and the market indices, quoted in one request;
    // `whole_table` rebuilds the watchlist table, else only its quotes change.
    // `while_out` is held until the calls a refresh started are over, however they end.
    virtual void refresh_market(bool whole_table, std::shared_ptr<void> while_out = {}) = 0;
    virtual void refresh_analytics(std::shared_ptr<void> while_out = {}) = 0; // ends with its message box
    virtual void set_counts(int positions, int holdings, int todays_orders) = 0;
    virtual void clear_displays() = 0;
};

// The page's tabs, one member each; the interface calls go to the tab that
// shows them.
class TradingFrames final : public TradingViews {
public:
    // With a desk (the page's client, prompts and clock) the order, order
    // entry and analytics tabs exist too.
    explicit TradingFrames(const TradingContext& context, const TradingDesk& desk = {});

    enum class Tab { Portfolio, Market, Orders, OrderEntry, Analytics };
    // The page's tab for each view, built without a parent (the page's tab
    // widget owns it once added); null for the desk's tabs without a desk.
    // A view is made when its tab is first shown or the view is first asked
    // for, so the page costs little at start-up.
    QWidget* tab(Tab which) const;

    TradingDashboardView* dashboard() const { return dashboard_; }
    TradingPortfolioView* portfolio();
    TradingMarketView* market();
    OrderViews* orders();           // null without a desk
    OrderEntryView* order_entry();  // null without a desk
    TradingAnalyticsView* analytics(); // null without a desk

    void update_profile_view(ZerodhaAPIClient* client) override;
    void update_account_summary(const QJsonObject& margins) override;
    void fill_positions(const QList<Position>& positions) override;
    void fill_holdings(const AllHoldings& holdings) override;
    void fill_stock_holdings(const QList<Holding>& holdings) override;
    void compute_portfolio_analytics(const QList<Position>& positions, const QList<Holding>& holdings) override;
    void fill_orders(const QList<Order>& orders) override;
    void refresh_order_history() override;
    void refresh_market(bool whole_table, std::shared_ptr<void> while_out = {}) override;
    void refresh_analytics(std::shared_ptr<void> while_out = {}) override;
    void set_counts(int positions, int holdings, int todays_orders) override;
    void clear_displays() override;

private:
    TradingContext context_;
    TradingDesk desk_;
    QWidget* tabs_[5] = {};
    TradingDashboardView* dashboard_ = nullptr;
    TradingPortfolioView* portfolio_ = nullptr;
    TradingMarketView* market_ = nullptr;
    OrderViews* orders_ = nullptr;
    OrderEntryView* order_entry_ = nullptr;
    TradingAnalyticsView* analytics_ = nullptr;
};

} // namespace kestrova::trading

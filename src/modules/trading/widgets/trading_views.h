#pragma once

#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/trading_desk.h"

#include <QJsonObject>
#include <QList>

class QLabel;
class QTableWidget;
class QWidget;

namespace kestrova::trading {

class OrderEntryView;
class OrderViews;
class TradingAnalyticsView;

// What the refresh and the tick ask of the page's tabs. The dashboard,
// portfolio, order, market and analytics tabs implement it; the frames below
// show the dashboard figures and the two portfolio tables.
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
    virtual void refresh_watchlist() = 0;
    virtual void refresh_market_overview() = 0;
    virtual void refresh_analytics() = 0; // ends with its message box
    virtual void set_counts(int positions, int holdings, int todays_orders) = 0;
    virtual void clear_displays() = 0;
};

// The tabs' frames: a dashboard with the account figures and counts, and a
// portfolio tab with the positions and holdings tables.
class TradingFrames final : public TradingViews {
public:
    // With a desk (the page's client, prompts and clock) the order, order
    // entry and analytics tabs are built too.
    explicit TradingFrames(const TradingDesk& desk = {});
    QWidget* take_dashboard();
    QWidget* take_portfolio();
    OrderViews* orders() const { return orders_; }
    OrderEntryView* order_entry() const { return order_entry_; }
    TradingAnalyticsView* analytics() const { return analytics_; }

    void update_profile_view(ZerodhaAPIClient* client) override;
    void update_account_summary(const QJsonObject& margins) override;
    void fill_positions(const QList<Position>& positions) override;
    void fill_holdings(const AllHoldings& holdings) override;
    void fill_stock_holdings(const QList<Holding>& holdings) override;
    void compute_portfolio_analytics(const QList<Position>&, const QList<Holding>&) override {}
    void fill_orders(const QList<Order>& orders) override;
    void refresh_order_history() override;
    void refresh_watchlist() override {}
    void refresh_market_overview() override {}
    void refresh_analytics() override;
    void set_counts(int positions, int holdings, int todays_orders) override;
    void clear_displays() override;

    QLabel* equity = nullptr;
    QLabel* commodity = nullptr;
    QLabel* total_available = nullptr;
    QLabel* active_positions = nullptr;
    QLabel* holdings_count = nullptr;
    QLabel* todays_orders = nullptr;
    QLabel* profile = nullptr;
    QTableWidget* positions_table = nullptr;
    QTableWidget* holdings_table = nullptr;

private:
    QWidget* dashboard_ = nullptr;
    QWidget* portfolio_ = nullptr;
    OrderViews* orders_ = nullptr;
    OrderEntryView* order_entry_ = nullptr;
    TradingAnalyticsView* analytics_ = nullptr;
};

} // namespace kestrova::trading

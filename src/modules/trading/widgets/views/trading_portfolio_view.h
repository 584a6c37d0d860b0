/*
 * Declares the widget that shows positions, holdings and the analytics drawn from them. The
 * constructor creates every label and table, and the public update methods then refill them from
 * lists passed in; the widget keeps no copy of those lists. Table contents and analytics are
 * refreshed by separate calls, so new data needs both. The pointers don't own their widgets, which
 * live and die with the Qt parent tree.
 */
#pragma once

#include "modules/trading/models/portfolio_analytics.h"
#include "modules/trading/widgets/views/trading_table_model.h"

#include <QWidget>

class QLabel;
class QTabWidget;

namespace kestrova::trading {

// The "Portfolio" tab: its analytics, the positions and holdings tables, and
// the allocation, risk and performance figures computed from them.
class TradingPortfolioView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingPortfolioView)
public:
    explicit TradingPortfolioView(QWidget* parent = nullptr);

    void update_positions_table(const QList<Position>& positions);
    // Switches the shared holdings table to the combined columns; update_holdings_table() switches
    // it back.
    void update_combined_holdings_table(const AllHoldings& holdings);
    void update_holdings_table(const QList<Holding>& holdings); // the stock layout
    // Shows the figures here and returns them for the dashboard.
    PortfolioFigures calculate_portfolio_analytics(const QList<Position>& positions, const QList<Holding>& holdings);
    void clear_tables();

    // The column order of each layout, which the matching update method must follow cell by cell.
    static const QStringList& position_headers();
    static const QStringList& stock_holding_headers();
    static const QStringList& combined_holding_headers();

    QTabWidget* inner_tabs = nullptr;
    // Portfolio Analytics
    QLabel* total_value = nullptr;
    QLabel* total_invested = nullptr;
    QLabel* total_pnl = nullptr;
    QLabel* total_pnl_percent = nullptr;
    QLabel* best_performer = nullptr;
    QLabel* worst_performer = nullptr;
    // Positions and Holdings
    QLabel* positions_total_pnl = nullptr;
    QLabel* positions_day_pnl = nullptr;
    QLabel* open_positions = nullptr;
    // Sortable, so a row of the view may differ from the row in the model; current_source_row()
    // maps between them.
    TradingTable positions;
    QLabel* holdings_total_value = nullptr;
    QLabel* holdings_total_pnl = nullptr;
    QLabel* holdings_count = nullptr;
    // One table for two layouts, so its column count depends on the last update.
    TradingTable holdings;
    // Asset Allocation
    QLabel* equity_share = nullptr;
    QLabel* debt_share = nullptr;
    QLabel* commodity_share = nullptr;
    QLabel* cash_share = nullptr;
    TradingTable sectors;
    // Risk Analysis
    QLabel* beta = nullptr;
    QLabel* volatility = nullptr;
    QLabel* sharpe = nullptr;
    QLabel* max_drawdown = nullptr;
    QLabel* value_at_risk = nullptr;
    QLabel* concentration_risk = nullptr;
    TradingTable concentration;
    // Performance
    QLabel* total_return = nullptr;
    QLabel* annualized_return = nullptr;
    QLabel* ytd_return = nullptr;
    QLabel* monthly_return = nullptr;
    QLabel* weekly_return = nullptr;
    QLabel* daily_return = nullptr;
    TradingTable gainers;
    TradingTable losers;

private:
    QWidget* build_positions_tab();
    QWidget* build_holdings_tab();
    QWidget* build_allocation_tab();
    QWidget* build_risk_tab();
    QWidget* build_performance_tab();

    // These six run from calculate_portfolio_analytics() and show figures without returning them.
    void update_asset_allocation(const QList<Holding>& holdings);
    void update_sector_allocation(const QList<Holding>& holdings);
    void update_risk_metrics(const QList<Holding>& holdings);
    void update_performance_metrics(const QList<Position>& positions, const QList<Holding>& holdings);
    void update_concentration_analysis(const QList<Holding>& holdings);
    void update_gainers_losers(const QList<Holding>& holdings);
};

} // namespace kestrova::trading

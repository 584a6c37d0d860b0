#pragma once

#include "modules/trading/models/trading_records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace kestrova::trading {

// The broker reports no P&L per order, so the analytics estimate one with a
// fixed rule: a sell gains 1 % of its value, any other side loses 0.5 %, and
// charges take 0.1 %.
struct OrderEstimate {
    double price = 0;     // average price, else the order price
    qint64 quantity = 0;  // filled quantity, else the order quantity
    double value = 0;
    double pnl = 0;
    double charges = 0;
    double net = 0;
};
OrderEstimate estimate_order(const Order& order);

struct AnalyticsPeriod {
    QString label;
    std::optional<int> days; // none for "All Time"
};
const QList<AnalyticsPeriod>& analytics_periods();
std::optional<QDateTime> period_cutoff(const std::optional<int>& days, const QDateTime& now);

QList<Order> filter_orders_by_period(const QList<Order>& orders, const std::optional<QDateTime>& cutoff);
// A trade's `fill_timestamp`: ISO 8601 when it holds a "T" (a "Z" meaning
// UTC), else "%Y-%m-%d %H:%M:%S" local; invalid when absent or unreadable.
QDateTime trade_fill_time(const QJsonObject& trade);
// Trades without a readable fill time stay.
QJsonArray filter_trades_by_period(const QJsonArray& trades, const std::optional<QDateTime>& cutoff);
QList<Order> completed_orders(const QList<Order>& orders);

struct DashboardFigures {
    int total_trades = 0, winning = 0, losing = 0;
    double win_rate = 0, total_pnl = 0, profit_factor = 0;
    double avg_profit = 0, avg_loss = 0, sharpe = 0;
    double largest_win = 0, largest_loss = 0, max_drawdown = 0;
};
// From the period's completed orders and its number of trades; all zero without trades.
DashboardFigures dashboard_figures(const QList<Order>& completed, int trades_in_period);

struct DailyPnl {
    QString date; // yyyy-MM-dd
    int trades = 0;
    double gross = 0, charges = 0, net = 0, cumulative = 0;
};
QList<DailyPnl> daily_pnl(const QList<Order>& completed); // newest day first

struct PnlShare {
    QString key;
    int trades = 0;
    double pnl = 0, percentage = 0;
};
QList<PnlShare> pnl_by(const QList<Order>& completed, const std::function<QString(const Order&)>& key);

struct AnalyticsFilter {
    QString status = QStringLiteral("All");
    QString symbol;
    QString product = QStringLiteral("All");
    QString exchange = QStringLiteral("All");
    double min_pnl = -999999;
    double max_pnl = 999999;
};
// The P&L bounds test the estimated P&L the trade history shows.
QList<Order> apply_analytics_filters_to_orders(const QList<Order>& orders, const AnalyticsFilter& filter,
                                               const std::optional<QDateTime>& cutoff);

struct MonthlyPerformance {
    QString month; // yyyy-MM
    int trades = 0;
    double win_rate = 0, gross = 0, charges = 0, net = 0, best = 0, worst = 0;
};
QList<MonthlyPerformance> monthly_performance(const QList<Order>& completed); // newest first

struct SymbolPerformance {
    QString symbol;
    int trades = 0;
    double win_rate = 0, total = 0, average = 0, best = 0, worst = 0;
    qint64 volume = 0;
    double turnover = 0;
};
QList<SymbolPerformance> symbol_performance(const QList<Order>& completed); // highest total first

struct PositionRisk {
    QString symbol;
    double value = 0, contribution = 0, volatility = 0, var = 0;
};
struct RiskFigures {
    bool has_value = false;            // false: the holdings are worth 0 and nothing changes
    std::optional<double> volatility;  // percent, from two P&L values on
    std::optional<double> value_at_risk;
    QList<PositionRisk> positions;
};
RiskFigures risk_figures(const QList<Holding>& holdings);

// The exported report; keys in their fixed order.
nlohmann::ordered_json analytics_report(const QList<Order>& orders, const QDateTime& now);

} // namespace kestrova::trading

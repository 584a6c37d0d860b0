#pragma once

#include "modules/trading/models/trading_records.h"
#include "modules/trading/models/zerodha_api_client.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova::trading {

// Figures the portfolio and dashboard tabs compute from the broker's records.
// Nothing here is stored; every function reads its inputs only.

// pnl / (|quantity| × average price) × 100, so a short position gains when
// the price falls; 0 without a price or a quantity.
double position_pnl_percent(const Position& position);

struct PositionsSummary {
    double total_pnl = 0;
    double day_pnl = 0;
    int open_positions = 0; // quantity not 0
};
PositionsSummary summarise_positions(const QList<Position>& positions);

// P&L over the amount invested × 100; 0 when nothing was invested.
double pnl_percent(double pnl, double quantity, double average_price);

// Day change over the price before the change × 100; 0 when that is not above 0.
double day_change_percent(double day_change, double last_price);

// One row of the combined holdings table: stocks first, then funds.
struct CombinedHoldingRow {
    QString type; // "Stock/ETF" or "Mutual Fund"
    QString symbol;
    QString name;
    double quantity = 0;
    double average_price = 0;
    double last_price = 0;
    double pnl = 0;
    double day_change = 0;
};
QList<CombinedHoldingRow> combined_holding_rows(const AllHoldings& holdings);

// A name longer than 40 characters cut to 37 and "...".
QString shortened_name(const QString& name);

struct Performer {
    QString symbol;
    double pnl_percent = 0;
};

struct PortfolioFigures {
    double positions_pnl = 0;
    double day_pnl = 0;
    double portfolio_value = 0;
    double invested = 0;
    double holdings_pnl = 0;
    double total_pnl = 0;
    double total_pnl_percent = 0;
    std::optional<Performer> best;
    std::optional<Performer> worst;
    // Day P&L over the value before today's move; absent when it cannot be told.
    std::optional<double> day_change_percent;
};
PortfolioFigures portfolio_figures(const QList<Position>& positions, const QList<Holding>& holdings);

// "TCS (+12.5%)" and "TCS (-3.2%)".
QString best_performer_text(const Performer& best);
QString worst_performer_text(const Performer& worst);

enum class AssetClass { Equity, Debt, Commodity };
AssetClass asset_class_of(const QString& symbol);

struct AssetShares {
    double equity = 0;
    double debt = 0;
    double commodity = 0;
    double cash = 0;
};
// Absent when the holdings are worth nothing.
std::optional<AssetShares> asset_allocation(const QList<Holding>& holdings);

// The first sector key contained in the upper-cased symbol, else "Others".
QString sector_of(const QString& symbol);

struct SectorRow {
    QString sector;
    double value = 0;
    double share = 0; // % of the total value
    double pnl = 0;
};
// Largest value first.
QList<SectorRow> sector_allocation(const QList<Holding>& holdings);

struct PortfolioRisk {
    double concentration = 0; // the five largest holdings' share of the value
    QString level;            // "High", "Medium" or "Low"
    std::optional<double> volatility;
};
// Absent when the holdings are worth nothing.
std::optional<PortfolioRisk> risk_metrics(const QList<Holding>& holdings);

struct PerformanceFigures {
    std::optional<double> total_return;
    std::optional<double> daily_return;
};
PerformanceFigures performance_metrics(const QList<Position>& positions, const QList<Holding>& holdings);

struct ConcentrationRow {
    QString symbol;
    double value = 0;
    double share = 0;
};
// Largest value first, at most ten.
QList<ConcentrationRow> concentration_rows(const QList<Holding>& holdings);

struct MoverRow {
    QString symbol;
    double pnl = 0;
    double pnl_percent = 0;
};
struct GainersLosers {
    QList<MoverRow> gainers; // the five best, best first
    QList<MoverRow> losers;  // the five worst, worst first; empty below five holdings
};
GainersLosers gainers_and_losers(const QList<Holding>& holdings);

// "+1.25" / "-1.25": the sign always shown.
QString signed_fixed(double value, int decimals);

} // namespace kestrova::trading

/*
 * Computes value, profit, allocation and risk figures from lists of holdings and positions,
 * without keeping state. Most holding figures rest on two products, quantity times last price and
 * quantity times average price. The ranking of movers and the best and worst performers share
 * priced_holdings, while risk and concentration share one ordering by value. performance_metrics
 * builds on portfolio_figures, so both show the same daily figure.
 */
#include "modules/trading/models/portfolio_analytics.h"

#include "core/base/number_format.h"
#include "modules/trading/models/trading_analytics.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// The quantity is converted first, so the product is computed in floating point and cannot
// overflow an integer.
double value_of(const Holding& h) { return double(h.quantity) * h.last_price; }
double invested_of(const Holding& h) { return double(h.quantity) * h.average_price; }

double total_value(const QList<Holding>& holdings)
{
    double total = 0;
    for (const Holding& h : holdings)
        total += value_of(h);
    return total;
}

// The match is case-sensitive and finds a key anywhere in the text, so callers upper-case the
// symbol first.
bool contains_any(const QString& text, std::initializer_list<const char*> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](const char* key) { return text.contains(QLatin1StringView(key)); });
}

// The holdings with money in them, each with its P&L %, in list order.
QList<MoverRow> priced_holdings(const QList<Holding>& holdings)
{
    QList<MoverRow> rows;
    // Skipping holdings with nothing invested also keeps the division below from having a zero
    // divisor.
    for (const Holding& h : holdings)
        if (invested_of(h) > 0)
            rows.append({h.tradingsymbol, h.pnl, h.pnl / invested_of(h) * 100});
    return rows;
}

// An initializer_list does not own its elements. They stay valid here because the table rows are
// initialised in place at namespace scope.
struct SectorKeys {
    const char* sector;
    std::initializer_list<const char*> keys;
};

// Rows are tried from top to bottom and keys match as substrings, so a new short key can capture
// symbols that belong to a later row.
const SectorKeys sector_table[] = {
    {"Energy", {"RELIANCE", "ONGC", "BPCL", "IOC"}},
    {"IT", {"TCS", "INFY", "WIPRO", "HCLTECH", "TECHM"}},
    {"Banking", {"HDFCBANK", "ICICIBANK", "SBIN", "AXISBANK"}},
    {"FMCG", {"ITC", "HINDUNILVR", "NESTLEIND", "BRITANNIA"}},
    {"Financial Services", {"BAJFINANCE", "HDFCLIFE"}},
    {"Auto", {"MARUTI", "TATAMOTORS", "M&M", "BAJAJ-AUTO"}},
    {"Pharma", {"SUNPHARMA", "DRREDDY", "CIPLA", "DIVISLAB"}},
};

// Sorts its own copy, so the caller's list keeps its order. Equal values stay in list order.
QList<Holding> by_value_descending(QList<Holding> holdings)
{
    std::stable_sort(holdings.begin(), holdings.end(),
                     [](const Holding& a, const Holding& b) { return value_of(a) > value_of(b); });
    return holdings;
}

} // namespace

// A short of 10 at an average price of 100 with a P&L of 50 gives 50 / 1000 × 100 = 5.
double position_pnl_percent(const Position& p)
{
    if (p.average_price > 0 && p.quantity != 0)
        return p.pnl / (double(std::llabs(p.quantity)) * p.average_price) * 100;
    return 0;
}

PositionsSummary summarise_positions(const QList<Position>& positions)
{
    PositionsSummary s;
    for (const Position& p : positions) {
        s.total_pnl += p.pnl;
        s.day_pnl += p.m2m;
        // The comparison adds 1 or 0, so closed positions still count towards both P&L sums but
        // not here.
        s.open_positions += p.quantity != 0;
    }
    return s;
}

double pnl_percent(double pnl, double quantity, double average_price)
{
    const double invested = quantity * average_price;
    return invested > 0 ? pnl / invested * 100 : 0;
}

double day_change_percent(double day_change, double last_price)
{
    // With a last price of 105 and a change of 5, the earlier price is 100 and the result is 5%.
    const double before = last_price - day_change;
    return before > 0 ? day_change / before * 100 : 0;
}

QList<CombinedHoldingRow> combined_holding_rows(const AllHoldings& all)
{
    QList<CombinedHoldingRow> rows;
    rows.reserve(all.regular_holdings.size() + all.mutual_fund_holdings.size());
    for (const Holding& h : all.regular_holdings)
        rows.append({u"Stock/ETF"_s, h.tradingsymbol, h.tradingsymbol, double(h.quantity), h.average_price,
                     h.last_price, h.pnl, h.day_change});
    // Funds carry their fund name beside the symbol and get a day change of 0.
    for (const MutualFundHolding& m : all.mutual_fund_holdings)
        rows.append({u"Mutual Fund"_s, m.tradingsymbol, m.fund, m.quantity, m.average_price, m.last_price, m.pnl, 0});
    return rows;
}

QString shortened_name(const QString& name)
{
    // 37 characters plus three dots make exactly 40, so a shortened name is never longer than one
    // left whole.
    return name.size() > 40 ? name.left(37) + u"..."_s : name;
}

PortfolioFigures portfolio_figures(const QList<Position>& positions, const QList<Holding>& holdings)
{
    PortfolioFigures f;
    for (const Position& p : positions) {
        f.positions_pnl += p.pnl;
        f.day_pnl += p.m2m;
    }
    for (const Holding& h : holdings) {
        f.portfolio_value += value_of(h);
        f.invested += invested_of(h);
        f.holdings_pnl += h.pnl;
    }
    f.total_pnl = f.holdings_pnl + f.positions_pnl;
    f.total_pnl_percent = f.invested > 0 ? f.total_pnl / f.invested * 100 : 0;
    // Strict comparisons keep the earlier holding on a tie. A single priced holding becomes both
    // best and worst, and with none both stay empty.
    for (const MoverRow& row : priced_holdings(holdings)) {
        if (!f.best || row.pnl_percent > f.best->pnl_percent)
            f.best = Performer{row.symbol, row.pnl_percent};
        if (!f.worst || row.pnl_percent < f.worst->pnl_percent)
            f.worst = Performer{row.symbol, row.pnl_percent};
    }
    // A value of 10,200 after a day P&L of 200 started at 10,000, which gives 2%. The second
    // condition prevents a division by zero.
    if (f.portfolio_value > 0 && f.portfolio_value != f.day_pnl)
        f.day_change_percent = f.day_pnl / (f.portfolio_value - f.day_pnl) * 100;
    return f;
}

QString best_performer_text(const Performer& best)
{
    return best.symbol + u" ("_s + signed_fixed(best.pnl_percent, 1) + u"%)"_s;
}

QString worst_performer_text(const Performer& worst)
{
    return worst.symbol + u" ("_s + format_fixed(worst.pnl_percent, 1) + u"%)"_s;
}

AssetClass asset_class_of(const QString& symbol)
{
    // Commodity keys are tested before debt keys, so a symbol containing both "GOLD" and "BOND"
    // counts as a commodity. Whatever matches neither group is equity.
    const QString upper = symbol.toUpper();
    if (contains_any(upper, {"GOLD", "SILVER", "CRUDE", "COPPER"}))
        return AssetClass::Commodity;
    if (contains_any(upper, {"BOND", "GILT", "LIQUID", "DEBT"}))
        return AssetClass::Debt;
    return AssetClass::Equity;
}

std::optional<AssetShares> asset_allocation(const QList<Holding>& holdings)
{
    const double total = total_value(holdings);
    if (total == 0)
        return std::nullopt;
    double equity = 0, debt = 0, commodity = 0;
    for (const Holding& h : holdings) {
        switch (asset_class_of(h.tradingsymbol)) {
        case AssetClass::Commodity: commodity += value_of(h); break;
        case AssetClass::Debt: debt += value_of(h); break;
        case AssetClass::Equity: equity += value_of(h); break;
        }
    }
    AssetShares s{equity / total * 100, debt / total * 100, commodity / total * 100, 0};
    // The lower bound keeps a rounding excess in the three shares from appearing as negative cash.
    s.cash = std::max(0.0, 100 - s.equity - s.debt - s.commodity);
    return s;
}

QString sector_of(const QString& symbol)
{
    const QString upper = symbol.toUpper();
    for (const SectorKeys& row : sector_table)
        if (contains_any(upper, row.keys))
            return QString::fromLatin1(row.sector);
    return u"Others"_s;
}

QList<SectorRow> sector_allocation(const QList<Holding>& holdings)
{
    QList<SectorRow> rows; // in order of first appearance, so equal values keep it
    // Maps a sector to its position in rows. The positions hold only until the sort below, so all
    // sums must be finished before it.
    QHash<QString, qsizetype> index;
    for (const Holding& h : holdings) {
        const QString sector = sector_of(h.tradingsymbol);
        auto it = index.constFind(sector);
        if (it == index.cend()) {
            it = index.insert(sector, rows.size());
            rows.append({sector, 0, 0, 0});
        }
        rows[*it].value += value_of(h);
        rows[*it].pnl += h.pnl;
    }
    const double total = total_value(holdings);
    for (SectorRow& r : rows)
        r.share = total > 0 ? r.value / total * 100 : 0;
    std::stable_sort(rows.begin(), rows.end(), [](const SectorRow& a, const SectorRow& b) { return a.value > b.value; });
    return rows;
}

std::optional<PortfolioRisk> risk_metrics(const QList<Holding>& holdings)
{
    const double total = total_value(holdings);
    if (total == 0)
        return std::nullopt;
    PortfolioRisk r;
    const QList<Holding> sorted = by_value_descending(holdings);
    double top = 0;
    // With five holdings or fewer the sum covers them all and the concentration is 100%. Ten equal
    // holdings give 50%, which is "Medium"; exactly 60 is still "Medium" and exactly 40 is "Low".
    for (qsizetype i = 0; i < std::min<qsizetype>(5, sorted.size()); ++i)
        top += value_of(sorted.at(i));
    r.concentration = top / total * 100;
    r.level = r.concentration > 60 ? u"High"_s : r.concentration > 40 ? u"Medium"_s : u"Low"_s;

    // The same volatility as the analytics tab's risk figures.
    r.volatility = risk_figures(holdings).volatility;
    return r;
}

PerformanceFigures performance_metrics(const QList<Position>& positions, const QList<Holding>& holdings)
{
    const PortfolioFigures f = portfolio_figures(positions, holdings);
    PerformanceFigures p;
    // Uses the holdings' P&L alone, unlike total_pnl_percent, which also includes positions. With
    // nothing invested the return stays absent rather than 0.
    if (f.invested > 0)
        p.total_return = f.holdings_pnl / f.invested * 100;
    p.daily_return = f.day_change_percent;
    return p;
}

QList<ConcentrationRow> concentration_rows(const QList<Holding>& holdings)
{
    const double total = total_value(holdings);
    QList<ConcentrationRow> rows;
    for (const Holding& h : by_value_descending(holdings)) {
        if (rows.size() == 10)
            break;
        // The share is taken of all holdings, not of the ten listed, so the column can add up to
        // less than 100.
        rows.append({h.tradingsymbol, value_of(h), total > 0 ? value_of(h) / total * 100 : 0});
    }
    return rows;
}

GainersLosers gainers_and_losers(const QList<Holding>& holdings)
{
    QList<MoverRow> rows = priced_holdings(holdings);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MoverRow& a, const MoverRow& b) { return a.pnl_percent > b.pnl_percent; });
    GainersLosers g;
    g.gainers = rows.mid(0, 5);
    // Walks back from the end to put the worst first. With seven rows the losers are rows 6 down
    // to 2, so rows 2 to 4 are also among the gainers. The size check keeps the index from going
    // below 0.
    if (rows.size() >= 5)
        for (qsizetype i = rows.size() - 1; i >= rows.size() - 5; --i)
            g.losers.append(rows.at(i));
    return g;
}

QString signed_fixed(double value, int decimals)
{
    // The sign is judged on the formatted text, so a plain zero is shown with a plus.
    const QString text = format_fixed(value, decimals);
    return text.startsWith(u'-') ? text : u"+"_s + text;
}

} // namespace kestrova::trading

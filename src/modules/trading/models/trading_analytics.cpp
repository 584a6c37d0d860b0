/*
 * Turns order, trade and holding lists into the figures of the trading analytics. Callers narrow
 * the lists by period, status or filter first, then pass them to the functions that total them for
 * the dashboard or by day, month, symbol or a chosen key. Order profit and charges come from
 * estimate_order throughout, so a change to its rule moves all of these results together. Holdings
 * are different: risk_figures uses the P&L they carry. The functions keep no state between calls
 * and leave their inputs unchanged.
 */
#include "modules/trading/models/trading_analytics.h"

#include "core/base/number_format.h"
#include "modules/trading/models/order_book.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

double mean(const QList<double>& values)
{
    // An empty list gives 0 instead of dividing by zero.
    return values.isEmpty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double sample_deviation(const QList<double>& values)
{
    // The divisor below is the count minus one, so a single value would divide by zero. For 2 and
    // 4 the mean is 3, the squares add up to 2, and the result is the root of 2 / 1, about 1.41.
    if (values.size() < 2)
        return 0;
    const double m = mean(values);
    double sum = 0;
    for (double v : values)
        sum += (v - m) * (v - m);
    return std::sqrt(sum / double(values.size() - 1));
}

// Groups in order of first appearance.
template <typename Key>
QList<QPair<Key, QList<Order>>> group_orders(const QList<Order>& orders, const std::function<Key(const Order&)>& key)
{
    QList<QPair<Key, QList<Order>>> groups;
    // Maps each key to its position in the list. The list holds the order of appearance, which a
    // hash alone would lose; positions stay valid while groups are appended, unlike references
    // into the list.
    QHash<Key, qsizetype> index;
    for (const Order& o : orders) {
        const Key k = key(o);
        auto it = index.constFind(k);
        if (it == index.cend()) {
            it = index.insert(k, groups.size());
            groups.append({k, {}});
        }
        groups[*it].second.append(o);
    }
    return groups;
}

QString local_text(const QDateTime& at, const QString& format)
{
    return format_local(at, format);
}

} // namespace

OrderEstimate estimate_order(const Order& order)
{
    OrderEstimate e;
    // Zero stands for a missing average price or fill, so an unfilled order is estimated from what
    // was asked for. A sell of 10 at 100 has value 1000, P&L 10, charges 1 and net 9; a buy of the
    // same size has P&L -5 and net -6.
    e.price = order.average_price != 0 ? order.average_price : order.price;
    e.quantity = order.filled_quantity != 0 ? order.filled_quantity : order.quantity;
    e.value = e.price * double(e.quantity);
    e.pnl = order.transaction_type == "SELL"_L1 ? e.value * 0.01 : -(e.value * 0.005);
    e.charges = e.value * 0.001;
    e.net = e.pnl - e.charges;
    return e;
}

const QList<AnalyticsPeriod>& analytics_periods()
{
    static const QList<AnalyticsPeriod> periods{{u"Last 7 Days"_s, 7},
                                                {u"Last 30 Days"_s, 30},
                                                {u"Last 90 Days"_s, 90},
                                                {u"Last 1 Year"_s, 365},
                                                {u"All Time"_s, std::nullopt}};
    return periods;
}

std::optional<QDateTime> period_cutoff(const std::optional<int>& days, const QDateTime& now)
{
    if (!days)
        return std::nullopt;
    // The cut-off keeps the time of day, so seven days back from 15:00 starts at 15:00 and not at
    // midnight.
    return now.addDays(-*days);
}

QList<Order> filter_orders_by_period(const QList<Order>& orders, const std::optional<QDateTime>& cutoff)
{
    if (!cutoff)
        return orders;
    // The cut-off's instant once: comparing two local times converts both each time.
    const qint64 from = cutoff->toMSecsSinceEpoch();
    QList<Order> out;
    // An order exactly at the cut-off stays. One without a valid timestamp is dropped here, yet
    // kept when there is no cut-off.
    for (const Order& o : orders)
        if (o.order_timestamp.isValid() && o.order_timestamp.toMSecsSinceEpoch() >= from)
            out.append(o);
    return out;
}

QDateTime trade_fill_time(const QJsonObject& trade)
{
    const QString text = trade.value("fill_timestamp"_L1).toString().trimmed();
    if (text.isEmpty())
        return {};
    if (text.contains(u'T'))
        return parse_broker_timestamp(text);
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

QJsonArray filter_trades_by_period(const QJsonArray& trades, const std::optional<QDateTime>& cutoff)
{
    if (!cutoff)
        return trades;
    const qint64 from = cutoff->toMSecsSinceEpoch();
    QJsonArray out;
    for (const QJsonValue& t : trades) {
        const QDateTime at = trade_fill_time(t.toObject());
        // Validity is tested first so that an unreadable time keeps its trade instead of being
        // compared with the cut-off.
        if (!at.isValid() || at.toMSecsSinceEpoch() >= from)
            out.append(t);
    }
    return out;
}

QList<Order> completed_orders(const QList<Order>& orders)
{
    QList<Order> out;
    for (const Order& o : orders)
        if (o.status == "COMPLETE"_L1)
            out.append(o);
    return out;
}

DashboardFigures dashboard_figures(const QList<Order>& completed, int trades_in_period)
{
    DashboardFigures f;
    // Without trades the zeros are returned even if there are completed orders; this also keeps
    // the win rate from dividing by zero.
    if (trades_in_period <= 0)
        return f;
    f.total_trades = trades_in_period;
    QList<double> pnl, wins, losses;
    for (const Order& o : completed) {
        const double p = estimate_order(o).pnl;
        pnl.append(p);
        // An estimate of exactly 0 is neither a win nor a loss, but it still enters the total and
        // the deviation.
        if (p > 0)
            wins.append(p);
        else if (p < 0)
            losses.append(p);
    }
    f.winning = int(wins.size());
    f.losing = int(losses.size());
    // Wins are counted from the orders, but the divisor is the trade count passed in: 3 winning
    // orders over 5 trades give 60.
    f.win_rate = 100.0 * f.winning / f.total_trades;
    f.total_pnl = std::accumulate(pnl.begin(), pnl.end(), 0.0);
    f.avg_profit = mean(wins);
    f.avg_loss = mean(losses);
    // max_element and min_element return the end iterator on an empty list, which must not be
    // dereferenced.
    if (!pnl.isEmpty()) {
        f.largest_win = *std::max_element(pnl.begin(), pnl.end());
        f.largest_loss = *std::min_element(pnl.begin(), pnl.end());
        const double deviation = sample_deviation(pnl);
        // Mean P&L per order over its deviation, with no scaling to a year. A single order, or
        // equal estimates throughout, has deviation 0 and gives 0.
        f.sharpe = deviation == 0 ? 0 : mean(pnl) / deviation;
    }
    const double loss_sum = std::accumulate(losses.begin(), losses.end(), 0.0);
    // The losses list holds strictly negative values, so its sum cannot be 0 here. Wins of 30
    // against losses of -15 give 2; without losses the factor stays 0.
    if (!losses.isEmpty())
        f.profit_factor = std::abs(std::accumulate(wins.begin(), wins.end(), 0.0) / loss_sum);
    // The largest fall of the running total below its highest point so far, taken in list order,
    // so the order of the input matters. The peak starts at 0, so an opening loss counts. P&L of
    // 10, -5, -5, 10 runs through 10, 5, 0, 10 and gives a drawdown of 10.
    double running = 0, peak = 0;
    for (double p : pnl) {
        running += p;
        peak = std::max(peak, running);
        f.max_drawdown = std::max(f.max_drawdown, peak - running);
    }
    return f;
}

QList<DailyPnl> daily_pnl(const QList<Order>& completed)
{
    QMap<QString, DailyPnl> days;
    for (const Order& o : completed) {
        const QString day = local_text(o.order_timestamp, u"yyyy-MM-dd"_s);
        DailyPnl& d = days[day];
        d.date = day;
        const OrderEstimate e = estimate_order(o);
        ++d.trades;
        d.gross += e.pnl;
        d.charges += e.charges;
        d.net += e.net;
    }
    // QMap sorts its text keys, and yyyy-MM-dd text sorts by date, so reversing the values puts
    // the newest day first.
    QList<DailyPnl> rows(days.begin(), days.end());
    std::reverse(rows.begin(), rows.end());
    double running = 0;
    for (DailyPnl& d : rows) {
        running += d.net;
        d.cumulative = running;
    }
    return rows;
}

QList<PnlShare> pnl_by(const QList<Order>& completed, const std::function<QString(const Order&)>& key)
{
    // The total is needed before any share can be computed, hence two passes. Shares are relative
    // to the signed total: 30 and -10 add up to 20 and give 150 and -50 percent.
    double total = 0;
    for (const Order& o : completed)
        total += estimate_order(o).pnl;
    QList<PnlShare> rows;
    for (const auto& [k, orders] : group_orders<QString>(completed, key)) {
        PnlShare share{k, int(orders.size()), 0, 0};
        for (const Order& o : orders)
            share.pnl += estimate_order(o).pnl;
        share.percentage = total != 0 ? share.pnl / total * 100.0 : 0;
        rows.append(share);
    }
    return rows;
}

QList<Order> apply_analytics_filters_to_orders(const QList<Order>& orders, const AnalyticsFilter& f,
                                               const std::optional<QDateTime>& cutoff)
{
    // With both bounds at their defaults the P&L test is skipped, so estimates beyond those limits
    // still pass. These numbers must match the initialisers of AnalyticsFilter.
    const bool bounded = f.min_pnl != -999999 || f.max_pnl != 999999;
    QList<Order> out;
    for (const Order& o : orders) {
        if (!order_matches(o, f.status, f.symbol))
            continue;
        if (f.product != "All"_L1 && o.product != f.product)
            continue;
        if (f.exchange != "All"_L1 && o.exchange != f.exchange)
            continue;
        if (bounded) {
            const double pnl = estimate_order(o).pnl;
            if (pnl < f.min_pnl || pnl > f.max_pnl)
                continue;
        }
        out.append(o);
    }
    return filter_orders_by_period(out, cutoff);
}

QList<MonthlyPerformance> monthly_performance(const QList<Order>& completed)
{
    QMap<QString, QList<Order>> months;
    for (const Order& o : completed)
        months[local_text(o.order_timestamp, u"yyyy-MM"_s)].append(o);
    QList<MonthlyPerformance> rows;
    // Months come out oldest first and each row is prepended, which leaves the newest at the
    // front. A month exists only once an order was added, so the win rate never divides by zero.
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        MonthlyPerformance m;
        m.month = it.key();
        m.trades = int(it->size());
        int wins = 0;
        for (const Order& o : *it) {
            const OrderEstimate e = estimate_order(o);
            wins += e.pnl > 0;
            m.gross += e.pnl;
            m.charges += e.charges;
            // best and worst start at 0, so a month of losses keeps best at 0 and a month of gains
            // keeps worst at 0.
            m.best = std::max(m.best, e.pnl);
            m.worst = std::min(m.worst, e.pnl);
        }
        m.win_rate = 100.0 * wins / m.trades;
        m.net = m.gross - m.charges;
        rows.prepend(m);
    }
    return rows;
}

QList<SymbolPerformance> symbol_performance(const QList<Order>& completed)
{
    QList<SymbolPerformance> rows;
    for (const auto& [symbol, orders] :
         group_orders<QString>(completed, [](const Order& o) { return o.tradingsymbol; })) {
        SymbolPerformance s;
        s.symbol = symbol;
        s.trades = int(orders.size());
        int wins = 0;
        for (const Order& o : orders) {
            const OrderEstimate e = estimate_order(o);
            wins += e.pnl > 0;
            s.total += e.pnl;
            s.best = std::max(s.best, e.pnl);
            s.worst = std::min(s.worst, e.pnl);
            s.volume += e.quantity;
            s.turnover += e.value;
        }
        s.win_rate = 100.0 * wins / s.trades;
        s.average = s.total / s.trades;
        rows.append(s);
    }
    // The stable sort keeps symbols with equal totals in order of first appearance.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SymbolPerformance& a, const SymbolPerformance& b) { return a.total > b.total; });
    return rows;
}

RiskFigures risk_figures(const QList<Holding>& holdings)
{
    RiskFigures r;
    double total = 0;
    for (const Holding& h : holdings)
        total += double(h.quantity) * h.last_price;
    // The total divides the figures below; has_value stays false so the caller can tell this case
    // from a real result.
    if (total == 0)
        return r;
    r.has_value = true;
    QList<double> pnl;
    // Holdings with a P&L of 0 are left out of volatility and value at risk, but still get a
    // position row.
    for (const Holding& h : holdings)
        if (h.pnl != 0)
            pnl.append(h.pnl);
    if (pnl.size() >= 2)
        r.volatility = sample_deviation(pnl) / total * 100.0;
    if (!pnl.isEmpty()) {
        std::sort(pnl.begin(), pnl.end());
        // The index is 5 percent of the count, cut to a whole number: 10 values give index 0, the
        // lowest P&L, and 20 give index 1, the second lowest. It stays below the size of a
        // non-empty list.
        r.value_at_risk = std::abs(pnl.at(qsizetype(double(pnl.size()) * 0.05)));
    }
    for (const Holding& h : holdings) {
        PositionRisk p;
        p.symbol = h.tradingsymbol;
        p.value = double(h.quantity) * h.last_price;
        p.contribution = p.value / total * 100.0;
        // A holding worth 2000 with a P&L of -100 has volatility 5 and var 5; in a total of 8000
        // it contributes 25 percent.
        p.volatility = p.value > 0 ? std::abs(h.pnl / p.value * 100.0) : 0;
        p.var = std::abs(h.pnl) * 0.05;
        r.positions.append(p);
    }
    return r;
}

nlohmann::ordered_json analytics_report(const QList<Order>& orders, const QDateTime& now)
{
    nlohmann::ordered_json report;
    // ISO 8601 without a zone; microseconds only when the moment has a fraction.
    const QString format = now.time().msec() ? u"yyyy-MM-ddTHH:mm:ss.zzz000"_s : u"yyyy-MM-ddTHH:mm:ss"_s;
    report["generated_at"] = now.toString(format).toStdString();
    report["total_orders"] = orders.size();
    // Created as an object because value() throws on a null document; an empty order list also
    // exports {} instead of null.
    nlohmann::ordered_json breakdown = nlohmann::ordered_json::object();
    for (const Order& o : orders) {
        const std::string status = o.status.toStdString();
        breakdown[status] = breakdown.value(status, 0) + 1;
    }
    report["order_breakdown"] = breakdown;
    double total = 0;
    int profitable = 0, losing = 0;
    for (const Order& o : orders) {
        const double pnl = estimate_order(o).pnl;
        total += pnl;
        profitable += pnl > 0;
        losing += pnl < 0;
    }
    // Money to the paisa, so sums of estimates do not show binary noise.
    report["pnl_summary"] = {{"total_pnl", round_half_even(total, 2)}, {"profitable_orders", profitable}, {"loss_orders", losing}};
    report["performance_metrics"] = nlohmann::ordered_json::object();
    return report;
}

} // namespace kestrova::trading

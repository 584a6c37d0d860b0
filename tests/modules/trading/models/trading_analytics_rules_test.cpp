// The trading analytics: the estimated order P&L and everything built on it.

#include "core/base/number_format.h"
#include "modules/trading/models/trading_analytics.h"

#include <QJsonObject>
#include <QTimeZone>

#include "../param_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace trading = kestrova::trading;
using kestrova::format_money;

// gtest finds this overload by argument-dependent lookup. QString lives in the global namespace,
// so the overload must stand there too and not in the unnamed namespace below.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// No zone is given, so this is local time, and the year is fixed: at(12, 20) is 10:00 on 20
// December 2026. Expected dates can therefore be written as literals, whatever day the tests run.
QDateTime at(int month, int day, int hour = 10)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

// The fill fields stay at their defaults, so estimates on such an order rest on quantity × price.
// The id is just symbol plus quantity: a buy and a sell of 10 INFY both get INFY10, so it does not
// tell orders apart.
trading::Order completed(const QString& side, qint64 quantity, double price, const QDateTime& when = at(12, 20),
                         const QString& symbol = u"INFY"_s)
{
    trading::Order o;
    o.order_id = symbol + QString::number(quantity);
    o.status = u"COMPLETE"_s;
    o.transaction_type = side;
    o.tradingsymbol = symbol;
    o.exchange = u"NSE"_s;
    o.product = u"CNC"_s;
    o.order_type = u"MARKET"_s;
    o.quantity = quantity;
    o.price = price;
    o.order_timestamp = when;
    return o;
}

TEST(EstimatedPnl, PrefersFillsAndAveragePrices)
{
    trading::Order o = completed(u"SELL"_s, 10, 100);
    // 10 × 100 gives a value of 1000, and a sell is estimated to gain 1% of its value.
    EXPECT_DOUBLE_EQ(trading::estimate_order(o).pnl, 10);
    // 4 filled at 250 is again worth 1000, while mixing the two pairs would give 400 or 2500.
    // Charges are 0.1% of the value, here 1, which leaves 9 net.
    o.filled_quantity = 4;
    o.average_price = 250;
    const trading::OrderEstimate e = trading::estimate_order(o);
    EXPECT_DOUBLE_EQ(e.value, 1000);
    EXPECT_DOUBLE_EQ(e.pnl, 10);
    EXPECT_DOUBLE_EQ(e.charges, 1);
    EXPECT_DOUBLE_EQ(e.net, 9);
    // The side alone decides the rate: a buy counts as a loss of 0.5%, so the same 1000 now gives
    // -5.
    o.transaction_type = u"BUY"_s;
    EXPECT_DOUBLE_EQ(trading::estimate_order(o).pnl, -5);
}

struct DashboardCase {
    const char* name;
    QList<trading::Order> orders;
    // Passed in beside the orders and not derived from them; it is the divisor of the win rate.
    int trades;
    int winning, losing;
    QString win_rate, total, profit_factor, avg_profit, avg_loss, sharpe, drawdown;
};

class Dashboard : public ::testing::TestWithParam<DashboardCase> {};

TEST_P(Dashboard, FiguresFromTheCompletedOrdersOverTheTrades)
{
    const DashboardCase& c = GetParam();
    const trading::DashboardFigures f = trading::dashboard_figures(c.orders, c.trades);
    EXPECT_EQ(f.total_trades, c.trades) << c.name;
    EXPECT_EQ(f.winning, c.winning) << c.name;
    EXPECT_EQ(f.losing, c.losing) << c.name;
    // Figures are compared as formatted text, so rounding, the currency sign and the place of the
    // minus sign are checked as well.
    EXPECT_EQ(kestrova::format_fixed(f.win_rate, 1) + u'%', c.win_rate) << c.name;
    EXPECT_EQ(format_money(f.total_pnl), c.total) << c.name;
    EXPECT_EQ(kestrova::format_fixed(f.profit_factor, 2), c.profit_factor) << c.name;
    EXPECT_EQ(format_money(f.avg_profit), c.avg_profit) << c.name;
    EXPECT_EQ(format_money(f.avg_loss), c.avg_loss) << c.name;
    EXPECT_EQ(kestrova::format_fixed(f.sharpe, 2), c.sharpe) << c.name;
    EXPECT_EQ(format_money(f.max_drawdown), c.drawdown) << c.name;
}

// The sell gains 1% of 1000 and the buy loses 0.5% of 2000, so each moves the total by 10 and the
// pair cancels out. The total of exactly zero also shows that charges are left out of it.
const trading::Order sell = completed(u"SELL"_s, 10, 100);
const trading::Order buy = completed(u"BUY"_s, 10, 200);

// One win over five trades is 20%, although only two orders are given. The drawdown is measured
// from a peak that starts at zero: buy then sell runs -10, 0 and still drops 10, and two buys run
// -10, -20 and drop 20. With zero trades every figure is zero, even though completed orders are
// present.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dashboard,
    ::testing::Values(
        DashboardCase{"sell then buy", {sell, buy}, 5, 1, 1, u"20.0%"_s, u"₹0.00"_s, u"1.00"_s, u"₹10.00"_s,
                      u"₹-10.00"_s, u"0.00"_s, u"₹10.00"_s},
        DashboardCase{"buy then sell", {buy, sell}, 5, 1, 1, u"20.0%"_s, u"₹0.00"_s, u"1.00"_s, u"₹10.00"_s,
                      u"₹-10.00"_s, u"0.00"_s, u"₹10.00"_s},
        DashboardCase{"no trades resets", {sell, buy}, 0, 0, 0, u"0.0%"_s, u"₹0.00"_s, u"0.00"_s, u"₹0.00"_s,
                      u"₹0.00"_s, u"0.00"_s, u"₹0.00"_s},
        DashboardCase{"only buys", {buy, buy}, 2, 0, 2, u"0.0%"_s, u"₹-20.00"_s, u"0.00"_s, u"₹0.00"_s,
                      u"₹-10.00"_s, u"0.00"_s, u"₹20.00"_s}),
    kestrova::testing::case_name<DashboardCase>);

TEST(Periods, TradesReadTheirFillTimeAsLocalOrUtc)
{
    const QJsonObject local{{u"fill_timestamp"_s, u"2024-05-02 09:15:00"_s}};
    const QJsonObject utc{{u"fill_timestamp"_s, u"2024-05-02T09:15:00Z"_s}};
    EXPECT_EQ(trading::trade_fill_time(local), QDateTime(QDate(2024, 5, 2), QTime(9, 15)));
    EXPECT_EQ(trading::trade_fill_time(utc), QDateTime(QDate(2024, 5, 2), QTime(9, 15), QTimeZone::utc()));
    // The empty entry and the one reading "soon" have no usable time. The period filter keeps
    // them, since it drops a trade only when its time is known to lie before the cutoff.
    const QJsonArray trades{local, utc, QJsonObject{}, QJsonObject{{u"fill_timestamp"_s, u"soon"_s}},
                            QJsonObject{{u"fill_timestamp"_s, u"2024-05-01 09:15:00"_s}}};
    const QDateTime cutoff(QDate(2024, 5, 2), QTime(0, 0));
    EXPECT_EQ(trading::filter_trades_by_period(trades, cutoff).size(), 4); // only May 1 goes
    EXPECT_EQ(trading::filter_trades_by_period(trades, std::nullopt).size(), 5);
    const QDateTime now = at(12, 26);
    // The cutoff goes back whole days and keeps the hour, so it is 10:00 on the 19th and not
    // midnight. Without a number of days there is no cutoff.
    EXPECT_EQ(trading::period_cutoff(7, now), at(12, 19));
    EXPECT_FALSE(trading::period_cutoff(std::nullopt, now));
}

TEST(PnlAnalysis, DailyRowsNewestFirstWithTheTotalAtTheBottom)
{
    // The two sells fall on the same day at different hours and must merge into one row: gross 10
    // + 20 = 30, charges 1 + 2 = 3, net 27. The running total starts at the newest day, so the
    // older row ends at -6 + 27 = 21.
    const QList<trading::Order> orders{completed(u"SELL"_s, 10, 100, at(12, 20)),
                                       completed(u"BUY"_s, 10, 100, at(12, 22)),
                                       completed(u"SELL"_s, 20, 100, at(12, 20, 15))};
    const auto days = trading::daily_pnl(orders);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].date, u"2026-12-22"_s);
    EXPECT_EQ(days[0].trades, 1);
    EXPECT_DOUBLE_EQ(days[0].net, -6);     // -5 - 1
    EXPECT_EQ(days[1].date, u"2026-12-20"_s);
    EXPECT_EQ(days[1].trades, 2);
    EXPECT_DOUBLE_EQ(days[1].gross, 30);
    EXPECT_DOUBLE_EQ(days[1].charges, 3);
    EXPECT_DOUBLE_EQ(days[1].cumulative, 21); // the period's total net
    // Moving the 20 sell to another product leaves 10 - 5 = 5 under CNC and 20 under MIS. Shares
    // are taken of the gross 25, hence 20% and 80%.
    trading::Order mis = orders[2];
    mis.product = u"MIS"_s;
    const auto shares = trading::pnl_by({orders[0], orders[1], mis}, [](const trading::Order& o) { return o.product; });
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares[0].key, u"CNC"_s);
    EXPECT_DOUBLE_EQ(shares[0].pnl, 5);
    EXPECT_DOUBLE_EQ(shares[0].percentage, 20);
    EXPECT_DOUBLE_EQ(shares[1].percentage, 80);
}

TEST(TradeHistory, FiltersUseTheEstimatedPnl)
{
    // A cancelled order still gets an estimate: this one counts as +10 and passes the minimum P&L
    // filter below like a completed sell.
    trading::Order cancelled = completed(u"SELL"_s, 10, 100, at(12, 25), u"TCS"_s);
    cancelled.status = u"CANCELLED"_s;
    const QList<trading::Order> orders{completed(u"SELL"_s, 10, 100, at(12, 25)),
                                       completed(u"BUY"_s, 10, 100, at(12, 25)), cancelled,
                                       completed(u"SELL"_s, 10, 100, at(10, 1))};
    // Each call filters the full list afresh, so the counts below do not build on one another;
    // only the fields still set in the filter carry over until it is reset.
    auto count = [&](trading::AnalyticsFilter f, std::optional<QDateTime> cutoff = std::nullopt) {
        return trading::apply_analytics_filters_to_orders(orders, f, cutoff).size();
    };
    trading::AnalyticsFilter f;
    EXPECT_EQ(count(f), 4);
    EXPECT_EQ(count(f, at(12, 1)), 3);
    f.min_pnl = 1;
    EXPECT_EQ(count(f), 3); // the buy's -5 goes
    // The minimum of 1 is still set, so the range is 1 to 5. The estimates are 10, -5, 10 and 10,
    // and none lies inside.
    f.max_pnl = 5;
    EXPECT_EQ(count(f), 0);
    f = {};
    f.status = u"CANCELLED"_s;
    EXPECT_EQ(count(f), 1);
    f = {};
    // The leading blank and the lower case are deliberate: the text is trimmed and matched as part
    // of the symbol without regard to case, so it finds TCS.
    f.symbol = u" tc"_s;
    EXPECT_EQ(count(f), 1);
    f = {};
    f.exchange = u"BSE"_s;
    EXPECT_EQ(count(f), 0);
}

TEST(Performance, MonthlyAndBySymbol)
{
    // December holds -5 and +30: gross 25, one win in two. For INFY the same two orders give 40
    // shares, 4000 turnover and an average of 25 / 2 = 12.5. TCS has a single gain of 10, so its
    // worst figure stays at 0 instead of becoming 10.
    const QList<trading::Order> orders{completed(u"SELL"_s, 10, 100, at(11, 5), u"TCS"_s),
                                       completed(u"BUY"_s, 10, 100, at(12, 5)),
                                       completed(u"SELL"_s, 30, 100, at(12, 6))};
    const auto months = trading::monthly_performance(orders);
    ASSERT_EQ(months.size(), 2);
    EXPECT_EQ(months[0].month, u"2026-12"_s);
    EXPECT_DOUBLE_EQ(months[0].win_rate, 50);
    EXPECT_DOUBLE_EQ(months[0].gross, 25);
    EXPECT_DOUBLE_EQ(months[0].best, 30);
    EXPECT_DOUBLE_EQ(months[0].worst, -5);
    EXPECT_DOUBLE_EQ(months[1].worst, 0); // at most 0
    const auto symbols = trading::symbol_performance(orders);
    ASSERT_EQ(symbols.size(), 2);
    EXPECT_EQ(symbols[0].symbol, u"INFY"_s);
    EXPECT_EQ(symbols[0].volume, 40);
    EXPECT_DOUBLE_EQ(symbols[0].turnover, 4000);
    EXPECT_DOUBLE_EQ(symbols[0].average, 12.5);
    EXPECT_DOUBLE_EQ(symbols[1].best, 10);
    EXPECT_DOUBLE_EQ(symbols[1].worst, 0);
}

class ValueAtRisk : public ::testing::TestWithParam<int> {};

TEST_P(ValueAtRisk, TakesTheEntryAtFivePercent)
{
    QList<trading::Holding> holdings;
    for (int i = 0; i < GetParam(); ++i) {
        trading::Holding h;
        h.tradingsymbol = u"S%1"_s.arg(i);
        h.quantity = 1;
        h.last_price = 100;
        h.pnl = -(i + 1) * 10.0; // -10 … smallest last
        holdings << h;
    }
    // This holding still gets a row, with volatility 0 instead of a division by zero, but it stays
    // out of the value at risk: counted in, it would shift the 5% position for 19 losses.
    holdings << trading::Holding{}; // worth nothing, no P&L
    const trading::RiskFigures r = trading::risk_figures(holdings);
    ASSERT_TRUE(r.value_at_risk);
    // Sorted from the worst loss, the entry taken is at 5% of the count, cut to a whole number.
    // For 19 that is 0.95, so position 0 and the worst loss, 190; for 20 it is position 1, the
    // second worst, also 190.
    EXPECT_DOUBLE_EQ(*r.value_at_risk, GetParam() < 20 ? GetParam() * 10.0 : (GetParam() - 1) * 10.0);
    EXPECT_EQ(r.positions.size(), GetParam() + 1);
    EXPECT_DOUBLE_EQ(r.positions[0].contribution, 100.0 / GetParam());
    EXPECT_DOUBLE_EQ(r.positions[0].volatility, 10);
    EXPECT_DOUBLE_EQ(r.positions[0].var, 0.5);
    EXPECT_DOUBLE_EQ(r.positions.last().volatility, 0);
}

// The two counts sit on either side of the step from position 0 to position 1.
INSTANTIATE_TEST_SUITE_P(Counts, ValueAtRisk, ::testing::Values(19, 20));

TEST(Risk, NothingWithoutValueAndNoVolatilityFromOneValue)
{
    EXPECT_FALSE(trading::risk_figures({}).has_value);
    trading::Holding h;
    h.quantity = 2;
    h.last_price = 50;
    h.pnl = 4;
    const trading::RiskFigures r = trading::risk_figures({h});
    EXPECT_TRUE(r.has_value);
    EXPECT_FALSE(r.volatility);
    // The figure is a magnitude: a lone gain of 4 gives 4, just as the losses above come out
    // positive.
    EXPECT_EQ(r.value_at_risk, 4);
}

TEST(Report, KeysInOrderAndTheEstimatedPnl)
{
    // The rejected order counts in the totals too: 10 × 1 is estimated at -0.05, so the sum is 10
    // - 5 - 0.05 = 4.95, before charges, and there are two loss orders.
    trading::Order rejected = completed(u"BUY"_s, 1, 10);
    rejected.status = u"REJECTED"_s;
    const auto report = trading::analytics_report({completed(u"SELL"_s, 10, 100), rejected, completed(u"BUY"_s, 10, 100)},
                                                  QDateTime(QDate(2026, 12, 26), QTime(9, 5, 7)));
    // The whole text is compared, so the order of the keys and the way numbers are written are
    // part of what is pinned here.
    EXPECT_EQ(report.dump(),
              R"({"generated_at":"2026-12-26T09:05:07","total_orders":3,"order_breakdown":{"COMPLETE":2,"REJECTED":1},)"
              R"("pnl_summary":{"total_pnl":4.95,"profitable_orders":1,"loss_orders":2},"performance_metrics":{}})");
}

} // namespace

/*
 * Builds JSON objects and CSV bytes in memory in the shape of broker replies. The row builders
 * take the fields a test cares about from the caller and fill the rest with constants, and
 * two_hundred_holdings uses holding_json to make a whole portfolio. Nothing is random or kept
 * between calls, so equal arguments give equal data. The functions are inline, which lets several
 * source files include the header.
 */
#pragma once

// Broker replies for the trading tabs: positions, holdings, fund holdings,
// quotes with depth and an instrument list, shaped as the stand-in serves them.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kestrova::testing {

// P&L and m2m are the caller's and need not agree with the prices, which are set to the average.
// trading_fixture_day.h has an overload with two arguments in the same namespace, so the argument
// count decides which one a call takes.
inline QJsonObject position_json(const QString& symbol, qint64 quantity, double average, double pnl, double m2m = 0)
{
    QJsonObject p{{QStringLiteral("tradingsymbol"), symbol}, {QStringLiteral("exchange"), QStringLiteral("NSE")},
                  {QStringLiteral("instrument_token"), 738561}, {QStringLiteral("product"), QStringLiteral("MIS")}};
    for (const char* whole : {"overnight_quantity", "multiplier", "buy_quantity", "sell_quantity", "day_buy_quantity",
                              "day_sell_quantity"})
        p.insert(QLatin1StringView(whole), 1);
    for (const char* dec : {"close_price", "last_price", "value", "unrealised", "realised", "buy_price", "buy_value",
                            "sell_price", "sell_value", "day_buy_price", "day_buy_value", "day_sell_price",
                            "day_sell_value"})
        p.insert(QLatin1StringView(dec), average);
    p.insert(QStringLiteral("quantity"), quantity);
    p.insert(QStringLiteral("average_price"), average);
    p.insert(QStringLiteral("pnl"), pnl);
    p.insert(QStringLiteral("m2m"), m2m);
    return p;
}

inline QJsonObject holding_json(const QString& symbol, qint64 quantity, double average, double last, double pnl,
                                double day_change = 0)
{
    QJsonObject h{{QStringLiteral("tradingsymbol"), symbol}, {QStringLiteral("exchange"), QStringLiteral("NSE")},
                  {QStringLiteral("instrument_token"), 408065}, {QStringLiteral("isin"), QStringLiteral("INE009A01021")},
                  {QStringLiteral("product"), QStringLiteral("CNC")}, {QStringLiteral("collateral_type"), QString()},
                  {QStringLiteral("price"), 0}, {QStringLiteral("authorised_date"), QString()}};
    for (const char* whole : {"used_quantity", "t1_quantity", "realised_quantity", "authorised_quantity",
                              "opening_quantity", "collateral_quantity"})
        h.insert(QLatin1StringView(whole), 0);
    h.insert(QStringLiteral("quantity"), quantity);
    h.insert(QStringLiteral("average_price"), average);
    h.insert(QStringLiteral("last_price"), last);
    // The earlier close is worked back from the change: a last price of 65 with a change of 1
    // gives 64.
    h.insert(QStringLiteral("close_price"), last - day_change);
    h.insert(QStringLiteral("pnl"), pnl);
    h.insert(QStringLiteral("day_change"), day_change);
    h.insert(QStringLiteral("day_change_percentage"), 0);
    return h;
}

// The quantity is a double, so fractions of a unit can be held. P&L is derived here, unlike in
// holding_json: 1.5 units bought at 100 and now at 110 give 15.
inline QJsonObject fund_json(const QString& symbol, const QString& fund, double quantity, double average, double last)
{
    return QJsonObject{{QStringLiteral("tradingsymbol"), symbol}, {QStringLiteral("fund"), fund},
                       {QStringLiteral("quantity"), quantity}, {QStringLiteral("average_price"), average},
                       {QStringLiteral("last_price"), last}, {QStringLiteral("pnl"), (last - average) * quantity}};
}

inline QJsonObject quote_json(double last, double close, double net_change)
{
    QJsonArray buy, sell;
    // Five levels a side, best price first, in steps of 0.05 away from the last price: for 100 the
    // buy side runs from 99.95 to 99.75 and the sell side from 100.05 to 100.25. Quantities and
    // order counts differ between the sides, so a mix-up would show.
    for (int i = 0; i < 5; ++i) {
        buy.append(QJsonObject{{QStringLiteral("price"), last - 0.05 * (i + 1)}, {QStringLiteral("quantity"), 100 * (i + 1)},
                               {QStringLiteral("orders"), i + 1}});
        sell.append(QJsonObject{{QStringLiteral("price"), last + 0.05 * (i + 1)}, {QStringLiteral("quantity"), 90 * (i + 1)},
                                {QStringLiteral("orders"), i + 2}});
    }
    // net_change is passed through and not computed from last and close. Open and close stay
    // between low and high as long as close is at most 10 below or 8 above last.
    return QJsonObject{
        {QStringLiteral("last_price"), last},
        {QStringLiteral("ohlc"), QJsonObject{{QStringLiteral("open"), close + 2}, {QStringLiteral("high"), last + 10},
                                             {QStringLiteral("low"), last - 10}, {QStringLiteral("close"), close}}},
        {QStringLiteral("volume"), 1234567},
        {QStringLiteral("average_price"), last - 1},
        {QStringLiteral("buy_quantity"), 45000},
        {QStringLiteral("sell_quantity"), 38000},
        {QStringLiteral("oi"), 0},
        {QStringLiteral("oi_day_high"), 0},
        {QStringLiteral("oi_day_low"), 0},
        {QStringLiteral("upper_circuit_limit"), close * 1.2},
        {QStringLiteral("lower_circuit_limit"), close * 0.8},
        {QStringLiteral("last_trade_time"), QStringLiteral("2026-12-26 10:15:02")},
        {QStringLiteral("net_change"), net_change},
        {QStringLiteral("depth"), QJsonObject{{QStringLiteral("buy"), buy}, {QStringLiteral("sell"), sell}}},
    };
}

// 200 holdings with "GOLD", "BOND", "BIOCON" and "HDFCBANK" among them.
inline QJsonArray two_hundred_holdings()
{
    QJsonArray list{holding_json(QStringLiteral("GOLD"), 10, 60, 65, 50, 1),
                    holding_json(QStringLiteral("BOND"), 20, 100, 98, -40, -0.5),
                    holding_json(QStringLiteral("BIOCON"), 30, 250, 270, 600, 3),
                    holding_json(QStringLiteral("HDFCBANK"), 15, 1500, 1650, 2250, -12)};
    // Runs on the list size, so the four named rows are followed by STOCK000 to STOCK195, and one
    // more named row would mean one generated row less.
    for (int i = 0; list.size() < 200; ++i) {
        const double average = 100 + i;
        // Every third holding loses 5 % and the others gain 7 %, so both signs occur. Row 0 falls
        // from 100 to 95 at a quantity of 5, a P&L of -25.
        const double last = average * (i % 3 == 0 ? 0.95 : 1.07);
        // The quantity expression stands twice and must be the same in both places, or P&L and
        // quantity no longer match.
        list.append(holding_json(QStringLiteral("STOCK%1").arg(i, 3, 10, QLatin1Char('0')), 5 + i % 40, average, last,
                                 (last - average) * (5 + i % 40), i % 2 ? 1.5 : -0.75));
    }
    return list;
}

// An instrument list of `count` rows in the broker's CSV form.
inline QByteArray instruments_csv(int count)
{
    QByteArray csv = "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
                     "instrument_type,segment,exchange\n";
    const char* exchanges[] = {"NSE", "BSE", "NFO", "MCX", "CDS"};
    for (int i = 0; i < count; ++i) {
        const char* exchange = exchanges[i % 5];
        csv += QByteArray::number(100000 + i) + ',' + QByteArray::number(i) + ",SYM" + QByteArray::number(i) + ",NAME"
            + QByteArray::number(i) + ",0,,0,0.05,1,EQ," + exchange + ',' + exchange + '\n';
    }
    // This row comes on top of count, so INFY can be found even when count is 0. Its token stays
    // unique up to a count of 899999, since the generated ones start at 100000.
    csv += "999999,1,INFY,INFOSYS,0,,0,0.05,1,EQ,NSE,NSE\n";
    return csv;
}

} // namespace kestrova::testing

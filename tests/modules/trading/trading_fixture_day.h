/*
 * Builds single orders, positions and holdings as JSON and loads a whole set of them into a
 * KiteStandIn. load_fixture_day starts from the row builders, overwrites the order fields that
 * should vary, and stores the results under the paths for orders, trades, holdings, positions and
 * margins. The values follow from the loop index and the given time, so the same time gives the
 * same data.
 */
#pragma once

// The broker's replies as the stand-in serves them in tests and benchmarks:
// orders, positions and holdings with every field the records need.

#include "kite_stand_in.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace kestrova::testing {

using namespace Qt::StringLiterals;

// Describes an order for 10 with nothing filled, whatever the status says; callers that need a
// filled one overwrite those keys, as load_fixture_day does. A default QJsonValue is a JSON null,
// so those keys are present but hold no value.
inline QJsonObject order_json(const QString& id, const QString& status, const QString& type = u"LIMIT"_s,
                              const QString& symbol = u"INFY"_s, const QString& time = u"2026-12-26 09:30:00"_s)
{
    return QJsonObject{{u"order_id"_s, id}, {u"parent_order_id"_s, QJsonValue()},
                       {u"exchange_order_id"_s, QJsonValue()}, {u"placed_by"_s, u"AB1234"_s},
                       {u"variety"_s, u"regular"_s}, {u"status"_s, status}, {u"tradingsymbol"_s, symbol},
                       {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 408065},
                       {u"transaction_type"_s, u"BUY"_s}, {u"order_type"_s, type}, {u"product"_s, u"CNC"_s},
                       {u"quantity"_s, 10}, {u"disclosed_quantity"_s, 0}, {u"price"_s, 1500.0},
                       {u"trigger_price"_s, 0}, {u"average_price"_s, 0}, {u"filled_quantity"_s, 0},
                       {u"pending_quantity"_s, 10}, {u"cancelled_quantity"_s, 0}, {u"market_protection"_s, 0},
                       {u"order_timestamp"_s, time}, {u"exchange_timestamp"_s, QJsonValue()},
                       {u"status_message"_s, QJsonValue()}, {u"status_message_raw"_s, QJsonValue()},
                       {u"guid"_s, QString(u"g-"_s + id)}, {u"tag"_s, QJsonValue()}};
}

// P&L and m2m get the same 100.0 as the prices, whatever the quantity, so a short position shows a
// gain too.
inline QJsonObject position_json(const QString& symbol, qint64 quantity)
{
    QJsonObject p{{u"tradingsymbol"_s, symbol}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 408065},
                  {u"product"_s, u"MIS"_s}};
    for (const char* whole : {"overnight_quantity", "multiplier", "buy_quantity", "sell_quantity", "day_buy_quantity",
                              "day_sell_quantity"})
        p.insert(QLatin1StringView(whole), 0);
    p.insert(u"quantity"_s, quantity);
    for (const char* dec : {"average_price", "close_price", "last_price", "value", "pnl", "m2m", "unrealised",
                            "realised", "buy_price", "buy_value", "sell_price", "sell_value", "day_buy_price",
                            "day_buy_value", "day_sell_price", "day_sell_value"})
        p.insert(QLatin1StringView(dec), 100.0);
    return p;
}


inline QJsonObject holding_json(const QString& symbol, qint64 quantity, double last_price, double pnl)
{
    QJsonObject h{{u"tradingsymbol"_s, symbol}, {u"exchange"_s, u"NSE"_s}, {u"instrument_token"_s, 1},
                  {u"isin"_s, u"INE000000000"_s}, {u"product"_s, u"CNC"_s}, {u"collateral_type"_s, u""_s},
                  {u"price"_s, 0}, {u"authorised_date"_s, u""_s}};
    for (const char* whole : {"used_quantity", "t1_quantity", "realised_quantity", "authorised_quantity",
                              "opening_quantity", "collateral_quantity"})
        h.insert(QLatin1StringView(whole), 0);
    h.insert(u"quantity"_s, quantity);
    // The average is worked back from the P&L: a last price of 50 with a P&L of 100 on 10 shares
    // gives 40. The lower bound of 1 avoids a division by zero, and qint64 is spelled out because
    // std::max cannot deduce one type from a qint64 and an int.
    h.insert(u"average_price"_s, last_price - pnl / double(std::max<qint64>(quantity, 1)));
    h.insert(u"last_price"_s, last_price);
    h.insert(u"close_price"_s, last_price);
    h.insert(u"pnl"_s, pnl);
    h.insert(u"day_change"_s, 1.5);
    h.insert(u"day_change_percentage"_s, 0.4);
    return h;
}

// The broker's day as the stand-in serves it: 500 orders of every status and
// type over the last 60 days, their trades, and 200 holdings.
inline void load_fixture_day(KiteStandIn& kite, const QDateTime& now)
{
    // COMPLETE stands twice, so 167 of the 500 orders are complete. With six entries here against
    // four types, COMPLETE meets every type while the others meet two, such as CANCELLED with
    // LIMIT and SL-M. A new entry in either list changes these pairs.
    const QStringList statuses{u"COMPLETE"_s, u"CANCELLED"_s, u"REJECTED"_s, u"OPEN"_s, u"TRIGGER PENDING"_s,
                               u"COMPLETE"_s};
    const QStringList types{u"MARKET"_s, u"LIMIT"_s, u"SL"_s, u"SL-M"_s};
    const QStringList symbols{u"INFY"_s, u"TCS"_s, u"HDFCBANK"_s, u"BIOCON"_s, u"GOLD"_s, u"BOND"_s, u"RELIANCE"_s};
    QJsonArray orders, trades;
    for (int i = 0; i < 500; ++i) {
        // Goes back from now in steps of 10000 seconds, newest first; the last order is 499 steps
        // old, a little under 58 days.
        const QDateTime when = now.addSecs(-qint64(i) * 10000);
        QJsonObject o = order_json(u"2512%1"_s.arg(i, 6, 10, QLatin1Char('0')), statuses.at(i % statuses.size()),
                                   types.at(i % types.size()), symbols.at(i % symbols.size()),
                                   when.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        o[u"transaction_type"_s] = i % 3 ? u"BUY"_s : u"SELL"_s;
        o[u"price"_s] = 100.0 + i;
        // Indices 2 and 3 of types are SL and SL-M, so just those orders get a trigger, one below
        // the price: order 6 has price 106 and trigger 105. Reordering types would break this
        // match.
        o[u"trigger_price"_s] = i % 4 >= 2 ? 99.0 + i : 0.0;
        o[u"quantity"_s] = 1 + i % 50;
        // The same i % 3 chooses the side above, so the sells are exactly the CNC orders.
        o[u"product"_s] = QStringList{u"CNC"_s, u"MIS"_s, u"NRML"_s}.at(i % 3);
        if (o[u"status"_s] == u"REJECTED"_s)
            o[u"status_message"_s] = u"RMS:Margin Exceeds, Required:25000.00, Available:1200.00 for entity"_s;
        if (o[u"status"_s] == u"COMPLETE"_s) {
            o[u"filled_quantity"_s] = o[u"quantity"_s];
            o[u"average_price"_s] = 100.5 + i;
            trades.append(QJsonObject{{u"trade_id"_s, QString::number(i)},
                                      {u"fill_timestamp"_s, when.toString(u"yyyy-MM-dd HH:mm:ss"_s)}});
        }
        // Appended after the edits because the array takes a copy, and later changes to o would
        // not reach it.
        orders.append(o);
    }
    kite.set_data(u"/orders"_s, orders);
    kite.set_data(u"/trades"_s, trades);
    QJsonArray holdings;
    // The first seven holdings reuse the order symbols, so the two sets overlap; the rest are
    // STOCK7 to STOCK199. P&L runs in seven steps from -376.5 to 376.5 and is 0 where i % 7 is 3.
    for (int i = 0; i < 200; ++i)
        holdings.append(holding_json(i < symbols.size() ? symbols.at(i) : u"STOCK%1"_s.arg(i), 5 + i % 40,
                                     50.0 + i * 3, (i % 7 - 3) * 125.5));
    kite.set_data(u"/portfolio/holdings"_s, holdings);
    // INFY is short in both lists, and TCS appears in net alone.
    kite.set_data(u"/portfolio/positions"_s,
                  QJsonObject{{u"day"_s, QJsonArray{position_json(u"INFY"_s, -25)}},
                              {u"net"_s, QJsonArray{position_json(u"INFY"_s, -25), position_json(u"TCS"_s, 10)}}});
    kite.set_data(u"/user/margins"_s,
                  QJsonObject{{u"equity"_s, QJsonObject{{u"available"_s, QJsonObject{{u"cash"_s, 98000.25}}}}}});
}

} // namespace kestrova::testing

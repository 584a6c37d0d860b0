/*
 * Takes an order form through checking, conversion to a broker request and the text shown for
 * confirmation, and builds the requests that close open positions. The form is meant to pass
 * validate_order_inputs first, because order_request repeats none of its checks. Optional prices
 * and the key/value list in the request carry the choices on to order_confirmation_text, which
 * reads only the request and the estimate. The functions keep no state between calls.
 */
#include "modules/trading/models/order_ticket.h"

#include "core/base/number_format.h"
#include "modules/trading/models/order_book.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// The first match wins. An absent key gives an empty string, which callers use to leave a line
// out.
QString further_value(const FormValues& values, const QString& key)
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return {};
}

} // namespace

QString validate_order_inputs(const OrderForm& f)
{
    // Trimmed and upper-cased as in order_request, so the length checks see the symbol that would
    // be sent.
    const QString symbol = f.symbol.trimmed().toUpper();
    if (symbol.isEmpty())
        return u"Please enter a symbol."_s;
    if (symbol.size() < 2)
        return u"Symbol must be at least 2 characters long."_s;
    if (f.quantity <= 0)
        return u"Quantity must be greater than 0."_s;
    if (f.order_type == "LIMIT"_L1 && f.price <= 0)
        return u"Price must be greater than 0 for LIMIT orders."_s;
    // "SL" is subject to this check and the next, so with both values at 0 the trigger message is
    // the one returned.
    if (order_type_takes_trigger(f.order_type) && f.trigger_price <= 0)
        return u"Trigger price must be greater than 0 for Stop Loss orders."_s;
    if (f.order_type == "SL"_L1 && f.price <= 0)
        return u"Price must be greater than 0 for SL orders."_s;
    return {};
}

ZerodhaAPIClient::OrderRequest order_request(const OrderForm& f)
{
    ZerodhaAPIClient::OrderRequest r;
    r.variety = u"regular"_s;
    r.exchange = f.exchange;
    r.tradingsymbol = f.symbol.trimmed().toUpper();
    r.transaction_type = f.transaction;
    r.quantity = f.quantity;
    r.product = f.product;
    r.order_type = f.order_type;
    // The form holds 0.01 in both price fields even for a market order. Leaving the optionals
    // unset keeps those defaults out of the request and makes the confirmation say "Market".
    if (order_type_takes_price(f.order_type))
        r.price = f.price;
    if (order_type_takes_trigger(f.order_type))
        r.trigger_price = f.trigger_price;
    // order_confirmation_text looks these keys up by the same spelling, so a renamed key must
    // change in both places.
    r.further.append({u"validity"_s, f.validity});
    if (f.validity == "TTL"_L1)
        r.further.append({u"validity_ttl"_s, QString::number(f.ttl_minutes)});
    if (f.disclosed_quantity > 0)
        r.further.append({u"disclosed_quantity"_s, QString::number(f.disclosed_quantity)});
    return r;
}

QString order_confirmation_text(const ZerodhaAPIClient::OrderRequest& o, double estimated_value)
{
    QStringList lines{u"Are you sure you want to place this order?"_s,
                      u"Symbol: "_s + o.tradingsymbol,
                      u"Exchange: "_s + o.exchange,
                      u"Transaction: "_s + o.transaction_type,
                      u"Quantity: "_s + format_grouped(double(o.quantity), 0),
                      u"Order Type: "_s + o.order_type,
                      u"Price: "_s + (o.price ? format_money(*o.price) : u"Market"_s),
                      o.trigger_price ? u"Trigger Price: "_s + format_money(*o.trigger_price) : QString(),
                      u"Product: "_s + o.product,
                      u"Validity: "_s + further_value(o.further, u"validity"_s)};
    const QString ttl = further_value(o.further, u"validity_ttl"_s);
    if (!ttl.isEmpty())
        lines << u"TTL Duration: "_s + ttl + u" minutes"_s;
    const QString disclosed = further_value(o.further, u"disclosed_quantity"_s);
    if (!disclosed.isEmpty())
        lines << u"Disclosed Qty: "_s + format_grouped(disclosed.toDouble(), 0);
    if (estimated_value > 0)
        lines << u"Estimated Value: "_s + format_money(estimated_value);
    return lines.join(u'\n');
}

// Brokerage is 0.03% capped at 20, which is reached at a value of about 66,667. A sell of 100,000
// gives brokerage 20, tax 100, exchange 3.45, gst 0.18 × 23.45 = 4.221 and a total of 127.671.
OrderCharges estimate_charges(double v, const QString& transaction)
{
    OrderCharges c;
    c.brokerage = std::min(20.0, v * 0.0003);
    c.tax = transaction == "SELL"_L1 ? v * 0.001 : v * 0.0001;
    c.exchange = v * 0.0000345;
    c.gst = (c.brokerage + c.exchange) * 0.18;
    c.total = c.brokerage + c.tax + c.exchange + c.gst;
    return c;
}

// Anything other than exactly "BUY" is treated as a sell.
double total_required(double v, const OrderCharges& c, const QString& transaction)
{
    return transaction == "BUY"_L1 ? v + c.total : v - c.total;
}

std::optional<double> price_in_quote_text(const QString& text)
{
    const qsizetype at = text.indexOf(u'₹');
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    // Grouping commas are dropped before parsing, so "₹1,234.50" gives 1234.5. Further text after
    // the number makes the conversion fail and the result is empty.
    const double value = text.mid(at + 1).trimmed().remove(u',').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

MarginRisk margin_risk(const QJsonObject& margins, double required)
{
    MarginRisk r;
    // A missing key at any level reads as an empty object or 0, so incomplete margins end up
    // without utilisation or level.
    r.available = margins.value("equity"_L1).toObject().value("available"_L1).toObject().value("cash"_L1).toDouble();
    r.required = required;
    if (r.available > 0) {
        r.utilisation = required / r.available * 100.0;
        // The bounds belong to the lower level: exactly 50 is "Low" and exactly 80 is "Medium".
        // Needing 30,000 of 50,000 gives 60, "Medium".
        r.level = *r.utilisation <= 50 ? u"Low"_s : *r.utilisation <= 80 ? u"Medium"_s : u"High"_s;
    }
    return r;
}

QList<ZerodhaAPIClient::OrderRequest> square_off_orders(const QList<Position>& net_positions)
{
    QList<ZerodhaAPIClient::OrderRequest> orders;
    for (const Position& p : net_positions) {
        if (p.quantity == 0)
            continue;
        ZerodhaAPIClient::OrderRequest r;
        r.variety = u"regular"_s;
        r.exchange = p.exchange;
        r.tradingsymbol = p.tradingsymbol;
        // The sign of the quantity is the side held: -50 becomes a "BUY" of 50, and 50 becomes a
        // "SELL" of 50.
        r.transaction_type = p.quantity > 0 ? u"SELL"_s : u"BUY"_s;
        r.quantity = std::abs(p.quantity);
        r.product = p.product;
        r.order_type = u"MARKET"_s;
        r.further.append({u"validity"_s, u"DAY"_s});
        orders.append(r);
    }
    return orders;
}

QString square_off_confirmation_text(const QList<ZerodhaAPIClient::OrderRequest>& orders)
{
    QStringList lines{u"Are you sure you want to square off ALL open positions?"_s, QString()};
    // The multi-argument arg fills all markers in one pass, so a percent sign inside a value is
    // not taken for a marker.
    for (const auto& o : orders)
        lines << u"%1 %2 %3"_s.arg(o.transaction_type, format_grouped(double(o.quantity), 0), o.tradingsymbol);
    return lines.join(u'\n');
}

QString square_off_summary(int squared, int failed)
{
    QString text = u"Square off complete!\nSquared off: %1 positions"_s.arg(squared);
    if (failed > 0)
        text += u"\nFailed: %1 positions"_s.arg(failed);
    return text;
}

} // namespace kestrova::trading

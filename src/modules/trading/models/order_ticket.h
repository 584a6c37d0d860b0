#pragma once

#include "modules/trading/models/trading_records.h"
#include "modules/trading/models/zerodha_api_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kestrova::trading {

// What the order form holds.
struct OrderForm {
    QString symbol;
    QString exchange = QStringLiteral("NSE");
    QString transaction = QStringLiteral("BUY");
    qint64 quantity = 1;
    QString order_type = QStringLiteral("MARKET");
    double price = 0.01;
    double trigger_price = 0.01;
    QString product = QStringLiteral("CNC");
    QString validity = QStringLiteral("DAY");
    int ttl_minutes = 60;
    qint64 disclosed_quantity = 0;
};

// The first check the form fails, or empty.
QString validate_order_inputs(const OrderForm& form);

// What goes to the broker: the price only for "LIMIT" and "SL", the trigger
// only for "SL" and "SL-M"; `validity_ttl` with "TTL"; a disclosed quantity above 0.
ZerodhaAPIClient::OrderRequest order_request(const OrderForm& form);

// The "Confirm Order" text: every value that is sent, one per line.
// `estimated_value` is shown only above 0.
QString order_confirmation_text(const ZerodhaAPIClient::OrderRequest& order, double estimated_value);

struct OrderCharges {
    double brokerage = 0, tax = 0, exchange = 0, gst = 0, total = 0;
};
OrderCharges estimate_charges(double order_value, const QString& transaction);
// The value plus charges for a buy, minus them for a sell.
double total_required(double order_value, const OrderCharges& charges, const QString& transaction);

// The number after "₹" in a "Current Price: ₹…" text, if it reads.
std::optional<double> price_in_quote_text(const QString& text);

struct MarginRisk {
    double available = 0;
    double required = 0;
    std::optional<double> utilisation; // percent; none without available margin
    QString level;                     // "Low", "Medium", "High"; empty without utilisation
};
MarginRisk margin_risk(const QJsonObject& margins, double required);

// The market orders that close the non-zero net positions: the opposite
// side, the absolute quantity, validity "DAY".
QList<ZerodhaAPIClient::OrderRequest> square_off_orders(const QList<Position>& net_positions);
// The confirmation lists each order as side, quantity and symbol.
QString square_off_confirmation_text(const QList<ZerodhaAPIClient::OrderRequest>& orders);
QString square_off_summary(int squared, int failed);

} // namespace kestrova::trading

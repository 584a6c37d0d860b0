#pragma once

#include "modules/trading/models/kite_connect.h"
#include "modules/trading/models/trading_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kestrova {
class Table;
}

namespace kestrova::trading {

// "OPEN" or "TRIGGER PENDING": an order the broker can still fill, modify or cancel.
bool is_pending_order(const Order& order);
QList<Order> pending_orders(const QList<Order>& orders);

// A status of "All" or exactly the order's; a symbol text (trimmed, either
// case) contained in the order's symbol. Shared by the order and trade histories.
bool order_matches(const Order& order, const QString& status, const QString& symbol_text);

// What the order history shows.
struct OrderHistoryFilter {
    QString status = QStringLiteral("All");
    QString symbol;  // contained in the symbol, either case
    int days = 30;   // orders of the last this many days
};
QList<Order> apply_order_filters(const QList<Order>& orders, const OrderHistoryFilter& filter, const QDateTime& now);

// A status message as the history shows it: its first 50 characters and "..." when longer.
QString shown_status_message(const std::optional<QString>& message);

struct OrderTypeShare {
    QString order_type;
    int count = 0;
    double success_rate = 0; // completed of that type, in percent
};
struct OrderStatistics {
    int total = 0, completed = 0, cancelled = 0, rejected = 0, pending = 0;
    double success_rate = 0; // completed of all, in percent
    QList<OrderTypeShare> breakdown; // by type, in order of first appearance
    QList<Order> recent;             // the ten latest, latest first
};
OrderStatistics order_statistics(const QList<Order>& orders);

// The history export: one row per order, numbers in their plain form, times
// as day-month-year; the update time is the exchange's update when known.
Table order_history_export(const QList<Order>& orders);

// What the modify dialog holds.
struct OrderChangeInputs {
    qint64 quantity = 0;
    QString order_type;
    double price = 0;
    double trigger_price = 0;
};
// The changed values that apply to the chosen type. A price or trigger box
// still showing what it showed at first (its minimum 0.01 for 0) is no change,
// and a type that takes no price (trigger) never sends one.
FormValues order_modifications(const Order& order, const OrderChangeInputs& inputs);
// The box minimum of the modify dialog and the order form.
inline constexpr double price_box_minimum = 0.01;
bool order_type_takes_price(const QString& order_type);   // "LIMIT", "SL"
bool order_type_takes_trigger(const QString& order_type); // "SL", "SL-M"

// Cancelling all pending orders: how many went and how many the broker refused.
QString cancellation_summary(int cancelled, int failed);

} // namespace kestrova::trading

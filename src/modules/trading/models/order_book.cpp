/*
 * Filters orders, sums them up, lays them out as an export table, and works out which fields a
 * changed order has to send. Nothing is kept between calls: the functions read what they are given
 * and return new values. is_pending_order is the one rule for an order that is still open, shared
 * by pending_orders and the statistics. The two order_type_takes rules decide which price boxes
 * order_modifications looks at, and its result is the pair list that KiteConnect::modify_order
 * takes.
 */
#include "modules/trading/models/order_book.h"

#include "core/table/table.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

QString shown_time(const QDateTime& at)
{
    return format_local(at, u"dd-MM-yyyy HH:mm:ss"_s);
}

// What a two-decimal box shows for a stored price.
double as_box_value(double value)
{
    // A stored price below the box's minimum is shown as that minimum.
    return std::max(price_box_minimum, std::round(value * 100.0) / 100.0);
}

bool box_changed(double box, double stored)
{
    // Compared in whole hundredths, after giving the stored price the same rounding and minimum as
    // the box. A stored 100.004 shows as 100.00, so a box left alone does not count as a change.
    return std::round(box * 100.0) != std::round(as_box_value(stored) * 100.0);
}

QString plain_number(double value)
{
    // Fixed notation keeps large prices out of exponent form: 1500000 becomes "1500000.00".
    return QString::number(value, 'f', 2);
}

} // namespace

bool is_pending_order(const Order& order)
{
    return order.status == "OPEN"_L1 || order.status == "TRIGGER PENDING"_L1;
}

QList<Order> pending_orders(const QList<Order>& orders)
{
    QList<Order> out;
    std::copy_if(orders.begin(), orders.end(), std::back_inserter(out), is_pending_order);
    return out;
}

bool order_matches(const Order& order, const QString& status, const QString& symbol_text)
{
    // "All" switches the status test off; other values must match exactly. Blank symbol text
    // matches every symbol.
    if (status != "All"_L1 && order.status != status)
        return false;
    const QString symbol = symbol_text.trimmed();
    return symbol.isEmpty() || order.tradingsymbol.contains(symbol, Qt::CaseInsensitive);
}

QList<Order> apply_order_filters(const QList<Order>& orders, const OrderHistoryFilter& filter, const QDateTime& now)
{
    // The cut-off's instant once: comparing two local times converts both each time.
    const qint64 cutoff = now.addDays(-filter.days).toMSecsSinceEpoch();
    QList<Order> out;
    for (const Order& o : orders) {
        if (!order_matches(o, filter.status, filter.symbol))
            continue;
        // An order without a valid time has no age and is left out. The cut-off keeps the time of
        // day: with 7 days at 15:00, an order from 14:59 seven days ago is dropped and one from
        // 15:00 stays.
        if (!o.order_timestamp.isValid() || o.order_timestamp.toMSecsSinceEpoch() < cutoff)
            continue;
        out.append(o);
    }
    return out;
}

QString shown_status_message(const std::optional<QString>& message)
{
    if (!message)
        return {};
    // A message of 50 characters stays whole; one of 51 is cut to 50 and gets the dots.
    return message->size() > 50 ? message->left(50) + u"..."_s : *message;
}

OrderStatistics order_statistics(const QList<Order>& orders)
{
    OrderStatistics s;
    s.total = int(orders.size());
    QHash<QString, int> index;
    QList<int> completed_of_type;
    for (const Order& o : orders) {
        const bool complete = o.status == "COMPLETE"_L1;
        // The comparisons add 0 or 1. An order in some other status counts only towards the total,
        // so the four counts can add up to less than it.
        s.completed += complete;
        s.cancelled += o.status == "CANCELLED"_L1;
        s.rejected += o.status == "REJECTED"_L1;
        s.pending += is_pending_order(o);
        auto it = index.constFind(o.order_type);
        if (it == index.cend()) {
            // The index maps an order type to its row. Both lists grow together here, so one
            // position serves both, and the rows stand in the order the types first appear.
            it = index.insert(o.order_type, int(s.breakdown.size()));
            s.breakdown.append({o.order_type, 0, 0});
            completed_of_type.append(0);
        }
        ++s.breakdown[*it].count;
        completed_of_type[*it] += complete;
    }
    // Three completed of four give 75; no orders give 0. The rows below need no such guard, since
    // a row is created only for an order that is then counted in it.
    s.success_rate = s.total ? 100.0 * s.completed / s.total : 0;
    for (int i = 0; i < s.breakdown.size(); ++i)
        s.breakdown[i].success_rate = 100.0 * completed_of_type.at(i) / s.breakdown.at(i).count;
    // The ten latest by position, so the day's orders are not copied to be sorted.
    std::vector<qsizetype> latest(std::size_t(orders.size()));
    std::iota(latest.begin(), latest.end(), qsizetype(0));
    const auto later = [&](qsizetype a, qsizetype b) {
        const QDateTime& ta = orders.at(a).order_timestamp;
        const QDateTime& tb = orders.at(b).order_timestamp;
        // Equal times fall back to the position in the list, because partial_sort does not keep
        // the order of equal elements by itself.
        return ta != tb ? ta > tb : a < b;
    };
    // With fewer than ten orders this keeps the middle iterator from running past the end.
    const std::size_t shown = std::min<std::size_t>(10, latest.size());
    std::partial_sort(latest.begin(), latest.begin() + std::ptrdiff_t(shown), latest.end(), later);
    for (std::size_t i = 0; i < shown; ++i)
        s.recent.append(orders.at(latest[i]));
    return s;
}

Table order_history_export(const QList<Order>& orders)
{
    const QStringList columns{u"Order ID"_s, u"Symbol"_s, u"Type"_s, u"Transaction"_s, u"Quantity"_s,
                              u"Filled Qty"_s, u"Price"_s, u"Average Price"_s, u"Status"_s, u"Product"_s,
                              u"Order Time"_s, u"Update Time"_s};
    Table table(columns);
    // These numbers are positions in `columns`, from "Quantity" to "Average Price". Moving a
    // heading means changing them and the order of the values in append_row as well.
    table.convert_column(4, ColumnKind::Int);
    table.convert_column(5, ColumnKind::Int);
    table.convert_column(6, ColumnKind::Float);
    table.convert_column(7, ColumnKind::Float);
    table.reserve_rows(orders.size());
    for (const Order& o : orders) {
        // Without a valid update time from the exchange, the order time fills the update column.
        const QDateTime updated = o.exchange_update_timestamp && o.exchange_update_timestamp->isValid()
            ? *o.exchange_update_timestamp : o.order_timestamp;
        table.append_row({o.order_id, o.tradingsymbol, o.order_type, o.transaction_type,
                          std::int64_t(o.quantity), std::int64_t(o.filled_quantity), o.price, o.average_price,
                          o.status, o.product, shown_time(o.order_timestamp), shown_time(updated)});
    }
    return table;
}

bool order_type_takes_price(const QString& order_type)
{
    return order_type == "LIMIT"_L1 || order_type == "SL"_L1;
}

bool order_type_takes_trigger(const QString& order_type)
{
    // SL takes both a price and a trigger, SL-M a trigger only; types named in neither rule take
    // none.
    return order_type == "SL"_L1 || order_type == "SL-M"_L1;
}

FormValues order_modifications(const Order& order, const OrderChangeInputs& in)
{
    // Holds only what differs, so an empty list means nothing was changed. A LIMIT order taken
    // from 10 at 100.00 to 15 at 101.50 gives quantity=15 and price=101.50.
    FormValues changes;
    if (in.quantity != order.quantity)
        changes.append({u"quantity"_s, QString::number(in.quantity)});
    if (in.order_type != order.order_type)
        changes.append({u"order_type"_s, in.order_type});
    // The newly chosen type decides, not the order's old one: going from SL to MARKET sends the
    // type alone, whatever the two boxes hold.
    if (order_type_takes_price(in.order_type) && box_changed(in.price, order.price))
        changes.append({u"price"_s, plain_number(in.price)});
    if (order_type_takes_trigger(in.order_type) && box_changed(in.trigger_price, order.trigger_price))
        changes.append({u"trigger_price"_s, plain_number(in.trigger_price)});
    return changes;
}

QString cancellation_summary(int cancelled, int failed)
{
    QString text = u"Cancelled %1 orders."_s.arg(cancelled);
    if (failed > 0)
        text += u" Failed to cancel %1 orders."_s.arg(failed);
    return text;
}

} // namespace kestrova::trading

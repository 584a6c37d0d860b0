#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kestrova {
class Table;
struct TableColumn;
}

namespace kestrova::trading {

// One open or closed position as the broker reports it.
struct Position {
    QString tradingsymbol;
    QString exchange;
    qint64 instrument_token = 0;
    QString product;
    qint64 quantity = 0; // negative for a short position
    qint64 overnight_quantity = 0;
    qint64 multiplier = 0;
    double average_price = 0;
    double close_price = 0;
    double last_price = 0;
    double value = 0;
    double pnl = 0;
    double m2m = 0;
    double unrealised = 0;
    double realised = 0;
    qint64 buy_quantity = 0;
    double buy_price = 0;
    double buy_value = 0;
    qint64 sell_quantity = 0;
    double sell_price = 0;
    double sell_value = 0;
    qint64 day_buy_quantity = 0;
    double day_buy_price = 0;
    double day_buy_value = 0;
    qint64 day_sell_quantity = 0;
    double day_sell_price = 0;
    double day_sell_value = 0;
};

// One order of the day.
struct Order {
    QString order_id;
    std::optional<QString> parent_order_id;
    std::optional<QString> exchange_order_id;
    QString placed_by;
    QString variety;
    QString status;
    QString tradingsymbol;
    QString exchange;
    qint64 instrument_token = 0;
    QString transaction_type;
    QString order_type;
    QString product;
    qint64 quantity = 0;
    qint64 disclosed_quantity = 0;
    double price = 0;
    double trigger_price = 0;
    double average_price = 0;
    qint64 filled_quantity = 0;
    qint64 pending_quantity = 0;
    qint64 cancelled_quantity = 0;
    qint64 market_protection = 0;
    QDateTime order_timestamp;
    std::optional<QDateTime> exchange_timestamp;
    std::optional<QString> status_message;
    std::optional<QString> status_message_raw;
    QString guid;
    std::optional<QString> tag;
    std::optional<QDateTime> exchange_update_timestamp;
    QString validity = QStringLiteral("DAY");
    qint64 validity_ttl = 0;
    std::optional<QString> auction_number;
    bool modified = false;
    QJsonObject meta;
};

// One demat holding.
struct Holding {
    QString tradingsymbol;
    QString exchange;
    qint64 instrument_token = 0;
    QString isin;
    QString product;
    qint64 quantity = 0;
    qint64 used_quantity = 0;
    qint64 t1_quantity = 0;
    qint64 realised_quantity = 0;
    qint64 authorised_quantity = 0;
    qint64 opening_quantity = 0;
    qint64 collateral_quantity = 0;
    double average_price = 0;
    double last_price = 0;
    double close_price = 0;
    double pnl = 0;
    double day_change = 0;
    double day_change_percentage = 0;
    double price = 0.0;
    QString collateral_type;
    std::optional<QDateTime> authorised_date;
    qint64 short_quantity = 0;
    bool discrepancy = false;
    std::optional<QJsonObject> authorisation;
    std::optional<QJsonObject> mtf;
};

// One mutual-fund holding.
struct MutualFundHolding {
    QString tradingsymbol;
    QString fund;
    double quantity = 0;
    double average_price = 0;
    double last_price = 0;
    double pnl = 0;
    std::optional<QString> folio;
    QString last_price_date;
    double pledged_quantity = 0.0;
};

// One tradable instrument of the broker's instrument list.
struct Instrument {
    qint64 instrument_token = 0;
    qint64 exchange_token = 0;
    QString tradingsymbol;
    QString name;
    double last_price = 0;
    std::optional<QDateTime> expiry;
    double strike = 0;
    double tick_size = 0;
    qint64 lot_size = 0;
    QString instrument_type;
    QString segment;
    QString exchange;
};

// A record or the reason its entry did not make one.
template <typename Record>
struct Converted {
    std::optional<Record> record;
    QString error;
};

// Conversions of the broker's entries. A required key that is missing or of
// the wrong kind fails the entry; keys the record does not have are dropped.
Converted<Position> position_from_json(const QJsonObject& entry);
Converted<Order> order_from_json(const QJsonObject& entry);
// Only the holding keys the broker list is known to carry are kept, so the
// later fields always keep their defaults. `date_warning` receives the text of
// an authorised_date that did not read as a date.
Converted<Holding> holding_from_json(const QJsonObject& entry, QString* date_warning = nullptr);
MutualFundHolding mutual_fund_holding_from_json(const QJsonObject& entry);
Converted<Instrument> instrument_from_json(const QJsonObject& entry);

// The instrument list as the broker sends it (about 100k rows a day), kept in
// the layout the core CSV reader made: typed columns and one text arena, its
// twelve columns found once. Reading it costs little more than reading the
// CSV; a record is made only for the row asked for. Copies share the table.
class InstrumentList {
public:
    InstrumentList() = default;

    qsizetype size() const { return rows_; }
    bool isEmpty() const { return rows_ == 0; }
    Instrument at(qsizetype row) const;
    QList<Instrument> records() const;
    QString symbol(qsizetype row) const;
    QString exchange(qsizetype row) const;
    // Whether the trading symbol holds `upper_needle` (upper-case UTF-8),
    // ASCII letters compared without case; bytes beyond ASCII as they are.
    bool symbol_contains(qsizetype row, QByteArrayView upper_needle) const;

    QString error; // set, with no rows, when the bytes do not read as the list

    // The table's column of one of the twelve keys, in the broker's order (0 is `instrument_token`).
    const TableColumn& column(int key) const;

private:
    friend InstrumentList instruments_from_table(Table table);

    std::shared_ptr<const Table> table_;
    std::array<int, 12> columns_{};
    qsizetype rows_ = 0;
};
InstrumentList instruments_from_csv(QByteArrayView csv);
InstrumentList instruments_from_table(Table table);

// ISO 8601 with a trailing "Z" read as UTC; invalid when it does not read.
// The broker's plain "2024-03-05 09:15:00" comes back in the system's zone.
QDateTime parse_broker_timestamp(const QString& text);

// A moment as local time in `format`, converted only when it is in another zone.
QString format_local(const QDateTime& at, const QString& format);

} // namespace kestrova::trading

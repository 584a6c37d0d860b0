/*
 * Turns broker JSON entries and the instrument CSV into plain records. For JSON, a converter reads
 * its fields through one FieldReader, which keeps going after a failure, and finish() then decides
 * between the record and the first error. Mutual funds skip that reader and take defaults instead.
 * The CSV path checks the columns up front, stores the table behind a shared pointer and decodes
 * cells on demand through InstrumentColumn readers. Those readers point into the table, so the
 * list must outlive them. Broker times pass through one parser that tries a cheap fixed layout
 * before the general ISO reader.
 */
#include "modules/trading/models/trading_records.h"

#include "core/table/csv_codec.h"
#include "core/table/table.h"
#include "core/table/table_column.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// Reads the fields of one entry and remembers the first key that was missing
// or of the wrong kind.
class FieldReader {
public:
    // Keeps a reference, not a copy, so the entry must live as long as the reader.
    explicit FieldReader(const QJsonObject& entry) : entry_(entry) {}

    // A bad field yields an empty text instead of stopping, so callers can read on and check the
    // error once at the end. For a missing key, value() has already stored its message, and the
    // fail() here changes nothing.
    QString text(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isString())
            fail(key, "text");
        return v.toString();
    }
    // With `required` the key must be present but may be null, which reads as nullopt. Without it,
    // an absent key is fine too. A number or object in its place is an error either way.
    std::optional<QString> optional_text(const char* key, bool required = true)
    {
        const QJsonValue v = required ? value(key) : entry_.value(QLatin1StringView(key));
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        if (!v.isString())
            fail(key, "text");
        return v.toString();
    }
    // JSON numbers arrive as doubles, so a fraction is cut toward zero: 12.9 reads as 12.
    qint64 whole(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isDouble())
            fail(key, "number");
        return qint64(v.toDouble());
    }
    double decimal(const char* key)
    {
        const QJsonValue v = value(key);
        if (!v.isDouble())
            fail(key, "number");
        return v.toDouble();
    }
    // A missing or non-text key leaves an empty text, which does not parse either, but the error
    // stored first by text() stays.
    QDateTime timestamp(const char* key)
    {
        const QDateTime when = parse_broker_timestamp(text(key));
        if (!when.isValid())
            fail(key, "date-time");
        return when;
    }
    // Null, absent (when not required) and empty text all mean "no time". Text that is there but
    // does not parse is an error, not a nullopt.
    std::optional<QDateTime> optional_timestamp(const char* key, bool required = true)
    {
        const std::optional<QString> t = optional_text(key, required);
        if (!t || t->isEmpty())
            return std::nullopt;
        const QDateTime when = parse_broker_timestamp(*t);
        if (!when.isValid())
            fail(key, "date-time");
        return when;
    }
    bool has(const char* key) const { return entry_.contains(QLatin1StringView(key)); }
    const QJsonObject& entry() const { return entry_; }
    const QString& error() const { return error_; }

private:
    // Looks the key up and records its absence. The returned value is then undefined, which the
    // callers' kind checks also reject.
    QJsonValue value(const char* key)
    {
        const QJsonValue v = entry_.value(QLatin1StringView(key));
        if (v.isUndefined() && error_.isEmpty())
            error_ = u"missing required key '%1'"_s.arg(QLatin1StringView(key));
        return v;
    }
    // Keeps the first failure only. If both "exchange" and "pnl" are bad in a position, the
    // message names "exchange", because it is read earlier.
    void fail(const char* key, const char* kind)
    {
        if (error_.isEmpty())
            error_ = u"key '%1' is not a %2"_s.arg(QLatin1StringView(key), QLatin1StringView(kind));
    }

    // Borrowed from the caller of the converter.
    const QJsonObject& entry_;
    // Empty means that no field has failed so far.
    QString error_;
};

// Must run after the last field has been read. One recorded error discards the whole record, so a
// half-filled one never leaves a converter that ends here.
template <typename Record>
Converted<Record> finish(const FieldReader& reader, Record record)
{
    if (!reader.error().isEmpty())
        return {std::nullopt, reader.error()};
    return {std::move(record), {}};
}

// Accepts exactly year-month-day and gives midnight in local time. Empty text or an impossible
// date such as "2024-02-30" gives nullopt.
std::optional<QDateTime> parse_date_only(const QString& text)
{
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0));
}

} // namespace

namespace {

// Looked up on first use and kept for the life of the process, so a later change of the system's
// time zone is not noticed here.
const QTimeZone& system_zone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// "2024-03-05 09:15:00" (or with a "T"), the form of every order and trade
// time: read digit by digit, since the general ISO reader costs several
// times more and a day's orders hold hundreds of these.
std::optional<QDateTime> plain_local_timestamp(QStringView t)
{
    // The size test must come first, since it makes the fixed index accesses after it valid.
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || (t[10] != u' ' && t[10] != u'T') || t[13] != u':'
        || t[16] != u':')
        return std::nullopt;
    // Builds a number from `length` digits starting at `from`. For "2024-03-05 09:15:00",
    // number(5, 2) goes from 0 to 0 to 3, the month. A non-digit returns false and leaves `out`
    // untouched.
    const auto number = [&](int from, int length, int* out) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            if (!t[i].isDigit())
                return false;
            value = value * 10 + (t[i].unicode() - u'0');
        }
        *out = value;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) || !number(14, 2, &mi)
        || !number(17, 2, &sec))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Local time through the zone's own rules: the C library's local time
    // looks the zone file up again on every call.
    return QDateTime(date, time, system_zone());
}

} // namespace

// Times from the plain parser carry the system zone as a named zone rather than as Qt::LocalTime,
// so both forms are tested to spare them a conversion. A UTC time takes the second return and is
// shifted first.
QString format_local(const QDateTime& at, const QString& format)
{
    if (at.timeSpec() == Qt::LocalTime || (at.timeSpec() == Qt::TimeZone && at.timeZone() == system_zone()))
        return at.toString(format);
    return at.toTimeZone(system_zone()).toString(format);
}

// Surrounding blanks are ignored. Texts with an offset, a "Z" or milliseconds are not 19
// characters long in this layout, so they reach the ISO reader below.
QDateTime parse_broker_timestamp(const QString& text)
{
    if (const std::optional<QDateTime> plain = plain_local_timestamp(QStringView(text).trimmed()))
        return *plain;
    QString t = text.trimmed();
    // "2024-03-05T09:15:00Z" becomes "2024-03-05T09:15:00+00:00", which makes the UTC offset
    // explicit.
    if (t.endsWith(u'Z'))
        t = t.chopped(1) + u"+00:00"_s;
    // The broker writes "2024-03-05 09:15:00"; ISO 8601 allows the blank.
    if (t.size() > 10 && t.at(10) == u' ')
        t[10] = u'T';
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    // A date alone reads as its midnight; a date followed by an unreadable time does not read.
    if (!when.isValid() && t.size() == 10) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            when = QDateTime(date, QTime(0, 0));
    }
    return when;
}

// Every key read here is required, so one missing number rejects the position instead of showing
// it as zero.
Converted<Position> position_from_json(const QJsonObject& entry)
{
    FieldReader r(entry);
    Position p;
    p.tradingsymbol = r.text("tradingsymbol");
    p.exchange = r.text("exchange");
    p.instrument_token = r.whole("instrument_token");
    p.product = r.text("product");
    p.quantity = r.whole("quantity");
    p.overnight_quantity = r.whole("overnight_quantity");
    p.multiplier = r.whole("multiplier");
    p.average_price = r.decimal("average_price");
    p.close_price = r.decimal("close_price");
    p.last_price = r.decimal("last_price");
    p.value = r.decimal("value");
    p.pnl = r.decimal("pnl");
    p.m2m = r.decimal("m2m");
    p.unrealised = r.decimal("unrealised");
    p.realised = r.decimal("realised");
    p.buy_quantity = r.whole("buy_quantity");
    p.buy_price = r.decimal("buy_price");
    p.buy_value = r.decimal("buy_value");
    p.sell_quantity = r.whole("sell_quantity");
    p.sell_price = r.decimal("sell_price");
    p.sell_value = r.decimal("sell_value");
    p.day_buy_quantity = r.whole("day_buy_quantity");
    p.day_buy_price = r.decimal("day_buy_price");
    p.day_buy_value = r.decimal("day_buy_value");
    p.day_sell_quantity = r.whole("day_sell_quantity");
    p.day_sell_price = r.decimal("day_sell_price");
    p.day_sell_value = r.decimal("day_sell_value");
    return finish(r, std::move(p));
}

// The keys up to "tag" must be present, though those read with optional_text or optional_timestamp
// may be null. The ones after it may be absent.
Converted<Order> order_from_json(const QJsonObject& entry)
{
    FieldReader r(entry);
    Order o;
    o.order_id = r.text("order_id");
    o.parent_order_id = r.optional_text("parent_order_id");
    o.exchange_order_id = r.optional_text("exchange_order_id");
    o.placed_by = r.text("placed_by");
    o.variety = r.text("variety");
    o.status = r.text("status");
    o.tradingsymbol = r.text("tradingsymbol");
    o.exchange = r.text("exchange");
    o.instrument_token = r.whole("instrument_token");
    o.transaction_type = r.text("transaction_type");
    o.order_type = r.text("order_type");
    o.product = r.text("product");
    o.quantity = r.whole("quantity");
    o.disclosed_quantity = r.whole("disclosed_quantity");
    o.price = r.decimal("price");
    o.trigger_price = r.decimal("trigger_price");
    o.average_price = r.decimal("average_price");
    o.filled_quantity = r.whole("filled_quantity");
    o.pending_quantity = r.whole("pending_quantity");
    o.cancelled_quantity = r.whole("cancelled_quantity");
    o.market_protection = r.whole("market_protection");
    o.order_timestamp = r.timestamp("order_timestamp");
    o.exchange_timestamp = r.optional_timestamp("exchange_timestamp");
    o.status_message = r.optional_text("status_message");
    o.status_message_raw = r.optional_text("status_message_raw");
    o.guid = r.text("guid");
    o.tag = r.optional_text("tag");
    // The has() guards keep the defaults of the record when a key is absent. Without the guard, a
    // missing "validity" would fail the order instead of leaving "DAY".
    if (r.has("exchange_update_timestamp"))
        o.exchange_update_timestamp = r.optional_timestamp("exchange_update_timestamp", false);
    if (r.has("validity"))
        o.validity = r.text("validity");
    if (r.has("validity_ttl"))
        o.validity_ttl = r.whole("validity_ttl");
    // Accepts a number as well as text and stores both as text: 22 becomes "22".
    if (r.has("auction_number")) {
        const QJsonValue v = entry.value("auction_number"_L1);
        if (v.isDouble())
            o.auction_number = QString::number(v.toInteger());
        else
            o.auction_number = r.optional_text("auction_number", false);
    }
    // Read straight from the entry, so a value of another kind gives false here, and an empty
    // object for "meta" below, without failing the order.
    if (r.has("modified"))
        o.modified = entry.value("modified"_L1).toBool();
    if (r.has("meta"))
        o.meta = entry.value("meta"_L1).toObject();
    return finish(r, std::move(o));
}

Converted<Holding> holding_from_json(const QJsonObject& entry, QString* date_warning)
{
    FieldReader r(entry);
    Holding h;
    h.tradingsymbol = r.text("tradingsymbol");
    h.exchange = r.text("exchange");
    h.instrument_token = r.whole("instrument_token");
    h.isin = r.text("isin");
    h.product = r.text("product");
    h.quantity = r.whole("quantity");
    h.used_quantity = r.whole("used_quantity");
    h.t1_quantity = r.whole("t1_quantity");
    h.realised_quantity = r.whole("realised_quantity");
    h.authorised_quantity = r.whole("authorised_quantity");
    h.opening_quantity = r.whole("opening_quantity");
    h.collateral_quantity = r.whole("collateral_quantity");
    h.average_price = r.decimal("average_price");
    h.last_price = r.decimal("last_price");
    h.close_price = r.decimal("close_price");
    h.pnl = r.decimal("pnl");
    h.day_change = r.decimal("day_change");
    h.day_change_percentage = r.decimal("day_change_percentage");
    if (r.has("price"))
        h.price = r.decimal("price");
    if (r.has("collateral_type"))
        h.collateral_type = r.optional_text("collateral_type", false).value_or(QString());
    // Goes around the reader because this date must not fail the holding. An absent, null or
    // non-text value reads as empty and leaves the date unset.
    const QString date = entry.value("authorised_date"_L1).toString();
    if (!date.isEmpty()) {
        // Tries date and time first, then a bare date taken as midnight. If neither fits, the text
        // goes to `date_warning` when the caller passed one, and the holding is still returned
        // without a date.
        QDateTime when = QDateTime::fromString(date, u"yyyy-MM-dd HH:mm:ss"_s);
        if (when.isValid())
            h.authorised_date = when;
        else if (auto day = parse_date_only(date))
            h.authorised_date = day;
        else if (date_warning)
            *date_warning = date;
    }
    return finish(r, std::move(h));
}

// Cannot fail: absent or mistyped fields become empty text or 0.
MutualFundHolding mutual_fund_holding_from_json(const QJsonObject& entry)
{
    MutualFundHolding m;
    const auto text = [&](const char* key) { return entry.value(QLatin1StringView(key)).toString(); };
    // Accepts numbers sent as text: both 12.5 and "12.5" give 12.5, and text that is not a number
    // gives 0.
    const auto number = [&](const char* key) {
        const QJsonValue v = entry.value(QLatin1StringView(key));
        return v.isString() ? v.toString().toDouble() : v.toDouble();
    };
    m.tradingsymbol = text("tradingsymbol");
    m.fund = text("fund");
    m.quantity = number("quantity");
    m.average_price = number("average_price");
    m.last_price = number("last_price");
    m.pnl = number("pnl");
    const QJsonValue folio = entry.value("folio"_L1);
    if (folio.isString())
        m.folio = folio.toString();
    m.last_price_date = text("last_price_date");
    m.pledged_quantity = number("pledged_quantity");
    return m;
}

Converted<Instrument> instrument_from_json(const QJsonObject& entry)
{
    FieldReader r(entry);
    Instrument i;
    i.instrument_token = r.whole("instrument_token");
    i.exchange_token = r.whole("exchange_token");
    i.tradingsymbol = r.text("tradingsymbol");
    i.name = r.text("name");
    i.last_price = r.decimal("last_price");
    // Called for its side effect: it records the missing-key error. A present expiry may be null,
    // empty or unreadable, and then stays nullopt without failing the entry.
    if (!r.has("expiry"))
        r.text("expiry");
    i.expiry = parse_date_only(entry.value("expiry"_L1).toString());
    i.strike = r.decimal("strike");
    i.tick_size = r.decimal("tick_size");
    i.lot_size = r.whole("lot_size");
    i.instrument_type = r.text("instrument_type");
    i.segment = r.text("segment");
    i.exchange = r.text("exchange");
    return finish(r, std::move(i));
}

// Input without columns gives an empty list with no error, so callers can tell "nothing sent" from
// "could not be read". Other reader failures pass their message on.
InstrumentList instruments_from_csv(QByteArrayView csv)
{
    CsvReadResult read = read_csv_bytes(csv);
    if (read.status == CsvStatus::NoColumns)
        return {};
    if (read.status != CsvStatus::Ok) {
        InstrumentList failed;
        failed.error = read.error;
        return failed;
    }
    return instruments_from_table(std::move(read.table));
}

namespace {

// Reads one column of the instrument list straight from its typed storage.
// Texts and dates repeat from row to row (exchange, segment, a few expiries),
// so the last text and every distinct date are kept and shared.
class InstrumentColumn {
public:
    // Holds a reference to the column, so the table behind it must stay alive while the reader is
    // used.
    explicit InstrumentColumn(const TableColumn& column) : column_(column) {}

    qint64 whole(qsizetype row) const
    {
        switch (column_.kind) {
        case ColumnKind::Int: return column_.ints[size_t(row)];
        case ColumnKind::Float: {
            // NaN stands for a missing number in a float column. It must be caught before the
            // cast, because converting NaN to an integer is undefined.
            const double v = column_.floats[size_t(row)];
            return std::isnan(v) ? 0 : qint64(v);
        }
        default: return column_.get(row).to_int().value_or(0);
        }
    }
    double decimal(qsizetype row) const
    {
        switch (column_.kind) {
        case ColumnKind::Int: return double(column_.ints[size_t(row)]);
        case ColumnKind::Float: {
            const double v = column_.floats[size_t(row)];
            return std::isnan(v) ? 0.0 : v;
        }
        default: return column_.get(row).to_double().value_or(0.0);
        }
    }
    // Not const, because it updates the cache; one reader must not be shared between threads.
    QString text(qsizetype row)
    {
        if (column_.kind != ColumnKind::Text)
            return column_.get(row).to_display_text();
        const TextSpan span = column_.spans[size_t(row)];
        if (span.size == TextSpan::kMissing)
            return {};
        const std::string_view bytes(column_.arena.data() + span.start, span.size);
        // A run of equal cells, such as one exchange over many rows, is decoded once and shares
        // one QString. `has_last_` tells "nothing decoded yet" from a last text that was empty.
        if (!has_last_ || bytes != last_bytes_) {
            last_bytes_ = bytes;
            last_text_ = text_from_utf8(bytes);
            has_last_ = true;
        }
        return last_text_;
    }
    // Works for columns the CSV reader recognised as dates and for those it left as text. Other
    // column kinds have no date.
    std::optional<QDateTime> date(qsizetype row)
    {
        if (column_.kind == ColumnKind::DateTime) {
            const std::int64_t stamp = column_.stamps[size_t(row)];
            if (stamp == kMissingStamp)
                return std::nullopt;
            // Keyed by the full stamp, while the result drops the time of day: two stamps on one
            // day take two entries with the same midnight.
            auto it = dates_.constFind(stamp);
            if (it == dates_.cend()) {
                const StampParts p = parts_from_stamp(stamp);
                it = dates_.insert(stamp, QDateTime(QDate(p.year, p.month, p.day), QTime(0, 0)));
            }
            return *it;
        }
        if (column_.kind == ColumnKind::Text && !column_.is_missing(row)) {
            const QString t = text(row);
            // Unreadable texts are cached as nullopt too, so a repeated bad value is parsed once.
            auto it = text_dates_.constFind(t);
            if (it == text_dates_.cend())
                it = text_dates_.insert(t, parse_date_only(t));
            return *it;
        }
        return std::nullopt;
    }

private:
    const TableColumn& column_;
    bool has_last_ = false;
    // A view into the column's arena, not a copy.
    std::string_view last_bytes_;
    QString last_text_;
    QHash<std::int64_t, QDateTime> dates_;
    QHash<QString, std::optional<QDateTime>> text_dates_;
};

} // namespace

namespace {
// The names looked up in the table's header. Their order must match InstrumentKey below, since a
// key's position here is its index in `columns_`.
constexpr std::array<const char*, 12> instrument_keys{
    "instrument_token", "exchange_token", "tradingsymbol", "name", "last_price", "expiry",
    "strike", "tick_size", "lot_size", "instrument_type", "segment", "exchange"};
// Plain enum so that the values convert to the int that column() takes.
enum InstrumentKey { kToken, kExchangeToken, kSymbol, kName, kLastPrice, kExpiry, kStrike, kTickSize, kLotSize,
                     kType, kSegment, kExchange };
} // namespace

// Columns may stand in any order in the table. If "strike" is its third column, columns_[kStrike]
// becomes 2. The first missing name ends the work with an error, and the list then has no rows and
// no table.
InstrumentList instruments_from_table(Table table)
{
    InstrumentList list;
    for (size_t k = 0; k < instrument_keys.size(); ++k) {
        const int index = table.column_index(QString::fromLatin1(instrument_keys[k]));
        if (index < 0) {
            list.error = u"missing required column '%1'"_s.arg(QLatin1StringView(instrument_keys[k]));
            return list;
        }
        list.columns_[k] = index;
    }
    // Must be read before the next line moves the table away.
    list.rows_ = table.row_count();
    list.table_ = std::make_shared<const Table>(std::move(table));
    return list;
}

// Needs a list that was built successfully: a default or failed one has no table to dereference.
// `key` is not range-checked.
const TableColumn& InstrumentList::column(int key) const
{
    return TableAccess::columns(*table_)[size_t(columns_[size_t(key)])];
}

namespace {

// One record from the twelve columns' readers (kept across rows, with their caches).
Instrument instrument_at(std::vector<InstrumentColumn>& c, qsizetype row)
{
    Instrument i;
    i.instrument_token = c[kToken].whole(row);
    i.exchange_token = c[kExchangeToken].whole(row);
    i.tradingsymbol = c[kSymbol].text(row);
    i.name = c[kName].text(row);
    i.last_price = c[kLastPrice].decimal(row);
    i.expiry = c[kExpiry].date(row);
    i.strike = c[kStrike].decimal(row);
    i.tick_size = c[kTickSize].decimal(row);
    i.lot_size = c[kLotSize].whole(row);
    i.instrument_type = c[kType].text(row);
    i.segment = c[kSegment].text(row);
    i.exchange = c[kExchange].text(row);
    return i;
}

// The readers refer to columns inside the list's table, so they must not outlive it or its copies.
std::vector<InstrumentColumn> readers_of(const InstrumentList& list)
{
    std::vector<InstrumentColumn> c;
    c.reserve(instrument_keys.size());
    for (int key = 0; key < int(instrument_keys.size()); ++key)
        c.emplace_back(list.column(key));
    return c;
}

} // namespace

// `row` must lie in 0 to size() - 1. Twelve fresh readers are built per call and their caches
// start empty, so use records() to walk the whole list.
Instrument InstrumentList::at(qsizetype row) const
{
    std::vector<InstrumentColumn> c = readers_of(*this);
    return instrument_at(c, row);
}

QList<Instrument> InstrumentList::records() const
{
    QList<Instrument> out;
    // Needed before readers_of(), which would dereference a null table in a default or failed
    // list.
    if (rows_ == 0)
        return out;
    out.reserve(rows_);
    // One set of readers serves all rows, which is what lets repeated texts and dates be shared
    // between records.
    std::vector<InstrumentColumn> c = readers_of(*this);
    for (qsizetype row = 0; row < rows_; ++row)
        out.append(instrument_at(c, row));
    return out;
}

// Builds a single column reader, cheaper than at() when just the symbol is wanted.
QString InstrumentList::symbol(qsizetype row) const
{
    return InstrumentColumn(column(kSymbol)).text(row);
}

QString InstrumentList::exchange(qsizetype row) const
{
    return InstrumentColumn(column(kExchange)).text(row);
}

// Compares raw arena bytes, so a search over the list makes no QString per row. The needle must
// already be upper-case, because only the symbol's side is folded.
bool InstrumentList::symbol_contains(qsizetype row, QByteArrayView upper_needle) const
{
    const TableColumn& c = column(kSymbol);
    // A symbol column of another kind, for example all numbers, has no arena bytes to scan and
    // goes through its display text.
    if (c.kind != ColumnKind::Text)
        return symbol(row).toUpper().toUtf8().contains(upper_needle);
    const TextSpan span = c.spans[size_t(row)];
    // A missing symbol matches nothing, not even an empty needle, while a present symbol matches
    // an empty one. The length test also keeps `last` from going negative.
    if (span.size == TextSpan::kMissing || span.size < upper_needle.size())
        return false;
    const char* bytes = c.arena.data() + span.start;
    const auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; };
    // The last start at which the needle still fits. A 7-byte symbol and a 3-byte needle give 4,
    // so the highest byte read is 4 + 2 = 6.
    const qsizetype last = qsizetype(span.size) - upper_needle.size();
    for (qsizetype at = 0; at <= last; ++at) {
        qsizetype k = 0;
        while (k < upper_needle.size() && upper(bytes[at + k]) == upper_needle[k])
            ++k;
        if (k == upper_needle.size())
            return true;
    }
    return false;
}

} // namespace kestrova::trading

/*
 * Turns tables into the JSON kept remotely and back. encode_remote_table_json writes the text
 * directly: column names, a metadata block, then the records, which the worker pool writes in row
 * ranges that are joined in order. encode_remote_table parses that same text when an object is
 * wanted. The columns list carries the table's column order, since the keys inside each record are
 * sorted, and decoding goes by that list. Dates travel as text, so a decoded table holds them as
 * text until parse_store_date_columns converts the known date columns.
 */
#include "core/cloud/remote_table_codec.h"

#include "core/base/date_parse.h"
#include "core/cloud/sync_metadata.h"

#include "core/table/table_column.h"
#include "core/table/worker_pool.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrova {

namespace {

// Used by put_stamp when format_stamp gives no text.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

Cell decode_cell(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return Cell(value.toBool());
    case QJsonValue::String:
        return Cell(value.toString());
    case QJsonValue::Double: {
        // The JSON text keeps whole numbers apart from decimals.
        const QCborValue number = QCborValue::fromJsonValue(value);
        if (number.isInteger())
            return Cell(std::int64_t(number.toInteger()));
        return Cell(value.toDouble());
    }
    default: // null, missing, nested arrays and objects
        return Cell();
    }
}

ColumnKind initial_kind(const std::vector<Cell>& cells)
{
    // The first cell that isn't missing decides: null, 3, "x" starts the column as Int. The later
    // cells are not looked at.
    for (const Cell& cell : cells) {
        switch (cell.kind()) {
        case CellKind::Int: return ColumnKind::Int;
        case CellKind::Float: return ColumnKind::Float;
        case CellKind::Bool: return ColumnKind::Bool;
        case CellKind::Text: return ColumnKind::Text;
        case CellKind::DateTime: return ColumnKind::DateTime;
        case CellKind::Missing: break;
        }
    }
    return ColumnKind::Float; // a column of gaps only, as the CSV reader gives it
}

Table table_from_records(const QJsonArray& records, const QJsonArray& columns)
{
    // The cells are decoded column by column first, because a column's kind must be known when it
    // is added, before any row. The rows are then put together from these columns.
    Table table;
    std::vector<std::vector<Cell>> by_column;
    for (const QJsonValue& column : columns) {
        const QString name = column.toString();
        std::vector<Cell> cells;
        cells.reserve(std::size_t(records.size()));
        // A record without this key gives a missing cell, and a key that isn't in the columns list
        // is dropped.
        for (const QJsonValue& record : records)
            cells.push_back(decode_cell(record.toObject().value(name)));
        table.add_column(name, initial_kind(cells));
        by_column.push_back(std::move(cells));
    }
    table.reserve_rows(records.size());
    for (qsizetype row = 0; row < records.size(); ++row) {
        std::vector<Cell> cells;
        cells.reserve(by_column.size());
        for (const auto& column : by_column)
            cells.push_back(column[std::size_t(row)]);
        table.append_row(cells);
    }
    return table;
}

Cell as_store_datetime(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell;
    // Numbers and booleans in a date column become missing cells; they are not read as time
    // stamps.
    if (cell.kind() != CellKind::Text)
        return {};
    // As the store reads its files: a text that is not a date stays text.
    const std::optional<QDateTime> when = parse_store_datetime(cell.text_value());
    return when ? Cell(*when) : cell;
}

// A date-time view's stamp (milliseconds from the Julian-day epoch).
std::int64_t cell_stamp(const CellView& cell)
{
    return std::int64_t(cell.date().toJulianDay()) * 86'400'000 + cell.msecs_of_day();
}

} // namespace

QJsonValue encode_remote_cell(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing: return QJsonValue(QJsonValue::Null);
    case CellKind::Int: return QJsonValue(qint64(cell.int_value()));
    case CellKind::Float:
        // JSON has no NaN or infinity, so both become null and come back as gaps.
        if (!std::isfinite(cell.float_value()))
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(cell.float_value());
    case CellKind::Bool: return QJsonValue(cell.bool_value());
    case CellKind::Text: return QJsonValue(cell.text_value());
    case CellKind::DateTime:
        if (!has_wall_clock(cell.datetime_value()))
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(wall_clock_text(cell.datetime_value()));
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject encode_remote_table(const Table& table, const QDateTime& uploaded_at)
{
    // Parsing the text is several times faster than inserting a million values one by one.
    return QJsonDocument::fromJson(encode_remote_table_json(table, uploaded_at)).object();
}

namespace {

// JSON text of one string: quotes, backslashes and control characters escaped.
void put_json_string(QByteArray& out, const char* text, qsizetype size)
{
    out += '"';
    // Bytes that need no escape are collected as a run and copied in one go. For a"b the run a is
    // written, then \", then the run b after the loop.
    const char* run = text;
    const char* end = text + size;
    for (const char* p = text; p < end; ++p) {
        // Unsigned, so the bytes of multi-byte UTF-8 characters count as 0x80 and above and pass
        // through unchanged. As signed values they could fall below 0x20 and be escaped one by
        // one.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            static const char digits[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(run, end - run);
    out += '"';
}

void put_json_string(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    put_json_string(out, utf8.constData(), utf8.size());
}

void put_stamp(QByteArray& out, std::int64_t stamp)
{
    // The opening quote is already in place. The stamp is written behind it and the closing quote
    // follows at length + 1, so the whole value is appended at once.
    char text[25] = {'"'};
    const int length = format_stamp(text + 1, stamp, false, false);
    if (length == 0) {
        put_json_string(out, datetime_from_stamp(stamp).toString(kStampFormat));
        return;
    }
    text[length + 1] = '"';
    out.append(text, length + 2);
}

void put_number(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[40];
    // The shortest text that reads back to the same double, with a point when
    // whole ("150.0"), so the reader keeps decimals apart from whole numbers.
    char* end = std::to_chars(text, text + 32, value).ptr;
    // A text with an exponent, such as 1e+20, already reads as a decimal and is left alone.
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    out.append(text, end - text);
}

void put_integer(QByteArray& out, std::int64_t value)
{
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr - text);
}

void put_cell(QByteArray& out, const CellView& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing: out += "null"; return;
    case CellKind::Int: return put_integer(out, cell.int_value());
    case CellKind::Float: return put_number(out, cell.float_value());
    case CellKind::Bool: out += cell.bool_value() ? "true" : "false"; return;
    case CellKind::Text:
        // Text held as UTF-8 is escaped straight from its bytes, without a detour through QString.
        if (cell.is_utf8())
            return put_json_string(out, cell.utf8().data(), cell.utf8().size());
        return put_json_string(out, cell.text().toString());
    case CellKind::DateTime: return put_stamp(out, cell_stamp(cell));
    }
}

// The records of rows [from, to): one object per row, keys in `order`.
void put_records(QByteArray& out, const Table& table, const std::vector<int>& order,
                 const std::vector<QByteArray>& keys, qsizetype from, qsizetype to)
{
    for (qsizetype row = from; row < to; ++row) {
        // The comma goes before each row except the table's very first. A piece that starts at row
        // 500 therefore begins with a comma, and the pieces join up without further separators.
        if (row > 0)
            out += ',';
        out += '{';
        for (size_t k = 0; k < order.size(); ++k) {
            if (k > 0)
                out += ',';
            // The key is already quoted and escaped and ends with its colon.
            out += keys[k];
            put_cell(out, table.view(row, order[k]));
        }
        out += '}';
    }
}

QByteArray records_json(const Table& table)
{
    // Keys in the order the JSON object keeps them (sorted), each written once.
    std::vector<int> order(size_t(table.column_count()));
    for (size_t c = 0; c < order.size(); ++c)
        order[c] = int(c);
    // Only the positions are sorted, so order[k] still names the column in the table and keys[k]
    // its text.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return table.column_name(a) < table.column_name(b); });
    std::vector<QByteArray> keys;
    for (const int column : order) {
        QByteArray key;
        put_json_string(key, table.column_name(column));
        keys.push_back(key + ':');
    }
    const qsizetype rows = table.row_count();
    WorkerPool& pool = WorkerPool::instance();
    // About one piece per 100,000 cells, at most one per pool worker: 30,000 rows of 10 columns
    // make 3 pieces if the pool has that many. Small or empty tables give 0 here and are written
    // as a single piece.
    const auto parts = std::min<std::size_t>(pool.size(), std::size_t(rows * table.column_count() / 100'000));
    std::vector<QByteArray> pieces(std::max<std::size_t>(parts, 1));
    // Each task writes only to its own piece, so no lock is needed. The joining below relies on
    // all of them being done when run() returns.
    pool.run(pieces.size(), [&](std::size_t k) {
        // A piece ends where the next one starts, so no row is lost or written twice: 10 rows in 3
        // pieces give 0 to 3, 3 to 6 and 6 to 10, the end not included.
        const qsizetype from = rows * qsizetype(k) / qsizetype(pieces.size());
        const qsizetype to = rows * qsizetype(k + 1) / qsizetype(pieces.size());
        // A rough guess to save reallocations, 304 bytes a row for 10 columns. Longer rows simply
        // make the array grow.
        pieces[k].reserve((to - from) * (64 + 24 * qsizetype(keys.size())));
        put_records(pieces[k], table, order, keys, from, to);
    });
    // Two bytes for the brackets.
    qsizetype total = 2;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    QByteArray out;
    out.reserve(total);
    out += '[';
    for (QByteArray& piece : pieces) {
        out += piece;
        // Frees each piece as soon as it is copied, so the records are not held twice in full
        // until the end.
        piece = QByteArray();
    }
    out += ']';
    return out;
}

} // namespace

QByteArray encode_remote_table_json(const Table& table, const QDateTime& uploaded_at)
{
    // A table without rows is written with no column names, a column count of 0 and an "empty"
    // mark, so its columns are not there to restore on decoding.
    const bool rows = table.has_rows();
    QByteArray out;
    out += "{\"columns\":[";
    for (int column = 0; rows && column < table.column_count(); ++column) {
        if (column > 0)
            out += ',';
        // Names go out in table order here, unlike the sorted keys of the records. Columns b, a
        // give ["b","a"] but records of the form {"a":…,"b":…}.
        put_json_string(out, table.column_name(column));
    }
    // The metadata's keys in sorted order, as the JSON object holds them.
    out += "],\"metadata\":{\"backend\":\"direct_firebase\",\"column_count\":";
    put_integer(out, rows ? table.column_count() : 0);
    if (!rows)
        out += ",\"empty\":true";
    out += ",\"row_count\":";
    put_integer(out, table.row_count());
    out += ",\"uploaded_at\":";
    put_json_string(out, iso_datetime_text(uploaded_at));
    out += "},\"records\":";
    out += rows ? records_json(table) : QByteArray("[]");
    out += '}';
    return out;
}

RemoteTable decode_remote_table(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonArray columns = object.value(QStringLiteral("columns")).toArray();
    // "records" is what the encoder writes, and it wins over "data" when both are there. Without a
    // columns list neither is read, and the caller gets a default RemoteTable, as for a value that
    // isn't an object.
    for (const QString& rows_key : {QStringLiteral("records"), QStringLiteral("data")}) {
        if (object.contains(rows_key) && object.contains(QStringLiteral("columns")))
            return {table_from_records(object.value(rows_key).toArray(), columns), true};
    }
    return {};
}

void parse_store_date_columns(Table& table)
{
    static const QStringList date_columns{QStringLiteral("date"), QStringLiteral("created_at"),
                                          QStringLiteral("updated_at"), QStringLiteral("deadline"),
                                          QStringLiteral("due_date")};
    std::vector<bool> is_date(std::size_t(table.column_count()), false);
    bool any = false;
    for (int column = 0; column < table.column_count(); ++column) {
        // Names must match exactly, including case. Columns that already hold date-times are left
        // out, so a second call on a converted table changes nothing.
        is_date[std::size_t(column)] = date_columns.contains(table.column_name(column))
                                       && table.column_kind(column) != ColumnKind::DateTime;
        any = any || is_date[std::size_t(column)];
    }
    // Without a column to convert the table stays as it is and the costly copy is skipped.
    if (!any)
        return;

    // Converted columns need the DateTime kind from the start, so a new table is built with the
    // same column order and the given one is replaced only at the end.
    Table parsed;
    for (int column = 0; column < table.column_count(); ++column)
        parsed.add_column(table.column_name(column),
                          is_date[std::size_t(column)] ? ColumnKind::DateTime : table.column_kind(column));
    parsed.reserve_rows(table.row_count());
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        std::vector<Cell> cells;
        cells.reserve(is_date.size());
        for (int column = 0; column < table.column_count(); ++column) {
            Cell cell = table.cell(row, column);
            // A text that can't be read as a date comes back unchanged and is appended to the
            // DateTime column as text.
            if (is_date[std::size_t(column)])
                cell = as_store_datetime(cell);
            cells.push_back(cell);
        }
        parsed.append_row(cells);
    }
    table = std::move(parsed);
}

} // namespace kestrova

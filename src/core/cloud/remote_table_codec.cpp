#include "core/cloud/remote_table_codec.h"

#include "core/base/date_parse.h"
#include "core/cloud/sync_metadata.h"

#include <QCborValue>
#include <QJsonArray>

#include <cmath>

namespace kestrova {

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QJsonObject remote_metadata(const Table& table, const QDateTime& uploaded_at)
{
    QJsonObject metadata;
    // The empty marker carries no columns, so both of its counts are 0.
    const bool rows = table.has_rows();
    metadata.insert(QStringLiteral("row_count"), qint64(table.row_count()));
    metadata.insert(QStringLiteral("column_count"), rows ? table.column_count() : 0);
    metadata.insert(QStringLiteral("uploaded_at"), iso_datetime_text(uploaded_at));
    if (!rows)
        metadata.insert(QStringLiteral("empty"), true);
    metadata.insert(QStringLiteral("backend"), QStringLiteral("direct_firebase"));
    return metadata;
}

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
    Table table;
    std::vector<std::vector<Cell>> by_column;
    for (const QJsonValue& column : columns) {
        const QString name = column.toString();
        std::vector<Cell> cells;
        cells.reserve(std::size_t(records.size()));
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
    if (cell.kind() != CellKind::Text)
        return {};
    // As the store reads its files: a text that is not a date stays text.
    const std::optional<QDateTime> when = parse_store_datetime(cell.text_value());
    return when ? Cell(*when) : cell;
}

} // namespace

QJsonValue encode_remote_cell(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing: return QJsonValue(QJsonValue::Null);
    case CellKind::Int: return QJsonValue(qint64(cell.int_value()));
    case CellKind::Float:
        if (!std::isfinite(cell.float_value()))
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(cell.float_value());
    case CellKind::Bool: return QJsonValue(cell.bool_value());
    case CellKind::Text: return QJsonValue(cell.text_value());
    case CellKind::DateTime:
        if (!cell.datetime_value().isValid())
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(cell.datetime_value().toString(kStampFormat));
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject encode_remote_table(const Table& table, const QDateTime& uploaded_at)
{
    QJsonArray records;
    QJsonArray columns;
    if (table.has_rows()) {
        const QStringList names = table.columns();
        for (const QString& name : names)
            columns.append(name);
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            QJsonObject record;
            for (int column = 0; column < names.size(); ++column)
                record.insert(names[column], encode_remote_cell(table.cell(row, column)));
            records.append(record);
        }
    }
    QJsonObject value;
    value.insert(QStringLiteral("records"), records);
    value.insert(QStringLiteral("columns"), columns);
    value.insert(QStringLiteral("metadata"), remote_metadata(table, uploaded_at));
    return value;
}

RemoteTable decode_remote_table(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonArray columns = object.value(QStringLiteral("columns")).toArray();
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
        is_date[std::size_t(column)] = date_columns.contains(table.column_name(column))
                                       && table.column_kind(column) != ColumnKind::DateTime;
        any = any || is_date[std::size_t(column)];
    }
    if (!any)
        return;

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
            if (is_date[std::size_t(column)])
                cell = as_store_datetime(cell);
            cells.push_back(cell);
        }
        parsed.append_row(cells);
    }
    table = std::move(parsed);
}

} // namespace kestrova

#pragma once

#include "core/table/table.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

namespace kestrova {

// One table cell as the database holds it: date-times as
// "%Y-%m-%d %H:%M:%S", missing and non-finite values as null, numbers,
// booleans and texts as themselves.
QJsonValue encode_remote_cell(const Cell& cell);

// The database value of one CSV file: `records` (one object per row),
// `columns` and `metadata` (row_count, column_count, uploaded_at, then
// `empty`: true for a table without rows, and `backend`). A table without
// rows gives the empty marker, with empty records and columns.
QJsonObject encode_remote_table(const Table& table, const QDateTime& uploaded_at);

// The same value as compact JSON text, written straight from the table's
// columns (in parallel for large tables): what a database write sends. Parsed,
// it equals encode_remote_table; it is many times faster than building the
// object and serialising it.
QByteArray encode_remote_table_json(const Table& table, const QDateTime& uploaded_at);

struct RemoteTable {
    Table table;
    bool recognised = false; // false when the value held neither form
};

// Reads `records` (or the older `data`) under `columns` as the column
// order; a key a record lacks gives a missing cell, keys not listed are
// dropped. A value of neither form gives a table without rows.
RemoteTable decode_remote_table(const QJsonValue& value);

// The store reads date, created_at, updated_at, deadline and due_date as
// date-times; a remote table gets the same so the two compare cell by cell.
// A value that does not parse becomes missing.
void parse_store_date_columns(Table& table);

} // namespace kestrova

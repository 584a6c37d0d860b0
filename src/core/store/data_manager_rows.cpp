/*
 * Adds, updates and deletes rows by reading the whole table, changing it in memory and writing it
 * back under one hold of lock_, so no other call that takes the lock can change the file in
 * between. New rows pass through a fixed chain: duplicate keys are merged, an id is given, stamps
 * are added, values are cleaned and the cells are appended. update_row() and delete_row() share
 * change_rows() and differ in their messages and in the change they pass. Failures under the lock
 * are thrown or kept as text, and signals are emitted outside it.
 */
#include "core/store/data_manager.h"

#include "core/store/data_manager_log.h"
#include "core/base/date_parse.h"
#include "core/store/row_ids.h"
#include "core/store/store_files.h"
#include "core/store/value_cleaning.h"

#include <QMutexLocker>

#include <exception>
#include <optional>
#include <vector>

namespace kestrova {

namespace {

// What a row operation did under the lock, announced after it is released.
struct RowOutcome {
    bool changed = false;  // the table was changed and written
    QString error;         // for error_occurred, empty when none
    bool write_failed = false;
};

// The pointer goes into the row's own storage, so it must not be used after something is appended
// to the row.
QVariant* find_entry(RowData& row, const QString& key)
{
    for (auto& entry : row) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// The row's entries in first-seen key order, a later duplicate key winning.
RowData distinct_entries(const RowData& row)
{
    // The entries a=1, b=2, a=3 become a=3, b=2: the value is replaced in place, so a keeps its
    // first position.
    RowData entries;
    for (const auto& entry : row) {
        QVariant* existing = find_entry(entries, entry.first);
        if (existing)
            *existing = entry.second;
        else
            entries.append(entry);
    }
    return entries;
}

// An absent or missing id is filled from row_ids::next_id(), and a given one is kept unless the
// table already has it. The row must have been through distinct_entries(), since only the first id
// entry is looked at here.
void give_row_an_id(RowData& row, const Table& table)
{
    QVariant* id = find_entry(row, QStringLiteral("id"));
    if (!id) {
        row.append({QStringLiteral("id"), QVariant(qlonglong(row_ids::next_id(table)))});
        return;
    }
    // nan, None, null and a NaN number are no id either: each would be stored as 0.
    if (value_cleaning::is_missing(*id)) {
        *id = QVariant(qlonglong(row_ids::next_id(table)));
        return;
    }
    // Without rows or an id column there is nothing to clash with, so the given id stays.
    if (!table.has_rows() || !table.has_column(QStringLiteral("id")))
        return;
    // Compared as the id will be stored, so the text "3" meets the number 3.
    const Cell cleaned = value_cleaning::clean_value(QStringLiteral("id"), *id, {});
    if (row_ids::contains_id(table, cleaned.int_value())) {
        qCWarning(lcDataManager).noquote() << QStringLiteral("Warning: ID %1 already exists, generating new one")
                                                  .arg(value_cleaning::variant_text(*id));
        *id = QVariant(qlonglong(row_ids::next_id(table)));
    }
}

// A stamp is added only when default_columns names it and the row lacks the key, so a value the
// caller supplied is kept.
void stamp_row(RowData& row, const QStringList& default_columns, const QDateTime& now)
{
    for (const QString& stamp : {QStringLiteral("created_at"), QStringLiteral("updated_at")}) {
        if (default_columns.contains(stamp) && !find_entry(row, stamp))
            row.append({stamp, QVariant(value_cleaning::stamp_text(now))});
    }
}

// The row's entries come first in their own order, then the default columns it lacks, filled by
// missing_value(). names grows along the way, so a column listed twice gives one cell: a row with
// id and name and the defaults id, date, date yields id, name, date.
QList<QPair<QString, Cell>> cleaned_row(const RowData& row, const QStringList& default_columns, const QDateTime& now)
{
    QList<QPair<QString, Cell>> cells;
    QStringList names;
    for (const auto& [key, value] : row) {
        cells.append({key, value_cleaning::clean_value(key, value, now)});
        names.append(key);
    }
    for (const QString& column : default_columns) {
        if (!column.isEmpty() && !names.contains(column)) {
            cells.append({column, value_cleaning::missing_value(column, now)});
            names.append(column);
        }
    }
    return cells;
}

// A stamp text (or an empty one) stored into a date-time column would turn
// it into a column of texts and date-times, written cell by cell and all in
// full form. Kept a date-time column written in full, it gives the same file
// without the per-cell cost. Any other text takes the general path.
std::optional<Cell> as_stamp_in_date_column(const Table& table, int column, const Cell& cell)
{
    // A date column that also keeps a cell that is no date takes the stamp the same way.
    const ColumnKind kind = table.column_kind(column);
    const bool dated = kind == ColumnKind::DateTime
                       || (kind == ColumnKind::Mixed && store_files::is_date_column(table.column_name(column)));
    if (!dated || cell.kind() != CellKind::Text)
        return std::nullopt;
    if (cell.text_value().isEmpty())
        return Cell();
    const auto parsed = parse_store_datetime(cell.text_value());
    // The text must survive a round trip: parsed and written again by stamp_text(), it has to give
    // the same characters. A text that parses but is spelled differently takes the general path,
    // because storing the parsed date-time would lose its spelling.
    if (!parsed || parsed->date().year() < 1000 || value_cleaning::stamp_text(*parsed) != cell.text_value())
        return std::nullopt;
    return Cell(*parsed);
}

// Unknown names become columns before values is sized, so each index from column_index() fits. A
// table with id and name that receives id and note grows to three columns, and values holds three
// cells, with the one for name left as a default Cell.
void append_cells(Table& table, const QList<QPair<QString, Cell>>& cells)
{
    for (const auto& entry : cells) {
        if (!table.has_column(entry.first))
            table.add_column(entry.first);
    }
    std::vector<Cell> values(size_t(table.column_count()));
    for (const auto& [name, cell] : cells) {
        const int column = table.column_index(name);
        if (const auto stamp = as_stamp_in_date_column(table, column, cell)) {
            values[size_t(column)] = *stamp;
            // This is set for the column, not for the one cell, and only when a text was turned
            // into a date-time or an empty cell.
            table.set_datetimes_written_in_full(column);
        } else {
            values[size_t(column)] = cell;
        }
    }
    table.append_row(values);
}

bool holds_numbers(ColumnKind kind)
{
    return kind == ColumnKind::Int || kind == ColumnKind::Float;
}

// The cell an update stores: as given, except an empty text in a numeric
// column (missing) and a date text in a date column (that date-time).
Cell updated_cell(const Table& table, int column, const QVariant& value)
{
    const bool is_text = value.typeId() == QMetaType::QString;
    if (is_text && value.toString().isEmpty() && holds_numbers(table.column_kind(column)))
        return {};
    // A text that does not parse as a date is not rejected; it goes on to to_cell() like other
    // values.
    if (is_text && store_files::is_date_column(table.column_name(column))) {
        if (const auto parsed = parse_store_datetime(value.toString()))
            return Cell(*parsed);
    }
    return value_cleaning::to_cell(value);
}

// Scans the whole column and returns the matches in ascending order, so rows that share an id are
// changed or removed together. With the ids 4, 7, 4, looking for 4 gives rows 0 and 2. Callers put
// the id through normalised_row_id() first.
std::vector<qsizetype> matching_rows(const Table& table, int column, const QVariant& id)
{
    std::vector<qsizetype> rows;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (row_ids::cell_matches(table.cell(row, column), id))
            rows.push_back(row);
    }
    return rows;
}

} // namespace

// In invalid and not_found, %1 takes the column name and %2 the id text. failed has no
// placeholder; a colon and the reason are appended to it.
struct DataManager::RowMessages {
    QString operation;  // for data_changed
    QString invalid;    // "Invalid {id_column} provided...: {row_id}"
    QString not_found;  // "Row with {id_column}={row_id} not found..."
    QString failed;     // "Error updating {label}" / "Error deleting from {label}"
};

// Returns true only after write_table() reported no failure. Until that call the new row exists
// only in memory, so an exception on the way leaves the file as it was and ends in error_occurred.
bool DataManager::append_row(const QString& module, const QString& filename, const RowData& row_data,
                             const QStringList& default_columns)
{
    if (row_data.isEmpty()) {
        emit error_occurred(QStringLiteral("Invalid row data provided"));
        return false;
    }
    const QString where = label(module, filename);
    RowOutcome outcome;
    try {
        const QMutexLocker locker(&lock_);
        auto read = read_for_change(module, filename, default_columns);
        // One time serves the stamps, the cleaning and the write, so created_at and updated_at
        // agree when both are filled in here.
        const QDateTime stamp = now();
        // Merging comes first because the next two steps look at one entry per key. The id is
        // chosen before the row joins the table, so it is not compared with itself.
        RowData row = distinct_entries(row_data);
        give_row_an_id(row, read.table);
        stamp_row(row, default_columns, stamp);
        append_cells(read.table, cleaned_row(row, default_columns, stamp));
        const QString failure = store_files::write_table(get_file_path(module, filename), where, read.table, stamp, kept_backups());
        outcome.changed = failure.isEmpty();
        if (!failure.isEmpty())
            outcome.error = QStringLiteral("Error writing %1: %2").arg(where, failure);
    } catch (const std::exception& error) {
        outcome.error = QStringLiteral("Error appending to %1: %2").arg(where, QString::fromUtf8(error.what()));
        qCCritical(lcDataManager).noquote() << outcome.error;
    }
    if (!outcome.changed) {
        emit error_occurred(outcome.error);
        return false;
    }
    announce_change(module, QStringLiteral("append"));
    return true;
}

// Callers must hold lock_ from here until the write, and must catch the std::runtime_error thrown
// when the file may not be overwritten. Throwing keeps a table that could not be read properly
// from replacing the file's content.
store_files::ReadResult DataManager::read_for_change(const QString& module, const QString& filename,
                                                    const QStringList& default_columns)
{
    auto read = store_files::read_table(get_file_path(module, filename), label(module, filename), default_columns);
    note_read(get_file_path(module, filename), read.may_overwrite(), read.reason, read.line);
    if (!read.may_overwrite())
        throw std::runtime_error(write_refusal(module, filename).toStdString());
    return read;
}

// change runs with lock_ held and receives a non-empty, ascending list of row indexes. It only
// alters the table in memory; the write follows once it returns, and is skipped if it throws.
bool DataManager::change_rows(const QString& module, const QString& filename, const QVariant& row_id,
                              const QString& id_column, const RowMessages& messages, const RowChange& change)
{
    const QString id_text = value_cleaning::variant_text(row_id);
    if (row_ids::is_invalid_row_id(row_id)) {
        // The two-argument arg() fills both places in one pass, so an id text that itself contains
        // %1 is not expanded again.
        emit error_occurred(messages.invalid.arg(id_column, id_text));
        return false;
    }
    const QString where = label(module, filename);
    RowOutcome outcome;
    try {
        const QMutexLocker locker(&lock_);
        auto read = store_files::read_table(get_file_path(module, filename), where, {});
        note_read(get_file_path(module, filename), read.may_overwrite(), read.reason, read.line);
        if (!read.may_overwrite())
            throw std::runtime_error(write_refusal(module, filename).toStdString());
        // A table without rows ends here with false and no signal, and leaving the scope releases
        // lock_.
        if (!read.table.has_rows())
            return false;
        const int column = read.table.column_index(id_column);
        // The message is just the quoted column name, so for id the final error ends in ": 'id'".
        if (column < 0)
            throw std::runtime_error(QString(u'\'' + id_column + u'\'').toStdString());
        const std::vector<qsizetype> rows = matching_rows(read.table, column, row_ids::normalised_row_id(row_id));
        if (rows.empty()) {
            // No match means no write; changed stays false and the message is sent after the lock
            // is released.
            outcome.error = messages.not_found.arg(id_column, id_text);
        } else {
            change(read.table, rows);
            const QString failure = store_files::write_table(get_file_path(module, filename), where, read.table, now(), kept_backups());
            outcome.changed = failure.isEmpty();
            if (!failure.isEmpty())
                outcome.error = QStringLiteral("Error writing %1: %2").arg(where, failure);
        }
    } catch (const std::exception& error) {
        outcome.error = messages.failed + QStringLiteral(": ") + QString::fromUtf8(error.what());
        qCCritical(lcDataManager).noquote() << outcome.error;
    }
    if (!outcome.changed) {
        emit error_occurred(outcome.error);
        return false;
    }
    announce_change(module, messages.operation);
    return true;
}

// Gives the matching rows the new values. Names the table does not have are skipped, so an update
// adds no columns, unlike an append.
bool DataManager::update_row(const QString& module, const QString& filename, const QVariant& row_id,
                             const RowData& update_data, const QString& id_column)
{
    const RowMessages messages{QStringLiteral("update"), QStringLiteral("Invalid %1 provided: %2"),
                               QStringLiteral("Row with %1=%2 not found"),
                               QStringLiteral("Error updating ") + label(module, filename)};
    const RowData entries = distinct_entries(update_data);
    // Capturing entries by reference is enough, because change_rows() runs the lambda before it
    // returns.
    return change_rows(module, filename, row_id, id_column, messages,
                       [&entries](Table& table, const std::vector<qsizetype>& rows) {
                           for (const auto& [name, value] : entries) {
                               const int column = table.column_index(name);
                               if (column < 0)
                                   continue; // only columns the file has
                               // Built once per column and stored in each matching row. The rows
                               // were found beforehand, so an update that changes the id column
                               // itself still reaches them for the remaining columns.
                               const Cell cell = updated_cell(table, column, value);
                               for (const qsizetype row : rows)
                                   table.set_cell(row, column, cell);
                           }
                       });
}

bool DataManager::delete_row(const QString& module, const QString& filename, const QVariant& row_id,
                             const QString& id_column)
{
    const RowMessages messages{QStringLiteral("delete"), QStringLiteral("Invalid %1 provided for deletion: %2"),
                               QStringLiteral("Row with %1=%2 not found for deletion"),
                               QStringLiteral("Error deleting from ") + label(module, filename)};
    return change_rows(module, filename, row_id, id_column, messages,
                       [](Table& table, const std::vector<qsizetype>& rows) {
                           // One flag per row lets the predicate answer by index instead of
                           // searching the list: with five rows and matches 1 and 3, the flags are
                           // false, true, false, true, false.
                           std::vector<bool> removed(size_t(table.row_count()), false);
                           for (const qsizetype row : rows)
                               removed[size_t(row)] = true;
                           table.remove_rows([&removed](qsizetype row) { return removed[size_t(row)]; });
                       });
}

// Applies a batch with one read and one write, and returns an empty text on success or the message
// it signalled. An exception before the write drops the whole batch, as the changes so far exist
// only in memory. With neither updates nor appends the file is not touched.
QString DataManager::apply_rows(const QString& module, const QString& filename, const QList<RowUpdate>& updates,
                               const QList<RowData>& appends, const QStringList& default_columns)
{
    if (updates.isEmpty() && appends.isEmpty())
        return {};
    const QString where = label(module, filename);
    QString error;
    try {
        const QMutexLocker locker(&lock_);
        auto read = read_for_change(module, filename, default_columns);
        Table& table = read.table;
        // Looked up once, which holds for the whole update loop because updates add no columns.
        const int id_column = table.column_index(QStringLiteral("id"));
        for (const RowUpdate& update : updates) {
            // An update without a usable id is passed over without an error, and one that matches
            // no row changes nothing, where update_row() would report either.
            if (id_column < 0 || row_ids::is_invalid_row_id(update.row_id))
                continue;
            const std::vector<qsizetype> rows
                = matching_rows(table, id_column, row_ids::normalised_row_id(update.row_id));
            for (const auto& [name, value] : distinct_entries(update.data)) {
                const int column = table.column_index(name);
                if (column < 0)
                    continue;
                const Cell cell = updated_cell(table, column, value);
                for (const qsizetype row : rows)
                    table.set_cell(row, column, cell);
            }
        }
        const QDateTime stamp = now();
        // Appends follow the updates, so an update cannot hit a row added by the same call. Each
        // new row is in the table before the next one gets its id, so next_id() and the clash
        // check take it into account.
        for (const RowData& appended : appends) {
            RowData row = distinct_entries(appended);
            give_row_an_id(row, table);
            stamp_row(row, default_columns, stamp);
            append_cells(table, cleaned_row(row, default_columns, stamp));
        }
        const QString failure
            = store_files::write_table(get_file_path(module, filename), where, table, stamp, kept_backups());
        if (!failure.isEmpty())
            error = QStringLiteral("Error writing %1: %2").arg(where, failure);
    } catch (const std::exception& failure) {
        error = QStringLiteral("Error appending to %1: %2").arg(where, QString::fromUtf8(failure.what()));
        qCCritical(lcDataManager).noquote() << error;
    }
    if (!error.isEmpty()) {
        emit error_occurred(error);
        return error;
    }
    // One write stands for several kinds of change, so each kind is signalled separately, while
    // the sync is requested once at the end.
    emit_changed(module, QStringLiteral("write"));
    if (!updates.isEmpty())
        emit_changed(module, QStringLiteral("update"));
    if (!appends.isEmpty())
        emit_changed(module, QStringLiteral("append"));
    request_sync(module);
    return {};
}

} // namespace kestrova

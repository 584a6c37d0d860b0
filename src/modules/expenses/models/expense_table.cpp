/*
 * Turns a raw table into the ten-column transaction table, copies the columns needed for filtering
 * into plain arrays, and answers questions about its rows. Normalising comes first: absent columns
 * are filled in, types, amounts and dates are converted, and rows without a date or a positive
 * amount are dropped. The index is built from a table by column name and replaces repeated texts
 * with small integer codes and their sort ranks. The sample mask is computed separately and handed
 * to the check for real transactions, so both must come from the same table. The functions keep no
 * state between calls and leave their input tables unchanged.
 */
#include "modules/expenses/models/expense_table.h"

#include "core/base/date_parse.h"
#include "core/store/value_cleaning.h"
#include "core/table/table_column.h"
#include "modules/expenses/models/expense_record.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace kestrova::expenses {

namespace {

// 24 × 60 × 60 × 1000; stamps count milliseconds and build_expense_index divides by this to get a
// day number.
constexpr std::int64_t kMsecsPerDay = 86400000;

// All rows share one copy of the value: the arena holds it once and each span starts at offset 0
// with the value's full length. With 3 rows of "General" the arena is 7 bytes long and the three
// spans are all {0, 7}.
TableColumn text_column(const QString& name, qsizetype rows, std::string_view value)
{
    TableColumn column;
    column.name = name;
    column.kind = ColumnKind::Text;
    column.spans.assign(size_t(rows), TextSpan{0, std::uint32_t(value.size())});
    column.arena.assign(value);
    return column;
}

// Numbers the rows from 1. This happens before normalise_expense_table drops rows, so the
// surviving ids can have gaps: if the second of three rows is dropped, ids 1 and 3 remain.
TableColumn id_column(qsizetype rows)
{
    TableColumn column;
    column.name = QStringLiteral("id");
    column.kind = ColumnKind::Int;
    column.ints.reserve(size_t(rows));
    for (qsizetype row = 0; row < rows; ++row)
        column.ints.push_back(row + 1);
    return column;
}

// The column as text, missing values as empty text.
TableColumn as_text(const TableColumn& source)
{
    // A text column keeps its arena as it is; just the spans marked missing are rewritten to
    // length 0, so no text is copied row by row.
    if (source.kind == ColumnKind::Text) {
        TableColumn column = source;
        for (TextSpan& span : column.spans) {
            if (span.size == TextSpan::kMissing)
                span = TextSpan{0, 0};
        }
        return column;
    }
    // Other kinds have no arena to reuse, so each cell is formatted the way it is displayed.
    TableColumn column;
    column.name = source.name;
    column.kind = ColumnKind::Text;
    for (qsizetype row = 0; row < source.size(); ++row)
        column.push_text(source.get(row).to_display_text().toStdString());
    return column;
}

// The comparison is exact, including case: "income" is not accepted here and normalised_types
// turns it into "Expense".
bool is_read_type(std::string_view type)
{
    // Transfers are kept: reading one back as an expense would count it as spending.
    return type == "Income" || type == "Credit" || type == "Expense" || type == "Debit" || type == "Transfer";
}

TableColumn normalised_types(const TableColumn& source)
{
    // Going through as_text first gives missing cells an empty text, which is not a known type and
    // so becomes "Expense" as well.
    const TableColumn text = as_text(source);
    TableColumn column;
    column.name = source.name;
    column.kind = ColumnKind::Text;
    column.spans.reserve(text.spans.size());
    column.arena.reserve(text.arena.size());
    for (qsizetype row = 0; row < text.size(); ++row) {
        const std::string_view type = text.text_at(row);
        column.push_text(is_read_type(type) ? type : std::string_view("Expense"));
    }
    return column;
}

// Falls back to 0.0 for whatever gives no usable number: unreadable text, a date-time, a missing
// cell, infinity or NaN. Zero is not positive, so normalise_expense_table then drops the row.
double amount_of(const Cell& cell)
{
    if (cell.kind() == CellKind::Text) {
        const auto number = value_cleaning::read_number(QVariant(cell.text_value()));
        return number.value_or(0.0);
    }
    if (cell.kind() == CellKind::DateTime || cell.is_missing())
        return 0.0;
    const auto number = cell.to_double();
    return number && std::isfinite(*number) ? *number : 0.0;
}

// The result is a Float column with one entry per row whatever the source kind, which lets the row
// filter read the floats array directly. Float and Int sources are read from their arrays without
// building a Cell for each row; NaN and infinity become 0.
TableColumn numeric_amounts(const TableColumn& source)
{
    TableColumn column;
    column.name = source.name;
    column.kind = ColumnKind::Float;
    column.floats.reserve(size_t(source.size()));
    for (qsizetype row = 0; row < source.size(); ++row) {
        double value = 0.0;
        if (source.kind == ColumnKind::Float)
            value = std::isfinite(source.floats[size_t(row)]) ? source.floats[size_t(row)] : 0.0;
        else if (source.kind == ColumnKind::Int)
            value = double(source.ints[size_t(row)]);
        else
            value = amount_of(source.get(row));
        column.floats.push_back(value);
    }
    return column;
}

// Text that cannot be parsed gives kMissingStamp, and normalise_expense_table drops rows with that
// stamp.
std::int64_t stamp_of_text(std::string_view text)
{
    const auto f = parse_store_stamp_fields(text);
    return f ? stamp_from_parts(f->year, f->month, f->day, f->hour, f->minute, f->second, f->msec) : kMissingStamp;
}

// The result is a DateTime column with one stamp per row. Cells that are neither date-times nor
// text, such as plain numbers, are not interpreted as dates and get kMissingStamp.
TableColumn datetime_dates(const TableColumn& source)
{
    if (source.kind == ColumnKind::DateTime)
        return source;
    TableColumn column;
    column.name = source.name;
    column.kind = ColumnKind::DateTime;
    column.stamps.reserve(size_t(source.size()));
    for (qsizetype row = 0; row < source.size(); ++row) {
        const Cell cell = source.get(row);
        std::int64_t stamp = kMissingStamp;
        if (cell.kind() == CellKind::DateTime)
            stamp = stamp_from_datetime(cell.datetime_value());
        else if (cell.kind() == CellKind::Text)
            stamp = stamp_of_text(cell.text_value().toStdString());
        column.stamps.push_back(stamp);
    }
    return column;
}

// Returns the first column of that name, or null. The pointer refers into the vector, so it must
// not be used after the vector grows or is destroyed.
const TableColumn* find(const std::vector<TableColumn>& columns, const QString& name)
{
    for (const TableColumn& column : columns) {
        if (column.name == name)
            return &column;
    }
    return nullptr;
}

// Codes for a text column in first-seen order.
void intern(const TableColumn& column, std::vector<int>& codes, QStringList& names)
{
    // Codes and names grow together, so code k stands for names[k]; `names` has to be empty on
    // entry. The texts "Food", "Rent", "Food" give codes 0, 1, 0 and the names Food, Rent.
    codes.assign(size_t(column.size()), -1);
    if (column.kind != ColumnKind::Text) {
        // This path searches the name list linearly for each row, which stays cheap while the
        // column has few distinct values.
        for (qsizetype row = 0; row < column.size(); ++row) {
            const QString text = column.get(row).to_display_text();
            int code = int(names.indexOf(text));
            if (code < 0) {
                code = int(names.size());
                names.append(text);
            }
            codes[size_t(row)] = code;
        }
        return;
    }
    // The keys are views into the column's arena, so no text is copied for the lookup. They stay
    // valid because the column is not changed while the map exists.
    std::unordered_map<std::string_view, int> seen;
    for (qsizetype row = 0; row < column.size(); ++row) {
        // A missing cell is looked up as empty text, so missing and empty cells share one code.
        const std::string_view text = column.spans[size_t(row)].size == TextSpan::kMissing ? std::string_view()
                                                                                        : column.text_at(row);
        // The size of `names` before the append is the index the new name will get, so it serves
        // as the code. For a text seen before, try_emplace leaves the stored code alone.
        auto [it, added] = seen.try_emplace(text, int(names.size()));
        if (added)
            names.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        codes[size_t(row)] = it->second;
    }
}

// Sorts the codes by name, then inverts that order so a code can be looked up directly. For Rent,
// Food, Gas the sorted order is 1, 2, 0 and the ranks are 2, 0, 1: Rent (code 0) sorts last. Views
// can then compare integers instead of texts.
std::vector<int> ranks(const QStringList& names)
{
    std::vector<int> order(size_t(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&names](int a, int b) { return names[a] < names[b]; });
    std::vector<int> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);
    return rank;
}

} // namespace

Table normalise_expense_table(const Table& raw, const QDateTime& now, QStringList* missing)
{
    // An input without columns or rows gives the ten headings and no rows; `missing` is left
    // untouched in that case.
    if (raw.column_count() == 0 || !raw.has_rows())
        return Table(expense_columns());
    const qsizetype rows = raw.row_count();
    const std::vector<TableColumn>& source = TableAccess::columns(raw);
    // Formatted once, so all rows that need a filled-in created_at or updated_at carry the same
    // time.
    const std::string stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();

    std::vector<TableColumn> columns;
    columns.reserve(size_t(expense_columns().size()));
    // Walking the expected names rather than the source fixes the column order, which the numeric
    // positions further down depend on. Source columns with other names are left out.
    for (const QString& name : expense_columns()) {
        if (const TableColumn* present = find(source, name)) {
            columns.push_back(*present);
            continue;
        }
        const bool primary = name == u"id" || name == u"date" || name == u"category" || name == u"amount"
                             || name == u"type";
        // Absent secondary columns are filled in without being reported. The caller may pass null
        // when it does not need the names.
        if (primary && missing)
            missing->append(name);
        if (name == u"id")
            columns.push_back(id_column(rows));
        else if (name == u"type")
            columns.push_back(text_column(name, rows, "Expense"));
        else if (name == u"created_at" || name == u"updated_at")
            columns.push_back(text_column(name, rows, stamp));
        else if (name == u"sub_category")
            columns.push_back(text_column(name, rows, "General"));
        else if (name == u"transaction_mode")
            columns.push_back(text_column(name, rows, "Unknown"));
        else
            columns.push_back(text_column(name, rows, ""));
    }
    // id, date, type, category, sub_category, transaction_mode, amount, notes, ...
    columns[2] = normalised_types(columns[2]);
    // The conversions have to come before the row filter, which reads the floats of column 6 and
    // the stamps of column 1 directly. Reordering expense_columns() means changing these positions
    // too.
    columns[6] = numeric_amounts(columns[6]);
    columns[1] = datetime_dates(columns[1]);
    for (const int text : {3, 4, 5, 7})
        columns[size_t(text)] = as_text(columns[size_t(text)]);

    std::vector<qsizetype> kept;
    kept.reserve(size_t(rows));
    // These references point into `columns`, so they are used up before the vector is moved into
    // the table below.
    const std::vector<std::int64_t>& dates = columns[1].stamps;
    const std::vector<double>& amounts = columns[6].floats;
    for (qsizetype row = 0; row < rows; ++row) {
        // Zero and negative amounts are dropped too, which also removes the rows where
        // numeric_amounts fell back to 0.
        if (dates[size_t(row)] != kMissingStamp && amounts[size_t(row)] > 0)
            kept.push_back(row);
    }
    Table table = TableAccess::make(std::move(columns), rows);
    // When no row was dropped the table is returned whole, which saves building a second one.
    if (qsizetype(kept.size()) == rows)
        return table;
    return table.take_rows(kept);
}

// Accepts tables that have not been normalised: columns are looked up by name, and an absent one
// leaves its default entries in place. Each per-row array has `rows` entries, so one row number is
// valid in all of them.
ExpenseIndex build_expense_index(const Table& table)
{
    ExpenseIndex index;
    index.rows = table.row_count();
    const std::vector<TableColumn>& columns = TableAccess::columns(table);
    const TableColumn* date = find(columns, QStringLiteral("date"));
    const TableColumn* amount = find(columns, QStringLiteral("amount"));
    // The sentinels are written first, so an absent column or an unreadable cell needs no handling
    // of its own in the loop.
    index.days.assign(size_t(index.rows), kNoDay);
    index.stamps.assign(size_t(index.rows), kMissingStamp);
    index.amounts.assign(size_t(index.rows), std::nan(""));
    for (qsizetype row = 0; row < index.rows; ++row) {
        if (date) {
            // A DateTime column is read from its array; in other kinds a date counts if the cell
            // itself holds a date-time. Text dates are not parsed here, as datetime_dates has
            // already done that for normalised tables.
            const std::int64_t stamp = date->kind == ColumnKind::DateTime
                                           ? date->stamps[size_t(row)]
                                           : (date->get(row).kind() == CellKind::DateTime
                                                  ? stamp_from_datetime(date->get(row).datetime_value())
                                                  : kMissingStamp);
            index.stamps[size_t(row)] = stamp;
            // Rounds down rather than towards zero, so times before day 0 fall on the right day. A
            // stamp of -1 gives -((1 + 86399999) / 86400000) = -1, where plain division would give
            // 0 and merge it with the day after.
            if (stamp != kMissingStamp)
                index.days[size_t(row)] = stamp >= 0 ? stamp / kMsecsPerDay : -((-stamp + kMsecsPerDay - 1) / kMsecsPerDay);
        }
        if (amount) {
            if (amount->kind == ColumnKind::Float)
                index.amounts[size_t(row)] = amount->floats[size_t(row)];
            else if (const auto number = amount->get(row).to_double())
                index.amounts[size_t(row)] = *number;
        }
    }
    // An absent column gets code -1 in all rows and an empty name list, from which ranks() then
    // makes an empty rank list.
    const auto code_column = [&](const QString& name, std::vector<int>& codes, QStringList& names) {
        if (const TableColumn* column = find(columns, name))
            intern(*column, codes, names);
        else
            codes.assign(size_t(index.rows), -1);
    };
    code_column(QStringLiteral("type"), index.types, index.type_names);
    code_column(QStringLiteral("category"), index.categories, index.category_names);
    code_column(QStringLiteral("sub_category"), index.sub_categories, index.sub_category_names);
    code_column(QStringLiteral("transaction_mode"), index.modes, index.mode_names);
    // Ranks are taken after all names are collected, because one further name could shift the
    // ranks of the others.
    index.type_rank = ranks(index.type_names);
    index.category_rank = ranks(index.category_names);
    index.sub_category_rank = ranks(index.sub_category_names);
    index.mode_rank = ranks(index.mode_names);
    return index;
}

// The comparison is case-sensitive. The -1 for an unknown name is also the code the rows carry
// when the table has no such column.
int code_of(const QStringList& names, const QString& name)
{
    return int(names.indexOf(name));
}

QString cell_text(const Table& table, qsizetype row, int column)
{
    return table.cell(row, column).to_display_text();
}

// The column is looked up by name on each call; a loop over many rows is better served by finding
// the index once and calling cell_text.
QString notes_text(const Table& table, qsizetype row)
{
    return cell_text(table, row, table.column_index(QStringLiteral("notes")));
}

} // namespace kestrova::expenses

namespace kestrova::expenses {

namespace {

// Changes the letters A to Z and leaves other bytes alone, so UTF-8 sequences stay intact and the
// length does not change. The result does not depend on the locale.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

bool has_sample_note(std::string_view notes)
{
    static const char* const markers[] = {"sample expense",     "sample income",    "test expense",
                                          "test income",        "sample transaction", "test transaction"};
    // The shortest marker, "test income", has 11 characters, so shorter notes cannot match and
    // skip the lower-cased copy. Adding a shorter marker means lowering this limit.
    if (notes.size() < 11)
        return false;
    const std::string lower = ascii_lower(notes);
    for (const char* marker : markers) {
        if (lower.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

bool has_sample_sub_category(std::string_view sub_category)
{
    // Only the generated "{name}_sub_{n}" names: "Tests" under Health is a real sub-category.
    const std::string lower = ascii_lower(sub_category);
    // The digits must run from the last "_sub_" to the end. In "Food_sub_12" the marker is at 4,
    // so positions 9 and 10 are checked and the name matches; "Food_sub_" and "Food_sub_1a" do
    // not.
    const size_t marker = lower.rfind("_sub_");
    if (marker == std::string::npos || marker + 5 == lower.size())
        return false;
    for (size_t i = marker + 5; i < lower.size(); ++i) {
        if (lower[i] < '0' || lower[i] > '9')
            return false;
    }
    return true;
}

// Adds marks without clearing earlier ones: rows already marked are skipped, so calls for several
// columns combine as "or". The mask must have an entry for each row, and a missing cell leaves its
// entry as it was.
template <typename Test>
void mark_texts(const Table& table, const QString& name, std::vector<bool>& mask, Test test)
{
    const int index = table.column_index(name);
    if (index < 0)
        return;
    const TableColumn& column = TableAccess::columns(table)[size_t(index)];
    for (qsizetype row = 0; row < column.size(); ++row) {
        if (mask[size_t(row)] || column.is_missing(row))
            continue;
        if (column.kind == ColumnKind::Text)
            mask[size_t(row)] = test(column.text_at(row));
        else
            mask[size_t(row)] = test(column.get(row).to_display_text().toStdString());
    }
}

} // namespace

std::vector<bool> sample_row_mask(const Table& table)
{
    std::vector<bool> mask(size_t(table.row_count()), false);
    mark_texts(table, QStringLiteral("notes"), mask, has_sample_note);
    mark_texts(table, QStringLiteral("sub_category"), mask, has_sample_sub_category);
    return mask;
}

// The type text must match exactly, including case, unlike the lower-cased comparison that
// is_income_type and is_expense_type are declared with.
std::vector<qsizetype> rows_of_types(const Table& table, const QStringList& types)
{
    std::vector<qsizetype> rows;
    const int index = table.column_index(QStringLiteral("type"));
    if (index < 0) {
        for (qsizetype row = 0; row < table.row_count(); ++row)
            rows.push_back(row);
        return rows;
    }
    const TableColumn& column = TableAccess::columns(table)[size_t(index)];
    // Converted to UTF-8 once, so the loop compares bytes with the stored text instead of building
    // a QString for each row.
    std::vector<std::string> wanted;
    for (const QString& type : types)
        wanted.push_back(type.toStdString());
    for (qsizetype row = 0; row < column.size(); ++row) {
        // A missing type matches nothing, even when `types` contains an empty text.
        if (column.is_missing(row))
            continue;
        const std::string text = column.kind == ColumnKind::Text ? std::string(column.text_at(row))
                                                                 : column.get(row).to_display_text().toStdString();
        if (std::find(wanted.begin(), wanted.end(), text) != wanted.end())
            rows.push_back(row);
    }
    return rows;
}

// The three conditions may be met by three different rows. `sample` must have an entry for each
// row of this table, as sample_row_mask returns it.
bool has_real_transactions(const Table& table, const std::vector<bool>& sample)
{
    const int type = table.column_index(QStringLiteral("type"));
    const int amount = table.column_index(QStringLiteral("amount"));
    const int category = table.column_index(QStringLiteral("category"));
    if (type < 0 || amount < 0 || category < 0)
        return false;
    const auto& columns = TableAccess::columns(table);
    const TableColumn& types = columns[size_t(type)];
    const TableColumn& categories = columns[size_t(category)];
    bool known_type = false, positive = false, named = false;
    // Stops as soon as all three conditions are met, so a table with real data is usually settled
    // within its first rows.
    for (qsizetype row = 0; row < table.row_count() && !(known_type && positive && named); ++row) {
        if (sample[size_t(row)])
            continue;
        // "Transfer" is not among the types accepted here, although normalising keeps it: a table
        // holding nothing but transfers gives false.
        if (!known_type && !types.is_missing(row)) {
            const QString text = types.kind == ColumnKind::Text
                                     ? QString::fromUtf8(types.text_at(row).data(), qsizetype(types.text_at(row).size()))
                                     : types.get(row).to_display_text();
            known_type = text == u"Income" || text == u"Credit" || text == u"Expense" || text == u"Debit";
        }
        if (!positive)
            positive = table.cell(row, amount).to_double().value_or(0.0) > 0;
        if (!named && !categories.is_missing(row))
            named = !categories.get(row).to_display_text().trimmed().isEmpty();
    }
    return known_type && positive && named;
}

} // namespace kestrova::expenses

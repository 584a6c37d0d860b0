#include "core/table/table_merge.h"

#include "core/table/table_column.h"
#include "core/table/worker_pool.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

// Row by row through the table's widening rules: for column pairs of kinds
// that do not simply join (a text beside a number, ...).
Table combine_cell_by_cell(const Table& local, const Table& remote)
{
    Table combined;
    for (int column = 0; column < local.column_count(); ++column)
        combined.add_column(local.column_name(column), local.column_kind(column));
    for (int column = 0; column < remote.column_count(); ++column) {
        if (!combined.has_column(remote.column_name(column)))
            combined.add_column(remote.column_name(column), remote.column_kind(column));
    }
    combined.reserve_rows(local.row_count() + remote.row_count());
    for (const Table* part : {&local, &remote}) {
        std::vector<int> source;
        for (int column = 0; column < combined.column_count(); ++column)
            source.push_back(part->column_index(combined.column_name(column)));
        for (qsizetype row = 0; row < part->row_count(); ++row) {
            std::vector<Cell> cells;
            cells.reserve(source.size());
            for (int from : source)
                cells.push_back(from >= 0 ? part->cell(row, from) : Cell());
            combined.append_row(cells);
        }
    }
    return combined;
}


// A column with no value at all joins like an absent one: as gaps.
const TableColumn* present_column(const Table& table, const QString& name)
{
    const int index = table.column_index(name);
    if (index < 0)
        return nullptr;
    const TableColumn& column = TableAccess::columns(table)[size_t(index)];
    return column.has_present_value() ? &column : nullptr;
}

// The kind two columns take side by side, or nothing when only the row by
// row path knows it. A missing side is gaps: whole numbers widen to
// decimals, booleans to Mixed.
std::optional<ColumnKind> joined_kind(const TableColumn* a, qsizetype rows_a, const TableColumn* b, qsizetype rows_b)
{
    if (!a && !b)
        return ColumnKind::Text;
    const bool gaps = (!a && rows_a > 0) || (!b && rows_b > 0);
    const ColumnKind x = a ? a->kind : b->kind;
    const ColumnKind y = b ? b->kind : a->kind;
    ColumnKind kind;
    if (x == y)
        kind = x;
    else if ((x == ColumnKind::Int || x == ColumnKind::Float) && (y == ColumnKind::Int || y == ColumnKind::Float))
        kind = ColumnKind::Float;
    else
        return std::nullopt;
    if (gaps && kind == ColumnKind::Int)
        return ColumnKind::Float;
    if (gaps && kind == ColumnKind::Bool)
        return ColumnKind::Mixed;
    return kind;
}

void append_part(TableColumn& out, const TableColumn* part, qsizetype rows)
{
    // A side without rows adds nothing, whatever the other side's kind (a file
    // of a header alone joined with rows).
    if (!part && rows == 0)
        return;
    switch (out.kind) {
    case ColumnKind::Int: out.ints.insert(out.ints.end(), part->ints.begin(), part->ints.end()); break;
    case ColumnKind::Float:
        if (!part)
            out.floats.insert(out.floats.end(), size_t(rows), std::nan(""));
        else if (part->kind == ColumnKind::Int)
            for (const std::int64_t v : part->ints)
                out.floats.push_back(double(v));
        else
            out.floats.insert(out.floats.end(), part->floats.begin(), part->floats.end());
        break;
    case ColumnKind::Bool: out.bools.insert(out.bools.end(), part->bools.begin(), part->bools.end()); break;
    case ColumnKind::Text:
        if (!part) {
            out.spans.insert(out.spans.end(), size_t(rows), TextSpan{});
            break;
        }
        if (out.arena.size() + part->arena.size() >= TextSpan::kMissing)
            throw std::length_error("text column larger than 4 GiB");
        for (TextSpan span : part->spans) {
            if (span.size != TextSpan::kMissing)
                span.start += std::uint32_t(out.arena.size());
            out.spans.push_back(span);
        }
        out.arena += part->arena;
        break;
    case ColumnKind::DateTime:
        if (part)
            out.stamps.insert(out.stamps.end(), part->stamps.begin(), part->stamps.end());
        else
            out.stamps.insert(out.stamps.end(), size_t(rows), kMissingStamp);
        break;
    case ColumnKind::Mixed:
        if (!part)
            out.cells.insert(out.cells.end(), size_t(rows), Cell());
        else if (part->kind == ColumnKind::Mixed)
            out.cells.insert(out.cells.end(), part->cells.begin(), part->cells.end());
        else
            for (qsizetype row = 0; row < rows; ++row)
                out.cells.push_back(part->get(row));
        break;
    }
}

} // namespace

// Column by column: the typed storage is joined as it is, without a cell per value.
Table combine_tables(const Table& local, const Table& remote)
{
    QStringList names = local.columns();
    for (const QString& name : remote.columns())
        if (!names.contains(name))
            names.append(name);
    std::vector<std::pair<const TableColumn*, const TableColumn*>> parts;
    std::vector<TableColumn> columns(size_t(names.size()));
    for (qsizetype c = 0; c < names.size(); ++c) {
        const TableColumn* a = present_column(local, names[c]);
        const TableColumn* b = present_column(remote, names[c]);
        const auto kind = joined_kind(a, local.row_count(), b, remote.row_count());
        if (!kind)
            return combine_cell_by_cell(local, remote);
        columns[size_t(c)].name = names[c];
        columns[size_t(c)].kind = *kind;
        columns[size_t(c)].datetimes_with_msecs = (a && a->datetimes_with_msecs) || (b && b->datetimes_with_msecs);
        parts.emplace_back(a, b);
    }
    const auto join = [&](std::size_t c) {
        columns[c].reserve(local.row_count() + remote.row_count());
        append_part(columns[c], parts[c].first, local.row_count());
        append_part(columns[c], parts[c].second, remote.row_count());
    };
    if (size_t(local.row_count() + remote.row_count()) * columns.size() >= 200'000)
        WorkerPool::instance().run(columns.size(), join);
    else
        for (std::size_t c = 0; c < columns.size(); ++c)
            join(c);
    return TableAccess::make(std::move(columns), local.row_count() + remote.row_count());
}

namespace {

int ordering_column(const Table& table)
{
    for (const QString& name : {QStringLiteral("timestamp"), QStringLiteral("created_at"),
                                QStringLiteral("updated_at"), QStringLiteral("date")}) {
        const int column = table.column_index(name);
        if (column >= 0)
            return column;
    }
    return -1;
}

// One key per id value: missing and empty ids share one, whole and decimal
// numbers of the same value share one, a text never equals a number. Keys
// are bytes: a tag, then the number's bits or the text's UTF-8.
void id_key(const CellView& cell, std::string& key)
{
    key.clear();
    const auto put = [&key](char tag, const void* bytes, std::size_t size) {
        key.push_back(tag);
        key.append(static_cast<const char*>(bytes), size);
    };
    switch (cell.kind()) {
    case CellKind::Missing: return;
    case CellKind::Int: {
        const std::int64_t value = cell.int_value();
        return put('n', &value, sizeof value);
    }
    case CellKind::Float: {
        const double value = cell.float_value();
        if (value == std::trunc(value) && std::abs(value) < 9.0e15) {
            const auto whole = std::int64_t(value);
            return put('n', &whole, sizeof whole);
        }
        return put('f', &value, sizeof value);
    }
    case CellKind::Text:
        if (cell.is_utf8())
            return cell.utf8().isEmpty() ? void() : put('t', cell.utf8().data(), size_t(cell.utf8().size()));
        else {
            const QByteArray utf8 = cell.text().toString().toUtf8();
            return utf8.isEmpty() ? void() : put('t', utf8.constData(), size_t(utf8.size()));
        }
    default: {
        const QByteArray text = cell.to_cell().to_display_text().toUtf8();
        return put('o', text.constData(), size_t(text.size()));
    }
    }
}

// For each position in `order`: the last position whose row has the same key.
// An open-addressing table of key slots: no allocation per row.
template <typename Key, typename Hash>
std::vector<std::uint32_t> last_of_each(const std::vector<Key>& keys, Hash hash)
{
    const std::size_t n = keys.size();
    std::size_t capacity = 16;
    while (capacity < n * 2)
        capacity *= 2;
    constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> first(capacity, kFree); // the first position holding the slot's key
    std::vector<std::uint32_t> last_in_slot(capacity, kFree);
    std::vector<std::uint32_t> slot_of(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t slot = hash(keys[i]) & (capacity - 1);
        while (first[slot] != kFree && !(keys[first[slot]] == keys[i]))
            slot = (slot + 1) & (capacity - 1);
        if (first[slot] == kFree)
            first[slot] = std::uint32_t(i);
        last_in_slot[slot] = std::uint32_t(i);
        slot_of[i] = std::uint32_t(slot);
    }
    std::vector<std::uint32_t> last(n);
    for (std::size_t i = 0; i < n; ++i)
        last[i] = last_in_slot[slot_of[i]];
    return last;
}

std::uint64_t mixed_bits(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

std::vector<std::uint32_t> last_of_each_id(const Table& table, int id, const std::vector<qsizetype>& order)
{
    const TableColumn& column = TableAccess::columns(table)[size_t(id)];
    if (column.kind == ColumnKind::Int) {
        // Whole-number ids, the usual case: the numbers themselves are the keys.
        std::vector<std::int64_t> keys(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            keys[i] = column.ints[size_t(order[i])];
        return last_of_each(keys, [](std::int64_t key) { return mixed_bits(std::uint64_t(key)); });
    }
    std::vector<std::string> keys(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        id_key(table.view(order[i], id), keys[i]);
    return last_of_each(keys, std::hash<std::string>());
}

// Both ordering columns of date-times (the usual created_at and updated_at):
// one sort of packed keys instead of two stable sorts. Missing sorts last.
bool sort_by_stamps(const Table& table, std::vector<qsizetype>& order, int by, int tie_break)
{
    const auto& columns = TableAccess::columns(table);
    if (columns[size_t(by)].kind != ColumnKind::DateTime
        || (tie_break >= 0 && columns[size_t(tie_break)].kind != ColumnKind::DateTime))
        return false;
    const auto sort_key = [](std::int64_t stamp) {
        return stamp == kMissingStamp ? std::numeric_limits<std::uint64_t>::max()
                                      : std::uint64_t(stamp) ^ (std::uint64_t(1) << 63);
    };
    struct Key {
        std::uint64_t by, tie;
        qsizetype row;
        bool operator<(const Key& o) const { return by != o.by ? by < o.by : tie != o.tie ? tie < o.tie : row < o.row; }
    };
    std::vector<Key> keys(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto row = size_t(order[i]);
        keys[i] = {sort_key(columns[size_t(by)].stamps[row]),
                   tie_break >= 0 ? sort_key(columns[size_t(tie_break)].stamps[row]) : 0, order[i]};
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].row;
    return true;
}

} // namespace

Table merge_by_timestamp(const Table& local, const Table& remote)
{
    const Table combined = combine_tables(local, remote);
    std::vector<qsizetype> order(size_t(combined.row_count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    if (const int by = ordering_column(combined); by >= 0) {
        // Two versions of one row often share their created_at: the later
        // updated_at breaks the tie, then combined order (remote last).
        // An empty text sorts with the missing values, after all others.
        int tie_break = combined.column_index(u"updated_at"_s);
        if (tie_break == by)
            tie_break = -1;
        if (!sort_by_stamps(combined, order, by, tie_break)) {
            if (tie_break >= 0)
                combined.sort_rows_by(order, tie_break);
            combined.sort_rows_by(order, by, true);
        }
    }
    const int id = combined.column_index(QStringLiteral("id"));
    if (id < 0)
        return combined.take_rows(order);

    // The last row per id in that order is kept, in that order.
    const std::vector<std::uint32_t> last = last_of_each_id(combined, id, order);
    std::vector<qsizetype> kept;
    kept.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (last[i] == i)
            kept.push_back(order[i]);
    return combined.take_rows(kept);
}

namespace {

enum class KindClass { Number, Bool, Text, DateTime, Mixed };

KindClass kind_class(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Int:
    case ColumnKind::Float: return KindClass::Number;
    case ColumnKind::Bool: return KindClass::Bool;
    case ColumnKind::Text: return KindClass::Text;
    case ColumnKind::DateTime: return KindClass::DateTime;
    case ColumnKind::Mixed: return KindClass::Mixed;
    }
    return KindClass::Mixed;
}

bool is_empty_view(const CellView& cell)
{
    return cell.is_missing() || (cell.kind() == CellKind::Text && cell.text().isEmpty());
}

// Read in place: comparing two large tables builds no string per cell.
bool cells_equal(const CellView& a, const CellView& b)
{
    if (is_empty_view(a) || is_empty_view(b))
        return is_empty_view(a) && is_empty_view(b);
    if (a.is_number() && b.is_number())
        return *a.to_double() == *b.to_double();
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case CellKind::Bool: return a.bool_value() == b.bool_value();
    case CellKind::Text: return a.text() == b.text();
    case CellKind::DateTime: return a.date() == b.date() && a.msecs_of_day() == b.msecs_of_day();
    default: return false;
    }
}

bool column_all_empty(const Table& table, int column)
{
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (!is_empty_view(table.view(row, column)))
            return false;
    }
    return true;
}

} // namespace

bool tables_equal(const Table& a, const Table& b)
{
    if (a.columns() != b.columns() || a.row_count() != b.row_count())
        return false;
    for (int column = 0; column < a.column_count(); ++column) {
        if (kind_class(a.column_kind(column)) != kind_class(b.column_kind(column))
            && !(column_all_empty(a, column) && column_all_empty(b, column)))
            return false;
        for (qsizetype row = 0; row < a.row_count(); ++row) {
            if (!cells_equal(a.view(row, column), b.view(row, column)))
                return false;
        }
    }
    return true;
}

} // namespace kestrova

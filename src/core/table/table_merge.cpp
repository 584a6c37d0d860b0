#include "core/table/table_merge.h"

#include <QHash>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

bool is_empty_cell(const Cell& cell)
{
    return cell.is_missing() || (cell.kind() == CellKind::Text && cell.text_value().isEmpty());
}

Table combine(const Table& local, const Table& remote)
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
// numbers of the same value share one, a text never equals a number.
QString id_key(const Cell& cell)
{
    if (is_empty_cell(cell))
        return {};
    switch (cell.kind()) {
    case CellKind::Int: return u"n:"_s + QString::number(cell.int_value());
    case CellKind::Float: {
        const double value = cell.float_value();
        if (std::isnan(value))
            return {};
        if (value == std::trunc(value) && std::abs(value) < 9.0e15)
            return u"n:"_s + QString::number(qint64(value));
        return u"n:"_s + QString::number(value, 'g', 17);
    }
    case CellKind::Text: return u"t:"_s + cell.text_value();
    default: return u"o:"_s + cell.to_display_text();
    }
}

} // namespace

Table merge_by_timestamp(const Table& local, const Table& remote)
{
    Table combined = combine(local, remote);
    const int order = ordering_column(combined);
    if (order >= 0) {
        // An empty text sorts with the missing values, after all others.
        for (qsizetype row = 0; row < combined.row_count(); ++row) {
            if (is_empty_cell(combined.cell(row, order)))
                combined.set_cell(row, order, Cell());
        }
        // Two versions of one row often share their created_at: the later
        // updated_at breaks the tie, then combined order (remote last).
        const int tie_break = combined.column_index(u"updated_at"_s);
        if (tie_break >= 0 && tie_break != order)
            combined.sort_by(tie_break);
        combined.sort_by(order);
    }
    const int id = combined.column_index(QStringLiteral("id"));
    if (id < 0)
        return combined;

    QHash<QString, qsizetype> last_row;
    for (qsizetype row = 0; row < combined.row_count(); ++row)
        last_row.insert(id_key(combined.cell(row, id)), row);
    std::vector<qsizetype> kept;
    for (qsizetype row = 0; row < combined.row_count(); ++row) {
        if (last_row.value(id_key(combined.cell(row, id))) == row)
            kept.push_back(row);
    }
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

bool cells_equal(const Cell& a, const Cell& b)
{
    if (is_empty_cell(a) || is_empty_cell(b))
        return is_empty_cell(a) && is_empty_cell(b);
    if (a.is_number() && b.is_number())
        return *a.to_double() == *b.to_double();
    return a == b;
}

bool column_all_empty(const Table& table, int column)
{
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (!is_empty_cell(table.cell(row, column)))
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
            if (!cells_equal(a.cell(row, column), b.cell(row, column)))
                return false;
        }
    }
    return true;
}

} // namespace kestrova

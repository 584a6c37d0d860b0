/*
 * Works out the id for a new row, looks ids up in a table and decides whether a stored cell is the
 * row a caller means. An id from outside is meant to pass is_invalid_row_id, then
 * normalised_row_id, and then be held against the cells with cell_matches; the caller keeps that
 * order. Nothing is kept between calls, so each lookup scans the table afresh.
 */
#include "core/store/row_ids.h"

#include "core/store/value_cleaning.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kestrova::row_ids {

namespace {

std::optional<std::int64_t> whole_id(const Cell& cell)
{
    // A date-time never counts as an id, whatever number to_int could make of it.
    if (cell.kind() == CellKind::DateTime)
        return std::nullopt;
    return cell.to_int();
}

bool is_numeric_variant(const QVariant& value)
{
    return value_cleaning::is_number_variant(value) || value.typeId() == QMetaType::Bool;
}

// A cell as an id, normalised as a given id is: a text of digits is that
// whole number, so one text id in a file does not hide the numeric ones.
Cell normalised_cell(const Cell& cell)
{
    if (cell.kind() != CellKind::Text)
        return cell;
    const QVariant id = normalised_row_id(QVariant(cell.text_value()));
    return id.typeId() == QMetaType::LongLong ? Cell(std::int64_t(id.toLongLong())) : cell;
}

} // namespace

std::int64_t next_id(const Table& table)
{
    const int column = table.column_index(QStringLiteral("id"));
    if (column < 0)
        return 1;
    // Empty at first rather than 0, so negative ids count too: with -5 as the only id the result
    // is -4.
    std::optional<std::int64_t> largest;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const auto id = whole_id(table.cell(row, column));
        if (id && (!largest || *id > *largest))
            largest = id;
    }
    if (!largest)
        return 1;
    // One more than the largest 64-bit number would overflow, so there the result is that id
    // itself and not a free one.
    return *largest == std::numeric_limits<std::int64_t>::max() ? *largest : *largest + 1;
}

bool contains_id(const Table& table, std::int64_t id)
{
    const int column = table.column_index(QStringLiteral("id"));
    for (qsizetype row = 0; column >= 0 && row < table.row_count(); ++row) {
        if (whole_id(table.cell(row, column)) == id)
            return true;
    }
    return false;
}

bool is_invalid_row_id(const QVariant& row_id)
{
    if (!row_id.isValid() || row_id.isNull())
        return true;
    if (row_id.typeId() == QMetaType::Double || row_id.typeId() == QMetaType::Float)
        return std::isnan(row_id.toDouble());
    if (row_id.typeId() != QMetaType::QString)
        return false;
    const QString text = row_id.toString();
    return text.isEmpty() || text.compare(u"nan", Qt::CaseInsensitive) == 0;
}

QVariant normalised_row_id(const QVariant& row_id)
{
    // No sign is accepted: "007" becomes 7, but "-5" stays a text, as do digits too many for 64
    // bits.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (row_id.typeId() == QMetaType::QString && digits.match(row_id.toString()).hasMatch()) {
        bool ok = false;
        const qlonglong number = row_id.toString().toLongLong(&ok);
        return ok ? QVariant(number) : row_id;
    }
    if (row_id.typeId() == QMetaType::Double || row_id.typeId() == QMetaType::Float) {
        const double whole = std::trunc(row_id.toDouble());
        // 2.9 gives 2 and -2.9 gives -2. NaN, infinity and values from 2^63 up stay decimals,
        // since casting them to an integer is undefined.
        if (std::isfinite(whole) && std::fabs(whole) < 9223372036854775808.0)
            return QVariant(qlonglong(whole));
    }
    return row_id;
}

bool cell_matches(const Cell& stored, const QVariant& normalised_id)
{
    // The id must already be normalised: a cell with the text "12" turns into the number 12 here
    // and would not match an id still given as the text "12".
    const Cell cell = normalised_cell(stored);
    if (is_numeric_variant(normalised_id)) {
        if (!cell.is_number() && cell.kind() != CellKind::Bool)
            return false;
        if (normalised_id.typeId() == QMetaType::Double || normalised_id.typeId() == QMetaType::Float)
            return *cell.to_double() == normalised_id.toDouble();
        // A Float cell is not cut, so a stored 2.5 does not match the id 2.
        if (cell.kind() == CellKind::Float)
            return cell.float_value() == double(normalised_id.toLongLong());
        return *cell.to_int() == normalised_id.toLongLong();
    }
    if (normalised_id.typeId() == QMetaType::QString)
        return cell.kind() == CellKind::Text && cell.text_value() == normalised_id.toString();
    if (normalised_id.typeId() == QMetaType::QDateTime || normalised_id.typeId() == QMetaType::QDate)
        return cell.kind() == CellKind::DateTime && cell.datetime_value() == value_cleaning::to_cell(normalised_id).datetime_value();
    return false;
}

} // namespace kestrova::row_ids

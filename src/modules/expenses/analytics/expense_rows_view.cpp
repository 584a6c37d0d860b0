/*
 * Turns the Expense and Debit rows of a table into parallel typed columns, so that statistics can
 * work on dates, numbers and small ids instead of cells. read_analytics_rows finds the columns by
 * name, then walks the chosen rows once, reading date-time, float and integer columns from their
 * own storage and other kinds through the cell helpers. TextIds numbers the categories and modes
 * and fills the name lists of the result. A value that can't be read keeps its place as an invalid
 * date, a NaN or -1, so one index means the same row in each per-row column.
 */
#include "modules/expenses/analytics/expense_rows_view.h"

#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_record.h"
#include "core/table/table_column.h"
#include "modules/expenses/models/expense_table.h"

#include <QHash>

#include <array>
#include <string_view>
#include <unordered_map>

namespace kestrova::expenses::analytics {

// For text, the first ten characters are tried first, so "2024-03-05 10:30" reaches the parser as
// "2024-03-05". Only when that fails is the full trimmed text read as an ISO date-time.
QDate date_of_cell(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().date();
    if (cell.kind() == CellKind::Text) {
        const QString text = cell.text_value().trimmed();
        if (const auto date = parse_expense_date(text.left(10)))
            return *date;
        const QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
        return stamp.isValid() ? stamp.date() : QDate();
    }
    return {};
}

// Dates and booleans are refused before to_double is asked, so neither can slip into a sum as a
// number. Infinity becomes NaN too, which lets amount_ok get by with a single NaN test.
double amount_of_cell(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime || cell.kind() == CellKind::Bool)
        return kNaN;
    const auto value = cell.to_double();
    return value && std::isfinite(*value) ? *value : kNaN;
}


std::int32_t TextIds::id_of(const CellView& cell)
{
    if (cell.is_missing())
        return -1;
    if (cell.kind() == CellKind::Text && cell.is_utf8()) {
        const QUtf8StringView bytes = cell.utf8();
        const std::string_view key(bytes.data(), size_t(bytes.size()));
        if (const auto it = by_bytes_.find(key); it != by_bytes_.end())
            return it->second;
        // Bytes not met before still go through the name map, because a cell of another kind or
        // encoding may already have given the same text its id.
        const std::int32_t id = id_of_name(cell.to_cell().to_display_text());
        by_bytes_.emplace(key, id);
        return id;
    }
    return id_of_name(cell.to_cell().to_display_text());
}

std::int32_t TextIds::id_of_name(const QString& name)
{
    if (const auto it = by_name_.constFind(name); it != by_name_.cend())
        return it.value();
    // The size before the push is the index the name is about to get, so names_[id] gives the text
    // back. Starting from an empty list, the first name gets 0 and the second 1.
    const auto id = std::int32_t(names_.size());
    by_name_.insert(name, id);
    names_.push_back(name);
    return id;
}

namespace {

// Only text pays for building a Cell; a date-time is read from the view itself.
QDate date_of_view(const CellView& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.date();
    if (cell.kind() == CellKind::Text)
        return date_of_cell(cell.to_cell());
    return {};
}

// Missing cells, dates and booleans all end in the default branch as NaN.
double amount_of_view(const CellView& cell)
{
    switch (cell.kind()) {
    case CellKind::Int: return double(cell.int_value());
    case CellKind::Float: return std::isfinite(cell.float_value()) ? cell.float_value() : kNaN;
    case CellKind::Text: return amount_of_cell(cell.to_cell());
    default: return kNaN;
    }
}

} // namespace

AnalyticsRows read_analytics_rows(const Table& table)
{
    // The spending rows are read in place: no copy of the table is made.
    const std::vector<qsizetype> spending = rows_of_types(table, {QStringLiteral("Expense"), QStringLiteral("Debit")});
    AnalyticsRows out;
    out.rows = qsizetype(spending.size());
    const int date = table.column_index(QStringLiteral("date"));
    const int category = table.column_index(QStringLiteral("category"));
    const int mode = table.column_index(QStringLiteral("transaction_mode"));
    const int amount = table.column_index(QStringLiteral("amount"));
    out.has_date_column = date >= 0;
    out.has_category_column = category >= 0;
    out.has_mode_column = mode >= 0;
    const auto n = size_t(out.rows);
    // These defaults already describe a missing value, so an absent column or an unreadable cell
    // needs no further write in the loop.
    out.dates.resize(n);
    out.categories.resize(n);
    out.has_category.assign(n, false);
    out.modes.resize(n);
    out.has_mode.assign(n, false);
    out.amounts.assign(n, kNaN);
    out.category_ids.assign(n, -1);
    out.mode_ids.assign(n, -1);
    // Each TextIds writes into its own name list in the result, so category 0 and mode 0 are
    // unrelated.
    TextIds category_ids(out.category_names);
    TextIds mode_ids(out.mode_names);
    const std::vector<TableColumn>& columns = TableAccess::columns(table);
    const TableColumn* dates = date >= 0 ? &columns[size_t(date)] : nullptr;
    const TableColumn* amounts = amount >= 0 ? &columns[size_t(amount)] : nullptr;
    for (size_t i = 0; i < n; ++i) {
        const qsizetype row = spending[i];
        // Date-time and number columns are read straight from their typed storage.
        if (dates && dates->kind == ColumnKind::DateTime) {
            // A missing stamp is skipped, which leaves the invalid date set by the resize.
            if (dates->stamps[size_t(row)] != kMissingStamp)
                out.dates[i] = dates->view(row).date();
        } else if (dates) {
            out.dates[i] = date_of_view(dates->view(row));
        }
        if (category >= 0) {
            const std::int32_t id = category_ids.id_of(table.view(row, category));
            out.category_ids[i] = id;
            out.has_category[i] = id >= 0;
            if (id >= 0)
                out.categories[i] = out.category_names[size_t(id)]; // shared, not copied
        }
        if (mode >= 0) {
            const std::int32_t id = mode_ids.id_of(table.view(row, mode));
            out.mode_ids[i] = id;
            out.has_mode[i] = id >= 0;
            if (id >= 0)
                out.modes[i] = out.mode_names[size_t(id)];
        }
        if (amounts && amounts->kind == ColumnKind::Float) {
            const double value = amounts->floats[size_t(row)];
            out.amounts[i] = std::isfinite(value) ? value : kNaN;
        } else if (amounts && amounts->kind == ColumnKind::Int) {
            out.amounts[i] = double(amounts->ints[size_t(row)]);
        } else if (amounts) {
            out.amounts[i] = amount_of_view(amounts->view(row));
        }
    }
    return out;
}

// One NaN among the values makes the whole mean NaN, so unusable amounts have to be left out
// beforehand.
double mean_of(const std::vector<double>& values)
{
    if (values.empty())
        return kNaN;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

// The squared distances from the mean are divided by the count less ddof. For 2, 4 and 6 they add
// up to 8, so ddof 1 gives sqrt(8 / 2) = 2. A single value with ddof 1 gives NaN instead of a
// division by zero.
double stddev_of(const std::vector<double>& values, int ddof)
{
    if (qsizetype(values.size()) <= ddof)
        return kNaN;
    const double mean = mean_of(values);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / double(qsizetype(values.size()) - ddof));
}

// Months count from 1. Any other number gives an empty string, as does the 0 that an invalid QDate
// reports.
QString month_name(int month)
{
    static const std::array<const char*, 12> names = {"January", "February", "March", "April", "May", "June",
                                                      "July", "August", "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[size_t(month - 1)]) : QString();
}

QString weekday_name(int day)
{
    static const std::array<const char*, 7> names = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    return day >= 1 && day <= 7 ? QString::fromLatin1(names[size_t(day - 1)]) : QString();
}

} // namespace kestrova::expenses::analytics

#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::expenses::analytics {

// The typed columns the analytics read, one entry per row: the date (invalid
// when missing or unreadable), the category ("" with `has_category` false
// when missing) and the amount (NaN when it is no number).
struct AnalyticsRows {
    qsizetype rows = 0;
    bool has_date_column = false;
    bool has_category_column = false;
    bool has_mode_column = false;
    std::vector<QDate> dates;
    std::vector<QString> categories;
    std::vector<bool> has_category;
    std::vector<QString> modes;
    std::vector<bool> has_mode;
    std::vector<double> amounts;
    // The same categories and modes as small numbers: an index into the
    // names (in order of first appearance), -1 when missing. Counting and
    // summing by them builds no string per row.
    std::vector<std::int32_t> category_ids;
    std::vector<QString> category_names;
    std::vector<std::int32_t> mode_ids;
    std::vector<QString> mode_names;

    bool amount_ok(qsizetype row) const { return !std::isnan(amounts[size_t(row)]); }
};

// Gives each distinct text of a column a number, in order of first
// appearance (-1 for a missing cell). A text column's cells are looked up by
// the table's own UTF-8 bytes, so a name is decoded once, not once per row;
// the table must stay unchanged while this is used.
class TextIds {
public:
    explicit TextIds(std::vector<QString>& names) : names_(names) {}
    std::int32_t id_of(const CellView& cell);

private:
    std::int32_t id_of_name(const QString& name);

    std::vector<QString>& names_;
    std::unordered_map<std::string_view, std::int32_t> by_bytes_;
    QHash<QString, std::int32_t> by_name_;
};

// The calendar date of a store cell (a date-time, or a text holding one); invalid when it has none.
QDate date_of_cell(const Cell& cell);
// The amount of a store cell; NaN when it is no finite number.
double amount_of_cell(const Cell& cell);

// The spending rows of `table` (its expense rows, every row without a type column), read once.
AnalyticsRows read_analytics_rows(const Table& table);

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Mean and standard deviation of `values` (ddof 1 for the sample form; NaN when too few).
double mean_of(const std::vector<double>& values);
double stddev_of(const std::vector<double>& values, int ddof);

// The key with the largest value, of equal values the first in key order; "N/A" when empty.
template <typename Value>
QString largest_key(const std::map<QString, Value>& values)
{
    auto best = values.end();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (best == values.end() || it->second > best->second)
            best = it;
    return best == values.end() ? QStringLiteral("N/A") : best->first;
}

// The English month and weekday names.
QString month_name(int month);
QString weekday_name(int day_of_week); // 1 Monday .. 7 Sunday

} // namespace kestrova::expenses::analytics

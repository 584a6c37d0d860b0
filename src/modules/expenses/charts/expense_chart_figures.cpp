/*
 * Turns an expense table into chart figures in plotly's form, a list of traces and a layout. The
 * table's columns are first read into plain vectors with one entry per row: stamps, amounts and
 * group codes. The figure builders walk those vectors in step, add up the amounts per group or
 * period, order the result and write it out as parallel arrays. Rows without a key or an amount
 * are left out of the sums. A column that a figure needs but the table lacks ends in an exception.
 */
#include "modules/expenses/charts/expense_chart_figures.h"

#include "core/base/number_format.h"
#include "core/table/table_column.h"
#include "modules/expenses/models/expense_record.h"
#include "kit/charts/chart_text.h"
#include "kit/charts/day_ticks.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace kestrova::expenses::charts {

using kestrova::charts::utf8;

namespace {

// Indexed by weekday_index, so Monday has to stay first.
const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// A stamp counts milliseconds from the start of Julian day 0, so dividing by this gives the day,
// and the remainder is the time of day.
constexpr std::int64_t kMsecsPerDay = 86400000;
constexpr std::int64_t kMsecsPerHour = 3600000;

// Throws on an absent name, because a negative index would turn into a huge one in column_of.
int column_or_throw(const Table& table, const char* name)
{
    const int column = table.column_index(QString::fromLatin1(name));
    if (column < 0)
        throw std::runtime_error(std::string("column '") + name + "' not found");
    return column;
}

const TableColumn& column_of(const Table& table, int column)
{
    return TableAccess::columns(table)[size_t(column)];
}

// Rounds down where C++ division cuts towards zero: a stamp of -1 divided by the length of a day
// gives -1, the day before Julian day 0, and not 0. The divisor must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Julian day of a stamp, and its weekday counted from Monday = 0.
std::int64_t julian_day(std::int64_t stamp)
{
    return floor_div(stamp, kMsecsPerDay);
}

int weekday_index(std::int64_t julian)
{
    // Adding 7 lifts the negative remainder of a day before 0 into the range 0 to 6. Julian day
    // 2451545, 1 January 2000, leaves 5, which is Saturday.
    return int(((julian % 7) + 7) % 7); // Julian day 0 was a Monday
}

// The `date` column as stamps (kMissingStamp where missing or unreadable). A
// date-time column is taken as it is; dates written as text are read one by one.
std::vector<std::int64_t> stamps_of(const Table& table)
{
    const int index = column_or_throw(table, "date");
    const TableColumn& column = column_of(table, index);
    if (column.kind == ColumnKind::DateTime)
        return column.stamps;
    // Rows that cannot be read below simply keep the missing mark.
    std::vector<std::int64_t> stamps(size_t(table.row_count()), kMissingStamp);
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const CellView v = table.view(row, index);
        if (v.kind() == CellKind::DateTime) {
            stamps[size_t(row)] = std::int64_t(v.date().toJulianDay()) * kMsecsPerDay + v.msecs_of_day();
        } else if (v.kind() == CellKind::Text) {
            const QString text = v.text().toString().trimmed();
            // Without a readable date in the first ten characters the row stays missing, whatever
            // time follows.
            if (const auto d = parse_expense_date(text.left(10))) {
                // Position 10 is taken as a separator, with the time after it. A text ending in
                // "14:30:00" lands 52200000 ms into its day; one ending in "14:30" lacks the
                // seconds, so its time is not read and the row counts as midnight.
                const QTime t = text.size() > 10 ? QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
                stamps[size_t(row)] = d->toJulianDay() * kMsecsPerDay + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
            }
        }
    }
    return stamps;
}

// The `amount` column as numbers, NaN where missing, unreadable or not finite.
std::vector<double> amounts_of(const Table& table)
{
    const int index = column_or_throw(table, "amount");
    const TableColumn& column = column_of(table, index);
    const size_t rows = size_t(table.row_count());
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> amounts(rows, nan);
    if (column.kind == ColumnKind::Float) {
        // Infinities are left out as well, since one of them would swamp its group's sum.
        for (size_t row = 0; row < rows; ++row)
            if (std::isfinite(column.floats[row]))
                amounts[row] = column.floats[row];
    } else if (column.kind == ColumnKind::Int) {
        for (size_t row = 0; row < rows; ++row)
            amounts[row] = double(column.ints[row]);
    } else if (column.kind == ColumnKind::Text || column.kind == ColumnKind::Mixed) {
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            const CellView v = table.view(row, index);
            double x = nan;
            if (v.is_number())
                x = v.kind() == CellKind::Int ? double(v.int_value()) : v.float_value();
            else if (v.kind() == CellKind::Text) {
                bool ok = false;
                x = v.text().toString().toDouble(&ok);
                if (!ok)
                    x = nan;
            }
            if (std::isfinite(x))
                amounts[size_t(row)] = x;
        }
    }
    return amounts;
}

// A group key per row as a small integer code (-1: the row has no key), codes
// given in the order the keys first appear. Date keys also keep a number to
// order them by (month as year * 12 + month, weekday from Monday, hour).
struct KeyColumn {
    // One entry per table row, so the same row index also fits the amounts.
    std::vector<std::int32_t> codes;
    std::vector<QString> names;
    // Grows in step with names in date_keys; text_keys leaves it empty.
    std::vector<std::int64_t> order;
    // Tells pivot_order whether it may read the order field.
    bool numeric = false;
};

// Two ways to the same result: a text column is matched on its UTF-8 text directly, another kind
// cell by cell through its shown text. Rows with Food, Rent, Food get the codes 0, 1, 0 and the
// names Food and Rent.
KeyColumn text_keys(const Table& table, int index)
{
    KeyColumn keys;
    const TableColumn& column = column_of(table, index);
    const size_t rows = size_t(table.row_count());
    keys.codes.assign(rows, -1);
    if (column.kind == ColumnKind::Text) {
        // The keys are views of text held elsewhere, so a QString is made just once per distinct
        // text; the table must stay unchanged while this map is in use.
        std::unordered_map<std::string_view, std::int32_t> seen;
        for (size_t row = 0; row < rows; ++row) {
            if (column.spans[row].size == TextSpan::kMissing)
                continue;
            // The next code is the present size of names, so names must grow by one whenever a key
            // is added.
            const auto [it, added] = seen.try_emplace(column.text_at(qsizetype(row)), std::int32_t(keys.names.size()));
            if (added)
                keys.names.push_back(text_from_utf8(it->first));
            keys.codes[row] = it->second;
        }
        return keys;
    }
    QHash<QString, std::int32_t> seen;
    for (qsizetype row = 0; row < qsizetype(rows); ++row) {
        const CellView v = table.view(row, index);
        if (v.is_missing())
            continue;
        // Cells that are not text are grouped by their display text, so cells that read alike
        // share a group.
        const QString name = v.kind() == CellKind::Text ? v.text().toString() : v.to_cell().to_display_text();
        auto it = seen.constFind(name);
        if (it == seen.cend()) {
            it = seen.insert(name, std::int32_t(keys.names.size()));
            keys.names.push_back(name);
        }
        keys.codes[size_t(row)] = *it;
    }
    return keys;
}

// Keys read from the stamps: `value_of` gives the key's number, `name_of` its text.
template <typename ValueOf, typename NameOf>
KeyColumn date_keys(const std::vector<std::int64_t>& stamps, ValueOf value_of, NameOf name_of)
{
    KeyColumn keys;
    keys.numeric = true;
    keys.codes.assign(stamps.size(), -1);
    std::unordered_map<std::int64_t, std::int32_t> seen;
    // Remembers the last key, so a run of rows with the same value needs no hash lookup. A
    // last_code of -1 says that there is none yet: last_value starts as 0, which is a real key for
    // Monday or hour 0.
    std::int64_t last_value = 0;
    std::int32_t last_code = -1;
    for (size_t row = 0; row < stamps.size(); ++row) {
        if (stamps[row] == kMissingStamp)
            continue;
        const std::int64_t value = value_of(stamps[row]);
        if (last_code < 0 || value != last_value) {
            const auto [it, added] = seen.try_emplace(value, std::int32_t(keys.names.size()));
            if (added) {
                keys.names.push_back(name_of(value));
                keys.order.push_back(value);
            }
            last_value = value;
            last_code = it->second;
        }
        keys.codes[row] = last_code;
    }
    return keys;
}

// Counting months from 0 keeps December in its own year: March 2024 is 2024 * 12 + 2 = 24290,
// December 2024 is 24299 and January 2025 is 24300.
std::int64_t month_number(std::int64_t stamp)
{
    const StampParts parts = parts_from_stamp(stamp);
    return std::int64_t(parts.year) * 12 + (parts.month - 1);
}

// Undoes month_number: 24290 gives the year 2024 and the remainder 2, hence month 3.
QDate first_of_month(std::int64_t month)
{
    return QDate(int(floor_div(month, 12)), int(month - floor_div(month, 12) * 12) + 1, 1);
}

QString month_key(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM"));
}

KeyColumn key_column(const Table& table, GroupKey key)
{
    switch (key) {
    case GroupKey::Category: return text_keys(table, column_or_throw(table, "category"));
    case GroupKey::SubCategory: return text_keys(table, column_or_throw(table, "sub_category"));
    case GroupKey::TransactionMode: return text_keys(table, column_or_throw(table, "transaction_mode"));
    case GroupKey::Month:
        return date_keys(stamps_of(table), month_number, [](std::int64_t m) { return month_key(first_of_month(m)); });
    case GroupKey::Weekday:
        return date_keys(stamps_of(table), [](std::int64_t s) { return std::int64_t(weekday_index(julian_day(s))); },
                         [](std::int64_t d) { return QString::fromLatin1(kWeekdays[d]); });
    case GroupKey::Hour:
        // Whole hours since the start of the stamp's own day, 0 to 23, so 14:30 gives 14. A date
        // without a time falls under hour 0.
        return date_keys(stamps_of(table),
                         [](std::int64_t s) { return (s - julian_day(s) * kMsecsPerDay) / kMsecsPerHour; },
                         [](std::int64_t h) { return QString::number(h); });
    }
    return {};
}

// The codes that occur in `used`, ordered as the pivot shows them: texts
// sorted, date keys by their number.
std::vector<std::int32_t> pivot_order(const KeyColumn& keys, const std::vector<bool>& used)
{
    std::vector<std::int32_t> codes;
    for (std::int32_t c = 0; c < std::int32_t(keys.names.size()); ++c)
        if (used[size_t(c)])
            codes.push_back(c);
    // Hours show why the numbers are kept: as text, "10" would sort before "9". Names compare by
    // character code, so "Zoo" comes before "apple".
    if (keys.numeric)
        std::sort(codes.begin(), codes.end(), [&](auto a, auto b) { return keys.order[size_t(a)] < keys.order[size_t(b)]; });
    else
        std::sort(codes.begin(), codes.end(), [&](auto a, auto b) { return keys.names[size_t(a)] < keys.names[size_t(b)]; });
    return codes;
}

void sort_by_value(std::vector<std::pair<QString, double>>& sums, bool descending)
{
    // Stable, so groups with equal sums stay in the order they were found. The comparison needs
    // sums without NaN, which sum_by ensures by skipping such amounts.
    std::stable_sort(sums.begin(), sums.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.second > b.second : a.second < b.second;
    });
}

// labels_of and values_of walk the list in the same order, so entry i of one belongs to entry i of
// the other as long as the list is not sorted or cut between the two calls.
Figure labels_of(const std::vector<std::pair<QString, double>>& sums)
{
    Figure out = Figure::array();
    for (const auto& [k, v] : sums)
        out.push_back(utf8(kestrova::charts::chart_text(k)));
    return out;
}

Figure values_of(const std::vector<std::pair<QString, double>>& sums)
{
    Figure out = Figure::array();
    for (const auto& [k, v] : sums)
        out.push_back(v);
    return out;
}

Figure centred_title(const QString& title)
{
    return {{"text", utf8(title)}, {"x", 0.5}, {"font", {{"size", 16}}}};
}

} // namespace

// Case does not matter, and a text not listed here falls back to Category. Weekday and Hour cannot
// be chosen by text; heatmap_figure sets them itself.
GroupKey group_key_of(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("sub-category"))
        return GroupKey::SubCategory;
    if (t == QLatin1String("transaction mode"))
        return GroupKey::TransactionMode;
    if (t == QLatin1String("monthly") || t == QLatin1String("month"))
        return GroupKey::Month;
    return GroupKey::Category;
}

QString group_label(GroupKey key)
{
    switch (key) {
    case GroupKey::Category: return QStringLiteral("Category");
    case GroupKey::SubCategory: return QStringLiteral("Sub-Category");
    case GroupKey::TransactionMode: return QStringLiteral("Transaction Mode");
    case GroupKey::Month: return QStringLiteral("Month");
    case GroupKey::Weekday: return QStringLiteral("Day of Week");
    case GroupKey::Hour: return QStringLiteral("Hour of Day");
    }
    return {};
}

// A key whose rows all lack an amount gets no entry, rather than a sum of 0. Food 100, Rent
// without an amount, Food 50 and Travel 30 give Food 150 and Travel 30, and slot ends as 0, -1, 1.
std::vector<std::pair<QString, double>> sum_by(const Table& table, GroupKey key)
{
    const KeyColumn keys = key_column(table, key);
    const std::vector<double> amounts = amounts_of(table);
    // Groups in the order of their first row that has an amount.
    std::vector<std::int32_t> slot(keys.names.size(), -1);
    std::vector<std::pair<QString, double>> sums;
    for (size_t row = 0; row < amounts.size(); ++row) {
        const std::int32_t code = keys.codes[row];
        if (code < 0 || std::isnan(amounts[row]))
            continue;
        // slot leads from a code to its place in sums; the reference lets the first hit record
        // that place.
        std::int32_t& s = slot[size_t(code)];
        if (s < 0) {
            s = std::int32_t(sums.size());
            sums.push_back({keys.names[size_t(code)], 0.0});
        }
        sums[size_t(s)].second += amounts[row];
    }
    return sums;
}

const std::vector<const char*>& set3_colours()
{
    static const std::vector<const char*> colours = {"#8dd3c7", "#ffffb3", "#bebada", "#fb8072", "#80b1d3", "#fdb462",
                                                     "#b3de69", "#fccde5", "#d9d9d9", "#bc80bd", "#ccebc5", "#ffed6f"};
    return colours;
}

const std::vector<const char*>& pastel_colours()
{
    static const std::vector<const char*> colours = {"rgb(102, 197, 204)", "rgb(246, 207, 113)", "rgb(248, 156, 116)",
                                                     "rgb(220, 176, 242)", "rgb(135, 197, 95)",  "rgb(158, 185, 243)",
                                                     "rgb(254, 136, 177)", "rgb(201, 219, 116)", "rgb(139, 224, 164)",
                                                     "rgb(180, 151, 231)", "rgb(179, 179, 179)"};
    return colours;
}

// Draws at most 10 slices for categories and 15 for sub-categories, "Others" included.
Figure pie_figure(const Table& table, bool sub_categories, const QString& title)
{
    auto sums = sum_by(table, sub_categories ? GroupKey::SubCategory : GroupKey::Category);
    sort_by_value(sums, true);
    const size_t limit = sub_categories ? 15 : 10;
    if (sums.size() > limit) {
        double rest = 0;
        // Has to run before the resize drops these entries. With 12 categories, ranks 10 to 12 are
        // added up, nine stay and "Others" makes the tenth slice; with exactly 10, nothing is
        // folded.
        for (size_t i = limit - 1; i < sums.size(); ++i)
            rest += sums[i].second;
        sums.resize(limit - 1);
        // A rest of 0 or less cannot be drawn as a slice, so it is left out.
        if (rest > 0)
            sums.push_back({QStringLiteral("Others"), rest});
    }
    const auto& palette = sub_categories ? pastel_colours() : set3_colours();
    Figure colours = Figure::array();
    // The colours wrap round: with 15 sub-category slices, the 11 pastel colours run out and
    // slices 12 to 15 take the first four again. The 10 category slices fit into the 12 colours of
    // the other table.
    for (size_t i = 0; i < sums.size(); ++i)
        colours.push_back(palette[i % palette.size()]);
    Figure trace = {{"type", "pie"},
                    {"labels", labels_of(sums)},
                    {"values", values_of(sums)},
                    {"hole", 0.3},
                    {"textinfo", "label+percent"},
                    {"textposition", "auto"},
                    {"marker", {{"colors", colours}, {"line", {{"width", 2}}}}},
                    {"hovertemplate", "<b>%{label}</b><br>Amount: ₹%{value:,.0f}<br>Percentage: %{percent}<br><extra></extra>"}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"font", {{"size", 12}}},
              {"showlegend", true},
              {"legend", {{"orientation", "v"}, {"x", 1.05}, {"y", 0.5}, {"yanchor", "middle"}}}}}};
}

// Adds up the days from `from` to `to`, both included, into one point per day, week or month.
Figure time_series_figure(const Table& table, Aggregation aggregation, const QDate& from, const QDate& to, const QString& title)
{
    const std::vector<std::int64_t> stamps = stamps_of(table);
    const std::vector<double> amounts = amounts_of(table);
    const std::int64_t first = from.toJulianDay(), last = to.toJulianDay();
    // Keyed by the period's first day (Julian day); consecutive rows mostly share it.
    std::map<std::int64_t, double> sums;
    // Inserting into a std::map leaves its iterators valid, so current can be kept across rows;
    // rows out of date order just cost a lookup.
    auto current = sums.end();
    for (size_t row = 0; row < stamps.size(); ++row) {
        if (stamps[row] == kMissingStamp || std::isnan(amounts[row]))
            continue;
        const std::int64_t day = julian_day(stamps[row]);
        // Tested on the row's own day, before the key is formed, so a week or month cut by the
        // range holds only the days inside it. With `from` on Wednesday 2024-03-06, the weekly
        // point starts on Monday 2024-03-04 but sums from the 6th.
        if (day < first || day > last)
            continue;
        std::int64_t key = day;
        if (aggregation == Aggregation::Weekly)
            key = day - weekday_index(day);
        else if (aggregation == Aggregation::Monthly) {
            const StampParts parts = parts_from_stamp(stamps[row]);
            key = QDate(parts.year, parts.month, 1).toJulianDay();
        }
        if (current == sums.end() || current->first != key)
            current = sums.try_emplace(key, 0.0).first;
        current->second += amounts[row];
    }
    // From here on sums has at least one entry, which the begin() and rbegin() reads below need.
    if (sums.empty())
        return kestrova::charts::no_data_figure();
    Figure xs = Figure::array(), ys = Figure::array();
    std::vector<double> values;
    // The map hands out the periods in date order, and one without amounts gets no point instead
    // of a 0. A weekly point is labelled with both its ends, such as 2024-03-04/2024-03-10.
    for (const auto& [key, v] : sums) {
        const QDate d = QDate::fromJulianDay(key);
        if (aggregation == Aggregation::Daily)
            xs.push_back(utf8(d.toString(Qt::ISODate)));
        else if (aggregation == Aggregation::Weekly)
            xs.push_back(utf8(d.toString(Qt::ISODate) + QLatin1Char('/') + d.addDays(6).toString(Qt::ISODate)));
        else
            xs.push_back(utf8(month_key(d)));
        ys.push_back(v);
        values.push_back(v);
    }
    Figure data = Figure::array({{{"type", "scatter"},
                                  {"mode", "lines+markers"},
                                  {"name", "Total Expenses"},
                                  {"x", xs},
                                  {"y", ys},
                                  {"line", {{"color", "#2E86AB"}, {"width", 3}}},
                                  {"marker", {{"size", 6}, {"color", "#A23B72"}}},
                                  {"hovertemplate", "<b>Date:</b> %{x}<br><b>Amount:</b> ₹%{y:,.0f}<br><extra></extra>"}}});
    if (aggregation == Aggregation::Daily && values.size() > 7) {
        Figure avg = Figure::array();
        for (size_t i = 0; i < values.size(); ++i) {
            // The average is centred, so the three points at either end have no full window; their
            // nulls keep it in step with xs. With 8 points only indexes 3 and 4 get a value. The
            // test adds 3 to i because taking it from the unsigned size could wrap round.
            if (i < 3 || i + 3 >= values.size()) {
                avg.push_back(nullptr);
                continue;
            }
            double s = 0;
            for (size_t j = i - 3; j <= i + 3; ++j)
                s += values[j];
            avg.push_back(s / 7);
        }
        data.push_back({{"type", "scatter"},
                        {"mode", "lines"},
                        {"name", "7-Day Moving Average"},
                        {"x", xs},
                        {"y", avg},
                        {"line", {{"color", "#F18F01"}, {"width", 2}, {"dash", "dash"}}},
                        {"hovertemplate", "<b>Date:</b> %{x}<br><b>7-Day Avg:</b> ₹%{y:,.0f}<br><extra></extra>"}});
    }
    const char* name = aggregation == Aggregation::Daily ? "Daily" : aggregation == Aggregation::Weekly ? "Weekly" : "Monthly";
    // Weeks and months go on a category axis, since a label holding two dates cannot be placed on
    // a date axis.
    Figure x_axis = {{"title", {{"text", std::string(name) + " Period"}}},
                     {"showgrid", true},
                     {"type", aggregation == Aggregation::Daily ? "date" : "category"},
                     {"rangeslider", {{"visible", true}}}};
    if (aggregation == Aggregation::Daily) {
        // Whole days only: no 06:00 or 12:00 ticks between the days, and one day spans its day.
        const QDate first = QDate::fromJulianDay(sums.begin()->first), last = QDate::fromJulianDay(sums.rbegin()->first);
        // These two texts hide the parameters of the same names, as first and last above hide the
        // Julian days. The axis therefore follows the days that have amounts, not the whole range
        // asked for.
        const auto [from, to] = kestrova::charts::day_range(first, last);
        x_axis["range"] = Figure::array({utf8(from), utf8(to)});
        x_axis["tick0"] = utf8(first.toString(Qt::ISODate));
        // A date axis takes its step in milliseconds. The + 1 counts both ends: 1 March and 10
        // March are 9 days apart but cover 10 days.
        x_axis["dtick"] = kestrova::charts::day_tick_days(first.daysTo(last) + 1) * kestrova::charts::kDayMs;
        x_axis["tickformat"] = "%Y-%m-%d";
    }
    return {{"data", data},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis", x_axis},
              {"yaxis", {{"title", {{"text", "Amount (₹)"}}}, {"showgrid", true}, {"tickformat", ",.0f"}}},
              {"hovermode", "x unified"},
              {"legend", {{"orientation", "h"}, {"yanchor", "bottom"}, {"y", 1.02}, {"xanchor", "right"}, {"x", 1}}}}}};
}

// Sorts first and cuts second, so `top` keeps the largest sums with highest_first and the smallest
// without it. A negative `top` keeps all groups, and 0 keeps none.
Figure bar_figure(const Table& table, GroupKey key, bool highest_first, int top, const QString& title)
{
    auto sums = sum_by(table, key);
    sort_by_value(sums, highest_first);
    if (top >= 0 && sums.size() > size_t(top))
        sums.resize(size_t(top));
    Figure text = Figure::array();
    for (const auto& [k, v] : sums)
        text.push_back(utf8(QStringLiteral("₹") + format_grouped(v, 0)));
    const QString label = group_label(key);
    Figure trace = {{"type", "bar"},
                    {"x", labels_of(sums)},
                    {"y", values_of(sums)},
                    {"text", text},
                    {"textposition", "auto"},
                    {"marker", {{"color", values_of(sums)}, {"colorscale", "Viridis"}, {"colorbar", {{"title", {{"text", "Amount (₹)"}}}}}}},
                    {"hovertemplate", "<b>%{x}</b><br>Amount: ₹%{y:,.0f}<br><extra></extra>"}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title + QStringLiteral(" - ") + label)},
              // Up to 8 bars the names stand level where they fit and turn where they would
              // run into each other ("auto"); the margin grows to hold turned names.
              {"xaxis",
               {{"title", {{"text", utf8(label)}}},
                {"tickangle", sums.size() > 8 ? Figure(-45) : Figure("auto")},
                {"automargin", true}}},
              {"yaxis", {{"title", {{"text", "Amount (₹)"}}}, {"tickformat", ",.0f"}}},
              {"showlegend", false}}}};
}

// Places one bubble per group by two of its metrics; its size follows the row count and its colour
// the total.
Figure scatter_figure(const Table& table, Metric x, Metric y, GroupKey colour_by, const QString& title)
{
    const KeyColumn keys = key_column(table, colour_by);
    const std::vector<double> amounts = amounts_of(table);
    struct Group {
        QString name;
        double total = 0;
        qsizetype count = 0;
    };
    // Every keyed row counts; one without an amount adds nothing to the total.
    std::vector<Group> groups(keys.names.size());
    for (size_t code = 0; code < groups.size(); ++code)
        groups[code].name = keys.names[code];
    for (size_t row = 0; row < amounts.size(); ++row) {
        const std::int32_t code = keys.codes[row];
        if (code < 0)
            continue;
        Group& g = groups[size_t(code)];
        if (!std::isnan(amounts[row]))
            g.total += amounts[row];
        ++g.count;
    }
    // Each code came from at least one row, and the loop above counts such rows, so the count is
    // never 0 here. The average also divides by rows without an amount: 100, 50 and a missing one
    // give 150 / 3 = 50.
    auto metric = [](const Group& g, Metric m) {
        if (m == Metric::Amount)
            return round_half_even(g.total, 2);
        if (m == Metric::Frequency)
            return double(g.count);
        return round_half_even(g.total / double(g.count), 2);
    };
    auto metric_name = [](Metric m) {
        return m == Metric::Amount ? "Amount" : m == Metric::Frequency ? "Frequency" : "Average Amount";
    };
    // Starts at 1, so that sizeref stays above 0 even without groups.
    qsizetype largest = 1;
    for (const Group& g : groups)
        largest = std::max(largest, g.count);
    Figure xs = Figure::array(), ys = Figure::array(), sizes = Figure::array(), colours = Figure::array(),
           names = Figure::array(), hover = Figure::array();
    // The six arrays get one entry each per pass, since plotly matches them by position.
    for (const Group& g : groups) {
        xs.push_back(metric(g, x));
        ys.push_back(metric(g, y));
        sizes.push_back(2 * g.count);
        colours.push_back(round_half_even(g.total, 2));
        names.push_back(utf8(kestrova::charts::chart_text(g.name)));
        // The first arg call fills %1 to %5 in one go and the second fills %6. The group's name
        // stays out of this template, so a % in it cannot be taken for a placeholder.
        hover.push_back(utf8(QStringLiteral("%1: %2<br>%3: %4<br>Total Amount: ₹%5<br>Frequency: %6")
                                 .arg(QString::fromLatin1(metric_name(x)), format_grouped(metric(g, x), 2),
                                      QString::fromLatin1(metric_name(y)), format_grouped(metric(g, y), 2),
                                      format_grouped(g.total, 2))
                                 .arg(g.count)));
    }
    Figure trace = {{"type", "scatter"},
                    {"mode", "markers"},
                    {"x", xs},
                    {"y", ys},
                    {"text", names},
                    {"customdata", hover},
                    {"hovertemplate", "<b>%{text}</b><br>%{customdata}<extra></extra>"},
                    {"marker",
                     {{"size", sizes},
                      // The reference 2 x largest / 1600 is plotly's area rule (40 px at most); read as
                      // diameters it gives bubbles 1600 px wide that hide the plot.
                      {"sizemode", "area"},
                      {"sizeref", 2.0 * double(largest) / 1600.0},
                      {"sizemin", 4},
                      {"color", colours},
                      {"colorscale", "Viridis"},
                      {"colorbar", {{"title", {{"text", "Total Amount (₹)"}}}}},
                      {"line", {{"width", 2}}}}}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis", {{"title", {{"text", metric_name(x)}}}, {"showgrid", true}}},
              {"yaxis", {{"title", {{"text", metric_name(y)}}}, {"showgrid", true}}},
              {"showlegend", false}}}};
}

// An unknown text falls back to category against month, the pair that heatmap_figure starts from.
HeatmapType heatmap_type_of(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("category vs day of week"))
        return HeatmapType::CategoryWeekday;
    if (t == QLatin1String("transaction mode vs month"))
        return HeatmapType::ModeMonth;
    if (t == QLatin1String("hour vs day of week"))
        return HeatmapType::HourWeekday;
    return HeatmapType::CategoryMonth;
}

Figure heatmap_figure(const Table& table, HeatmapType type, const QString& title)
{
    GroupKey row_key = GroupKey::Category, column_key = GroupKey::Month;
    if (type == HeatmapType::CategoryWeekday)
        column_key = GroupKey::Weekday;
    else if (type == HeatmapType::ModeMonth)
        row_key = GroupKey::TransactionMode;
    else if (type == HeatmapType::HourWeekday) {
        row_key = GroupKey::Hour;
        column_key = GroupKey::Weekday;
    }
    const KeyColumn rows = key_column(table, row_key), columns = key_column(table, column_key);
    const std::vector<double> amounts = amounts_of(table);
    const size_t width = columns.names.size();
    // One flat array, row after row: with a width of 3, row 2 and column 1 are at 2 * 3 + 1 = 7.
    // Positions follow the codes, not the display order.
    std::vector<double> cells(rows.names.size() * width, 0.0);
    // Marks the names that took in at least one amount; pivot_order leaves the others off the
    // axes.
    std::vector<bool> row_used(rows.names.size(), false), column_used(width, false);
    for (size_t row = 0; row < amounts.size(); ++row) {
        const std::int32_t r = rows.codes[row], c = columns.codes[row];
        if (r < 0 || c < 0 || std::isnan(amounts[row]))
            continue;
        cells[size_t(r) * width + size_t(c)] += amounts[row];
        row_used[size_t(r)] = true;
        column_used[size_t(c)] = true;
    }
    // Pivot order: names and months sorted, weekdays Monday to Sunday, hours by number.
    const std::vector<std::int32_t> row_order = pivot_order(rows, row_used), column_order = pivot_order(columns, column_used);
    Figure z = Figure::array(), xs = Figure::array(), ys = Figure::array();
    for (const std::int32_t c : column_order)
        xs.push_back(utf8(kestrova::charts::chart_text(columns.names[size_t(c)])));
    // Reads the cells by code in pivot order, so the sums themselves need no sorting. A pair
    // without expenses shows as 0 and not as a gap.
    for (const std::int32_t r : row_order) {
        ys.push_back(utf8(kestrova::charts::chart_text(rows.names[size_t(r)])));
        Figure line = Figure::array();
        for (const std::int32_t c : column_order)
            line.push_back(cells[size_t(r) * width + size_t(c)]);
        z.push_back(line);
    }
    Figure trace = {{"type", "heatmap"},
                    {"x", xs},
                    {"y", ys},
                    {"z", z},
                    {"colorscale", "Viridis"},
                    {"hoverongaps", false},
                    {"hovertemplate", "<b>%{y}</b> - <b>%{x}</b><br>Amount: ₹%{z:,.0f}<br><extra></extra>"},
                    {"colorbar", {{"title", {{"text", "Amount (₹)"}}}}}};
    return {{"data", Figure::array({trace})},
            {"layout",
             {{"title", centred_title(title)},
              {"xaxis", {{"title", {{"text", utf8(group_label(column_key))}}}, {"side", "bottom"}}},
              {"yaxis", {{"title", {{"text", utf8(group_label(row_key))}}}, {"automargin", true}}}}}};
}

} // namespace kestrova::expenses::charts

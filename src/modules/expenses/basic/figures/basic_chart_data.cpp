/*
 * Turns a table of expenses into the figures behind the pie, bar and line charts and the summary
 * strip, and prepares a filtered set of rows for the home charts. Pie and bar figures take one
 * path: amounts are summed per key, ordered by sum and cut to a limit. Line points are summed per
 * date within a window instead. A missing column gives an empty or zero result, not an error.
 * Apart from constant tables, the only state kept between calls is the pair of tables in
 * home_chart_rows, guarded by a mutex.
 */
#include "modules/expenses/basic/figures/basic_chart_data.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_rows_view.h"
#include "modules/expenses/models/expense_data_processor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace kestrova::expenses::basic {

namespace {

const QString kAmount = QStringLiteral("amount");

using analytics::date_of_cell;

// NaN marks a cell without a usable amount. Making it an empty optional lets callers skip the
// cell; a single NaN added to a sum would turn the whole sum into NaN. Zero and negative amounts
// are kept.
std::optional<double> amount_of_cell(const Cell& cell)
{
    const double value = analytics::amount_of_cell(cell);
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

// Sums the valid amounts per key; `key_of` gives nothing for rows that fall out.
template <typename KeyOf>
std::map<QString, double> sums_by(const Table& data, KeyOf key_of)
{
    // The map keeps its keys in order, and sorted_groups relies on that for ties.
    std::map<QString, double> sums;
    const int amount = data.column_index(kAmount);
    if (amount < 0)
        return sums;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const auto value = amount_of_cell(data.cell(row, amount));
        if (!value)
            continue;
        // The key is only asked for once the amount is valid, so a key without a single valid
        // amount never becomes a group of its own.
        if (const std::optional<QString> key = key_of(row))
            sums[*key] += *value;
    }
    return sums;
}

std::map<QString, double> sums_by_column(const Table& data, const QString& column)
{
    const int index = data.column_index(column);
    if (index < 0)
        return {};
    return sums_by(data, [&](qsizetype row) -> std::optional<QString> {
        const Cell cell = data.cell(row, index);
        if (cell.is_missing())
            return std::nullopt;
        // Grouping goes by the displayed text, so cells that read the same share a group.
        return cell.to_display_text();
    });
}

// Groups in name order, then stably by sum.
QList<Group> sorted_groups(const std::map<QString, double>& sums, bool descending)
{
    QList<Group> groups;
    groups.reserve(qsizetype(sums.size()));
    for (const auto& [label, amount] : sums)
        groups.append({label, amount});
    // The stable sort keeps equal sums in name order, so the result does not vary between calls.
    // With Bus 50, Food 80 and Rent 50, descending order gives Food, Bus, Rent and ascending order
    // gives Bus, Rent, Food.
    std::stable_sort(groups.begin(), groups.end(), [descending](const Group& a, const Group& b) {
        return descending ? a.amount > b.amount : a.amount < b.amount;
    });
    return groups;
}

} // namespace

// Gives at most max_groups wedges, the last of which gathers the tail. With max_groups 4 and sums
// 50, 30, 10, 6 and 4, the first three stay and 6 + 4 become "Others" with 10. max_groups has to
// be at least 1, because the tail starts at index max_groups - 1.
QList<Group> pie_groups(const Table& data, const QString& column, int max_groups)
{
    QList<Group> groups = sorted_groups(sums_by_column(data, column), true);
    if (groups.size() <= max_groups)
        return groups;
    double rest = 0;
    for (qsizetype i = max_groups - 1; i < groups.size(); ++i)
        rest += groups[i].amount;
    groups.resize(max_groups - 1);
    // Negative amounts can bring the tail to zero or below, which a wedge cannot show. The list
    // then ends one short of max_groups.
    if (rest > 0)
        groups.append({QStringLiteral("Others"), rest});
    return groups;
}

const QStringList& set3_colours()
{
    static const QStringList colours = {
        QStringLiteral("#8dd3c7"), QStringLiteral("#ffffb3"), QStringLiteral("#bebada"), QStringLiteral("#fb8072"),
        QStringLiteral("#80b1d3"), QStringLiteral("#fdb462"), QStringLiteral("#b3de69"), QStringLiteral("#fccde5"),
        QStringLiteral("#d9d9d9"), QStringLiteral("#bc80bd"), QStringLiteral("#ccebc5"), QStringLiteral("#ffed6f"),
    };
    return colours;
}

const QStringList& pastel1_colours()
{
    static const QStringList colours = {
        QStringLiteral("#fbb4ae"), QStringLiteral("#b3cde3"), QStringLiteral("#ccebc5"),
        QStringLiteral("#decbe4"), QStringLiteral("#fed9a6"), QStringLiteral("#ffffcc"),
        QStringLiteral("#e5d8bd"), QStringLiteral("#fddaec"), QStringLiteral("#f2f2f2"),
    };
    return colours;
}

// Spreads the picks over the whole table instead of taking the first ones. With 12 entries and a
// count of 5 the step is 0.25, the scaled positions are 0, 3, 6, 9 and 12, and the last is pulled
// back to index 11. A count of 1 gives the first entry, and a count above the table's size repeats
// colours.
QStringList sample_colours(const QStringList& table, int count)
{
    QStringList out;
    if (table.isEmpty() || count <= 0)
        return out;
    const auto size = int(table.size());
    // Positions 0, 1/(n-1), ..., 1 scaled to the table; the end point takes the last entry.
    const double step = count > 1 ? 1.0 / double(count - 1) : 0.0;
    for (int i = 0; i < count; ++i) {
        double x = double(i) * step;
        if (count > 1 && i == count - 1)
            x = 1.0;
        x *= size;
        if (x == size)
            x = size - 1;
        out.append(table[std::clamp(int(x), 0, size - 1)]);
    }
    return out;
}

// Compares in lower case. Any text it does not know, an empty one included, means Category.
BarGrouping bar_grouping_from_text(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QStringLiteral("sub-category"))
        return BarGrouping::SubCategory;
    if (lower == QStringLiteral("transaction mode"))
        return BarGrouping::TransactionMode;
    if (lower == QStringLiteral("monthly"))
        return BarGrouping::Monthly;
    return BarGrouping::Category;
}

QString bar_axis_label(BarGrouping grouping)
{
    // There is no default branch, so a compiler can warn when a new grouping is added without a
    // label.
    switch (grouping) {
    case BarGrouping::SubCategory:
        return QStringLiteral("Sub-Category");
    case BarGrouping::TransactionMode:
        return QStringLiteral("Transaction Mode");
    case BarGrouping::Monthly:
        return QStringLiteral("Month");
    case BarGrouping::Category:
        break;
    }
    return QStringLiteral("Category");
}

QList<Group> bar_groups(const Table& data, BarGrouping grouping, bool descending, int count)
{
    std::map<QString, double> sums;
    switch (grouping) {
    case BarGrouping::Category:
        sums = sums_by_column(data, QStringLiteral("category"));
        break;
    case BarGrouping::SubCategory:
        sums = sums_by_column(data, QStringLiteral("sub_category"));
        break;
    case BarGrouping::TransactionMode:
        sums = sums_by_column(data, QStringLiteral("transaction_mode"));
        break;
    case BarGrouping::Monthly: {
        const int date = data.column_index(QStringLiteral("date"));
        if (date < 0)
            break;
        sums = sums_by(data, [&](qsizetype row) -> std::optional<QString> {
            const QDate day = date_of_cell(data.cell(row, date));
            if (!day.isValid())
                return std::nullopt;
            // The zero-padded month makes text order equal calendar order, which decides ties. The
            // bars themselves are still ordered by sum, not by time.
            return day.toString(QStringLiteral("yyyy-MM"));
        });
        break;
    }
    }
    QList<Group> groups = sorted_groups(sums, descending);
    // The cut follows the sort, so it drops the groups at the far end of the chosen order. A
    // negative count is treated as 0 and leaves no groups.
    if (groups.size() > count)
        groups.resize(std::max(count, 0));
    return groups;
}

// The limit applies to the text kept, not to the result: 15 characters pass unchanged, while 16
// become 15 plus three dots, 18 in all. Different labels can end up the same, so the result is for
// display and not for use as a key.
QString short_label(const QString& label)
{
    return label.size() > 15 ? label.left(15) + QStringLiteral("...") : label;
}

// Like bar_grouping_from_text, it ignores case and has a fallback, here Daily.
LinePeriod line_period_from_text(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QStringLiteral("weekly"))
        return LinePeriod::Weekly;
    if (lower == QStringLiteral("monthly"))
        return LinePeriod::Monthly;
    return LinePeriod::Daily;
}

QString line_axis_label(LinePeriod period)
{
    switch (period) {
    case LinePeriod::Weekly:
        return QStringLiteral("Week");
    case LinePeriod::Monthly:
        return QStringLiteral("Month");
    case LinePeriod::Daily:
        break;
    }
    return QStringLiteral("Date");
}

QString line_period_name(LinePeriod period)
{
    switch (period) {
    case LinePeriod::Weekly:
        return QStringLiteral("Weekly");
    case LinePeriod::Monthly:
        return QStringLiteral("Monthly");
    case LinePeriod::Daily:
        break;
    }
    return QStringLiteral("Daily");
}

// Works in two passes, because the window depends on the newest date and the rows need not be
// sorted. The first pass reads each date once and finds the newest; the second sums the rows
// inside the window.
QList<LinePoint> line_points(const Table& data, LinePeriod period, int days)
{
    const int date = data.column_index(QStringLiteral("date"));
    const int amount = data.column_index(kAmount);
    if (date < 0 || amount < 0)
        return {};
    std::vector<QDate> dates(size_t(data.row_count()));
    QDate latest;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const QDate day = date_of_cell(data.cell(row, date));
        dates[size_t(row)] = day;
        // Amounts are not looked at yet, so a row with a valid date but no usable amount can still
        // set the end of the window.
        if (day.isValid() && (!latest.isValid() || day > latest))
            latest = day;
    }
    if (!latest.isValid())
        return {};
    // The window counts back from the newest row, not from today.
    const QDate first = latest.addDays(-days);
    std::map<QDate, double> sums;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const QDate day = dates[size_t(row)];
        // The first day itself counts. With the newest row on the 31st and days at 30, the window
        // runs from the 1st to the 31st, which is 31 dates.
        if (!day.isValid() || day < first)
            continue;
        const auto value = amount_of_cell(data.cell(row, amount));
        if (!value)
            continue;
        // Each day is moved to the start of its period. Qt numbers Monday 1 and Sunday 7, so a
        // Wednesday goes back 1 - 3 = -2 days and a Sunday -6, both to Monday. The first week or
        // month may start before the window, but it only holds the amounts of days inside it.
        QDate start = day;
        if (period == LinePeriod::Weekly)
            start = day.addDays(1 - day.dayOfWeek());
        else if (period == LinePeriod::Monthly)
            start = QDate(day.year(), day.month(), 1);
        sums[start] += *value;
    }
    // The map yields the points in date order. A period without a usable row gets no point, not a
    // zero.
    QList<LinePoint> points;
    for (const auto& [start, sum] : sums)
        points.append({start, sum});
    return points;
}

// Fits a line with the position in the list as x, so gaps between dates do not count. For 10, 20
// and 60 the means are 1 and 30, sxy is 20 + 0 + 30 = 50 and sxx is 2, giving slope 25 and
// intercept 5. With fewer than two values sxx would be 0 and the division meaningless, hence the
// early return.
std::optional<TrendLine> least_squares(const QList<double>& values)
{
    const auto n = values.size();
    if (n < 2)
        return std::nullopt;
    double mean_x = 0, mean_y = 0;
    for (qsizetype i = 0; i < n; ++i) {
        mean_x += double(i);
        mean_y += values[i];
    }
    mean_x /= double(n);
    mean_y /= double(n);
    double sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sxy += (double(i) - mean_x) * (values[i] - mean_y);
        sxx += (double(i) - mean_x) * (double(i) - mean_x);
    }
    TrendLine line;
    line.slope = sxy / sxx;
    line.intercept = mean_y - line.slope * mean_x;
    return line;
}

// The transaction count covers all rows, while the average divides by the rows with a valid
// amount. Four rows with 10, 20, 60 and one unusable amount give 4 transactions, a total of 90 and
// an average of 30.
SummaryStrip summary_strip(const Table& data)
{
    SummaryStrip strip;
    const int amount = data.column_index(kAmount);
    double total = 0, highest = 0;
    qsizetype valid = 0;
    for (qsizetype row = 0; amount >= 0 && row < data.row_count(); ++row) {
        const auto value = amount_of_cell(data.cell(row, amount));
        if (!value)
            continue;
        total += *value;
        // The first valid amount replaces the starting 0, so a table with only negative amounts
        // still reports its real highest value.
        highest = valid == 0 ? *value : std::max(highest, *value);
        ++valid;
    }
    strip.total = QStringLiteral("Total: ") + format_money(total, 0);
    strip.transactions = QStringLiteral("Transactions: ") + format_grouped(double(data.row_count()), 0);
    strip.average = QStringLiteral("Average: ") + format_money(valid ? total / double(valid) : 0.0, 0);
    strip.highest = QStringLiteral("Highest: ") + format_money(highest, 0);
    return strip;
}

namespace {

// Declared ahead because home_chart_rows calls it before its definition; both unnamed namespaces
// are the same one within this source file.
Table make_home_chart_rows(const Table& data);

} // namespace

Table home_chart_rows(const Table& data)
{
    // The home tabs' charts each ask with the same read of the file: they get
    // one table between them, not one copy each.
    static std::mutex guard;
    static Table last_source;
    static Table last_rows;
    // Held while the rows are built, so a second caller with the same source waits and then takes
    // the finished table.
    const std::lock_guard lock(guard);
    if (!data.shares_rows_with(last_source)) {
        // The source is recorded only after its rows are built. If building throws, the earlier
        // source and its rows still match.
        last_rows = make_home_chart_rows(data);
        last_source = data;
    }
    return last_rows;
}

namespace {

Table make_home_chart_rows(const Table& data)
{
    const Table spent = expense_rows(data);
    const int amount = spent.column_index(kAmount);
    if (amount < 0)
        return Table(spent.columns());
    // Stricter than the sums above, which accept zero and negative amounts: only amounts above
    // zero stay.
    Table rows = spent.filter([amount](const Table& table, qsizetype row) {
        const auto value = amount_of_cell(table.cell(row, amount));
        return value && *value > 0;
    });
    // Adds the column if it is absent, then writes the text into cells that are missing or hold
    // empty text. sums_by_column skips missing cells, so without this such rows would drop out of
    // its groups.
    const auto fill = [&rows](const QString& column, const QString& text) {
        int index = rows.column_index(column);
        if (index < 0)
            index = rows.add_column(column);
        for (qsizetype row = 0; row < rows.row_count(); ++row) {
            const Cell cell = rows.cell(row, index);
            if (cell.is_missing() || (cell.kind() == CellKind::Text && cell.text_value().isEmpty()))
                rows.set_cell(row, index, Cell(text));
        }
    };
    fill(QStringLiteral("category"), QStringLiteral("Uncategorized"));
    fill(QStringLiteral("sub_category"), QStringLiteral("General"));
    return rows;
}

} // namespace

} // namespace kestrova::expenses::basic

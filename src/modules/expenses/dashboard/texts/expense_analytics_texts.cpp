/*
 * Turns expense rows into the words and figures of an analytics view: card values, text panels,
 * date range names and a table of category totals. The overloads that take a Table read it into
 * AnalyticsRows and pass that on, so a caller that already holds the rows can skip the reading.
 * Grouped figures share one path: sums and counts are gathered in numbered slots, then
 * ordered_totals drops unused slots and puts the largest sum first. The text panels catch standard
 * exceptions and return them as a sentence, while the card and category table builders let them
 * reach the caller. Nothing is kept between calls except the constant list of range names.
 */
#include "modules/expenses/dashboard/texts/expense_analytics_texts.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_analytics_utils.h"
#include "modules/expenses/analytics/expense_rows_view.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

namespace kestrova::expenses::analytics_texts {

namespace {

// One group's running figures. A count of 0 marks a slot that no usable row has reached.
struct Total {
    QString name;
    double sum = 0;
    qsizetype count = 0;
};

// Sums and counts go by small number; only the few totals are named and ordered.
std::vector<Total> ordered_totals(std::vector<Total> totals)
{
    // Tests the count, not the sum: a category with 50 and -50 adds up to 0 but has two rows, so
    // it stays in the list.
    std::erase_if(totals, [](const Total& each) { return each.count == 0; });
    // Sorting by name first and then stably by sum leaves equal sums in name order, so the output
    // does not depend on the order of the rows.
    std::sort(totals.begin(), totals.end(), [](const Total& a, const Total& b) { return a.name < b.name; });
    std::stable_sort(totals.begin(), totals.end(), [](const Total& a, const Total& b) { return a.sum > b.sum; });
    return totals;
}

// Category ids index category_names directly, so each name gets one slot and no text is compared
// per row. Rows without a category or a usable amount are left out, so these sums can come to less
// than the overall total.
std::vector<Total> category_totals(const analytics::AnalyticsRows& rows)
{
    std::vector<Total> totals(rows.category_names.size());
    for (size_t id = 0; id < totals.size(); ++id)
        totals[id].name = rows.category_names[id];
    for (qsizetype row = 0; row < rows.rows; ++row) {
        const std::int32_t id = rows.category_ids[size_t(row)];
        // The negative id must be ruled out before the cast below, since -1 as size_t would index
        // far past the end.
        if (id < 0 || !rows.amount_ok(row))
            continue;
        totals[size_t(id)].sum += rows.amounts[size_t(row)];
        ++totals[size_t(id)].count;
    }
    return ordered_totals(std::move(totals));
}

// Totals per weekday or per month name of the dated rows.
template <typename IndexOf, typename NameOf>
std::vector<Total> date_totals(const analytics::AnalyticsRows& rows, size_t keys, IndexOf index_of, NameOf name_of)
{
    // Slot i stands for key i + 1, because Qt numbers weekdays from 1 (Monday) to 7 and months
    // from 1 to 12. `keys` must cover the highest number that index_of can return.
    std::vector<Total> totals(keys);
    for (size_t i = 0; i < keys; ++i)
        totals[i].name = name_of(int(i) + 1);
    for (qsizetype row = 0; row < rows.rows; ++row) {
        const QDate& day = rows.dates[size_t(row)];
        // An invalid QDate reports weekday and month 0, which would wrap round in the subtraction
        // below, so such rows have to be skipped first.
        if (!day.isValid() || !rows.amount_ok(row))
            continue;
        Total& total = totals[size_t(index_of(day) - 1)];
        total.sum += rows.amounts[size_t(row)];
        ++total.count;
    }
    return ordered_totals(std::move(totals));
}

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// How many different days `days` holds: marked off over their span when it is
// short (years of dates), else sorted.
size_t distinct_count(std::vector<qint64>& days)
{
    // minmax_element returns end iterators for an empty range, and those must not be dereferenced
    // below.
    if (days.empty())
        return 0;
    const auto [low, high] = std::minmax_element(days.begin(), days.end());
    const qint64 first = *low;
    // The limit grows with the input, so a lone far-off date cannot force a huge marker array.
    // With 100 dates the span must stay below 4 * 100 + 4096 = 4496 days; anything wider is
    // sorted.
    if (*high - first < qint64(4) * qint64(days.size()) + 4096) {
        std::vector<bool> seen(size_t(*high - first + 1), false);
        size_t count = 0;
        for (const qint64 day : days)
            if (!seen[size_t(day - first)]) {
                seen[size_t(day - first)] = true;
                ++count;
            }
        return count;
    }
    // unique only drops neighbouring duplicates, hence the sort. This reorders the caller's
    // vector, so its order must not be relied on afterwards.
    std::sort(days.begin(), days.end());
    return size_t(std::unique(days.begin(), days.end()) - days.begin());
}

// The category with the most rows of the whole table, as the expense summary
// names it. When every row is a spending row (as the dashboard passes them)
// the counts come from the rows already read.
QString most_frequent_category(const Table& table, const analytics::AnalyticsRows& rows)
{
    // Equal row counts are taken as the sign that no table row was left out of `rows`. Otherwise
    // the counts here would cover only part of the table, and the summary is worked out from the
    // table itself.
    if (rows.rows != table.row_count() || !table.has_column(QStringLiteral("amount")))
        return ExpenseDataProcessor::calculate_summary_metrics(table).most_frequent_category;
    std::vector<qsizetype> by_id(rows.category_names.size(), 0);
    bool any_amount = false;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        any_amount = any_amount || rows.amount_ok(row);
        // Unlike category_totals, this also counts rows whose amount is unusable: frequency is
        // about rows, not money.
        if (rows.category_ids[size_t(row)] >= 0)
            ++by_id[size_t(rows.category_ids[size_t(row)])];
    }
    if (!any_amount || !rows.has_category_column)
        return ExpenseDataProcessor::calculate_summary_metrics(table).most_frequent_category;
    std::map<QString, qsizetype> counts;
    for (size_t id = 0; id < by_id.size(); ++id)
        if (by_id[id] > 0)
            counts[rows.category_names[id]] = by_id[id];
    return analytics::largest_key(counts);
}

} // namespace

// These strings double as keys: range_start compares against the same spelling. A name changed
// here but not there would fall through to the unlimited range.
const QStringList& date_range_names()
{
    static const QStringList names = {
        QStringLiteral("Last 7 Days"),  QStringLiteral("Last 30 Days"),  QStringLiteral("Last 90 Days"),
        QStringLiteral("Last 3 Months"), QStringLiteral("Current Month"), QStringLiteral("Last 6 Months"),
        QStringLiteral("All Time"),
    };
    return names;
}

// First day of the range, or nullopt when there is no lower bound. That covers "All Time" as well
// as any name not matched here.
std::optional<QDate> range_start(const QString& range, const QDate& today)
{
    if (range == QStringLiteral("Last 7 Days"))
        return today.addDays(-7);
    if (range == QStringLiteral("Last 30 Days"))
        return today.addDays(-30);
    // Both names mean a fixed 90 days back, not calendar months; "Last 6 Months" is likewise 180
    // days.
    if (range == QStringLiteral("Last 90 Days") || range == QStringLiteral("Last 3 Months"))
        return today.addDays(-90);
    if (range == QStringLiteral("Current Month"))
        return QDate(today.year(), today.month(), 1);
    if (range == QStringLiteral("Last 6 Months"))
        return today.addDays(-180);
    return std::nullopt;
}

// Length of the range in days, at least 1. For "Current Month" on the 15th it is 14; on the 1st
// the start is today, so the difference of 0 is raised to 1.
int range_days(const QString& range, const QDate& today)
{
    const std::optional<QDate> start = range_start(range, today);
    // All Time has no period before it; it compares its last 30 days.
    return start ? std::max<int>(1, int(start->daysTo(today))) : 30;
}

QString whole_rupees(double amount)
{
    return format_money(amount, 0);
}

// The arrow carries the sign, so the number is shown without one: -12.34 gives "↓ 12.3%". The
// arrow is picked before rounding, so a change of 0.04 reads "↑ 0.0%".
QString trend_text(const SpendingTrends& trend)
{
    const double change = trend.change_percent;
    const QString arrow = change > 0 ? QStringLiteral("↑ ") : change < 0 ? QStringLiteral("↓ ") : QStringLiteral("→ ");
    return arrow + format_fixed(std::abs(change), 1) + QStringLiteral("%");
}

CardTexts card_texts(const Table& table, const SpendingTrends& trend)
{
    return card_texts(analytics::read_analytics_rows(table), trend);
}

CardTexts card_texts(const analytics::AnalyticsRows& rows, const SpendingTrends& trend)
{
    double total = 0, largest = 0;
    bool any = false;
    std::vector<qint64> dates;
    dates.reserve(size_t(rows.rows));
    for (qsizetype row = 0; row < rows.rows; ++row) {
        // Dates are collected before the amount is checked, so a day whose rows have no usable
        // amount still counts as a day in the average.
        if (rows.dates[size_t(row)].isValid())
            dates.push_back(rows.dates[size_t(row)].toJulianDay());
        if (!rows.amount_ok(row))
            continue;
        const double amount = rows.amounts[size_t(row)];
        total += amount;
        // The first usable amount replaces the initial 0. With only -20 and -5 the largest is
        // therefore -5, not 0.
        largest = any ? std::max(largest, amount) : amount;
        any = true;
    }
    const size_t days = distinct_count(dates);
    const std::vector<Total> categories = category_totals(rows);
    CardTexts texts;
    texts.total = whole_rupees(total);
    // At least one day is assumed, so undated rows do not divide by zero: 900 over 3 days gives
    // 300, and with no valid date the average equals the total. The basis text gets the same
    // raised count.
    texts.daily_average = whole_rupees(total / double(std::max<size_t>(1, days)));
    texts.daily_average_basis = average_basis(qint64(std::max<size_t>(1, days)), QStringLiteral("Day"),
                                                QStringLiteral(" with Spending"));
    // Counts every row, including those without a usable amount that the sums above skip.
    texts.transactions = QString::number(rows.rows);
    texts.top_category = categories.empty() ? QStringLiteral("N/A") : categories.front().name;
    texts.largest = whole_rupees(largest);
    texts.trend = trend_text(trend);
    texts.trend_direction = trend.trend;
    return texts;
}

QString category_summary_text(const Table& table)
{
    // The rows overload handles its own errors; this block is for failures while the table is
    // being read.
    try {
        return category_summary_text(analytics::read_analytics_rows(table));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating category summary: ") + error_text(error);
    }
}

QString category_summary_text(const analytics::AnalyticsRows& rows)
{
    try {
        const std::vector<Total> categories = category_totals(rows);
        double total = 0;
        for (const Total& each : categories)
            total += each.sum;
        QStringList lines{QStringLiteral("📊 Category Analysis Summary:"), QString(),
                          QStringLiteral("🏆 Top Spending Categories:")};
        for (size_t i = 0; i < std::min<size_t>(3, categories.size()); ++i) {
            // The share is of the categorised amounts only, as rows without a category are not in
            // `total`. 600 of 1500 gives 40.0; a total of 0, possible when amounts cancel out,
            // gives 0.
            const double share = total != 0 ? categories[i].sum / total * 100.0 : 0.0;
            // Passing all the texts in one arg call fills the places in a single pass, so a
            // category name that itself contains "%3" is left as it is.
            lines.append(QStringLiteral("  %1. %2: %3 (%4%)")
                             .arg(QString::number(i + 1), categories[i].name, whole_rupees(categories[i].sum),
                                  format_fixed(share, 1)));
        }
        lines.append(QString());
        lines.append(QStringLiteral("📈 Total Categories: ") + QString::number(categories.size()));
        const double mean = categories.empty() ? 0.0 : total / double(categories.size());
        lines.append(QStringLiteral("💰 Average per Category: ") + whole_rupees(mean));
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating category summary: ") + error_text(error);
    }
}

QString advanced_insights_text(const Table& table)
{
    try {
        return advanced_insights_text(analytics::read_analytics_rows(table));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating advanced insights: ") + error_text(error);
    }
}

QString advanced_insights_text(const analytics::AnalyticsRows& rows)
{
    try {
        const QStringList insights = get_expense_insights(rows);
        QStringList lines{QStringLiteral("💡 Advanced Insights:"), QString()};
        if (insights.isEmpty())
            lines.append(QStringLiteral("No advanced insights available."));
        // Keeps the order in which get_expense_insights returns them and cuts the list after five.
        for (qsizetype i = 0; i < std::min<qsizetype>(5, insights.size()); ++i)
            lines.append(QStringLiteral("• ") + insights[i]);
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating advanced insights: ") + error_text(error);
    }
}

QString advanced_statistics_text(const Table& table)
{
    try {
        return advanced_statistics_text(table, analytics::read_analytics_rows(table));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating advanced statistics: ") + error_text(error);
    }
}

// `rows` must have been read from `table`: the figures come from the rows, while the most frequent
// category may fall back to the table.
QString advanced_statistics_text(const Table& table, const analytics::AnalyticsRows& rows)
{
    try {
        const ExpenseStatistics stats = calculate_expense_statistics(rows);
        // Usable amounts are copied out first, because stddev_of takes a plain list and cannot
        // skip the rows that amount_ok rejects.
        std::vector<double> amounts;
        amounts.reserve(size_t(rows.rows));
        for (qsizetype row = 0; row < rows.rows; ++row)
            if (rows.amount_ok(row))
                amounts.push_back(rows.amounts[size_t(row)]);
        const double sd = analytics::stddev_of(amounts, 1);
        const QString most_frequent = most_frequent_category(table, rows);
        const QStringList lines{
            QStringLiteral("📈 Statistical Analysis:"),
            QString(),
            QStringLiteral("📊 Total Transactions: ") + QString::number(stats.transaction_count),
            QStringLiteral("💰 Total Amount: ") + whole_rupees(stats.total_expenses),
            QStringLiteral("📈 Average Transaction: ") + whole_rupees(stats.average_expense),
            QStringLiteral("📉 Median Transaction: ") + whole_rupees(stats.median_expense),
            // One transaction has no spread: shown as 0 rather than "nan".
            QStringLiteral("📊 Standard Deviation: ") + whole_rupees(std::isnan(sd) ? 0.0 : sd),
            QString(),
            QStringLiteral("🏆 Largest Transaction: ") + whole_rupees(stats.largest_expense),
            QStringLiteral("🎯 Most Frequent Category: ") + most_frequent,
        };
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating advanced statistics: ") + error_text(error);
    }
}

QString time_pattern_text(const Table& table)
{
    try {
        return time_pattern_text(analytics::read_analytics_rows(table));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating time patterns: ") + error_text(error);
    }
}

QString time_pattern_text(const analytics::AnalyticsRows& rows)
{
    try {
        QStringList lines{QStringLiteral("📅 Time Pattern Analysis:"), QString(),
                          QStringLiteral("📊 Spending by Day of Week:")};
        // The totals come back by sum, so these are the three costliest weekdays rather than the
        // first three of the week.
        const std::vector<Total> days = date_totals(
            rows, 7, [](const QDate& day) { return day.dayOfWeek(); }, analytics::weekday_name);
        for (size_t i = 0; i < std::min<size_t>(3, days.size()); ++i)
            lines.append(QStringLiteral("  • ") + days[i].name + QStringLiteral(": ") + whole_rupees(days[i].sum));
        lines.append(QString());
        // Slots go by month number alone, so January of two different years is added up under one
        // name.
        const std::vector<Total> months = date_totals(
            rows, 12, [](const QDate& day) { return day.month(); }, analytics::month_name);
        // With a single month there is nothing to compare, and the whole block is left out.
        if (months.size() > 1) {
            lines.append(QStringLiteral("📈 Spending by Month:"));
            for (size_t i = 0; i < std::min<size_t>(3, months.size()); ++i)
                lines.append(QStringLiteral("  • ") + months[i].name + QStringLiteral(": ") +
                             whole_rupees(months[i].sum));
        }
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating time patterns: ") + error_text(error);
    }
}

QString correlation_text(const Table& table)
{
    try {
        return correlation_text(analytics::read_analytics_rows(table));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating correlation analysis: ") + error_text(error);
    }
}

QString correlation_text(const analytics::AnalyticsRows& rows)
{
    try {
        const std::vector<Total> categories = category_totals(rows);
        QStringList lines{QStringLiteral("🔍 Correlation Analysis:"), QString(),
                          QStringLiteral("📊 Category Spending Patterns:")};
        for (size_t i = 0; i < std::min<size_t>(5, categories.size()); ++i) {
            const Total& each = categories[i];
            lines.append(QStringLiteral("  • ") + each.name + QStringLiteral(":"));
            lines.append(QStringLiteral("    Total: ") + whole_rupees(each.sum));
            // The count is at least 1 here, since ordered_totals has removed groups without rows.
            lines.append(QStringLiteral("    Average: ") + whole_rupees(each.sum / double(each.count)));
            lines.append(QStringLiteral("    Frequency: ") + format_fixed(double(each.count), 1) +
                         QStringLiteral(" transactions"));
            lines.append(QString());
        }
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating correlation analysis: ") + error_text(error);
    }
}

// No error text can stand in for a table, so exceptions from reading go on to the caller.
Table category_table(const Table& table)
{
    return category_table(analytics::read_analytics_rows(table));
}

Table category_table(const analytics::AnalyticsRows& rows)
{
    const std::vector<Total> categories = category_totals(rows);
    double total = 0;
    for (const Total& each : categories)
        total += each.sum;
    // Amounts stay plain numbers here instead of formatted money, so they can still be calculated
    // with. The cells appended below must follow the order of these columns.
    Table out;
    out.add_column(QStringLiteral("category"), ColumnKind::Text);
    out.add_column(QStringLiteral("amount"), ColumnKind::Float);
    out.add_column(QStringLiteral("share_percent"), ColumnKind::Float);
    out.add_column(QStringLiteral("transactions"), ColumnKind::Int);
    // Each share is rounded on its own, so the column need not add up to 100: three equal
    // categories give 33.33 each, 99.99 together.
    for (const Total& each : categories)
        out.append_row({Cell(each.name), Cell(each.sum), Cell(total != 0 ? round_half_even(each.sum / total * 100.0, 2) : 0.0),
                        Cell(std::int64_t(each.count))});
    return out;
}

// The range name is put into the sentence exactly as passed.
QString empty_message(const QString& range)
{
    return QStringLiteral("No expense data found for ") + range +
           QStringLiteral(". Try selecting a different date range or add some expenses to see analytics.");
}

} // namespace kestrova::expenses::analytics_texts

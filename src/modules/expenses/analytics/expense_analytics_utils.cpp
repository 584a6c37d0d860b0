/*
 * Condenses expense rows into one set of statistics and words them as short insight lines. The
 * overloads taking a Table read the rows and pass them to the ones taking AnalyticsRows, so a
 * caller that already holds the rows avoids a second reading. The insights accept ready statistics
 * or compute them, and go back to the rows for the weekday and month lines.
 */
#include "modules/expenses/analytics/expense_analytics_utils.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_rows_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace kestrova::expenses {

using analytics::AnalyticsRows;
using analytics::largest_key;

namespace {


// Amount figures use the usable amounts only, while the transaction count includes every row. No
// rows at all give the default statistics.
ExpenseStatistics statistics_of(const AnalyticsRows& rows)
{
    ExpenseStatistics s;
    if (rows.rows == 0)
        return s;
    s.transaction_count = rows.rows;
    std::vector<double> amounts;
    amounts.reserve(size_t(rows.rows));
    for (qsizetype row = 0; row < rows.rows; ++row)
        if (rows.amount_ok(row))
            amounts.push_back(rows.amounts[size_t(row)]);
    for (double v : amounts)
        s.total_expenses += v;
    const double sd = analytics::stddev_of(amounts, 1);
    // A NaN deviation becomes an empty value, so later code tests for presence instead of for NaN.
    s.spending_variance = std::isnan(sd) ? std::nullopt : std::optional<double>(sd * sd);
    if (!amounts.empty()) {
        s.average_expense = s.total_expenses / double(amounts.size());
        const auto [low, high] = std::minmax_element(amounts.begin(), amounts.end());
        s.largest_expense = *high;
        s.smallest_expense = *low;
        // The middle values only: a selection, not a full sort.
        const size_t n = amounts.size();
        const auto middle = amounts.begin() + std::ptrdiff_t(n / 2);
        // This reorders `amounts`, which is why the largest and smallest values are copied out
        // beforehand: the iterators to them would afterwards point at other values.
        std::nth_element(amounts.begin(), middle, amounts.end());
        // For an even count the lower middle value is the largest one left of the middle. With 10,
        // 20, 30 and 40 the middle is 30, the largest before it is 20, and the median is 25.
        s.median_expense = n % 2 ? *middle : (*std::max_element(amounts.begin(), middle) + *middle) / 2;
    }

    if (rows.has_category_column) {
        std::vector<double> by_id(rows.category_names.size(), 0.0);
        std::vector<bool> seen(rows.category_names.size(), false);
        for (qsizetype row = 0; row < rows.rows; ++row) {
            const std::int32_t id = rows.category_ids[size_t(row)];
            if (id < 0)
                continue;
            // Kept apart from the sum, so a category whose amounts are unusable or add up to zero
            // still counts as present.
            seen[size_t(id)] = true;
            by_id[size_t(id)] += rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
        }
        // Adding by number first means one text lookup per category rather than one per row. Ids
        // that share a name are merged here.
        std::map<QString, double> sums;
        for (size_t id = 0; id < by_id.size(); ++id)
            if (seen[id])
                sums[rows.category_names[id]] += by_id[id];
        s.unique_categories = int(sums.size());
        s.top_category = largest_key(sums);
    }
    if (rows.has_date_column) {
        QDate first, last;
        for (const QDate& d : rows.dates) {
            if (!d.isValid())
                continue;
            if (!first.isValid() || d < first)
                first = d;
            if (!last.isValid() || d > last)
                last = d;
        }
        // Both end dates count: from 1 to 31 March is 30 days apart and gives 31. Without a valid
        // date the range is 1, which keeps the daily average defined.
        s.date_range_days = first.isValid() ? first.daysTo(last) + 1 : 1;
        s.daily_average = s.total_expenses / double(std::max<qint64>(s.date_range_days, 1));
    } else {
        s.date_range_days = 1;
        s.daily_average = s.total_expenses;
    }
    if (rows.has_mode_column) {
        std::vector<qsizetype> by_id(rows.mode_names.size(), 0);
        for (qsizetype row = 0; row < rows.rows; ++row)
            if (rows.mode_ids[size_t(row)] >= 0)
                ++by_id[size_t(rows.mode_ids[size_t(row)])];
        std::map<QString, qsizetype> counts;
        for (size_t id = 0; id < by_id.size(); ++id)
            if (by_id[id] > 0)
                counts[rows.mode_names[id]] += by_id[id];
        s.most_frequent_mode = largest_key(counts);
    }
    return s;
}

} // namespace

QString average_basis(qint64 count, const QString& unit, const QString& suffix)
{
    // A count of 12 with the unit "day" reads "Over 12 days" followed by the suffix; only a count
    // of 1 keeps the singular.
    return QStringLiteral("Over %1 %2%3").arg(count).arg(count == 1 ? unit : unit + u's', suffix);
}

ExpenseStatistics calculate_expense_statistics(const Table& data)
{
    return statistics_of(analytics::read_analytics_rows(data));
}

ExpenseStatistics calculate_expense_statistics(const AnalyticsRows& rows)
{
    return statistics_of(rows);
}

QStringList get_expense_insights(const Table& data, const std::optional<ExpenseStatistics>& given)
{
    return get_expense_insights(analytics::read_analytics_rows(data), given);
}

QStringList get_expense_insights(const AnalyticsRows& rows, const std::optional<ExpenseStatistics>& given)
{
    if (rows.rows == 0)
        return {QStringLiteral("No expense data available for analysis.")};
    // Given statistics are used without being compared with the rows, so they should come from the
    // same data; otherwise the weekday and month lines would describe something else.
    const ExpenseStatistics s = given ? *given : statistics_of(rows);
    QStringList out;
    if (s.total_expenses > 0) {
        out << QStringLiteral("💰 Total spending: %1 across %2 transactions").arg(format_money(s.total_expenses, 0)).arg(s.transaction_count)
            << QStringLiteral("📊 Average transaction: %1").arg(format_money(s.average_expense, 0))
            << QStringLiteral("📈 Daily average: %1 (%2)")
                   .arg(format_money(s.daily_average, 0), average_basis(std::max<qint64>(s.date_range_days, 1)).toLower());
    }
    if (s.top_category != QLatin1String("N/A"))
        out << QStringLiteral("🏷️ Top spending category: %1").arg(s.top_category);
    if (rows.has_date_column) {
        // Summed by weekday number and by year and month, named afterwards.
        std::array<double, 7> by_weekday{};
        std::array<bool, 7> weekday_seen{};
        std::map<std::pair<int, int>, double> months;
        std::pair<int, int> last_month{0, 0};
        // Points at the sum of the month last used, so a run of rows in one month needs a single
        // lookup. It stays valid while months are added, because std::map does not move its
        // elements.
        double* last_sum = nullptr;
        for (qsizetype row = 0; row < rows.rows; ++row) {
            const QDate& d = rows.dates[size_t(row)];
            if (!d.isValid())
                continue;
            const double amount = rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
            by_weekday[size_t(d.dayOfWeek() - 1)] += amount;
            weekday_seen[size_t(d.dayOfWeek() - 1)] = true;
            std::pair<int, int> month;
            d.getDate(&month.first, &month.second, nullptr); // one calendar reading for both
            if (!last_sum || month != last_month) {
                last_month = month;
                last_sum = &months[month];
            }
            *last_sum += amount;
        }
        std::map<QString, double> weekdays;
        for (int day = 1; day <= 7; ++day)
            if (weekday_seen[size_t(day - 1)])
                weekdays[analytics::weekday_name(day)] = by_weekday[size_t(day - 1)];
        if (!weekdays.empty())
            out << QStringLiteral("📅 Highest spending day: %1").arg(largest_key(weekdays));
        if (months.size() > 1) {
            // The map is ordered by year and month, so these are the two latest months that have
            // rows; they need not be neighbours in the calendar.
            const double last = std::prev(months.end())->second;
            const double previous = std::prev(months.end(), 2)->second;
            // A previous sum of zero has no percentage change, so the line is left out. Otherwise
            // 1000 followed by 1250 reads as increased by 25.0%.
            if (previous != 0) {
                const double change = (last - previous) / previous * 100;
                out << QStringLiteral("📈 Monthly spending %1 by %2%")
                           .arg(change > 0 ? QStringLiteral("increased") : QStringLiteral("decreased"),
                                format_fixed(std::abs(change), 1));
            }
        }
    }
    if (s.largest_expense > 0)
        out << QStringLiteral("💸 Largest transaction: %1").arg(format_money(s.largest_expense, 0));
    if (s.most_frequent_mode != QLatin1String("N/A"))
        out << QStringLiteral("💳 Most used payment method: %1").arg(s.most_frequent_mode);
    if (s.spending_variance && *s.spending_variance > 0 && s.average_expense > 0) {
        // The root turns the variance back into a deviation. A variance of 90000 with an average
        // of 1000 gives 0.3, which is called consistent; ratios from 0.5 to 1.5 add no line.
        const double cv = std::sqrt(*s.spending_variance) / s.average_expense;
        if (cv < 0.5)
            out << QStringLiteral("📊 Your spending is quite consistent");
        else if (cv > 1.5)
            out << QStringLiteral("📊 Your spending varies significantly");
    }
    return out;
}

} // namespace kestrova::expenses

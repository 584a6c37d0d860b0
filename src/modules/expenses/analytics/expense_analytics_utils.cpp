#include "modules/expenses/analytics/expense_analytics_utils.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_rows_view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kestrova::expenses {

using analytics::AnalyticsRows;
using analytics::largest_key;

namespace {


ExpenseStatistics statistics_of(const AnalyticsRows& rows)
{
    ExpenseStatistics s;
    if (rows.rows == 0)
        return s;
    s.transaction_count = rows.rows;
    std::vector<double> amounts;
    for (qsizetype row = 0; row < rows.rows; ++row)
        if (rows.amount_ok(row))
            amounts.push_back(rows.amounts[size_t(row)]);
    for (double v : amounts)
        s.total_expenses += v;
    if (!amounts.empty()) {
        s.average_expense = s.total_expenses / double(amounts.size());
        std::vector<double> sorted = amounts;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        s.median_expense = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        s.largest_expense = sorted.back();
        s.smallest_expense = sorted.front();
    }
    const double sd = analytics::stddev_of(amounts, 1);
    s.spending_variance = std::isnan(sd) ? std::nullopt : std::optional<double>(sd * sd);

    if (rows.has_category_column) {
        std::set<QString> names;
        std::map<QString, double> sums;
        for (qsizetype row = 0; row < rows.rows; ++row) {
            if (!rows.has_category[size_t(row)])
                continue;
            names.insert(rows.categories[size_t(row)]);
            sums[rows.categories[size_t(row)]] += rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
        }
        s.unique_categories = int(names.size());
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
        s.date_range_days = first.isValid() ? first.daysTo(last) + 1 : 1;
        s.daily_average = s.total_expenses / double(std::max<qint64>(s.date_range_days, 1));
    } else {
        s.date_range_days = 1;
        s.daily_average = s.total_expenses;
    }
    if (rows.has_mode_column) {
        std::map<QString, qsizetype> counts;
        for (qsizetype row = 0; row < rows.rows; ++row)
            if (rows.has_mode[size_t(row)])
                ++counts[rows.modes[size_t(row)]];
        s.most_frequent_mode = largest_key(counts);
    }
    return s;
}

QString rupees(double value)
{
    return format_money(value, 0);
}

} // namespace

ExpenseStatistics calculate_expense_statistics(const Table& data)
{
    return statistics_of(analytics::read_analytics_rows(data));
}

QStringList get_expense_insights(const Table& data, const std::optional<ExpenseStatistics>& given)
{
    const AnalyticsRows rows = analytics::read_analytics_rows(data);
    if (rows.rows == 0)
        return {QStringLiteral("No expense data available for analysis.")};
    const ExpenseStatistics s = given ? *given : statistics_of(rows);
    QStringList out;
    if (s.total_expenses > 0) {
        out << QStringLiteral("💰 Total spending: %1 across %2 transactions").arg(rupees(s.total_expenses)).arg(s.transaction_count)
            << QStringLiteral("📊 Average transaction: %1").arg(rupees(s.average_expense))
            << QStringLiteral("📈 Daily average: %1").arg(rupees(s.daily_average));
    }
    if (s.top_category != QLatin1String("N/A"))
        out << QStringLiteral("🏷️ Top spending category: %1").arg(s.top_category);
    if (rows.has_date_column) {
        std::map<QString, double> weekdays;
        std::map<std::pair<int, int>, double> months;
        for (qsizetype row = 0; row < rows.rows; ++row) {
            const QDate& d = rows.dates[size_t(row)];
            if (!d.isValid())
                continue;
            const double amount = rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
            weekdays[analytics::weekday_name(d.dayOfWeek())] += amount;
            months[{d.year(), d.month()}] += amount;
        }
        if (!weekdays.empty())
            out << QStringLiteral("📅 Highest spending day: %1").arg(largest_key(weekdays));
        if (months.size() > 1) {
            const double last = std::prev(months.end())->second;
            const double previous = std::prev(months.end(), 2)->second;
            if (previous != 0) {
                const double change = (last - previous) / previous * 100;
                out << QStringLiteral("📈 Monthly spending %1 by %2%")
                           .arg(change > 0 ? QStringLiteral("increased") : QStringLiteral("decreased"),
                                format_fixed(std::abs(change), 1));
            }
        }
    }
    if (s.largest_expense > 0)
        out << QStringLiteral("💸 Largest transaction: %1").arg(rupees(s.largest_expense));
    if (s.most_frequent_mode != QLatin1String("N/A"))
        out << QStringLiteral("💳 Most used payment method: %1").arg(s.most_frequent_mode);
    if (s.spending_variance && *s.spending_variance > 0 && s.average_expense > 0) {
        const double cv = std::sqrt(*s.spending_variance) / s.average_expense;
        if (cv < 0.5)
            out << QStringLiteral("📊 Your spending is quite consistent");
        else if (cv > 1.5)
            out << QStringLiteral("📊 Your spending varies significantly");
    }
    return out;
}

} // namespace kestrova::expenses

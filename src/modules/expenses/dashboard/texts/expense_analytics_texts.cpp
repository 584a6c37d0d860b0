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

struct Total {
    QString name;
    double sum = 0;
    qsizetype count = 0;
};

// Sum and row count per key of the valid rows, largest sum first (ties by name).
template <typename KeyOf>
std::vector<Total> totals_by(const analytics::AnalyticsRows& rows, KeyOf key_of)
{
    std::map<QString, Total> by_key;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        if (!rows.amount_ok(row))
            continue;
        const std::optional<QString> key = key_of(row);
        if (!key)
            continue;
        Total& total = by_key[*key];
        total.name = *key;
        total.sum += rows.amounts[size_t(row)];
        ++total.count;
    }
    std::vector<Total> out;
    for (auto& [key, total] : by_key)
        out.push_back(total);
    std::stable_sort(out.begin(), out.end(), [](const Total& a, const Total& b) { return a.sum > b.sum; });
    return out;
}

std::vector<Total> category_totals(const analytics::AnalyticsRows& rows)
{
    return totals_by(rows, [&rows](qsizetype row) -> std::optional<QString> {
        if (!rows.has_category[size_t(row)])
            return std::nullopt;
        return rows.categories[size_t(row)];
    });
}

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

const QStringList& date_range_names()
{
    static const QStringList names = {
        QStringLiteral("Last 7 Days"),  QStringLiteral("Last 30 Days"),  QStringLiteral("Last 90 Days"),
        QStringLiteral("Last 3 Months"), QStringLiteral("Current Month"), QStringLiteral("Last 6 Months"),
        QStringLiteral("All Time"),
    };
    return names;
}

std::optional<QDate> range_start(const QString& range, const QDate& today)
{
    if (range == QStringLiteral("Last 7 Days"))
        return today.addDays(-7);
    if (range == QStringLiteral("Last 30 Days"))
        return today.addDays(-30);
    if (range == QStringLiteral("Last 90 Days") || range == QStringLiteral("Last 3 Months"))
        return today.addDays(-90);
    if (range == QStringLiteral("Current Month"))
        return QDate(today.year(), today.month(), 1);
    if (range == QStringLiteral("Last 6 Months"))
        return today.addDays(-180);
    return std::nullopt;
}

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

QString trend_text(const SpendingTrends& trend)
{
    const double change = trend.change_percent;
    const QString arrow = change > 0 ? QStringLiteral("↑ ") : change < 0 ? QStringLiteral("↓ ") : QStringLiteral("→ ");
    return arrow + format_fixed(std::abs(change), 1) + QStringLiteral("%");
}

CardTexts card_texts(const Table& table, const SpendingTrends& trend)
{
    const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
    double total = 0, largest = 0;
    bool any = false;
    std::set<QDate> dates;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        if (rows.dates[size_t(row)].isValid())
            dates.insert(rows.dates[size_t(row)]);
        if (!rows.amount_ok(row))
            continue;
        const double amount = rows.amounts[size_t(row)];
        total += amount;
        largest = any ? std::max(largest, amount) : amount;
        any = true;
    }
    const std::vector<Total> categories = category_totals(rows);
    CardTexts texts;
    texts.total = whole_rupees(total);
    texts.daily_average = whole_rupees(total / double(std::max<size_t>(1, dates.size())));
    texts.transactions = QString::number(rows.rows);
    texts.top_category = categories.empty() ? QStringLiteral("N/A") : categories.front().name;
    texts.largest = whole_rupees(largest);
    texts.trend = trend_text(trend);
    texts.trend_direction = trend.trend;
    return texts;
}

QString category_summary_text(const Table& table)
{
    try {
        const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
        const std::vector<Total> categories = category_totals(rows);
        double total = 0;
        for (const Total& each : categories)
            total += each.sum;
        QStringList lines{QStringLiteral("📊 Category Analysis Summary:"), QString(),
                          QStringLiteral("🏆 Top Spending Categories:")};
        for (size_t i = 0; i < std::min<size_t>(3, categories.size()); ++i) {
            const double share = total != 0 ? categories[i].sum / total * 100.0 : 0.0;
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
        const QStringList insights = get_expense_insights(table);
        QStringList lines{QStringLiteral("💡 Advanced Insights:"), QString()};
        if (insights.isEmpty())
            lines.append(QStringLiteral("No advanced insights available."));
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
        const ExpenseStatistics stats = calculate_expense_statistics(table);
        const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
        std::vector<double> amounts;
        for (qsizetype row = 0; row < rows.rows; ++row)
            if (rows.amount_ok(row))
                amounts.push_back(rows.amounts[size_t(row)]);
        const double sd = analytics::stddev_of(amounts, 1);
        const SummaryMetrics metrics = ExpenseDataProcessor::calculate_summary_metrics(table);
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
            QStringLiteral("🎯 Most Frequent Category: ") + metrics.most_frequent_category,
        };
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& error) {
        return QStringLiteral("Error generating advanced statistics: ") + error_text(error);
    }
}

QString time_pattern_text(const Table& table)
{
    try {
        const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
        QStringList lines{QStringLiteral("📅 Time Pattern Analysis:"), QString(),
                          QStringLiteral("📊 Spending by Day of Week:")};
        const auto dated = [&rows](auto name_of) {
            return [&rows, name_of](qsizetype row) -> std::optional<QString> {
                const QDate day = rows.dates[size_t(row)];
                if (!day.isValid())
                    return std::nullopt;
                return name_of(day);
            };
        };
        const std::vector<Total> days =
            totals_by(rows, dated([](const QDate& day) { return analytics::weekday_name(day.dayOfWeek()); }));
        for (size_t i = 0; i < std::min<size_t>(3, days.size()); ++i)
            lines.append(QStringLiteral("  • ") + days[i].name + QStringLiteral(": ") + whole_rupees(days[i].sum));
        lines.append(QString());
        const std::vector<Total> months =
            totals_by(rows, dated([](const QDate& day) { return analytics::month_name(day.month()); }));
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
        const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
        const std::vector<Total> categories = category_totals(rows);
        QStringList lines{QStringLiteral("🔍 Correlation Analysis:"), QString(),
                          QStringLiteral("📊 Category Spending Patterns:")};
        for (size_t i = 0; i < std::min<size_t>(5, categories.size()); ++i) {
            const Total& each = categories[i];
            lines.append(QStringLiteral("  • ") + each.name + QStringLiteral(":"));
            lines.append(QStringLiteral("    Total: ") + whole_rupees(each.sum));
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

Table category_table(const Table& table)
{
    const analytics::AnalyticsRows rows = analytics::read_analytics_rows(table);
    const std::vector<Total> categories = category_totals(rows);
    double total = 0;
    for (const Total& each : categories)
        total += each.sum;
    Table out;
    out.add_column(QStringLiteral("category"), ColumnKind::Text);
    out.add_column(QStringLiteral("amount"), ColumnKind::Float);
    out.add_column(QStringLiteral("share_percent"), ColumnKind::Float);
    out.add_column(QStringLiteral("transactions"), ColumnKind::Int);
    for (const Total& each : categories)
        out.append_row({Cell(each.name), Cell(each.sum), Cell(total != 0 ? round_half_even(each.sum / total * 100.0, 2) : 0.0),
                        Cell(std::int64_t(each.count))});
    return out;
}

QString empty_message(const QString& range)
{
    return QStringLiteral("No expense data found for ") + range +
           QStringLiteral(". Try selecting a different date range or add some expenses to see analytics.");
}

} // namespace kestrova::expenses::analytics_texts

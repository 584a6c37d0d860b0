#pragma once

#include "core/table/table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova::expenses {

namespace analytics {
struct AnalyticsRows;
}

// Summary figures of a table of transactions (its spending rows only).
struct ExpenseStatistics {
    double total_expenses = 0;
    double average_expense = 0;
    double median_expense = 0;
    qsizetype transaction_count = 0;
    int unique_categories = 0;
    qint64 date_range_days = 0;
    double daily_average = 0;
    double largest_expense = 0;
    double smallest_expense = 0;
    std::optional<double> spending_variance = 0.0; // none for a single row
    QString top_category = QStringLiteral("N/A");
    QString most_frequent_mode = QStringLiteral("N/A");
};

// What an average divides by, for its card: "Over 1 Day", "Over 7 Days", then `suffix`.
QString average_basis(qint64 count, const QString& unit = QStringLiteral("Day"), const QString& suffix = {});

ExpenseStatistics calculate_expense_statistics(const Table& data);
// The same over spending rows already read (see read_analytics_rows).
ExpenseStatistics calculate_expense_statistics(const analytics::AnalyticsRows& rows);

// Short sentences about the figures; computes them when none are given.
QStringList get_expense_insights(const Table& data, const std::optional<ExpenseStatistics>& statistics = std::nullopt);
QStringList get_expense_insights(const analytics::AnalyticsRows& rows,
                                 const std::optional<ExpenseStatistics>& statistics = std::nullopt);

} // namespace kestrova::expenses

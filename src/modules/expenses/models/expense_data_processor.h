#pragma once

#include "core/table/table.h"

#include <QString>

namespace kestrova::expenses {

struct SummaryMetrics {
    double total_amount = 0.0;
    qsizetype transaction_count = 0;
    double avg_amount = 0.0;
    double max_amount = 0.0;
    double min_amount = 0.0;
    int categories_count = 0;
    QString most_expensive_category = QStringLiteral("N/A");
    QString most_frequent_category = QStringLiteral("N/A");
};

struct SpendingTrends {
    QString trend = QStringLiteral("neutral");
    double change_percent = 0.0;
    double current_period = 0.0;
    double previous_period = 0.0;
};

// The key figures of an expense table. Both sum whatever rows they are given:
// callers that show spending pass only the expense rows (see expense_rows).
namespace ExpenseDataProcessor {
SummaryMetrics calculate_summary_metrics(const Table& data);
SpendingTrends get_spending_trends(const Table& data, int days = 30);
}

// The rows of a table whose type is "Expense" or "Debit" (every row when the table has no type column).
Table expense_rows(const Table& table);

} // namespace kestrova::expenses

#pragma once

#include <QMap>
#include <QString>

namespace kestrova::expenses {

// The figures of the statistics panel; all zero when there is nothing real to count.
struct ExpenseSummary {
    double total_income = 0.0;
    int income_count = 0;
    double total_expense = 0.0;
    int expense_count = 0;
    int total_transactions = 0;
    double total_amount = 0.0;
    double average_amount = 0.0;
    int categories_count = 0;
    double this_month_amount = 0.0;
    double this_week_amount = 0.0;
    QMap<QString, double> category_breakdown;
    int total_expenses = 0;
};

// Type groups as the summaries count them (lower-cased comparison).
bool is_income_type(const QString& type);  // income, credit, earning
bool is_expense_type(const QString& type); // expense, debit, spending

} // namespace kestrova::expenses

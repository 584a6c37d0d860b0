#pragma once

// Expense analytics: statistics, insights and the rows read once per refresh. Uses the expense models only.

#include "core/table/table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kestrova::expenses {

struct SpendingPattern {
    QString pattern_type;
    QString description;
    double frequency = 0;
    std::pair<double, double> amount_range{0, 0};
    QStringList categories;
    double confidence = 0;
    QString recommendation;
};

struct BudgetComparison {
    QString category;
    double budget_amount = 0;
    double actual_amount = 0;
    double variance = 0;
    double variance_percent = 0;
    QString status;
    QString trend;
    QString recommendation;
};

struct OptimizationSuggestion {
    QString category;
    QString suggestion_type;
    QString description;
    double potential_savings = 0;
    QString difficulty;
    int priority = 0;
    QStringList action_items;
};

// Category name to budget amount, in the order the budget lists them.
using Budget = std::vector<std::pair<QString, double>>;

// The budget to compare spending with, under the user's own category names
// (`spent_categories`, as the expense rows spell them): first every planned
// amount above zero of the user's budget categories (matched to a spent
// category ignoring case and outer spaces), then each fixed amount for a
// category the user has planned nothing for. A fixed name stands for the
// user's category that equals it or starts with it as a word ("Food" for
// "Food & Dining", "Bills" for "Bills & Utilities").
Budget comparison_budget(const Budget& planned, const Budget& fixed, const QStringList& spent_categories);
// The same from the tables: the categories of `expenses` and the `name` and
// `planned_amount` columns of the user's budget categories.
Budget comparison_budget(const Table& expenses, const Table& budget_categories, const Budget& fixed);

struct ComprehensiveAnalysis {
    std::vector<SpendingPattern> spending_patterns;
    std::vector<BudgetComparison> budget_comparisons;
    std::vector<OptimizationSuggestion> optimization_suggestions;
};

// Patterns, budget comparison and savings suggestions over a table of
// transactions. Only its spending rows are read (every row without a type
// column). Keeps no state between calls.
class AdvancedExpenseAnalytics {
public:
    AdvancedExpenseAnalytics() = default;

    std::vector<SpendingPattern> analyze_spending_patterns(const Table& data) const;
    std::vector<BudgetComparison> compare_with_budget(const Table& data, const Budget& budget) const;
    std::vector<OptimizationSuggestion> generate_optimization_suggestions(
        const Table& data, const std::optional<std::vector<SpendingPattern>>& patterns = std::nullopt) const;
    ComprehensiveAnalysis get_comprehensive_analysis(const Table& data, const std::optional<Budget>& budget = std::nullopt) const;
};

} // namespace kestrova::expenses

#pragma once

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

#pragma once

#include "core/store/data_manager.h"
#include "core/table/table.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace kestrova::budget {

const QStringList& category_types();       // "Income", "Expense", "Savings", "Investment"
const QStringList& budget_category_columns(); // the thirteen columns of budget_categories.csv
const QStringList& budget_plan_columns();     // budget_plans.csv

// An id read from a raw cell: whole-number texts (a sign allowed) and whole
// numbers are ids; blank, "nan", 0, fractions and other kinds are not.
std::optional<std::int64_t> budget_id_value(const Cell& cell);
std::optional<std::int64_t> budget_id_value(const QVariant& value);

struct BudgetCategory {
    std::optional<std::int64_t> id;
    QString name;
    QString category_type = QStringLiteral("Expense");
    double planned_amount = 0.0;
    double actual_amount = 0.0;
    QString description;
    bool is_essential = true;
    QString parent_category;

    double variance() const { return actual_amount - planned_amount; }
    double variance_percentage() const { return planned_amount != 0 ? variance() / planned_amount * 100.0 : 0.0; }
    double remaining_budget() const { return planned_amount - actual_amount; }
    double utilization_percentage() const
    {
        return planned_amount != 0 ? actual_amount / planned_amount * 100.0 : 0.0;
    }
    bool is_over_budget() const { return actual_amount > planned_amount; }

    QStringList validate() const;
    // The eight fields then the five derived values; `id` as given.
    RowData to_row(const QVariant& id) const;
    // Nothing when the row holds a column the category does not know.
    static std::optional<BudgetCategory> from_row(const Table& table, qsizetype row);
};

} // namespace kestrova::budget

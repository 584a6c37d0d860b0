/*
 * Turns budget categories into table rows and back, and holds the column names both directions
 * share. Reading is lenient about cell values but strict about column names: an odd amount becomes
 * zero, while an unknown column refuses the row. Ids go through one set of rules whether they come
 * from a table cell or a QVariant, with zero meaning no id. Validation is a separate step that
 * from_row does not run, so a category that was read without trouble can still fail it.
 */
#include "modules/budget/models/budget_category.h"

#include <cmath>

namespace kestrova::budget {

const QStringList& category_types()
{
    static const QStringList types = {QStringLiteral("Income"), QStringLiteral("Expense"), QStringLiteral("Savings"),
                                      QStringLiteral("Investment")};
    return types;
}

// from_row accepts only these names and to_row writes each of them, so a new column must be added
// here and in to_row together. The last five are derived values that are written but not read
// back.
const QStringList& budget_category_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),          QStringLiteral("name"),           QStringLiteral("category_type"),
        QStringLiteral("planned_amount"), QStringLiteral("actual_amount"), QStringLiteral("description"),
        QStringLiteral("is_essential"), QStringLiteral("parent_category"), QStringLiteral("variance"),
        QStringLiteral("variance_percentage"), QStringLiteral("remaining_budget"),
        QStringLiteral("utilization_percentage"), QStringLiteral("is_over_budget")};
    return columns;
}

const QStringList& budget_plan_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("budget_type"), QStringLiteral("period_start"),
        QStringLiteral("period_end"), QStringLiteral("total_income_planned"), QStringLiteral("total_income_actual"),
        QStringLiteral("total_expenses_planned"), QStringLiteral("total_expenses_actual"),
        QStringLiteral("total_savings_planned"), QStringLiteral("total_savings_actual"), QStringLiteral("notes"),
        QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("net_income_planned"),
        QStringLiteral("net_income_actual"), QStringLiteral("savings_rate_planned"),
        QStringLiteral("savings_rate_actual"), QStringLiteral("expense_ratio_planned"),
        QStringLiteral("expense_ratio_actual"), QStringLiteral("is_on_track"), QStringLiteral("budget_health_score")};
    return columns;
}

namespace {

// Reads an id kept as text. " 42 " gives 42, while blank text, "nan" in any case, "0", "12.0" and
// numbers too large for 64 bits all give no id.
std::optional<std::int64_t> whole_text(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.compare(u"nan", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value == 0)
        return std::nullopt;
    return value;
}

// 7.0 gives 7 and 7.5 gives nothing. The 9.0e15 limit lies just under 2^53, up to which a double
// holds every whole number exactly, so a larger value might already have been rounded to another
// id.
std::optional<std::int64_t> whole_number(double value)
{
    // A gap turns a column of ids into decimals; whole values are still ids.
    if (!std::isfinite(value) || value == 0 || std::trunc(value) != value || std::fabs(value) > 9.0e15)
        return std::nullopt;
    return std::int64_t(value);
}

} // namespace

// Kinds other than whole number, decimal and text, such as a Bool cell, give no id.
std::optional<std::int64_t> budget_id_value(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Int: return cell.int_value() != 0 ? std::optional(cell.int_value()) : std::nullopt;
    case CellKind::Float: return whole_number(cell.float_value());
    case CellKind::Text: return whole_text(cell.text_value());
    default: return std::nullopt;
    }
}

// Follows the same rules as the Cell overload, so an id compares equal whichever way it arrived.
// Types not listed in the switch give no id.
std::optional<std::int64_t> budget_id_value(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString: return whole_text(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong() != 0 ? std::optional(value.toLongLong()) : std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float: return whole_number(value.toDouble());
    default: return std::nullopt;
    }
}

// Collects every problem instead of stopping at the first, and an empty list means the category
// passed. The type must match exactly, so "expense" is refused where "Expense" passes. Zero
// amounts are accepted.
QStringList BudgetCategory::validate() const
{
    QStringList messages;
    if (name.trimmed().isEmpty())
        messages.append(QStringLiteral("Category name is required"));
    if (!category_types().contains(category_type))
        messages.append(QStringLiteral("Invalid category type: ") + category_type);
    if (planned_amount < 0)
        messages.append(QStringLiteral("Planned amount cannot be negative"));
    if (actual_amount < 0)
        messages.append(QStringLiteral("Actual amount cannot be negative"));
    return messages;
}

// The id written is the caller's row_id; the category's own id member is not used. The derived
// columns are worked out at this moment, so a row goes stale if the amounts change afterwards.
RowData BudgetCategory::to_row(const QVariant& row_id) const
{
    return {{QStringLiteral("id"), row_id},
            {QStringLiteral("name"), QVariant(name)},
            {QStringLiteral("category_type"), QVariant(category_type)},
            {QStringLiteral("planned_amount"), QVariant(planned_amount)},
            {QStringLiteral("actual_amount"), QVariant(actual_amount)},
            {QStringLiteral("description"), QVariant(description)},
            {QStringLiteral("is_essential"), QVariant(is_essential)},
            {QStringLiteral("parent_category"), QVariant(parent_category)},
            {QStringLiteral("variance"), QVariant(variance())},
            {QStringLiteral("variance_percentage"), QVariant(variance_percentage())},
            {QStringLiteral("remaining_budget"), QVariant(remaining_budget())},
            {QStringLiteral("utilization_percentage"), QVariant(utilization_percentage())},
            {QStringLiteral("is_over_budget"), QVariant(is_over_budget())}};
}

std::optional<BudgetCategory> BudgetCategory::from_row(const Table& table, qsizetype row)
{
    // One unknown column gives no result for any row of the table, however good the row itself is.
    // This check does not notice columns that are absent.
    for (const QString& column : table.columns()) {
        if (!budget_category_columns().contains(column))
            return std::nullopt;
    }
    // A missing cell becomes an empty string here, so no display text for a gap can end up in a
    // name or description.
    auto text = [&](const QString& column) {
        const Cell cell = table.cell(row, column);
        return cell.is_missing() ? QString() : cell.to_display_text();
    };
    // Cells without a number, and NaN or infinite ones, count as 0.0, which keeps them out of the
    // derived figures.
    auto number = [&](const QString& column) {
        const auto value = table.cell(row, column).to_double();
        return value && std::isfinite(*value) ? *value : 0.0;
    };
    BudgetCategory category;
    category.id = budget_id_value(table.cell(row, QStringLiteral("id")));
    category.name = text(QStringLiteral("name"));
    category.category_type = text(QStringLiteral("category_type"));
    // Only an empty type falls back to Expense. Other unknown text is kept as it stands, and
    // validate() reports it.
    if (category.category_type.isEmpty())
        category.category_type = QStringLiteral("Expense");
    category.planned_amount = number(QStringLiteral("planned_amount"));
    category.actual_amount = number(QStringLiteral("actual_amount"));
    category.description = text(QStringLiteral("description"));
    // The flag may arrive as a Bool, as text or as a number. Text counts as true only when it
    // reads "true" in any case, so the text "1" is false while the number 1 is true. A cell of
    // another kind leaves the member's default.
    const Cell essential = table.cell(row, QStringLiteral("is_essential"));
    if (essential.kind() == CellKind::Bool)
        category.is_essential = essential.bool_value();
    else if (essential.kind() == CellKind::Text)
        category.is_essential = essential.text_value().trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
    else if (essential.is_number())
        category.is_essential = essential.to_double().value_or(0) != 0;
    category.parent_category = text(QStringLiteral("parent_category"));
    return category;
}

} // namespace kestrova::budget

/*
 * Guards the changes to the stored budget categories and works out how far a month's income covers
 * the planned amounts. Creating the model already runs an id repair, which may rewrite the file.
 * Adding and updating pass through field validation, then the id checks, then the store, and a
 * refusal goes through report(). The planning functions keep no state: month_achievement calls
 * pour_income for the amounts and achievement_status for the label.
 */
#include "modules/budget/models/budget_data_model.h"

#include "core/base/number_format.h"
#include "core/base/paise.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <numeric>

namespace kestrova::budget {

Q_LOGGING_CATEGORY(lcBudgetModel, "src.modules.budget.models.budget_data_model.BudgetDataModel")

namespace {

const QString kModule = QStringLiteral("budget");
const QString kFile = QStringLiteral("budget_categories.csv");

// Gives a missing id a visible word, so that the error message does not end in nothing.
QString id_text(const QVariant& id)
{
    return id.isValid() && !id.isNull() ? id.toString() : QStringLiteral("None");
}

} // namespace

// The repair runs in the body because it needs id_manager_ to be built.
BudgetDataModel::BudgetDataModel(DataManager* data_manager) : data_manager_(data_manager), id_manager_(data_manager)
{
    startup_repair();
}

// The class is not a QObject and has no signals, so it raises the store's own one.
void BudgetDataModel::report(const QString& message)
{
    qCWarning(lcBudgetModel).noquote() << message;
    emit data_manager_->error_occurred(message);
}

// Gaps are only logged here, while run_page_id_repair closes them. An exception ends in the log,
// so a failed repair does not stop the model from being created.
void BudgetDataModel::startup_repair()
{
    try {
        // Taken once, before any repair; the gaps and duplicates tested below are those of the
        // file as it was found.
        const IdStatistics stats = id_manager_.get_id_statistics();
        if (stats.invalid_ids > 0)
            qCInfo(lcBudgetModel).noquote() << id_manager_.assign_missing_ids().message;
        if (!stats.id_gaps.empty())
            qCInfo(lcBudgetModel).noquote() << QStringLiteral("ID gaps found: %1 missing").arg(stats.id_gaps.size());
        // Comes after the assignment and reads the file again, so rows that have just received an
        // id are renumbered with the rest.
        if (!stats.duplicate_ids.empty())
            qCInfo(lcBudgetModel).noquote() << id_manager_.compact_id_sequence().message;
    } catch (const std::exception& error) {
        qCCritical(lcBudgetModel).noquote() << QStringLiteral("Error during ID repair: ")
                                                   + QString::fromUtf8(error.what());
    }
}

Table BudgetDataModel::get_all_budget_categories()
{
    return data_manager_->read_csv(kModule, kFile, budget_category_columns());
}

// The fields are checked first, so a category with bad values costs no id lookup.
bool BudgetDataModel::add_budget_category(const BudgetCategory& category)
{
    if (const QStringList messages = category.validate(); !messages.isEmpty()) {
        report(QStringLiteral("Validation errors: ") + messages.join(QStringLiteral(", ")));
        return false;
    }
    // No id is passed on as an invalid QVariant, which makes ensure_category_has_valid_id pick the
    // next number.
    const QVariant given = category.id ? QVariant(qlonglong(*category.id)) : QVariant();
    const RowData row = id_manager_.ensure_category_has_valid_id(category.to_row(given));
    // Still needed after the line above, since an id given by the caller is kept there even if
    // another category holds it.
    if (const auto [ok, message] = id_manager_.validate_category_for_database(row); !ok) {
        report(QStringLiteral("Category validation failed: ") + message);
        return false;
    }
    const bool ok = data_manager_->append_row(kModule, kFile, row, budget_category_columns());
    if (ok)
        qCInfo(lcBudgetModel).noquote() << QStringLiteral("✅ Added budget category '%1' with ID %2")
                                               .arg(category.name, row.first().second.toString());
    return ok;
}

// The id argument decides which row is changed; category.id is not used. It is turned into a
// number first, so the text "7" and the number 7 address the same row.
bool BudgetDataModel::update_budget_category(const QVariant& category_id, const BudgetCategory& category)
{
    const auto id = budget_id_value(category_id);
    if (!id) {
        report(QStringLiteral("Invalid category ID for update: ") + id_text(category_id));
        return false;
    }
    if (const QStringList messages = category.validate(); !messages.isEmpty()) {
        report(QStringLiteral("Validation errors: ") + messages.join(QStringLiteral(", ")));
        return false;
    }
    const RowData row = category.to_row(QVariant(qlonglong(*id)));
    if (const auto [ok, message] = id_manager_.validate_category_for_database(row); !ok) {
        report(QStringLiteral("Category validation failed: ") + message);
        return false;
    }
    return data_manager_->update_row(kModule, kFile, QVariant(qlonglong(*id)), row);
}

bool BudgetDataModel::delete_budget_category(const QVariant& category_id)
{
    const auto id = budget_id_value(category_id);
    if (!id) {
        report(QStringLiteral("Invalid category ID for deletion: ") + id_text(category_id));
        return false;
    }
    // The presence check lets an unknown id be reported by number before the store is asked to
    // delete anything.
    const Table table = get_all_budget_categories();
    const int column = table.column_index(QStringLiteral("id"));
    bool present = false;
    // Compares parsed ids rather than raw cells, and stops at the first match.
    for (qsizetype row = 0; row < table.row_count() && !present; ++row)
        present = budget_id_value(table.cell(row, column)) == id;
    if (!present) {
        report(QStringLiteral("Category with ID %1 not found for deletion").arg(*id));
        return false;
    }
    return data_manager_->delete_row(kModule, kFile, QVariant(qlonglong(*id)));
}

// Cells 2, blank, 2 show the whole path: the blank gets 3, then the missing 1 and the repeated 2
// cause a renumbering to 1, 2, 3. The outcome is one id assigned and compacted true.
PageRepairOutcome run_page_id_repair(BudgetDataModel& model)
{
    PageRepairOutcome outcome;
    const IdStatistics stats = model.get_id_statistics();
    if (stats.invalid_ids > 0) {
        const IdRepairResult assigned = model.assign_missing_ids();
        if (assigned.success)
            outcome.ids_assigned = assigned.ids_assigned;
    }
    // The figures from before the assignment still serve, because new ids run on from the maximum
    // and add neither a gap nor a repeat.
    if (!stats.id_gaps.empty() || !stats.duplicate_ids.empty())
        outcome.compacted = model.compact_id_sequence().success;
    return outcome;
}

// An income of 500 for plans 300, 100, 200 fills 100 and 200 first and leaves 200 for the plan of
// 300, so the result is 200, 100, 200.
std::vector<double> pour_income(double income, const std::vector<double>& planned)
{
    // In whole paise: an income equal to the plans funds every one of them in full.
    std::vector<size_t> order(planned.size());
    // Positions are sorted instead of amounts, so each result can go back to its place in the
    // caller's order. The sort is stable: equal plans are funded in the order given.
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return planned[a] < planned[b]; });
    std::vector<double> funded(planned.size(), 0.0);
    const Paise available = to_paise(income);
    Paise before = 0;
    for (size_t index : order) {
        const Paise plan = to_paise(planned[index]);
        const Paise with = before + plan;
        if (available >= with)
            funded[index] = from_paise(plan);
        else if (available > before)
            funded[index] = from_paise(available - before);
        // Grows by the full plan even when it was only partly funded. Once the sum reaches the
        // income, later plans above zero fail both tests and keep 0.0.
        before = with;
    }
    return funded;
}

// Tested from the top down with inclusive bounds: 80 is Good, 79.9 is Fair.
QString achievement_status(double percentage)
{
    if (percentage >= 100)
        return QStringLiteral("🏆 Excellent");
    if (percentage >= 80)
        return QStringLiteral("✅ Good");
    if (percentage >= 60)
        return QStringLiteral("⚠️ Fair");
    return QStringLiteral("❌ Needs Improvement");
}

// With an income of 500 and Rent 300, Food 100, Travel 200, two categories are achieved, Food is
// the best one as the smallest plan filled, and 500 of 600 gives 83.3 percent, which is Good.
MonthAchievement month_achievement(double income, const std::vector<std::pair<QString, double>>& cards)
{
    MonthAchievement result;
    std::vector<double> planned;
    for (const auto& card : cards)
        planned.push_back(card.second);
    const std::vector<double> funded = pour_income(income, planned);
    std::vector<size_t> order(cards.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The same order as in pour_income, so the loop meets the categories as they were funded.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return planned[a] < planned[b]; });
    QString first_full;
    QString partial;
    for (size_t index : order) {
        // Compared in paise, so a rounding trace in the doubles cannot make a full category look
        // partial. A plan of 0 counts as achieved even without income.
        if (to_paise(funded[index]) >= to_paise(planned[index])) {
            ++result.categories_achieved;
            if (first_full.isEmpty())
                first_full = cards[index].first;
        } else if (funded[index] > 0 && partial.isEmpty()) {
            partial = cards[index].first + QStringLiteral(" (")
                      + format_fixed(percent_of(to_paise(funded[index]), to_paise(planned[index])), 1)
                      + QStringLiteral("%)");
        }
    }
    // A full category goes before a partial one, such as "Rent (66.7%)" for 200 of 300; with
    // neither, the default "None" stays.
    if (!first_full.isEmpty())
        result.best_category = first_full;
    else if (!partial.isEmpty())
        result.best_category = partial;
    // Each plan is rounded to paise before it is added, as in pour_income, so both work with the
    // same total.
    Paise total = 0;
    for (double plan : planned)
        total += to_paise(plan);
    // Capped, so an income of 900 for plans of 600 shows 100 and not 150.
    result.achievement_percentage = std::min(100.0, percent_of(to_paise(income), total));
    result.status = achievement_status(result.achievement_percentage);
    return result;
}

} // namespace kestrova::budget

#pragma once

// Budget models: categories with their ids and the month's plan. Link only the core.

#include "modules/budget/models/budget_category.h"
#include "modules/budget/models/budget_category_id_manager.h"

#include <cstdint>

namespace kestrova::budget {

// The budget categories of budget_categories.csv, read and written through the store.
class BudgetDataModel {
public:
    // Runs the start-up id repair.
    explicit BudgetDataModel(DataManager* data_manager);

    DataManager* data_manager() const { return data_manager_; }
    BudgetCategoryIDManager& id_manager() { return id_manager_; }

    Table get_all_budget_categories();
    bool add_budget_category(const BudgetCategory& category);
    bool update_budget_category(const QVariant& category_id, const BudgetCategory& category);
    bool delete_budget_category(const QVariant& category_id);

    IdStatistics get_id_statistics() { return id_manager_.get_id_statistics(); }
    IdRepairResult assign_missing_ids() { return id_manager_.assign_missing_ids(); }
    IdRepairResult compact_id_sequence() { return id_manager_.compact_id_sequence(); }

private:
    void startup_repair();
    void report(const QString& message);

    DataManager* data_manager_;
    BudgetCategoryIDManager id_manager_;
};

// The page's repair: missing ids assigned (the count, for the user's note),
// then any gap or repeat renumbered 1 to n in file order.
struct PageRepairOutcome {
    qsizetype ids_assigned = 0;
    bool compacted = false;
};
PageRepairOutcome run_page_id_repair(BudgetDataModel& model);

// Income poured into categories from the smallest planned amount up:
// the amount each receives, in the order given.
std::vector<double> pour_income(double income, const std::vector<double>& planned);

struct MonthAchievement {
    int categories_achieved = 0;
    QString best_category = QStringLiteral("None");
    double achievement_percentage = 0.0;
    QString status;
};
// Cards as (name, planned) in card order.
MonthAchievement month_achievement(double income, const std::vector<std::pair<QString, double>>& cards);
QString achievement_status(double percentage);

} // namespace kestrova::budget

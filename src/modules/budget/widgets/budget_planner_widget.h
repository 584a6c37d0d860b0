/*
 * Declares the page that owns the budget model and shares it with the categories tab. The tabs,
 * labels and table are plain pointers to widgets placed under this one, so Qt's parent ownership
 * deletes them.
 */
#pragma once

#include "modules/budget/models/budget_data_model.h"

#include "core/config/app_config.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QTabWidget;
class QTableWidget;

namespace kestrova::budget {

class SimplifiedBudgetWidget;

// The budget page: the categories tab and twelve months of achievement history.
class BudgetPlannerWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BudgetPlannerWidget)
public:
    BudgetPlannerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    ~BudgetPlannerWidget() override;

    SimplifiedBudgetWidget* simplified_budget_widget() const { return simplified_; }
    QTableWidget* history_table() const { return history_table_; }
    QString summary_card_text(int index) const;

public slots:
    void refresh_data();
    void refresh_history();

private:
    QWidget* build_history_tab();

    DataManager* data_manager_;
    AppConfig config_;
    // Created in the initialiser list, before the body builds the tab that needs it.
    std::unique_ptr<BudgetDataModel> budget_model_;
    QTabWidget* tabs_ = nullptr;
    SimplifiedBudgetWidget* simplified_ = nullptr;
    // Null until build_history_tab fills them, in the order of its card designs.
    std::array<QLabel*, 4> summary_values_{};
    QTableWidget* history_table_ = nullptr;
};

} // namespace kestrova::budget

namespace kestrova {
using budget::BudgetPlannerWidget;
}

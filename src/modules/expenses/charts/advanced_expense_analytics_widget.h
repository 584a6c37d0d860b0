#pragma once

#include "modules/expenses/analytics/advanced_expense_analytics.h"

#include <QWidget>

class QGroupBox;
class QVBoxLayout;

namespace kestrova::expenses {

// The patterns, budget comparisons and suggestions of the analytics engine as
// cards in three boxes; its colours are the same in every theme.
class AdvancedExpenseAnalyticsWidget : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedExpenseAnalyticsWidget(QWidget* parent = nullptr);

    void update_analysis(const Table& data, const std::optional<Budget>& budget = std::nullopt);

    QGroupBox* patterns_group = nullptr;
    QGroupBox* budget_group = nullptr;
    QGroupBox* suggestions_group = nullptr;

private:
    AdvancedExpenseAnalytics engine_;
};

} // namespace kestrova::expenses

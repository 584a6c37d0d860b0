#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QWidget>

namespace kestrova::investments {

class LoanChartWidget;
struct UserPrompts;

// Four static charts of the loan's schedule, or their text summaries when
// static charts are not available. Filled once: what the terms imply.
class LoanVisualizationView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanVisualizationView)
public:
    LoanVisualizationView(const LoanDetails& loan, const UserPrompts& prompts, QWidget* parent = nullptr);

    void load_visualization_data();

    LoanChartWidget *pie_chart = nullptr, *line_chart = nullptr, *balance_chart = nullptr, *bar_chart = nullptr;

private:
    QWidget* create_chart_section(const QString& title, LoanChartWidget*& chart);

    LoanDetails loan_;
    const UserPrompts& prompts_;
};

} // namespace kestrova::investments

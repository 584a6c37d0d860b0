#pragma once

#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QDialog>

#include <optional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kestrova::investments {

// Projects an LIC policy's maturity value under an annual bonus rate the
// user varies, and shows how its sum assured divides. Works on a copy of the
// policy: nothing it shows is written back.
class LICBenefitCalculatorDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LICBenefitCalculatorDialog)
public:
    // Throws std::invalid_argument "Policy data is required" without a policy.
    LICBenefitCalculatorDialog(const LICPolicy* policy, UserPrompts prompts, QWidget* parent = nullptr);

    std::optional<double> calculate_years_remaining() const;
    void calculate_benefits();
    void set_bonus_rate(double rate);
    void load_sum_assured_breakdown();

    QTabWidget* tabs = nullptr;
    QDoubleSpinBox* rate_spin = nullptr;
    QList<QPushButton*> preset_buttons;
    QPushButton *recalculate_btn = nullptr, *close_btn = nullptr;
    QLabel *holder_value = nullptr, *number_value = nullptr, *plan_value = nullptr, *type_value = nullptr,
           *sum_assured_value = nullptr, *bonus_value = nullptr, *surrender_value = nullptr, *start_value = nullptr,
           *maturity_value = nullptr, *years_value = nullptr;
    QLabel *guaranteed_value = nullptr, *accumulated_value = nullptr, *future_bonus_value = nullptr,
           *total_value = nullptr;
    QTableWidget *simulation_table = nullptr, *breakdown_table = nullptr;
    QLabel *breakdown_total_value = nullptr, *chart_label = nullptr, *legend_label = nullptr;

private:
    QWidget* build_analysis_tab();
    QWidget* build_breakdown_tab();
    void fill_summary();
    void fill_simulation(double sum_assured, double bonus, double rate, std::optional<double> years);

    LICPolicy policy_;
    UserPrompts prompts_;
};

} // namespace kestrova::investments

#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrova::investments {

class InvestmentCSVManager;
class LoanAmortizationView;
class LoanVisualizationView;
struct UserPrompts;

// One loan's payments: the list, its statistics, and hand-made or generated records.
class LoanPaymentHistoryDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanPaymentHistoryDialog)
public:
    LoanPaymentHistoryDialog(const LoanDetails& loan, InvestmentCSVManager& store, const UserPrompts& prompts,
                             QWidget* parent = nullptr);

    void load_payment_history();
    void refresh_payment_table();
    void update_statistics();
    double calculate_current_balance() const;
    void on_payment_selected();
    void add_payment();
    void edit_payment();
    void delete_payment();
    bool save_payment_history();
    // Saves the loan's payments as `changed` and keeps them when the save reached the disk;
    // a refused save (announced by the store) leaves the list as it was.
    bool commit_payments(std::vector<LoanPayment> changed);
    void generate_payment_history();

    const std::vector<LoanPayment>& payments() const { return payments_; }

    QTableWidget* payment_table = nullptr;
    QPushButton *add_btn = nullptr, *edit_btn = nullptr, *delete_btn = nullptr, *generate_btn = nullptr,
                *refresh_btn = nullptr;
    QLabel *total_paid_label = nullptr, *count_label = nullptr, *balance_label = nullptr;
    LoanAmortizationView* amortization_view = nullptr;
    LoanVisualizationView* visualization_view = nullptr;
    QLabel *summary_total = nullptr, *summary_principal = nullptr, *summary_interest = nullptr,
           *summary_count = nullptr, *summary_average = nullptr;

private:
    QWidget* build_history_tab();
    QWidget* build_summary_tab();
    LoanPayment* selected_payment();
    // The entry dialog's payment once it passed the record check.
    std::optional<LoanPayment> enter_payment(const LoanPayment* existing);

    LoanDetails loan_;
    InvestmentCSVManager& store_;
    const UserPrompts& prompts_;
    std::vector<LoanPayment> payments_;
};

} // namespace kestrova::investments

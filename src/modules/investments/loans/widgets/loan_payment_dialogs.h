/*
 * Declares the dialogs for entering one payment and for choosing how far to generate payments. Run
 * either one first and read its result, through get_payment or get_generation_params, after it is
 * accepted.
 */
#pragma once

#include "modules/investments/loans/models/loan_payments.h"
#include "modules/investments/common/models/portfolio_records.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kestrova::investments {

struct UserPrompts;

// Enters or edits one payment of a loan.
class LoanPaymentEntryDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanPaymentEntryDialog)
public:
    // `others`: the loan's payments, for the balance before this one.
    LoanPaymentEntryDialog(const LoanPayment* payment, const LoanDetails& loan, std::vector<LoanPayment> others,
                           const UserPrompts& prompts, QWidget* parent = nullptr);

    // These three are linked through coupling_: a handler that sets fields raises it so the
    // signals it causes are ignored.
    void auto_calculate_amounts();
    void on_total_payment_changed();
    void on_amounts_changed();
    LoanPayment get_payment() const;
    QStringList validate_data() const;

    QDateEdit* date_edit = nullptr;
    QDoubleSpinBox *total_spin = nullptr, *principal_spin = nullptr, *interest_spin = nullptr,
                   *balance_spin = nullptr;
    QComboBox* method_combo = nullptr;
    QTextEdit* notes_edit = nullptr;

private:
    void on_save();

    LoanPayment payment_;
    LoanDetails loan_;
    // A copy taken at construction; it may include the payment being edited.
    std::vector<LoanPayment> others_;
    const UserPrompts& prompts_;
    // True only while code, not the user, is changing the amount fields.
    bool coupling_ = false;
};

// Picks the month up to which payments are generated, with a preview.
class PaymentGenerationDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentGenerationDialog)
public:
    PaymentGenerationDialog(const LoanDetails& loan, std::vector<LoanPayment> payments, QWidget* parent = nullptr);

    void calculate_preview();
    struct Params {
        QDate end_date;
        // Number of records the preview announced; 0 means there is nothing to generate.
        int preview_count = 0;
    };
    Params get_generation_params() const;

    QComboBox *month_combo = nullptr, *year_combo = nullptr;
    QLabel *preview_label = nullptr, *existing_label = nullptr;
    QPushButton* generate_btn = nullptr;

private:
    QDate end_day() const;

    LoanDetails loan_;
    std::vector<LoanPayment> payments_;
    // Written only by calculate_preview; above 0 exactly when the Generate button is enabled.
    int preview_count_ = 0;
};

} // namespace kestrova::investments

/*
 * Declares the modal form for one loan: construct it with a record, or null for a new one, run it,
 * and call get_loan once it is accepted.
 */
#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QDialog>
#include <QStringList>

class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace kestrova::investments {

struct UserPrompts;

// Enters or edits one loan's terms; it computes nothing.
class LoanDetailsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanDetailsDialog)
public:
    LoanDetailsDialog(const LoanDetails* loan, const UserPrompts& prompts, QWidget* parent = nullptr);

    LoanDetails get_loan() const;
    QStringList validate_data() const;

    QLineEdit *name_edit = nullptr, *holder_edit = nullptr;
    QDoubleSpinBox *outstanding_spin = nullptr, *rate_spin = nullptr, *emi_spin = nullptr;
    QSpinBox *remaining_spin = nullptr, *tenure_spin = nullptr;
    QDateEdit *start_edit = nullptr, *end_edit = nullptr, *last_paid_edit = nullptr;

private:
    void on_save();

    // The record as it was on opening; edits stay in the widgets until get_loan lays them over a
    // copy.
    LoanDetails loan_;
    // Held by reference, so the prompts object must outlive the dialog.
    const UserPrompts& prompts_;
};

} // namespace kestrova::investments

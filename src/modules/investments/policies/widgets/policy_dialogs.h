/*
 * Declares the two modal forms through which a policy is added or edited. The caller passes null
 * for a new policy or a pointer to an existing one, runs the dialog, and reads get_policy() once
 * the dialog has been accepted. Neither form touches the caller's list: each fills its own copy,
 * and the caller stores it. Both share a base that holds the layouts for the titled groups.
 */
#pragma once

#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QTextEdit;
class QVBoxLayout;

namespace kestrova::investments {

// A modal form of titled groups in a scroll area, with the buttons below.
class PolicyDialogBase : public QDialog {
    Q_OBJECT
public:
    PolicyDialogBase(const QString& title, int width, int height, QWidget* parent);

protected:
    QFormLayout* add_group(const QString& title);
    QVBoxLayout* groups_ = nullptr;
    QVBoxLayout* outer_ = nullptr;
};

// Adds or edits a general insurance policy; get_policy() hands back the edited copy.
class InsurancePolicyDialog final : public PolicyDialogBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsurancePolicyDialog)
public:
    // The register passes a pointer into its own list when editing. It is const, so the stored
    // record can't be changed through it while the form is open.
    InsurancePolicyDialog(const InsurancePolicy* policy, const QStringList& policy_types, UserPrompts prompts,
                          QWidget* parent = nullptr);
    // Returns by value, so the caller may keep the result after the dialog is gone.
    InsurancePolicy get_policy() const { return policy_; }
    void save_policy(); // "💾 Save Policy": checks, then accepts

    QLineEdit *name_edit = nullptr, *provider_edit = nullptr, *number_edit = nullptr, *coverage_type_edit = nullptr,
              *beneficiaries_edit = nullptr, *nominee_edit = nullptr;
    QComboBox *type_combo = nullptr, *status_combo = nullptr, *frequency_combo = nullptr;
    QDoubleSpinBox *coverage_spin = nullptr, *deductible_spin = nullptr, *premium_spin = nullptr,
                   *amount_insured_spin = nullptr;
    QDateEdit *premium_due_edit = nullptr, *start_edit = nullptr, *end_edit = nullptr;
    QTextEdit* remarks_edit = nullptr;

private:
    void load(const InsurancePolicy& policy);

    // On an edit the caller overwrites the stored record with this whole object, so whatever the
    // form doesn't show, the id included, has to be carried here too.
    InsurancePolicy policy_;
    UserPrompts prompts_;
};

// Adds or edits an LIC policy; get_policy() hands back the edited copy.
class LICPolicyDialog final : public PolicyDialogBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LICPolicyDialog)
public:
    // The register builds family_members from the holders of the policies already stored, so the
    // list is empty of names while there are no policies.
    LICPolicyDialog(const LICPolicy* policy, const QStringList& lic_types, const QStringList& family_members,
                    UserPrompts prompts, QWidget* parent = nullptr);
    LICPolicy get_policy() const { return policy_; }
    void save_policy(); // "Save": amounts must read as numbers, then accepts

    QComboBox *holder_combo = nullptr, *type_combo = nullptr, *frequency_combo = nullptr, *status_combo = nullptr;
    // The amounts here are free text, unlike the spin boxes of the insurance form, which is why
    // save_policy() has to check that they read as numbers.
    QLineEdit *number_edit = nullptr, *plan_edit = nullptr, *sum_assured_edit = nullptr, *premium_edit = nullptr,
              *bonus_edit = nullptr, *surrender_edit = nullptr, *loan_edit = nullptr, *nominee_edit = nullptr,
              *relationship_edit = nullptr, *agent_name_edit = nullptr, *agent_code_edit = nullptr,
              *branch_edit = nullptr, *document_edit = nullptr;
    QDateEdit *premium_due_edit = nullptr, *last_paid_edit = nullptr, *next_due_edit = nullptr,
              *start_edit = nullptr, *maturity_edit = nullptr;
    QTextEdit* remarks_edit = nullptr;

private:
    void load(const LICPolicy& policy);

    LICPolicy policy_;
    UserPrompts prompts_;
};

} // namespace kestrova::investments

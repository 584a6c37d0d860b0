/*
 * Shows one loan's terms in a form and hands back an edited copy. The constructor copies the given
 * record into loan_ and fills the widgets from it. Save runs validate_data and accepts the dialog
 * only when no errors come back; the caller then reads the result with get_loan. Nothing here
 * writes to a store, so an accepted dialog has no effect until the caller uses the returned
 * record.
 */
#include "modules/investments/loans/widgets/loan_details_dialog.h"

#include "modules/investments/common/widgets/widget_support.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

QDoubleSpinBox* money_spin(double max, const QString& prefix, const QString& suffix = {})
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(0.0, max);
    spin->setDecimals(2);
    spin->setPrefix(prefix);
    spin->setSuffix(suffix);
    return spin;
}

QSpinBox* months_spin(int max)
{
    auto* spin = new QSpinBox;
    spin->setRange(0, max);
    spin->setSuffix(u" months"_s);
    return spin;
}

// A date edit cannot show an empty date, so an unset stamp opens on today. get_loan reads back
// whatever date stands there, so the returned record has all three dates set.
QDateEdit* day_edit(const OptStamp& value)
{
    auto* edit = new QDateEdit(value ? value->date() : clock::today());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    return edit;
}

} // namespace

// A null loan means a new entry and starts from new_record; otherwise loan_ is a copy, and the
// caller's record stays unchanged while the user types. The spin boxes clamp to their range and
// round to their decimals, so a rate of 8.456 is shown, and later returned, as 8.46, and a
// remaining period of 720 months as 600.
LoanDetailsDialog::LoanDetailsDialog(const LoanDetails* loan, const UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), loan_(loan ? *loan : new_record<LoanDetails>()), prompts_(prompts)
{
    setWindowTitle(u"Add/Edit Loan Details"_s);
    setModal(true);
    resize(400, 300);

    name_edit = new QLineEdit(loan_.loan_name);
    name_edit->setPlaceholderText(u"e.g., Home Loan, Car Loan, Personal Loan"_s);
    outstanding_spin = money_spin(99999999.99, u"₹"_s);
    outstanding_spin->setValue(loan_.outstanding_amount);
    rate_spin = money_spin(100.0, {}, u"%"_s);
    rate_spin->setValue(loan_.interest_rate);
    remaining_spin = months_spin(600);
    remaining_spin->setValue(int(loan_.remaining_period_months));
    emi_spin = money_spin(99999999.99, u"₹"_s);
    emi_spin->setValue(loan_.emi_amount);
    start_edit = day_edit(loan_.emi_start_date);
    end_edit = day_edit(loan_.emi_end_date);
    last_paid_edit = day_edit(loan_.last_paid_date);
    tenure_spin = months_spin(999);
    tenure_spin->setValue(int(loan_.net_tenure));
    holder_edit = new QLineEdit(loan_.loan_holder);
    holder_edit->setPlaceholderText(u"e.g., SBI, HDFC Bank, ICICI Bank"_s);

    auto* form = new QFormLayout;
    form->addRow(u"Loan Name:"_s, name_edit);
    form->addRow(u"Outstanding Amount:"_s, outstanding_spin);
    form->addRow(u"Interest Rate:"_s, rate_spin);
    form->addRow(u"Remaining Period:"_s, remaining_spin);
    form->addRow(u"EMI Amount:"_s, emi_spin);
    form->addRow(u"EMI Start Date:"_s, start_edit);
    form->addRow(u"EMI End Date:"_s, end_edit);
    form->addRow(u"Last Paid Date:"_s, last_paid_edit);
    form->addRow(u"Net Tenure:"_s, tenure_spin);
    form->addRow(u"Loan Holder:"_s, holder_edit);

    auto* save = new QPushButton(u"Save"_s);
    auto* cancel = new QPushButton(u"Cancel"_s);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &LoanDetailsDialog::on_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    // Installing this layout on the dialog reparents the widgets of the nested layouts, which were
    // created without a parent, so the dialog deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Collects the errors instead of stopping at the first, so on_save can show them in one message. A
// name of blanks counts as empty. Start and end on the same day pass; an end one day earlier is
// refused.
QStringList LoanDetailsDialog::validate_data() const
{
    QStringList errors;
    if (name_edit->text().trimmed().isEmpty())
        errors << u"Loan name is required"_s;
    if (end_edit->date() < start_edit->date())
        errors << u"EMI end date must be after EMI start date"_s;
    return errors;
}

// Starts from loan_ so that fields the form does not show, such as the id, keep their values. It
// does not validate, and each call takes a new last_updated time.
LoanDetails LoanDetailsDialog::get_loan() const
{
    LoanDetails loan = loan_;
    loan.loan_name = name_edit->text().trimmed();
    loan.outstanding_amount = outstanding_spin->value();
    loan.interest_rate = rate_spin->value();
    loan.remaining_period_months = remaining_spin->value();
    loan.emi_amount = emi_spin->value();
    loan.emi_start_date = Stamp::from(start_edit->date());
    loan.emi_end_date = Stamp::from(end_edit->date());
    loan.last_paid_date = Stamp::from(last_paid_edit->date());
    loan.net_tenure = tenure_spin->value();
    loan.loan_holder = holder_edit->text().trimmed();
    loan.last_updated = clock::now();
    return loan;
}

// Returning without accept() keeps the dialog open with the entries in place for correction.
void LoanDetailsDialog::on_save()
{
    const QStringList errors = validate_data();
    if (!errors.isEmpty()) {
        prompts_.tell(this, QMessageBox::Warning, u"Validation Error"_s, errors.join(u'\n'));
        return;
    }
    accept();
}

} // namespace kestrova::investments

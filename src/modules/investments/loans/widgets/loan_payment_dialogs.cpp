/*
 * Holds two dialogs that work on a loan's payments without saving anything themselves. The entry
 * dialog keeps total, principal and interest in step while the user types, can work out the split
 * from the balance before the payment, and returns a record through get_payment. The generation
 * dialog recomputes a preview whenever month or year changes and returns the chosen end day with
 * the previewed count. Both work on copies of the loan and its payments, so the caller's lists
 * change only when the caller applies the result.
 */
#include "modules/investments/loans/widgets/loan_payment_dialogs.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/common/widgets/loan_widget_support.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The minimum differs by use: the total starts at 0.01, so a zero payment cannot be entered, while
// principal, interest and balance may be 0. Values outside the range are clamped by setValue
// without any signal that this happened.
QDoubleSpinBox* amount_spin(double min)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(min, 99999999.99);
    spin->setDecimals(2);
    spin->setPrefix(u"₹"_s);
    return spin;
}

// Fixed to English, so the system locale does not change the month name: 5 March 2024 gives "March
// 2024".
QString month_text(const QDate& day) { return QLocale(QLocale::English).toString(day, u"MMMM yyyy"_s); }

QString html_escaped(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

// A null payment means a new entry, which starts from new_record. The widgets are filled before
// their signals are connected, and the order matters: see the connections at the end.
LoanPaymentEntryDialog::LoanPaymentEntryDialog(const LoanPayment* payment, const LoanDetails& loan,
                                               std::vector<LoanPayment> others, const UserPrompts& prompts,
                                               QWidget* parent)
    : QDialog(parent), payment_(payment ? *payment : new_record<LoanPayment>()), loan_(loan),
      others_(std::move(others)), prompts_(prompts)
{
    setWindowTitle(u"Add/Edit Payment Entry"_s);
    setModal(true);
    resize(450, 400);

    auto* info = new QGroupBox(u"Loan: "_s + loan.loan_name);
    auto* info_form = new QFormLayout(info);
    info_form->addRow(u"Outstanding Amount:"_s, plain(format_money(loan.outstanding_amount)));
    info_form->addRow(u"Interest Rate:"_s, plain(format_fixed(loan.interest_rate, 2) + u'%'));
    info_form->addRow(u"EMI Amount:"_s, plain(format_money(loan.emi_amount)));

    // An existing payment without a date opens on today, because a date edit cannot be empty.
    date_edit = new QDateEdit(payment ? payment_.payment_date.value_or(clock::today()) : clock::today());
    date_edit->setCalendarPopup(true);
    date_edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    total_spin = amount_spin(0.01);
    principal_spin = amount_spin(0.0);
    interest_spin = amount_spin(0.0);
    balance_spin = amount_spin(0.0);
    auto* auto_btn = new QPushButton(u"🧮 Auto-Calculate Interest/Principal"_s);
    method_combo = new QComboBox;
    // Editable, so that setCurrentText below can show a stored method that is not in the list; a
    // fixed list would ignore such a text and keep its first entry.
    method_combo->setEditable(true);
    method_combo->addItems({u"Cash"_s, u"Check"_s, u"Bank Transfer"_s, u"Online Payment"_s, u"UPI"_s,
                            u"Credit Card"_s, u"Debit Card"_s});
    notes_edit = new QTextEdit;
    notes_edit->setAcceptRichText(false);
    notes_edit->setMaximumHeight(80);
    notes_edit->setPlaceholderText(u"Optional notes or comments about this payment..."_s);

    if (payment) {
        total_spin->setValue(payment_.total_payment);
        principal_spin->setValue(payment_.principal_amount);
        interest_spin->setValue(payment_.interest_amount);
        balance_spin->setValue(payment_.remaining_balance);
        method_combo->setCurrentText(payment_.payment_method);
        notes_edit->setPlainText(payment_.notes);
    } else {
        // A loan without an EMI falls back to 0.01, the lowest value total_spin accepts. Principal
        // and interest stay at 0, so the split still has to be calculated or typed before
        // validate_data passes.
        total_spin->setValue(loan.emi_amount > 0 ? loan.emi_amount : 0.01);
    }

    auto* form = new QFormLayout;
    form->addRow(u"Payment Date:"_s, date_edit);
    form->addRow(u"Total Payment:"_s, total_spin);
    form->addRow(u"Principal Amount:"_s, principal_spin);
    form->addRow(u"Interest Amount:"_s, interest_spin);
    form->addRow(QString(), auto_btn);
    form->addRow(u"Remaining Balance:"_s, balance_spin);
    form->addRow(u"Payment Method:"_s, method_combo);
    form->addRow(u"Notes:"_s, notes_edit);

    auto* save = new QPushButton(u"💾 Save Payment"_s);
    auto* cancel = new QPushButton(u"❌ Cancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Connected only after the fields are filled. Earlier connections would let the fill trigger
    // the handlers: setting the total while both parts are 0 would start a calculation, and
    // setting the stored principal would overwrite the stored total.
    connect(auto_btn, &QPushButton::clicked, this, &LoanPaymentEntryDialog::auto_calculate_amounts);
    connect(total_spin, &QDoubleSpinBox::valueChanged, this, &LoanPaymentEntryDialog::on_total_payment_changed);
    connect(principal_spin, &QDoubleSpinBox::valueChanged, this, &LoanPaymentEntryDialog::on_amounts_changed);
    connect(interest_spin, &QDoubleSpinBox::valueChanged, this, &LoanPaymentEntryDialog::on_amounts_changed);
    connect(save, &QPushButton::clicked, this, &LoanPaymentEntryDialog::on_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills interest, principal and remaining balance from the date, the total and the loan's rate;
// the total itself is only read. It depends on the date because the balance is taken as of that
// day, but a later change of date does not run it again. The payment's own id goes along because
// others_ may contain the payment being edited.
void LoanPaymentEntryDialog::auto_calculate_amounts()
{
    // Interest runs on the balance before this payment, not on the loan's original amount.
    const double before = balance_before_payment(loan_, others_, date_edit->date(), payment_.id);
    const PaymentSplit split = split_payment(before, loan_.interest_rate, total_spin->value());
    // Keeps on_amounts_changed quiet during the fill. Without it, setting interest to 2,000 while
    // principal is still 0 would briefly turn a total of 10,000 into 2,000.
    coupling_ = true;
    interest_spin->setValue(split.interest);
    principal_spin->setValue(split.principal);
    balance_spin->setValue(split.remaining_balance);
    coupling_ = false;
}

// Calculates a split only while there is none. Once principal or interest is set, a new total
// leaves them alone, so changing 10,000 to 12,000 over parts of 8,000 and 2,000 keeps both parts,
// and validate_data then reports the difference until they are adjusted or recalculated.
void LoanPaymentEntryDialog::on_total_payment_changed()
{
    if (!coupling_ && principal_spin->value() == 0.0 && interest_spin->value() == 0.0)
        auto_calculate_amounts();
}

// Goes the other way: editing a part makes the total the sum of both, so 8,000 and 2,500 give
// 10,500. The remaining balance is not touched here.
void LoanPaymentEntryDialog::on_amounts_changed()
{
    if (coupling_)
        return;
    // The new total emits its own signal. If the user has just cleared the last part to 0, an
    // unguarded on_total_payment_changed would find both parts at 0 and fill them in again.
    coupling_ = true;
    total_spin->setValue(principal_spin->value() + interest_spin->value());
    coupling_ = false;
}

QStringList LoanPaymentEntryDialog::validate_data() const
{
    QStringList errors;
    // Compares with a tolerance, since sums of two-decimal values are not exact in floating point.
    // A sum above the maximum of total_spin also fails here, because the total was clamped.
    if (std::fabs(total_spin->value() - (principal_spin->value() + interest_spin->value())) > 0.01)
        errors << u"Total payment must equal principal + interest amounts"_s;
    // Skipped for a loan without a start date; a payment on the start date itself passes.
    if (loan_.emi_start_date && date_edit->date() < loan_.emi_start_date->date())
        errors << u"Payment date cannot be before loan start date"_s;
    return errors;
}

// Lays the form over a copy of payment_, so its id and other fields not shown survive an edit. The
// loan id is always set from loan_, which ties a new record to its loan. It does not validate;
// on_save does that before accepting.
LoanPayment LoanPaymentEntryDialog::get_payment() const
{
    LoanPayment p = payment_;
    p.loan_id = loan_.id;
    p.payment_date = date_edit->date();
    p.total_payment = total_spin->value();
    p.principal_amount = principal_spin->value();
    p.interest_amount = interest_spin->value();
    p.remaining_balance = balance_spin->value();
    p.payment_method = method_combo->currentText().trimmed();
    p.notes = notes_edit->toPlainText().trimmed();
    p.last_updated = clock::now();
    return p;
}

void LoanPaymentEntryDialog::on_save()
{
    const QStringList errors = validate_data();
    if (!errors.isEmpty()) {
        prompts_.tell(this, QMessageBox::Warning, u"Validation Error"_s, errors.join(u'\n'));
        return;
    }
    accept();
}

// The combos are filled and preset before their signals are connected, then one direct call to
// calculate_preview sets the labels and the state of the Generate button for the first display.
PaymentGenerationDialog::PaymentGenerationDialog(const LoanDetails& loan, std::vector<LoanPayment> payments,
                                                 QWidget* parent)
    : QDialog(parent), loan_(loan), payments_(std::move(payments))
{
    setWindowTitle(u"Generate Payment History"_s);
    setModal(true);
    resize(500, 400);

    auto* info = new QGroupBox(u"Loan Information"_s);
    auto* info_form = new QFormLayout(info);
    info_form->addRow(u"Loan Name:"_s, plain(loan.loan_name, true));
    info_form->addRow(u"EMI Amount:"_s, plain(format_money(loan.emi_amount), true));
    info_form->addRow(u"Interest Rate:"_s, plain(format_fixed(loan.interest_rate, 2) + u'%', true));
    info_form->addRow(u"EMI Start Date:"_s,
                      plain(loan.emi_start_date ? month_text(loan.emi_start_date->date()) : u"N/A"_s, true));

    const QDate today = clock::today();
    month_combo = new QComboBox;
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        month_combo->addItem(english.standaloneMonthName(m), m);
    // Months count from 1 and combo indexes from 0, so March selects index 2. The month number
    // itself is kept as item data, which end_day reads.
    month_combo->setCurrentIndex(today.month() - 1);
    year_combo = new QComboBox;
    for (int y = 2020; y <= 2030; ++y)
        year_combo->addItem(QString::number(y), y);
    // Clamping keeps the index inside the list of years: 2024 gives 4, and 2035 is held at 2030
    // and gives 10. Change the loop bounds and these numbers together.
    year_combo->setCurrentIndex(std::clamp(today.year(), 2020, 2030) - 2020);
    auto* settings = new QGroupBox(u"Generation Settings"_s);
    auto* settings_row = new QHBoxLayout(settings);
    settings_row->addWidget(plain(u"Generate up to:"_s));
    settings_row->addWidget(plain(u"Month:"_s));
    settings_row->addWidget(month_combo);
    settings_row->addWidget(plain(u"Year:"_s));
    settings_row->addWidget(year_combo);
    settings_row->addStretch();

    auto* preview = new QGroupBox(u"Generation Preview"_s);
    auto* preview_layout = new QVBoxLayout(preview);
    preview_label = new QLabel;
    preview_label->setTextFormat(Qt::RichText);
    preview_label->setWordWrap(true);
    existing_label = plain(QString());
    existing_label->setStyleSheet(u"color: gray; font-style: italic;"_s);
    preview_layout->addWidget(preview_label);
    preview_layout->addWidget(existing_label);

    auto* notes = new QGroupBox(u"Important Notes"_s);
    auto* notes_layout = new QVBoxLayout(notes);
    for (const QString& line : {u"• Only missing payment records will be generated"_s,
                                u"• Existing manual payments will not be modified"_s,
                                u"• Generated payments will be marked as 'Auto-Generated'"_s,
                                u"• Interest calculations are based on reducing balance method"_s})
        notes_layout->addWidget(plain(line));

    generate_btn = new QPushButton(u"🔄 Generate Payments"_s);
    auto* cancel = new QPushButton(u"❌ Cancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(generate_btn);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(settings);
    layout->addWidget(preview);
    layout->addWidget(notes);
    layout->addLayout(buttons);

    connect(month_combo, &QComboBox::currentIndexChanged, this, &PaymentGenerationDialog::calculate_preview);
    connect(year_combo, &QComboBox::currentIndexChanged, this, &PaymentGenerationDialog::calculate_preview);
    connect(generate_btn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    calculate_preview();
}

// Builds the first day of the chosen month from the item data, which exists for every month, and
// lets month_end turn it into the end day.
QDate PaymentGenerationDialog::end_day() const
{
    return month_end(QDate(year_combo->currentData().toInt(), month_combo->currentData().toInt(), 1));
}

// Turns the result of preview_generation into texts and the button state. It runs on each change
// of month or year and reads only loan_ and payments_, so it can be repeated freely.
void PaymentGenerationDialog::calculate_preview()
{
    const QDate end = end_day();
    const GenerationPreview p = preview_generation(loan_, payments_, end);
    // Reset first, so that the branches with nothing to generate leave the count at 0 and the
    // button disabled.
    preview_count_ = 0;
    existing_label->setText(p.paid_months > 0
                                ? u"📋 %1 existing payment record(s) will be preserved unchanged."_s.arg(p.paid_months)
                                : u"📋 No existing payment records found."_s);
    if (p.state == GenerationPreview::State::NoStartDate) {
        preview_label->setText(html_escaped(u"❌ Loan EMI start date is not set. Cannot generate payments."_s));
    } else if (p.state == GenerationPreview::State::EndBeforeStart) {
        preview_label->setText(html_escaped(u"❌ Selected end date is before loan start date."_s));
    } else if (p.count > 0) {
        preview_count_ = p.count;
        // preview_label renders rich text, so inserted values are escaped. The count goes in first
        // as %1, and the three texts then fill %2 to %4 in one call, which keeps a percent sign in
        // one of them from being taken for a placeholder. The total is count times EMI: 3 records
        // at 25,000 show 75,000.
        preview_label->setText(u"✅ <b>%1</b> new payment records will be generated<br>"
                               u"📅 From: <b>%2</b> to <b>%3</b><br>💰 Total amount: <b>%4</b>"_s.arg(p.count)
                                   .arg(html_escaped(month_text(p.start_month)), html_escaped(month_text(p.last_month)),
                                        html_escaped(format_money(p.count * loan_.emi_amount))));
    } else {
        preview_label->setText(u"ℹ️ No new payments to generate. All payment records already exist<br>up to <b>%1</b>."_s
                                   .arg(html_escaped(month_text(end))));
    }
    generate_btn->setEnabled(preview_count_ > 0);
}

// The count belongs to the last preview, which matches end_day because each combo change
// recalculates it.
PaymentGenerationDialog::Params PaymentGenerationDialog::get_generation_params() const
{
    return {end_day(), preview_count_};
}

} // namespace kestrova::investments

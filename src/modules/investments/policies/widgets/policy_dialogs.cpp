/*
 * Provides the two forms for adding or editing an insurance policy and an LIC policy. A shared
 * base sets up a scrolling column of titled groups above a fixed button row. Each dialog starts
 * from a copy of the given policy, or from a new record, and shows it through load. Save checks
 * the required fields, writes the widgets' values into that copy, stamps the time and accepts;
 * Cancel rejects without writing. Nothing is stored elsewhere from here, so the edited record
 * lives in the dialog.
 */
#include "modules/investments/policies/widgets/policy_dialogs.h"

#include "core/base/number_format.h"
#include "modules/investments/policies/models/lic_benefits.h"
#include "modules/investments/policies/models/policy_registers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

QLineEdit* line(const QString& placeholder = {})
{
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Amounts run from 0 to max with two decimals. The locale is fixed, so grouping does not follow
// the user's system: 1250000 appears as ₹1,250,000.00.
QDoubleSpinBox* rupee_box(double max)
{
    auto* box = new QDoubleSpinBox;
    box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    box->setRange(0, max);
    box->setDecimals(2);
    box->setPrefix(u"₹"_s);
    box->setGroupSeparatorShown(true);
    return box;
}

// An editable list also accepts text that is not among its items; otherwise the user can only
// choose one of them. The first item starts out selected.
QComboBox* choices(const QStringList& items, bool editable = false)
{
    auto* box = new QComboBox;
    box->addItems(items);
    box->setEditable(editable);
    return box;
}

// A date edit has no blank state, so it needs a starting day, and reading it back gives a date
// even if the user did not touch it.
QDateEdit* day_edit(const QDate& day)
{
    auto* edit = new QDateEdit(day);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    return edit;
}

// Pasted formatting is dropped, which matches the saving code: it reads the text back as plain
// text.
QTextEdit* text_box(const QString& placeholder)
{
    auto* edit = new QTextEdit;
    edit->setAcceptRichText(false);
    edit->setPlaceholderText(placeholder);
    edit->setMaximumHeight(80);
    return edit;
}

// Picks the entry with that text; an editable list shows any other text as typed.
void pick(QComboBox* box, const QString& text)
{
    // The search is for the whole text and respects capitals. Without a match, a list that is not
    // editable keeps the entry it already shows.
    const int at = box->findText(text);
    if (at >= 0)
        box->setCurrentIndex(at);
    else if (box->isEditable())
        box->setEditText(text);
}

// An absent or invalid date leaves the edit on the day it was created with.
void show_day(QDateEdit* edit, const OptDate& day)
{
    if (day && day->isValid())
        edit->setDate(*day);
}

// Zero becomes an empty text, which lets the field's placeholder show instead of a "0" the user
// would have to delete.
QString amount_text(double value) { return value != 0 ? format_shortest(value) : QString(); }

// One entry for all_given: the widget to focus, its text as read when Save was pressed, and the
// name used in the message.
struct RequiredField {
    QWidget* field;
    QString text;
    QString label;
};

// Tells "<label> is required." for the first field left blank and puts the focus there.
bool all_given(UserPrompts& prompts, QWidget* dialog, std::initializer_list<RequiredField> fields)
{
    for (const RequiredField& f : fields) {
        // A field holding only spaces counts as blank. The fields are tested in the order given,
        // so listing them from top to bottom leads the user down the form one message at a time.
        if (!f.text.trimmed().isEmpty())
            continue;
        prompts.tell(dialog, QMessageBox::Warning, u"Validation Error"_s, f.label + u" is required."_s);
        f.field->setFocus();
        return false;
    }
    return true;
}

// Enter in a field moves to the next one: a policy is saved by its button
// only, never half typed because Enter was pressed in its first field.
void enter_moves_on(QDialog* dialog, std::initializer_list<QPushButton*> buttons)
{
    // Push buttons in a dialog are auto-default from the start, so clearing the default flag alone
    // would still let Enter press one of them.
    for (QPushButton* button : buttons) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    // The search goes through nested widgets, which also finds the text part of an editable list,
    // but it sees only what exists now. Call this after the fields have been added to their
    // groups.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        QObject::connect(edit, &QLineEdit::returnPressed, dialog, [edit] { edit->nextInFocusChain()->setFocus(Qt::TabFocusReason); });
}

} // namespace

// Lays out two levels: outer_ belongs to the dialog and groups_ to the scrolled content. Derived
// dialogs add their fields to groups_ and their buttons to outer_, so the buttons stay in view
// while the form scrolls.
PolicyDialogBase::PolicyDialogBase(const QString& title, int width, int height, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    resize(width, height);
    outer_ = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    groups_ = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer_->addWidget(scroll);
}

// Groups appear in the order of the calls. The returned form belongs to the new group box, so the
// caller only adds rows to it.
QFormLayout* PolicyDialogBase::add_group(const QString& title)
{
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    groups_->addWidget(group);
    return form;
}

// ---- general insurance ----------------------------------------------------------

InsurancePolicyDialog::InsurancePolicyDialog(const InsurancePolicy* policy, const QStringList& policy_types,
                                             UserPrompts prompts, QWidget* parent)
    : PolicyDialogBase(u"Add/Edit Insurance Policy"_s, 650, 700, parent),
      policy_(policy ? *policy : new_record<InsurancePolicy>()), prompts_(std::move(prompts))
{
    // Read once, so the starting dates below all count from the same day even if midnight passes
    // while the form is built.
    const QDate today = clock::today();
    name_edit = line(u"Enter policy name or description"_s);
    provider_edit = line(u"e.g., LIC, HDFC ERGO, ICICI Lombard"_s);
    // The type can be typed freely as well as chosen, which is why save_policy trims it and tests
    // it for blank. The status below is limited to its list.
    type_combo = choices(policy_types, true);
    number_edit = line(u"Enter policy number"_s);
    status_combo = choices(insurance_statuses());
    QFormLayout* basic = add_group(u"Basic Information"_s);
    basic->addRow(u"Policy Name/Description*:"_s, name_edit);
    basic->addRow(u"Insurance Provider/Company*:"_s, provider_edit);
    basic->addRow(u"Policy Type*:"_s, type_combo);
    basic->addRow(u"Policy Number:"_s, number_edit);
    basic->addRow(u"Current Status:"_s, status_combo);

    coverage_type_edit = line(u"e.g., Comprehensive, Third Party, Term Life"_s);
    coverage_spin = rupee_box(999999999.99);
    deductible_spin = rupee_box(9999999.99);
    QFormLayout* coverage = add_group(u"Coverage Information"_s);
    coverage->addRow(u"Coverage Type:"_s, coverage_type_edit);
    coverage->addRow(u"Coverage Amount:"_s, coverage_spin);
    coverage->addRow(u"Deductible Amount:"_s, deductible_spin);

    premium_spin = rupee_box(9999999.99);
    frequency_combo = choices({u"Monthly"_s, u"Quarterly"_s, u"Semi-Annual"_s, u"Annual"_s});
    // Adding a month stays inside the next month: from 31 January it gives the last day of
    // February.
    premium_due_edit = day_edit(today.addMonths(1));
    QFormLayout* premium = add_group(u"Premium Information"_s);
    premium->addRow(u"Premium Amount:"_s, premium_spin);
    premium->addRow(u"Payment Frequency:"_s, frequency_combo);
    premium->addRow(u"Premium Due Date:"_s, premium_due_edit);

    start_edit = day_edit(today);
    end_edit = day_edit(today.addYears(1));
    QFormLayout* dates = add_group(u"Policy Dates"_s);
    dates->addRow(u"Policy Start Date:"_s, start_edit);
    dates->addRow(u"Policy End Date (Valid Till):"_s, end_edit);

    beneficiaries_edit = line(u"Enter beneficiaries separated by commas"_s);
    nominee_edit = line(u"Primary nominee (for backward compatibility)"_s);
    amount_insured_spin = rupee_box(999999999.99);
    // The doubled ampersand shows as a single one; a lone "&" in a group title would mark a
    // keyboard shortcut.
    QFormLayout* legacy = add_group(u"Beneficiaries && Legacy"_s);
    legacy->addRow(u"Beneficiaries:"_s, beneficiaries_edit);
    legacy->addRow(u"Primary Nominee:"_s, nominee_edit);
    legacy->addRow(u"Amount Insured (Legacy):"_s, amount_insured_spin);

    remarks_edit = text_box(u"Enter any additional notes or remarks"_s);
    add_group(u"Additional Information"_s)->addRow(u"Remarks:"_s, remarks_edit);

    auto* save = new QPushButton(u"💾 Save Policy"_s);
    auto* cancel = new QPushButton(u"❌ Cancel"_s);
    // Comes after the last add_group call, because it connects only the line edits that are
    // already part of the dialog.
    enter_moves_on(this, {save, cancel});
    connect(save, &QPushButton::clicked, this, &InsurancePolicyDialog::save_policy);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    outer_->addLayout(buttons);
    // A new policy skips this and keeps the starting values set above, such as an end date one
    // year from today.
    if (policy)
        load(*policy);
}

// Copies the record into the widgets and is the counterpart of save_policy: a field added to one
// needs its line in the other, or an edit would not carry it through.
void InsurancePolicyDialog::load(const InsurancePolicy& p)
{
    name_edit->setText(p.policy_name);
    provider_edit->setText(p.insurance_provider);
    pick(type_combo, p.policy_type);
    number_edit->setText(p.policy_number);
    pick(status_combo, p.current_status);
    coverage_type_edit->setText(p.coverage_type);
    // Each amount is fitted to its box: rounded to two decimals and held between 0 and the maximum
    // given when the box was made.
    coverage_spin->setValue(p.coverage_amount);
    deductible_spin->setValue(p.deductible_amount);
    premium_spin->setValue(p.premium_amount);
    pick(frequency_combo, p.payment_frequency);
    show_day(premium_due_edit, p.premium_due_date);
    show_day(start_edit, p.policy_start_date);
    show_day(end_edit, p.valid_till);
    beneficiaries_edit->setText(p.beneficiaries);
    nominee_edit->setText(p.nominee);
    amount_insured_spin->setValue(p.amount_insured);
    // Set as plain text, so that characters such as "<" in a remark appear as typed instead of
    // being read as markup.
    remarks_edit->setPlainText(p.remarks);
}

// Nothing is written to the record until the three required fields have text; a refusal leaves the
// dialog open with all input in place. Members that have no widget keep what the copied or new
// record held.
void InsurancePolicyDialog::save_policy()
{
    if (!all_given(prompts_, this,
                   {{name_edit, name_edit->text(), u"Policy Name"_s},
                    {provider_edit, provider_edit->text(), u"Insurance Provider"_s},
                    {type_combo, type_combo->currentText(), u"Policy Type"_s}}))
        return;
    InsurancePolicy& p = policy_;
    p.policy_name = name_edit->text().trimmed();
    p.insurance_provider = provider_edit->text().trimmed();
    p.policy_type = type_combo->currentText().trimmed();
    p.policy_number = number_edit->text().trimmed();
    p.current_status = status_combo->currentText();
    p.coverage_type = coverage_type_edit->text().trimmed();
    p.coverage_amount = coverage_spin->value();
    p.deductible_amount = deductible_spin->value();
    p.premium_amount = premium_spin->value();
    p.payment_frequency = frequency_combo->currentText();
    p.premium_due_date = premium_due_edit->date();
    p.policy_start_date = start_edit->date();
    p.valid_till = end_edit->date();
    p.beneficiaries = beneficiaries_edit->text().trimmed();
    p.nominee = nominee_edit->text().trimmed();
    p.amount_insured = amount_insured_spin->value();
    p.remarks = remarks_edit->toPlainText().trimmed();
    // The stamp has to be set before accept, which closes the dialog and returns control to
    // whoever opened it.
    p.last_updated = clock::now();
    accept();
}

// ---- LIC ------------------------------------------------------------------------

LICPolicyDialog::LICPolicyDialog(const LICPolicy* policy, const QStringList& lic_types,
                                 const QStringList& family_members, UserPrompts prompts, QWidget* parent)
    : PolicyDialogBase(u"Add/Edit LIC Policy"_s, 700, 800, parent),
      policy_(policy ? *policy : new_record<LICPolicy>()), prompts_(std::move(prompts))
{
    const QDate today = clock::today();
    // Must be editable, because lineEdit() on the next line returns null for a list that is not.
    // Adding items selects the first one, so the index is then cleared to avoid proposing a family
    // member by accident.
    holder_combo = choices(family_members, true);
    holder_combo->lineEdit()->setPlaceholderText(u"Select or enter family member name"_s);
    holder_combo->setCurrentIndex(-1);
    add_group(u"Policy Holder Information"_s)->addRow(u"Policy Holder Name*:"_s, holder_combo);

    number_edit = line(u"Enter LIC policy number"_s);
    type_combo = choices(lic_types);
    plan_edit = line(u"Enter LIC plan name (e.g., Jeevan Anand)"_s);
    // The amounts here are plain text fields, unlike the number boxes of the insurance form. They
    // accept anything while typing, and save_policy does the parsing and refusing.
    sum_assured_edit = line(u"Enter sum assured amount"_s);
    QFormLayout* basic = add_group(u"Basic Policy Information"_s);
    basic->addRow(u"Policy Number*:"_s, number_edit);
    basic->addRow(u"Policy Type*:"_s, type_combo);
    basic->addRow(u"Plan Name:"_s, plan_edit);
    basic->addRow(u"Sum Assured*:"_s, sum_assured_edit);

    premium_edit = line(u"Enter premium amount"_s);
    frequency_combo = choices({u"Monthly"_s, u"Quarterly"_s, u"Half-Yearly"_s, u"Annual"_s});
    // Overrides the first item, "Monthly", which would otherwise be preselected.
    frequency_combo->setCurrentText(u"Annual"_s);
    premium_due_edit = day_edit(today);
    last_paid_edit = day_edit(today);
    next_due_edit = day_edit(today);
    QFormLayout* premium = add_group(u"Premium Information"_s);
    premium->addRow(u"Premium Amount*:"_s, premium_edit);
    premium->addRow(u"Premium Frequency:"_s, frequency_combo);
    premium->addRow(u"Premium Due Date:"_s, premium_due_edit);
    premium->addRow(u"Last Premium Paid Date:"_s, last_paid_edit);
    premium->addRow(u"Next Premium Due Date:"_s, next_due_edit);

    start_edit = day_edit(today);
    // The maturity date starts twenty years from today, and load replaces it if the record holds a
    // valid date.
    maturity_edit = day_edit(today.addYears(20));
    QFormLayout* dates = add_group(u"Policy Dates"_s);
    dates->addRow(u"Policy Start Date:"_s, start_edit);
    dates->addRow(u"Maturity Date:"_s, maturity_edit);

    bonus_edit = line(u"Enter accumulated bonus amount"_s);
    surrender_edit = line(u"Enter current surrender value"_s);
    loan_edit = line(u"Enter outstanding loan amount"_s);
    status_combo = choices(lic_statuses());
    QFormLayout* more = add_group(u"Additional Information"_s);
    more->addRow(u"Bonus Amount:"_s, bonus_edit);
    more->addRow(u"Surrender Value:"_s, surrender_edit);
    more->addRow(u"Loan Amount:"_s, loan_edit);
    more->addRow(u"Current Status:"_s, status_combo);

    nominee_edit = line(u"Enter nominee name"_s);
    relationship_edit = line(u"Enter relationship with nominee"_s);
    QFormLayout* nominee = add_group(u"Nominee Information"_s);
    nominee->addRow(u"Nominee Name:"_s, nominee_edit);
    nominee->addRow(u"Nominee Relationship:"_s, relationship_edit);

    agent_name_edit = line(u"Enter agent name"_s);
    agent_code_edit = line(u"Enter agent code"_s);
    branch_edit = line(u"Enter branch office"_s);
    document_edit = line(u"Enter physical document reference"_s);
    QFormLayout* agent = add_group(u"Agent Information"_s);
    agent->addRow(u"Agent Name:"_s, agent_name_edit);
    agent->addRow(u"Agent Code:"_s, agent_code_edit);
    agent->addRow(u"Branch Office:"_s, branch_edit);
    agent->addRow(u"Policy Document Number:"_s, document_edit);

    // Built without add_group so that the text box takes the full width; a form row would reserve
    // a column for its label.
    auto* remarks_group = new QGroupBox(u"Remarks"_s);
    auto* remarks_layout = new QVBoxLayout(remarks_group);
    remarks_edit = new QTextEdit;
    remarks_edit->setAcceptRichText(false);
    remarks_edit->setPlaceholderText(u"Enter any additional remarks or notes..."_s);
    remarks_edit->setMaximumHeight(100);
    remarks_layout->addWidget(remarks_edit);
    groups_->addWidget(remarks_group);

    auto* cancel = new QPushButton(u"Cancel"_s);
    auto* save = new QPushButton(u"Save"_s);
    // All line edits are in place at this point, including the one inside the holder list, so each
    // of them gets the Enter handling.
    enter_moves_on(this, {save, cancel});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &LICPolicyDialog::save_policy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer_->addLayout(buttons);
    // Runs for new policies too, with the values of the fresh record. Valid dates and listed
    // choices in it replace the starting values above; the rest of those stand.
    load(policy_);
}

void LICPolicyDialog::load(const LICPolicy& p)
{
    // The name is shown whether or not it is among the family members offered, which works because
    // this list is editable.
    holder_combo->setEditText(p.policy_holder_name);
    number_edit->setText(p.policy_number);
    // A value outside the list leaves the present choice alone. "Semi-Annual", for instance, is
    // not an LIC frequency here: the search gives -1 and the list stays on "Annual".
    const auto choose_listed = [](QComboBox* box, const QString& value) {
        if (const int at = box->findText(value); at >= 0)
            box->setCurrentIndex(at);
    };
    choose_listed(type_combo, p.policy_type);
    choose_listed(frequency_combo, p.premium_frequency);
    choose_listed(status_combo, p.current_status);
    plan_edit->setText(p.plan_name);
    // Zero amounts come out blank through amount_text, so these five fields then show their
    // placeholders.
    sum_assured_edit->setText(amount_text(p.sum_assured));
    premium_edit->setText(amount_text(p.premium_amount));
    bonus_edit->setText(amount_text(p.bonus_amount));
    surrender_edit->setText(amount_text(p.surrender_value));
    loan_edit->setText(amount_text(p.loan_amount));
    show_day(premium_due_edit, p.premium_due_date);
    show_day(last_paid_edit, p.last_premium_paid_date);
    show_day(next_due_edit, p.next_premium_due_date);
    show_day(start_edit, p.policy_start_date);
    show_day(maturity_edit, p.maturity_date);
    nominee_edit->setText(p.nominee_name);
    relationship_edit->setText(p.nominee_relationship);
    agent_name_edit->setText(p.agent_name);
    agent_code_edit->setText(p.agent_code);
    branch_edit->setText(p.branch_office);
    document_edit->setText(p.policy_document_number);
    remarks_edit->setPlainText(p.remarks);
}

// Works in three steps: check the required fields, parse all five amounts, then write to the
// record. Either of the first two can refuse, and both do so before policy_ is touched.
void LICPolicyDialog::save_policy()
{
    // The starred fields are what makes a policy: one without them is not saved.
    if (!all_given(prompts_, this,
                   {{holder_combo, holder_combo->currentText(), u"Policy Holder Name"_s},
                    {number_edit, number_edit->text(), u"Policy Number"_s},
                    {sum_assured_edit, sum_assured_edit->text(), u"Sum Assured"_s},
                    {premium_edit, premium_edit->text(), u"Premium Amount"_s}}))
        return;
    // Typed amounts keep their grouping ("5,00,000"); text that is still no
    // number is refused rather than stored as 0.
    const std::vector<std::tuple<QLineEdit*, QString, double*>> amounts{
        {sum_assured_edit, u"Sum Assured"_s, &policy_.sum_assured},
        {premium_edit, u"Premium Amount"_s, &policy_.premium_amount},
        {bonus_edit, u"Bonus Amount"_s, &policy_.bonus_amount},
        {surrender_edit, u"Surrender Value"_s, &policy_.surrender_value},
        {loan_edit, u"Loan Amount"_s, &policy_.loan_amount}};
    // Results are collected here first so that a refusal cannot leave the record half changed. If
    // the sum assured parses but the premium reads "abc", the message appears and policy_ still
    // holds both old amounts.
    std::vector<double> values;
    for (const auto& [edit, label, target] : amounts) {
        const std::optional<double> value = parse_lic_amount(edit->text());
        // Stops at the first amount that does not parse, in the order listed above, and puts the
        // focus there so the user can correct it.
        if (!value) {
            prompts_.tell(this, QMessageBox::Warning, u"Validation Error"_s, label + u" must be a number."_s);
            edit->setFocus();
            return;
        }
        values.push_back(*value);
    }
    // Reaching this point means every amount parsed, so both lists have the same length and order.
    // The pointers lead into policy_, so this is the first change to the record.
    for (std::size_t i = 0; i < amounts.size(); ++i)
        *std::get<2>(amounts[i]) = values[i];
    LICPolicy& p = policy_;
    p.policy_holder_name = holder_combo->currentText().trimmed();
    p.policy_number = number_edit->text().trimmed();
    // Type, frequency and status come from fixed lists and are taken as they are, while typed
    // texts are trimmed.
    p.policy_type = type_combo->currentText();
    p.plan_name = plan_edit->text().trimmed();
    p.premium_frequency = frequency_combo->currentText();
    p.current_status = status_combo->currentText();
    // Each date edit yields a date, so after saving all five dates are set, also those the user
    // left at their starting day.
    p.premium_due_date = premium_due_edit->date();
    p.last_premium_paid_date = last_paid_edit->date();
    p.next_premium_due_date = next_due_edit->date();
    p.policy_start_date = start_edit->date();
    p.maturity_date = maturity_edit->date();
    p.nominee_name = nominee_edit->text().trimmed();
    p.nominee_relationship = relationship_edit->text().trimmed();
    p.agent_name = agent_name_edit->text().trimmed();
    p.agent_code = agent_code_edit->text().trimmed();
    p.branch_office = branch_edit->text().trimmed();
    p.policy_document_number = document_edit->text().trimmed();
    p.remarks = remarks_edit->toPlainText().trimmed();
    p.last_updated = clock::now();
    accept();
}

} // namespace kestrova::investments

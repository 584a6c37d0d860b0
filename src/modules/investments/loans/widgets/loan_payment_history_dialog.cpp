/*
 * Lists one loan's payments and lets the user add, edit, delete or generate them. The constructor
 * builds the tabs, loads payments_ from the store and fills the table; after that the table, the
 * statistics and the child dialogs work from payments_. Each change is made on a copy and passed
 * to commit_payments, which saves it and puts the old list back if saving fails. Only after a
 * successful save is the table redrawn and success reported. Table items carry the payment id, so
 * a selection does not depend on row order.
 */
#include "modules/investments/loans/widgets/loan_payment_history_dialog.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/loans/models/loan_payments.h"
#include "modules/investments/loans/widgets/loan_amortization_view.h"
#include "modules/investments/loans/widgets/loan_payment_dialogs.h"
#include "modules/investments/loans/widgets/loan_visualization_view.h"
#include "modules/investments/common/widgets/loan_widget_support.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The order must match the header texts given to setup_record_table. ColumnCount stays last
// because it sizes the table.
enum Column { Date, Principal, Interest, Total, Balance, Method, Notes, Created, ColumnCount };

QString day_text(const OptDate& day) { return day ? day->toString(u"yyyy-MM-dd"_s) : QString(); }

} // namespace

LoanPaymentHistoryDialog::LoanPaymentHistoryDialog(const LoanDetails& loan, InvestmentCSVManager& store,
                                                   const UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), loan_(loan), store_(store), prompts_(prompts)
{
    setWindowTitle(u"Payment History - "_s + loan.loan_name);
    setModal(true);
    resize(1000, 700);

    auto* layout = new QVBoxLayout(this);
    auto* info = new QGroupBox(u"Loan Information"_s);
    auto* grid = new QGridLayout(info);
    layout->addWidget(info);
    auto* tabs = new QTabWidget;
    // Both tabs must exist before refresh_payment_table runs, since that writes to the buttons,
    // the table and the labels they create.
    tabs->addTab(build_history_tab(), u"💳 Payment History"_s);
    tabs->addTab(build_summary_tab(), u"📊 Summary"_s);
    amortization_view = new LoanAmortizationView(loan, prompts, this);
    visualization_view = new LoanVisualizationView(loan, prompts, this);
    tabs->addTab(amortization_view, u"📅 Amortization Schedule"_s);
    tabs->addTab(visualization_view, u"📊 Loan Visualizations"_s);
    layout->addWidget(tabs);
    auto* close = new QPushButton(u"✅ Close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Loaded before the facts are put together, because the current balance among them is worked
    // out from payments_.
    load_payment_history();
    const std::vector<std::pair<QString, QString>> facts{
        {u"Loan Name:"_s, loan.loan_name},
        {u"Original Amount:"_s, format_money(loan.outstanding_amount)},
        {u"Interest Rate:"_s, format_fixed(loan.interest_rate, 2) + u'%'},
        {u"EMI Amount:"_s, format_money(loan.emi_amount)},
        {u"Start Date:"_s, loan.emi_start_date ? loan.emi_start_date->date().toString(u"yyyy-MM-dd"_s) : u"N/A"_s},
        {u"Current Balance:"_s, format_money(calculate_current_balance())}};
    // Places three facts to a row, each taking a caption column and a value column: index 4 goes
    // to row 1, columns 2 and 3.
    for (int i = 0; i < int(facts.size()); ++i) {
        grid->addWidget(plain(facts[std::size_t(i)].first), i / 3, (i % 3) * 2);
        grid->addWidget(plain(facts[std::size_t(i)].second, true), i / 3, (i % 3) * 2 + 1);
    }
    refresh_payment_table();
}

QWidget* LoanPaymentHistoryDialog::build_history_tab()
{
    auto* tab = new QWidget;
    add_btn = new QPushButton(u"➕ Add Payment"_s);
    edit_btn = new QPushButton(u"✏️ Edit Payment"_s);
    delete_btn = new QPushButton(u"🗑️ Delete Payment"_s);
    generate_btn = new QPushButton(u"🔄 Generate Payment History"_s);
    refresh_btn = new QPushButton(u"🔄 Refresh"_s);
    // Nothing is selected yet; on_payment_selected enables these two once a payment is.
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add_btn, edit_btn, delete_btn, generate_btn})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(refresh_btn);

    payment_table = new QTableWidget(0, ColumnCount);
    setup_record_table(payment_table,
                       {u"Payment Date"_s, u"Principal Amount"_s, u"Interest Amount"_s, u"Total Payment"_s,
                        u"Remaining Balance"_s, u"Payment Method"_s, u"Notes"_s, u"Created Date"_s},
                       true);
    QHeaderView* header = payment_table->horizontalHeader();
    // No sort column until the user picks one: each fill keeps the list order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Notes is left out of this loop and keeps the mode it has from setup_record_table, so long
    // notes do not set the column's width.
    for (int c = Date; c <= Method; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Created, QHeaderView::Stretch);

    auto* stats = new QGroupBox(u"Quick Statistics"_s);
    auto* stats_row = new QHBoxLayout(stats);
    total_paid_label = plain(QString());
    count_label = plain(QString());
    balance_label = plain(QString());
    stats_row->addWidget(total_paid_label);
    stats_row->addWidget(count_label);
    stats_row->addWidget(balance_label);
    stats_row->addStretch();

    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(buttons);
    layout->addWidget(payment_table);
    layout->addWidget(stats);

    connect(add_btn, &QPushButton::clicked, this, &LoanPaymentHistoryDialog::add_payment);
    connect(edit_btn, &QPushButton::clicked, this, &LoanPaymentHistoryDialog::edit_payment);
    connect(delete_btn, &QPushButton::clicked, this, &LoanPaymentHistoryDialog::delete_payment);
    connect(generate_btn, &QPushButton::clicked, this, &LoanPaymentHistoryDialog::generate_payment_history);
    connect(refresh_btn, &QPushButton::clicked, this, &LoanPaymentHistoryDialog::refresh_payment_table);
    connect(payment_table, &QTableWidget::itemSelectionChanged, this, &LoanPaymentHistoryDialog::on_payment_selected);
    return tab;
}

// Only creates the labels; update_statistics fills them on each refresh.
QWidget* LoanPaymentHistoryDialog::build_summary_tab()
{
    auto* tab = new QWidget;
    auto* group = new QGroupBox(u"Payment Summary"_s);
    auto* grid = new QGridLayout(group);
    summary_total = plain(QString(), true);
    summary_principal = plain(QString(), true);
    summary_interest = plain(QString(), true);
    summary_count = plain(QString(), true);
    summary_average = plain(QString(), true);
    const std::vector<std::pair<QString, QLabel*>> rows{{u"Total Payments Made:"_s, summary_total},
                                                        {u"Total Principal Paid:"_s, summary_principal},
                                                        {u"Total Interest Paid:"_s, summary_interest},
                                                        {u"Number of Payments:"_s, summary_count},
                                                        {u"Average Payment:"_s, summary_average}};
    for (int i = 0; i < int(rows.size()); ++i) {
        grid->addWidget(plain(rows[std::size_t(i)].first), i, 0);
        grid->addWidget(rows[std::size_t(i)].second, i, 1);
    }
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(group);
    layout->addStretch();
    return tab;
}

// Reads the stored payments, keeps those of this loan and sorts them newest first. This replaces
// payments_, so pointers from selected_payment are invalid afterwards.
void LoanPaymentHistoryDialog::load_payment_history()
{
    payments_ = payments_of_loan(loan_, store_.load_data<LoanPayment>(QString::fromLatin1(LoanPayment::key)));
    sort_payments_newest_first(payments_);
}

// The balance is the one recorded on the newest payment, not a sum worked out from the amounts.
// With no payments it is the loan's outstanding amount.
double LoanPaymentHistoryDialog::calculate_current_balance() const
{
    if (payments_.empty())
        return loan_.outstanding_amount;
    // Sorts a copy, because new and generated payments are appended to payments_ and its first
    // element need not be the newest.
    std::vector<LoanPayment> ordered = payments_;
    sort_payments_newest_first(ordered);
    return ordered.front().remaining_balance;
}

// Rebuilds the table and then the statistics from payments_; it does not read the store. Call it
// after every change to payments_, since the rows and labels do not follow the list by themselves.
void LoanPaymentHistoryDialog::refresh_payment_table()
{
    // Holds back painting until all rows are in, so the table is not redrawn for each item.
    payment_table->setUpdatesEnabled(false);
    begin_fill(payment_table, int(payments_.size()));
    for (int row = 0; row < int(payments_.size()); ++row) {
        const LoanPayment& p = payments_[std::size_t(row)];
        // Shortens only the displayed text: 50 characters stay as they are, 51 become the first 50
        // plus three dots. The edit dialog gets the full notes from payments_.
        const QString notes = p.notes.size() > 50 ? p.notes.left(50) + u"..."_s : p.notes;
        // Each item gets the payment id, so the selection still finds its record after the user
        // sorts by a column.
        payment_table->setItem(row, Date, text_item(day_text(p.payment_date), p.id));
        payment_table->setItem(row, Principal, number_item(format_money(p.principal_amount), p.id));
        payment_table->setItem(row, Interest, number_item(format_money(p.interest_amount), p.id));
        payment_table->setItem(row, Total, number_item(format_money(p.total_payment), p.id));
        payment_table->setItem(row, Balance, number_item(format_money(p.remaining_balance), p.id));
        payment_table->setItem(row, Method, text_item(p.payment_method, p.id));
        payment_table->setItem(row, Notes, text_item(notes, p.id));
        payment_table->setItem(row, Created,
                               text_item(p.created_date ? p.created_date->date().toString(u"yyyy-MM-dd"_s) : QString(),
                                         p.id));
    }
    end_fill(payment_table, true);
    payment_table->setUpdatesEnabled(true);
    // Called directly so the buttons match the table after the fill, whether or not the rebuild
    // emitted a selection signal.
    on_payment_selected();
    update_statistics();
}

// Adds up payments_ once and feeds both the line under the table and the summary tab, so the two
// show the same figures.
void LoanPaymentHistoryDialog::update_statistics()
{
    double total = 0, principal = 0, interest = 0;
    for (const LoanPayment& p : payments_) {
        total += p.total_payment;
        principal += p.principal_amount;
        interest += p.interest_amount;
    }
    const int count = int(payments_.size());
    total_paid_label->setText(u"Total Paid: "_s + format_money(total));
    count_label->setText(u"Payments: "_s + QString::number(count));
    // Without payments the balance is the loan's outstanding amount, as everywhere else.
    balance_label->setText(u"Balance: "_s + format_money(calculate_current_balance()));
    summary_total->setText(format_money(total));
    summary_principal->setText(format_money(principal));
    summary_interest->setText(format_money(interest));
    summary_count->setText(QString::number(count));
    // The check avoids dividing by zero and shows 0 for an empty list; payments of 10,000 and
    // 12,000 average 11,000.
    summary_average->setText(format_money(count ? total / count : 0.0));
}

// Returns a pointer into payments_, or null without a selection, an id of 0 standing for none. It
// holds only until payments_ is replaced or resized, so callers that go on to change the list copy
// the id first.
LoanPayment* LoanPaymentHistoryDialog::selected_payment()
{
    const qint64 id = selected_record_id(payment_table);
    return id ? find_by_id(payments_, id) : nullptr;
}

void LoanPaymentHistoryDialog::on_payment_selected()
{
    const bool shows = selected_payment() != nullptr;
    edit_btn->setEnabled(shows);
    delete_btn->setEnabled(shows);
}

// The store keeps the payments of all loans under one key, so saving means writing the full list:
// the other loans' payments as stored now, followed by payments_. A payment missing from payments_
// thereby disappears from the store, which is how a deletion takes effect.
bool LoanPaymentHistoryDialog::save_payment_history()
{
    const QString key = QString::fromLatin1(LoanPayment::key);
    // Other loans' payments are read and written back in one hold of the store,
    // so a sync landing in between is not written over.
    const DataManager::StoreLock lock(store_.store());
    std::vector<LoanPayment> all;
    for (const LoanPayment& p : store_.load_data<LoanPayment>(key))
        if (p.loan_id != loan_.id)
            all.push_back(p);
    all.insert(all.end(), payments_.begin(), payments_.end());
    return store_.save_data(key, all);
}

// Makes `changed` the current list and saves it, since save_payment_history reads payments_. The
// first swap leaves the old list in `changed`, so after a failed save the second swap restores it
// without a copy. On false, payments_ is as before and the table still matches it, so callers
// return without a refresh.
bool LoanPaymentHistoryDialog::commit_payments(std::vector<LoanPayment> changed)
{
    std::swap(payments_, changed);
    if (save_payment_history())
        return true;
    std::swap(payments_, changed);
    return false;
}

// Shared by add and edit: null opens an empty entry, a payment opens its values. An empty result
// means the user cancelled or the record failed the check below; the failure has already been
// reported, so callers simply return. Nothing is changed here.
std::optional<LoanPayment> LoanPaymentHistoryDialog::enter_payment(const LoanPayment* existing)
{
    LoanPaymentEntryDialog dialog(existing, loan_, payments_, prompts_, this);
    if (!prompts_.run_dialog(dialog))
        return std::nullopt;
    LoanPayment payment = dialog.get_payment();
    // A second check, on the finished record; the dialog's own check covers the sum of the parts
    // and the loan's start date.
    const QStringList errors = validate_loan_payment(payment);
    if (!errors.isEmpty()) {
        prompts_.tell(this, QMessageBox::Warning, u"Validation Error"_s, errors.join(u'\n'));
        return std::nullopt;
    }
    return payment;
}

void LoanPaymentHistoryDialog::add_payment()
{
    const std::optional<LoanPayment> payment = enter_payment(nullptr);
    if (!payment)
        return;
    std::vector<LoanPayment> changed = payments_;
    // Appended at the end, not sorted in, so the new payment takes the last row until the user
    // sorts the table or the list is loaded again.
    changed.push_back(*payment);
    if (!commit_payments(std::move(changed)))
        return;
    refresh_payment_table();
    prompts_.tell(this, QMessageBox::Information, u"Success"_s, u"Payment added successfully!"_s);
}

void LoanPaymentHistoryDialog::edit_payment()
{
    LoanPayment* selected = selected_payment();
    if (!selected)
        return;
    // The id is noted before the dialog runs, and the record is then looked up by it in the copied
    // list, because `selected` points into payments_ and not into `changed`.
    const qint64 id = selected->id;
    const std::optional<LoanPayment> payment = enter_payment(selected);
    if (!payment)
        return;
    std::vector<LoanPayment> changed = payments_;
    // Overwrites the record in place, so the payment keeps its position in the list even if its
    // date has changed.
    if (LoanPayment* current = find_by_id(changed, id))
        *current = *payment;
    if (!commit_payments(std::move(changed)))
        return;
    refresh_payment_table();
    prompts_.tell(this, QMessageBox::Information, u"Success"_s, u"Payment updated successfully!"_s);
}

void LoanPaymentHistoryDialog::delete_payment()
{
    const LoanPayment* selected = selected_payment();
    if (!selected)
        return;
    const qint64 id = selected->id;
    // The question names the amount and date of the record itself, so the user can tell which
    // payment is meant; a payment without a date leaves that part blank.
    const QString question = u"Are you sure you want to delete the payment of "_s
        + format_money(selected->total_payment) + u" made on "_s + day_text(selected->payment_date) + u"?"_s;
    if (!prompts_.ask_yes_no(this, u"Delete Payment"_s, question))
        return;
    std::vector<LoanPayment> changed = payments_;
    // Removes by id from a copy; payments_ keeps the payment until commit_payments has saved the
    // shorter list.
    std::erase_if(changed, [id](const LoanPayment& p) { return p.id == id; });
    if (!commit_payments(std::move(changed)))
        return;
    refresh_payment_table();
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
    prompts_.tell(this, QMessageBox::Information, u"Success"_s, u"Payment deleted successfully!"_s);
}

// Lets the user pick an end month, generates the missing payments up to it, and commits them in
// one save, so either the whole batch joins payments_ or none of it does. Errors and an empty
// result end the run before anything is changed.
void LoanPaymentHistoryDialog::generate_payment_history()
{
    PaymentGenerationDialog dialog(loan_, payments_, this);
    if (!prompts_.run_dialog(dialog))
        return;
    const PaymentGenerationDialog::Params params = dialog.get_generation_params();
    // The dialog disables its Generate button at 0; this also covers an acceptance that reaches
    // here without that button.
    if (params.preview_count <= 0)
        return;
    std::unique_ptr<QProgressDialog> progress;
    // Up to 12 records run without a progress window; 13 or more show one. The pointer stays null
    // for short runs, and the callback below relies on that.
    if (params.preview_count > 12) {
        progress = std::make_unique<QProgressDialog>(u"Generating payment records..."_s, u"Cancel"_s, 0,
                                                     params.preview_count, this);
        // With a modal progress dialog, setValue also processes pending events, which is what lets
        // a click on Cancel be noticed while the loop is running.
        progress->setWindowModality(Qt::WindowModal);
    }
    // The callback receives the number made so far and returns whether to go on: true without a
    // progress window, false once the user has cancelled. The result does not record a
    // cancellation for this method, so any payments in result.made are saved like those of a full
    // run.
    const GenerationResult result = generate_payments_to_date(loan_, payments_, params.end_date, [&](int made) {
        if (!progress)
            return true;
        progress->setValue(made);
        return !progress->wasCanceled();
    });
    // Checked before the list of new payments, so a run that reports an error saves nothing even
    // if it had made some.
    if (!result.error.isEmpty()) {
        prompts_.tell(this, QMessageBox::Critical, u"Error"_s,
                      u"Failed to generate payment history: Error generating payments: "_s + result.error);
        return;
    }
    if (result.made.empty()) {
        prompts_.tell(this, QMessageBox::Information, u"Info"_s, u"No new payment records were generated."_s);
        return;
    }
    std::vector<LoanPayment> changed = payments_;
    // Existing payments are kept as they are and the new ones follow them.
    // calculate_current_balance sorts its own copy, so this order does not affect the balance
    // shown.
    changed.insert(changed.end(), result.made.begin(), result.made.end());
    if (!commit_payments(std::move(changed)))
        return;
    refresh_payment_table();
    // The month named is that of the last generated payment, which may be earlier than the chosen
    // end. The date is dereferenced unchecked, so generated payments must carry one; the list is
    // known not to be empty at this point.
    prompts_.tell(this, QMessageBox::Information, u"Success"_s,
                  u"Generated %1 new payment records up to %2!"_s.arg(result.made.size())
                      .arg(QLocale(QLocale::English).toString(*result.made.back().payment_date, u"MMMM yyyy"_s)));
}

} // namespace kestrova::investments

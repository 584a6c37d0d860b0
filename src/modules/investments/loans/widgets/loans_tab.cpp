/*
 * Lists the page's loans in a table and lets the user add, edit, delete or open them. The loans
 * belong to the page; the tab keeps no copy and finds a loan again by the id stored in its cells.
 * Each change follows one path: copy the list, alter it in place, hand both to the store, and
 * refill the table only if the store reports success. Refilling also brings the buttons in line
 * with the selection and emits loans_changed, so whatever depends on the loans updates after the
 * table.
 */
#include "modules/investments/loans/widgets/loans_tab.h"

#include "core/base/number_format.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/common/widgets/portfolio_book.h"
#include "modules/investments/loans/widgets/loan_details_dialog.h"
#include "modules/investments/loans/widgets/loan_payment_history_dialog.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The order must match the titles given to setup_record_table, and ColumnCount must stay last
// because it sets the table's width. The resize loop in the constructor also relies on Name,
// Balance and Rate being adjacent.
enum Column { Name, Balance, Rate, Remaining, Emi, Start, End, LastPaid, Tenure, Holder, ColumnCount };

// A date that is not set gives an empty cell.
QString day_text(const OptStamp& value) { return value ? value->date().toString(u"yyyy-MM-dd"_s) : QString(); }

} // namespace

LoansTab::LoansTab(PortfolioBook& page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* title = new QLabel(u"🏦 Loan Details Tracking"_s);
    title->setStyleSheet(u"font-weight: bold; font-size: 14pt;"_s);
    add_btn = new QPushButton(u"➕ Add Loan"_s);
    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch();
    header->addWidget(add_btn);

    loan_table = new QTableWidget(0, ColumnCount);
    setup_record_table(loan_table,
                       {u"Loan Name"_s, u"Current Balance"_s, u"Interest Rate"_s, u"Remaining Period"_s,
                        u"EMI Amount"_s, u"EMI Start Date"_s, u"EMI End Date"_s, u"Last Paid Date"_s,
                        u"Net Tenure"_s, u"Loan Holder"_s},
                       true);
    QHeaderView* columns = loan_table->horizontalHeader();
    // No sort column until the user picks one: each fill keeps the list order.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    for (int c = Name; c <= Rate; ++c)
        columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Sized to their titles at least: squeezed by a stretch they read "ıining P".
    columns->setSectionResizeMode(Remaining, QHeaderView::ResizeToContents);
    // The last column takes the width that is left over.
    columns->setSectionResizeMode(Holder, QHeaderView::Stretch);

    edit_btn = new QPushButton(u"✏️ Edit Loan"_s);
    delete_btn = new QPushButton(u"🗑️ Delete Loan"_s);
    // Nothing is selected yet; on_loan_selected enables both buttons once a row resolves to a
    // loan.
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
    auto* actions = new QHBoxLayout;
    actions->addWidget(edit_btn);
    actions->addWidget(delete_btn);
    actions->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(loan_table);
    layout->addLayout(actions);

    connect(add_btn, &QPushButton::clicked, this, &LoansTab::add_loan);
    connect(edit_btn, &QPushButton::clicked, this, &LoansTab::edit_selected_loan);
    connect(delete_btn, &QPushButton::clicked, this, &LoansTab::delete_selected_loan);
    connect(loan_table, &QTableWidget::itemSelectionChanged, this, &LoansTab::on_loan_selected);
    connect(loan_table, &QTableWidget::cellDoubleClicked, this, &LoansTab::open_loan_payment_history);
}

// The pointer leads into the page's own list, so it must not be used after that list grows,
// shrinks or is replaced. An id of 0 means no record is selected.
LoanDetails* LoansTab::selected_loan()
{
    const qint64 id = selected_record_id(loan_table);
    return id ? find_by_id(page_.loan_details, id) : nullptr;
}

void LoansTab::on_loan_selected()
{
    const bool shows_loan = selected_loan() != nullptr;
    edit_btn->setEnabled(shows_loan);
    delete_btn->setEnabled(shows_loan);
}

void LoansTab::add_loan()
{
    LoanDetailsDialog dialog(nullptr, page_.prompts(), this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    // The copy has to be taken before push_back, because it is the earlier state handed to
    // save_or_undo.
    auto before = page_.loan_details;
    page_.loan_details.push_back(dialog.get_loan());
    if (page_.csv_manager().save_or_undo(page_.loan_details, std::move(before)))
        refresh_loan_table();
}

void LoansTab::edit_selected_loan()
{
    LoanDetails* loan = selected_loan();
    if (!loan)
        return;
    // The id is kept because the pointer may no longer be valid when the dialog closes.
    const qint64 id = loan->id;
    LoanDetailsDialog dialog(loan, page_.prompts(), this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    // The list may have been refilled while the dialog was open.
    auto before = page_.loan_details;
    // The loan is looked up afresh; if it has gone in the meantime, nothing is replaced and the
    // list is saved as it stands.
    if (LoanDetails* current = find_by_id(page_.loan_details, id))
        *current = dialog.get_loan();
    if (page_.csv_manager().save_or_undo(page_.loan_details, std::move(before)))
        refresh_loan_table();
}

void LoansTab::delete_selected_loan()
{
    const LoanDetails* loan = selected_loan();
    if (!loan)
        return;
    // Copied out because erasing shifts the list's elements while the predicate is still
    // comparing, so loan->id could change under it.
    const qint64 id = loan->id;
    if (!page_.prompts().ask_yes_no(this, u"Delete Loan"_s,
                                    u"Are you sure you want to delete the loan '"_s + loan->loan_name + u"'?"_s))
        return;
    // The loan's payments stay in the payment file.
    auto before = page_.loan_details;
    std::erase_if(page_.loan_details, [id](const LoanDetails& l) { return l.id == id; });
    // Without a successful save the table and the buttons stay as they were.
    if (!page_.csv_manager().save_or_undo(page_.loan_details, std::move(before)))
        return;
    refresh_loan_table();
    // Set after the refill, which may have enabled the buttons again through on_loan_selected; a
    // further delete then needs a new selection.
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
}

void LoansTab::open_loan_payment_history(int row, int)
{
    // The loan is found by the id in the Name cell, not by the row number: once the user sorts the
    // table, row 0 need not be the first loan in the list.
    const QTableWidgetItem* item = loan_table->item(row, Name);
    const LoanDetails* loan = item ? find_by_id(page_.loan_details, item->data(kRecordIdRole).toLongLong()) : nullptr;
    if (!loan)
        return;
    try {
        LoanPaymentHistoryDialog dialog(*loan, page_.csv_manager(), page_.prompts(), this);
        page_.prompts().run_dialog(dialog);
    } catch (const std::exception& e) {
        page_.prompts().tell(this, QMessageBox::Critical, u"Error"_s,
                             u"Failed to open payment history: "_s + QString::fromUtf8(e.what()));
    }
    // Runs whatever the dialog returned, and after an error too, since payments saved in the
    // dialog can change the balance shown here.
    refresh_loan_table();
}

void LoansTab::refresh_loan_table()
{
    const auto& loans = page_.loan_details;
    loan_table->setUpdatesEnabled(false);
    // Matched to the loans by position: balances[i] belongs to loans[i], so the list must not
    // change before the loop ends.
    const std::vector<double> balances = page_.loan_current_balances();
    // The fill sits between begin_fill and end_fill because cells are set by row number; if Qt
    // sorted in between, a row could move and its remaining cells would land on another loan.
    begin_fill(loan_table, int(loans.size()));
    for (int row = 0; row < int(loans.size()); ++row) {
        const LoanDetails& loan = loans[std::size_t(row)];
        const double balance = balances[std::size_t(row)];
        loan_table->setItem(row, Name, text_item(loan.loan_name, loan.id));
        loan_table->setItem(row, Balance, number_item(format_money(balance), loan.id));
        loan_table->setItem(row, Rate, number_item(format_fixed(loan.interest_rate, 2) + u'%', loan.id));
        loan_table->setItem(row, Remaining,
                            text_item(QString::number(loan.remaining_period_months) + u" months"_s, loan.id));
        loan_table->setItem(row, Emi, number_item(format_money(loan.emi_amount), loan.id));
        loan_table->setItem(row, Start, text_item(day_text(loan.emi_start_date), loan.id));
        loan_table->setItem(row, End, text_item(day_text(loan.emi_end_date), loan.id));
        loan_table->setItem(row, LastPaid, text_item(day_text(loan.last_paid_date), loan.id));
        loan_table->setItem(row, Tenure, text_item(QString::number(loan.net_tenure) + u" months"_s, loan.id));
        loan_table->setItem(row, Holder, text_item(loan.loan_holder, loan.id));
    }
    end_fill(loan_table, true);
    loan_table->setUpdatesEnabled(true);
    // Refilling can change the selection, so the buttons are worked out again here.
    on_loan_selected();
    // Emitted on every refill, even when no loan changed, so a slot connected to it must not call
    // refresh_loan_table, or the two would call each other endlessly.
    emit loans_changed();
}

} // namespace kestrova::investments

/*
 * Builds a modal form for one transaction, fills it from an existing record if there is one, and
 * turns the input back into an ExpenseRecord on Save. Construction runs in a fixed order: widgets,
 * then stored values, then the watch on the amount field. The category text drives the
 * sub-category list, so any code that sets both has to set the category first. Saving validates
 * the record, hands it to the data model, and closes the dialog only after the model reports
 * success.
 */
#include "modules/expenses/widgets/expense_entry_dialog.h"

#include "modules/expenses/widgets/message_boxes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

// expense_ is set before setup_ui() runs, because the window title depends on is_edit_mode().
ExpenseEntryDialog::ExpenseEntryDialog(ExpenseDataModel* data_model, std::optional<ExpenseRecord> expense,
                                       QWidget* parent)
    : QDialog(parent), data_model_(data_model), expense_(std::move(expense))
{
    setup_ui();
    if (expense_)
        fill_from_record(*expense_);
    // Connected last so that the setValue() call in fill_from_record() does not count as an edit.
    // Example: a stored 12.346 is shown as 12.35; if the user leaves the field alone,
    // amount_edited_ stays false and 12.346 is saved again. Connecting earlier would replace it
    // with the rounded figure.
    connect(amount_spin_, &QDoubleSpinBox::valueChanged, this, [this] { amount_edited_ = true; });
}

void ExpenseEntryDialog::setup_ui()
{
    setWindowTitle(is_edit_mode() ? u"Edit Expense"_s : u"Add New Expense"_s);
    setModal(true);
    setMinimumSize(400, 500);
    resize(450, 550);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    auto* frame = new QFrame(this);
    frame->setObjectName(u"expenseFormFrame"_s);
    auto* form = new QFormLayout(frame);
    form->setSpacing(10);

    // The starting date comes from the model's today(), not from the system clock directly.
    date_edit_ = new QDateEdit(data_model_->today(), frame);
    date_edit_->setObjectName(u"expenseDateEdit"_s);
    date_edit_->setCalendarPopup(true);
    date_edit_->setDisplayFormat(u"dd/MM/yyyy"_s);
    form->addRow(u"Date:"_s, date_edit_);

    type_combo_ = new QComboBox(frame);
    type_combo_->setObjectName(u"expenseTypeCombo"_s);
    type_combo_->addItems(transaction_types());
    form->addRow(u"Type:"_s, type_combo_);

    category_combo_ = new QComboBox(frame);
    category_combo_->setObjectName(u"expenseCategoryCombo"_s);
    category_combo_->setEditable(true);
    // NoInsert keeps typed text out of the drop-down list when Enter is pressed; the text itself
    // is still read through currentText().
    category_combo_->setInsertPolicy(QComboBox::NoInsert);
    category_combo_->addItems(data_model_->get_category_list());
    form->addRow(u"Category:"_s, category_combo_);

    subcategory_combo_ = new QComboBox(frame);
    subcategory_combo_->setObjectName(u"expenseSubcategoryCombo"_s);
    subcategory_combo_->setEditable(true);
    subcategory_combo_->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(u"Sub-category:"_s, subcategory_combo_);

    mode_combo_ = new QComboBox(frame);
    mode_combo_->setObjectName(u"expenseTransactionModeCombo"_s);
    mode_combo_->addItems(transaction_modes());
    form->addRow(u"Payment Mode:"_s, mode_combo_);

    amount_spin_ = new QDoubleSpinBox(frame);
    amount_spin_->setObjectName(u"expenseAmountSpinbox"_s);
    amount_spin_->setDecimals(2);
    // The spin box starts at 0, which lies below the minimum, so this call raises the value of a
    // new form to 0.01.
    amount_spin_->setRange(0.01, kMaximumAmount);
    amount_spin_->setPrefix(u"₹ "_s);
    form->addRow(u"Amount:"_s, amount_spin_);

    notes_edit_ = new QTextEdit(frame);
    notes_edit_->setObjectName(u"expenseNotesEdit"_s);
    notes_edit_->setMaximumHeight(80);
    // Pasted formatting is dropped on entry, which matches the plain text that record_from_form()
    // reads.
    notes_edit_->setAcceptRichText(false);
    notes_edit_->setPlaceholderText(u"Optional notes about this expense..."_s);
    form->addRow(u"Notes:"_s, notes_edit_);
    layout->addWidget(frame);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(u"expenseDialogButtonBox"_s);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ExpenseEntryDialog::save_expense);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fires for typed text as well as for list choices, so the sub-categories follow each change.
    // Empty text is skipped, which leaves the previous sub-category list in place while the user
    // clears the field to type another name.
    connect(category_combo_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            refill_subcategories(text);
    });
    // The first category was selected by addItems() before the connection existed, so its
    // sub-categories have to be loaded by hand.
    refill_subcategories(category_combo_->currentText());
}

// On this editable combo, clear() also wipes the typed text, so a sub-category entered earlier is
// lost. After a refill the first entry is current; for an empty category the list stays empty.
void ExpenseEntryDialog::refill_subcategories(const QString& category)
{
    subcategory_combo_->clear();
    if (!category.isEmpty())
        subcategory_combo_->addItems(data_model_->get_subcategory_list(category));
}

// The match is exact and case-sensitive. Example: with two entries and a text that is not among
// them, findText() gives -1, the text is appended, and index 2 becomes current.
void ExpenseEntryDialog::select_or_add(QComboBox* combo, const QString& text)
{
    int index = combo->findText(text);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void ExpenseEntryDialog::fill_from_record(const ExpenseRecord& record)
{
    // A record without a valid date leaves the field on the model's today().
    if (record.date.isValid())
        date_edit_->setDate(record.date);
    // A stored type or mode the lists lack ("Debit", "Unknown") is offered too, so saving keeps it.
    select_or_add(type_combo_, record.type);
    category_combo_->setCurrentText(record.category);
    // The signal handler does not cover every case: it ignores an empty category, and no signal
    // comes when the text was already current. This call makes the list fit the record in those
    // cases too.
    refill_subcategories(record.category);
    // Has to come after the refill, which would erase it.
    subcategory_combo_->setCurrentText(record.sub_category);
    select_or_add(mode_combo_, record.transaction_mode);
    // The field rounds to two decimals and clamps to its range; the exact figure remains in
    // expense_->amount.
    amount_spin_->setValue(record.amount);
    notes_edit_->setPlainText(record.notes);
}

ExpenseRecord ExpenseEntryDialog::record_from_form() const
{
    ExpenseRecord record;
    // Carries over the identity and creation time, which the form does not show, so an update
    // keeps both.
    if (expense_) {
        record.id = expense_->id;
        record.created_at = expense_->created_at;
    }
    record.date = date_edit_->date();
    record.type = type_combo_->currentText();
    record.category = category_combo_->currentText();
    record.sub_category = subcategory_combo_->currentText();
    record.transaction_mode = mode_combo_->currentText();
    // An amount the field cannot show exactly (more decimals, beyond its range) is kept unless retyped.
    record.amount = expense_ && !amount_edited_ ? expense_->amount : amount_spin_->value();
    record.notes = notes_edit_->toPlainText();
    // The rules get the time from the model's now(), evaluated only if they call the function.
    record.apply_construction_rules([model = data_model_] { return model->now(); });
    return record;
}

// Validation problems, a refused save and exceptions each lead to a message box and leave the
// dialog open with the input intact. Exceptions are caught here because this runs as a slot, and
// Qt does not support throwing out of one.
void ExpenseEntryDialog::save_expense()
{
    try {
        const ExpenseRecord record = record_from_form();
        const QStringList problems = record.validate();
        if (!problems.isEmpty()) {
            show_message(this, QMessageBox::Warning, u"Validation Error"_s, problems.join(u'\n'));
            return;
        }
        // An update needs an id. A record handed in without one is added as a new expense, even
        // though the dialog is in edit mode.
        const bool saved = is_edit_mode() && record.id ? data_model_->update_expense(*record.id, record)
                                                       : data_model_->add_expense(record);
        if (!saved) {
            show_message(this, QMessageBox::Critical, u"Error"_s, u"Failed to save expense"_s);
            return;
        }
        // Sent before accept(), so listeners run while the dialog is still open. The record is
        // const, so the map holds what the form produced and not anything the model assigns while
        // adding.
        emit expense_saved(row_to_map(record.to_dict()));
        accept();
    } catch (const std::exception& error) {
        show_message(this, QMessageBox::Critical, u"Error"_s, u"An error occurred: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace kestrova::expenses

/*
 * Builds the form for one day's income, keeps its totals live and stores the result. Construction
 * runs setup_ui and then load_record, which fills the fields from the given record or, for a new
 * entry, from the model's goal for the chosen day. A change to an amount or to the goal runs
 * update_calculations, which touches the display alone. Saving gathers the fields into a record,
 * validates it, checks that the day is free, writes it through the model, then emits income_saved
 * and closes. A failure at any of these steps shows a message and leaves the dialog open.
 */
#include "modules/income/widgets/income_entry_dialog.h"

#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kestrova::income {

namespace {

// Ties a form row to a position in IncomeRecord::amounts: the same index picks the label, the spin
// box and the amount, so reordering kFields would put amounts under the wrong source.
struct SourceField {
    const char16_t* label;
    const char* object_name;
};

// In source order, which is also the form's order.
const std::array<SourceField, kSourceCount> kFields = {{
    {u"Zomato:", "incomeZomatoSpinbox"},
    {u"Swiggy:", "incomeSwiggySpinbox"},
    {u"Shadow Fax:", "incomeShadowFaxSpinbox"},
    {u"PC Repair:", "incomePCRepairSpinbox"},
    {u"Settings:", "incomeSettingsSpinbox"},
    {u"YouTube:", "incomeYouTubeSpinbox"},
    {u"GP Links:", "incomeGPLinksSpinbox"},
    {u"ID Sales:", "incomeIDSalesSpinbox"},
    {u"Other Sources:", "incomeOtherSpinbox"},
    {u"Extra Work:", "incomeExtraWorkSpinbox"},
}};

QVariantMap to_map(const RowData& row)
{
    QVariantMap map;
    for (const auto& [key, value] : row)
        map.insert(key, value);
    return map;
}

} // namespace

// The model is dereferenced during construction, so it must not be null. setup_ui has to come
// first because load_record writes into the widgets it creates.
IncomeEntryDialog::IncomeEntryDialog(IncomeDataModel* model, std::optional<IncomeRecord> record, QWidget* parent)
    : QDialog(parent), model_(model), record_(std::move(record))
{
    setup_ui();
    load_record();
}

void IncomeEntryDialog::setup_ui()
{
    setWindowTitle(is_edit_mode() ? QStringLiteral("Edit Income Entry") : QStringLiteral("Add Income Entry"));
    setMinimumSize(450, 600);
    resize(500, 650);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // Thirteen fields need more height than the dialog's size gives with
    // larger fonts: they keep the height their text needs and the form scrolls.
    auto* scroll = new QScrollArea(this);
    // Lets the form follow the width of the viewport instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* frame = new QFrame(scroll);
    frame->setObjectName(QStringLiteral("incomeFormFrame"));
    auto* form = new QFormLayout(frame);
    form->setSpacing(12);

    date_edit_ = new QDateEdit(frame);
    date_edit_->setObjectName(QStringLiteral("incomeDateEdit"));
    date_edit_->setCalendarPopup(true);
    date_edit_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // load_record reads this date to look up a new entry's goal, so it must be set before that
    // runs.
    date_edit_->setDate(model_->today());
    form->addRow(QStringLiteral("Date:"), date_edit_);

    goal_spin_ = new ExactAmountSpinBox(frame);
    goal_spin_->setObjectName(QStringLiteral("incomeGoalSpinbox"));
    form->addRow(QStringLiteral("Daily Goal:"), goal_spin_);

    auto* section = new QLabel(QStringLiteral("Income Sources"), frame);
    section->setObjectName(QStringLiteral("incomeSectionLabel"));
    QFont bold = section->font();
    bold.setBold(true);
    section->setFont(bold);
    form->addRow(section);

    for (int i = 0; i < kSourceCount; ++i) {
        auto* spin = new ExactAmountSpinBox(frame);
        spin->setObjectName(QString::fromLatin1(kFields[size_t(i)].object_name));
        form->addRow(QString::fromUtf16(kFields[size_t(i)].label), spin);
        source_spins_[size_t(i)] = spin;
        // The slot reads every source box and writes labels created further down. Connecting this
        // early works because no value changes until load_record; setting one inside this loop
        // would reach pointers that are still null.
        connect(spin, &QDoubleSpinBox::valueChanged, this, &IncomeEntryDialog::update_calculations);
    }
    connect(goal_spin_, &QDoubleSpinBox::valueChanged, this, &IncomeEntryDialog::update_calculations);

    total_label_ = new QLabel(QStringLiteral("₹ 0.00"), frame);
    total_label_->setObjectName(QStringLiteral("incomeTotalLabel"));
    QFont total_font = total_label_->font();
    total_font.setBold(true);
    total_font.setPointSize(12);
    total_label_->setFont(total_font);
    form->addRow(QStringLiteral("Total Earned:"), total_label_);

    progress_bar_ = new QProgressBar(frame);
    progress_bar_->setObjectName(QStringLiteral("incomeProgressBar"));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    form->addRow(QStringLiteral("Progress:"), progress_bar_);

    status_label_ = new QLabel(QStringLiteral("Pending"), frame);
    status_label_->setObjectName(QStringLiteral("incomeStatusLabel"));
    form->addRow(QStringLiteral("Status:"), status_label_);

    notes_edit_ = new QTextEdit(frame);
    notes_edit_->setObjectName(QStringLiteral("incomeNotesEdit"));
    notes_edit_->setMaximumHeight(80);
    notes_edit_->setPlaceholderText(QStringLiteral("Optional notes about today's income..."));
    form->addRow(QStringLiteral("Notes:"), notes_edit_);
    scroll->setWidget(frame);
    layout->addWidget(scroll, 1);

    // The buttons sit outside the scroll area, so they stay in view however long the form is. Save
    // leads to save_income rather than straight to accept, so that a rejected or failed save can
    // keep the dialog open.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("incomeDialogButtonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &IncomeEntryDialog::save_income);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void IncomeEntryDialog::load_record()
{
    if (!record_) {
        goal_spin_->set_exact_value(model_->get_day_goal(date_edit_->date()));
        // A new entry's goal is its day's goal: choosing another day brings that day's,
        // unless the user typed a goal of their own.
        connect(date_edit_, &QDateEdit::dateChanged, this, [this](const QDate& day) {
            // The field still holding the suggestion counts as untouched. With 2000 suggested, a
            // new date replaces it, but a typed 2500 stays; typing 2000 again makes it follow the
            // date once more.
            if (goal_spin_->value() == suggested_goal_shown_)
                set_suggested_goal(model_->get_day_goal(day));
        });
        suggested_goal_shown_ = goal_spin_->value();
        for (auto* spin : source_spins_)
            spin->set_exact_value(0.0);
    } else {
        // A record without a valid date leaves the field on today's date from setup_ui. In this
        // branch dateChanged is not connected, so moving an existing entry to another day keeps
        // its stored goal.
        if (record_->date.isValid())
            date_edit_->setDate(record_->date);
        goal_spin_->set_exact_value(record_->goal_inc);
        for (int i = 0; i < kSourceCount; ++i)
            source_spins_[size_t(i)]->set_exact_value(record_->amounts[size_t(i)]);
        notes_edit_->setPlainText(record_->notes);
    }
    // Setting a box to the value it already holds emits no valueChanged, so an entry of zeros
    // would not refresh the labels without this call.
    update_calculations();
}

void IncomeEntryDialog::update_calculations()
{
    double total = 0.0;
    for (auto* spin : source_spins_)
        total += spin->exact_value();
    const double goal = goal_spin_->exact_value();
    total_label_->setText(QStringLiteral("₹ ") + format_fixed(total, 2));
    // The bar is capped at 100 and cut to a whole number: 250 of 500 gives 50, 750 of 500 gives
    // 100, and 200 of 300 gives 66. A goal of zero gives 0 instead of a division by zero.
    progress_bar_->setValue(goal > 0 ? int(std::min(100.0, total / goal * 100.0)) : 0);
    QString status;
    QString colour;
    // Tested first so that a day with nothing earned reads as pending even when its goal is also
    // zero and the two would compare equal.
    if (total == 0) {
        status = QStringLiteral("Pending");
        colour = QStringLiteral("#999999");
    } else if (total > goal) {
        status = QStringLiteral("Exceeded");
        colour = QStringLiteral("#00aa00");
    } else if (total == goal) {
        status = QStringLiteral("Completed");
        colour = QStringLiteral("#0e639c");
    } else {
        status = QStringLiteral("In Progress");
        colour = QStringLiteral("#ff8800");
    }
    status_label_->setText(status);
    status_label_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour));
}

// Reads the goal back through value() after setting it, because the date handler compares with
// value() too; remembering the argument could miss a match if the field shows it rounded.
void IncomeEntryDialog::set_suggested_goal(double goal)
{
    goal_spin_->set_exact_value(goal);
    suggested_goal_shown_ = goal_spin_->value();
}

IncomeRecord IncomeEntryDialog::record_from_fields() const
{
    // Starts from an empty record and takes over just the id of the one being edited. Everything
    // else comes from the fields, and normalise runs last so that validation and saving see the
    // normalised record.
    IncomeRecord record;
    if (record_)
        record.id = record_->id;
    record.date = date_edit_->date();
    for (int i = 0; i < kSourceCount; ++i)
        record.amounts[size_t(i)] = source_spins_[size_t(i)]->exact_value();
    record.goal_inc = goal_spin_->exact_value();
    record.notes = notes_edit_->toPlainText();
    record.normalise(model_->now());
    return record;
}

void IncomeEntryDialog::save_income()
{
    try {
        const IncomeRecord record = record_from_fields();
        if (const QStringList messages = record.validate(); !messages.isEmpty()) {
            show_warning(this, QStringLiteral("Validation Error"), messages.join(u'\n'));
            return;
        }
        // One record a day: the dialog stays open so the day can be changed.
        const std::optional<std::int64_t> editing = record_ ? record_->id : std::nullopt;
        // Passing the id of the record being edited keeps it from counting as a duplicate of
        // itself when its date is unchanged.
        if (model_->record_id_on_date(record.date, editing)) {
            show_warning(this, QStringLiteral("Validation Error"), IncomeDataModel::duplicate_day_message(record.date));
            return;
        }
        // A record that was passed in without an id is added as new, since there is no stored row
        // to update.
        const StoreOutcome outcome = run_capturing(model_->data_manager(), [&] {
            if (record_ && record_->id)
                return model_->update_income_record(*record_->id, record);
            return model_->add_income_record(record);
        });
        if (!outcome.ok) {
            show_warning(this, QStringLiteral("Error"),
                         with_reason(QStringLiteral("Failed to save income record"), outcome.message));
            return;
        }
        // Listeners are told before the dialog closes, and they get the record that was stored
        // rather than a fresh reading of the fields.
        emit income_saved(to_map(record.to_dict()));
        accept();
    } catch (const std::exception& error) {
        // Exceptions are stopped here because this runs as a slot, and Qt does not support letting
        // them pass through its signal delivery.
        show_critical(this, QStringLiteral("Error"),
                      QStringLiteral("An error occurred: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace kestrova::income

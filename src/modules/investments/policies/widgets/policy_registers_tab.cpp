/*
 * Shows the insurance and LIC policies in two filterable tables and lets the user add, edit and
 * delete them. The lists belong to the PortfolioBook, which both registers hold by reference, so
 * it must outlive them. A table row leads back to its record through the id kept in its first
 * cell, not through its position. Each change copies the list, gets the user's input or consent,
 * alters the list, hands the old copy to the save and then redraws from the list. Filters only
 * hide rows. The tables stay empty until refresh_tables() first runs.
 */
#include "modules/investments/policies/widgets/policy_registers_tab.h"

#include "modules/investments/policies/models/policy_registers.h"
#include "modules/investments/common/widgets/category_management_dialog.h"
#include "modules/investments/common/widgets/portfolio_book.h"
#include "modules/investments/policies/widgets/lic_benefit_calculator_dialog.h"
#include "modules/investments/policies/widgets/policy_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcPolicies, "src.modules.investments.widgets.PolicyTrackingTab")

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The "All" entry must come first, because the clear methods and refill_filter() fall back to
// index 0. The box has no parent until filter_group() puts it in a layout.
QComboBox* filter_box(const QString& all, const QStringList& items)
{
    auto* box = new QComboBox;
    box->addItem(all);
    box->addItems(items);
    return box;
}

// Keeps the choice when it is still offered, else the "All" entry.
void refill_filter(QComboBox* box, const QString& all, const QStringList& items)
{
    // Read before clear(), which would lose it.
    const QString chosen = box->currentText();
    // Without the blocker, clearing and refilling would fire currentTextChanged and run the filter
    // against a half-built list. No signal is sent for the final choice either, so callers must
    // filter again themselves.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(all);
    box->addItems(items);
    // With "Motor" chosen and the items {"Health", "Motor"}, findText() gives 2, since "All" is 0
    // and "Health" is 1. If "Motor" has been dropped it gives -1, and the box goes to 0.
    const int at = box->findText(chosen);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

// The list of widths may be shorter than the table: columns past its end keep their size, and the
// last one stretches over the space left.
void set_widths(QTableWidget* table, const std::vector<int>& widths)
{
    QHeaderView* header = table->horizontalHeader();
    // The given widths, widened where a column's title would be cut.
    for (int c = 0; c < int(widths.size()); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // A column given 80 whose title needs 95 becomes 95, while one given 150 with the same
        // title stays at 150.
        table->setColumnWidth(c, std::max(widths[std::size_t(c)], header->sectionSizeHint(c)));
    }
    header->setStretchLastSection(true);
    // Section -1 means that no column is the sort column, so the table starts without a sort
    // arrow.
    header->setSortIndicator(-1, Qt::AscendingOrder);
}

// A default QColor is invalid, so leaving out the text colour keeps the cell's normal one. The
// item is returned for chaining and stays the caller's to place.
QTableWidgetItem* coloured(QTableWidgetItem* item, const QColor& background, const QColor& text = {})
{
    item->setBackground(background);
    if (text.isValid())
        item->setForeground(text);
    return item;
}

// Shows every row, then hides the rows whose record fails the test.
template <class R, class Test>
void apply_filter(QTableWidget* table, std::vector<R>& list, Test passes)
{
    // The record is looked up by id for each row, so the table's order need not match the list's.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        const R* record = item ? find_by_id(list, item->data(kRecordIdRole).toLongLong()) : nullptr;
        // One call both shows and hides, so rows hidden by an earlier filter come back here. A row
        // with no first cell, or whose record has left the list, is hidden as well.
        table->setRowHidden(row, !record || !passes(*record));
    }
}

// The filter group: each labelled list, then the search box and the clear button.
QGroupBox* filter_group(const QString& title, const std::vector<std::pair<QString, QComboBox*>>& lists,
                        QLineEdit* search, QPushButton* clear)
{
    auto* group = new QGroupBox(title);
    auto* row = new QHBoxLayout(group);
    // The layout is already installed on the group, so each widget added becomes a child of the
    // group and is deleted with it.
    for (const auto& [label, box] : lists) {
        row->addWidget(new QLabel(label));
        row->addWidget(box);
    }
    row->addWidget(new QLabel(u"Search:"_s));
    // The stretch of 1 gives the search box the spare width.
    row->addWidget(search, 1);
    row->addWidget(clear);
    return group;
}

QHBoxLayout* row_buttons(QPushButton* a, QPushButton* b)
{
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch();
    return row;
}

// The stretch goes in before the buttons and pushes them to the right; row_buttons() adds it after
// them and so keeps them left.
QHBoxLayout* right_aligned(const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

} // namespace

// ---- general insurance ----------------------------------------------------------

enum InsuranceColumn {
    // The values are column indexes, so their order must match the titles given to
    // setup_record_table() and the list in set_widths(). The count has to stay last: with 14
    // columns before it, it equals 14.
    IName, IProvider, IType, INumber, ICoverageType, ICoverage, IPremium, IFrequency, IStart, IEnd, IStatus,
    IDeductible, IBeneficiaries, IRemarks, InsuranceColumnCount
};

InsuranceRegister::InsuranceRegister(PortfolioBook& page, QWidget* parent) : QWidget(parent), page_(page)
{
    add_btn = new QPushButton(u"➕ Add Policy"_s);
    manage_btn = new QPushButton(u"📋 Manage Policy Types"_s);

    // These type choices are only a first fill; each refresh_policy_table() takes them from the
    // page again.
    type_filter = filter_box(QString::fromLatin1(kAllTypes), page.policy_types);
    status_filter = filter_box(QString::fromLatin1(kAllStatus), insurance_statuses());
    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(u"Search by policy name, provider, or number..."_s);
    clear_btn = new QPushButton(u"🔄 Clear Filters"_s);
    // A single "&" in a group title marks a shortcut key, so it is doubled to show as one.
    QGroupBox* filters = filter_group(u"Filter && Search"_s,
                                      {{u"Filter by Type:"_s, type_filter}, {u"Filter by Status:"_s, status_filter}},
                                      search_edit, clear_btn);

    table = new QTableWidget(0, InsuranceColumnCount);
    setup_record_table(table,
                       {u"Policy Name"_s, u"Provider"_s, u"Type"_s, u"Policy Number"_s, u"Coverage Type"_s,
                        u"Coverage Amount"_s, u"Premium"_s, u"Frequency"_s, u"Start Date"_s, u"End Date"_s,
                        u"Status"_s, u"Deductible"_s, u"Beneficiaries"_s, u"Remarks"_s},
                       true);
    table->setObjectName(u"insurancePolicyTable"_s);
    // Thirteen widths for fourteen columns: Remarks has none because it is the last and stretches.
    set_widths(table, {150, 120, 100, 120, 120, 100, 80, 80, 90, 90, 80, 80, 120});
    use_cell_colours(table);

    edit_btn = new QPushButton(u"✏️ Edit Policy"_s);
    delete_btn = new QPushButton(u"🗑️ Delete Policy"_s);
    // Nothing is selected yet; on_policy_selected() turns the buttons on.
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(right_aligned({add_btn, manage_btn}));
    layout->addWidget(filters);
    layout->addWidget(table, 1);
    layout->addLayout(row_buttons(edit_btn, delete_btn));

    connect(add_btn, &QPushButton::clicked, this, &InsuranceRegister::add_policy);
    connect(manage_btn, &QPushButton::clicked, this, &InsuranceRegister::manage_policy_types);
    connect(edit_btn, &QPushButton::clicked, this, &InsuranceRegister::edit_selected_policy);
    connect(delete_btn, &QPushButton::clicked, this, &InsuranceRegister::delete_selected_policy);
    connect(clear_btn, &QPushButton::clicked, this, &InsuranceRegister::clear_policy_filters);
    // Both lists and the search text lead to the same method, which reads all three inputs afresh,
    // so it doesn't matter which of them changed.
    connect(type_filter, &QComboBox::currentTextChanged, this, &InsuranceRegister::filter_policies);
    connect(status_filter, &QComboBox::currentTextChanged, this, &InsuranceRegister::filter_policies);
    connect(search_edit, &QLineEdit::textChanged, this, &InsuranceRegister::filter_policies);
    connect(table, &QTableWidget::itemSelectionChanged, this, &InsuranceRegister::on_policy_selected);
}

// The callers ignore the result, because they redraw from the list either way and so show the new
// state or the restored one.
bool InsuranceRegister::save_policies(std::vector<InsurancePolicy> before)
{
    return page_.csv_manager().save_or_undo(page_.insurance_policies, std::move(before));
}

void InsuranceRegister::on_policy_selected()
{
    const qint64 id = selected_record_id(table);
    // An id of 0 counts as no selection, and an id whose record is no longer in the list leaves
    // the buttons off too.
    const bool chosen = id && find_by_id(page_.insurance_policies, id);
    edit_btn->setEnabled(chosen);
    delete_btn->setEnabled(chosen);
}

void InsuranceRegister::add_policy()
{
    // The copy must be taken before the list changes, since it is what a refused save restores. On
    // cancel it is simply dropped.
    auto before = page_.insurance_policies;
    InsurancePolicyDialog dialog(nullptr, page_.policy_types, page_.prompts(), this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    page_.insurance_policies.push_back(dialog.get_policy());
    save_policies(std::move(before));
    refresh_policy_table();
}

void InsuranceRegister::edit_selected_policy()
{
    auto before = page_.insurance_policies;
    const qint64 id = selected_record_id(table);
    // This points into the vector, so it holds only as long as the list isn't resized. It is used
    // to fill the dialog and not after it has run.
    const InsurancePolicy* policy = id ? find_by_id(page_.insurance_policies, id) : nullptr;
    if (!policy)
        return;
    InsurancePolicyDialog dialog(policy, page_.policy_types, page_.prompts(), this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    // Found again by id because the event loop ran while the dialog was open, and a change to the
    // list in that time could have left the earlier pointer dangling. If the record is gone, the
    // edit is dropped.
    if (InsurancePolicy* current = find_by_id(page_.insurance_policies, id))
        *current = dialog.get_policy();
    save_policies(std::move(before));
    refresh_policy_table();
}

void InsuranceRegister::delete_selected_policy()
{
    auto before = page_.insurance_policies;
    const qint64 id = selected_record_id(table);
    const InsurancePolicy* policy = id ? find_by_id(page_.insurance_policies, id) : nullptr;
    // The record is needed just for its name in the question; the removal below goes by id.
    if (!policy
        || !page_.prompts().ask_yes_no(this, u"Delete Policy"_s,
                                       u"Are you sure you want to delete the policy '"_s + policy->policy_name
                                           + u"'?"_s))
        return;
    // Removes every record with this id, not just the first.
    std::erase_if(page_.insurance_policies, [id](const InsurancePolicy& p) { return p.id == id; });
    save_policies(std::move(before));
    refresh_policy_table();
    // The refresh has already set the buttons from the selection. This turns them off even if a
    // row is still selected, until the selection next changes.
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
}

void InsuranceRegister::manage_policy_types()
{
    CategoryManagementDialog dialog(page_.policy_types, this, page_.prompts());
    dialog.setWindowTitle(u"Manage Policy Types"_s);
    if (!page_.prompts().run_dialog(dialog))
        return;
    // Only the list of choices is replaced. Policies keep the type text they have, even when that
    // type has been removed.
    page_.policy_types = dialog.get_categories();
    // The refill is silent, so the rows must be filtered afterwards: if the chosen type was
    // removed, the box is back on "All" and hidden rows have to reappear.
    update_type_filter();
    filter_policies();
}

void InsuranceRegister::update_type_filter()
{
    refill_filter(type_filter, QString::fromLatin1(kAllTypes), page_.policy_types);
}

void InsuranceRegister::filter_policies()
{
    // The "All" entries are passed on as their own text, so insurance_matches() has to recognise
    // the same constants that filled the boxes.
    const InsuranceFilter filter{type_filter->currentText(), status_filter->currentText(), search_edit->text()};
    apply_filter(table, page_.insurance_policies,
                 [&](const InsurancePolicy& p) { return insurance_matches(p, filter); });
}

void InsuranceRegister::clear_policy_filters()
{
    {
        // The blockers make the three resets cost one filter pass instead of up to three. They
        // live just to the end of this block.
        const QSignalBlocker a(type_filter), b(status_filter), c(search_edit);
        type_filter->setCurrentIndex(0);
        status_filter->setCurrentIndex(0);
        search_edit->clear();
    }
    filter_policies();
}

void InsuranceRegister::refresh_policy_table()
{
    const auto& policies = page_.insurance_policies;
    // Painting stays off until the filter has run, so rows that should be hidden never flash up.
    table->setUpdatesEnabled(false);
    // QTableWidget moves a row as soon as a value lands in its sorted column, so live sorting
    // during this loop would scatter one record over several rows. Keep the cell filling between
    // begin_fill() and end_fill().
    begin_fill(table, int(policies.size()));
    for (int row = 0; row < int(policies.size()); ++row) {
        const InsurancePolicy& p = policies[std::size_t(row)];
        const auto put = [&](int column, QTableWidgetItem* item) { table->setItem(row, column, item); };
        // The filter reads the id from this first column, so this cell must always be set and
        // carry it.
        put(IName, text_item(p.policy_name, p.id));
        put(IProvider, text_item(p.insurance_provider, p.id));
        put(IType, text_item(p.policy_type, p.id));
        put(INumber, text_item(p.policy_number, p.id));
        put(ICoverageType, text_item(p.coverage_type, p.id));
        put(ICoverage, number_item(policy_amount_text(p.coverage_amount), p.id));
        put(IPremium, number_item(policy_amount_text(p.premium_amount), p.id));
        put(IFrequency, text_item(p.payment_frequency, p.id));
        put(IStart, text_item(policy_date_text(p.policy_start_date), p.id));
        put(IEnd, text_item(policy_date_text(p.valid_till), p.id));
        QTableWidgetItem* status = text_item(p.current_status, p.id);
        // A status other than these three keeps the table's normal colours.
        if (p.current_status == u"Active")
            coloured(status, QColor(144, 238, 144));
        else if (p.current_status == u"Expired")
            coloured(status, QColor(255, 182, 193));
        else if (p.current_status == u"Pending Renewal")
            coloured(status, QColor(255, 255, 224));
        put(IStatus, status);
        put(IDeductible, number_item(policy_amount_text(p.deductible_amount), p.id));
        // With no beneficiaries entered, the column shows the nominee: an empty field and the
        // nominee "Spouse" give "Spouse".
        put(IBeneficiaries, text_item(p.beneficiaries.isEmpty() ? p.nominee : p.beneficiaries, p.id));
        put(IRemarks, text_item(p.remarks, p.id));
    }
    end_fill(table, true);
    // The filter comes after both the rows and the type list are in place, since it tests the new
    // rows against the choice that survived the refill.
    update_type_filter();
    filter_policies();
    table->setUpdatesEnabled(true);
    // Refilling may change the selection, so the buttons are set again from what is selected now.
    on_policy_selected();
}

// ---- LIC ------------------------------------------------------------------------

enum LicColumn {
    // The same rule as for the insurance columns: this order must match the titles and widths
    // below. Twelve columns precede the count, so it equals 12.
    LHolder, LNumber, LType, LPlan, LPremium, LFrequency, LSumAssured, LMaturity, LStatus, LNominee, LAgent,
    LRemarks, LicColumnCount
};

LicRegister::LicRegister(PortfolioBook& page, QWidget* parent) : QWidget(parent), page_(page)
{
    add_btn = new QPushButton(u"➕ Add LIC Policy"_s);

    // Starts with "All" alone; update_lic_family_filter() adds the holders.
    family_filter = filter_box(QString::fromLatin1(kAllFamilyMembers), {});
    type_filter = filter_box(QString::fromLatin1(kAllTypes), page.lic_policy_types);
    status_filter = filter_box(QString::fromLatin1(kAllStatus), lic_statuses());
    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(u"Search by policy number, holder name, or plan..."_s);
    clear_btn = new QPushButton(u"🔄 Clear Filters"_s);
    QGroupBox* filters = filter_group(u"Filter && Search LIC Policies"_s,
                                      {{u"Filter by Family Member:"_s, family_filter},
                                       {u"Filter by Type:"_s, type_filter},
                                       {u"Filter by Status:"_s, status_filter}},
                                      search_edit, clear_btn);

    table = new QTableWidget(0, LicColumnCount);
    setup_record_table(table,
                       {u"Policy Holder"_s, u"Policy Number"_s, u"Policy Type"_s, u"Plan Name"_s,
                        u"Premium Amount"_s, u"Premium Frequency"_s, u"Sum Assured"_s, u"Maturity Date"_s,
                        u"Status"_s, u"Nominee"_s, u"Agent"_s, u"Remarks"_s},
                       true);
    table->setObjectName(u"licPolicyTable"_s);
    // Eleven widths for twelve columns, again leaving Remarks to stretch.
    set_widths(table, {120, 120, 100, 150, 100, 100, 100, 100, 80, 100, 100});
    use_cell_colours(table);

    edit_btn = new QPushButton(u"✏️ Edit LIC Policy"_s);
    delete_btn = new QPushButton(u"🗑️ Delete LIC Policy"_s);
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(right_aligned({add_btn}));
    layout->addWidget(filters);
    layout->addWidget(table, 1);
    layout->addLayout(row_buttons(edit_btn, delete_btn));

    connect(add_btn, &QPushButton::clicked, this, &LicRegister::add_lic_policy);
    connect(edit_btn, &QPushButton::clicked, this, &LicRegister::edit_selected_lic_policy);
    connect(delete_btn, &QPushButton::clicked, this, &LicRegister::delete_selected_lic_policy);
    connect(clear_btn, &QPushButton::clicked, this, &LicRegister::clear_lic_filters);
    for (QComboBox* box : {family_filter, type_filter, status_filter})
        connect(box, &QComboBox::currentTextChanged, this, &LicRegister::filter_lic_policies);
    connect(search_edit, &QLineEdit::textChanged, this, &LicRegister::filter_lic_policies);
    connect(table, &QTableWidget::itemSelectionChanged, this, &LicRegister::on_lic_policy_selected);
    // The column is ignored, so a double click anywhere in a row opens the calculator. Passing
    // this as context ends the connection with the register.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { open_benefit_calculator(row); });
}

bool LicRegister::save_policies(std::vector<LICPolicy> before)
{
    return page_.csv_manager().save_or_undo(page_.lic_policies, std::move(before));
}

// The save must come first: when it is refused the old list is put back, and both the table and
// the family list are then built from that.
void LicRegister::store_change(std::vector<LICPolicy> before)
{
    save_policies(std::move(before));
    refresh_lic_policy_table();
    update_lic_family_filter();
}

void LicRegister::on_lic_policy_selected()
{
    const qint64 id = selected_record_id(table);
    const bool chosen = id && find_by_id(page_.lic_policies, id);
    edit_btn->setEnabled(chosen);
    delete_btn->setEnabled(chosen);
}

void LicRegister::add_lic_policy()
{
    auto before = page_.lic_policies;
    // The family members are gathered from the current policies, so a new holder is offered from
    // the next time the form opens.
    LICPolicyDialog dialog(nullptr, page_.lic_policy_types, lic_family_members(page_.lic_policies), page_.prompts(),
                           this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    page_.lic_policies.push_back(dialog.get_policy());
    store_change(std::move(before));
}

void LicRegister::edit_selected_lic_policy()
{
    auto before = page_.lic_policies;
    const qint64 id = selected_record_id(table);
    const LICPolicy* policy = id ? find_by_id(page_.lic_policies, id) : nullptr;
    if (!policy)
        return;
    LICPolicyDialog dialog(policy, page_.lic_policy_types, lic_family_members(page_.lic_policies), page_.prompts(),
                           this);
    if (!page_.prompts().run_dialog(dialog))
        return;
    // As in the insurance edit, the record is found afresh by id, because the pointer from before
    // the dialog may no longer hold.
    if (LICPolicy* current = find_by_id(page_.lic_policies, id))
        *current = dialog.get_policy();
    store_change(std::move(before));
}

void LicRegister::delete_selected_lic_policy()
{
    auto before = page_.lic_policies;
    const qint64 id = selected_record_id(table);
    const LICPolicy* policy = id ? find_by_id(page_.lic_policies, id) : nullptr;
    if (!policy
        || !page_.prompts().ask_yes_no(this, u"Confirm Delete"_s,
                                       u"Are you sure you want to delete the LIC policy "_s + policy->policy_number
                                           + u" for "_s + policy->policy_holder_name + u'?'))
        return;
    // policy may dangle after this line, so its number and holder are read above, for the
    // question.
    std::erase_if(page_.lic_policies, [id](const LICPolicy& p) { return p.id == id; });
    store_change(std::move(before));
    edit_btn->setEnabled(false);
    delete_btn->setEnabled(false);
}

void LicRegister::update_lic_family_filter()
{
    // When the last policy of the chosen holder is deleted, that name disappears and the box
    // returns to "All". The refill sends no signal, so without the filter call below the other
    // holders' rows would stay hidden.
    refill_filter(family_filter, QString::fromLatin1(kAllFamilyMembers), lic_family_members(page_.lic_policies));
    filter_lic_policies();
}

void LicRegister::filter_lic_policies()
{
    const LicFilter filter{family_filter->currentText(), type_filter->currentText(), status_filter->currentText(),
                           search_edit->text()};
    apply_filter(table, page_.lic_policies, [&](const LICPolicy& p) { return lic_matches(p, filter); });
}

void LicRegister::clear_lic_filters()
{
    {
        // All four inputs are reset under blockers, so a single filter pass follows.
        const QSignalBlocker a(family_filter), b(type_filter), c(status_filter), d(search_edit);
        family_filter->setCurrentIndex(0);
        type_filter->setCurrentIndex(0);
        status_filter->setCurrentIndex(0);
        search_edit->clear();
    }
    filter_lic_policies();
}

void LicRegister::open_benefit_calculator(int row)
{
    // The row comes from the table, not the list, so the record is reached through the id in the
    // first cell. A missing cell or record ends the call quietly.
    const QTableWidgetItem* item = table->item(row, 0);
    const LICPolicy* policy = item ? find_by_id(page_.lic_policies, item->data(kRecordIdRole).toLongLong()) : nullptr;
    if (!policy)
        return;
    // Covers both building and running the calculator. A std::exception from either is logged and
    // shown to the user, and the register stays open.
    try {
        // The calculator works on its own copy: its defaults are shown, never stored.
        LICBenefitCalculatorDialog dialog(policy, page_.prompts(), this);
        page_.prompts().run_dialog(dialog);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qCCritical(lcPolicies).noquote() << u"Error opening benefit calculator: "_s + error;
        page_.prompts().tell(this, QMessageBox::Critical, u"Error"_s, u"Failed to open benefit calculator: "_s + error);
    }
}

void LicRegister::refresh_lic_policy_table()
{
    const auto& policies = page_.lic_policies;
    table->setUpdatesEnabled(false);
    begin_fill(table, int(policies.size()));
    for (int row = 0; row < int(policies.size()); ++row) {
        const LICPolicy& p = policies[std::size_t(row)];
        const auto put = [&](int column, QTableWidgetItem* item) { table->setItem(row, column, item); };
        put(LHolder, text_item(p.policy_holder_name, p.id));
        put(LNumber, text_item(p.policy_number, p.id));
        put(LType, text_item(p.policy_type, p.id));
        put(LPlan, text_item(p.plan_name, p.id));
        put(LPremium, number_item(policy_amount_text(p.premium_amount), p.id));
        put(LFrequency, text_item(p.premium_frequency, p.id));
        put(LSumAssured, number_item(policy_amount_text(p.sum_assured), p.id));
        put(LMaturity, text_item(policy_date_text(p.maturity_date), p.id));
        QTableWidgetItem* status = text_item(p.current_status, p.id);
        // Each known status sets a dark background with a light text colour, so the two must be
        // changed together to stay readable. Other statuses keep the normal colours.
        if (p.current_status == u"Active")
            coloured(status, QColor(45, 90, 45), QColor(144, 238, 144));
        else if (p.current_status == u"Lapsed")
            coloured(status, QColor(90, 45, 45), QColor(255, 182, 193));
        else if (p.current_status == u"Paid-up")
            coloured(status, QColor(90, 90, 45), QColor(255, 255, 224));
        else if (p.current_status == u"Matured")
            coloured(status, QColor(45, 60, 90), QColor(173, 216, 230));
        put(LStatus, status);
        put(LNominee, text_item(p.nominee_name, p.id));
        // The agent cell is made from the whole record, not from a single field.
        put(LAgent, text_item(lic_agent_text(p), p.id));
        put(LRemarks, text_item(p.remarks, p.id));
    }
    end_fill(table, true);
    // The page's type list arrives after the tab is built.
    refill_filter(type_filter, QString::fromLatin1(kAllTypes), page_.lic_policy_types);
    // The family list is not rebuilt here, so store_change() and refresh_tables() call
    // update_lic_family_filter() after this method.
    filter_lic_policies();
    table->setUpdatesEnabled(true);
    on_lic_policy_selected();
}

// ---- the tab ----------------------------------------------------------------------

PolicyTrackingTab::PolicyTrackingTab(PortfolioBook& page, QWidget* parent) : QWidget(parent)
{
    auto* title = new QLabel(u"🛡️ Policy Tracking"_s);
    QFont font(u"Arial"_s, 14);
    font.setBold(true);
    title->setFont(font);
    sub_tabs = new QTabWidget;
    // Built without a parent: addTab() below hands each register to the tab widget, which then
    // owns it.
    insurance = new InsuranceRegister(page);
    lic = new LicRegister(page);
    sub_tabs->addTab(insurance, u"🏥 General Insurance"_s);
    sub_tabs->addTab(lic, u"🏛️ LIC Policy Tracking"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(sub_tabs, 1);
}

// The registers redraw after their own changes only, so call this once the page's lists are filled
// and again whenever they are replaced from elsewhere.
void PolicyTrackingTab::refresh_tables()
{
    insurance->refresh_policy_table();
    lic->refresh_lic_policy_table();
    // The family list offers the holders from the start, not only after a change.
    lic->update_lic_family_filter();
}

} // namespace kestrova::investments

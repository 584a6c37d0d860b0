/*
 * Edits one record at a time in modal dialogs built on a shared base with a form and a button row.
 * Each dialog copies the record it is given, or starts a new one, and fills its controls from it;
 * the getter later writes the controls back into that copy, stamps last_updated and returns it.
 * The caller's own record is therefore untouched, and fields without a control keep their values.
 * Several dialogs derive amounts while the user types, and there the order of connecting signals
 * and setting values decides whether stored or recalculated numbers are shown.
 */
#include "modules/investments/portfolio/widgets/record_dialogs.h"

#include "modules/investments/portfolio/models/portfolio_calculations.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The range starts at zero, so negative amounts cannot be entered. The spin box clamps and rounds
// whatever is set: with three decimals 1.23456 becomes 1.235, and a stored value above max is
// shown as max. Percent and unit boxes pass an empty prefix to lose the rupee sign.
QDoubleSpinBox* money_box(double max, int decimals = 2, const QString& prefix = u"₹"_s, const QString& suffix = {})
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0, max);
    box->setDecimals(decimals);
    box->setPrefix(prefix);
    box->setSuffix(suffix);
    return box;
}

QComboBox* choice_box(const QStringList& items, bool editable)
{
    auto* box = new QComboBox;
    box->addItems(items);
    box->setEditable(editable);
    return box;
}

// The match is exact, including case. Text outside the list is still shown in an editable box,
// while a fixed list keeps its current choice.
void show_text(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    if (at >= 0)
        box->setCurrentIndex(at);
    else if (box->isEditable())
        box->setEditText(text);
}

QTextEdit* short_text(int max_height, const QString& placeholder = {})
{
    auto* edit = new QTextEdit;
    // Pasted formatting is dropped, in keeping with the getters, which read plain text.
    edit->setAcceptRichText(false);
    edit->setMaximumHeight(max_height);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QLineEdit* line(const QString& placeholder = {})
{
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

RecordDialog::RecordDialog(const QString& title, int width, int height, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    resize(width, height);
    // The outer layout must be a QVBoxLayout, as add_buttons casts to that type, and it is set on
    // the dialog at once so that rows added later get the dialog as their parent.
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);
}

// Adds the row below the form, with the save button as the default for Enter. Both buttons only
// end the dialog; the record is read afterwards through the derived class's getter. cancel_first
// swaps the two positions and nothing else.
void RecordDialog::add_buttons(const QString& save_text, bool cancel_first)
{
    auto* row = new QHBoxLayout;
    auto* save = new QPushButton(save_text);
    auto* cancel = new QPushButton(u"Cancel"_s);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch();
    row->addWidget(cancel_first ? cancel : save);
    row->addWidget(cancel_first ? save : cancel);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

MutualFundStockDialog::MutualFundStockDialog(const MutualFundStock* fund, QStringList categories,
                                             QStringList subcategories, QWidget* parent)
    : RecordDialog(u"Add/Edit Mutual Fund/Stock"_s, 500, 450, parent),
      fund_(fund ? *fund : new_record<MutualFundStock>())
{
    // The caller's lists win; these defaults stand in only for an empty one. Either way both boxes
    // are editable, so the user can type a category that is not listed.
    if (categories.isEmpty())
        categories = {u"Equity"_s, u"Debt"_s, u"Hybrid"_s, u"ELSS"_s, u"International"_s, u"Sectoral"_s};
    if (subcategories.isEmpty())
        subcategories = {u"Large Cap"_s, u"Mid Cap"_s, u"Small Cap"_s, u"Multi Cap"_s, u"Value"_s, u"Growth"_s};
    name = line(u"e.g., HDFC Top 100 Fund, Reliance Industries"_s);
    symbol = line(u"e.g., HDFC100, RELIANCE"_s);
    category = choice_box(categories, true);
    sub_category = choice_box(subcategories, true);
    geography = choice_box({u"Indian"_s, u"International"_s}, false);
    unit_price = money_box(999999.99);
    units = money_box(999999.99, 3, {});
    amount = money_box(99999999.99);
    amount->setReadOnly(true);
    allocation = money_box(100, 2, {}, u"%"_s);
    remarks = short_text(80);
    form_->addRow(u"Name:"_s, name);
    form_->addRow(u"Symbol:"_s, symbol);
    form_->addRow(u"Category:"_s, category);
    form_->addRow(u"Sub Category:"_s, sub_category);
    form_->addRow(u"Geographic Classification:"_s, geography);
    form_->addRow(u"Unit Price:"_s, unit_price);
    form_->addRow(u"Units:"_s, units);
    form_->addRow(u"Amount:"_s, amount);
    form_->addRow(u"Allocation %:"_s, allocation);
    form_->addRow(u"Remarks:"_s, remarks);
    add_buttons();
    // Amount is read-only for typing, but setValue still reaches it. It follows price and units:
    // 12.50 times 4 gives 50.00. The connections exist before the record is loaded, so an edited
    // fund shows the product, not its stored amount.
    auto update_amount = [this] { amount->setValue(unit_price->value() * units->value()); };
    connect(unit_price, &QDoubleSpinBox::valueChanged, this, update_amount);
    connect(units, &QDoubleSpinBox::valueChanged, this, update_amount);
    if (fund) {
        name->setText(fund->name);
        symbol->setText(fund->symbol);
        show_text(category, fund->category);
        show_text(sub_category, fund->sub_category);
        show_text(geography, fund->geographic_classification);
        unit_price->setValue(fund->unit_price);
        units->setValue(fund->units);
        allocation->setValue(fund->allocation_percent);
        remarks->setPlainText(fund->remarks);
    }
}

MutualFundStock MutualFundStockDialog::get_fund()
{
    fund_.name = name->text().trimmed();
    fund_.symbol = symbol->text().trimmed();
    fund_.category = category->currentText().trimmed();
    fund_.sub_category = sub_category->currentText().trimmed();
    fund_.geographic_classification = geography->currentText().trimmed();
    fund_.unit_price = unit_price->value();
    fund_.units = units->value();
    fund_.amount = amount->value();
    fund_.allocation_percent = allocation->value();
    fund_.remarks = remarks->toPlainText().trimmed();
    fund_.last_updated = clock::now();
    // The current value follows the edited units only with a known price: 20 times 3 units gives
    // 60. With a price of zero the earlier current_amount stays in the record.
    if (fund_.current_price > 0)
        fund_.current_amount = fund_.current_price * fund_.units;
    return fund_;
}

PurchaseTransactionDialog::PurchaseTransactionDialog(const MutualFundPurchaseHistory* entry,
                                                     const std::vector<MutualFundStock>& funds, QWidget* parent)
    : RecordDialog(entry ? u"Edit Purchase Transaction"_s : u"Add Purchase Transaction"_s, 500, 400, parent),
      entry_(entry ? *entry : new_record<MutualFundPurchaseHistory>())
{
    fund = new QComboBox;
    // The id rides along as item data, so selection and read-out work by id and two funds with the
    // same label stay distinct.
    for (const auto& f : funds)
        fund->addItem(f.name + u" ("_s + f.symbol + u')', f.id);
    type = choice_box({u"Buy"_s, u"Sell"_s, u"Dividend"_s, u"Bonus"_s}, false);
    date = new QDateEdit(clock::today());
    date->setCalendarPopup(true);
    date->setDisplayFormat(u"yyyy-MM-dd"_s);
    units = money_box(999999.999, 3, {});
    unit_price = money_box(999999.99, 2, {});
    total = money_box(9999999.99, 2, {});
    total->setReadOnly(true);
    fees = money_box(99999.99, 2, {});
    net = money_box(9999999.99, 2, {});
    net->setReadOnly(true);
    notes = line();
    form_->addRow(u"Fund/Stock:"_s, fund);
    form_->addRow(u"Transaction Type:"_s, type);
    form_->addRow(u"Transaction Date:"_s, date);
    form_->addRow(u"Units:"_s, units);
    form_->addRow(u"Unit Price (₹):"_s, unit_price);
    form_->addRow(u"Total Amount (₹):"_s, total);
    form_->addRow(u"Fees (₹):"_s, fees);
    form_->addRow(u"Net Amount (₹):"_s, net);
    form_->addRow(u"Notes:"_s, notes);
    add_buttons();
    // Net is recomputed by hand because it depends on total, and total has no connection of its
    // own. For 10 units at 25 the total is 250; with fees of 5 a buy nets 255 and a sell 245.
    auto recompute_total = [this] {
        total->setValue(units->value() * unit_price->value());
        recompute_net();
    };
    connect(units, &QDoubleSpinBox::valueChanged, this, recompute_total);
    connect(unit_price, &QDoubleSpinBox::valueChanged, this, recompute_total);
    connect(fees, &QDoubleSpinBox::valueChanged, this, &PurchaseTransactionDialog::recompute_net);
    if (entry) {
        const int at = fund->findData(entry->fund_id);
        fund->setCurrentIndex(at >= 0 ? at : 0);
        // Case is ignored because stored types can be in capitals, as a units correction on the
        // analysis tab passes BUY or SELL, while this list says Buy and Sell.
        for (int i = 0; i < type->count(); ++i)
            if (type->itemText(i).compare(entry->transaction_type, Qt::CaseInsensitive) == 0)
                type->setCurrentIndex(i);
        if (entry->transaction_date)
            date->setDate(*entry->transaction_date);
        // Order matters here. Units and price each trigger a new total and net, so the stored
        // total is set after them; fees trigger the net again, so the stored net comes last.
        // Loaded earlier, either would be replaced by a calculated one.
        units->setValue(entry->units);
        unit_price->setValue(entry->unit_price);
        total->setValue(entry->total_amount);
        fees->setValue(entry->fees);
        net->setValue(entry->net_amount);
        notes->setText(entry->notes);
    }
}

void PurchaseTransactionDialog::recompute_net()
{
    // Only a buy adds the fees; every other type subtracts them. The result stops at zero: a sale
    // of 3 with fees of 5 nets 0, not -2.
    const bool buy = type->currentText().compare(u"buy"_s, Qt::CaseInsensitive) == 0;
    net->setValue(std::max(0.0, buy ? total->value() + fees->value() : total->value() - fees->value()));
}

MutualFundPurchaseHistory PurchaseTransactionDialog::get_transaction()
{
    // With an empty fund list there is no current item, and the id is stored as 0.
    entry_.fund_id = fund->count() > 0 ? fund->currentData().toLongLong() : 0;
    entry_.transaction_type = type->currentText();
    entry_.transaction_date = date->date();
    entry_.units = units->value();
    entry_.unit_price = unit_price->value();
    entry_.total_amount = total->value();
    entry_.fees = fees->value();
    entry_.net_amount = net->value();
    entry_.notes = notes->text();
    entry_.last_updated = clock::now();
    return entry_;
}

CurrentResourceDialog::CurrentResourceDialog(const CurrentResource* resource, const std::vector<CurrentResource>& all,
                                             QWidget* parent)
    : RecordDialog(u"Add/Edit Current Resource"_s, 400, 300, parent),
      resource_(resource ? *resource : new_record<CurrentResource>())
{
    category = line(u"e.g., Savings, Fixed Deposits, Stocks"_s);
    amount = money_box(999999.99, 2, {}, u" Lakhs"_s);
    share = money_box(100, 2, {}, u"%"_s);
    share->setReadOnly(true);
    share->setStyleSheet(u"color: grey;"_s);
    form_->addRow(u"Category:"_s, category);
    form_->addRow(u"Amount (In Lakhs):"_s, amount);
    form_->addRow(u"Allocation % (Auto):"_s, share);
    add_buttons();
    // Sums the other resources once, when the dialog opens. The edited one is left out by id,
    // since its amount comes from the box and would otherwise count twice.
    double others = 0;
    for (const auto& r : all)
        if (r.id != resource_.id)
            others += r.amount_lakhs;
    // The share is taken of the whole including this entry: 10 with 30 elsewhere gives 10 / 40 *
    // 100 = 25. A zero sum gives 0 and avoids the division. `others` is captured by value because
    // the constructor's local is gone when the user edits the amount.
    connect(amount, &QDoubleSpinBox::valueChanged, this, [this, others](double value) {
        const double sum = others + value;
        share->setValue(sum > 0 ? value / sum * 100 : 0);
    });
    if (resource) {
        category->setText(resource->category);
        amount->setValue(resource->amount_lakhs);
        // Set after the amount, whose signal may just have put a calculated share here, so the
        // stored percentage is what an unchanged record shows and returns.
        share->setValue(resource->allocation_percent);
    }
}

CurrentResource CurrentResourceDialog::get_resource()
{
    resource_.category = category->text().trimmed();
    resource_.amount_lakhs = amount->value();
    resource_.allocation_percent = share->value();
    resource_.last_updated = clock::now();
    return resource_;
}

AssetLiabilityDialog::AssetLiabilityDialog(const AssetLiability* item, const QStringList& categories, QWidget* parent)
    : RecordDialog(u"Add/Edit Asset/Liability"_s, 400, 350, parent), item_(item ? *item : new_record<AssetLiability>())
{
    name = line(u"e.g., House, Car, Credit Card Debt"_s);
    // Asset or Liability is a closed choice, while the category may be typed freely; get_item
    // therefore trims only the category of the two.
    type = choice_box({u"Asset"_s, u"Liability"_s}, false);
    category = choice_box(categories, true);
    percentage = money_box(100, 2, {}, u"%"_s);
    form_->addRow(u"Name:"_s, name);
    form_->addRow(u"Type:"_s, type);
    form_->addRow(u"Category:"_s, category);
    form_->addRow(u"Percentage:"_s, percentage);
    add_buttons();
    if (item) {
        name->setText(item->name);
        show_text(type, item->type);
        show_text(category, item->category);
        percentage->setValue(item->percentage);
    }
}

AssetLiability AssetLiabilityDialog::get_item()
{
    item_.name = name->text().trimmed();
    item_.type = type->currentText();
    item_.category = category->currentText().trimmed();
    item_.percentage = percentage->value();
    item_.last_updated = clock::now();
    return item_;
}

OwnedAssetDialog::OwnedAssetDialog(const OwnedAsset* asset, const QStringList& categories, QWidget* parent)
    : RecordDialog(u"Add/Edit Owned Asset"_s, 500, 600, parent), asset_(asset ? *asset : new_record<OwnedAsset>())
{
    name = line(u"e.g., Primary Residence, Honda City, Gold Jewelry"_s);
    category = choice_box(categories, true);
    sub_category = line(u"e.g., House, Car, Jewelry, Savings Account"_s);
    description = short_text(80, u"Brief description of the asset"_s);
    // A date box cannot be blank, so it starts at today. A record without a purchase date keeps
    // that day on screen, and get_asset stores it.
    purchase_date = new QDateEdit(clock::today());
    purchase_date->setCalendarPopup(true);
    purchase_date->setDisplayFormat(u"yyyy-MM-dd"_s);
    purchase_value = money_box(999999999, 2, {}, u" ₹"_s);
    current_value = money_box(999999999, 2, {}, u" ₹"_s);
    location = line(u"e.g., Mumbai, Garage, Bank Locker"_s);
    notes = short_text(80, u"Additional notes about the asset"_s);
    form_->addRow(u"Asset Name:"_s, name);
    form_->addRow(u"Category:"_s, category);
    form_->addRow(u"Sub-Category:"_s, sub_category);
    form_->addRow(u"Description:"_s, description);
    form_->addRow(u"Purchase Date:"_s, purchase_date);
    form_->addRow(u"Purchase Value:"_s, purchase_value);
    form_->addRow(u"Current Value:"_s, current_value);
    form_->addRow(u"Location:"_s, location);
    form_->addRow(u"Notes:"_s, notes);
    add_buttons();
    if (asset) {
        name->setText(asset->name);
        show_text(category, asset->category);
        sub_category->setText(asset->sub_category);
        description->setPlainText(asset->description);
        if (asset->purchase_date)
            purchase_date->setDate(asset->purchase_date->date());
        purchase_value->setValue(asset->purchase_value);
        current_value->setValue(asset->current_value);
        location->setText(asset->location);
        notes->setPlainText(asset->notes);
    }
}

OwnedAsset OwnedAssetDialog::get_asset()
{
    asset_.name = name->text().trimmed();
    asset_.category = category->currentText().trimmed();
    asset_.sub_category = sub_category->text().trimmed();
    asset_.description = description->toPlainText().trimmed();
    // The box holds a plain date and the record a Stamp, hence the conversion here and the date()
    // call when loading.
    asset_.purchase_date = Stamp::from(purchase_date->date());
    asset_.purchase_value = purchase_value->value();
    asset_.current_value = current_value->value();
    asset_.location = location->text().trimmed();
    asset_.notes = notes->toPlainText().trimmed();
    asset_.last_updated = clock::now();
    return asset_;
}

AllocationSettingDialog::AllocationSettingDialog(const AllocationSettings* setting, QWidget* parent)
    : RecordDialog(u"Allocation Setting"_s, 400, 300, parent),
      setting_(setting ? *setting : new_record<AllocationSettings>())
{
    // The entries are suggestions, since category and sub-category accept other text. A stored
    // setting with a value outside these two lists is thus shown as it is by show_text.
    category = choice_box({u"Equity"_s, u"Debt"_s, u"Gold"_s, u"Hybrid"_s, u"ELSS"_s, u"International"_s,
                           u"Sectoral"_s, u"Loan"_s},
                          true);
    sub_category = choice_box({u"Large Cap"_s, u"Mid Cap"_s, u"Small Cap"_s, u"Multi Cap"_s, u"Value"_s,
                               u"Growth"_s, u"Corporate"_s, u"Banking & PSU"_s, u"Index"_s, u"ETF"_s, u"Stock"_s},
                              true);
    geography = choice_box({QString(), u"Indian"_s, u"International"_s}, false);
    percent = money_box(100, 2, {}, u"%"_s);
    form_->addRow(u"Category:"_s, category);
    form_->addRow(u"Sub-Category:"_s, sub_category);
    form_->addRow(u"Geographic Classification:"_s, geography);
    form_->addRow(u"Allocation Percentage:"_s, percent);
    add_buttons(u"Save"_s, true);
    if (setting) {
        show_text(category, setting->category);
        show_text(sub_category, setting->sub_category);
        show_text(geography, setting->geographic_classification);
        percent->setValue(setting->allocation_percent);
    }
}

AllocationSettings AllocationSettingDialog::get_setting()
{
    setting_.category = category->currentText().trimmed();
    setting_.sub_category = sub_category->currentText().trimmed();
    setting_.geographic_classification = geography->currentText().trimmed();
    setting_.allocation_percent = percent->value();
    setting_.last_updated = clock::now();
    return setting_;
}

MonthlySavingsTargetDialog::MonthlySavingsTargetDialog(const MonthlySavingsTarget* target, QWidget* parent)
    : RecordDialog(u"Monthly Savings Target"_s, 400, 250, parent),
      target_(target ? *target : new_record<MonthlySavingsTarget>())
{
    auto* header = new QLabel(u"💰 Set Monthly Savings Target"_s);
    header->setStyleSheet(u"font-weight: bold; font-size: 14pt;"_s);
    header->setAlignment(Qt::AlignCenter);
    auto* info = new QLabel(u"Set your monthly savings target amount. This will be used to calculate recommended "
                            u"allocation amounts for each investment category."_s);
    info->setWordWrap(true);
    info->setStyleSheet(u"color: grey;"_s);
    form_->addRow(header);
    form_->addRow(info);
    amount = money_box(9999999.99, 2, u"₹ "_s);
    // Read from target_ and not from the argument, which may be null; a new record then supplies
    // the starting amount and notes.
    amount->setValue(target_.target_amount);
    notes = short_text(60, u"Optional notes about your savings target..."_s);
    notes->setPlainText(target_.notes);
    form_->addRow(u"Monthly Target Amount:"_s, amount);
    form_->addRow(u"Notes:"_s, notes);
    add_buttons(u"Save Target"_s, true);
}

MonthlySavingsTarget MonthlySavingsTargetDialog::get_target()
{
    target_.target_amount = amount->value();
    // Notes are kept exactly as typed here, unlike the multi-line texts in the other dialogs,
    // which are trimmed.
    target_.notes = notes->toPlainText();
    target_.last_updated = clock::now();
    return target_;
}

GoalPlanningDialog::GoalPlanningDialog(const FinancialGoal* goal, QWidget* parent)
    : RecordDialog(u"Add/Edit Financial Goal"_s, 500, 400, parent), goal_(goal ? *goal : new_record<FinancialGoal>())
{
    name = line();
    cost = money_box(99999999.99);
    years = new QSpinBox;
    years->setRange(1, 50);
    future_value = money_box(99999999.99);
    future_value->setReadOnly(true);
    sip = money_box(99999999.99);
    sip->setReadOnly(true);
    horizon = choice_box({u"Short Term"_s, u"Medium Term"_s, u"Long Term"_s}, false);
    action_plan = short_text(80);
    form_->addRow(u"Goal Name:"_s, name);
    form_->addRow(u"Current Cost:"_s, cost);
    form_->addRow(u"Years Until Goal:"_s, years);
    form_->addRow(u"Future Value:"_s, future_value);
    form_->addRow(u"Monthly SIP Required:"_s, sip);
    form_->addRow(u"Time Horizon:"_s, horizon);
    form_->addRow(u"Action for Plan:"_s, action_plan);
    add_buttons();
    // Connected before the goal is loaded, so a change of cost or years made below also runs
    // calculate_sip. For a new goal the two results stay at zero until the user changes one of
    // these inputs.
    connect(cost, &QDoubleSpinBox::valueChanged, this, &GoalPlanningDialog::calculate_sip);
    connect(years, &QSpinBox::valueChanged, this, &GoalPlanningDialog::calculate_sip);
    if (goal) {
        name->setText(goal->goal_name);
        cost->setValue(goal->current_cost);
        // Clamped to the spin box's range while still 64 bits wide, so the cast to int cannot
        // overflow: 0 becomes 1, 75 becomes 50, and 12 stays 12.
        years->setValue(int(std::clamp<qint64>(goal->years_until_goal, 1, 50)));
        future_value->setValue(goal->future_value); // the stored amounts win over the recalculation
        sip->setValue(goal->monthly_sip_required);
        show_text(horizon, goal->time_horizon);
        action_plan->setPlainText(goal->action_plan);
    }
}

// Recomputes both results from the inputs, so any later change of cost or years replaces the
// stored amounts shown at opening. The result boxes are read-only to the user and limited to their
// own range, which caps a larger projection.
void GoalPlanningDialog::calculate_sip()
{
    const auto projection = project_goal(cost->value(), years->value());
    future_value->setValue(projection.future_value_field);
    sip->setValue(projection.monthly_sip);
}

FinancialGoal GoalPlanningDialog::get_goal()
{
    goal_.goal_name = name->text().trimmed();
    goal_.current_cost = cost->value();
    // Taken from the box, so a stored value outside 1 to 50 comes back clamped even if the user
    // changed nothing.
    goal_.years_until_goal = years->value();
    goal_.future_value = future_value->value();
    goal_.monthly_sip_required = sip->value();
    goal_.time_horizon = horizon->currentText();
    goal_.action_plan = action_plan->toPlainText().trimmed();
    goal_.last_updated = clock::now();
    return goal_;
}

} // namespace kestrova::investments

// The "Mutual Funds & Stocks" tab of the investments page and its price update.
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "kit/themes/theme_utils.h"

#include "core/base/number_format.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/market/models/price_fetcher.h"
#include "modules/investments/market/models/price_update.h"
#include "modules/investments/common/widgets/category_management_dialog.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"
#include "kit/common/tab_pages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcInvestmentHoldings, "src.modules.investments.widgets.InvestmentTrackerWidget.holdings")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The label has no parent yet; the layout it is added to gives it one.
QLabel* bold_title(const QString& text, int points)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(u"Arial"_s, points, QFont::Bold));
    return label;
}

// Pale backgrounds keep dark text in every theme.
void tint(QTableWidgetItem* item, const QColor& background)
{
    item->setBackground(background);
    item->setForeground(QColor(0x21, 0x21, 0x21));
}

} // namespace

QWidget* InvestmentTrackerWidget::build_holdings_tab()
{
    auto* sub_tabs = new QTabWidget(tab_page_parent(tabs_));
    sub_tabs->addTab(build_holdings_sub_tab(), u"📈 Holdings"_s);
    sub_tabs->addTab(build_purchase_sub_tab(), u"📋 Purchase History"_s);
    return sub_tabs;
}

QWidget* InvestmentTrackerWidget::build_holdings_sub_tab()
{
    // Built without a parent, since addTab in build_holdings_tab takes ownership of the page.
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* header = new QHBoxLayout;
    header->addWidget(bold_title(u"📈 Mutual Funds & Stocks"_s, 14));
    header->addStretch();
    add_fund_btn = new QPushButton(u"➕ Add Fund/Stock"_s);
    auto* manage = new QPushButton(u"🏷️ Manage Categories"_s);
    auto* manage_sub = new QPushButton(u"🏷️ Manage Sub-Categories"_s);
    update_prices_btn = new QPushButton(u"🔄 Update Prices"_s);
    update_prices_btn->setToolTip(u"Click to fetch current market prices for all investments"_s);
    for (auto* b : {add_fund_btn, manage, manage_sub, update_prices_btn})
        header->addWidget(b);
    connect(add_fund_btn, &QPushButton::clicked, this, &InvestmentTrackerWidget::add_mutual_fund);
    connect(manage, &QPushButton::clicked, this, &InvestmentTrackerWidget::manage_fund_categories);
    connect(manage_sub, &QPushButton::clicked, this, &InvestmentTrackerWidget::manage_fund_subcategories);
    connect(update_prices_btn, &QPushButton::clicked, this, &InvestmentTrackerWidget::update_all_prices);
    layout->addLayout(header);

    auto* summary = new QHBoxLayout;
    portfolio_summary_label = new QLabel(u"Total Portfolio Value: ₹0.00"_s);
    portfolio_summary_label->setFont(QFont(u"Arial"_s, 12, QFont::Bold));
    set_tone(portfolio_summary_label, u"success"_s);
    last_update_label = new QLabel(u"Last Updated: Never"_s);
    last_update_label->setFont(QFont(u"Arial"_s, 10));
    set_tone(last_update_label, u"muted"_s); // a grey that reads in every theme
    // The small bar sits beside the update time and the wide one below it. They show the same
    // progress, so the price update code always sets them as a pair.
    price_update_progress = new QProgressBar;
    main_progress_bar = new QProgressBar;
    for (auto* bar : {price_update_progress, main_progress_bar}) {
        bar->setVisible(false);
        bar->setFormat(u"%p%"_s);
    }
    summary->addWidget(portfolio_summary_label);
    summary->addStretch();
    summary->addWidget(last_update_label);
    summary->addWidget(price_update_progress);
    layout->addLayout(summary);
    layout->addWidget(main_progress_bar);

    funds_table = new QTableWidget;
    // The order of these headings is fixed by refresh_mutual_funds_table, which fills columns 0 to
    // 9 by number. Change both together.
    setup_record_table(funds_table,
                       {u"Name"_s, u"Symbol"_s, u"Category"_s, u"Sub Category"_s, u"Geographic Classification"_s,
                        u"Units"_s, u"Current Price"_s, u"Current Amount"_s, u"Current Allocation"_s, u"Remarks"_s},
                       true);
    use_cell_colours(funds_table);
    layout->addWidget(funds_table);
    auto* buttons = new QHBoxLayout;
    edit_fund_btn = new QPushButton(u"✏️ Edit Fund/Stock"_s);
    delete_fund_btn = new QPushButton(u"🗑️ Delete Fund/Stock"_s);
    // Both buttons start disabled because nothing is selected yet; the selection handler below
    // enables them.
    for (auto* b : {edit_fund_btn, delete_fund_btn}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(edit_fund_btn, &QPushButton::clicked, this, &InvestmentTrackerWidget::edit_selected_mutual_fund);
    connect(delete_fund_btn, &QPushButton::clicked, this, &InvestmentTrackerWidget::delete_selected_mutual_fund);
    connect(funds_table, &QTableWidget::itemSelectionChanged, this, [this] {
        // Record id 0 means no selection. The update flag is tested as well, so picking another
        // row during a price update does not bring the buttons back.
        const bool selected = selected_record_id(funds_table) != 0 && !update_in_progress_;
        edit_fund_btn->setEnabled(selected);
        delete_fund_btn->setEnabled(selected);
    });
    connect(funds_table, &QTableWidget::cellDoubleClicked, this,
            &InvestmentTrackerWidget::on_mutual_fund_double_clicked);
    return widget;
}

QWidget* InvestmentTrackerWidget::build_purchase_sub_tab()
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* header = new QHBoxLayout;
    header->addWidget(bold_title(u"📋 Purchase History"_s, 12));
    header->addStretch();
    auto* add = new QPushButton(u"➕ Add Transaction"_s);
    header->addWidget(add);
    layout->addLayout(header);
    purchase_table = new QTableWidget;
    // refresh_purchase_history_table fills these columns by number, with the four money columns at
    // 4 to 7, so the order must match there.
    setup_record_table(purchase_table,
                       {u"Fund/Stock Name"_s, u"Transaction Type"_s, u"Date"_s, u"Units"_s, u"Unit Price"_s,
                        u"Total Amount"_s, u"Fees"_s, u"Net Amount"_s, u"Notes"_s},
                       true);
    layout->addWidget(purchase_table);
    auto* buttons = new QHBoxLayout;
    auto* edit = new QPushButton(u"✏️ Edit Transaction"_s);
    auto* del = new QPushButton(u"🗑️ Delete Transaction"_s);
    for (auto* b : {edit, del}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &InvestmentTrackerWidget::add_purchase_transaction);
    connect(edit, &QPushButton::clicked, this, &InvestmentTrackerWidget::edit_selected_transaction);
    connect(del, &QPushButton::clicked, this, &InvestmentTrackerWidget::delete_selected_transaction);
    // The two buttons are local to this method, not members, so the handler captures their
    // pointers; this is what keeps them in step with the selection.
    connect(purchase_table, &QTableWidget::itemSelectionChanged, this, [this, edit, del] {
        const bool selected = selected_record_id(purchase_table) != 0;
        edit->setEnabled(selected);
        del->setEnabled(selected);
    });
    return widget;
}

// Id 0 stands for no record and gives null. The pointer leads into mutual_funds_stocks, so look
// the holding up again after the list has changed instead of keeping the pointer.
MutualFundStock* InvestmentTrackerWidget::holding_by_id(qint64 id)
{
    return id ? find_by_id(mutual_funds_stocks, id) : nullptr;
}

// Adds names that came in with a holding and are not yet in the lists. Empty names are ignored,
// and the file is saved once even if both names are new.
void InvestmentTrackerWidget::apply_category(const QString& category, const QString& subcategory)
{
    bool changed = false;
    if (!category.isEmpty() && !fund_categories.contains(category)) {
        fund_categories << category;
        changed = true;
    }
    if (!subcategory.isEmpty() && !fund_subcategories.contains(subcategory)) {
        fund_subcategories << subcategory;
        changed = true;
    }
    if (changed)
        save_categories_to_csv();
}

// Saves in a fixed order: the holding, then its first transaction, then any new category names.
// The analysis is brought up to date last, when all of these are in place.
void InvestmentTrackerWidget::add_mutual_fund()
{
    if (update_in_progress_)
        return;
    MutualFundStockDialog dialog(nullptr, fund_categories, fund_subcategories, this);
    if (!prompts_.run_dialog(dialog))
        return;
    const MutualFundStock fund = dialog.get_fund();
    // The holding first: when its save is refused nothing else of it is recorded.
    auto before = mutual_funds_stocks;
    mutual_funds_stocks.push_back(fund);
    // The earlier copy of the list goes along so that a refused save can be undone. The table is
    // then filled again to show the list as it stands.
    if (!save_or_undo(mutual_funds_stocks, std::move(before))) {
        refresh_mutual_funds_table();
        return;
    }
    // A holding entered with zero units has bought nothing, so it gets neither a BUY transaction
    // nor, further down, a growth snapshot.
    if (fund.units > 0) {
        TransactionHistory t;
        t.asset_name = fund.name;
        t.symbol = fund.symbol;
        t.transaction_date = clock::now();
        t.units_purchased = fund.units;
        t.price_per_unit = fund.unit_price;
        // For 10 units at 25.50 the total is 255.00; fees play no part here.
        t.total_amount = fund.units * fund.unit_price;
        t.transaction_type = u"BUY"_s;
        t.new_units = fund.units;
        t.notes = u"Initial purchase of "_s + fund.name;
        t.prepare();
        auto transactions_before = transaction_history;
        transaction_history.push_back(t);
        // A refused save here concerns the transaction alone. The holding was saved before it and
        // stays.
        save_or_undo(transaction_history, std::move(transactions_before));
    }
    // Comes after the holding's save, so a refused holding does not leave its new category names
    // in the file.
    apply_category(fund.category, fund.sub_category);
    refresh_mutual_funds_table();
    // The snapshot is taken before the refresh, because the refresh redraws the growth table and
    // chart that show it.
    if (fund.units > 0)
        extensions_->create_portfolio_growth_snapshot(false);
    extensions_->refresh_portfolio_analysis();
}

// Records one change of units in two lists: a transaction built from the old and new counts, and a
// purchase history entry built from the difference. Going from 10 to 15 units passes 5 to the
// entry, going from 15 to 10 passes -5. The entry takes its type from the transaction, so the
// transaction has to be built first.
void InvestmentTrackerWidget::record_unit_change(const MutualFundStock& after, double old_units)
{
    try {
        const TransactionHistory t = unit_change_transaction(after, old_units);
        auto transactions_before = transaction_history;
        transaction_history.push_back(t);
        save_or_undo(transaction_history, std::move(transactions_before));
        // The inner block keeps the two records apart: if building the purchase entry throws, that
        // is logged under its own message and the transaction stays.
        try {
            auto purchases_before = mutual_fund_purchase_history;
            mutual_fund_purchase_history.push_back(
                unit_change_purchase_entry(after, after.units - old_units, t.transaction_type));
            save_or_undo(mutual_fund_purchase_history, std::move(purchases_before));
        } catch (const std::exception& e) {
            qCCritical(lcInvestmentHoldings).noquote()
                << u"Error creating purchase history record: "_s + QString::fromUtf8(e.what());
        }
    } catch (const std::exception& e) {
        qCCritical(lcInvestmentHoldings).noquote() << u"Error creating transaction record: "_s + QString::fromUtf8(e.what());
    }
}

void InvestmentTrackerWidget::edit_selected_mutual_fund()
{
    if (update_in_progress_)
        return;
    MutualFundStock* fund = holding_by_id(selected_record_id(funds_table));
    if (!fund)
        return;
    // The id and the old unit count are copied before the dialog opens. Events are still handled
    // while it is open and the list may change, so the holding is looked up again by id
    // afterwards.
    const qint64 id = fund->id;
    const double old_units = fund->units;
    MutualFundStockDialog dialog(fund, fund_categories, fund_subcategories, this);
    if (!prompts_.run_dialog(dialog))
        return;
    const MutualFundStock edited = dialog.get_fund();
    auto before = mutual_funds_stocks;
    // If the holding has gone in the meantime, nothing is overwritten.
    if (MutualFundStock* current = holding_by_id(id))
        *current = edited;
    if (!save_or_undo(mutual_funds_stocks, std::move(before))) {
        refresh_mutual_funds_table();
        return;
    }
    // Only a different unit count is recorded as a transaction; an edit of the name, category or
    // price alone leaves the histories as they are.
    const bool units_changed = edited.units != old_units;
    if (units_changed)
        record_unit_change(edited, old_units);
    apply_category(edited.category, edited.sub_category);
    refresh_mutual_funds_table();
    // The purchase table shows holding names found through fund_id, so a renamed holding has to
    // appear there too.
    refresh_purchase_history_table();
    if (units_changed)
        extensions_->create_portfolio_growth_snapshot(false);
    extensions_->refresh_portfolio_analysis();
}

void InvestmentTrackerWidget::delete_selected_mutual_fund()
{
    // The copy must be made first, because delete_selected already takes the record out of the
    // list; save_or_undo needs the list from before that.
    auto before = mutual_funds_stocks;
    // The update flag is tested first, so during a price update the user is not even asked to
    // confirm.
    if (update_in_progress_
        || !delete_selected<MutualFundStock>(prompts_, this, funds_table, mutual_funds_stocks, u"Delete Fund/Stock"_s,
                                             [](const MutualFundStock& h) -> QString {
                                                 return u"Are you sure you want to delete '"_s + h.name + u"'?"_s;
                                             }))
        return;
    save_or_undo(mutual_funds_stocks, std::move(before));
    refresh_mutual_funds_table();
    // The selected holding is gone, so both buttons are switched off until another row is chosen.
    edit_fund_btn->setEnabled(false);
    delete_fund_btn->setEnabled(false);
}

void InvestmentTrackerWidget::on_mutual_fund_double_clicked()
{
    if (update_in_progress_)
        return;
    if (const MutualFundStock* fund = holding_by_id(selected_record_id(funds_table))) {
        // Qt does not support exceptions leaving a slot, so a failure in the details dialog is
        // caught here, logged and shown to the user.
        try {
            extensions_->open_investment_details(*fund);
        } catch (const std::exception& e) {
            const QString error = QString::fromUtf8(e.what());
            qCCritical(lcInvestmentHoldings).noquote() << u"Error opening investment details dialog: "_s + error;
            prompts_.tell(this, QMessageBox::Warning, u"Error"_s, u"Could not open investment details: "_s + error);
        }
    }
}

// The edited list replaces the page's list only if the dialog is accepted; after cancelling,
// nothing is changed or saved.
void InvestmentTrackerWidget::manage_fund_categories()
{
    CategoryManagementDialog dialog(fund_categories, this, prompts_);
    dialog.setWindowTitle(u"Manage Fund Categories"_s);
    if (!prompts_.run_dialog(dialog))
        return;
    fund_categories = dialog.get_categories();
    save_categories_to_csv();
}

void InvestmentTrackerWidget::manage_fund_subcategories()
{
    CategoryManagementDialog dialog(fund_subcategories, this, prompts_);
    dialog.setWindowTitle(u"Manage Fund Sub-Categories"_s);
    if (!prompts_.run_dialog(dialog))
        return;
    fund_subcategories = dialog.get_categories();
    save_categories_to_csv();
}

// Merges the page's category changes into the file. The saved_ lists are the common starting
// point: comparing them with the page's lists shows what was added and removed here, and that
// difference is applied to the names the file holds now. With saved A, B, page A, C and file A, B,
// D, the result holds A, C and D.
void InvestmentTrackerWidget::save_categories_to_csv()
{
    // The names added and removed here go into the file as it is now: names
    // another computer's sync merged in meanwhile stay.
    QStringList categories, subcategories;
    const bool saved = csv_manager_->save_plain_change(
        QString::fromLatin1(kFundCategoriesKey), [&](const QList<PlainRow>& rows) {
            // If the file has no rows, the last saved names stand in for its contents, so the
            // change is applied to those.
            QStringList file_categories = saved_fund_categories_, file_subcategories = saved_fund_subcategories_;
            if (!rows.isEmpty()) {
                // With rows present, the lists start from the defaults and the rows are applied on
                // top, so names are worked out from the file and not from the page.
                file_categories = default_fund_categories();
                file_subcategories = default_fund_subcategories();
                apply_fund_category_rows(rows, file_categories, file_subcategories);
            }
            categories = apply_name_change(file_categories, saved_fund_categories_, fund_categories);
            subcategories = apply_name_change(file_subcategories, saved_fund_subcategories_, fund_subcategories);
            return fund_category_rows(categories, subcategories);
        });
    // After a failed save all four lists stay as they were. The difference is still there, and the
    // next save tries it again.
    if (!saved)
        return;
    // The page takes over the merged names, and the starting point moves with it. Otherwise the
    // next save would count names merged from the file as changes made here.
    fund_categories = saved_fund_categories_ = categories;
    fund_subcategories = saved_fund_subcategories_ = subcategories;
    qCInfo(lcInvestmentHoldings).noquote()
        << u"Saved %1 categories and %2 subcategories"_s.arg(fund_categories.size()).arg(fund_subcategories.size());
}

// Adds to the purchase history only; neither the units of the holding nor transaction_history is
// changed by this method.
void InvestmentTrackerWidget::add_purchase_transaction()
{
    auto before = mutual_fund_purchase_history;
    PurchaseTransactionDialog dialog(nullptr, mutual_funds_stocks, this);
    if (!prompts_.run_dialog(dialog))
        return;
    mutual_fund_purchase_history.push_back(dialog.get_transaction());
    save_or_undo(mutual_fund_purchase_history, std::move(before));
    refresh_purchase_history_table();
}

void InvestmentTrackerWidget::edit_selected_transaction()
{
    auto before = mutual_fund_purchase_history;
    // The shared helper finds the selected entry. The first function builds the dialog for that
    // entry and the second reads the edited entry back; a false result means there is nothing to
    // save.
    if (!edit_selected<MutualFundPurchaseHistory, PurchaseTransactionDialog>(
            prompts_, purchase_table, mutual_fund_purchase_history,
            [this](MutualFundPurchaseHistory* e) { return new PurchaseTransactionDialog(e, mutual_funds_stocks, this); },
            [](PurchaseTransactionDialog& d) { return d.get_transaction(); }))
        return;
    save_or_undo(mutual_fund_purchase_history, std::move(before));
    refresh_purchase_history_table();
}

// As with holdings, the list is copied before the helper removes the entry, so a refused save can
// bring it back.
void InvestmentTrackerWidget::delete_selected_transaction()
{
    auto before = mutual_fund_purchase_history;
    if (!delete_selected<MutualFundPurchaseHistory>(
            prompts_, this, purchase_table, mutual_fund_purchase_history, u"Delete Transaction"_s,
            [](const MutualFundPurchaseHistory&) -> QString { return u"Are you sure you want to delete this transaction?"_s; }))
        return;
    save_or_undo(mutual_fund_purchase_history, std::move(before));
    refresh_purchase_history_table();
}

// Rebuilds the whole table from the list and then updates the figures that depend on it, so
// callers need only this call after a change of holdings.
void InvestmentTrackerWidget::refresh_mutual_funds_table()
{
    // The table does not exist until its tab is built, and a refresh before then does nothing.
    if (!funds_table)
        return;
    // Must run before the rows are filled, since column 8 shows the allocation_percent it works
    // out.
    calculate_portfolio_allocations(mutual_funds_stocks);
    begin_fill(funds_table, int(mutual_funds_stocks.size()));
    const QColor grey(245, 245, 245), yellow(255, 255, 224), green(200, 255, 200), red(255, 200, 200);
    for (int row = 0; row < int(mutual_funds_stocks.size()); ++row) {
        const auto& h = mutual_funds_stocks[std::size_t(row)];
        // The record id is put in every cell, so a selected row can be traced back to its holding
        // without relying on its position in the list.
        const qint64 id = h.id;
        funds_table->setItem(row, 0, text_item(h.name, id));
        funds_table->setItem(row, 1, text_item(h.symbol, id));
        funds_table->setItem(row, 2, text_item(h.category, id));
        funds_table->setItem(row, 3, text_item(h.sub_category, id));
        funds_table->setItem(row, 4, text_item(h.geographic_classification, id));
        funds_table->setItem(row, 5, number_item(format_fixed(h.units, 3), id));
        QTableWidgetItem* price;
        // A price of zero or less counts as unknown and is shown as N/A on grey. A known but stale
        // price keeps its number and gets a warning sign on yellow.
        if (h.current_price > 0) {
            const bool stale = h.is_price_stale();
            price = number_item(u"₹"_s + format_fixed(h.current_price, 2) + (stale ? u" ⚠️"_s : QString()), id);
            if (stale)
                tint(price, yellow);
        } else {
            price = number_item(u"N/A"_s, id);
            tint(price, grey);
        }
        funds_table->setItem(row, 6, price);
        QTableWidgetItem* amount;
        // With a price and units the cell shows the market value, otherwise the stored amount on
        // grey. For 10 units and a stored amount of 1000, a price of 120 gives 1200 on green and
        // 90 gives 900 on red. An equal value stays untinted, as does one with no stored amount to
        // compare.
        if (h.current_price > 0 && h.units > 0) {
            const double value = h.current_price * h.units;
            amount = number_item(format_money(value), id);
            if (h.amount > 0 && value != h.amount)
                tint(amount, value > h.amount ? green : red);
        } else {
            amount = number_item(format_money(h.amount), id);
            tint(amount, grey);
        }
        funds_table->setItem(row, 7, amount);
        funds_table->setItem(row, 8, number_item(format_fixed(h.allocation_percent, 2) + u'%', id));
        funds_table->setItem(row, 9, text_item(holding_remarks_text(h), id));
    }
    end_fill(funds_table, true);
    // The total above the table follows every change of the holdings.
    update_portfolio_summary();
    extensions_->update_net_worth_display();
}

void InvestmentTrackerWidget::refresh_purchase_history_table()
{
    if (!purchase_table)
        return;
    begin_fill(purchase_table, int(mutual_fund_purchase_history.size()));
    for (int row = 0; row < int(mutual_fund_purchase_history.size()); ++row) {
        const auto& e = mutual_fund_purchase_history[std::size_t(row)];
        // The entry may refer to a holding that no longer exists; it is still listed, under a
        // substitute name.
        const MutualFundStock* fund = holding_by_id(e.fund_id);
        const qint64 id = e.id;
        purchase_table->setItem(row, 0, text_item(fund ? fund->name : u"Unknown Fund"_s, id));
        purchase_table->setItem(row, 1, text_item(e.transaction_type, id));
        // An entry without a date gets an empty cell.
        purchase_table->setItem(row, 2, text_item(e.transaction_date ? e.transaction_date->toString(u"yyyy-MM-dd"_s) : QString(), id));
        purchase_table->setItem(row, 3, number_item(format_fixed(e.units, 3), id));
        int column = 4;
        // The values fill columns 4 to 7 in this order, which has to follow the headings from Unit
        // Price to Net Amount.
        for (const double v : {e.unit_price, e.total_amount, e.fees, e.net_amount})
            purchase_table->setItem(row, column++, number_item(u"₹"_s + format_fixed(v, 2), id));
        purchase_table->setItem(row, 8, text_item(e.notes, id));
    }
    end_fill(purchase_table, true);
}

// Takes text and colour from one calculation over the holdings, so the two cannot disagree. The
// colour is turned into a tone before it reaches the label.
void InvestmentTrackerWidget::update_portfolio_summary()
{
    if (!portfolio_summary_label)
        return;
    const ColouredText summary = portfolio_summary(mutual_funds_stocks);
    portfolio_summary_label->setText(summary.text);
    set_tone(portfolio_summary_label, colour_tone(summary.colour), u"font-weight: bold;"_s);
}

void InvestmentTrackerWidget::update_last_price_update_display()
{
    if (!last_update_label)
        return;
    const ColouredText text = last_price_update_text(mutual_funds_stocks);
    last_update_label->setText(text.text);
    set_tone(last_update_label, colour_tone(text.colour));
}

// ---- price update ----

void InvestmentTrackerWidget::set_bars(int value, const QString& text)
{
    for (auto* bar : {price_update_progress, main_progress_bar}) {
        bar->setValue(value);
        // Qt replaces only its own marks such as %p in this text. Callers therefore work out the
        // percentage they show, and on_prices_fetched puts the plain %p% format back.
        bar->setFormat(text);
    }
}

void InvestmentTrackerWidget::set_holdings_busy(bool busy)
{
    update_prices_btn->setEnabled(!busy);
    update_prices_btn->setText(busy ? u"🔄 Updating..."_s : u"🔄 Update Prices"_s);
    add_fund_btn->setEnabled(!busy);
    // Leaving the busy state does not enable edit and delete by itself: a row must also be
    // selected, as in the selection handler.
    const bool selected = !busy && selected_record_id(funds_table) != 0;
    edit_fund_btn->setEnabled(selected);
    delete_fund_btn->setEnabled(selected);
}

// Starts a price fetch and returns while it runs. Progress arrives in on_price_fetching and the
// result in on_prices_fetched, which ends the busy state set up here. Until then
// update_in_progress_ makes the add, edit, delete and details actions return at once.
void InvestmentTrackerWidget::update_all_prices()
{
    if (update_in_progress_) {
        prompts_.tell(nullptr, QMessageBox::Information, u"Update In Progress"_s,
                      u"A price update is already in progress. Please wait for it to complete."_s);
        return;
    }
    if (mutual_funds_stocks.empty()) {
        prompts_.tell(nullptr, QMessageBox::Information, u"No Data"_s, u"No mutual funds or stocks to update."_s);
        return;
    }
    QStringList symbols;
    // Notes the symbol each holding had when the fetch began, cleared of the previous run.
    // on_prices_fetched passes this map to apply_prices along with the prices.
    update_symbols_by_id_.clear();
    for (const auto& h : mutual_funds_stocks) {
        update_symbols_by_id_.insert(h.id, h.symbol);
        // Symbols made up of spaces only count as missing. If no holding has a symbol, the method
        // stops below before any busy state is set.
        if (!h.symbol.trimmed().isEmpty())
            symbols << h.symbol.trimmed();
    }
    if (symbols.isEmpty()) {
        prompts_.tell(nullptr, QMessageBox::Warning, u"No Symbols"_s,
                      u"No valid symbols found in your investments. Please add symbols to enable price updates."_s);
        return;
    }
    update_in_progress_ = true;
    update_symbol_count_ = int(symbols.size());
    set_holdings_busy(true);
    const int total = int(mutual_funds_stocks.size());
    for (auto* bar : {price_update_progress, main_progress_bar}) {
        bar->setRange(0, total);
        bar->setVisible(true);
    }
    set_bars(0, u"Starting update for %1 investments... 0%"_s.arg(total));
    // The runner can refuse to start while an earlier fetch is finishing. No result will follow
    // then, so the flag and the buttons are released here.
    if (!price_runner_->start(symbols)) {
        prompts_.tell(nullptr, QMessageBox::Critical, u"Error"_s,
                      u"Failed to start price update: the previous fetch is still finishing"_s);
        set_holdings_busy(false);
        update_in_progress_ = false;
    }
}

void InvestmentTrackerWidget::on_price_fetching(int index, const QString& symbol)
{
    // The percentage is whole-number division: index 3 of 12 symbols gives 25. The lower limit of
    // 1 rules out a division by zero.
    set_bars(index, u"Fetching %1... %2%"_s.arg(symbol).arg(index * 100 / std::max(1, update_symbol_count_)));
}

// Ends an update: applies the prices, resets the controls, saves, refills the table and reports
// the outcome. A critical error leaves the prices alone and is only added to the failures in the
// report.
void InvestmentTrackerWidget::on_prices_fetched(const QVariantMap& prices, const QString& critical)
{
    PriceApplyResult result;
    // Copied before apply_prices changes the holdings in place, so that a refused save can be
    // undone.
    auto before = mutual_funds_stocks;
    if (!critical.isEmpty())
        result.failures << u"Critical system error: "_s + critical;
    else
        result = apply_prices(mutual_funds_stocks, update_symbols_by_id_, prices);
    for (auto* bar : {price_update_progress, main_progress_bar}) {
        bar->setVisible(false);
        bar->setValue(0);
        bar->setFormat(u"%p%"_s);
    }
    set_holdings_busy(false);
    // A refused save does not end the method; its text goes into the final message. Without any
    // updated price no save is attempted.
    QString save_error;
    // The new prices go into the file as it is now: a holding merged in during the fetch stays.
    if (result.updated > 0 && !save_or_undo(mutual_funds_stocks, std::move(before)))
        save_error = u"CSV save operation returned False"_s;
    refresh_mutual_funds_table();
    update_portfolio_summary();
    update_last_price_update_display();
    // With the selection gone, the selection handler switches the edit and delete buttons off.
    funds_table->clearSelection();
    const auto message = price_update_message(int(mutual_funds_stocks.size()), result, save_error);
    prompts_.tell(nullptr, message.any_updated ? QMessageBox::Information : QMessageBox::Warning, message.title,
                  message.text);
    // The flag falls last, so edits and a second update stay refused until the result has been
    // saved, shown and reported.
    update_in_progress_ = false;
}

} // namespace kestrova::investments

// The net-worth ledger tabs and the allocation tab of the investments page.
#include "modules/investments/page/widgets/investment_tracker_widget.h"

#include "core/base/number_format.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/portfolio/widgets/allocation_settings_widget.h"
#include "modules/investments/common/widgets/category_management_dialog.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"
#include "kit/common/tab_pages.h"
#include "kit/themes/theme_utils.h"
#include "kit/common/table_export.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcInvestmentLedger, "src.modules.investments.widgets.InvestmentTrackerWidget.ledger")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
// ---- ideal allocation: overview and settings ----

QWidget* InvestmentTrackerWidget::build_allocation_tab()
{
    // Parented to the tab widget's page container from the start: if a later step here throws,
    // setup_ui finds the half-built page among that container's children and deletes it.
    auto* widget = new QWidget(tab_page_parent(tabs_));
    auto* layout = new QVBoxLayout(widget);
    auto* header = new QHBoxLayout;
    header->addWidget(section_title(u"⚖️ Portfolio Management"_s));
    header->addStretch();
    auto* refresh = new QPushButton(u"🔄 Refresh Portfolio"_s);
    header->addWidget(refresh);
    layout->addLayout(header);
    connect(refresh, &QPushButton::clicked, this, &InvestmentTrackerWidget::refresh_integrated_portfolio);

    // Made without a parent, like the buttons above; the layout and addTab calls below place these
    // widgets in the page's tree, which then owns them.
    auto* sub_tabs = new QTabWidget;
    auto* overview = new QWidget;
    auto* ov = new QVBoxLayout(overview);
    auto* actions = new QHBoxLayout;
    auto* add = new QPushButton(u"➕ Add Asset/Liability"_s);
    auto* manage = new QPushButton(u"🏷️ Manage Categories"_s);
    auto* exporter = new QPushButton(u"📊 Export Portfolio"_s);
    actions->addWidget(add);
    actions->addWidget(manage);
    actions->addStretch();
    actions->addWidget(exporter);
    ov->addLayout(actions);
    overview_table = new QTableWidget;
    // The order of these eight headings has to match the column numbers 0 to 7 that
    // refresh_asset_liability_table writes to.
    setup_record_table(overview_table,
                       {u"Name"_s, u"Type"_s, u"Category"_s, u"Sub-Category"_s, u"Geographic Classification"_s,
                        u"Amount"_s, u"Percentage"_s, u"Amount to be Spent"_s},
                       true);
    use_cell_colours(overview_table);
    ov->addWidget(overview_table);
    overview_summary_label = new QLabel(u"Portfolio Summary: Loading..."_s);
    overview_summary_label->setStyleSheet(u"font-weight: bold; font-size: 10pt;"_s);
    const RowButtons buttons = row_buttons(ov, u"✏️ Edit Item"_s, u"🗑️ Delete Item"_s, overview_summary_label);
    enable_on_selection(overview_table, buttons);
    connect(add, &QPushButton::clicked, this, &InvestmentTrackerWidget::add_asset_liability);
    connect(manage, &QPushButton::clicked, this, &InvestmentTrackerWidget::manage_categories);
    // The lambda drops the bool that clicked carries and lets the path parameter take its default,
    // which a direct connection to the method could not do.
    connect(exporter, &QPushButton::clicked, this, [this] { export_portfolio_data(); });
    connect(buttons.edit, &QPushButton::clicked, this, &InvestmentTrackerWidget::edit_selected_asset_liability);
    connect(buttons.remove, &QPushButton::clicked, this, &InvestmentTrackerWidget::delete_selected_asset_liability);
    sub_tabs->addTab(overview, u"Portfolio Overview"_s);
    // Shows no loaded values yet: refresh_data passes it the allocation settings and the savings
    // target once the lists have been read.
    allocation_widget = new AllocationSettingsWidget(this);
    sub_tabs->addTab(allocation_widget, u"Allocation Settings"_s);
    layout->addWidget(sub_tabs);
    return widget;
}

// Redraws the overview table from the list in memory, without reading or saving a file. A row's
// position equals the item's position in the list, and the shares are looked up by that same
// position, so the list must not change during the fill.
void InvestmentTrackerWidget::refresh_asset_liability_table()
{
    const auto shares = display_shares(asset_liability_items, allocation_settings);
    begin_fill(overview_table, int(asset_liability_items.size()));
    for (int row = 0; row < int(asset_liability_items.size()); ++row) {
        const auto& item = asset_liability_items[std::size_t(row)];
        // Every cell of the row is given the record's id along with its text, which ties the row
        // to its record and not just to its place in the list.
        const qint64 id = item.id;
        const bool asset = item.type == u"Asset"_s;
        overview_table->setItem(row, 0, text_item(item.name, id));
        overview_table->setItem(row, 1, asset ? tinted(text_item(item.type, id), u"#2d5a2d"_s, u"#90ee90"_s)
                                              : tinted(text_item(item.type, id), u"#5a2d2d"_s, u"#ffb3b3"_s));
        overview_table->setItem(row, 2, text_item(item.category, id));
        overview_table->setItem(row, 3, text_item(item.sub_category, id));
        overview_table->setItem(row, 4, text_item(item.geographic_classification, id));
        // A zero or negative amount shows a dash instead of a money figure.
        overview_table->setItem(row, 5, number_item(item.amount > 0 ? format_money(item.amount) : u"-"_s, id));
        const double share = shares[std::size_t(row)];
        // Shares are percentages, not fractions: 12.5 appears as "12.50%". Anything that is not an
        // asset shows a dash here.
        overview_table->setItem(row, 6, number_item(asset ? format_fixed(share, 2) + u'%' : u"-"_s, id));
        // The monthly savings target is split by share: with a target of 50,000 and a share of
        // 12.5, the cell shows 50,000 * 12.5 / 100 = 6,250. An asset with a share of 0 reads
        // "0.00%" in the column before and a dash in this one.
        if (asset && share > 0)
            overview_table->setItem(row, 7, tinted(number_item(format_money(monthly_savings_target.target_amount * share / 100), id),
                                                   u"#e8f5e8"_s, u"#212121"_s));
        else
            overview_table->setItem(row, 7, number_item(u"-"_s, id));
    }
    // Closes the fill that begin_fill opened. The columns are sized afterwards, when all the text
    // they have to fit is in place.
    end_fill(overview_table, true);
    overview_table->resizeColumnsToContents();
}

// Merges the holdings and loans into the asset/liability list, then redraws the table and the
// summary from the result. It runs from the refresh button and from refresh_data. Exceptions
// derived from std::exception are caught here and shown in a message, so refresh_data goes on with
// its remaining steps.
void InvestmentTrackerWidget::refresh_integrated_portfolio()
{
    try {
        // Worked out once and used for both the rebuilt items and the summary, so the two agree on
        // what is owed.
        const std::vector<double> balances = loan_current_balances();
        // Takes its input list as a parameter because it serves two cases: save_rebuilt gets it to
        // run while saving, and the fallback below runs it on the page's own list. It captures
        // locals by reference, so it must not be kept beyond this call.
        const auto rebuild = [&](const std::vector<AssetLiability>& items) {
            return generate_integrated_asset_liability_items(items, mutual_funds_stocks, loan_details, balances);
        };
        // Rebuilt from the file's hand-added items as they are now, so one a sync
        // merged in stays. A file that could not be read is not rebuilt over: the
        // page already says so.
        const bool readable = csv_manager_->read_failure(QString::fromLatin1(AssetLiability::key)).isEmpty();
        // The order of the test matters: when the file has a read failure, the short circuit means
        // save_rebuilt is not called at all.
        if (!readable || !csv_manager_->save_rebuilt(asset_liability_items, rebuild)) {
            if (readable)
                qCWarning(lcInvestmentLedger).noquote() << u"Could not save the integrated asset/liability list"_s;
            // Without a save, the rebuild still runs on the list in memory, so the table shows
            // current holdings and loans although the file was not updated.
            asset_liability_items = rebuild(asset_liability_items);
        }
        refresh_asset_liability_table();
        const ColouredText summary = integrated_summary(value_portfolio(mutual_funds_stocks, {}, {}, balances),
                                                        qsizetype(mutual_funds_stocks.size()),
                                                        qsizetype(loan_details.size()));
        overview_summary_label->setText(summary.text);
        set_tone(overview_summary_label, colour_tone(summary.colour), u"font-weight: bold; font-size: 10pt;"_s);
        update_portfolio_summary();
    } catch (const std::exception& e) {
        prompts_.tell(this, QMessageBox::Warning, u"Error"_s,
                      u"Failed to refresh portfolio: "_s + QString::fromUtf8(e.what()));
    }
}

// Copies the list before changing it, so that save_or_undo receives both the new list and the
// earlier one to go back to. A cancelled dialog returns before anything has changed.
void InvestmentTrackerWidget::add_asset_liability()
{
    auto before = asset_liability_items;
    // A null record asks for a new item; the edit method passes a pointer to an existing one.
    AssetLiabilityDialog dialog(nullptr, asset_liability_categories, this);
    if (!prompts_.run_dialog(dialog))
        return;
    const AssetLiability item = dialog.get_item();
    // A category the page does not know yet joins the list in memory, so the next dialog is given
    // it too. An empty category is not added.
    if (!item.category.isEmpty() && !asset_liability_categories.contains(item.category))
        asset_liability_categories << item.category;
    asset_liability_items.push_back(item);
    save_or_undo(asset_liability_items, std::move(before));
    refresh_asset_liability_table();
}

// The copy has to be taken first because edit_selected works directly on the page's list. When it
// returns false there is nothing to save, and the copy is simply dropped.
void InvestmentTrackerWidget::edit_selected_asset_liability()
{
    auto before = asset_liability_items;
    if (!edit_selected<AssetLiability, AssetLiabilityDialog>(
            prompts_, overview_table, asset_liability_items,
            [this](AssetLiability* i) { return new AssetLiabilityDialog(i, asset_liability_categories, this); },
            [](AssetLiabilityDialog& d) { return d.get_item(); }))
        return;
    save_or_undo(asset_liability_items, std::move(before));
    refresh_asset_liability_table();
}

// Follows the same steps as the edit: copy, change, save, redraw. A false result from
// delete_selected ends the method with no save and no redraw.
void InvestmentTrackerWidget::delete_selected_asset_liability()
{
    auto before = asset_liability_items;
    if (!delete_selected<AssetLiability>(prompts_, this, overview_table, asset_liability_items, u"Delete Item"_s,
                                         [](const AssetLiability& i) -> QString {
                                             return u"Are you sure you want to delete the item '"_s + i.name + u"'?"_s;
                                         }))
        return;
    save_or_undo(asset_liability_items, std::move(before));
    refresh_asset_liability_table();
}

// Takes over the edited categories only when the dialog is accepted. The items themselves are not
// touched, so an item keeps its category even if that name has left the list.
void InvestmentTrackerWidget::manage_categories()
{
    CategoryManagementDialog dialog(asset_liability_categories, this, prompts_);
    if (prompts_.run_dialog(dialog))
        asset_liability_categories = dialog.get_categories();
}

// Writes holdings, loans and asset/liability items to one CSV file. A caller that passes a path
// skips the file dialog; an empty path opens it with a time-stamped name suggested.
void InvestmentTrackerWidget::export_portfolio_data(const QString& chosen)
{
    QString path = chosen;
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(
            this, u"Export Portfolio Data"_s,
            u"portfolio_export_"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".csv"_s,
            u"CSV Files (*.csv)"_s);
    // Still empty after the dialog means the user cancelled, which ends the export without a
    // message.
    if (path.isEmpty())
        return;
    const Table rows = portfolio_export_table(mutual_funds_stocks, loan_details, asset_liability_items);
    // Checked before writing, so an empty portfolio leaves no file behind.
    if (rows.row_count() == 0) {
        prompts_.tell(this, QMessageBox::Warning, u"No Data"_s, u"No portfolio data available to export."_s);
        return;
    }
    if (const auto written = table_export::export_csv(rows, path); !written.ok) {
        prompts_.tell(this, QMessageBox::Critical, u"Export Error"_s,
                      u"Failed to export portfolio data:\n"_s + written.error);
        return;
    }
    prompts_.tell(this, QMessageBox::Information, u"Export Successful"_s,
                  u"Portfolio data exported successfully to:\n"_s + path);
}

} // namespace kestrova::investments

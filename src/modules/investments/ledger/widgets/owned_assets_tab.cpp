/*
 * Shows the user's physical assets in a table with a running total of their current value beneath
 * it. The vector owned_assets is the working copy, filled by load_assets and changed by the add,
 * edit and delete handlers. Each handler keeps the earlier list, saves the changed one with it as
 * fallback, and then refills both table and total from the vector. Loading alone does not update
 * the view, so a refresh must follow it.
 */
#include "modules/investments/ledger/widgets/owned_assets_tab.h"

#include "core/base/number_format.h"
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/common/widgets/widget_support.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

void OwnedAssetsTab::load_assets()
{
    owned_assets = store_.load_data<OwnedAsset>(QString::fromLatin1(OwnedAsset::key));
}

void OwnedAssetsTab::save(std::vector<OwnedAsset> before)
{
    // The earlier list is moved in, so a caller cannot use its copy afterwards. What the view
    // shows next is read from owned_assets.
    store_.save_or_undo(owned_assets, std::move(before));
}

OwnedAssetsTab::OwnedAssetsTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), store_(store), prompts_(prompts)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(section_title(u"🏠 Owned Assets Management"_s));
    header->addStretch();
    auto* add = new QPushButton(u"➕ Add Asset"_s);
    header->addWidget(add);
    layout->addLayout(header);
    auto* info = new QLabel(u"Manage your physical assets to get accurate net worth calculations for portfolio analysis."_s);
    info->setWordWrap(true);
    // This is a dynamic property, which a style sheet can match to choose the label's colours.
    info->setProperty("tone", u"muted"_s);
    layout->addWidget(info);
    owned_table = new QTableWidget;
    setup_record_table(owned_table,
                       {u"Name"_s, u"Category"_s, u"Sub-Category"_s, u"Purchase Value"_s, u"Current Value"_s,
                        u"Location"_s, u"Purchase Date"_s, u"Notes"_s},
                       false);
    // The table was set up without sorting, so its rows stay in the order of owned_assets.
    layout->addWidget(owned_table);
    owned_total_label = new QLabel(u"Total Assets Value: ₹0"_s);
    owned_total_label->setStyleSheet(u"font-weight: bold;"_s);
    // The total label has to exist by now, because row_buttons places it at the right end of the
    // button row, after the stretch.
    const RowButtons buttons = row_buttons(layout, u"✏️ Edit Asset"_s, u"🗑️ Delete Asset"_s, owned_total_label);
    enable_on_selection(owned_table, buttons);
    connect(add, &QPushButton::clicked, this, &OwnedAssetsTab::add_owned_asset);
    connect(buttons.edit, &QPushButton::clicked, this, &OwnedAssetsTab::edit_selected_owned_asset);
    connect(buttons.remove, &QPushButton::clicked, this, &OwnedAssetsTab::delete_selected_owned_asset);
}

void OwnedAssetsTab::refresh_owned_assets_table()
{
    begin_fill(owned_table, int(owned_assets.size()));
    // The total is summed afresh on each refill, so it cannot drift from the rows after edits or
    // an undone save.
    double total = 0;
    for (int row = 0; row < int(owned_assets.size()); ++row) {
        const auto& a = owned_assets[std::size_t(row)];
        owned_table->setItem(row, 0, text_item(a.name, a.id));
        owned_table->setItem(row, 1, text_item(a.category, a.id));
        owned_table->setItem(row, 2, text_item(a.sub_category, a.id));
        owned_table->setItem(row, 3, number_item(format_money(a.purchase_value), a.id));
        owned_table->setItem(row, 4, number_item(format_money(a.current_value), a.id));
        owned_table->setItem(row, 5, text_item(a.location, a.id));
        // The purchase date is optional; without one the cell stays empty but still carries the
        // asset's id.
        owned_table->setItem(row, 6, text_item(a.purchase_date ? a.purchase_date->date().toString(u"yyyy-MM-dd"_s) : QString(), a.id));
        owned_table->setItem(row, 7, text_item(a.notes, a.id));
        // The current value is counted, not the purchase value: an asset bought for 500 and now
        // worth 300 adds 300.
        total += a.current_value;
    }
    // Sorting stays off, matching the setup call; passing true here would let a click on a header
    // reorder the rows.
    end_fill(owned_table, false);
    owned_total_label->setText(u"Total Assets Value: "_s + format_money(total));
}

void OwnedAssetsTab::add_owned_asset()
{
    auto before = owned_assets;
    // A null record opens the dialog for a new asset, while editing passes the existing one. Both
    // offer the categories held by this tab.
    OwnedAssetDialog dialog(nullptr, owned_asset_categories, this);
    if (!prompts_.run_dialog(dialog))
        return;
    owned_assets.push_back(dialog.get_asset());
    save(std::move(before));
    refresh_owned_assets_table();
}

void OwnedAssetsTab::edit_selected_owned_asset()
{
    // Taken before the edit, which replaces the asset in place; if the dialog is cancelled the
    // copy is simply dropped.
    auto before = owned_assets;
    if (!edit_selected<OwnedAsset, OwnedAssetDialog>(
            prompts_, owned_table, owned_assets,
            [this](OwnedAsset* a) { return new OwnedAssetDialog(a, owned_asset_categories, this); },
            [](OwnedAssetDialog& d) { return d.get_asset(); }))
        return;
    save(std::move(before));
    refresh_owned_assets_table();
}

void OwnedAssetsTab::delete_selected_owned_asset()
{
    auto before = owned_assets;
    if (!delete_selected<OwnedAsset>(prompts_, this, owned_table, owned_assets, u"Delete Asset"_s,
                                     [](const OwnedAsset& a) -> QString {
                                         // The explicit QString return type turns the joined text
                                         // into a real string even where Qt's + gives a
                                         // QStringBuilder expression that refers to temporaries.
                                         return u"Are you sure you want to delete '"_s + a.name + u"'?"_s;
                                     }))
        return;
    save(std::move(before));
    refresh_owned_assets_table();
}

} // namespace kestrova::investments

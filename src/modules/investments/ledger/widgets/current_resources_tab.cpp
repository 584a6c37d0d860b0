/*
 * Shows the user's resources with their percentage shares and a totals row, and keeps those shares
 * in step with the amounts. An add, edit or delete changes current_resources and passes the
 * earlier list to save_change, which recomputes the shares, saves and calls
 * refresh_current_resource_table. The refresh recomputes once more, saves again if a share moved,
 * and hands over to show_resources to fill the table. Since loading does not touch the table,
 * load_resources must be followed by a refresh.
 */
#include "modules/investments/ledger/widgets/current_resources_tab.h"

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

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

void CurrentResourcesTab::load_resources()
{
    current_resources = store_.load_data<CurrentResource>(QString::fromLatin1(CurrentResource::key));
}

CurrentResourcesTab::CurrentResourcesTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), store_(store), prompts_(prompts)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(section_title(u"💰 Current Resource"_s));
    header->addStretch();
    auto* add = new QPushButton(u"➕ Add Resource"_s);
    header->addWidget(add);
    layout->addLayout(header);
    resource_table = new QTableWidget;
    setup_record_table(resource_table, {u"Category"_s, u"Amount (In Lakhs)"_s, u"Allocation %"_s}, true);
    // The totals row sets its own colours, which need this delegate to be drawn.
    use_cell_colours(resource_table);
    layout->addWidget(resource_table);
    const RowButtons buttons = row_buttons(layout, u"✏️ Edit Resource"_s, u"🗑️ Delete Resource"_s);
    enable_on_selection(resource_table, buttons);
    connect(add, &QPushButton::clicked, this, &CurrentResourcesTab::add_current_resource);
    connect(buttons.edit, &QPushButton::clicked, this, &CurrentResourcesTab::edit_selected_resource);
    // After the delete and its refill the selection is checked directly, so the buttons go off
    // when no row is left selected, without depending on the table's selection signal.
    connect(buttons.remove, &QPushButton::clicked, this, [this, buttons] {
        delete_selected_resource();
        if (resource_table->selectedItems().isEmpty()) {
            buttons.edit->setEnabled(false);
            buttons.remove->setEnabled(false);
        }
    });
}

void CurrentResourcesTab::refresh_current_resource_table()
{
    // Shares stored by an older rule are brought up to date; a file whose
    // shares already hold is not rewritten (a damaged one never is).
    auto before = current_resources;
    recalculate_allocation_percentages(current_resources);
    // The four-iterator form also compares the lengths. Shares are compared exactly, so even a
    // tiny difference counts as a change and leads to a save.
    const bool shares_changed = !std::equal(before.begin(), before.end(), current_resources.begin(), current_resources.end(),
                                            [](const CurrentResource& a, const CurrentResource& b) {
                                                return a.allocation_percent == b.allocation_percent;
                                            });
    if (shares_changed)
        store_.save_or_undo(current_resources, std::move(before));
    show_resources();
}

// Expects current_resources to hold the change already and `before` to be the list from before it.
// The result tells whether this save was accepted, not whether the refresh saved again.
bool CurrentResourcesTab::save_change(std::vector<CurrentResource> before)
{
    recalculate_allocation_percentages(current_resources);
    const bool saved = store_.save_or_undo(current_resources, std::move(before));
    // The list is now the file's rows, others' included: their shares follow.
    refresh_current_resource_table();
    return saved;
}

void CurrentResourcesTab::show_resources()
{
    const int n = int(current_resources.size());
    // One extra row holds the totals: three resources give four rows, with the totals in row 3. An
    // empty list gets no rows at all.
    begin_fill(resource_table, n ? n + 1 : 0);
    double amount_sum = 0, share_sum = 0;
    for (int row = 0; row < n; ++row) {
        const auto& r = current_resources[std::size_t(row)];
        resource_table->setItem(row, 0, text_item(r.category, r.id));
        resource_table->setItem(row, 1, number_item(format_fixed(r.amount_lakhs, 2), r.id));
        resource_table->setItem(row, 2, number_item(format_fixed(r.allocation_percent, 2) + u'%', r.id));
        amount_sum += r.amount_lakhs;
        share_sum += r.allocation_percent;
    }
    if (n) {
        QFont bold = resource_table->font();
        bold.setBold(true);
        // The totals cells keep the default id 0, so selecting this row and pressing edit or
        // delete finds no record and does nothing.
        auto* label = tinted(text_item(u"TOTAL"_s), u"#f0f0f0"_s, u"#212121"_s);
        QFont small = bold;
        small.setPointSize(9);
        label->setFont(small);
        auto* amount = tinted(number_item(format_fixed(amount_sum, 2)), u"#f0f0f0"_s, u"#212121"_s);
        amount->setFont(bold);
        QString background, tooltip;
        // This call fills in the background and tooltip as well as returning the text and colour,
        // so it has to run before the cell is built.
        const ColouredText share = resource_share_total_style(share_sum, &background, &tooltip);
        auto* total = tinted(number_item(share.text), background, share.colour);
        total->setFont(bold);
        total->setToolTip(tooltip);
        resource_table->setItem(n, 0, label);
        resource_table->setItem(n, 1, amount);
        resource_table->setItem(n, 2, total);
    }
    end_fill(resource_table, true);
}

void CurrentResourcesTab::add_current_resource()
{
    CurrentResourceDialog dialog(nullptr, current_resources, this);
    if (!prompts_.run_dialog(dialog))
        return;
    // Copying after the dialog is enough here, because the list is first changed by the push_back
    // below.
    auto before = current_resources;
    current_resources.push_back(dialog.get_resource());
    save_change(std::move(before));
}

void CurrentResourcesTab::edit_selected_resource()
{
    // Unlike when adding, the copy comes before the dialog, since edit_selected both runs the
    // dialog and replaces the record in the list.
    auto before = current_resources;
    if (!edit_selected<CurrentResource, CurrentResourceDialog>(
            prompts_, resource_table, current_resources,
            [this](CurrentResource* r) { return new CurrentResourceDialog(r, current_resources, this); },
            [](CurrentResourceDialog& d) { return d.get_resource(); }))
        return;
    save_change(std::move(before));
}

void CurrentResourcesTab::delete_selected_resource()
{
    auto before = current_resources;
    if (!delete_selected<CurrentResource>(prompts_, this, resource_table, current_resources, u"Delete Resource"_s,
                                          [](const CurrentResource& r) -> QString {
                                              return u"Are you sure you want to delete the resource '"_s + r.category
                                                     + u"'?"_s;
                                          }))
        return;
    // Removing one resource alters the shares of those that stay, so the whole list goes through
    // save_change instead of a plain save.
    save_change(std::move(before));
}

} // namespace kestrova::investments

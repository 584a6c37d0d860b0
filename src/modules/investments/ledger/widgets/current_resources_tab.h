#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace kestrova::investments {

class InvestmentCSVManager;
struct UserPrompts;

// The current resource tab: where the user's money sits, in lakhs, with each
// category's share and a totals row. The tab holds the resources and saves
// the whole list through the record store whenever the table is refilled.
class CurrentResourcesTab final : public QWidget {
    Q_OBJECT
public:
    CurrentResourcesTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent = nullptr);

    void load_resources();
    void add_current_resource();
    void edit_selected_resource();
    void delete_selected_resource();
    void refresh_current_resource_table();

    std::vector<CurrentResource> current_resources;
    QTableWidget* resource_table = nullptr;

private:
    // Recomputes the shares and saves the list changed from `before` (put back when refused), then shows it.
    bool save_change(std::vector<CurrentResource> before);
    void show_resources();

    InvestmentCSVManager& store_;
    UserPrompts& prompts_;
};

} // namespace kestrova::investments

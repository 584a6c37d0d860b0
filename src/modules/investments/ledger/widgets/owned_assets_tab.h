#pragma once

// The net-worth ledger's tabs (owned assets, current resources), each owning its records. Uses the portfolio
// widgets.

#include "modules/investments/common/models/portfolio_records.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace kestrova::investments {

class InvestmentCSVManager;
struct UserPrompts;

// The owned assets tab: the user's physical assets with their purchase and
// current values, which the net worth counts. The tab holds the assets and
// saves the whole list through the record store after each change.
class OwnedAssetsTab final : public QWidget {
    Q_OBJECT
public:
    OwnedAssetsTab(InvestmentCSVManager& store, UserPrompts& prompts, QWidget* parent = nullptr);

    void load_assets();
    void add_owned_asset();
    void edit_selected_owned_asset();
    void delete_selected_owned_asset();
    void refresh_owned_assets_table();

    std::vector<OwnedAsset> owned_assets;
    QStringList owned_asset_categories{QStringLiteral("Real Estate"), QStringLiteral("Vehicle"),
                                       QStringLiteral("Gold & Jewelry"), QStringLiteral("Cash & Bank"),
                                       QStringLiteral("Electronics"), QStringLiteral("Furniture"),
                                       QStringLiteral("Art & Collectibles"), QStringLiteral("Other")};
    QTableWidget* owned_table = nullptr;
    QLabel* owned_total_label = nullptr;

private:
    // Saves the list changed from `before`, or puts `before` back when the save is refused.
    void save(std::vector<OwnedAsset> before);

    InvestmentCSVManager& store_;
    UserPrompts& prompts_;
};

} // namespace kestrova::investments

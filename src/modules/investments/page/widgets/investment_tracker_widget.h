#pragma once

// The investment page: it assembles the rooms' tabs. Uses every investment widget library.

#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/market/models/market_service_settings.h"
#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/page/widgets/investment_page_extensions.h"
#include "modules/investments/common/widgets/portfolio_book.h"
#include "modules/investments/common/widgets/widget_support.h"

#include "core/config/app_config.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace kestrova {
class DataManager;
}

namespace kestrova::investments {

class AllocationSettingsWidget;
class CurrentResourcesTab;
class GoalsTab;
class OwnedAssetsTab;
class PriceFetcher;
class PriceUpdateRunner;

struct InvestmentPageOptions {
    std::unique_ptr<InvestmentPageExtensions> extensions; // the placeholder when empty
    UserPrompts prompts = UserPrompts::interactive();
    std::optional<MarketServiceSettings> services;         // config/market_services.json when empty
};

// The investments page: holds the portfolio book and assembles its eight tabs.
class InvestmentTrackerWidget final : public QWidget, public PortfolioBook {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InvestmentTrackerWidget)
public:
    InvestmentTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    InvestmentTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent,
                            InvestmentPageOptions options);
    ~InvestmentTrackerWidget() override;

    InvestmentCSVManager& csv_manager() override { return *csv_manager_; }
    UserPrompts& prompts() override { return prompts_; }
    PriceFetcher& price_fetcher() { return *price_fetcher_; }
    QTabWidget* tabs() const { return tabs_; }
    // The goal planning tab, which holds the goals; none when it failed to build.
    GoalsTab* goals_tab() const { return goals_tab_; }
    // The current resource tab, which holds the resources; none when it failed to build.
    CurrentResourcesTab* resources_tab() const { return resources_tab_; }
    // The owned assets tab, which holds the assets; none when it failed to build.
    OwnedAssetsTab* owned_assets_tab() const { return owned_tab_; }
    const std::vector<OwnedAsset>& owned_assets() const override;
    const std::vector<CurrentResource>& current_resources() const override;

    // Holdings.
    void add_mutual_fund();
    void edit_selected_mutual_fund();
    void delete_selected_mutual_fund();
    void on_mutual_fund_double_clicked();
    void manage_fund_categories();
    void manage_fund_subcategories();
    void add_purchase_transaction();
    void edit_selected_transaction();
    void delete_selected_transaction();
    void refresh_mutual_funds_table() override;
    void refresh_purchase_history_table() override;
    void update_portfolio_summary();
    void save_categories_to_csv();
    double calculate_total_portfolio_value(); // the held holdings, by the page's one valuation
    double calculate_loan_current_balance(const LoanDetails& loan);
    // The current balance of every loan, in loan order, from one read of the payments.
    std::vector<double> loan_current_balances() override;

    // Price update.
    void update_all_prices();
    bool price_update_in_progress() const { return update_in_progress_; }
    void update_last_price_update_display();

    // Ledger, allocation and goals.
    void add_asset_liability();
    void edit_selected_asset_liability();
    void delete_selected_asset_liability();
    void manage_categories();
    void refresh_asset_liability_table();
    void refresh_integrated_portfolio() override;
    void export_portfolio_data(const QString& path = {});
    void on_monthly_savings_target_changed(const MonthlySavingsTarget& target) override;
    void on_main_tab_changed(int index);
    void refresh_all_portfolio_data();
    // The net-worth label follows a change of the loans or holdings.
    void update_net_worth_display() { extensions_->update_net_worth_display(); }

    // Widgets the tests and the other parts reach.
    QTableWidget *funds_table = nullptr, *purchase_table = nullptr,
                 *overview_table = nullptr;
    QPushButton *update_prices_btn = nullptr, *edit_fund_btn = nullptr, *delete_fund_btn = nullptr,
                *add_fund_btn = nullptr;
    QProgressBar *price_update_progress = nullptr, *main_progress_bar = nullptr;
    // Names the investment files that could not be read; hidden while every file reads.
    QLabel* unreadable_label = nullptr;
    QLabel *portfolio_summary_label = nullptr, *last_update_label = nullptr, *overview_summary_label = nullptr;
    AllocationSettingsWidget* allocation_widget = nullptr;

private:
    void setup_ui();
    void show_unreadable_files();
    void create_error_tab(const QString& name, const QString& error);
    void setup_connections();
    // Every list of the page, read from its file as it is now.
    void load_lists();
    // A change of the investment files that this page did not write (a sync
    // merge) reloads the lists, so the page shows it and edits what is there.
    void on_store_changed(const QString& module, const QString& operation);
    void reload_from_files();
    void refresh_data();
    template <class R>
    bool save(const std::vector<R>& list)
    {
        return csv_manager_->save_data(QString::fromLatin1(R::key), list);
    }
    // Saves a list changed from `before`; a refused save (the store says why) puts `before` back.
    template <class R>
    bool save_or_undo(std::vector<R>& list, std::vector<R> before)
    {
        return csv_manager_->save_or_undo(list, std::move(before));
    }
    QWidget* build_allocation_tab();
    QWidget* build_holdings_tab();
    QWidget* build_holdings_sub_tab();
    QWidget* build_purchase_sub_tab();

    void apply_category(const QString& category, const QString& subcategory);
    void record_unit_change(const MutualFundStock& after, double old_units);
    void set_holdings_busy(bool busy);
    void on_price_fetching(int index, const QString& symbol);
    void on_prices_fetched(const QVariantMap& prices, const QString& critical);
    void set_bars(int value, const QString& text);
    MutualFundStock* holding_by_id(qint64 id);

    DataManager* data_manager_;
    AppConfig config_;
    std::unique_ptr<InvestmentCSVManager> csv_manager_;
    std::unique_ptr<InvestmentPageExtensions> extensions_;
    UserPrompts prompts_;
    std::unique_ptr<PriceFetcher> price_fetcher_;
    std::unique_ptr<PriceUpdateRunner> price_runner_;
    // While one refresh runs, nothing writes the payments: one read of the
    // file serves every balance the refresh asks for.
    struct RefreshPass {
        explicit RefreshPass(InvestmentTrackerWidget& page) : page(page) { ++page.pass_depth_; }
        ~RefreshPass()
        {
            if (--page.pass_depth_ == 0)
                page.pass_payments_.reset();
        }
        RefreshPass(const RefreshPass&) = delete;
        RefreshPass& operator=(const RefreshPass&) = delete;
        InvestmentTrackerWidget& page;
    };
    int pass_depth_ = 0;
    std::optional<std::vector<LoanPayment>> pass_payments_;
    QTabWidget* tabs_ = nullptr;
    GoalsTab* goals_tab_ = nullptr;
    CurrentResourcesTab* resources_tab_ = nullptr;
    OwnedAssetsTab* owned_tab_ = nullptr;
    QTimer* reload_timer_ = nullptr;
    // The fund category names as last read or saved, to tell what the user changed since.
    QStringList saved_fund_categories_, saved_fund_subcategories_;
    bool update_in_progress_ = false;
    int update_symbol_count_ = 0;
    QHash<qint64, QString> update_symbols_by_id_;
};

} // namespace kestrova::investments

/*
 * Builds the investments page, fills it from the stored lists and reloads it when another writer
 * changes them. The constructor prepares price fetching and the store, then setup_ui builds the
 * tabs, setup_connections loads the lists and seeds missing defaults, and refresh_data redraws the
 * page. That order is needed because tab builders use the store, and loading fills tabs that must
 * already exist. Some lists are members shared by the tables here, while the resources, goals and
 * owned assets tabs hold their own. Later outside writes pass through on_store_changed to a timer,
 * which runs reload_from_files.
 */
#include "modules/investments/page/widgets/investment_tracker_widget.h"

#include "modules/investments/goals/widgets/goals_tab.h"
#include "modules/investments/ledger/widgets/current_resources_tab.h"
#include "modules/investments/ledger/widgets/owned_assets_tab.h"

#include "core/store/data_manager.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/market/models/price_fetcher.h"
#include "modules/investments/market/models/price_update.h"
#include "modules/investments/portfolio/widgets/allocation_settings_widget.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/loan_policy_extensions.h"
#include "kit/common/tab_pages.h"
#include "kit/themes/theme_utils.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcInvestmentPage, "src.modules.investments.widgets.InvestmentTrackerWidget")

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {
// How soon a reload that had to wait (a dialog open, a price update) tries again.
constexpr int kReloadRetryMs = 500;
} // namespace

InvestmentTrackerWidget::InvestmentTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : InvestmentTrackerWidget(data_manager, config, parent, InvestmentPageOptions{})
{
}

// Throws std::runtime_error if the store is not ready, so no page exists without one. A
// std::exception from the first refresh_data is only logged, and the page still opens with what
// was drawn up to that point.
InvestmentTrackerWidget::InvestmentTrackerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent,
                                                 InvestmentPageOptions options)
    : QWidget(parent), data_manager_(data_manager), config_(config),
      // Holdings own the analysis tab and the details; loans and policies fill tabs 4 and 5.
      extensions_(options.extensions
                      ? std::move(options.extensions)
                      : std::make_unique<HoldingsPageExtensions>(std::make_unique<LoanPageExtensions>())),
      prompts_(std::move(options.prompts))
{
    // Settings passed in the options win over the file. The file path is relative to the process's
    // working directory, not to the program's own folder.
    const MarketServiceSettings services =
        options.services ? *options.services
                         : MarketServiceSettings::load(QDir::current().filePath(u"config/market_services.json"_s));
    price_fetcher_ = std::make_unique<PriceFetcher>(services);
    // The runner is given a reference to the fetcher, so the fetcher has to be created first.
    price_runner_ = std::make_unique<PriceUpdateRunner>(*price_fetcher_);
    connect(price_runner_.get(), &PriceUpdateRunner::fetching, this, &InvestmentTrackerWidget::on_price_fetching);
    connect(price_runner_.get(), &PriceUpdateRunner::finished, this, &InvestmentTrackerWidget::on_prices_fetched);
    connect(price_runner_.get(), &PriceUpdateRunner::probe_failed, this, [this](const QString&) {
        prompts_.tell(nullptr, QMessageBox::Warning, u"Network Issue"_s,
                      u"Unable to connect to Yahoo Finance initially. This could be due to:\n\n"
                      u"• Temporary network issues\n• Firewall blocking the connection\n"
                      u"• Yahoo Finance temporarily unavailable\n\n"
                      u"The price update will continue and may still succeed."_s);
    });

    // With a data manager the page works on the shared store; without one it uses the "data"
    // folder, and setup_connections then has no change signals to connect.
    csv_manager_ = data_manager ? std::make_unique<InvestmentCSVManager>(*data_manager)
                                : std::make_unique<InvestmentCSVManager>(u"data"_s);
    // Tested before setup_ui because several tabs take a reference to this store while they are
    // being built.
    if (!csv_manager_->is_ready())
        throw std::runtime_error("the investments folder could not be created");
    setup_ui();
    // Spans both the loading and the first refresh, so that loan balances needed several times
    // along the way can share one read of the payments.
    const RefreshPass pass(*this);
    setup_connections();
    try {
        refresh_data();
    } catch (const std::exception& e) {
        qCCritical(lcInvestmentPage).noquote() << u"Error refreshing investment data: "_s + QString::fromUtf8(e.what());
    }
}

InvestmentTrackerWidget::~InvestmentTrackerWidget() = default;

// Creates the header, the hidden warning label and the tabs. A tab whose builder throws a
// std::exception is replaced by an error page, so one failure does not keep the others from
// opening.
void InvestmentTrackerWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"📈 Investment Management Dashboard"_s);
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);
    // Stays hidden until show_unreadable_files has something to report. Plain text keeps file
    // names from being read as markup.
    unreadable_label = new QLabel;
    unreadable_label->setObjectName(u"investmentUnreadableFiles"_s);
    unreadable_label->setTextFormat(Qt::PlainText);
    unreadable_label->setWordWrap(true);
    set_tone(unreadable_label, u"error"_s, u"font-weight: bold;"_s);
    unreadable_label->hide();
    layout->addWidget(unreadable_label);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(u"investmentTabWidget"_s);
    layout->addWidget(tabs_);

    // Each entry holds the name used in errors, the label on the tab and the function that builds
    // the page. The order fixes the tab numbers: on_main_tab_changed expects Owned Assets at 2 and
    // Portfolio Analysis at 7, so moving an entry means changing those numbers as well.
    const std::vector<std::tuple<QString, QString, std::function<QWidget*()>>> builders{
        {u"Current Resource"_s, u"Current Resource"_s, [this] {
             // The member is set only once the constructor has returned. If it throws, no new
             // pointer is stored, which is why later code tests these tab pointers before using
             // them.
             resources_tab_ = new CurrentResourcesTab(*csv_manager_, prompts_, tab_page_parent(tabs_));
             return resources_tab_;
         }},
        {u"Asset/Liability Tracking"_s, u"Ideal Allocation"_s, [this] { return build_allocation_tab(); }},
        {u"Owned Assets"_s, u"Owned Assets"_s, [this] {
             owned_tab_ = new OwnedAssetsTab(*csv_manager_, prompts_, tab_page_parent(tabs_));
             return owned_tab_;
         }},
        {u"Goal Planning & SIP Calculator"_s, u"Goal Planning"_s, [this] {
             goals_tab_ = new GoalsTab(*csv_manager_, prompts_, tab_page_parent(tabs_));
             return goals_tab_;
         }},
        {u"Policy Tracking"_s, u"Policy Tracking"_s, [this] { return extensions_->build_policy_tab(*this); }},
        {u"Loan Details Tracking"_s, u"Loan Details"_s, [this] { return extensions_->build_loan_tab(*this); }},
        {u"Mutual Funds and Stock Tracking"_s, u"Mutual Funds & Stocks"_s, [this] { return build_holdings_tab(); }},
        {u"Portfolio Allocation Analysis"_s, u"Portfolio Analysis"_s,
         [this] { return extensions_->build_analysis_tab(*this); }},
    };
    QWidget* pages = tab_page_parent(tabs_);
    for (const auto& [name, label, build] : builders) {
        // A copy, not a reference, because the container's own child list changes while the page
        // is built. Comparing with it afterwards shows which children the failed builder added.
        const QObjectList before = pages->children();
        try {
            // A single ampersand in a tab label marks a keyboard shortcut and is not drawn, so
            // "Mutual Funds & Stocks" is passed as "Mutual Funds && Stocks" to show one. The label
            // is const, and replace works in place, hence the temporary copy.
            tabs_->addTab(build(), QString(label).replace(u'&', u"&&"_s));
        } catch (const std::exception& e) {
            // A page left half-built would show over the others.
            const QObjectList after = pages->children();
            // Walks a copy because deleting a child removes it from the container's live list.
            // Children that are not widgets are left alone.
            for (QObject* child : after) {
                if (!before.contains(child) && child->isWidgetType())
                    delete child;
            }
            qCCritical(lcInvestmentPage).noquote()
                << u"Error creating %1 tab: %2"_s.arg(name, QString::fromUtf8(e.what()));
            // Added before the next builder runs, so the error page takes the failed tab's number
            // and the tabs after it keep theirs.
            create_error_tab(name, QString::fromUtf8(e.what()));
        }
    }
}

// Shows the tab's name and the exception text in place of a page that could not be built. Both are
// set as plain text, so characters such as angle brackets in an error appear literally.
void InvestmentTrackerWidget::create_error_tab(const QString& name, const QString& error)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->addStretch();
    auto add = [&](const QString& text, const QString& style) {
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(style);
        layout->addWidget(label);
    };
    add(u"⚠️ Tab Loading Error"_s, u"font-weight: bold; font-size: 16pt; color: #d32f2f;"_s);
    add(u"Failed to load: "_s + name, u"font-size: 12pt; color: #666;"_s);
    add(u"Error: "_s + error, u"font-size: 10pt; color: #999;"_s);
    auto* retry = new QPushButton(u"🔄 Retry Loading"_s);
    connect(retry, &QPushButton::clicked, this, [this, name] {
        qCInfo(lcInvestmentPage).noquote() << u"Retry requested for tab "_s + name;
        prompts_.tell(this, QMessageBox::Information, u"Retry"_s,
                      u"Retry functionality for "_s + name + u" tab is not yet implemented."_s);
    });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch();
    tabs_->addTab(widget, u"❌ "_s + QString(name).replace(u'&', u"&&"_s));
}

// Replaces the page's lists with what the store returns and tells the tabs that exist to load
// theirs. Drawing the shared tables is left to the caller, which must refresh after this. Unsaved
// changes in the replaced lists are lost.
void InvestmentTrackerWidget::load_lists()
{
    auto& store = *csv_manager_;
    if (resources_tab_)
        resources_tab_->load_resources();
    asset_liability_items = store.load_data<AssetLiability>(u"asset_liability"_s);
    if (goals_tab_)
        goals_tab_->load_goals();
    insurance_policies = store.load_data<InsurancePolicy>(u"insurance_policies"_s);
    lic_policies = store.load_data<LICPolicy>(u"lic_policies"_s);
    loan_details = store.load_data<LoanDetails>(u"loan_details"_s);
    mutual_funds_stocks = store.load_data<MutualFundStock>(u"mutual_funds_stocks"_s);
    mutual_fund_purchase_history = store.load_data<MutualFundPurchaseHistory>(u"mutual_fund_purchase_history"_s);
    portfolio_snapshots = store.load_data<PortfolioSnapshot>(u"portfolio_snapshots"_s);
    transaction_history = store.load_data<TransactionHistory>(u"transaction_history"_s);
    portfolio_growth_snapshots = store.load_data<PortfolioGrowthSnapshot>(u"portfolio_growth_snapshots"_s);
    individual_investment_growth = store.load_data<IndividualInvestmentGrowth>(u"individual_investment_growth"_s);
    allocation_settings = store.load_data<AllocationSettings>(u"allocation_settings"_s);
    // The store returns a list, but the page uses its first entry only. An empty list leaves the
    // current target as it is.
    if (const auto targets = store.load_data<MonthlySavingsTarget>(u"monthly_savings_target"_s); !targets.empty())
        monthly_savings_target = targets.front();
    if (owned_tab_)
        owned_tab_->load_assets();
    // Starts again from the defaults on each load and then applies the saved rows, so nothing from
    // an earlier load lingers in either container.
    fund_categories = default_fund_categories();
    fund_subcategories = default_fund_subcategories();
    apply_fund_category_rows(store.load_plain(u"fund_categories"_s), fund_categories, fund_subcategories);
    // Copied after the saved rows are applied, so the copies match the working values as they
    // stand at the end of a load.
    saved_fund_categories_ = fund_categories;
    saved_fund_subcategories_ = fund_subcategories;
}

void InvestmentTrackerWidget::on_store_changed(const QString& module, const QString& operation)
{
    // Every change is announced as a write (some once more by its kind): one reload each.
    // The page's own saves are announced while they run; anything else is another
    // writer's, a sync merging the account's copy.
    if (module != u"investments"_s || operation != u"write"_s || csv_manager_->saving())
        return;
    // Created on the first outside change and then reused, so there is one timer for both new
    // changes and retries.
    if (!reload_timer_) {
        reload_timer_ = new QTimer(this);
        reload_timer_->setSingleShot(true);
        connect(reload_timer_, &QTimer::timeout, this, &InvestmentTrackerWidget::reload_from_files);
    }
    // A zero delay runs the reload once control is back in the event loop. Restarting a pending
    // timer replaces it, so five files written in one go lead to one reload. It can also cut short
    // a retry wait, which does no harm because reload_from_files checks again whether it may run.
    reload_timer_->start(0);
}

void InvestmentTrackerWidget::reload_from_files()
{
    // A dialog open over the page may edit a record of a list; a price update
    // works on the holdings: the reload waits for them.
    if (update_in_progress_ || QApplication::activeModalWidget()) {
        // Starts the single-shot timer again, so the check repeats every 500 ms until the dialog
        // is closed and the price update is over.
        reload_timer_->start(kReloadRetryMs);
        return;
    }
    qCInfo(lcInvestmentPage).noquote() << u"Investment files changed by another writer; reloading the page's lists"_s;
    const RefreshPass pass(*this);
    // Has to come before the refreshes below, which draw from the lists in memory.
    load_lists();
    refresh_data();
    update_portfolio_summary();
    update_last_price_update_display();
    // Needed in addition to refresh_data, which redraws neither the portfolio analysis nor the
    // owned assets table.
    refresh_all_portfolio_data();
    // Comes after the load because that is when a file may have become unreadable, or readable
    // again.
    show_unreadable_files();
}

// Loads the lists, adds missing starting data, fills the tables and connects signals. Setting up
// the transaction history and the growth snapshots each have their own try block, so a
// std::exception in one is logged and the other steps still run. The store's change signal is
// connected last, so the saves made here cannot start a reload.
void InvestmentTrackerWidget::setup_connections()
{
    auto& store = *csv_manager_;
    load_lists();
    asset_liability_categories = {u"Real Estate"_s, u"Vehicles"_s,  u"Investments"_s,      u"Cash & Bank"_s,
                                  u"Personal Property"_s, u"Credit Cards"_s, u"Loans"_s, u"Mortgages"_s,
                                  u"Plots"_s,       u"Cars"_s,      u"Bikes"_s,            u"Gold"_s,
                                  u"Crypto"_s,      u"Equity"_s,    u"Debt"_s,             u"Physical Assets"_s,
                                  u"Other"_s};
    policy_types = {u"Vehicle Insurance"_s, u"Health Insurance"_s, u"Life Insurance"_s, u"Property Insurance"_s};
    lic_policy_types = {u"Endowment"_s, u"Term"_s, u"ULIP"_s, u"Pension"_s, u"Money Back"_s, u"Whole Life"_s};

    try {
        // Both lists are copied because the call below receives both. When it returns true, each
        // is saved with its own earlier copy.
        auto transactions_before = transaction_history;
        auto holdings_before = mutual_funds_stocks;
        if (initialize_transaction_history(mutual_funds_stocks, transaction_history)) {
            save_or_undo(transaction_history, std::move(transactions_before));
            save_or_undo(mutual_funds_stocks, std::move(holdings_before));
        }
    } catch (const std::exception& e) {
        qCCritical(lcInvestmentPage).noquote() << u"Error initializing transaction history: "_s + QString::fromUtf8(e.what());
    }
    try {
        // Snapshots are made only if at least one holding has units above zero; an empty list or
        // holdings all at zero skip both calls.
        const bool any_units = std::any_of(mutual_funds_stocks.begin(), mutual_funds_stocks.end(),
                                           [](const MutualFundStock& h) { return h.units > 0; });
        if (any_units) {
            extensions_->create_portfolio_growth_snapshot(false);
            if (individual_investment_growth.empty())
                extensions_->create_initial_individual_growth();
        }
    } catch (const std::exception& e) {
        qCCritical(lcInvestmentPage).noquote() << u"Error creating daily portfolio snapshot: "_s + QString::fromUtf8(e.what());
    }

    // Asks the store again instead of looking at monthly_savings_target, since load_lists leaves
    // that member unchanged when nothing is saved and it cannot show the difference.
    if (store.load_data<MonthlySavingsTarget>(u"monthly_savings_target"_s).empty()) {
        monthly_savings_target = new_record<MonthlySavingsTarget>();
        save(std::vector<MonthlySavingsTarget>{monthly_savings_target});
    }
    // A true result means the settings have to be written. A failed save is only logged, and the
    // page carries on with the settings in memory.
    if (initialize_default_allocation_settings(allocation_settings)) {
        if (save(allocation_settings))
            qCInfo(lcInvestmentPage).noquote() << u"Default allocation settings saved"_s;
        else
            qCWarning(lcInvestmentPage).noquote() << u"Could not save the default allocation settings"_s;
    }
    // Connected after the tabs are in place because adding the first tab to an empty QTabWidget
    // already emits currentChanged, which would run the handler before the lists are loaded.
    connect(tabs_, &QTabWidget::currentChanged, this, &InvestmentTrackerWidget::on_main_tab_changed);
    qCInfo(lcInvestmentPage).noquote()
        << u"Loaded %1 resources, %2 asset/liability items, %3 goals, %4 policies, %5 loans, %6 holdings, %7 snapshots"_s
               .arg(resources_tab_ ? resources_tab_->current_resources.size() : 0)
               .arg(asset_liability_items.size())
               .arg(goals_tab_ ? goals_tab_->financial_goals.size() : 0)
               .arg(insurance_policies.size())
               .arg(loan_details.size())
               .arg(mutual_funds_stocks.size())
               .arg(portfolio_snapshots.size());
    extensions_->fill_policy_tables();
    extensions_->fill_loan_table();
    refresh_mutual_funds_table();
    refresh_purchase_history_table();
    update_portfolio_summary();
    update_last_price_update_display();
    extensions_->update_net_worth_display();
    show_unreadable_files();
    if (data_manager_) {
        // Queued, so the label is updated from the event loop after the call that reported the
        // error has returned.
        connect(data_manager_, &DataManager::error_occurred, this, &InvestmentTrackerWidget::show_unreadable_files,
                Qt::QueuedConnection);
        // Not queued, unlike the connection above: on_store_changed asks whether the page is
        // saving at that moment, and a delayed call would arrive after the save and take it for
        // another writer's.
        connect(data_manager_, &DataManager::data_changed, this, &InvestmentTrackerWidget::on_store_changed);
    }
}

void InvestmentTrackerWidget::show_unreadable_files()
{
    // What a tab shows for a file that could not be read is not that file's
    // content: the page says so instead of passing defaults off as saved data.
    const QStringList files = csv_manager_->unreadable_files();
    // Also hides the label again once no file is listed as unreadable.
    unreadable_label->setVisible(!files.isEmpty());
    if (files.isEmpty())
        return;
    unreadable_label->setText(u"⚠️ Could not read "_s + files.join(u", "_s)
                              + u". What the page shows for it is not its content, and nothing will be saved to it "
                                u"until it can be read again."_s);
}

// Redraws the tables from the lists in memory and does not load those lists itself, so load_lists
// has to run first when files have changed. Tabs that were not built are skipped.
void InvestmentTrackerWidget::refresh_data()
{
    // Callers may already hold a pass of their own; this one covers calls that come without it.
    const RefreshPass pass(*this);
    if (resources_tab_)
        resources_tab_->refresh_current_resource_table();
    refresh_asset_liability_table();
    if (goals_tab_)
        goals_tab_->refresh_goal_planning_table();
    extensions_->fill_policy_tables();
    extensions_->fill_loan_table();
    refresh_mutual_funds_table();
    refresh_purchase_history_table();
    // Draws the asset/liability table a second time, because the list may have changed after being
    // rebuilt from the holdings and loans.
    refresh_integrated_portfolio();
    if (allocation_widget) {
        allocation_widget->load_settings(allocation_settings);
        allocation_widget->load_monthly_savings_target(monthly_savings_target);
    }
    extensions_->update_net_worth_display();
}

// Redraws the tabs that may be out of date when the user opens them. Exceptions derived from
// std::exception stop here because Qt does not support letting them pass from a slot into the
// event loop.
void InvestmentTrackerWidget::on_main_tab_changed(int index)
{
    try {
        if (index == 2 && owned_tab_)
            owned_tab_->refresh_owned_assets_table();
        else if (index == 7)
            refresh_all_portfolio_data();
    } catch (const std::exception& e) {
        qCCritical(lcInvestmentPage).noquote() << u"Error handling tab change: "_s + QString::fromUtf8(e.what());
    }
}

void InvestmentTrackerWidget::refresh_all_portfolio_data()
{
    extensions_->refresh_portfolio_analysis();
    if (owned_tab_)
        owned_tab_->refresh_owned_assets_table();
}

void InvestmentTrackerWidget::on_monthly_savings_target_changed(const MonthlySavingsTarget& target)
{
    monthly_savings_target = target;
    extensions_->refresh_portfolio_analysis();
}

// Returns the tab's own list by reference, so callers see later changes and must not keep it
// beyond the tab's life. Without the tab, a static empty list gives the reference something
// lasting to point to.
const std::vector<OwnedAsset>& InvestmentTrackerWidget::owned_assets() const
{
    static const std::vector<OwnedAsset> none;
    return owned_tab_ ? owned_tab_->owned_assets : none;
}

const std::vector<CurrentResource>& InvestmentTrackerWidget::current_resources() const
{
    // Static for the same reason as in owned_assets: a local list would be gone before the caller
    // could read it.
    static const std::vector<CurrentResource> none;
    return resources_tab_ ? resources_tab_->current_resources : none;
}

double InvestmentTrackerWidget::calculate_loan_current_balance(const LoanDetails& loan)
{
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function. This form passes the store, while loan_current_balances passes payments
    // already read.
    return investments::calculate_loan_current_balance(*csv_manager_, loan);
}

// Returns one balance per loan, in the order of loan_details, so callers can match the two lists
// by position.
std::vector<double> InvestmentTrackerWidget::loan_current_balances()
{
    // One read of the payment file serves every loan.
    std::vector<double> balances;
    // Without loans the payment file is not read at all.
    if (loan_details.empty())
        return balances;
    std::vector<LoanPayment> read;
    if (!pass_payments_)
        read = csv_manager_->load_data<LoanPayment>(QString::fromLatin1(LoanPayment::key));
    // Within a pass, the first call reads the payments and keeps them, and a second call finds
    // them and skips the read. With pass_depth_ at 0 nothing is kept, so a call with no kept
    // payments reads the file for itself.
    if (pass_depth_ > 0 && !pass_payments_)
        pass_payments_ = std::move(read);
    // Chosen after the move above, since the local list may have just been emptied into the kept
    // one.
    const std::vector<LoanPayment>& payments = pass_payments_ ? *pass_payments_ : read;
    balances.reserve(loan_details.size());
    for (const auto& loan : loan_details)
        balances.push_back(investments::calculate_loan_current_balance(loan, payments));
    return balances;
}

// Only the holdings are passed in and only the investments figure is used, so loans do not reduce
// this total.
double InvestmentTrackerWidget::calculate_total_portfolio_value()
{
    return to_rupees(value_portfolio(mutual_funds_stocks).investments);
}

} // namespace kestrova::investments

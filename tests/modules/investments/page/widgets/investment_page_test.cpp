/*
 * Drives the whole investment page on a temporary folder, with its dialogs, message boxes and
 * later tabs replaced by recorders and scripted answers. A test usually seeds files, calls
 * open_page(), acts through buttons or page methods, and then compares three places: the widgets,
 * the page's lists and the files on disk. Whatever open_page() copies, such as the service
 * settings and the failing-tab flag, has to be set before it. Opening a second page on the same
 * folder stands for a restart, and a second InvestmentCSVManager on the same DataManager stands
 * for a sync merge. The header test at the end builds its own page without the fixture.
 */
#include "modules/investments/market_stand_in.h"
#include "support/eventually.h"
#include "modules/investments/portfolio/widgets/allocation_settings_widget.h"
#include "modules/investments/common/widgets/category_management_dialog.h"
#include "modules/investments/goals/widgets/goals_tab.h"
#include "modules/investments/ledger/widgets/current_resources_tab.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"

#include "core/store/data_manager.h"
#include "modules/investments/market/models/price_fetcher.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// Records what the page asks of its later tabs.
struct FakeExtensions final : InvestmentPageExtensions {
    // Not owned: it points to the fixture's list, which has to outlive the page that holds this
    // object.
    QStringList* calls;
    bool fail_policy_tab = false;
    explicit FakeExtensions(QStringList* log, bool fail = false) : calls(log), fail_policy_tab(fail) {}
    QWidget* build_policy_tab(InvestmentTrackerWidget&) override
    {
        // An exception here is how a test makes the building of one tab fail.
        if (fail_policy_tab)
            throw std::runtime_error("policy store unavailable");
        return new QWidget;
    }
    QWidget* build_loan_tab(InvestmentTrackerWidget&) override { return new QWidget; }
    QWidget* build_analysis_tab(InvestmentTrackerWidget&) override { return new QWidget; }
    void fill_policy_tables() override { *calls << u"policies"_s; }
    void fill_loan_table() override { *calls << u"loans"_s; }
    void update_net_worth_display() override { *calls << u"net worth"_s; }
    // The flag is written as a number, so an unforced snapshot is logged as "snapshot 0" and a
    // forced one as "snapshot 1".
    void create_portfolio_growth_snapshot(bool force) override { *calls << u"snapshot %1"_s.arg(force); }
    void create_initial_individual_growth() override { *calls << u"initial growth"_s; }
    void refresh_portfolio_analysis() override { *calls << u"analysis"_s; }
    void open_investment_details(const MutualFundStock& h) override { *calls << u"details "_s + h.name; }
};

// Keeps the folder, the store and the logs for one test, so pages opened one after another see the
// same files and add to the same logs.
class InvestmentPageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir because it is built on its path; it is also destroyed first, before the
    // folder is removed.
    std::unique_ptr<DataManager> data{std::make_unique<DataManager>(dir.path())};
    QStringList calls, questions, told;
    // What the next dialogs answer. It receives the dialog to fill in and returns whether it was
    // accepted; the default cancels.
    std::function<bool(QDialog&)> dialog_answer = [](QDialog&) { return false; };
    // Copied into the page's options on opening, so later changes do not reach an open page.
    MarketServiceSettings services;

    bool fail_policy_tab = false;

    // Opens a page on the test's folder. The prompts capture the fixture, so the page must not
    // outlive it. Two calls give two independent pages over the same store.
    std::unique_ptr<InvestmentTrackerWidget> open_page()
    {
        InvestmentPageOptions options;
        options.extensions = std::make_unique<FakeExtensions>(&calls, fail_policy_tab);
        options.prompts.ask_yes_no = [this](QWidget*, const QString& title, const QString& text) {
            // Logged as "title: text", and the answer is yes, so deletions go ahead without a
            // dialog.
            questions << title + u": "_s + text;
            return true;
        };
        options.prompts.tell = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            // Title and text are joined by a line break, which the tests rely on when they compare
            // the start of a message.
            told << title + u"\n"_s + text;
        };
        // Looks up dialog_answer at each call, so a test can replace it after the page is open.
        options.prompts.run_dialog = [this](QDialog& d) { return dialog_answer(d); };
        options.services = services;
        return std::make_unique<InvestmentTrackerWidget>(data.get(), AppConfig{}, nullptr, std::move(options));
    }

    QString file(const QString& name) const { return dir.filePath(u"investments/"_s + name); }
    // Returns empty bytes when the file cannot be opened, so a missing file and an empty one look
    // the same here.
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes holdings as an earlier session would have left them; call it before open_page(). Each
    // holding is bought at 100 and now priced at 120, two different numbers so that a test can
    // tell which price an amount came from. Each also gets one transaction, so the history does
    // not start empty.
    void seed_holdings(const std::vector<std::tuple<QString, QString, double>>& rows)
    {
        InvestmentCSVManager store(dir.path());
        std::vector<MutualFundStock> holdings;
        std::vector<TransactionHistory> transactions;
        for (const auto& [name, symbol, units] : rows) {
            MutualFundStock h;
            h.name = name;
            h.symbol = symbol;
            h.units = units;
            h.unit_price = 100;
            h.current_price = 120;
            h.prepare();
            holdings.push_back(h);
            TransactionHistory t;
            t.asset_name = name;
            t.prepare();
            transactions.push_back(t);
        }
        store.save_data(u"mutual_funds_stocks"_s, holdings);
        store.save_data(u"transaction_history"_s, transactions);
    }

    // Finds a row by the name in column 0 and returns -1 if there is none. Each row needs an item
    // in that column, since its text is read without a check.
    static int row_of(QTableWidget* table, const QString& name)
    {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                return r;
        return -1;
    }
};

TEST_F(InvestmentPageTest, EmptyFolderBuildsThePageAndWritesItsThreeFiles)
{
    const auto page = open_page();
    EXPECT_EQ(page->tabs()->count(), 8);
    // Qt draws "&&" as one ampersand, while a single one would mark a shortcut letter.
    EXPECT_EQ(page->tabs()->tabText(6), u"Mutual Funds && Stocks"_s) << "a plain ampersand, not a mnemonic";
    const QByteArray target = read(u"monthly_savings_target.csv"_s);
    EXPECT_TRUE(target.startsWith("id,target_amount,currency,created_date,last_updated,notes\r\n"));
    EXPECT_TRUE(target.contains(",3000.0,₹,"));
    // Seven line ends are the header and six default rows.
    EXPECT_EQ(read(u"allocation_settings.csv"_s).count("\r\n"), 7);
    // With no holdings there is nothing to list, so the file is the header alone.
    EXPECT_EQ(read(u"asset_liability.csv"_s),
              "id,item_name,item_type,category,percentage,created_date,last_updated\r\n");
    EXPECT_EQ(page->allocation_widget->total_label()->text(), u"Total Custom Allocation: 100.00%"_s);
    EXPECT_EQ(page->last_update_label->text(), u"Last Updated: No data"_s);
    // An empty portfolio takes no snapshot at the start; the next test shows that one holding is
    // enough for it.
    EXPECT_FALSE(calls.contains(u"snapshot 0"_s));
}

TEST_F(InvestmentPageTest, EditingTenUnitsToSevenAndAHalfLogsASale)
{
    seed_holdings({{u"Infosys"_s, u"INFY"_s, 10.0}});
    const auto page = open_page();
    EXPECT_TRUE(calls.contains(u"snapshot 0"_s)) << "today's growth snapshot at start";
    // Editing acts on the selected row, and the button is enabled only once there is one.
    page->funds_table->selectRow(0);
    ASSERT_TRUE(page->edit_fund_btn->isEnabled());
    dialog_answer = [](QDialog& d) {
        // The cast is unchecked, so the button has to open this kind of dialog and no other.
        static_cast<MutualFundStockDialog&>(d).units->setValue(7.5);
        return true;
    };
    // Drops the snapshot logged at the start, so the one expected below can only come from the
    // edit.
    calls.clear();
    page->edit_fund_btn->click();
    // One transaction was seeded and the edit adds the second.
    ASSERT_EQ(page->transaction_history.size(), 2u);
    const auto& t = page->transaction_history.back();
    EXPECT_EQ(t.transaction_type, u"SELL"_s);
    // 10 less 7.5 is 2.5 units sold. The transaction counts them at the purchase price, 2.5 × 100
    // = 250, while the purchase history below uses the current price, 2.5 × 120 = 300.
    EXPECT_EQ(t.total_amount, 250.0);
    EXPECT_EQ(t.notes, u"Units updated from 10.0 to 7.5"_s);
    ASSERT_EQ(page->mutual_fund_purchase_history.size(), 1u);
    EXPECT_EQ(page->mutual_fund_purchase_history[0].total_amount, 300.0);
    EXPECT_EQ(page->purchase_table->item(0, 0)->text(), u"Infosys"_s);
    EXPECT_EQ(page->purchase_table->item(0, 1)->text(), u"SELL"_s);
    // The table shows units with three decimals; the file checked below keeps the plain 7.5.
    EXPECT_EQ(page->funds_table->item(0, 5)->text(), u"7.500"_s);
    EXPECT_TRUE(calls.contains(u"snapshot 0"_s));
    EXPECT_TRUE(read(u"mutual_funds_stocks.csv"_s).contains(",7.5,"));
    EXPECT_TRUE(read(u"transaction_history.csv"_s).contains("Units updated from 10.0 to 7.5"));
}

TEST_F(InvestmentPageTest, SortThenDeleteRemovesTheHoldingShownInTheRow)
{
    // Names and symbols sort differently: by symbol Charlie comes first with AAA, by name it would
    // be Alpha. A delete that mixed up the orders could remove the wrong holding.
    seed_holdings({{u"Charlie"_s, u"AAA"_s, 1}, {u"Alpha"_s, u"CCC"_s, 1}, {u"Bravo"_s, u"BBB"_s, 1}});
    const auto page = open_page();
    page->funds_table->sortItems(1, Qt::AscendingOrder);
    page->funds_table->selectRow(0);
    EXPECT_EQ(page->funds_table->item(0, 0)->text(), u"Charlie"_s);
    page->delete_fund_btn->click();
    EXPECT_EQ(questions.last(), u"Delete Fund/Stock: Are you sure you want to delete 'Charlie'?"_s);
    ASSERT_EQ(page->mutual_funds_stocks.size(), 2u);
    EXPECT_EQ(row_of(page->funds_table, u"Charlie"_s), -1);
    EXPECT_FALSE(read(u"mutual_funds_stocks.csv"_s).contains("Charlie"));
    // After the delete no row is selected, so the button has to be off again.
    EXPECT_FALSE(page->delete_fund_btn->isEnabled());
}

TEST_F(InvestmentPageTest, DoubleClickAndTabChangesReachTheLaterParts)
{
    seed_holdings({{u"Infosys"_s, u"INFY"_s, 1}});
    const auto page = open_page();
    page->funds_table->selectRow(0);
    // Sends the table's own signal, which runs the page's double-click handling without a mouse
    // event.
    emit page->funds_table->cellDoubleClicked(0, 0);
    EXPECT_TRUE(calls.contains(u"details Infosys"_s));
    calls.clear();
    // Moving to this tab asks nothing of the extensions, which shows that the refresh below
    // belongs to tab 7 and not to each tab change.
    page->tabs()->setCurrentIndex(1);
    EXPECT_TRUE(calls.isEmpty());
    page->tabs()->setCurrentIndex(7);
    EXPECT_TRUE(calls.contains(u"analysis"_s));
}

// The inner block closes the first page before the second opens, so the second can know the
// changes only from the files.
TEST_F(InvestmentPageTest, AllocationRowsTheUserChangedSurviveARestart)
{
    {
        const auto page = open_page();
        AllocationSettingsWidget* settings = page->allocation_widget;
        dialog_answer = [](QDialog& d) {
            auto& dialog = static_cast<AllocationSettingDialog&>(d);
            // Typed in as free text, so the category does not have to be in the list.
            dialog.category->setEditText(u"Hybrid"_s);
            dialog.geography->setCurrentText(u"Indian"_s);
            dialog.percent->setValue(10);
            return true;
        };
        settings->add_allocation_setting();
        // The six defaults sum to 100 and the new row adds 10; a total above 100 is shown and not
        // refused.
        EXPECT_EQ(settings->total_label()->text(), u"Total Custom Allocation: 110.00%"_s);
        settings->delete_allocation_setting(5); // Cash
        EXPECT_EQ(questions.last(),
                  u"Delete Allocation Setting: Are you sure you want to delete the allocation setting for Cash - All - Indian?"_s);
    }
    const auto page = open_page();
    // Six defaults, one added and one deleted leave six, with the added row last.
    ASSERT_EQ(page->allocation_settings.size(), 6u);
    EXPECT_EQ(page->allocation_settings.back().category, u"Hybrid"_s);
    EXPECT_TRUE(std::none_of(page->allocation_settings.begin(), page->allocation_settings.end(),
                             [](const auto& s) { return s.category == u"Cash"_s; }));
    EXPECT_EQ(page->allocation_widget->table()->rowCount(), 6);
}

TEST_F(InvestmentPageTest, FundCategoriesAsTheUserLeftThem)
{
    {
        const auto page = open_page();
        dialog_answer = [](QDialog& d) {
            auto& dialog = static_cast<CategoryManagementDialog&>(d);
            // The spaces around the name are dropped, so it is stored as "Gold" and the second
            // attempt counts as a duplicate.
            dialog.name_edit()->setText(u"  Gold  "_s);
            dialog.add_category();
            dialog.name_edit()->setText(u"  Gold  "_s);
            dialog.add_category(); // already there: nothing
            dialog.delete_category(0);
            return true;
        };
        page->manage_fund_categories();
        EXPECT_EQ(page->fund_categories.last(), u"Gold"_s);
        // One added and one deleted leave the size at eight; a second Gold would have made it
        // nine.
        EXPECT_EQ(page->fund_categories.size(), 8);
    }
    const auto page = open_page();
    // The reopened page starts from the saved list, so the deleted first category does not come
    // back from the defaults.
    EXPECT_EQ(page->fund_categories.first(), u"Debt"_s);
    EXPECT_EQ(page->fund_categories.last(), u"Gold"_s);
    EXPECT_EQ(page->fund_subcategories.size(), 8);
}

// A category another computer added while the page was open stays through the
// user's own change of the list, beside it.
TEST_F(InvestmentPageTest, FundCategoriesMergedWhileOpenSurviveTheUsersChange)
{
    const auto page = open_page();
    // A copy, because the name is needed after the category has been deleted from the page's list.
    const QString first = page->fund_categories.first();
    {
        // Built on the page's own DataManager, so this write goes through the same store that the
        // page uses.
        InvestmentCSVManager other(*data);
        ASSERT_TRUE(other.save_data(QString::fromLatin1(kFundCategoriesKey),
                                    fund_category_rows(default_fund_categories() << u"Crypto"_s,
                                                       default_fund_subcategories())));
    }
    dialog_answer = [](QDialog& d) {
        auto& dialog = static_cast<CategoryManagementDialog&>(d);
        dialog.name_edit()->setText(u"Gold"_s);
        dialog.add_category();
        dialog.delete_category(0);
        return true;
    };
    page->manage_fund_categories();
    // The user's change is applied to the stored list: the merged name and the added one are both
    // there, and only the deleted one is gone.
    EXPECT_TRUE(page->fund_categories.contains(u"Crypto"_s));
    EXPECT_TRUE(page->fund_categories.contains(u"Gold"_s));
    EXPECT_FALSE(page->fund_categories.contains(first));
    const auto reopened = open_page();
    EXPECT_EQ(reopened->fund_categories, page->fund_categories);
}

TEST_F(InvestmentPageTest, ResourcesSharesAndTheTotalsRow)
{
    const auto page = open_page();
    for (int i = 0; i < 3; ++i) {
        // Captures the counter by value, since the function is stored and called later by the
        // page.
        dialog_answer = [i](QDialog& d) {
            auto& dialog = static_cast<CurrentResourceDialog&>(d);
            // The tags have to appear as typed in the cell, not as bold text.
            dialog.category->setText(u"<b>Bank %1</b>"_s.arg(i));
            dialog.amount->setValue(1);
            return true;
        };
        page->resources_tab()->add_current_resource();
    }
    QTableWidget* table = page->resources_tab()->resource_table;
    // Three resources and the totals row.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 0)->text(), u"<b>Bank 0</b>"_s);
    // Each share is a third. Two at 33.33 leave 33.34 for the last row, so the shown shares add up
    // to exactly 100.00.
    EXPECT_EQ(table->item(2, 2)->text(), u"33.34%"_s);
    EXPECT_EQ(table->item(3, 0)->text(), u"TOTAL"_s);
    EXPECT_EQ(table->item(3, 1)->text(), u"3.00"_s);
    EXPECT_EQ(table->item(3, 2)->text(), u"100.00%"_s);
    EXPECT_EQ(table->item(3, 2)->toolTip(), u"Allocation percentages sum to 100%"_s);
    table->selectRow(3); // the totals row: edit and delete do nothing
    page->resources_tab()->delete_selected_resource();
    // The totals row has no resource behind it, so the delete must leave all three.
    EXPECT_EQ(page->resources_tab()->current_resources.size(), 3u);
}

TEST_F(InvestmentPageTest, GoalCostBackToZeroStoresZero)
{
    const auto page = open_page();
    dialog_answer = [](QDialog& d) {
        auto& dialog = static_cast<GoalPlanningDialog&>(d);
        dialog.cost->setValue(100000);
        dialog.years->setValue(10);
        // 100000 growing by 7% a year for ten years: 100000 × 1.07^10 = 196715.14.
        EXPECT_EQ(dialog.future_value->value(), 196715.14);
        // The monthly payment that reaches this sum at 1% a month over 120 months: 1967.15 /
        // (1.01^120 - 1) = 855.14.
        EXPECT_EQ(dialog.sip->value(), 855.14);
        // Going back to zero after a real cost has to clear both derived amounts; otherwise the
        // goal would be saved with the figures computed above.
        dialog.cost->setValue(0);
        return true;
    };
    page->goals_tab()->add_goal();
    ASSERT_EQ(page->goals_tab()->financial_goals.size(), 1u);
    EXPECT_EQ(page->goals_tab()->financial_goals[0].future_value, 0.0);
    EXPECT_EQ(page->goals_tab()->financial_goals[0].monthly_sip_required, 0.0);
    EXPECT_EQ(page->goals_tab()->goal_table->item(0, 3)->text(), u"₹0.00"_s);
}

// The button's whole flow against a stand-in: editing is off while the worker fetches.
TEST_F(InvestmentPageTest, UpdatePricesFromTheButton)
{
    // Declared before the page, so it is destroyed after it and can still answer while the page
    // exists.
    kestrova::testing::MarketStandIn server;
    server.set_handler([](const QString& path, const QUrlQuery&, const QByteArray&) -> kestrova::testing::MarketStandIn::Reply {
        // The reply waits 300 ms, which keeps the update running while the checks after the click
        // look at the disabled buttons and the progress bar.
        if (path == u"/v8/finance/chart/INFY.NS"_s)
            return {200, R"({"chart":{"result":[{"meta":{"regularMarketPrice":1550.0,"currency":"INR"}}],"error":null}})",
                    "application/json", 300};
        if (path == u"/"_s)
            return {200, "ok", "text/html"};
        return {404, "{}"};
    });
    services.yahoo_query_url = services.yahoo_home_url = services.amfi_url = QUrl(server.base_url());
    // Without the pauses between requests and symbols, the only planned wait is the delayed reply.
    services.request_spacing_ms = services.symbol_pause_ms = 0;
    // One holding for each outcome: a price is found, the symbol gets a 404, and there is no
    // symbol to ask for. "NSE:INFY" is requested as INFY.NS.
    seed_holdings({{u"Infosys"_s, u"NSE:INFY"_s, 2}, {u"Unknown"_s, u"NOPE"_s, 1}, {u"Blank"_s, u""_s, 1}});
    const auto page = open_page();
    page->update_prices_btn->click();
    EXPECT_TRUE(page->price_update_in_progress());
    EXPECT_FALSE(page->update_prices_btn->isEnabled());
    EXPECT_EQ(page->update_prices_btn->text(), u"🔄 Updating..."_s);
    EXPECT_FALSE(page->add_fund_btn->isEnabled());
    EXPECT_FALSE(page->main_progress_bar->isHidden());
    // The bar counts holdings, including the one without a symbol.
    EXPECT_EQ(page->main_progress_bar->maximum(), 3);
    // A second start during the update has to be refused with a message.
    page->update_all_prices();
    EXPECT_TRUE(told.last().startsWith(u"Update In Progress\n"_s));
    // Keeps the event loop running while it waits, so the worker's results can reach the page.
    QTRY_VERIFY_WITH_TIMEOUT(!page->price_update_in_progress(), 20000);
    EXPECT_EQ(page->mutual_funds_stocks[0].current_price, 1550.0);
    EXPECT_TRUE(page->update_prices_btn->isEnabled());
    EXPECT_TRUE(page->main_progress_bar->isHidden());
    EXPECT_TRUE(told.last().startsWith(u"Price Update Complete\nPrice Update Complete!\n"_s)) << told.last().toStdString();
    // The holdings that failed are listed with their reasons, in the order they are stored.
    EXPECT_TRUE(told.last().contains(u"Unknown: No price data available\nBlank: No symbol defined"_s));
    EXPECT_TRUE(read(u"mutual_funds_stocks.csv"_s).contains(",1550.0,"));
    // One of three holdings got a new price.
    EXPECT_TRUE(page->last_update_label->text().startsWith(u"Last Updated: Just now (1/3 items)"_s));
    // A single request shows that the refused second start fetched nothing.
    EXPECT_EQ(server.count(u"/v8/finance/chart/INFY.NS"_s), 1);
}

TEST_F(InvestmentPageTest, AFailedTabKeepsItsPlaceAndOffersARetry)
{
    // Has to be set before open_page(), which passes it to the extensions.
    fail_policy_tab = true;
    const auto page = open_page();
    ASSERT_EQ(page->tabs()->count(), 8);
    EXPECT_EQ(page->tabs()->tabText(4), u"❌ Policy Tracking"_s);
    // The error tab takes the failed tab's place, so the tabs after it keep their numbers.
    EXPECT_EQ(page->tabs()->tabText(7), u"Portfolio Analysis"_s);
    QWidget* error_tab = page->tabs()->widget(4);
    const auto labels = error_tab->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // The last label carries the text of the exception thrown while the tab was built.
    EXPECT_EQ(labels[2]->text(), u"Error: policy store unavailable"_s);
    const auto buttons = error_tab->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons[0]->click();
    EXPECT_EQ(told.last(), u"Retry\nRetry functionality for Policy Tracking tab is not yet implemented."_s);
    EXPECT_EQ(page->tabs()->tabText(4), u"❌ Policy Tracking"_s);
}

TEST_F(InvestmentPageTest, OfflineUpdateTellsTheNetworkIssueAndKeepsTheFile)
{
    // Nothing is expected to listen on port 1 of this machine, so each connection fails at once
    // and no outside network is involved.
    services.yahoo_query_url = services.yahoo_home_url = services.amfi_url = QUrl(u"http://127.0.0.1:1"_s);
    services.request_spacing_ms = services.symbol_pause_ms = 0;
    seed_holdings({{u"TCS"_s, u"TCS"_s, 2}});
    const auto page = open_page();
    const QByteArray before = read(u"mutual_funds_stocks.csv"_s);
    page->update_all_prices();
    QTRY_VERIFY_WITH_TIMEOUT(!page->price_update_in_progress(), 20000);
    // Two boxes are checked from the end: first the network warning, then the result.
    ASSERT_GE(told.size(), 2);
    EXPECT_TRUE(told[told.size() - 2].startsWith(u"Network Issue\nUnable to connect to Yahoo Finance initially."_s));
    EXPECT_TRUE(told.last().startsWith(u"Price Update Results\nPrice Update Complete (No New Prices)"_s));
    EXPECT_TRUE(told.last().endsWith(u"TCS: No price data available"_s));
    // Without a new price the file has to stay the same to the byte.
    EXPECT_EQ(read(u"mutual_funds_stocks.csv"_s), before);
}

TEST_F(InvestmentPageTest, ExportListsHoldingsLoansAndHandMadeItems)
{
    seed_holdings({{u"Infosys"_s, u"INFY"_s, 2}});
    const auto page = open_page();
    dialog_answer = [](QDialog& d) {
        auto& dialog = static_cast<AssetLiabilityDialog&>(d);
        // The spaces around the name are trimmed, as the exported line below shows.
        dialog.name->setText(u" House "_s);
        // The category is typed in, so it does not have to be among the listed ones.
        dialog.category->setEditText(u"Real Estate"_s);
        return true;
    };
    page->add_asset_liability();
    page->refresh_integrated_portfolio(); // the hand-made item survives the rebuild
    const QString path = dir.filePath(u"export.csv"_s);
    page->export_portfolio_data(path);
    EXPECT_TRUE(told.last().startsWith(u"Export Successful\nPortfolio data exported successfully to:\n"_s));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exported rows end in a line feed alone, unlike the store's own files with "\r\n"; the
    // exact comparison of the second row below would fail on a leftover "\r".
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // header, holding, hand-made item, final break
    EXPECT_TRUE(lines[1].startsWith("Infosys,Asset,"));
    EXPECT_EQ(lines[2], "House,Asset,Real Estate,,,0.0,,,,,Allocation: 0.0%");
}

TEST_F(InvestmentPageTest, ExportQuotesTextsASpreadsheetWouldRunAsFormulas)
{
    // The four texts start with =, @, - and +, the characters that make a spreadsheet read a cell
    // as a formula.
    seed_holdings({{u"=HYPERLINK(\"http://127.0.0.1/x\")"_s, u"@SUM(A1)"_s, 2}, {u"-Plain"_s, u"+91"_s, 1}});
    const auto page = open_page();
    const QString path = dir.filePath(u"export.csv"_s);
    page->export_portfolio_data(path);
    EXPECT_TRUE(told.last().startsWith(u"Export Successful\n"_s));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);
    // Two steps show here: an apostrophe is put before the text, and then, because the text holds
    // quotes, the field is quoted and its inner quotes doubled. The other three need only the
    // apostrophe.
    EXPECT_TRUE(lines[1].startsWith("\"'=HYPERLINK(\"\"http://127.0.0.1/x\"\")\",Asset,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",'@SUM(A1),")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("'-Plain,Asset,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(",'+91,")) << lines[2].toStdString();
}

TEST_F(InvestmentPageTest, ADamagedResourceFileIsNamedOnThePageAndNeverSavedOver)
{
    // The page has not run yet, so the test creates the folder itself.
    QDir().mkpath(dir.filePath(u"investments"_s));
    // The quote before Savings is never closed, which is what makes the file unreadable.
    const QByteArray damaged = "id,category,amount_lakhs\r\n1,\"Savings,2.5\r\n";
    {
        QFile f(file(u"current_resources.csv"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    // Connected before the page opens, because the damage is reported while the page reads its
    // files.
    QSignalSpy errors(data.get(), &DataManager::error_occurred);
    const auto page = open_page();
    EXPECT_FALSE(page->unreadable_label->isHidden());
    EXPECT_TRUE(page->unreadable_label->text().contains(u"investments/current_resources.csv"_s))
        << page->unreadable_label->text().toStdString();
    EXPECT_EQ(errors.size(), 1) << "the damage is told once, at the read";
    EXPECT_EQ(read(u"current_resources.csv"_s), damaged);

    // Save: refused and told, the row not listed as saved, the file as it was.
    errors.clear();
    dialog_answer = [](QDialog& d) {
        // A cast to a reference throws if the page opens another dialog, so the test fails instead
        // of writing to the wrong object.
        auto& dialog = dynamic_cast<CurrentResourceDialog&>(d);
        dialog.category->setText(u"Fixed Deposits"_s);
        dialog.amount->setValue(4);
        return true;
    };
    page->resources_tab()->add_current_resource();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0][0].toString().contains(u"investments/current_resources.csv"_s));
    // The refused row must not stay in the page's list either, or the user would take it for
    // saved.
    EXPECT_TRUE(page->resources_tab()->current_resources.empty());
    EXPECT_EQ(page->resources_tab()->resource_table->rowCount(), 0);
    EXPECT_EQ(read(u"current_resources.csv"_s), damaged);
}

// Another computer's goal, merged into the file through the store while the page
// is open (as a sync merge does), survives the page's next add, edit or delete of
// another goal, and the page lists it.
TEST_F(InvestmentPageTest, AGoalMergedWhileThePageIsOpenSurvivesItsNextChange)
{
    // One kind of change: its name for the failure message, the user's action, and the goals
    // expected afterwards in this order.
    struct Case {
        const char* what;
        std::function<void(GoalsTab&)> act;
        QStringList goals_after;
    };
    // In each case the merged trip has to remain. The page adds at the end, so Car follows the
    // trip, while an edited goal keeps its place.
    const std::vector<Case> cases{
        {"add",
         [this](GoalsTab& tab) {
             dialog_answer = [](QDialog& d) {
                 static_cast<GoalPlanningDialog&>(d).name->setText(u"Car"_s);
                 return true;
             };
             tab.add_goal();
         },
         {u"House"_s, u"Trip from the other computer"_s, u"Car"_s}},
        {"edit",
         [this](GoalsTab& tab) {
             dialog_answer = [](QDialog& d) {
                 static_cast<GoalPlanningDialog&>(d).name->setText(u"Bigger house"_s);
                 return true;
             };
             tab.goal_table->selectRow(0);
             tab.edit_selected_goal();
         },
         {u"Bigger house"_s, u"Trip from the other computer"_s}},
        {"delete",
         [](GoalsTab& tab) {
             tab.goal_table->selectRow(0);
             tab.delete_selected_goal();
         },
         {u"Trip from the other computer"_s}},
    };
    const QString key = QString::fromLatin1(FinancialGoal::key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InvestmentCSVManager other(*data);
        FinancialGoal house;
        house.goal_name = u"House"_s;
        house.prepare();
        // Replaces the whole list, so each case starts with the house alone whatever the case
        // before it left.
        ASSERT_TRUE(other.save_data(key, std::vector<FinancialGoal>{house}));
        const auto page = open_page();
        GoalsTab& tab = *page->goals_tab();
        ASSERT_EQ(tab.financial_goals.size(), 1u);

        // The merge lands and the user acts before the page has heard of it.
        auto goals = other.load_data<FinancialGoal>(key);
        FinancialGoal trip;
        trip.goal_name = u"Trip from the other computer"_s;
        trip.prepare();
        goals.push_back(trip);
        ASSERT_TRUE(other.save_data(key, goals));
        c.act(tab);

        // The file and the table are compared separately, since a goal could be saved without
        // being shown or the other way round.
        QStringList on_disk, listed;
        for (const FinancialGoal& g : other.load_data<FinancialGoal>(key))
            on_disk << g.goal_name;
        for (int r = 0; r < tab.goal_table->rowCount(); ++r)
            listed << tab.goal_table->item(r, 0)->text();
        EXPECT_EQ(on_disk, c.goals_after);
        EXPECT_EQ(listed, c.goals_after);
    }
}

// A merge from the sync's thread reloads the open page: it lists the new row
// without a restart or a change of its own.
TEST_F(InvestmentPageTest, AMergeFromTheSyncThreadIsShownOnTheOpenPage)
{
    const auto page = open_page();
    ASSERT_EQ(page->goals_tab()->goal_table->rowCount(), 0);
    InvestmentCSVManager other(*data);
    // Saves from another thread, as the sync does. The captured locals are used only until the
    // join below.
    std::thread sync([&] {
        FinancialGoal trip;
        trip.goal_name = u"Trip from the other computer"_s;
        trip.prepare();
        other.save_data(QString::fromLatin1(FinancialGoal::key), std::vector<FinancialGoal>{trip});
    });
    sync.join();
    QTableWidget* table = page->goals_tab()->goal_table;
    // The save has finished by now, but the page hears of it through the event loop, so the row
    // count is polled.
    ASSERT_TRUE(kestrova::testing::eventually([&] { return table->rowCount() == 1; }));
    EXPECT_EQ(table->item(0, 0)->text(), u"Trip from the other computer"_s);
    ASSERT_EQ(page->goals_tab()->financial_goals.size(), 1u);
}

// The reload after a merge writes nothing back when nothing changed (each write
// would be synced and merged on the other computer, whose page would write
// again); a hand-added item merged in stays through the page's rebuild of the list.
TEST_F(InvestmentPageTest, AReloadWritesNothingBackAndKeepsAMergedHandAddedItem)
{
    seed_holdings({{u"Infosys"_s, u"INFY"_s, 10}});
    const auto page = open_page();
    const QByteArray items_before = read(u"asset_liability.csv"_s);
    // The holding is listed as an item too, so the rebuild below has something to write if it
    // wrongly did.
    ASSERT_TRUE(items_before.contains("Infosys"));
    page->refresh_integrated_portfolio();
    EXPECT_EQ(read(u"asset_liability.csv"_s), items_before) << "nothing changed, nothing written";

    InvestmentCSVManager other(*data);
    QSignalSpy changes(data.get(), &DataManager::data_changed);
    std::thread sync([&] {
        // Loads the items first and adds to them, since saving replaces the whole list and would
        // otherwise drop the Infosys row.
        auto items = other.load_data<AssetLiability>(QString::fromLatin1(AssetLiability::key));
        AssetLiability house;
        house.name = u"House from the other computer"_s;
        house.category = u"Real Estate"_s;
        house.prepare();
        items.push_back(house);
        other.save_data(QString::fromLatin1(AssetLiability::key), items);
    });
    sync.join();
    // Looks in the page's own list, not the file, so it turns true only after the page has
    // reloaded.
    const auto listed = [&] {
        for (const AssetLiability& item : page->asset_liability_items)
            if (item.name == u"House from the other computer"_s)
                return true;
        return false;
    };
    ASSERT_TRUE(kestrova::testing::eventually(listed));
    // Counted once the merged item is listed, so the signals up to that point are left out and any
    // increase comes from the refresh below.
    const qsizetype after_merge = changes.size();
    const QByteArray merged = read(u"asset_liability.csv"_s);
    page->refresh_integrated_portfolio();
    EXPECT_EQ(changes.size(), after_merge) << "the page wrote nothing after the reload";
    EXPECT_EQ(read(u"asset_liability.csv"_s), merged);
    // The merged item has no holding behind it, so a rebuild from holdings alone would lose it.
    EXPECT_TRUE(listed());
}

// A refused target save: the page's box, with the store's reason, and no second
// box from the window (the store's error is marked as shown here).
TEST_F(InvestmentPageTest, ARefusedTargetSaveShowsOneBox)
{
    QDir().mkpath(dir.filePath(u"investments"_s));
    {
        QFile f(file(u"monthly_savings_target.csv"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The unclosed quote makes the target file unreadable, and the store then refuses to save
        // over it.
        f.write("id,target_amount\r\n1,\"5000\r\n");
    }
    const auto page = open_page();
    QList<bool> shown_by_page;
    // Context of the connection below. It is destroyed before the list that the lambda writes to,
    // and before the page, so a late error cannot reach a list that is gone.
    QObject watcher;
    // The mark is read inside the slot, because it is the state at the moment of the error that
    // tells whether the page will show it.
    QObject::connect(data.get(), &DataManager::error_occurred, &watcher,
                     [&](const QString&) { shown_by_page << DataManager::errors_shown_here(); });
    // Drops what was told while the page opened, so only the boxes of the save are counted.
    told.clear();
    dialog_answer = [](QDialog&) { return true; };
    page->allocation_widget->edit_monthly_savings_target();
    // The list also counts the errors: exactly one, and marked as shown by the page.
    ASSERT_EQ(shown_by_page, QList<bool>{true}) << "the window leaves the box to the page";
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(u"Save Error\nFailed to save monthly savings target.\n\n"_s))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(u"investments/monthly_savings_target.csv"_s)) << told[0].toStdString();
}

// Every table of the page, on every tab and sub-tab, at the window's usual size:
// no header reads cut ("ference Am", "Percenta").
TEST(InvestmentPageHeaders, NoHeaderIsCutOnAnyTab)
{
    QTemporaryDir dir;
    DataManager data(dir.path());
    InvestmentPageOptions options;
    options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return false; };
    options.prompts.tell = [](QWidget*, QMessageBox::Icon, const QString&, const QString&) {};
    options.prompts.run_dialog = [](QDialog&) { return false; };
    options.services = MarketServiceSettings{};
    InvestmentTrackerWidget page(&data, AppConfig{}, nullptr, std::move(options));
    page.resize(1150, 850); // 1400 × 900 less the sidebar and the window's frame
    // The check skips tables that are not visible, so without this it would find nothing to
    // measure.
    page.show();
    QStringList cut;
    const auto check_visible_tables = [&] {
        // Lets pending layout and resize work finish, so that the section sizes are the final ones
        // for this tab.
        QApplication::processEvents();
        for (QTableWidget* table : page.findChildren<QTableWidget*>()) {
            // Tables on other tabs have not been laid out for display; they are measured when
            // their own tab is current.
            if (!table->isVisible())
                continue;
            QHeaderView* header = table->horizontalHeader();
            for (int c = 0; c < header->count(); ++c)
                if (!header->isSectionHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
                    cut << table->model()->headerData(c, Qt::Horizontal).toString();
        }
    };
    // Held in a std::function so that the lambda can call itself for tabs inside tabs.
    const std::function<void(QTabWidget*)> visit = [&](QTabWidget* tabs) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            check_visible_tables();
            // The search goes down through all levels, so a deeply nested tab widget may be
            // visited more than once.
            for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>())
                visit(inner);
        }
    };
    visit(page.tabs());
    // The same table may have been measured several times, so repeated names are removed before
    // the message is built.
    cut.removeDuplicates();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u", "_s).toStdString();
}

} // namespace

/*
 * Builds a real investment page over a temporary data folder and drives its analysis tab the way a
 * user would: editing a table cell, answering a dialog, pressing for growth records. The fixture
 * swaps the page's prompts for lambdas, so messages collect in a list and dialogs are answered by
 * a function that the test sets. Tests put holdings, transactions and loans straight into the
 * page's own lists, call the tab, then read back labels, table cells, those lists and the stored
 * CSV data. The tab and the page work on the same lists, so a change made through one is checked
 * through the other.
 */
#include "core/store/data_manager.h"
#include "modules/investments/portfolio/widgets/growth_chart_host.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"
#include "modules/investments/ledger/widgets/current_resources_tab.h"
#include "core/base/number_format.h"
#include "support/full_disk.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

class AnalysisTabTest : public ::testing::Test {
protected:
    AnalysisTabTest()
    {
        InvestmentPageOptions options;
        auto extensions = std::make_unique<HoldingsPageExtensions>();
        // The raw pointer has to be taken before the move empties the unique_ptr. The page ends up
        // with the options, so this pointer is for use only while the page lives.
        ext = extensions.get();
        options.extensions = std::move(extensions);
        options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
        options.prompts.tell = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            told << title + u"\n"_s + text;
        };
        // The call goes through the member at the time a dialog opens, so a test may replace
        // dialog_answer after the page has been built.
        options.prompts.run_dialog = [this](QDialog& d) { return dialog_answer(d); };
        options.services = MarketServiceSettings{};
        page = std::make_unique<InvestmentTrackerWidget>(data.get(), AppConfig{}, nullptr, std::move(options));
    }
    // Members are destroyed in reverse order, which this order relies on: the page goes first,
    // while the data manager it points to and the list its prompts write to still exist, and the
    // folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data{std::make_unique<DataManager>(dir.path())};
    QStringList told;
    std::function<bool(QDialog&)> dialog_answer = [](QDialog&) { return false; };
    HoldingsPageExtensions* ext = nullptr;
    std::unique_ptr<InvestmentTrackerWidget> page;
};

TEST_F(AnalysisTabTest, UnitsCorrectionThroughTheTable)
{
    PortfolioAnalysisTab* tab = ext->analysis_tab();
    ASSERT_TRUE(tab);
    MutualFundStock h = new_record<MutualFundStock>();
    h.name = u"Axis Fund"_s;
    h.units = 1;
    h.unit_price = 10;
    h.current_price = 12;
    page->mutual_funds_stocks = {h};
    TransactionHistory t = new_record<TransactionHistory>();
    t.asset_name = u"Axis Fund"_s;
    t.transaction_type = u"INITIAL"_s;
    t.new_units = 1;
    t.price_per_unit = 10;
    page->transaction_history = {t};
    tab->refresh_transaction_history_table();
    // Column 7 shows the units with four decimals. Setting the text of an item in a table emits
    // itemChanged, so the test takes the same path as a typed edit.
    QTableWidgetItem* units = tab->transaction_table->item(0, 7);
    ASSERT_TRUE(units);
    EXPECT_EQ(units->text(), u"1.0000"_s);

    units->setText(u"abc"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(u"Invalid Input\nPlease enter a valid positive number for units."_s));
    // A refused edit must put the old text back in the cell as well as leave the holding alone, or
    // the table would show units that nobody holds.
    EXPECT_EQ(units->text(), u"1.0000"_s);
    EXPECT_DOUBLE_EQ(page->mutual_funds_stocks.front().units, 1.0);

    told.clear();
    tab->transaction_table->item(0, 7)->setText(u"3"_s);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), u"Update Successful\nSuccessfully updated Axis Fund units to 3.0000"_s);
    EXPECT_DOUBLE_EQ(page->mutual_funds_stocks.front().units, 3.0);
    // Going from 1 to 3 units turns the INITIAL entry into a BUY and records a purchase of the
    // difference, 3 - 1 = 2 units, not the new total.
    EXPECT_EQ(page->transaction_history.front().transaction_type, u"BUY"_s);
    ASSERT_FALSE(page->mutual_fund_purchase_history.empty());
    EXPECT_DOUBLE_EQ(page->mutual_fund_purchase_history.back().units, 2.0);
    EXPECT_FALSE(page->portfolio_growth_snapshots.empty());

    tab->update_net_worth_display();
    // 3 units at the current price of 12 make 36; at the purchase price of 10 it would read 30.
    EXPECT_EQ(tab->net_worth_label->text(), u"Net Worth: +₹36.00"_s);
    tab->refresh_portfolio_growth_chart();
    EXPECT_EQ(tab->growth_chart->trace_count(), 1);
}

TEST_F(AnalysisTabTest, OneUnpricedHoldingIsValuedAtCostByEveryFigure)
{
    PortfolioAnalysisTab* tab = ext->analysis_tab();
    ASSERT_TRUE(tab);
    // A new fund without a symbol, so no price will ever be fetched for it.
    dialog_answer = [](QDialog& d) {
        // The cast to a reference throws if another kind of dialog is opened, so the test fails
        // instead of filling in the wrong one.
        auto& dialog = dynamic_cast<MutualFundStockDialog&>(d);
        dialog.name->setText(u"New Fund"_s);
        dialog.units->setValue(250);
        dialog.unit_price->setValue(152.05);
        return true;
    };
    page->add_mutual_fund();
    ASSERT_EQ(page->mutual_funds_stocks.size(), 1u);
    // 250 units at 152.05 come to 38,012.50, and the label has to say that this is cost and not a
    // market value.
    EXPECT_EQ(page->portfolio_summary_label->text(), u"Total Portfolio Value: ₹38,012.50 at cost (price unavailable)"_s);
    EXPECT_EQ(page->funds_table->item(0, 8)->text(), u"100.00%"_s);
    EXPECT_DOUBLE_EQ(page->calculate_total_portfolio_value(), 38012.5);
    // The day's snapshot is kept, at cost, rather than skipped for want of a price.
    ASSERT_EQ(page->portfolio_growth_snapshots.size(), 1u);
    EXPECT_DOUBLE_EQ(page->portfolio_growth_snapshots[0].total_portfolio_value, 38012.5);
    // Loading through the CSV manager shows that the snapshot was stored, not just added to the
    // list in memory.
    EXPECT_EQ(page->csv_manager().load_data<PortfolioGrowthSnapshot>(u"portfolio_growth_snapshots"_s).size(), 1u);

    tab->refresh_portfolio_analysis();
    EXPECT_EQ(tab->analysis_table->item(0, 6)->text(), u"100.00%"_s);

    // Net worth: the holding at cost, the money held, less what the loans still owe.
    CurrentResource savings = new_record<CurrentResource>();
    savings.category = u"Savings"_s;
    // A lakh is 100,000, so 1.5 becomes 150,000 in the sum below, which comes to 178,012.50.
    savings.amount_lakhs = 1.5;
    page->resources_tab()->current_resources = {savings};
    LoanDetails loan = new_record<LoanDetails>();
    loan.loan_name = u"Car"_s;
    loan.outstanding_amount = 10000;
    page->loan_details = {loan};
    tab->update_net_worth_display();
    EXPECT_EQ(tab->net_worth_label->text(), u"Net Worth: +"_s + format_money(38012.5 + 150000 - 10000));
    EXPECT_TRUE(tab->net_worth_label->toolTip().contains(u"Valued at cost (price unavailable): New Fund"_s));
}

TEST_F(AnalysisTabTest, GrowthRecordsThatCannotBeSavedSayWhy)
{
    PortfolioAnalysisTab* tab = ext->analysis_tab();
    ASSERT_TRUE(tab);
    MutualFundStock h = new_record<MutualFundStock>();
    h.name = u"Axis Fund"_s;
    h.units = 2;
    h.unit_price = 10;
    page->mutual_funds_stocks = {h};
    told.clear();
    {
        // The failure lasts as long as this object, so the inner block ends it before the second
        // attempt.
        const kestrova::testing::FullDisk full(u"individual_investment_growth"_s);
        tab->force_create_individual_growth_records();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(u"Creation Failed\nFailed to create individual investment growth records: "_s))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(u"individual_investment_growth.csv"_s)) << told[0].toStdString();
    EXPECT_TRUE(page->individual_investment_growth.empty()) << "nothing is listed that is not saved";

    told.clear();
    tab->force_create_individual_growth_records();
    ASSERT_EQ(told.size(), 1);
    // One holding gives one record. The count also shows that the failed attempt left nothing
    // behind to be counted twice.
    EXPECT_EQ(told[0], u"Success\nSuccessfully created 1 individual investment growth records!"_s);
}

} // namespace

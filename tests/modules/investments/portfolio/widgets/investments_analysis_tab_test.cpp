#include "core/store/data_manager.h"
#include "modules/investments/portfolio/widgets/growth_chart_host.h"
#include "modules/investments/page/widgets/holdings_page_extensions.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"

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
        ext = extensions.get();
        options.extensions = std::move(extensions);
        options.prompts.ask_yes_no = [](QWidget*, const QString&, const QString&) { return true; };
        options.prompts.tell = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            told << title + u"\n"_s + text;
        };
        options.prompts.run_dialog = [](QDialog&) { return false; };
        options.services = MarketServiceSettings{};
        page = std::make_unique<InvestmentTrackerWidget>(data.get(), AppConfig{}, nullptr, std::move(options));
    }
    QTemporaryDir dir;
    std::unique_ptr<DataManager> data{std::make_unique<DataManager>(dir.path())};
    QStringList told;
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
    QTableWidgetItem* units = tab->transaction_table->item(0, 7);
    ASSERT_TRUE(units);
    EXPECT_EQ(units->text(), u"1.0000"_s);

    units->setText(u"abc"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(u"Invalid Input\nPlease enter a valid positive number for units."_s));
    EXPECT_EQ(units->text(), u"1.0000"_s);
    EXPECT_DOUBLE_EQ(page->mutual_funds_stocks.front().units, 1.0);

    told.clear();
    tab->transaction_table->item(0, 7)->setText(u"3"_s);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), u"Update Successful\nSuccessfully updated Axis Fund units to 3.0000"_s);
    EXPECT_DOUBLE_EQ(page->mutual_funds_stocks.front().units, 3.0);
    EXPECT_EQ(page->transaction_history.front().transaction_type, u"BUY"_s);
    ASSERT_FALSE(page->mutual_fund_purchase_history.empty());
    EXPECT_DOUBLE_EQ(page->mutual_fund_purchase_history.back().units, 2.0);
    EXPECT_FALSE(page->portfolio_growth_snapshots.empty());

    tab->update_net_worth_display();
    EXPECT_EQ(tab->net_worth_label->text(), u"Net Worth: +₹36.00"_s);
    tab->refresh_portfolio_growth_chart();
    EXPECT_EQ(tab->growth_chart->trace_count(), 1);
}

} // namespace

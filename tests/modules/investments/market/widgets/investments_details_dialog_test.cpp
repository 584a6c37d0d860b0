#include "modules/investments/market_stand_in.h"
#include "modules/investments/market/models/investment_market_services.h"
#include "modules/investments/market/widgets/investment_details_dialog.h"
#include "modules/investments/market/widgets/market_data_widgets.h"
#include "support/eventually.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;
using kestrova::testing::eventually;
using kestrova::testing::MarketStandIn;
using Reply = MarketStandIn::Reply;

namespace {

// Builds a chart reply with one point per day, 86400 seconds apart, and closes rising by one from
// 100. chart(2) gives closes 100 and 101. Open, high and low reuse the closes, and the volume list
// stays empty.
QByteArray chart(int days)
{
    QJsonArray stamps, closes;
    for (int i = 0; i < days; ++i) {
        stamps.append(1577836800 + i * 86400);
        closes.append(100.0 + i);
    }
    const QJsonObject quote{{u"open"_s, closes}, {u"high"_s, closes}, {u"low"_s, closes}, {u"close"_s, closes},
                            {u"volume"_s, QJsonArray()}};
    const QJsonObject meta{{u"currency"_s, u"INR"_s}, {u"instrumentType"_s, u"EQUITY"_s}, {u"regularMarketPrice"_s, 150.0},
                           {u"gmtoffset"_s, 19800}};
    const QJsonObject result{{u"meta"_s, meta}, {u"timestamp"_s, stamps},
                             {u"indicators"_s, QJsonObject{{u"quote"_s, QJsonArray{quote}}}}};
    return QJsonDocument(QJsonObject{{u"chart"_s, QJsonObject{{u"result"_s, QJsonArray{result}}, {u"error"_s, QJsonValue()}}}})
        .toJson(QJsonDocument::Compact);
}

class DetailsDialogTest : public ::testing::Test {
protected:
    DetailsDialogTest()
    {
        // The number of points tells the ranges apart: a request for 5y gets five, any other chart
        // request two, so a row count shows which reply was loaded.
        server.set_handler([](const QString& path, const QUrlQuery& query, const QByteArray&) -> Reply {
            if (path.startsWith(u"/v8/finance/chart/"_s))
                return {200, chart(query.queryItemValue(u"range"_s) == u"5y"_s ? 5 : 2)};
            return {404, ""};
        });
        MarketServiceSettings settings;
        settings.yahoo_query_url = settings.yahoo_home_url = settings.amfi_url = QUrl(server.base_url());
        settings.request_spacing_ms = 0;
        settings.timeout_ms = 3000;
        QString error;
        // EXPECT rather than ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(create_investment_market_services(dir.path(), &error, settings)) << error.toStdString();
    }
    // The destructor body runs before the members go, so the services are destroyed while the
    // server and the folder still exist.
    ~DetailsDialogTest() override { destroy_investment_market_services(); }

    MutualFundStock holding(const QString& symbol) const
    {
        MutualFundStock h;
        h.name = u"Holding "_s + symbol;
        h.symbol = symbol;
        h.units = 3;
        return h;
    }

    MarketStandIn server;
    QTemporaryDir dir;
};

TEST_F(DetailsDialogTest, FundIdShowsNotApplicableCards)
{
    auto& services = investment_market_services();
    InvestmentDetailsDialog dialog(holding(u"AXIS_ELSS_TAX_SAVER"_s), services);
    dialog.show();
    // Both conditions are needed: an idle fetcher alone does not show that data has reached the
    // dialog.
    ASSERT_TRUE(eventually([&] { return !services.progressive_fetcher->is_fetching() && !dialog.detailed_data().isEmpty(); }, 20000));
    services.progressive_fetcher->wait_for_worker();
    ASSERT_TRUE(eventually([&] { return dialog.card(u"financial"_s) != nullptr; }));
    for (const auto c : {u"financial"_s, u"portfolio"_s, u"dividend"_s}) {
        ASSERT_TRUE(dialog.card(c)) << c.toStdString();
        EXPECT_TRUE(dialog.card(c)->card()->findChild<QLabel*>() != nullptr);
        // One label with the title is enough; the card's other labels may say anything.
        bool titled = false;
        for (auto* l : dialog.card(c)->card()->findChildren<QLabel*>())
            titled |= l->text().endsWith(u" Not Applicable"_s);
        EXPECT_TRUE(titled) << c.toStdString();
    }
    EXPECT_TRUE(dialog.status_text(u"historical"_s).startsWith(u"❌ Historical data not available: "_s));
    EXPECT_EQ(dialog.status_text(u"sources"_s), u"✅ Data sources information loaded"_s);
}

TEST_F(DetailsDialogTest, PeriodReloadShowsSixStepsAndLeavesTheStore)
{
    auto& services = investment_market_services();
    InvestmentDetailsDialog dialog(holding(u"INFY.NS"_s), services);
    dialog.show();
    ASSERT_TRUE(eventually([&] { return !services.progressive_fetcher->is_fetching() && !dialog.detailed_data().isEmpty(); }, 20000));
    services.progressive_fetcher->wait_for_worker();
    QCoreApplication::processEvents();
    // Taken before the period changes, to be compared with the stored year after the reload.
    const auto before = services.investment_data_storage->load_historical_data(u"INFY.NS"_s, u"1y"_s);
    dialog.period_choice()->setCurrentText(u"5y"_s);
    // The period choice being enabled again is the test's sign that the reload has ended.
    ASSERT_TRUE(eventually([&] { return dialog.period_choice()->isEnabled(); }, 20000));
    EXPECT_EQ(dialog.history_steps(),
              (QStringList{u"Preparing to fetch historical data for 5y period..."_s, u"Connecting to data source..."_s,
                           u"Fetching historical data from Yahoo Finance..."_s, u"Processing and validating data..."_s,
                           u"Updating charts and tables..."_s, u"Historical data loaded successfully"_s}));
    // Five rows match chart(5), so the table shows the 5y reply and not the two points of the
    // first load.
    EXPECT_EQ(dialog.table(u"historical"_s)->rowCount(), 5);
    EXPECT_FALSE(services.investment_data_storage->load_historical_data(u"INFY.NS"_s, u"5y"_s));
    EXPECT_EQ(services.investment_data_storage->load_historical_data(u"INFY.NS"_s, u"1y"_s), before);
}

TEST_F(DetailsDialogTest, ClosingWhileLoadingNeverWaitsOrCrashes)
{
    auto& services = investment_market_services();
    // Even rounds open a fund code and odd rounds a share symbol, so both kinds are closed early.
    for (int i = 0; i < 200; ++i) {
        auto* dialog = new InvestmentDetailsDialog(holding(i % 2 ? u"INFY.NS"_s : u"119551"_s), services);
        dialog->show();
        // One pass of the event loop lets the dialog begin its work before it is rejected and
        // deleted.
        QCoreApplication::processEvents();
        dialog->reject();
        delete dialog;
    }
    // The worker may outlive the last dialog. Waiting for it and then running the event loop
    // delivers late results while no dialog is left; reaching the end is the pass.
    services.progressive_fetcher->wait_for_worker();
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace

#include "modules/investments/market_stand_in.h"
#include "modules/investments/market/models/amfi_data_fetcher.h"
#include "modules/investments/market/models/investment_data_storage.h"
#include "modules/investments/market/models/price_fetcher.h"
#include "modules/investments/market/models/progressive_data_fetcher.h"
#include "support/eventually.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <atomic>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;
using kestrova::testing::eventually;
using kestrova::testing::MarketStandIn;
using Reply = MarketStandIn::Reply;

namespace {

// Builds the smallest chart reply the tests need: one candle whose open, high, low and close all
// equal the price, so whichever field is read gives the same number. The previous close is one
// lower, so 1500.5 comes with 1499.5.
QByteArray chart(double price)
{
    const QJsonObject meta{{u"currency"_s, u"INR"_s}, {u"instrumentType"_s, u"EQUITY"_s}, {u"regularMarketPrice"_s, price},
                           {u"previousClose"_s, price - 1}, {u"gmtoffset"_s, 19800}};
    const QJsonObject quote{{u"open"_s, QJsonArray{price}}, {u"high"_s, QJsonArray{price}}, {u"low"_s, QJsonArray{price}},
                            {u"close"_s, QJsonArray{price}}, {u"volume"_s, QJsonArray{100}}};
    const QJsonObject result{{u"meta"_s, meta}, {u"timestamp"_s, QJsonArray{1735689600}},
                             {u"indicators"_s, QJsonObject{{u"quote"_s, QJsonArray{quote}}}}};
    return QJsonDocument(QJsonObject{{u"chart"_s, QJsonObject{{u"result"_s, QJsonArray{result}}, {u"error"_s, QJsonValue()}}}})
        .toJson(QJsonDocument::Compact);
}

class ProgressiveFetcherTest : public ::testing::Test {
protected:
    ProgressiveFetcherTest()
    {
        // The handler reads the switches again for every request, so a test can change the
        // server's behaviour after the fixture is built. Offline is tested first and therefore
        // overrides every path, the chart path included.
        server.set_handler([this](const QString& path, const QUrlQuery&, const QByteArray&) -> Reply {
            if (offline)
                return {500, "down", "text/plain"};
            // exchange(false) reads and clears the flag in one step, so exactly one chart request
            // gets the 429 and the next one gets the price, even if requests overlap.
            if (path.startsWith(u"/v8/finance/chart/"_s))
                return rate_limit_once.exchange(false) ? Reply{429, "Too Many Requests", "text/plain"}
                                                       : Reply{200, chart(1500.5), "application/json", delay_ms};
            return {404, ""};
        });
        MarketServiceSettings settings;
        settings.yahoo_query_url = settings.yahoo_home_url = settings.amfi_url = QUrl(server.base_url());
        settings.request_spacing_ms = 0;
        settings.timeout_ms = 3000;
        prices = std::make_unique<PriceFetcher>(settings);
        amfi = std::make_unique<AMFIDataFetcher>(
            AMFIDataFetcher::Options{QUrl(server.base_url()), dir.filePath(u"amfi_cache"_s), 3000, [this] { return now; }});
        ProgressiveDataFetcher::Options options;
        options.settings = settings;
        options.probes.search_engine_url = options.probes.test_service_url = QUrl(server.base_url());
        options.probes.timeout_ms = 2000;
        options.category_pause_ms = 0;
        options.clock = [this] { return now; };
        // Replaces real sleeping with a running total. A back-off of several seconds then costs no
        // test time, but its length can still be checked through waited_ms.
        options.sleep = [this](int ms, const std::atomic<bool>&) { waited_ms += ms; };
        // The fetcher receives plain pointers to the store and both clients, so it does not own
        // them and they must outlive it.
        fetcher = std::make_unique<ProgressiveDataFetcher>(&store, prices.get(), amfi.get(), options);
    }
    // Destroys the fetcher, and with it any use of the borrowed pointers and of the hooks that
    // capture this, while the rest of the fixture still exists.
    ~ProgressiveFetcherTest() override { fetcher.reset(); }

    // Flattens each progress signal to "percent text", for example "100 Data fetch completed", so
    // that order and wording can be compared as plain strings.
    static QStringList statuses(const QSignalSpy& spy)
    {
        QStringList out;
        for (const auto& args : spy)
            out << u"%1 %2"_s.arg(args.at(0).toInt()).arg(args.at(1).toString());
        return out;
    }
    // Maps category to success flag. A category reported twice keeps its last flag, and one never
    // reported is absent, which is how tests tell "skipped" from "failed".
    QMap<QString, bool> completions(const QSignalSpy& spy) const
    {
        QMap<QString, bool> out;
        for (const auto& args : spy)
            out.insert(args.at(0).toString(), args.at(1).toBool());
        return out;
    }
    bool done() const { return !fetcher->is_fetching(); }

    MarketStandIn server;
    // These are atomic because the test writes them while the handler or the sleep hook may be
    // running on another thread.
    std::atomic<bool> offline{false};
    std::atomic<bool> rate_limit_once{false};
    std::atomic<int> delay_ms{0};
    std::atomic<int> waited_ms{0};
    QTemporaryDir dir;
    // A fixed start time keeps ages exact. It is not atomic, so tests move it only before they
    // start a fetch.
    QDateTime now{QDate(2025, 3, 1), QTime(9, 0)};
    // Must stay below dir and now: members are initialised in declaration order, and this
    // initialiser already calls dir.filePath. The clock lambda reads now at each call, so later
    // changes to it count.
    InvestmentDataStorage store{dir.filePath(u"data/investments"_s), [this] { return now; }};
    std::unique_ptr<PriceFetcher> prices;
    std::unique_ptr<AMFIDataFetcher> amfi;
    std::unique_ptr<ProgressiveDataFetcher> fetcher;
};

TEST_F(ProgressiveFetcherTest, StoredCopyFirstThenTheRefresh)
{
    // The stored price of 1400.0 differs from the 1500.5 the server sends, so the price in each
    // announcement shows whether it came from the store or from the refresh.
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1400.0}}));
    ASSERT_TRUE(store.store_performance_data(u"INFY.NS"_s, {{u"beta"_s, 0.9}}));
    ASSERT_TRUE(store.store_fees_data(u"INFY.NS"_s, {{u"expense_ratio"_s, 0.01}}));
    now = now.addSecs(3600); // real time is stale, the others fresh
    QSignalSpy progress(fetcher.get(), &ProgressiveDataFetcher::progress_updated);
    QSignalSpy loaded(fetcher.get(), &ProgressiveDataFetcher::all_data_loaded);
    QSignalSpy completed(fetcher.get(), &ProgressiveDataFetcher::data_category_completed);
    fetcher->fetch_investment_data(u"INFY.NS"_s);
    // The stored copy is announced before the call returns.
    ASSERT_GE(loaded.size(), 1);
    EXPECT_EQ(statuses(progress).mid(0, 2),
              (QStringList{u"0 Loading data for INFY.NS (indian_stock)..."_s, u"42 Loaded 3 categories from local storage"_s}));
    EXPECT_DOUBLE_EQ(loaded.first().first().toMap().value(u"real_time_data"_s).toMap().value(u"current_price"_s).toDouble(), 1400.0);
    ASSERT_TRUE(eventually([&] { return done(); }));
    fetcher->wait_for_worker();

    const auto result = completions(completed);
    EXPECT_TRUE(result.value(u"real_time"_s));
    EXPECT_FALSE(result.contains(u"performance"_s)); // fresh
    EXPECT_FALSE(result.contains(u"fees"_s));
    EXPECT_EQ(fetcher->successful_sources().value(u"real_time"_s), u"yahoo_finance"_s);
    // Two announcements are expected: the stored copy during the call, then the refreshed data. A
    // third would mean that data is published more often than needed.
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_DOUBLE_EQ(loaded.last().first().toMap().value(u"real_time_data"_s).toMap().value(u"current_price"_s).toDouble(), 1500.5);
    EXPECT_TRUE(statuses(progress).contains(u"100 Data fetch completed"_s));
}

TEST_F(ProgressiveFetcherTest, AllFreshEndsWithoutASecondPass)
{
    // All seven categories are stored at the current clock time. Leaving one out would give the
    // worker something to fetch, and the checks for a single announcement and zero requests would
    // fail.
    const QString s = u"TCS.NS"_s;
    ASSERT_TRUE(store.store_real_time_data(s, {{u"current_price"_s, 1.0}}));
    ASSERT_TRUE(store.store_historical_data(s, {QVariantMap{{u"date"_s, u"2025-02-28"_s}, {u"close"_s, 1.0}}}));
    ASSERT_TRUE(store.store_performance_data(s, {{u"beta"_s, 1.0}}));
    ASSERT_TRUE(store.store_financial_data(s, {{u"net_income"_s, 1.0}}));
    ASSERT_TRUE(store.store_portfolio_data(s, {{u"sector"_s, u"IT"_s}}));
    ASSERT_TRUE(store.store_dividend_data(s, {{u"dividends"_s, QVariantList{QVariantMap{{u"date"_s, u"2024-01-01"_s}, {u"amount"_s, 1.0}}}}}));
    ASSERT_TRUE(store.store_fees_data(s, {{u"expense_ratio"_s, 0.0}}));
    QSignalSpy progress(fetcher.get(), &ProgressiveDataFetcher::progress_updated);
    QSignalSpy loaded(fetcher.get(), &ProgressiveDataFetcher::all_data_loaded);
    fetcher->fetch_investment_data(s);
    ASSERT_TRUE(eventually([&] { return done(); }));
    fetcher->wait_for_worker();
    EXPECT_EQ(statuses(progress).last(), u"100 All data is up to date"_s);
    EXPECT_TRUE(statuses(progress).contains(u"50 Loaded 7 categories from local storage"_s));
    EXPECT_EQ(loaded.size(), 1);
    // Zero requests also rules out a connectivity probe: when nothing is stale, the network is not
    // touched at all.
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(ProgressiveFetcherTest, ForcedFundIdTriesEverySourceAndFails)
{
    QSignalSpy completed(fetcher.get(), &ProgressiveDataFetcher::data_category_completed);
    fetcher->fetch_investment_data(u"AXIS_ELSS_TAX_SAVER"_s, true);
    ASSERT_TRUE(eventually([&] { return done(); }));
    fetcher->wait_for_worker();
    const auto result = completions(completed);
    // A category that makes no sense for a fund is reported as completed, with "Not applicable" in
    // place of a source name, so it does not count as a failure.
    for (const auto c : {u"financial"_s, u"portfolio"_s, u"dividend"_s}) {
        EXPECT_TRUE(result.value(c)) << c.toStdString();
        EXPECT_EQ(fetcher->successful_sources().value(c), u"Not applicable"_s);
    }
    // The default of true makes a missing entry fail the check, so each category must have been
    // reported, and reported as false.
    for (const auto c : {u"real_time"_s, u"historical"_s, u"performance"_s, u"fees"_s})
        EXPECT_FALSE(result.value(c, true)) << c.toStdString();
    // The order matters here: the list records the sources in the order they were tried, with the
    // fund sources ahead of the general one.
    EXPECT_EQ(fetcher->data_sources_attempted().value(u"real_time"_s),
              (QStringList{u"amfi_direct"_s, u"fund_data_client"_s, u"yahoo_finance"_s}));
    EXPECT_EQ(fetcher->symbol_info().symbol_type, SymbolType::INDIAN_MUTUAL_FUND);
}

TEST_F(ProgressiveFetcherTest, OfflineServesTheStoredCopyAsNotRefreshed)
{
    ASSERT_TRUE(store.store_real_time_data(u"INFY.NS"_s, {{u"current_price"_s, 1400.0}}));
    // Three days on the fixture clock give the "3 days old" in the expected warning. The refresh
    // is forced as well, so the fetch must go on to the network step and find it down.
    now = now.addDays(3);
    offline = true;
    QSignalSpy completed(fetcher.get(), &ProgressiveDataFetcher::data_category_completed);
    QSignalSpy loaded(fetcher.get(), &ProgressiveDataFetcher::all_data_loaded);
    fetcher->fetch_investment_data(u"INFY.NS"_s, true);
    ASSERT_TRUE(eventually([&] { return done(); }));
    fetcher->wait_for_worker();
    EXPECT_FALSE(fetcher->network_available());
    const auto result = completions(completed);
    EXPECT_FALSE(result.value(u"real_time"_s, true));
    EXPECT_FALSE(result.value(u"historical"_s, true));
    // Even without a network there is a second announcement. It carries the stored price again,
    // now with the staleness warning added.
    ASSERT_EQ(loaded.size(), 2);
    const QVariantMap real_time = loaded.last().first().toMap().value(u"real_time_data"_s).toMap();
    EXPECT_DOUBLE_EQ(real_time.value(u"current_price"_s).toDouble(), 1400.0);
    EXPECT_EQ(real_time.value(u"staleness_warning"_s).toString(), u"Data is 3 days old (offline mode)"_s);
    // One probe served the whole refresh (the result lives 10 s).
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_FALSE(fetcher->get_network_status_details().value(u"will_check_network"_s).toBool());
}

TEST_F(ProgressiveFetcherTest, RateLimitWaitsFiveSecondsAndTriesAgain)
{
    // Connectivity is settled before the 429 is armed, so this probe cannot be the request that
    // uses it up.
    ASSERT_TRUE(fetcher->check_network_connectivity());
    rate_limit_once = true;
    fetcher->fetch_investment_data(u"INFY.NS"_s, true);
    ASSERT_TRUE(eventually([&] { return done(); }));
    fetcher->wait_for_worker();
    EXPECT_EQ(fetcher->successful_sources().value(u"real_time"_s), u"yahoo_finance"_s);
    // Matches the first rate-limit delay, get_retry_delay(0, true) = 5 seconds, counted in
    // milliseconds. The check is "at least" because other pauses go into the same total.
    EXPECT_GE(waited_ms.load(), 5000);
}

TEST(ProgressiveFetcher, BackOffDelays)
{
    // Ordinary failures double from one second and stop at 30: attempt 2 waits 4 seconds, and
    // attempt 5 would give 32 but is capped.
    const std::vector<std::pair<int, double>> plain{{0, 1}, {1, 2}, {2, 4}, {5, 30}, {9, 30}};
    for (const auto& [attempt, delay] : plain)
        EXPECT_DOUBLE_EQ(ProgressiveDataFetcher::get_retry_delay(attempt, false), delay) << attempt;
    // Rate limits start at five seconds and stop at 60: attempt 3 waits 5 * 8 = 40 seconds, and
    // attempt 4 would give 80 but is capped.
    const std::vector<std::pair<int, double>> limited{{0, 5}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {8, 60}};
    for (const auto& [attempt, delay] : limited)
        EXPECT_DOUBLE_EQ(ProgressiveDataFetcher::get_retry_delay(attempt, true), delay) << attempt;
    EXPECT_TRUE(ProgressiveDataFetcher::is_rate_limited(u"HTTP 429"_s));
    EXPECT_TRUE(ProgressiveDataFetcher::is_rate_limited(u"Too Many Requests"_s));
    EXPECT_FALSE(ProgressiveDataFetcher::is_rate_limited(u"HTTP 500"_s));
}

TEST_F(ProgressiveFetcherTest, CancelledWorkerStaysSilentAfterANewFetch)
{
    // Slows each chart reply so that the first worker is still likely to be busy when it is
    // cancelled and the second fetch begins.
    delay_ms = 300;
    QSignalSpy loaded(fetcher.get(), &ProgressiveDataFetcher::all_data_loaded);
    QSignalSpy progress(fetcher.get(), &ProgressiveDataFetcher::progress_updated);
    fetcher->fetch_investment_data(u"INFY.NS"_s, true);
    fetcher->cancel_fetch();
    fetcher->fetch_investment_data(u"TCS.NS"_s, true);
    ASSERT_TRUE(eventually([&] { return done(); }, 30000));
    fetcher->wait_for_worker();
    int infy_after_cancel = 0;
    // Starts at 1 because the first announcement may still belong to the first fetch, made before
    // it was cancelled. From then on, none may carry its symbol.
    for (qsizetype i = 1; i < loaded.size(); ++i)
        infy_after_cancel += loaded.at(i).first().toMap().value(u"symbol"_s).toString() == u"INFY.NS"_s;
    EXPECT_EQ(infy_after_cancel, 0);
    EXPECT_EQ(loaded.last().first().toMap().value(u"symbol"_s).toString(), u"TCS.NS"_s);
    // Exactly one refresh ran to its end.
    EXPECT_EQ(statuses(progress).count(u"100 Data fetch completed"_s), 1);
}

} // namespace

/*
 * Checks that the shared set of market services is built under a working folder, and how the
 * addresses they use are read from a settings file. create_investment_market_services makes the
 * folders and the services or returns false with a reason, investment_market_services then gives
 * access to the set, and destroy_investment_market_services takes it down. The set is global to
 * the process, so each test that may build it must also destroy it, or it would leak into the next
 * one.
 */
#include "modules/investments/market/models/investment_market_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

class MarketServicesFolders : public ::testing::TestWithParam<const char*> {
protected:
    // Runs even when an ASSERT leaves the test early. Here creation is expected to fail, so the
    // destroy call must also cope with services that were not made.
    ~MarketServicesFolders() override { destroy_investment_market_services(); }
};

// A plain file where a folder must go: the services are not made and the
// reason names the folder.
TEST_P(MarketServicesFolders, BlockedFolderFailsWithItsName)
{
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QString::fromLatin1(GetParam()));
    // Makes the parent only. For "data/investments/cache" that is data/investments, so the last
    // part of the path is still free for the blocking file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString error;
    EXPECT_FALSE(create_investment_market_services(dir.path(), &error, MarketServiceSettings{}));
    // The message holds this path even when the file in the way is its parent, "data".
    EXPECT_TRUE(error.contains(u"data/investments"_s)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(blocked).isFile()) << "the file in the way is left alone";
}

// Covers each level of the path and each subfolder, since a failure at one of them must stop the
// whole creation.
INSTANTIATE_TEST_SUITE_P(Folders, MarketServicesFolders,
                         ::testing::Values("data", "data/investments", "data/investments/cache",
                                           "data/investments/historical_archive", "data/investments/metadata",
                                           "data/investments/amfi_cache"));

TEST(MarketServices, BuiltUnderTheWorkingFolderWithTheirFolders)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(create_investment_market_services(dir.path(), &error, MarketServiceSettings{})) << error.toStdString();
    for (const char* sub : {"cache", "historical_archive", "metadata", "amfi_cache"})
        EXPECT_TRUE(QFileInfo(dir.filePath(u"data/investments/"_s + QLatin1StringView(sub))).isDir()) << sub;
    auto& services = investment_market_services();
    EXPECT_TRUE(services.price_fetcher && services.symbol_recognizer && services.data_availability_analyzer &&
                services.investment_data_storage && services.amfi_fetcher && services.progressive_fetcher);
    EXPECT_EQ(services.amfi_fetcher->cache_file(), dir.filePath(u"data/investments/amfi_cache/amfi_nav_data.csv"_s));
    // There is no fixture to do this here, and the reference above must not be used afterwards.
    destroy_investment_market_services();
}

} // namespace

namespace {

// Deployment settings: https anywhere, plain http only to the loopback address.
TEST(MarketServiceSettingsFile, AddressesAreTakenOnlyWhenSafe)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"market_services.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One address per outcome: plain http to the loopback, plain http elsewhere, https elsewhere,
    // and another scheme.
    file.write(R"({"amfi_url": "http://127.0.0.1:8123", "search_engine_url": "http://search.example.org",
                   "test_service_url": "https://status.example.org", "yahoo_query_url": "ftp://x"})");
    file.close();
    const MarketServiceSettings s = MarketServiceSettings::load(file.fileName());
    EXPECT_EQ(s.amfi_url, QUrl(u"http://127.0.0.1:8123"_s));
    // A refused address falls back to its own default and does not affect the other entries of the
    // file.
    EXPECT_EQ(s.search_engine_url, QUrl(u"https://www.google.com"_s)) << "plain http off the loopback is refused";
    EXPECT_EQ(s.test_service_url, QUrl(u"https://status.example.org"_s));
    EXPECT_EQ(s.yahoo_query_url, QUrl(u"https://query1.finance.yahoo.com"_s));

    const QString work = dir.filePath(u"work"_s);
    ASSERT_TRUE(QDir().mkpath(work + u"/config"_s));
    ASSERT_TRUE(QFile::copy(file.fileName(), work + u"/config/market_services.json"_s));
    QString error;
    // No settings are passed this time, so they are read from config/market_services.json under
    // the working folder.
    ASSERT_TRUE(create_investment_market_services(work, &error)) << error.toStdString();
    EXPECT_EQ(investment_market_services().settings.test_service_url, QUrl(u"https://status.example.org"_s));
    destroy_investment_market_services();
}

} // namespace

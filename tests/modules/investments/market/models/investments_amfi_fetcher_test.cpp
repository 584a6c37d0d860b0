/*
 * Tests how mutual fund prices are downloaded, parsed, cached and looked up, using a local server
 * that plays the remote one. A fetch first tries a fresh cache, then the main address, then a
 * fallback address, and finally a cache of whatever age. The tests steer it along these paths
 * through the server's replies, the age of the cache file and a fixed clock. Further tests feed
 * text straight to the parser and to the cache reader. They separate lines that are merely passed
 * over from files that are refused as a whole.
 */
#include "modules/investments/market_stand_in.h"
#include "modules/investments/market/models/amfi_cache_file.h"
#include "modules/investments/market/models/amfi_data_fetcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;
using kestrova::testing::MarketStandIn;
using Reply = MarketStandIn::Reply;

namespace {

// One day after most of the NAV dates below, which is what makes their data one day old.
const QDateTime kNow(QDate(2024, 12, 14), QTime(10, 0));

// Of these rows only 119551 and 120465 can be read. The others each break one rule: a NAV that is
// not a number, a date in ISO form, too few fields and a NAV with a thousands comma. The
// lower-case month of 120465 is accepted. A line without fields is a heading, and the last one
// before a row names its fund house.
const QByteArray kSixColumns =
    "Scheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;Net Asset Value;Date\n"
    "\n"
    "Open Ended Schemes(Debt Scheme - Banking and PSU Fund)\n"
    "\n"
    "HDFC Mutual Fund\n"
    "\n"
    "119551;INF179K01WM1;-;HDFC Banking and PSU Debt Fund - Growth Option;21.5432;13-Dec-2024\n"
    "119552;INF179K01WN9;INF179K01WO7;HDFC Banking and PSU Debt Fund - IDCW;N.A.;13-Dec-2024\n"
    "119553;INF179K01WP4;-;HDFC Liquid Fund - Growth;4800.10;2024-12-13\n"
    "119554;INF179K01WQ2;-;HDFC Short Fund;12.5\n"
    "Axis Mutual Fund\n"
    "120465;INF846K01EW2;-;Axis Bluechip Fund - Direct Plan - Growth;58.12;13-dec-2024\n"
    "120466;INF846K01EX0;-;Axis Midcap Fund - Direct Plan - Growth;1,234.56;13-Dec-2024\n";

// An extra price column stands before the NAV. A parser that counted on fixed positions would read
// 70.00 instead of 71.25, so the columns have to be found by their titles.
const QByteArray kExtraColumn =
    "Scheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;Repurchase Price;Net Asset Value;Date\n"
    "Kotak Mutual Fund\n"
    "130001;INF174K01;-;Kotak Flexicap Fund - Growth - Direct;70.00;71.25;12-Dec-2024\n";

// Has a byte order mark before the first title, CRLF line ends and no ISIN columns, with the name
// in second place.
const QByteArray kNameSecond = "\xEF\xBB\xBFScheme Code;Scheme Name;Net Asset Value;Date\r\n"
                               "SBI Mutual Fund\r\n"
                               "140001;SBI Small Cap Fund;150.5;13-Dec-2024\r\n";

// One reply of the main address and what the fetcher has to make of it.
struct BodyCase {
    const char* label;
    int status;
    QByteArray body;
    bool primary_ok;                // the primary alone fills the table
    std::vector<const char*> codes; // schemes read, in order
};

class AmfiBodyTest : public ::testing::TestWithParam<BodyCase> {};

// Builds a fetcher that talks to the local server, keeps its cache in the test's directory and
// takes its time from kNow. Tests that share a directory also share the cache.
std::unique_ptr<AMFIDataFetcher> fetcher_for(const MarketStandIn& server, const QString& dir, int timeout_ms = 5000)
{
    AMFIDataFetcher::Options options;
    options.base_url = QUrl(server.base_url());
    options.cache_dir = dir;
    options.timeout_ms = timeout_ms;
    options.clock = [] { return kNow; };
    return std::make_unique<AMFIDataFetcher>(options);
}

// Runs once for each body. The main address gives that body and the fallback gives a good table,
// so the fetch succeeds either way and the codes tell which of the two was used.
TEST_P(AmfiBodyTest, ReadsTheSchemesOrFallsThrough)
{
    const BodyCase& c = GetParam();
    MarketStandIn server;
    QTemporaryDir dir;
    server.set_handler([&](const QString& path, const QUrlQuery& query, const QByteArray&) {
        if (path == u"/spages/NAVAll.txt"_s)
            return Reply(c.status, c.body, "text/plain");
        // The fallback answers only with the right query value, so a request without it ends in a
        // 404.
        if (path == u"/DownloadNAVHistoryReport_Po.aspx"_s && query.queryItemValue(u"tp"_s) == u"1"_s)
            return Reply(200, kExtraColumn, "text/plain");
        return Reply(404, "");
    });
    auto fetcher = fetcher_for(server, dir.filePath(u"amfi_cache"_s));
    ASSERT_TRUE(fetcher->fetch_nav_data());
    QStringList codes;
    for (const AmfiScheme& s : fetcher->schemes())
        codes << s.scheme_code;
    if (c.primary_ok) {
        QStringList expected;
        for (const char* code : c.codes)
            expected << QString::fromLatin1(code);
        EXPECT_EQ(codes, expected) << c.label;
        // The codes alone do not settle this for the extra column case, whose scheme is the same
        // as the fallback's. The number of requests shows that the fallback was left alone.
        EXPECT_EQ(server.count(u"/DownloadNAVHistoryReport_Po.aspx"_s), 0) << c.label;
    } else {
        EXPECT_EQ(codes, QStringList{u"130001"_s}) << c.label;
        EXPECT_EQ(fetcher->schemes().front().nav, 71.25);
        EXPECT_EQ(fetcher->schemes().front().amc_name, u"Kotak Mutual Fund"_s);
    }
    EXPECT_TRUE(QFile::exists(fetcher->cache_file()));
}

// The cut body ends 20 characters into its row, just after the ISIN of 120465. That row has too
// few fields and is dropped, while the complete one before it is kept. The HTML page arrives with
// status 200 and contains a semicolon, but it yields no scheme and so counts as a failure.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AmfiBodyTest,
    ::testing::Values(BodyCase{"six columns", 200, kSixColumns, true, {"119551", "120465"}},
                      BodyCase{"extra column", 200, kExtraColumn, true, {"130001"}},
                      BodyCase{"name second, BOM, CRLF", 200, kNameSecond, true, {"140001"}},
                      BodyCase{"html page", 200, "<html><body>Maintenance; back soon</body></html>", false, {}},
                      BodyCase{"not found", 404, "", false, {}}, BodyCase{"rate limited", 429, "", false, {}},
                      BodyCase{"server error", 500, "", false, {}},
                      BodyCase{"cut mid-line", 200, kSixColumns.left(kSixColumns.indexOf("120465") + 20), true,
                               {"119551"}}));

TEST(AmfiFetcher, HeadingsRecordsAndFreshness)
{
    MarketStandIn server;
    QTemporaryDir dir;
    server.set_handler([&](const QString& path, const QUrlQuery&, const QByteArray&) {
        return path == u"/spages/NAVAll.txt"_s ? Reply(200, kSixColumns, "text/plain") : Reply(404, "");
    });
    auto fetcher = fetcher_for(server, dir.filePath(u"amfi_cache"_s));
    // No fetch was made before this call, so the lookup has to load the table by itself.
    const QVariantMap hdfc = fetcher->get_nav_data(u"119551"_s);
    EXPECT_TRUE(hdfc.value(u"available"_s).toBool());
    EXPECT_EQ(hdfc.value(u"amc_name"_s).toString(), u"HDFC Mutual Fund"_s);
    // The file's 13-Dec-2024 is given out in ISO form.
    EXPECT_EQ(hdfc.value(u"nav_date"_s).toString(), u"2024-12-13"_s);
    EXPECT_EQ(hdfc.value(u"data_freshness"_s).toString(), u"1 day old"_s);
    EXPECT_EQ(hdfc.value(u"currency"_s).toString(), u"INR"_s);
    EXPECT_DOUBLE_EQ(hdfc.value(u"current_price"_s).toDouble(), 21.5432);
    EXPECT_EQ(fetcher->get_scheme_by_code(u"120465"_s)->isin_div_payout, u"INF846K01EW2"_s);

    // Codes match exactly; names by containment or any word; symbols by their key.
    EXPECT_FALSE(fetcher->get_scheme_by_code(u"11955"_s));
    EXPECT_EQ(fetcher->get_nav_data(u"axis bluechip"_s).value(u"scheme_code"_s).toString(), u"120465"_s);
    EXPECT_EQ(fetcher->get_nav_data(u"HDFCBANK.NS"_s).value(u"scheme_name"_s).toString(),
              u"HDFC Banking and PSU Debt Fund - Growth Option"_s);
    const QVariantMap none = fetcher->get_nav_data(u"ZZZ9"_s);
    EXPECT_FALSE(none.value(u"available"_s).toBool());
    EXPECT_EQ(none.value(u"error"_s).toString(), u"No AMFI data found for symbol: ZZZ9"_s);
    // The number of schemes in the table, which are the two readable rows of the six.
    EXPECT_EQ(none.value(u"searched_schemes"_s).toInt(), 2);

    const auto results = fetcher->search_scheme_by_name(u"Axis Bluechip Fund - Direct Plan - Growth"_s);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().scheme_code, u"120465"_s);
    EXPECT_EQ(parse_amfi_date(u"3-Jan-2025"), QDate(2025, 1, 3));
    // The ISO form is refused, which is also why the row of 119553 is missing from the table.
    EXPECT_FALSE(parse_amfi_date(u"2024-12-13").isValid());
    EXPECT_FALSE(parse_amfi_date(u"13-Foo-2024").isValid());
}

// Takes three fetchers over one cache directory through the stages: a download that fills the
// cache, a fresh cache, and an old cache with the server failing.
TEST(AmfiFetcher, CacheIsUsedWhileFreshAndAtAnyAgeWhenBothFail)
{
    MarketStandIn server;
    QTemporaryDir dir;
    // The handler refers to this flag, so changing it later changes the replies without setting a
    // new handler.
    std::atomic<bool> up{true};
    server.set_handler([&](const QString& path, const QUrlQuery&, const QByteArray&) {
        if (!up)
            return Reply(500, "");
        return path == u"/spages/NAVAll.txt"_s ? Reply(200, kSixColumns, "text/plain") : Reply(404, "");
    });
    {
        auto first = fetcher_for(server, dir.filePath(u"amfi_cache"_s));
        ASSERT_TRUE(first->fetch_nav_data());
    }
    // Forgets the first fetcher's download, so that the counts below belong to the later ones.
    server.clear_requests();
    // A fresh cache answers without a download.
    {
        auto second = fetcher_for(server, dir.filePath(u"amfi_cache"_s));
        ASSERT_TRUE(second->fetch_nav_data());
        EXPECT_EQ(server.requests().size(), 0);
        EXPECT_EQ(second->schemes().size(), 2u);
        EXPECT_EQ(second->schemes().front().amc_name, u"HDFC Mutual Fund"_s);
    }
    // Seven hours old and both endpoints down: the old cache still answers.
    QFile cache(dir.filePath(u"amfi_cache/amfi_nav_data.csv"_s));
    // Qt can set the time only on an open file, and this mode opens it without cutting off its
    // content.
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    // The age is counted back from kNow, the clock that the fetcher is given.
    ASSERT_TRUE(cache.setFileTime(kNow.addSecs(-7 * 3600), QFileDevice::FileModificationTime));
    cache.close();
    up = false;
    auto third = fetcher_for(server, dir.filePath(u"amfi_cache"_s));
    EXPECT_TRUE(third->fetch_nav_data());
    // One request to each address. Both were tried before the old cache was used.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(third->schemes().size(), 2u);
}

// The replies come after 2,000 ms, but the fetcher waits only 200 ms. The handler ignores the
// path, so the fallback is just as slow, and the new directory holds no cache to turn to.
TEST(AmfiFetcher, SlowEndpointTimesOutAndNothingAnswers)
{
    MarketStandIn server;
    QTemporaryDir dir;
    server.set_handler([&](const QString&, const QUrlQuery&, const QByteArray&) {
        return Reply(200, kSixColumns, "text/plain", 2000);
    });
    auto fetcher = fetcher_for(server, dir.filePath(u"amfi_cache"_s), 200);
    const QVariantMap answer = fetcher->get_nav_data(u"119551"_s);
    // The failure comes back as an ordinary result with an error text and the source.
    EXPECT_FALSE(answer.value(u"available"_s).toBool());
    EXPECT_EQ(answer.value(u"error"_s).toString(), u"Failed to fetch AMFI data"_s);
    EXPECT_EQ(answer.value(u"source"_s).toString(), u"AMFI"_s);
}

} // namespace

namespace {

// One cache file, whether it is accepted, and the schemes it has to give. A file may be accepted
// even though some of its rows are passed over.
struct CacheCase {
    const char* label;
    QByteArray file;
    bool reads;
    std::vector<std::pair<const char*, double>> codes_and_navs;
};

class AmfiCacheFileTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(AmfiCacheFileTest, ReadsByTheHeaderOrRefuses)
{
    const CacheCase& c = GetParam();
    QString error;
    const auto schemes = read_amfi_cache(c.file, &error);
    // The error text is what separates the two outcomes: it is set when the file is refused and
    // stays empty when only rows are skipped.
    EXPECT_EQ(error.isEmpty(), c.reads) << c.label << ": " << error.toStdString();
    // Stops here on a wrong count, because the loop indexes both lists together.
    ASSERT_EQ(schemes.size(), c.codes_and_navs.size()) << c.label;
    for (size_t i = 0; i < schemes.size(); ++i) {
        EXPECT_EQ(schemes[i].scheme_code, QString::fromLatin1(c.codes_and_navs[i].first)) << c.label;
        EXPECT_DOUBLE_EQ(schemes[i].nav, c.codes_and_navs[i].second) << c.label;
    }
}

// In the row for code 4 the unquoted comma splits the number, so its NAV is the field 1 and the
// rest is surplus. A missing nav column, an open quote and an empty file each refuse the whole
// file.
INSTANTIATE_TEST_SUITE_P(
    Files, AmfiCacheFileTest,
    ::testing::Values(
        CacheCase{"columns in another order, no ISIN columns, CRLF",
                  "nav,scheme_code,scheme_name\r\n12.5,100001,A Fund\r\n\r\n7,100002,\"B, \"\"Growth\"\"\"\r\n", true,
                  {{"100001", 12.5}, {"100002", 7.0}}},
        CacheCase{"a code with a leading zero stays text", "scheme_code,nav\n012345,1.25\n", true, {{"012345", 1.25}}},
        CacheCase{"NAVs that do not read are passed over", "scheme_code,nav\n1,abc\n2,inf\n3,\n4,1,234.56\n5,9.5\n",
                  true, {{"4", 1.0}, {"5", 9.5}}},
        CacheCase{"no nav column", "scheme_code,scheme_name\n1,A\n", false, {}},
        CacheCase{"a quote left open", "scheme_code,scheme_name,nav\n1,\"A Fund,2.0\n", false, {}},
        CacheCase{"empty file", "", false, {}}));

// Writes schemes with awkward texts and reads them back. The names hold commas, quotes, a line
// break and letters outside ASCII, and some fields are empty, so quoting and encoding have to work
// in both directions.
TEST(AmfiCacheFile, WrittenSchemesReadBackAsTheyWere)
{
    // As a double, 0.1 + 0.2 is 0.30000000000000004. Writing it with fewer than 17 significant
    // digits would lose the difference that the exact comparison below looks for.
    const std::vector<AmfiScheme> schemes{
        {u"119551"_s, u"HDFC Fund, \"Growth\"\nPlan"_s, u"HDFC Mutual Fund"_s, 21.5432, u"2024-12-13"_s,
         u"INF179K01WM1"_s, u"-"_s, u"2024-12-14T10:00:00.000"_s},
        {u"000123"_s, u"Fonds ₹ Équité"_s, u""_s, 100.0, u"2024-12-13"_s, u""_s, u"INF1"_s, u"2024-12-14T10:00:00.000"_s},
        {u"7"_s, u"Tiny"_s, u"Some, House"_s, 0.1 + 0.2, u"2024-12-12"_s, u"-"_s, u"-"_s, u"x"_s},
        // Quoted fund houses of one length in a row: each keeps its own text.
        {u"8"_s, u"Q1"_s, u"House \"A\""_s, 1.0, u"2024-12-12"_s, u"-"_s, u"-"_s, u"x"_s},
        {u"9"_s, u"Q2"_s, u"House \"B\""_s, 2.0, u"2024-12-12"_s, u"-"_s, u"-"_s, u"x"_s}};
    const QByteArray bytes = amfi_cache_bytes(schemes);
    EXPECT_TRUE(bytes.startsWith("scheme_code,scheme_name,amc_name,nav,nav_date,isin_div_payout,isin_div_reinvest,"
                                 "last_updated\n"));
    EXPECT_TRUE(bytes.contains("\n000123,Fonds ₹ Équité,,100.0,")) << "whole NAVs keep their point";
    QString error;
    const auto back = read_amfi_cache(bytes, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(back.size(), schemes.size());
    for (size_t i = 0; i < schemes.size(); ++i) {
        EXPECT_EQ(back[i].scheme_code, schemes[i].scheme_code);
        EXPECT_EQ(back[i].scheme_name, schemes[i].scheme_name);
        EXPECT_EQ(back[i].amc_name, schemes[i].amc_name);
        EXPECT_EQ(back[i].nav, schemes[i].nav) << "the NAV reads back exactly";
        EXPECT_EQ(back[i].nav_date, schemes[i].nav_date);
        EXPECT_EQ(back[i].isin_div_payout, schemes[i].isin_div_payout);
        EXPECT_EQ(back[i].isin_div_reinvest, schemes[i].isin_div_reinvest);
        EXPECT_EQ(back[i].last_updated, schemes[i].last_updated);
    }
}

// Fills the table from text, damages the cache file and loads it. The load has to fail before it
// touches the schemes in memory.
TEST(AmfiFetcher, DamagedCacheLeavesTheTableAsItWas)
{
    QTemporaryDir dir;
    AMFIDataFetcher::Options options;
    options.base_url = QUrl(u"http://127.0.0.1:9"_s);
    options.cache_dir = dir.filePath(u"amfi_cache"_s);
    options.clock = [] { return kNow; };
    AMFIDataFetcher fetcher(options);
    ASSERT_TRUE(fetcher.parse_nav_text(kSixColumns));
    ASSERT_TRUE(fetcher.write_cache());
    QFile cache(fetcher.cache_file());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The header lacks the nav column and the last field is an open quote, so the file cannot be
    // read as a table.
    cache.write("scheme_code,scheme_name\n1,\"cut");
    cache.close();
    EXPECT_FALSE(fetcher.load_cache());
    EXPECT_EQ(fetcher.schemes().size(), 2u);
    EXPECT_EQ(fetcher.get_scheme_by_code(u"120465"_s)->nav, 58.12);
}

// The parser gets rows without a title line, so the usual six-column order applies.
TEST(AmfiFetcher, RepeatedCodeReplacesItsRecordInPlace)
{
    QTemporaryDir dir;
    AMFIDataFetcher::Options options;
    options.cache_dir = dir.path();
    options.clock = [] { return kNow; };
    AMFIDataFetcher fetcher(options);
    ASSERT_TRUE(fetcher.parse_nav_text("100;-;-;First;1;13-Dec-2024\n"
                                       "X-7;-;-;Lettered;2;13-Dec-2024\n"
                                       "0100;-;-;Leading zero;3;13-Dec-2024\n"
                                       "100;-;-;Second;4;13-Dec-2024\n"
                                       "X-7;-;-;Lettered again;5;13-Dec-2024\n"
                                       "100;-;-;Third;6;13-Dec-2024\n"));
    QStringList seen;
    for (const AmfiScheme& s : fetcher.schemes())
        seen << s.scheme_code + u'=' + s.scheme_name;
    // Each repeat takes the place of its first record: 100 goes from First to Second to Third but
    // stays in front. The code 0100 is a record of its own, since codes are compared as text and
    // not as numbers.
    EXPECT_EQ(seen, (QStringList{u"100=Third"_s, u"X-7=Lettered again"_s, u"0100=Leading zero"_s}));
    EXPECT_EQ(fetcher.get_scheme_by_code(u"0100"_s)->nav, 3.0);
    EXPECT_EQ(fetcher.get_scheme_by_code(u"X-7"_s)->nav, 5.0);
    // The beginning of a stored code is not a match.
    EXPECT_FALSE(fetcher.get_scheme_by_code(u"10"_s));
}

// The NAV file as the real one mixes it: BOM, CRLF, blank headings, a "Total"
// line, padded fields, and lines the Part's rules pass over.
TEST(AmfiNavFile, ScanGivesTrimmedFieldsAndTheLastHeading)
{
    // Only 100 and 102 are complete rows, as 101 stops after four fields. The last line has no
    // line end and must still be read.
    const QByteArray body = "\xEF\xBB\xBFScheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;"
                            "Net Asset Value;Date\r\n"
                            "   \r\n"
                            "Open Ended Schemes ( Equity )\r\n"
                            "Quant Mutual Fund\r\n"
                            " 100 ; INF1 ;  - ; Quant Active Fund ; 12.5 ; 01-Jan-2025 ;extra\r\n"
                            "101;INF2;-;Short line\r\n"
                            "Total Schemes 2\r\n"
                            "102;;;Quant Small Cap;+7.25;1-Feb-2025";
    std::vector<std::array<QString, 7>> lines;
    // The fields are copied into strings inside the callback, so the list does not depend on the
    // line object afterwards.
    scan_nav_file(body, [&](const NavLine& l) {
        lines.push_back({QString::fromUtf8(l.code), QString::fromUtf8(l.payout), QString::fromUtf8(l.reinvest),
                         QString::fromUtf8(l.name), QString::fromUtf8(l.nav), QString::fromUtf8(l.date),
                         QString::fromUtf8(l.heading)});
    });
    ASSERT_EQ(lines.size(), 2u);
    // The padding around the fields is gone, the surplus seventh field is ignored, and the fund
    // house has replaced the category line as the heading.
    EXPECT_EQ(lines[0], (std::array<QString, 7>{u"100"_s, u"INF1"_s, u"-"_s, u"Quant Active Fund"_s, u"12.5"_s,
                                                 u"01-Jan-2025"_s, u"Quant Mutual Fund"_s}));
    EXPECT_EQ(lines[1][0], u"102"_s);
    EXPECT_EQ(lines[1][6], u"Quant Mutual Fund"_s) << "a Total line is no heading";
    // A single leading plus is accepted. The list that follows shows what is not: a second sign,
    // thousands commas, trailing letters, an empty text and the words that some number parsers
    // take for nan or infinity.
    EXPECT_EQ(read_nav_number("+7.25"), 7.25);
    for (const char* bad : {"1,234.56", "N.A.", "nan", "inf", "12.5x", "", "++1"})
        EXPECT_FALSE(read_nav_number(bad)) << bad;
    EXPECT_EQ(parse_amfi_date(QByteArrayView("1-Feb-2025")), QDate(2025, 2, 1));
}

} // namespace

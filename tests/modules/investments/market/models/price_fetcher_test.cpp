#include "modules/investments/market_stand_in.h"
#include "modules/investments/market/models/price_fetcher.h"
#include "modules/investments/market/models/price_update.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;
using kestrova::testing::MarketStandIn;
using Reply = MarketStandIn::Reply;

namespace {

// The closes drive the candles: each one produces a timestamp, an open and the same value as high
// and low. With no closes the reply has only its meta block, which is enough for a current price.
QByteArray chart_json(const QJsonValue& price, const QString& currency = u"INR"_s, const QString& type = u"EQUITY"_s,
                      const QJsonArray& closes = {}, const QJsonObject& dividends = {})
{
    QJsonObject meta{{u"currency"_s, currency}, {u"instrumentType"_s, type}, {u"previousClose"_s, 99.5},
                     {u"regularMarketDayHigh"_s, 110.0}, {u"regularMarketDayLow"_s, 95.0},
                     {u"regularMarketVolume"_s, 12345}, {u"gmtoffset"_s, 19800}};
    // An undefined price and a price of zero are different cases: zero is written into the meta
    // block and must be rejected as invalid, while undefined leaves the key out altogether.
    if (!price.isUndefined())
        meta.insert(u"regularMarketPrice"_s, price);
    else
        meta.remove(u"previousClose"_s); // nothing in the meta to price it by
    QJsonArray stamps, opens;
    for (qsizetype i = 0; i < closes.size(); ++i) {
        stamps.append(1735689600 + i * 86400); // 2025-01-01 onwards
        // A null close gives a null open too, which makes a day without any values. Otherwise the
        // open is one below the close, so a test can tell which of the two was used: a close of 52
        // has an open of 51.
        opens.append(closes[i].isNull() ? QJsonValue() : QJsonValue(closes[i].toDouble() - 1));
    }
    QJsonObject result{{u"meta"_s, meta}, {u"timestamp"_s, stamps},
                       {u"indicators"_s, QJsonObject{{u"quote"_s, QJsonArray{QJsonObject{
                                                          {u"open"_s, opens}, {u"high"_s, closes}, {u"low"_s, closes},
                                                          {u"close"_s, closes}, {u"volume"_s, QJsonArray()}}}}}}};
    if (!dividends.isEmpty())
        result.insert(u"events"_s, QJsonObject{{u"dividends"_s, dividends}});
    return QJsonDocument(QJsonObject{{u"chart"_s, QJsonObject{{u"result"_s, QJsonArray{result}}, {u"error"_s, QJsonValue()}}}})
        .toJson(QJsonDocument::Compact);
}

// Writes a small NAV file with the blank lines, section heading and fund house line that a parser
// has to skip. The optional column sits before the NAV and moves it one place to the right, so a
// fixed column index would read "Direct" as the value.
QByteArray nav_file(bool extra_column)
{
    const QByteArray head = extra_column
                                ? "Scheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;Plan Kind;Net Asset Value;Date\r\n"
                                : "Scheme Code;ISIN Div Payout/ ISIN Growth;ISIN Div Reinvestment;Scheme Name;Net Asset Value;Date\r\n";
    // The extra field has to go in at the same place as in the header, between name and NAV, or
    // rows and header would disagree.
    auto line = [&](const char* code, const char* name, const char* nav) -> QByteArray {
        return QByteArray(code) + ";INF1;INF2;" + name + (extra_column ? ";Direct" : "") + ";" + nav + ";24-Dec-2026\r\n";
    };
    // The first two schemes share the beginning of their name, and the first has no numeric NAV. A
    // search by that name must therefore go on to the second row and give 78.1234.
    return head + "\r\nOpen Ended Schemes(Debt Scheme - Banking and PSU Fund)\r\n\r\nKotak Mahindra Mutual Fund\r\n\r\n"
           + line("120001", "Kotak Flexicap Fund - Growth - Direct", "N.A.")
           + line("120002", "Kotak Flexicap Fund - Growth - Direct Plan", "78.1234")
           + line("120003", "Axis Bluechip Fund - Direct Plan - Growth", "61.5")
           + line("120004", "Navi Nifty 50 Index Fund - Direct Plan - Growth", "14.25");
}

// Holds the server together with the state its replies depend on. A test changes the fields
// directly between calls to alter the next replies.
struct StandInWorld {
    MarketStandIn server;
    bool extra_column = false;
    // Number of the crumb handed out last. Only that one is accepted, so each new crumb makes the
    // earlier ones invalid.
    int crumb_generation = 0;
    int refuse_crumbs = 0; // quoteSummary answers 401 this many more times

    StandInWorld()
    {
        // The home page sets the cookie, and the crumb path refuses with 403 unless it comes back.
        // A client that skips the home page or loses the cookie can never get a summary.
        server.set_handler([this](const QString& path, const QUrlQuery& query, const QByteArray& cookie) -> Reply {
            if (path == u"/"_s)
                return {200, "<html>home</html>", "text/html", 0, {{"Set-Cookie", "A3=session-cookie; Path=/; Secure"}}};
            if (path == u"/spages/NAVAll.txt"_s)
                return {200, nav_file(extra_column), "text/plain"};
            if (path == u"/v1/test/getcrumb"_s)
                return cookie.contains("A3=session-cookie")
                           ? Reply{200, "crumb" + QByteArray::number(++crumb_generation), "text/plain"}
                           : Reply{403, "no cookie", "text/plain"};
            // The number passed to mid is the length of the path prefix, 26 here and 18 for the
            // chart path, so what remains is the symbol. Changing a prefix means changing its
            // number.
            if (path.startsWith(u"/v10/finance/quoteSummary/"_s))
                return summary(path.mid(26), query);
            if (path.startsWith(u"/v8/finance/chart/"_s))
                return chart(path.mid(18), query);
            return {404, "{}"};
        });
    }

    // Gives the same modules for every symbol; only the quote type changes for the single fund id.
    // Tests can therefore expect 0.0052 as expense ratio or 0.9 as beta whichever symbol is
    // finally asked for.
    Reply summary(const QString& symbol, const QUrlQuery& query)
    {
        // Each refusal uses up one of refuse_crumbs. A value of 1 lets a retry with a new crumb
        // succeed, and a larger one makes the retry fail as well.
        if (refuse_crumbs > 0 || query.queryItemValue(u"crumb"_s) != u"crumb%1"_s.arg(crumb_generation)) {
            --refuse_crumbs;
            return {401, R"({"finance":{"result":null,"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})"};
        }
        const bool fund = symbol == u"0P0000XVU7.BO"_s;
        // Numbers come as objects with a raw and a formatted value, and the client must read raw.
        // trailingPE is an empty object, the case of a field that is there but holds no number.
        QJsonObject modules{
            {u"price"_s, QJsonObject{{u"quoteType"_s, fund ? u"MUTUALFUND"_s : u"EQUITY"_s},
                                     {u"marketCap"_s, QJsonObject{{u"raw"_s, 6.5e12}, {u"fmt"_s, u"6.5T"_s}}}}},
            {u"summaryDetail"_s, QJsonObject{{u"beta"_s, QJsonObject{{u"raw"_s, 0.9}, {u"fmt"_s, u"0.90"_s}}},
                                             {u"dividendYield"_s, QJsonObject{{u"raw"_s, 0.021}, {u"fmt"_s, u"2.1%"_s}}},
                                             {u"trailingPE"_s, QJsonObject{}}}},
            {u"financialData"_s, QJsonObject{{u"totalRevenue"_s, QJsonObject{{u"raw"_s, 1.5e12}, {u"fmt"_s, u"1.5T"_s}}}}},
            {u"assetProfile"_s, QJsonObject{{u"sector"_s, u"Technology"_s}, {u"city"_s, u"Bengaluru"_s}}},
            {u"fundProfile"_s, QJsonObject{{u"family"_s, u"Axis"_s},
                                           {u"feesExpensesInvestment"_s, QJsonObject{{u"annualReportExpenseRatio"_s,
                                                                                     QJsonObject{{u"raw"_s, 0.0052}}}}}}}};
        return {200, QJsonDocument(QJsonObject{{u"quoteSummary"_s, QJsonObject{{u"result"_s, QJsonArray{modules}}}}})
                         .toJson(QJsonDocument::Compact)};
    }

    // The first matching symbol wins, and any other gets the 404 at the end. The comparison is
    // exact, so a lower-case infy does not match INFY.NS and counts as not found.
    Reply chart(const QString& symbol, const QUrlQuery& query)
    {
        if (symbol == u"INFY.NS"_s) {
            if (query.queryItemValue(u"events"_s) == u"div"_s) {
                QJsonObject divs;
                // Makes 25 payments with amounts 10 to 34. The keys are timestamps of ten digits
                // each, so their order as text is also their order in time.
                for (int i = 0; i < 25; ++i)
                    divs.insert(QString::number(1600000000 + i * 8000000),
                                QJsonObject{{u"amount"_s, 10.0 + i}, {u"date"_s, 1600000000 + i * 8000000}});
                return {200, chart_json(1500.5, u"INR"_s, u"EQUITY"_s, {}, divs)};
            }
            return {200, chart_json(1500.5, u"INR"_s, u"EQUITY"_s, {100.0, QJsonValue(), 110.0, 99.0})};
        }
        if (symbol == u"AAPL"_s)
            return {200, chart_json(190.25, u"USD"_s)};
        if (symbol == u"0P0000XVU7.BO"_s)
            return {200, chart_json(45.5, u"INR"_s, u"MUTUALFUND"_s)};
        if (symbol == u"ZERO.NS"_s)
            return {200, chart_json(0)};
        if (symbol == u"NOPRICE.NS"_s)
            return {200, chart_json(QJsonValue::Undefined, u"INR"_s, u"EQUITY"_s, {50.0, 52.0})};
        if (symbol == u"BUSY.NS"_s)
            return {429, "Too Many Requests", "text/plain"};
        // The 1500 ms delay passes only if the timeout is longer. Tests that use this symbol set
        // 400 ms, so the request runs into its timeout.
        if (symbol == u"SLOW.NS"_s)
            return {200, chart_json(1.0), "application/json", 1500};
        // Forty bytes end in the middle of the JSON, so the status is 200 but the body cannot be
        // parsed.
        if (symbol == u"TRUNC.NS"_s)
            return {200, chart_json(5.0).left(40)};
        if (symbol == u"EMPTY.NS"_s)
            return {200, R"({"chart":{"result":[],"error":null}})"};
        if (symbol == u"HTML.NS"_s)
            return {200, "<html><body>Will be right back</body></html>", "text/html"};
        if (symbol == u"KOTAKBANK.NS"_s || symbol == u"NIFTYBEES.NS"_s)
            return {200, chart_json(1800.0)}; // a proxy's price must never become a fund's
        return {404, R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})"};
    }

    // Points every service at this server and removes the pauses. The timeout is a parameter
    // because tests with the slow symbol need a short one, while the others can allow a generous
    // one.
    MarketServiceSettings settings(int timeout_ms = 5000) const
    {
        MarketServiceSettings s;
        s.yahoo_query_url = s.yahoo_home_url = s.amfi_url = QUrl(server.base_url());
        // The handler compares the home path with "/" exactly, so the path is set explicitly and
        // does not depend on how the base address is written.
        s.yahoo_home_url.setPath(u"/"_s);
        s.timeout_ms = timeout_ms;
        s.request_spacing_ms = 0;
        s.symbol_pause_ms = 0;
        return s;
    }
};

TEST(PriceFetcherSymbolTest, NormalisationFollowsTheSymbolTableAndTheTickerShape)
{
    const PriceFetcher fetcher;
    // The pairs show where normalising stops. WIPRO has the shape of a ticker and gets .NS, but
    // lower-case infy, the thirteen-letter word, the numeric code and a symbol with its own suffix
    // stay as they are. "BSE: TCS " loses its prefix and spaces and still ends up as TCS.NS, not
    // as a .BO symbol.
    const std::vector<std::pair<QString, QString>> cases{
        {u"NSE:INFY"_s, u"INFY.NS"_s},          {u"AAPL"_s, u"AAPL"_s},
        {u"WIPRO"_s, u"WIPRO.NS"_s},            {u"BSE: TCS "_s, u"TCS.NS"_s},
        {u"infy"_s, u"infy"_s},                 {u"ABCDEFGHIJKLM"_s, u"ABCDEFGHIJKLM"_s},
        {u"120503"_s, u"120503"_s},             {u"VOD.L"_s, u"VOD.L"_s},
        {u"KOTAK_FLEX_CAP_FUND"_s, u"KOTAKBANK.NS"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fetcher._normalize_symbol(in), out) << in.toStdString();
    // The name variants serve to find a fund in the NAV file, so a symbol that names no known
    // fund, such as PLAIN, must give none.
    EXPECT_EQ(fetcher._generate_scheme_name_variations(u"NAVI_NIFTY_50_INDEX"_s).size(), 7);
    EXPECT_EQ(fetcher._generate_scheme_name_variations(u"AXIS_BLUE_FUND_X"_s).first(),
              u"Axis Bluechip Fund - Direct Plan - Growth Option"_s);
    EXPECT_TRUE(fetcher._generate_scheme_name_variations(u"PLAIN"_s).isEmpty());
}

TEST(AmfiNavFileTest, ColumnsComeFromTheHeaderOrTheUsualPositions)
{
    for (const bool extra : {false, true}) {
        const auto entries = parse_nav_file(nav_file(extra));
        // Four entries from either layout means that headings and blank lines were not taken for
        // schemes and that the row without a numeric NAV is still kept as an entry.
        ASSERT_EQ(entries.size(), 4u) << extra;
        EXPECT_EQ(entries[1].scheme_code, u"120002"_s);
        EXPECT_EQ(find_nav(entries, u"kotak flexicap fund"_s), 78.1234) << "N.A. is passed over";
    }
    // Without a header the NAV is expected in the fifth field, the 12.5 of this row.
    const auto headless = parse_nav_file("1;a;b;Some Fund - Growth;12.5;01-Jan-2026\n");
    EXPECT_EQ(find_nav(headless, u"some fund"_s), 12.5);
}

// One update through the worker: every kind of symbol and reply at once.
TEST(PriceUpdateTest, OneUpdateOverEveryKindOfReply)
{
    StandInWorld world;
    world.extra_column = true;
    // 400 ms is well below the 1500 ms of the slow symbol, so that holding fails by timeout
    // without holding up the test for long.
    PriceFetcher fetcher(world.settings(400));
    // Names and symbols are parallel lists of 14 and are paired by index. The checks below use the
    // same positions, so insert new cases at the end or renumber them.
    const QStringList names{u"Infosys"_s, u"Apple"_s, u"Lower"_s, u"Kotak Flexi"_s, u"Axis Blue"_s, u"Infosys 2"_s,
                            u"Zero"_s, u"Missing"_s, u"Busy"_s, u"Slow"_s, u"Blank"_s, u"Truncated"_s, u"Html"_s,
                            u"No price"_s};
    const QStringList symbols{u"NSE:INFY"_s, u"AAPL"_s, u"infy"_s, u"KOTAK_FLEX_CAP_FUND"_s, u"AXIS_BLUE_FUND_DIR"_s,
                              u"NSE:INFY"_s, u"ZERO"_s, u"MISSING"_s, u"BUSY"_s, u"SLOW"_s, u"  "_s, u"TRUNC"_s,
                              u"HTML"_s, u"NOPRICE"_s};
    std::vector<MutualFundStock> holdings;
    QHash<qint64, QString> by_id;
    QStringList to_fetch;
    for (qsizetype i = 0; i < names.size(); ++i) {
        MutualFundStock h;
        h.name = names[i];
        h.symbol = symbols[i];
        h.units = 2;
        // Called before the id is read, because the id is what links the holding to its symbol in
        // by_id.
        h.prepare();
        holdings.push_back(h);
        by_id.insert(h.id, h.symbol);
        // The blank symbol stays among the holdings but is not sent to the runner, so 13 symbols
        // are fetched for 14 holdings. The repeated symbol is sent twice on purpose, to test the
        // cache.
        if (!h.symbol.trimmed().isEmpty())
            to_fetch << h.symbol.trimmed();
    }
    PriceUpdateRunner runner(fetcher);
    QSignalSpy progress(&runner, &PriceUpdateRunner::fetching);
    QSignalSpy done(&runner, &PriceUpdateRunner::finished);
    // The spies are already attached, so even the earliest progress signal is counted.
    ASSERT_TRUE(runner.start(to_fetch));
    EXPECT_FALSE(runner.start(to_fetch)) << "a second update while one runs is refused";
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(progress.size(), to_fetch.size());
    EXPECT_EQ(progress.last().at(0).toInt(), int(to_fetch.size()));

    const QVariantMap prices = done.first().at(0).toMap();
    const auto result = apply_prices(holdings, by_id, prices);
    EXPECT_EQ(holdings[0].current_price, 1500.5);
    // Two units at 1500.5 give 3001.0: applying a price also has to recalculate the amount of the
    // holding.
    EXPECT_EQ(holdings[0].current_amount, 3001.0);
    EXPECT_TRUE(holdings[0].price_last_updated);
    EXPECT_EQ(holdings[1].current_price, 190.25);
    EXPECT_EQ(holdings[3].current_price, 78.1234) << "the NAV, never KOTAKBANK.NS";
    EXPECT_EQ(holdings[4].current_price, 61.5);
    EXPECT_EQ(holdings[5].current_price, 1500.5);
    EXPECT_EQ(holdings[13].current_price, 51.0) << "without a market price the day's open stands in";
    // Six updates and eight failures add up to the 14 holdings, so none is dropped without a
    // report.
    EXPECT_EQ(result.updated, 6);
    // Failures come in the order of the holdings, not in the order the replies arrived. Only the
    // zero price is called invalid; a missing symbol, a timeout, a 429 and an unreadable body all
    // count as no data.
    EXPECT_EQ(result.failures,
              (QStringList{u"Lower: No price data available"_s, u"Zero: Invalid price data"_s,
                           u"Missing: No price data available"_s, u"Busy: No price data available"_s,
                           u"Slow: No price data available"_s, u"Blank: No symbol defined"_s,
                           u"Truncated: No price data available"_s, u"Html: No price data available"_s}));
    const auto message = price_update_message(int(holdings.size()), result, {});
    EXPECT_EQ(message.title, u"Price Update Complete"_s);
    // The message lists the first five of the eight failures and sums up the remaining three in
    // its last line.
    EXPECT_TRUE(message.text.endsWith(u"❌ Failed updates:\nLower: No price data available\nZero: Invalid price data\n"
                                      u"Missing: No price data available\nBusy: No price data available\n"
                                      u"Slow: No price data available\n... and 3 more"_s))
        << message.text.toStdString();

    EXPECT_EQ(world.server.count(u"/v8/finance/chart/INFY.NS"_s), 1) << "the repeat is answered by the cache";
    EXPECT_EQ(world.server.count(u"/v8/finance/chart/KOTAKBANK.NS"_s), 0);
    EXPECT_EQ(world.server.count(u"/spages/NAVAll.txt"_s), 1) << "name variants share one download";
    EXPECT_EQ(fetcher.fund_scheme_name(u"AXIS_BLUE_FUND_DIR"_s), u"Axis Bluechip Fund - Direct Plan - Growth"_s);
}

TEST(PriceUpdateTest, OfflineUpdateReportsTheProbeAndKeepsEveryPrice)
{
    MarketServiceSettings settings;
    settings.yahoo_query_url = settings.yahoo_home_url = settings.amfi_url = QUrl(u"http://127.0.0.1:1"_s);
    settings.request_spacing_ms = settings.symbol_pause_ms = 0;
    PriceFetcher fetcher(settings);
    PriceUpdateRunner runner(fetcher);
    QSignalSpy probe(&runner, &PriceUpdateRunner::probe_failed);
    QSignalSpy done(&runner, &PriceUpdateRunner::finished);
    ASSERT_TRUE(runner.start({u"TCS"_s}));
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(probe.size(), 1);
    MutualFundStock tcs;
    tcs.name = u"TCS"_s;
    tcs.symbol = u"TCS"_s;
    // A non-zero starting price is needed to show that the failed update keeps the old value and
    // does not reset it to zero.
    tcs.current_price = 4000;
    std::vector<MutualFundStock> holdings{tcs};
    const auto result = apply_prices(holdings, {}, done.first().at(0).toMap());
    EXPECT_EQ(holdings[0].current_price, 4000.0);
    const auto message = price_update_message(1, result, {});
    // With nothing updated the message takes another title and opening than a partly successful
    // one, and it tells the user that the data was kept.
    EXPECT_EQ(message.title, u"Price Update Results"_s);
    EXPECT_TRUE(message.text.startsWith(u"Price Update Complete (No New Prices)\n"_s));
    EXPECT_TRUE(message.text.contains(u"• All investment data preserved in CSV"_s));
    EXPECT_TRUE(message.text.endsWith(u"❌ Issues encountered:\nTCS: No price data available"_s));
}

TEST(PriceFetcherGetterTest, RealTimeHistoryAndDividendsFromTheFixtures)
{
    StandInWorld world;
    PriceFetcher fetcher(world.settings());
    const QVariantMap rt = fetcher._get_real_time_data(u"INFY"_s);
    ASSERT_TRUE(rt.value(u"available"_s).toBool()) << rt.value(u"error"_s).toString().toStdString();
    const QStringList keys{u"available"_s, u"current_price"_s, u"nav"_s, u"previous_close"_s, u"open"_s,
                           u"day_high"_s, u"day_low"_s, u"volume"_s, u"market_cap"_s, u"currency"_s,
                           u"symbol_used"_s, u"last_updated"_s};
    // A QVariantMap returns its keys sorted, so the expected list is sorted as well. Comparing
    // whole lists catches an extra key as well as a missing one.
    EXPECT_EQ(QStringList(rt.keys()), [&] { auto k = keys; k.sort(); return k; }());
    EXPECT_EQ(rt.value(u"current_price"_s).toDouble(), 1500.5);
    EXPECT_EQ(rt.value(u"nav"_s).toDouble(), 1500.5);
    EXPECT_EQ(rt.value(u"market_cap"_s).toDouble(), 6.5e12);
    EXPECT_EQ(rt.value(u"symbol_used"_s).toString(), u"INFY.NS"_s);

    const QVariantMap history = fetcher._get_historical_data(u"INFY"_s, u"1mo"_s);
    const QVariantList days = history.value(u"data"_s).toList();
    ASSERT_EQ(days.size(), 3) << "the day without values is skipped";
    // The first day has no day before it, so its change is zero and not an error or a missing
    // value.
    EXPECT_EQ(days[0].toMap().value(u"change"_s).toDouble(), 0.0);
    EXPECT_EQ(days[0].toMap().value(u"change_percent"_s).toDouble(), 0.0);
    // The skipped day does not break the chain: the change is taken from the last day that has
    // values, 110 - 100 = 10. The next is (99 - 110) / 110, which is -10 percent.
    EXPECT_EQ(days[1].toMap().value(u"change"_s).toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(days[2].toMap().value(u"change_percent"_s).toDouble(), -10.0);
    EXPECT_EQ(days[0].toMap().value(u"date"_s).toString(), u"2025-01-01"_s);
    EXPECT_EQ(history.value(u"total_records"_s).toInt(), 3);

    const QVariantMap dividends = fetcher._get_dividend_data(u"INFY"_s);
    const QVariantList last = dividends.value(u"dividends"_s).toList();
    // Only the latest 20 of 25 payments are returned, oldest first, so the amounts run from 15 to
    // 34. total_records still counts all 25.
    ASSERT_EQ(last.size(), 20);
    EXPECT_EQ(last.first().toMap().value(u"amount"_s).toDouble(), 15.0);
    EXPECT_EQ(last.last().toMap().value(u"amount"_s).toDouble(), 34.0);
    EXPECT_EQ(dividends.value(u"total_records"_s).toInt(), 25);
    EXPECT_EQ(dividends.value(u"dividend_yield"_s).toDouble(), 0.021);
    EXPECT_EQ(dividends.value(u"payout_ratio"_s).toDouble(), 0.0);

    // A stock that pays nothing is a valid answer: available stays true and the list is empty, so
    // callers must not take an empty list for a failure.
    const QVariantMap none = fetcher._get_dividend_data(u"AAPL"_s);
    EXPECT_TRUE(none.value(u"available"_s).toBool());
    EXPECT_TRUE(none.value(u"dividends"_s).toList().isEmpty());
}

QVariantMap financial(PriceFetcher& f, const QString& s) { return f._get_financial_data(s); }
QVariantMap portfolio(PriceFetcher& f, const QString& s) { return f._get_portfolio_data(s); }
QVariantMap fees(PriceFetcher& f, const QString& s) { return f._get_fees_data(s); }
QVariantMap performance(PriceFetcher& f, const QString& s) { return f._get_performance_data(s); }
QVariantMap real_time(PriceFetcher& f, const QString& s) { return f._get_real_time_data(s); }
// These wrappers give all getters one signature so that the table below can hold them as plain
// function pointers. This getter needs one in particular, since a pointer to it would not carry
// its default period.
QVariantMap historical(PriceFetcher& f, const QString& s) { return f._get_historical_data(s); }

// An empty text means that the getter is expected to succeed; otherwise the text must equal the
// value found under key.
struct ReasonCase {
    QVariantMap (*getter)(PriceFetcher&, const QString&);
    QString symbol;
    QString key, text;
};

TEST(PriceFetcherGetterTest, CategoriesThatDoNotApplyGiveTheirReason)
{
    StandInWorld world;
    PriceFetcher fetcher(world.settings(400));
    const std::vector<ReasonCase> cases{
        {&financial, u"AXIS_ELSS_TAX_SAVER"_s, u"reason"_s,
         u"Financial data not applicable for mutual funds"_s},
        {&portfolio, u"AXIS_ELSS_TAX_SAVER"_s, u"reason"_s,
         u"Portfolio data only applicable for stocks"_s},
        {&fees, u"INFY"_s, u"reason"_s, u"Fee data only applicable for mutual funds"_s},
        {&performance, QString(), u"error"_s, u"Empty or None symbol provided"_s},
        {&real_time, u"EMPTY"_s, u"error"_s, u"No ticker info available"_s},
        {&real_time, u"BUSY"_s, u"error"_s, u"Ticker info error: HTTP 429 Too Many Requests"_s},
        {&real_time, u"KOTAK_FLEX_CAP_FUND"_s, u"error"_s, QString()},
        {&historical, u"EMPTY"_s, u"error"_s, u"No historical data found"_s},
    };
    // The Kotak fund is the one row that succeeds: here its symbol may be replaced by
    // KOTAKBANK.NS, which the update test forbids for a holding's price. The two paths treat
    // proxies differently, and both rules have to stay.
    for (const auto& c : cases) {
        const QVariantMap r = c.getter(fetcher, c.symbol);
        if (c.text.isEmpty()) { // the proxy stands in for analysis and says so only in errors
            EXPECT_TRUE(r.value(u"available"_s).toBool()) << c.symbol.toStdString();
            continue;
        }
        EXPECT_FALSE(r.value(u"available"_s).toBool()) << c.symbol.toStdString();
        EXPECT_EQ(r.value(c.key).toString(), c.text) << c.symbol.toStdString();
    }
    const QVariantMap fee_data = fetcher._get_fees_data(u"AXIS_ELSS_TAX_SAVER"_s);
    EXPECT_EQ(fee_data.value(u"expense_ratio"_s).toDouble(), 0.0052);
    EXPECT_EQ(fee_data.value(u"fund_family"_s).toString(), u"Axis"_s);
    // The server never sends this field, yet its key has to be in the map, so callers find every
    // fee field whether it has a value or not.
    EXPECT_TRUE(fee_data.contains(u"front_end_load"_s));
    const QVariantMap profile = fetcher._get_portfolio_data(u"INFY"_s);
    EXPECT_EQ(profile.value(u"sector"_s).toString(), u"Technology"_s);
    EXPECT_EQ(profile.value(u"headquarters"_s).toMap().value(u"city"_s).toString(), u"Bengaluru"_s);
}

TEST(PriceFetcherGetterTest, InvalidCrumbGetsOneNewCrumbAndOneRetry)
{
    StandInWorld world;
    PriceFetcher fetcher(world.settings());
    EXPECT_EQ(fetcher._get_performance_data(u"INFY"_s).value(u"beta"_s).toDouble(), 0.9);
    EXPECT_EQ(world.server.count(u"/v1/test/getcrumb"_s), 1);

    // The client still holds crumb1. Its request gets a 401, it fetches crumb2 and repeats the
    // request, which succeeds, so the crumb count rises from 1 to 2.
    world.refuse_crumbs = 1; // the kept crumb is refused once
    EXPECT_EQ(fetcher._get_performance_data(u"INFY"_s).value(u"beta"_s).toDouble(), 0.9);
    EXPECT_EQ(world.server.count(u"/v1/test/getcrumb"_s), 2);

    // The request with crumb2 is refused, crumb3 is fetched and the retry is refused too. The
    // client then gives up although three refusals are left, so the count stops at 3 and there is
    // no endless loop.
    world.refuse_crumbs = 5; // refused again after the new crumb: the fields are absent
    const QVariantMap perf = fetcher._get_performance_data(u"INFY"_s);
    EXPECT_TRUE(perf.value(u"available"_s).toBool());
    // The key is present but its value is invalid, which marks an unknown beta and keeps it apart
    // from a real beta of zero.
    EXPECT_TRUE(perf.contains(u"beta"_s));
    EXPECT_FALSE(perf.value(u"beta"_s).isValid());
    EXPECT_EQ(world.server.count(u"/v1/test/getcrumb"_s), 3);
    // Looks at every recorded summary request, the retries included: none may go out without a
    // crumb, even right after a refusal.
    for (const QString& request : world.server.requests())
        EXPECT_FALSE(request.startsWith(u"/v10/"_s) && !request.contains(u"crumb=crumb"_s));
}

} // namespace

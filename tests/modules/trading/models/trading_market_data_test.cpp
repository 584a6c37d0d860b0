/*
 * Tests how quotes, watchlists and instrument lists are read. Quote JSON becomes a change and a
 * percentage, taken from the previous close or from the quoted net change, and the latter is then
 * written as rupee text. The watchlist tests share a fixture with its own temporary directory,
 * where a list is saved, damaged or made to fail and then loaded. The instrument tests parse CSV,
 * hand the result to a catalogue and search it, and the last ones split such search entries back
 * into symbol and exchange.
 */
#include "core/base/atomic_file.h"
#include "modules/trading/models/market_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace trading = kestrova::trading;

namespace {

// Without a close the ohlc object is left out altogether, which is a different input from a close
// of 0.
QJsonObject quote(double last, std::optional<double> close, double net_change = 0)
{
    QJsonObject q{{u"last_price"_s, last}, {u"net_change"_s, net_change}};
    if (close)
        q.insert(u"ohlc"_s, QJsonObject{{u"close"_s, *close}});
    return q;
}

struct ChangeCase {
    QJsonObject quote;
    double change, percent;
};

class ChangeFromClose : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeFromClose, AgainstPreviousClose)
{
    const auto c = trading::change_from_close(GetParam().quote);
    EXPECT_DOUBLE_EQ(c.change, GetParam().change);
    EXPECT_DOUBLE_EQ(c.percent, GetParam().percent);
}

// 105 over a close of 100 gives 5 and 5 percent. With a close of 0 the change is still 50, but the
// percentage stays 0 as there is nothing to divide by.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeFromClose,
                         ::testing::Values(ChangeCase{quote(105, 100), 5, 5}, ChangeCase{quote(95, 100), -5, -5},
                                           ChangeCase{quote(50, 0), 50, 0},           // a close of 0
                                           ChangeCase{quote(50, std::nullopt), 0, 0}, // no ohlc: the LTP itself
                                           ChangeCase{QJsonObject{}, 0, 0}));

struct NetCase {
    QJsonObject quote;
    const char* text;
};

class NetChangeText : public ::testing::TestWithParam<NetCase> {};

TEST_P(NetChangeText, SignBeforeOrAfterSymbol)
{
    EXPECT_EQ(trading::net_change_text(trading::change_from_net(GetParam().quote)), QString::fromUtf8(GetParam().text));
}

// A loss has its minus after the rupee sign, a gain its plus before it. The percentage is the net
// change over the close: -5 on 500 is -1.00%, and a close of 0 gives 0.00% even when the net
// change is 5.
INSTANTIATE_TEST_SUITE_P(Cases, NetChangeText,
                         ::testing::Values(NetCase{quote(495, 500, -5), "₹-5.00 (-1.00%)"},
                                           NetCase{quote(505, 500, 5), "+₹5.00 (+1.00%)"},
                                           NetCase{quote(505, 0, 5), "+₹5.00 (+0.00%)"},
                                           NetCase{QJsonObject{}, "+₹0.00 (+0.00%)"}));

class WatchlistFileTest : public ::testing::Test {
protected:
    // Bypasses save() so that a test can store malformed content. The bytes are flushed when f is
    // destroyed on return, before the test calls load().
    void write(const QByteArray& bytes)
    {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Must stay above file, whose initialiser calls dir.path(): members are built in declaration
    // order.
    QTemporaryDir dir;
    trading::WatchlistFile file{dir.path()};
};

TEST_F(WatchlistFileTest, MissingFileIsEmptyWithoutError)
{
    const auto load = file.load();
    EXPECT_TRUE(load.symbols.isEmpty());
    EXPECT_TRUE(load.error.isEmpty());
}

TEST_F(WatchlistFileTest, SavesIndentedListAndReadsItBack)
{
    ASSERT_EQ(file.save({u"INFY"_s, u"TCS"_s}), QString());
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[\n  \"INFY\",\n  \"TCS\"\n]"));
    EXPECT_EQ(file.load().symbols, (QStringList{u"INFY"_s, u"TCS"_s}));
    EXPECT_FALSE(QFile::exists(file.path() + u".tmp"_s));
}

struct BadFileCase {
    const char* bytes;
    QStringList symbols;
    bool error;
};

class WatchlistBadFiles : public WatchlistFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(WatchlistBadFiles, ReadWhatCanBeRead)
{
    write(GetParam().bytes);
    const auto load = file.load();
    EXPECT_EQ(load.symbols, GetParam().symbols);
    EXPECT_EQ(!load.error.isEmpty(), GetParam().error);
}

// Content that is not a JSON array is an error with no symbols. Inside an array bad entries are
// dropped silently: " infy " is trimmed and upper-cased, "" and 7 are skipped, and the second INFY
// is a duplicate, which leaves INFY and TCS.
INSTANTIATE_TEST_SUITE_P(Cases, WatchlistBadFiles,
                         ::testing::Values(BadFileCase{R"({"INFY": 1})", {}, true},
                                           BadFileCase{"not json", {}, true},
                                           BadFileCase{R"([" infy ", "", 7, "INFY", "tcs"])", {u"INFY"_s, u"TCS"_s}, false}));

TEST_F(WatchlistFileTest, FailedWriteKeepsOldList)
{
    ASSERT_EQ(file.save({u"INFY"_s}), QString());
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    EXPECT_NE(file.save({u"INFY"_s, u"TCS"_s}), QString());
    // No fixture teardown clears the fault, so it is removed here. The check above is an EXPECT,
    // which does not end the test on failure, so this line is still reached.
    kestrova::atomic_file::set_write_fault({});
    EXPECT_EQ(file.load().symbols, QStringList{u"INFY"_s});
}

QByteArray instrument(const char* symbol, const char* exchange)
{
    return QByteArray("1,2,") + symbol + ",,0,,0,0.05,1,EQ,," + exchange + '\n';
}

TEST(InstrumentCatalogue, FirstTenMatchesInListOrderIgnoringCase)
{
    QByteArray csv = "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,tick_size,lot_size,"
                     "instrument_type,segment,exchange\n"
        + instrument("INFY", "NSE") + instrument("TCS", "NSE") + instrument("infy", "BSE");
    // With the three rows above this makes 23 instruments. A search for infy takes INFY, skips
    // TCS, takes infy and then INFYFUT0 to INFYFUT7, which fills the limit of ten and puts
    // INFYFUT7 at index 9.
    for (int i = 0; i < 20; ++i)
        csv += instrument(QByteArray("INFYFUT" + QByteArray::number(i)).constData(), "NFO");
    const trading::InstrumentList list = trading::instruments_from_csv(csv);
    ASSERT_TRUE(list.error.isEmpty()) << list.error.toStdString();
    ASSERT_EQ(list.size(), 23);
    trading::InstrumentCatalogue catalogue;
    const QDate day(2026, 12, 26);
    catalogue.set(list, day);
    EXPECT_TRUE(catalogue.holds_day(day));
    EXPECT_FALSE(catalogue.holds_day(day.addDays(1)));
    const QStringList found = catalogue.search(u"infy"_s);
    ASSERT_EQ(found.size(), 10);
    EXPECT_EQ(found.at(0), u"INFY (NSE)"_s);
    EXPECT_EQ(found.at(1), u"infy (BSE)"_s); // found without case, shown as listed
    EXPECT_EQ(found.at(9), u"INFYFUT7 (NFO)"_s);
    EXPECT_TRUE(catalogue.search(u"ZZZ"_s).isEmpty());
}

struct SuggestionCase {
    const char* entry;
    std::optional<std::pair<const char*, const char*>> parsed;
};

class Suggestions : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(Suggestions, SymbolAndExchange)
{
    const auto s = trading::parse_suggestion(QString::fromLatin1(GetParam().entry));
    // Has to be an ASSERT: the block below dereferences parsed whenever s has a value, so both
    // must agree first.
    ASSERT_EQ(s.has_value(), GetParam().parsed.has_value());
    if (s) {
        EXPECT_EQ(s->symbol, QString::fromLatin1(GetParam().parsed->first));
        EXPECT_EQ(s->exchange, QString::fromLatin1(GetParam().parsed->second));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Suggestions,
                         ::testing::Values(SuggestionCase{"INFY (NSE)", std::pair{"INFY", "NSE"}},
                                           SuggestionCase{"NIFTY24DECFUT (NFO)", std::pair{"NIFTY24DECFUT", "NFO"}},
                                           SuggestionCase{"INFY", std::nullopt}, SuggestionCase{"", std::nullopt}));

} // namespace

/*
 * Checks how SymbolRecognizer turns a typed symbol into a classification: type, normalised form,
 * confidence, data source, exchange and country. A table of cases feeds one parameterised test
 * that compares all of these fields for each symbol. A separate test covers the metadata flags and
 * the order in which data sources are to be tried. Everything runs on strings in memory, with no
 * server or stored data.
 */
#include "modules/investments/market/models/symbol_recognizer.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// One row of the table: the input, then the expected fields in the order the test compares them.
// Plain C strings keep the rows short and let a null pointer stand for "no exchange".
struct Case {
    const char* symbol;
    SymbolType type;
    const char* normalized;
    double confidence;
    DataSource primary;
    const char* exchange; // nullptr: absent
    const char* country;
};

class SymbolRecognitionTest : public ::testing::TestWithParam<Case> {};

// Every check is an EXPECT that prints the symbol, so one run shows all the wrong fields of a row
// and not just the first.
TEST_P(SymbolRecognitionTest, ClassifiesByTheFirstMatchingRule)
{
    const Case& c = GetParam();
    // A new recogniser for each row means that no result can depend on the rows before it.
    const SymbolInfo info = SymbolRecognizer().recognize_symbol(QString::fromUtf8(c.symbol));
    EXPECT_EQ(info.symbol_type, c.type) << c.symbol << " " << symbol_type_value(info.symbol_type).toStdString();
    EXPECT_EQ(info.normalized_symbol, QString::fromUtf8(c.normalized)) << c.symbol;
    EXPECT_DOUBLE_EQ(info.confidence, c.confidence) << c.symbol;
    EXPECT_EQ(info.primary_source, c.primary) << c.symbol;
    EXPECT_EQ(info.exchange.has_value(), c.exchange != nullptr) << c.symbol;
    // A mismatch in presence has been reported by the check above, which does not stop the test.
    // Without this guard the next line could dereference an empty optional.
    if (c.exchange && info.exchange)
        EXPECT_EQ(*info.exchange, QString::fromUtf8(c.exchange)) << c.symbol;
    EXPECT_EQ(info.country, QString::fromUtf8(c.country)) << c.symbol;
}

using T = SymbolType;
using D = DataSource;
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolRecognitionTest,
    ::testing::Values(
        // Exchange-suffixed tickers are stocks even when they begin with a fund house.
        Case{"HDFCBANK.NS", T::INDIAN_STOCK, "HDFCBANK.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"SBIN.NS", T::INDIAN_STOCK, "SBIN.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"RELIANCE.NS", T::INDIAN_STOCK, "RELIANCE.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"TATAMOTORS.NS", T::INDIAN_STOCK, "TATAMOTORS.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"TCS.NSE", T::INDIAN_STOCK, "TCS.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"M&M.BO", T::INDIAN_STOCK, "MM.BO", 0.9, D::YAHOO_FINANCE, "BSE", "IN"},
        Case{"INFY.BSE", T::INDIAN_STOCK, "INFY.BO", 0.9, D::YAHOO_FINANCE, "BSE", "IN"},
        Case{"NIFTYBEES.NS", T::INDIAN_STOCK, "NIFTYBEES.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        // Plain tickers of the price table take its symbol.
        Case{"HDFCBANK", T::INDIAN_STOCK, "HDFCBANK.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"INFY", T::INDIAN_STOCK, "INFY.NS", 0.9, D::YAHOO_FINANCE, "NSE", "IN"},
        Case{"AAPL", T::INTERNATIONAL_STOCK, "AAPL", 0.9, D::YAHOO_FINANCE, nullptr, "US"},
        Case{"tsla", T::INTERNATIONAL_STOCK, "TSLA", 0.9, D::YAHOO_FINANCE, nullptr, "US"},
        Case{"WIPRO", T::INDIAN_STOCK, "WIPRO.NS", 0.7, D::YAHOO_FINANCE, nullptr, "IN"},
        Case{"SPY", T::INDIAN_STOCK, "SPY.NS", 0.7, D::YAHOO_FINANCE, nullptr, "IN"},
        // Funds.
        Case{"0P0000XVU7.BO", T::INDIAN_MUTUAL_FUND, "0P0000XVU7.BO", 0.95, D::YAHOO_FINANCE, nullptr, "IN"},
        Case{"119551", T::INDIAN_MUTUAL_FUND, "119551", 0.95, D::AMFI_DIRECT, nullptr, "IN"},
        Case{"axis bluechip", T::INDIAN_MUTUAL_FUND, "AXIS_BLUECHIP", 0.8, D::AMFI_DIRECT, nullptr, "IN"},
        Case{"KOTAK_FLEX_CAP_FUND", T::INDIAN_MUTUAL_FUND, "KOTAK_FLEX_CAP_FUND", 0.8, D::AMFI_DIRECT, nullptr, "IN"},
        Case{"NIPPON_SMALL_CAP", T::INDIAN_MUTUAL_FUND, "NIPPON_SMALL_CAP", 0.7, D::AMFI_DIRECT, nullptr, "IN"},
        Case{"MY_SCHEME_X", T::INDIAN_MUTUAL_FUND, "MY_SCHEME_X", 0.6, D::AMFI_DIRECT, nullptr, "IN"},
        // International.
        Case{"VOD.L", T::INTERNATIONAL_STOCK, "VOD.L", 0.9, D::YAHOO_FINANCE, "L", "GB"},
        Case{"BMW.DE", T::INTERNATIONAL_STOCK, "BMW.DE", 0.9, D::YAHOO_FINANCE, "DE", "DE"},
        Case{"SONY.TSE", T::INTERNATIONAL_STOCK, "SONY.TSE", 0.9, D::YAHOO_FINANCE, "TSE", "US"},
        Case{"ISHARES_CORE", T::INTERNATIONAL_ETF, "ISHARES_CORE", 0.8, D::YAHOO_FINANCE, nullptr, "US"},
        Case{"MY_PORTFOLIO", T::UNKNOWN, "MY_PORTFOLIO", 0.1, D::YAHOO_FINANCE, nullptr, "IN"},
        // Markup loses its brackets and "/" before any rule looks at it.
        Case{"<b>x_y</b>", T::UNKNOWN, "BX_YB", 0.1, D::YAHOO_FINANCE, nullptr, "IN"}));

TEST(SymbolRecognizer, MetadataAndSourceOrder)
{
    SymbolRecognizer recognizer;
    const SymbolInfo code = recognizer.recognize_symbol(u"119551"_s);
    EXPECT_TRUE(code.metadata.value(u"is_amfi_code"_s).toBool());
    EXPECT_FALSE(code.metadata.value(u"is_yahoo_mf_id"_s).toBool());
    // Only the presence of the key is checked for a numeric code; the Yahoo-style id below must
    // also carry its own symbol as the value.
    EXPECT_TRUE(code.metadata.contains(u"yahoo_symbol"_s));

    const SymbolInfo id = recognizer.recognize_symbol(u"0P0000XVU7.BO"_s);
    EXPECT_EQ(id.metadata.value(u"yahoo_symbol"_s).toString(), u"0P0000XVU7.BO"_s);
    // Both symbols are funds, yet their order differs: an id in Yahoo's form asks Yahoo first,
    // while a fund known by name asks it last.
    EXPECT_EQ(recognizer.get_data_source_priority(id),
              (std::vector{DataSource::YAHOO_FINANCE, DataSource::AMFI_DIRECT, DataSource::FUND_DATA_CLIENT}));

    const SymbolInfo fund = recognizer.recognize_symbol(u"AXIS_BLUE_FUND"_s);
    EXPECT_EQ(recognizer.get_data_source_priority(fund),
              (std::vector{DataSource::AMFI_DIRECT, DataSource::FUND_DATA_CLIENT, DataSource::YAHOO_FINANCE}));

    // Adds the primary source again as a fallback. The list must still have three entries, so a
    // repeated source is dropped and is not tried twice.
    SymbolInfo repeated = fund;
    repeated.fallback_sources.push_back(DataSource::AMFI_DIRECT);
    EXPECT_EQ(recognizer.get_data_source_priority(repeated).size(), 3u);

    EXPECT_TRUE(recognizer.recognize_symbol(u"MY_PORTFOLIO"_s).metadata.value(u"needs_manual_classification"_s).toBool());
    EXPECT_EQ(recognizer.recognize_symbol(u"INFY.NS"_s).metadata.value(u"yahoo_symbol"_s).toString(), u"INFY.NS"_s);
    EXPECT_EQ(title_case_name(u"indian_mutual_fund"_s), u"Indian Mutual Fund"_s);
}

} // namespace

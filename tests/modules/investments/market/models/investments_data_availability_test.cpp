/*
 * Checks how DataAvailabilityAnalyzer turns a symbol type, a data category, the outcomes of
 * earlier attempts, an error text and the network state into one reason with its severity, title
 * and card texts. A parameterised table covers the choice of reason, where several rows meet more
 * than one condition and so pin the order of the rules. The plain tests after it compare finished
 * sentences and suggestion lists word for word, so a change of wording, order or separator in the
 * analyzer fails here.
 */
#include "modules/investments/market/models/data_availability.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// One row of the table: the inputs first, then the expected result. An empty error optional means
// that no error was reported, which is different from an error with text.
struct RuleCase {
    const char* label;
    SymbolType type;
    const char* category;
    QStringList attempted;
    std::optional<QString> error;
    bool network;
    UnavailabilityReason reason;
    SeverityLevel severity;
    const char* title;
};

class AvailabilityRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AvailabilityRuleTest, FirstMatchingRuleDecides)
{
    const RuleCase& c = GetParam();
    // A new analyzer for every row, so no row can depend on one before it. The same time of last
    // success is passed each time, which matters for the last check below.
    const UnavailabilityInfo info = DataAvailabilityAnalyzer().analyze_unavailability(
        u"SYM"_s, c.type, QString::fromLatin1(c.category), c.attempted, c.error, u"2025-03-01 09:00"_s, c.network);
    EXPECT_EQ(info.reason, c.reason) << c.label;
    EXPECT_EQ(info.severity, c.severity) << c.label;
    EXPECT_EQ(info.title, QString::fromUtf8(c.title)) << c.label;
    // The time of the last success is handed on for a network problem and dropped for the other
    // reasons, although the analyzer received it in both cases.
    EXPECT_EQ(info.last_successful_fetch.has_value(), c.reason == UnavailabilityReason::network_issue) << c.label;
}

using T = SymbolType;
using R = UnavailabilityReason;
using S = SeverityLevel;
// Order shown by the rows: a category that does not fit the type wins even when offline ("fund
// financial"), being offline wins over a 429 error ("offline"), and a 429 wins over an unknown
// type ("429 unknown"). Outcome words such as "Failed" and "Error" count as failed attempts, while
// a bare source name such as "yahoo_finance" does not and ends in the unknown reason.
INSTANTIATE_TEST_SUITE_P(
    Rules, AvailabilityRuleTest,
    ::testing::Values(
        RuleCase{"fund financial", T::INDIAN_MUTUAL_FUND, "financial", {}, {}, false, R::symbol_type_incompatible, S::info, "Financial Not Applicable"},
        RuleCase{"unknown historical", T::UNKNOWN, "historical", {}, {}, true, R::symbol_type_incompatible, S::info, "Historical Not Applicable"},
        RuleCase{"offline", T::INDIAN_STOCK, "real_time", {}, u"429"_s, false, R::network_issue, S::warning, "Network Connectivity Issue"},
        RuleCase{"429 unknown", T::UNKNOWN, "real_time", {}, u"HTTP 429"_s, true, R::rate_limiting, S::warning, "Data Source Rate Limited"},
        RuleCase{"throttled", T::INDIAN_STOCK, "dividend", {}, u"Request Throttled"_s, true, R::rate_limiting, S::warning, "Data Source Rate Limited"},
        RuleCase{"unknown type", T::UNKNOWN, "real_time", {u"Failed"_s}, {}, true, R::symbol_recognition_issue, S::error, "Symbol Not Recognized"},
        RuleCase{"all failed", T::INDIAN_STOCK, "financial", {u"Failed"_s, u"Error"_s}, {}, true, R::data_source_limitation, S::warning, "Financial Not Available from Data Sources"},
        RuleCase{"source values", T::INDIAN_STOCK, "financial", {u"yahoo_finance"_s}, {}, true, R::unknown, S::error, "Financial Data Unavailable"},
        RuleCase{"regional", T::INTERNATIONAL_STOCK, "real_time", {u"AMFI Direct"_s}, {}, true, R::regional_restriction, S::warning, "Regional Data Restriction"},
        RuleCase{"nothing tried", T::INDIAN_MUTUAL_FUND, "real_time", {}, {}, true, R::unknown, S::error, "Real Time Data Unavailable"}));

TEST(DataAvailability, TextsOfTheCards)
{
    DataAvailabilityAnalyzer analyzer;
    const auto financial = analyzer.analyze_unavailability(u"AXIS_FUND"_s, T::INDIAN_MUTUAL_FUND, u"financial"_s);
    EXPECT_EQ(financial.description,
              u"Financial data (revenue, profit, debt ratios) is not applicable for indian mutual funds - only available for individual stocks"_s);
    // The type names are written here in title case, unlike the lower-case plural inside the
    // description.
    EXPECT_EQ(financial.expected_availability, u"This data type is typically available for: Indian Stock, International Stock"_s);
    // A category that does not apply to the type gets no retry hint.
    EXPECT_FALSE(financial.retry_suggestion);

    EXPECT_FALSE(analyzer.analyze_unavailability(u"X"_s, T::INDIAN_STOCK, u"regulatory"_s).expected_availability);

    // "Not available" counts as a failed attempt, so this takes the data source limitation path
    // and its description names a source for funds.
    const auto limited = analyzer.analyze_unavailability(u"AXIS_FUND"_s, T::INDIAN_MUTUAL_FUND, u"fees"_s,
                                                         {u"Not available"_s});
    EXPECT_EQ(limited.description,
              u"AMFI Direct does not provide fees data for this indian mutual fund symbol. This data category may not be available from our current data sources."_s);
    // List equality depends on order, so this also fixes that data sources come before documents.
    EXPECT_EQ(limited.alternative_sources, (QStringList{u"AMFI Direct"_s, u"Fund data client"_s, u"Yahoo Finance"_s,
                                                        u"Fund fact sheets"_s, u"Prospectus documents"_s}));
    EXPECT_EQ(limited.data_sources_attempted, QStringList{u"Not available"_s});

    // An error text that matches no known pattern is not lost: it is appended to the description.
    const auto unclear = analyzer.analyze_unavailability(u"X"_s, T::INDIAN_STOCK, u"dividend"_s, {}, u"boom"_s);
    EXPECT_TRUE(unclear.description.endsWith(u" Error details: boom"_s));
}

TEST(DataAvailability, SymbolSuggestions)
{
    EXPECT_EQ(DataAvailabilityAnalyzer::symbol_suggestions(u"xyz"_s),
              (QStringList{u"xyz.NS"_s, u"xyz.BO"_s, u"xyz.NS"_s, u"xyz.BO"_s}));
    EXPECT_EQ(DataAvailabilityAnalyzer::symbol_suggestions(u"MY_FUND_PLAN"_s),
              (QStringList{u"MY_FUND_PLAN.NS"_s, u"MY_FUND_PLAN.BO"_s, u"Try searching by AMFI scheme code (6-digit number)"_s,
                           u"Try searching by partial fund name"_s}));
    // A symbol that already has an exchange suffix gets the suffix exchanged, not a second one
    // added: ABCD.NS gives ABCD.BO, not ABCD.NS.BO.
    EXPECT_EQ(DataAvailabilityAnalyzer::symbol_suggestions(u"ABCD.NS"_s), (QStringList{u"ABCD.NS"_s, u"ABCD.BO"_s}));
}

} // namespace

/*
 * Explains to the user why a category of data is missing for a symbol, and suggests what to try.
 * analyze_unavailability runs a fixed chain of checks, from "this type never has such data" down
 * to "cause unclear", and the first that applies fills the result and returns. is_supported is the
 * table behind the first check and also supplies the list of types that do have the data. The
 * other helpers provide wording, suggestions and colours. No state is kept between calls; the
 * answer depends on the arguments alone.
 */
#include "modules/investments/market/models/data_availability.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Sets the order in which types are named in "typically available for". A type absent from this
// list is not named there even if is_supported accepts it. The vector is built once, at the first
// call.
const std::vector<SymbolType>& matrix_order()
{
    static const std::vector<SymbolType> order{
        SymbolType::INDIAN_STOCK,      SymbolType::INDIAN_MUTUAL_FUND, SymbolType::INDIAN_ETF,
        SymbolType::INTERNATIONAL_STOCK, SymbolType::INTERNATIONAL_ETF, SymbolType::INTERNATIONAL_MUTUAL_FUND,
        SymbolType::UNKNOWN};
    return order;
}

QString lower_name(const QString& value) { return title_case_name(value).toLower(); }

// The source named in the data source limitation message. Types without a case of their own, ETFs
// and international funds included, get Yahoo Finance.
QString primary_source_name(SymbolType type)
{
    if (type == SymbolType::INDIAN_MUTUAL_FUND)
        return u"AMFI Direct"_s;
    if (type == SymbolType::UNKNOWN)
        return u"Multiple sources"_s;
    return u"Yahoo Finance"_s;
}

// Collects sources for the type first, then adds those for the category. An Indian stock with
// "dividend" gets Yahoo Finance, the exchange websites, the company dividend pages and the news
// websites. International mutual funds and unknown symbols have no sources by type, and
// "real_time", "historical" and "performance" add none, so the list can be empty.
QStringList limitation_alternatives(SymbolType type, const QString& category)
{
    QStringList out;
    switch (type) {
    case SymbolType::INDIAN_MUTUAL_FUND: out << u"AMFI Direct"_s << u"Fund data client"_s << u"Yahoo Finance"_s; break;
    case SymbolType::INDIAN_STOCK:
    case SymbolType::INDIAN_ETF: out << u"Yahoo Finance"_s << u"NSE/BSE official websites"_s; break;
    case SymbolType::INTERNATIONAL_STOCK:
    case SymbolType::INTERNATIONAL_ETF: out << u"Yahoo Finance"_s << u"International financial platforms"_s; break;
    default: break;
    }
    if (category == u"financial"_s)
        out << u"Company annual reports"_s << u"SEC filings"_s << u"Company investor relations"_s;
    else if (category == u"dividend"_s)
        out << u"Company dividend history pages"_s << u"Financial news websites"_s;
    else if (category == u"fees"_s)
        out << u"Fund fact sheets"_s << u"Prospectus documents"_s;
    out.removeDuplicates();
    return out;
}

// Looks for telltale words anywhere in the error text. The text is lower-cased first, so the words
// listed must be lower case. "HTTP 429" matches by its number alone, without any wording about
// limits.
bool is_rate_limit(const QString& error)
{
    const QString text = error.toLower();
    for (const auto word : {u"429"_s, u"too many requests"_s, u"rate limit"_s, u"quota exceeded"_s, u"throttled"_s,
                            u"rate exceeded"_s, u"limit reached"_s})
        if (text.contains(word))
            return true;
    return false;
}

} // namespace

// The error case leaves the switch and shares the final return, so a value outside the enum also
// reads as "error".
QString severity_value(SeverityLevel level)
{
    switch (level) {
    case SeverityLevel::info: return u"info"_s;
    case SeverityLevel::warning: return u"warning"_s;
    case SeverityLevel::error: break;
    }
    return u"error"_s;
}

// Works like severity_value: red is the answer for errors and for any value outside the enum.
QString severity_colour(SeverityLevel level)
{
    switch (level) {
    case SeverityLevel::info: return u"#2196f3"_s;
    case SeverityLevel::warning: return u"#ff9800"_s;
    case SeverityLevel::error: break;
    }
    return u"#f44336"_s;
}

// Category keys are compared exactly, in lower case with underscores. Stocks have no "fees"; funds
// and ETFs share one set without "financial", "portfolio" and "dividend". "regulatory" is in
// neither set, so it is unsupported for every type. An unknown symbol supports only "real_time".
bool DataAvailabilityAnalyzer::is_supported(SymbolType type, const QString& category)
{
    static const QSet<QString> stock{u"real_time"_s, u"historical"_s, u"performance"_s,
                                     u"financial"_s, u"portfolio"_s,  u"dividend"_s};
    static const QSet<QString> fund{u"real_time"_s, u"historical"_s, u"performance"_s, u"fees"_s};
    switch (type) {
    case SymbolType::INDIAN_STOCK:
    case SymbolType::INTERNATIONAL_STOCK: return stock.contains(category);
    case SymbolType::UNKNOWN: return category == u"real_time"_s;
    // All mutual funds and ETFs land here, and so would a type added to the enum later without a
    // case of its own.
    default: return fund.contains(category);
    }
}

// Builds up to five hints from three independent rules, in order: exchange suffixes for a symbol
// without one, fund search tips, and both suffixes for a short symbol. "XYZFUND" gets XYZFUND.NS,
// XYZFUND.BO and the two fund tips.
QStringList DataAvailabilityAnalyzer::symbol_suggestions(const QString& symbol)
{
    QString base = symbol;
    for (const auto suffix : {u".NS"_s, u".BO"_s, u".BSE"_s, u".NSE"_s})
        base.remove(suffix);
    base = base.trimmed();
    const QString upper = symbol.toUpper();
    QStringList out;
    const bool suffixed = upper.contains(u".NS"_s) || upper.contains(u".BO"_s) || upper.contains(u".BSE"_s) ||
                          upper.contains(u".NSE"_s);
    if (!suffixed)
        out << base + u".NS"_s << base + u".BO"_s;
    // The words match anywhere in the symbol, and the break keeps the pair of tips from being
    // added once per matching word.
    for (const auto word : {u"FUND"_s, u"MF"_s, u"MUTUAL"_s, u"HDFC"_s, u"ICICI"_s, u"SBI"_s, u"AXIS"_s})
        if (upper.contains(word)) {
            out << u"Try searching by AMFI scheme code (6-digit number)"_s << u"Try searching by partial fund name"_s;
            break;
        }
    // This rule ignores whether a suffix was given, so "ABC.NS" is offered both ABC.NS and ABC.BO.
    // The empty test is needed because all_of is true for an empty text. A digit in the base rules
    // it out.
    if (!base.isEmpty() && base.size() <= 5 && std::all_of(base.begin(), base.end(), [](QChar c) { return c.isLetter(); }))
        out << base + u".NS"_s << base + u".BO"_s;
    // "FUND" meets all three rules and collects six entries, of which the last is cut.
    return out.mid(0, 5);
}

// The order of the checks decides the answer when several apply, so moving one changes what users
// are told. Each branch sets only the fields it has something to say about; the others keep their
// defaults. sources_attempted is passed on for rate limits, source limitations and the unclear
// case, and last_successful_fetch only for network trouble.
UnavailabilityInfo DataAvailabilityAnalyzer::analyze_unavailability(const QString& symbol, SymbolType type,
                                                                    const QString& category,
                                                                    const QStringList& sources_attempted,
                                                                    const std::optional<QString>& last_error,
                                                                    const std::optional<QString>& last_successful_fetch,
                                                                    bool network_available) const
{
    const QString type_name = lower_name(symbol_type_value(type));
    const QString category_name = title_case_name(category);
    const QString category_lower = category_name.toLower();
    UnavailabilityInfo info;

    // Comes first because it depends on type and category alone: no retry, network or other source
    // would change it. That is also why its severity is info and why it sets no retry suggestion.
    if (!is_supported(type, category)) {
        info.reason = UnavailabilityReason::symbol_type_incompatible;
        info.severity = SeverityLevel::info;
        info.icon = u"ℹ️"_s;
        info.title = category_name + u" Not Applicable"_s;
        // The "s" after %1 makes a plural of the type name. The final else serves unknown symbols
        // asked for "historical" or "performance", and category keys that have no wording of their
        // own.
        if (category == u"financial"_s)
            info.description = u"Financial data (revenue, profit, debt ratios) is not applicable for %1s - only available for individual stocks"_s.arg(type_name);
        else if (category == u"portfolio"_s)
            info.description = u"Portfolio composition data is not applicable for %1s - only available for individual stocks"_s.arg(type_name);
        else if (category == u"dividend"_s)
            info.description = u"Dividend data is not applicable for %1s - mutual funds typically reinvest dividends automatically"_s.arg(type_name);
        else if (category == u"regulatory"_s)
            info.description = u"Regulatory filing data is not available for %1s in our current data sources"_s.arg(type_name);
        else if (category == u"fees"_s)
            info.description = u"Fee and expense ratio data is not applicable for %1s - only available for mutual funds and ETFs"_s.arg(type_name);
        else
            info.description = u"%1 data is not supported for %2s"_s.arg(category_name, type_name);
        info.actionable_guidance = {u"This is expected behavior for %1s"_s.arg(type_name),
                                    u"Consider looking at other available data categories"_s,
                                    u"For financial analysis, try individual stock symbols instead"_s};
        QStringList supporting;
        for (const SymbolType t : matrix_order())
            if (is_supported(t, category))
                supporting << title_case_name(symbol_type_value(t));
        // "regulatory" is supported by no type, so the list stays empty and the sentence is left
        // out. For "fees" it names the two Indian and the two international fund and ETF types.
        if (!supporting.isEmpty())
            info.expected_availability = u"This data type is typically available for: "_s + supporting.join(u", "_s);
        return info;
    }
    // Ranks above the checks on last_error and the sources, so a user who is offline is told about
    // the connection and not about an earlier rate limit.
    if (!network_available) {
        info.reason = UnavailabilityReason::network_issue;
        info.severity = SeverityLevel::warning;
        info.icon = u"⚠️"_s;
        info.title = u"Network Connectivity Issue"_s;
        info.description = u"Unable to fetch data due to network connectivity issues. The application cannot reach the data sources."_s;
        info.actionable_guidance = {u"Check your internet connection"_s, u"Try refreshing the data in a few moments"_s,
                                    u"Check if firewall is blocking the application"_s,
                                    u"Consider using a VPN if corporate firewall is restrictive"_s};
        info.alternative_sources = {u"Cached data (if available)"_s};
        info.retry_suggestion = u"Click 'Refresh Data' to retry fetching when network is restored"_s;
        info.expected_availability = u"Data should be available when network connectivity is restored"_s;
        info.last_successful_fetch = last_successful_fetch;
        return info;
    }
    // last_error may be absent, so it is tested before it is read. This check stands before the
    // one for unknown symbols: an unrecognised symbol that met a "429" is told to wait, not to
    // change its format.
    if (last_error && is_rate_limit(*last_error)) {
        info.reason = UnavailabilityReason::rate_limiting;
        info.severity = SeverityLevel::warning;
        info.icon = u"🚦"_s;
        info.title = u"Data Source Rate Limited"_s;
        info.description = u"Data source temporarily unavailable due to rate limiting. Too many requests have been made in a short period."_s;
        info.actionable_guidance = {u"Wait a few minutes before trying again"_s,
                                    u"Rate limits typically reset within 1-5 minutes"_s,
                                    u"Avoid rapid successive refresh attempts"_s};
        info.alternative_sources = {u"Cached data (if available)"_s};
        info.retry_suggestion = u"Wait 2-3 minutes, then click 'Refresh Data' to retry"_s;
        info.expected_availability = u"Data should be available after rate limit period expires"_s;
        info.data_sources_attempted = sources_attempted;
        return info;
    }
    // Reached only for "real_time", since the first check has already answered every other
    // category of an unknown symbol. It is the one branch that fills symbol_suggestions.
    if (type == SymbolType::UNKNOWN) {
        info.reason = UnavailabilityReason::symbol_recognition_issue;
        info.severity = SeverityLevel::error;
        info.icon = u"❌"_s;
        info.title = u"Symbol Not Recognized"_s;
        info.description = u"The symbol '%1' format is not recognized by any of our data sources. This might be due to incorrect symbol format or unsupported symbol type."_s.arg(symbol);
        info.actionable_guidance = {u"Verify the symbol format is correct"_s,
                                    u"Try alternative symbol formats (see suggestions below)"_s,
                                    u"For Indian stocks, ensure .NS or .BO suffix is included"_s,
                                    u"For mutual funds, try using AMFI scheme code instead"_s};
        info.alternative_sources = {u"AMFI Direct (for Indian mutual funds)"_s,
                                    u"Yahoo Finance (for stocks with proper suffixes)"_s,
                                    u"Manual search by fund/company name"_s};
        info.retry_suggestion = u"Try one of the suggested symbol formats below"_s;
        info.expected_availability = u"Data should be available with correct symbol format"_s;
        info.symbol_suggestions = symbol_suggestions(symbol);
        return info;
    }
    // True when each entry is one of the three status words, spelled exactly so. One entry of
    // another kind, such as a source name, makes it false. The empty test is needed because all_of
    // is true for an empty list, and nothing attempted is not the same as everything failed.
    const bool all_failed =
        !sources_attempted.isEmpty() && std::all_of(sources_attempted.begin(), sources_attempted.end(), [](const QString& s) {
            return s == u"Failed"_s || s == u"Error"_s || s == u"Not available"_s;
        });
    if (all_failed) {
        const QString primary = primary_source_name(type);
        info.reason = UnavailabilityReason::data_source_limitation;
        info.severity = SeverityLevel::warning;
        info.icon = u"📊"_s;
        info.title = category_name + u" Not Available from Data Sources"_s;
        // All three values go to one arg call, so a percent sign inside one of them is not
        // expanded again.
        info.description = u"%1 does not provide %2 data for this %3 symbol. This data category may not be available from our current data sources."_s.arg(primary, category_lower, type_name);
        info.actionable_guidance = {u"Try alternative data sources if available"_s,
                                    u"Check if symbol format is correct for %1"_s.arg(primary),
                                    u"Some data may only be available for premium symbols"_s,
                                    u"Consider checking the company's official website"_s};
        info.alternative_sources = limitation_alternatives(type, category);
        info.retry_suggestion = u"Try 'Refresh Data' in case of temporary data source issues"_s;
        info.expected_availability = u"This data type may be limited for %1s"_s.arg(type_name);
        info.data_sources_attempted = sources_attempted;
        return info;
    }
    // Applies to international stocks and ETFs for which an Indian source was asked. contains
    // compares whole entries, so the names must be spelled exactly as here. International mutual
    // funds are not covered and go on to the unclear case.
    if ((type == SymbolType::INTERNATIONAL_STOCK || type == SymbolType::INTERNATIONAL_ETF) &&
        (sources_attempted.contains(u"AMFI Direct"_s) || sources_attempted.contains(u"fund_data_client"_s))) {
        info.reason = UnavailabilityReason::regional_restriction;
        info.severity = SeverityLevel::warning;
        info.icon = u"🌍"_s;
        info.title = u"Regional Data Restriction"_s;
        info.description = u"This %1 symbol may not be supported by Indian data sources due to regional restrictions or limited international coverage."_s.arg(type_name);
        info.actionable_guidance = {u"International symbols have limited support in Indian data sources"_s,
                                    u"Try using Yahoo Finance format for international symbols"_s,
                                    u"Consider using international financial platforms"_s,
                                    u"Verify the symbol is actively traded"_s};
        info.alternative_sources = {u"Yahoo Finance (for international symbols)"_s,
                                    u"International financial data providers"_s,
                                    u"Company's official investor relations page"_s};
        info.retry_suggestion = u"Try with proper international symbol format"_s;
        info.expected_availability = u"Limited availability for international symbols in Indian data sources"_s;
        return info;
    }
    // What remains when no check applied, for example an Indian stock with the network up, no rate
    // limit error and a list of sources that is empty or not made up of failure words alone.
    info.reason = UnavailabilityReason::unknown;
    info.severity = SeverityLevel::error;
    info.icon = u"❓"_s;
    info.title = category_name + u" Data Unavailable"_s;
    info.description = u"Unable to fetch %1 data for this symbol. The specific cause is unclear."_s.arg(category_lower);
    // The only place where the text of last_error reaches the user; the rate limit check merely
    // searches it.
    if (last_error)
        info.description += u" Error details: "_s + *last_error;
    info.actionable_guidance = {u"Try refreshing the data"_s, u"Check if the symbol is correct"_s,
                                u"Verify the symbol is actively traded"_s, u"Try again in a few minutes"_s};
    info.alternative_sources = {u"Manual search on financial websites"_s, u"Company's official website"_s,
                                u"Alternative financial data platforms"_s};
    info.retry_suggestion = u"Click 'Refresh Data' to retry fetching"_s;
    info.expected_availability = u"Data availability depends on symbol and data source support"_s;
    info.data_sources_attempted = sources_attempted;
    return info;
}

} // namespace kestrova::investments

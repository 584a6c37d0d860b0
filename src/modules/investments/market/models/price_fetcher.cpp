/*
 * Finds the current price of a holding and gathers the descriptive market data shown for it. A
 * price request tries the short-lived cache, then a Yahoo quote, then the AMFI NAV under a known
 * scheme name, and last under guessed scheme names; a hit is cached and a guessed name that
 * matched is kept. The _get_* methods take another path: they ask Yahoo for the analysis symbol,
 * which for some funds is a market proxy, and return a map whose "available" entry tells success
 * from failure. One mutex guards the cache and the learned names, and a second one spaces the
 * requests of the price routes.
 */
#include "modules/investments/market/models/price_fetcher.h"

#include "core/http/http_client.h"
#include "modules/investments/common/models/portfolio_values.h"

#include <QLoggingCategory>
#include <QThread>
#include <QVariantList>

#include <chrono>

Q_LOGGING_CATEGORY(lcPriceFetcher, "src.modules.investments.models.price_fetcher.PriceFetcher")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Five minutes in microseconds (300,000,000), used both for single prices and for the downloaded
// scheme list.
constexpr qint64 kCacheUsec = 5LL * 60 * 1000000;

// Maps known ids to Yahoo tickers. Entries that map to themselves matter too: without the one for
// AAPL, _normalize_symbol() would take it for an Indian ticker and return AAPL.NS. Several fund
// ids map to a different security that merely stands in for them in analysis.
const QHash<QString, QString>& symbol_mappings()
{
    static const QHash<QString, QString> table{
        {u"HDFCBANK"_s, u"HDFCBANK.NS"_s},
        {u"HINDUNILVR"_s, u"HINDUNILVR.NS"_s},
        {u"RELIANCE"_s, u"RELIANCE.NS"_s},
        {u"TCS"_s, u"TCS.NS"_s},
        {u"INFY"_s, u"INFY.NS"_s},
        {u"ICICIBANK"_s, u"ICICIBANK.NS"_s},
        {u"SBIN"_s, u"SBIN.NS"_s},
        {u"BHARTIARTL"_s, u"BHARTIARTL.NS"_s},
        {u"ITC"_s, u"ITC.NS"_s},
        {u"KOTAKBANK"_s, u"KOTAKBANK.NS"_s},
        {u"GOLDBEES"_s, u"GOLDBEES.NS"_s},
        {u"NIFTYBEES"_s, u"NIFTYBEES.NS"_s},
        {u"JUNIORBEES"_s, u"JUNIORBEES.NS"_s},
        {u"GOLDBEES.NS"_s, u"GOLDBEES.NS"_s},
        {u"HDFCBANK.NS"_s, u"HDFCBANK.NS"_s},
        {u"AXIS_ELSS_TAX_SAVER"_s, u"0P0000XVU7.BO"_s},
        {u"0P0000XVU8.BO"_s, u"0P0000XVU8.BO"_s},
        {u"NAVI_NIFTY_50_INDEX"_s, u"NIFTYBEES.NS"_s},
        {u"UTIAMC.NS"_s, u"UTIAMC.NS"_s},
        {u"KOTAK_CORP_BOND_FUND"_s, u"KOTAKBANK.NS"_s},
        {u"KOTAK_FLEX_CAP_FUND"_s, u"KOTAKBANK.NS"_s},
        {u"MOTILAL_NASDAQ_100_FOF"_s, u"NIFTYBEES.NS"_s},
        {u"MOTILAL_SP_500_FOF"_s, u"NIFTYBEES.NS"_s},
        {u"EDEL_BANK_PSU_BENFIT"_s, u"SBIN.NS"_s},
        {u"NAVI_NIFT_MDCP_150IND"_s, u"JUNIORBEES.NS"_s},
        {u"AAPL"_s, u"AAPL"_s},
        {u"GOOGL"_s, u"GOOGL"_s},
        {u"MSFT"_s, u"MSFT"_s},
        {u"TSLA"_s, u"TSLA"_s},
        {u"HINDUNILVR.NS"_s, u"HINDUNILVR.NS"_s},
    };
    return table;
}

} // namespace

const QHash<QString, QString>& price_symbol_table() { return symbol_mappings(); }

namespace {

// Seeds the id-to-scheme table of PriceFetcher. The constructor also takes these keys as the ids
// priced by NAV, so adding a row here turns the Yahoo quote off for that id. The text has to occur
// within the scheme name of the NAV file, ignoring case, for get_nav_from_fund_client() to find
// it.
QHash<QString, QString> initial_fund_names()
{
    return {
        {u"EDEL_BANK_PSU_BENFIT"_s, u"Edelweiss Banking and PSU Debt Fund - Direct Plan - Growth Option"_s},
        {u"KOTAK_CORP_BOND_FUND"_s, u"Kotak Corporate Bond Fund- Direct Plan- Growth Option"_s},
        {u"KOTAK_FLEX_CAP_FUND"_s, u"Kotak Flexicap Fund - Growth - Direct"_s},
        {u"MOTILAL_NASDAQ_100_FOF"_s, u"Motilal Oswal Nasdaq 100 Fund of Fund- Direct Plan Growth"_s},
        {u"MOTILAL_SP_500_FOF"_s, u"Motilal Oswal S&P 500 Index Fund - Direct Plan Growth"_s},
        {u"NAVI_NIFT_MDCP_150IND"_s, u"Navi Nifty Midcap 150 Index Fund Direct Plan- Growth"_s},
    };
}

// Kept as an ordered list because the keys are matched as parts of a symbol and the first match
// wins; a key contained in a longer one would have to come after it.
const std::vector<std::pair<QString, QStringList>>& base_names()
{
    static const std::vector<std::pair<QString, QStringList>> table{
        {u"AXIS_BLUE_FUND"_s, {u"Axis Bluechip Fund"_s, u"Axis Blue Chip Fund"_s, u"Axis Bluechip"_s}},
        {u"AXIS_ELSS"_s, {u"Axis Long Term Equity Fund"_s, u"Axis ELSS Fund"_s}},
        {u"KOTAK_FLEX_CAP"_s, {u"Kotak Flexicap Fund"_s, u"Kotak Flexi Cap Fund"_s}},
        {u"KOTAK_CORP_BOND"_s, {u"Kotak Corporate Bond Fund"_s}},
        {u"MOTILAL_NASDAQ"_s, {u"Motilal Oswal Nasdaq 100 Fund"_s, u"Motilal Oswal NASDAQ 100 FOF"_s}},
        {u"MOTILAL_SP_500"_s, {u"Motilal Oswal S&P 500 Index Fund"_s, u"Motilal Oswal S&P 500 FOF"_s}},
        {u"NAVI_NIFTY_50"_s, {u"Navi Nifty 50 Index Fund"_s}},
        {u"NAVI_NIFT_MDCP"_s, {u"Navi Nifty Midcap 150 Index Fund"_s, u"Navi Midcap 150 Index Fund"_s}},
        {u"EDEL_BANK_PSU"_s, {u"Edelweiss Banking and PSU Debt Fund"_s}},
    };
    return table;
}

// A steady clock, so that a change of the system time cannot stretch or cancel the pause between
// requests.
qint64 monotonic_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The key tells the two kinds of refusal apart: "error" when the lookup went wrong, "reason" when
// the data does not apply to this kind of security.
QVariantMap failed(const QString& key, const QString& text)
{
    return {{u"available"_s, false}, {key, text}};
}

// Folds a missing field and a null one into the same invalid QVariant, so callers need only
// isValid().
QVariant field_of(const QVariantMap& record, const char* name)
{
    const QVariant v = record.value(QLatin1StringView(name));
    return v.isValid() && !v.isNull() ? v : QVariant();
}

// The first of the named fields that is present (and, when asked, not zero).
std::optional<double> first_price(const QVariantMap& record, std::initializer_list<const char*> names, bool skip_zero)
{
    for (const char* name : names) {
        const QVariant v = field_of(record, name);
        if (!v.isValid())
            continue;
        // Text that does not read as a number is passed over like a missing field. With skip_zero,
        // a regularMarketPrice of 0 followed by a previousClose of 101.5 gives 101.5; without it
        // the result is 0.
        bool ok = false;
        const double value = v.toDouble(&ok);
        if (ok && (!skip_zero || value != 0))
            return value;
    }
    return std::nullopt;
}

// Copies fields under new names, given as pairs of output key and source key. A field the record
// lacks still gets its key, with an invalid value, so the shape of the result does not depend on
// the reply.
QVariantMap pick(const QVariantMap& record, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    QVariantMap out{{u"available"_s, true}};
    for (const auto& [key, source] : fields)
        out.insert(QLatin1StringView(key), field_of(record, source));
    return out;
}

QString iso_now()
{
    return QString::fromLatin1(stamp_cell(clock::now()));
}

} // namespace

std::optional<std::vector<NavFileEntry>> download_nav_file(const MarketServiceSettings& settings, QString* error)
{
    HttpRequest request;
    request.url = settings.amfi_url;
    // The file path is appended to the configured one, so a base address with a prefix keeps it:
    // /mirror becomes /mirror/spages/NAVAll.txt.
    request.url.setPath(settings.amfi_url.path() + u"/spages/NAVAll.txt"_s);
    request.timeout_ms = settings.timeout_ms;
    const auto reply = HttpClient::send(request);
    // No reply at all and a reply with a failure status are reported separately, because only the
    // second has a status and a body to describe.
    if (!reply.has_reply()) {
        *error = reply.error;
        return std::nullopt;
    }
    if (!reply.is_success()) {
        *error = http_failure_text(reply.status, reply.body);
        return std::nullopt;
    }
    return parse_nav_file(reply.body);
}

FundDataClient::FundDataClient(const MarketServiceSettings& settings) : settings_(settings) {}

// Returns the scheme list, downloading it when the kept copy is older than five minutes. An empty
// result with error set means the download failed.
std::vector<NavFileEntry> FundDataClient::schemes(QString* error, const std::function<void()>& before_download)
{
    // Held during the download as well: threads that arrive meanwhile wait and then use the fresh
    // list instead of fetching the file again. before_download therefore runs under this lock and
    // must not call back into this object.
    QMutexLocker lock(&mutex_);
    const qint64 now = clock::epoch_usec();
    if (have_ && now - fetched_at_usec_ < kCacheUsec)
        return entries_;
    if (before_download)
        before_download();
    auto fresh = download_nav_file(settings_, error);
    // A failed download leaves the old entries and their time untouched, so they are not returned
    // as current and the next call tries again.
    if (!fresh)
        return {};
    entries_ = std::move(*fresh);
    // The age counts from before the download began, so a slow transfer shortens the time the list
    // is reused.
    fetched_at_usec_ = now;
    have_ = true;
    return entries_;
}

PriceFetcher::PriceFetcher(const MarketServiceSettings& settings)
    : settings_(settings), yahoo_(settings), funds_(settings), fund_names_(initial_fund_names())
{
    // These ids map to another security in the symbol table; their price is their NAV.
    for (auto it = fund_names_.cbegin(); it != fund_names_.cend(); ++it)
        priced_by_nav_.insert(it.key());
    // This id has no fixed scheme name, yet its table entry is the ticker NIFTYBEES.NS. Listing it
    // here skips that quote, and name_variant_route() finds the fund through the NAVI_NIFTY_50
    // base name.
    priced_by_nav_.insert(u"NAVI_NIFTY_50_INDEX"_s);
}

// Turns a user's symbol into a Yahoo ticker: exchange prefixes and blanks go first, so that the
// table lookup sees the bare id, then come symbols with a suffix, then the guess for bare tickers.
// NSE:WIPRO becomes WIPRO and finally WIPRO.NS. An empty result means there is nothing to ask for.
QString PriceFetcher::_normalize_symbol(const QString& symbol) const
{
    if (symbol.isEmpty()) {
        qCWarning(lcPriceFetcher).noquote() << u"Empty symbol provided for normalisation"_s;
        return {};
    }
    QString s = symbol;
    s.remove(u"NSE:"_s).remove(u"BSE:"_s);
    s = s.trimmed();
    if (const auto it = symbol_mappings().constFind(s); it != symbol_mappings().cend())
        return it.value();
    // A dot is taken as an exchange suffix already present, so nothing is added.
    if (s.contains(u'.'))
        return s;
    bool letter = false, lower = false;
    for (const QChar c : s) {
        letter = letter || c.isLetter();
        lower = lower || c.isLower();
    }
    // Only short ids with letters and no lower case are taken for NSE tickers. 500325 has no
    // letter and AXIS_BLUE_FUND has 14 characters, so both stay as they are.
    if (letter && !lower && s.size() <= 12)
        return s + u".NS"_s;
    return s;
}

// Gives the ticker used by the descriptive getters. For a fund id this can be a proxy:
// KOTAK_CORP_BOND_FUND yields KOTAKBANK.NS, which serves for analysis and not as the price of the
// fund.
QString PriceFetcher::_get_analysis_symbol(const QString& symbol) const
{
    if (const auto it = symbol_mappings().constFind(symbol); it != symbol_mappings().cend())
        return it.value();
    return _normalize_symbol(symbol);
}

QString PriceFetcher::fund_scheme_name(const QString& symbol) const
{
    // The lock is needed because name_variant_route() may add names while other threads read. An
    // unknown symbol gives an empty string.
    QMutexLocker lock(&mutex_);
    return fund_names_.value(symbol);
}

// Lists scheme names to try for an id without a known one. Each base name yields seven variants,
// so AXIS_BLUE_FUND with its three names gives 21; a symbol that contains no base key gives an
// empty list.
QStringList PriceFetcher::_generate_scheme_name_variations(const QString& symbol) const
{
    for (const auto& [base, names] : base_names()) {
        if (!symbol.contains(base))
            continue;
        QStringList variants;
        // The order sets the preference, direct plans before regular ones and the bare name last.
        // Since a scheme matches when it merely contains the text, the bare name placed first
        // would accept whichever plan the file lists first.
        for (const QString& name : names)
            variants << name + u" - Direct Plan - Growth Option"_s << name + u" - Direct Plan - Growth"_s
                     << name + u" - Regular Plan - Growth Option"_s << name + u" - Regular Plan - Growth"_s
                     << name + u" - Growth Option"_s << name + u" - Growth"_s << name;
        return variants;
    }
    return {};
}

void PriceFetcher::space_request()
{
    // The lock is kept while sleeping, so that concurrent callers queue up and each gets its own
    // gap instead of all waking together.
    QMutexLocker lock(&spacing_mutex_);
    // With a spacing of 100 ms, a last request at 5000 and the time now 5040, the wait is 60 ms. A
    // last time of 0 means no request was made yet, so the first one goes out at once.
    const qint64 wait = last_request_ms_ + settings_.request_spacing_ms - monotonic_ms();
    if (last_request_ms_ > 0 && wait > 0)
        QThread::msleep(ulong(wait));
    // Read again after the sleep, so the next gap is measured from the moment this request is
    // released.
    last_request_ms_ = monotonic_ms();
}

// Stores the price with its expiry time rather than its fetch time. Only found prices come here; a
// failed lookup is tried afresh on the next call.
void PriceFetcher::remember(const QString& symbol, double price)
{
    QMutexLocker lock(&mutex_);
    cache_.insert(symbol, {price, clock::epoch_usec() + kCacheUsec});
}

// Tries the sources from cheapest to most speculative and stops at the first price. An empty
// result means that every route open to this symbol failed, which is then logged.
std::optional<double> PriceFetcher::get_current_price(const QString& symbol)
{
    if (symbol.isEmpty())
        return std::nullopt;
    QString scheme;
    {
        // Held only for the cache and name lookups. The routes below use the network and call
        // remember(), which takes this same non-recursive mutex, so keeping it would deadlock.
        QMutexLocker lock(&mutex_);
        if (const auto it = cache_.constFind(symbol); it != cache_.cend() && it->second > clock::epoch_usec())
            return it->first;
        scheme = fund_names_.value(symbol);
    }
    // Ids in this set go straight to their NAV, because a quote would return the price of the
    // proxy security. The set is filled in the constructor and not changed here, so it is read
    // without the lock.
    if (!priced_by_nav_.contains(symbol))
        if (const auto price = quote_route(symbol)) {
            remember(symbol, *price);
            return price;
        }
    if (!scheme.isEmpty()) {
        // The fund client comes first because it can answer from its kept list; the direct route
        // downloads the file each time.
        auto nav = fund_data_available_ ? get_nav_from_fund_client(scheme) : std::nullopt;
        if (!nav)
            nav = get_mf_nav_from_direct_api(scheme);
        if (nav) {
            remember(symbol, *nav);
            return nav;
        }
    }
    // This route caches its own hit, so there is no remember() here.
    if (const auto nav = name_variant_route(symbol))
        return nav;
    log_failure(symbol);
    return std::nullopt;
}

// Asks Yahoo for the price of the normalized ticker, after waiting for its turn. Errors are logged
// and become an empty result, which lets get_current_price() go on to the NAV routes.
std::optional<double> PriceFetcher::quote_route(const QString& symbol)
{
    const QString normalized = _normalize_symbol(symbol);
    if (normalized.isEmpty())
        return std::nullopt;
    space_request();
    QString error;
    const QVariantMap record = yahoo_.quote(normalized, false, &error);
    if (!error.isEmpty()) {
        qCWarning(lcPriceFetcher).noquote() << u"Quote for %1 (%2) failed: %3"_s.arg(symbol, normalized, error);
        return std::nullopt;
    }
    // Zero is accepted here as a price, unlike in _get_real_time_data(), which passes zeros over.
    if (auto price = first_price(record, {"regularMarketPrice", "currentPrice", "previousClose", "open"}, false))
        return price;
    return first_price(record, {"lastClose"}, false);
}

// Tries the guessed scheme names in order and keeps the first that yields a NAV. Once the cached
// price expires, get_current_price() finds the learned name and no longer has to guess.
std::optional<double> PriceFetcher::name_variant_route(const QString& symbol)
{
    if (!fund_data_available_)
        return std::nullopt;
    for (const QString& variant : _generate_scheme_name_variations(symbol))
        if (const auto nav = get_nav_from_fund_client(variant)) {
            // Has to come before the lock on the next line, because remember() locks the same
            // mutex itself.
            remember(symbol, *nav);
            QMutexLocker lock(&mutex_);
            fund_names_.insert(symbol, variant);
            qCInfo(lcPriceFetcher).noquote() << u"Matched %1 to the scheme \"%2\""_s.arg(symbol, variant);
            return nav;
        }
    return std::nullopt;
}

std::optional<double> PriceFetcher::get_nav_from_fund_client(const QString& scheme_name)
{
    QString error;
    // The request spacing is passed as a callback so that the pause is paid only when the list is
    // really downloaded, not when the kept copy is used.
    const auto schemes = funds_.schemes(&error, [this] { space_request(); });
    if (schemes.empty()) {
        // An empty list without an error text is not logged; the caller simply moves on to its
        // next route.
        if (!error.isEmpty())
            qCWarning(lcPriceFetcher).noquote() << u"Mutual fund scheme list unavailable: "_s + error;
        return std::nullopt;
    }
    // The first matching scheme that has a NAV today ("N.A." lines are passed over).
    for (const auto& scheme : schemes)
        if (!scheme.scheme_name.isEmpty() && scheme.scheme_name.contains(scheme_name, Qt::CaseInsensitive))
            if (const auto nav = scheme.nav())
                return nav;
    return std::nullopt;
}

// Second NAV route for a known scheme name. It fetches the file anew, past the list kept by the
// fund client, and leaves the choice of the scheme to find_nav() instead of the containment test
// used above.
std::optional<double> PriceFetcher::get_mf_nav_from_direct_api(const QString& scheme_name)
{
    space_request();
    QString error;
    const auto entries = download_nav_file(settings_, &error);
    if (!entries) {
        qCWarning(lcPriceFetcher).noquote() << u"AMFI NAV file unavailable: "_s + error;
        return std::nullopt;
    }
    const auto nav = find_nav(*entries, scheme_name);
    if (!nav)
        qCWarning(lcPriceFetcher).noquote() << u"No NAV found in the AMFI file for "_s + scheme_name;
    return nav;
}

// Explains a failed price lookup in the log and changes nothing. Symbols in the mapping table are
// logged as critical, with a note on whether a NAV or a quote was expected; the rest get a warning
// with a hint.
void PriceFetcher::log_failure(const QString& symbol) const
{
    const QString normalized = _normalize_symbol(symbol);
    // The lookup uses the symbol as given, so NSE:TCS takes the second path although its
    // normalized form is a mapped ticker.
    if (const auto it = symbol_mappings().constFind(symbol); it != symbol_mappings().cend()) {
        const QString note = priced_by_nav_.contains(symbol)
                                 ? u"NAV comes from AMFI; %1 is only a market proxy for analysis"_s.arg(it.value())
                                 : u"Yahoo Finance returned no data for %1"_s.arg(it.value());
        qCCritical(lcPriceFetcher).noquote()
            << u"❌ Symbol lookup failed for %1 (mapped to %2): %3"_s.arg(symbol, it.value(), note);
        return;
    }
    QString hint = u"verify the symbol on Yahoo Finance"_s;
    // The suffix is tested first, so the underscore hint is left for ids that were not turned into
    // a ticker, such as AXIS_BLUE_FUND.
    if (normalized.endsWith(u".NS"_s))
        hint = u"verify the NSE ticker"_s;
    else if (symbol.contains(u'_'))
        hint = u"a custom identifier; it could be added to the fund-name table"_s;
    qCWarning(lcPriceFetcher).noquote() << u"⚠️  No data found for %1 (tried %2): %3"_s.arg(symbol, normalized, hint);
}

// Checks only that the Yahoo home page answers, using the separate probe timeout and no request
// spacing.
bool PriceFetcher::probe_connection(QString* error) const
{
    HttpRequest request;
    request.url = settings_.yahoo_home_url;
    request.timeout_ms = settings_.probe_timeout_ms;
    const auto reply = HttpClient::send(request);
    if (!reply.has_reply()) {
        *error = reply.error;
        return false;
    }
    // Any status below 400 counts as reachable, since the content of the page does not matter
    // here.
    if (reply.status >= 400) {
        *error = http_failure_text(reply.status, reply.body);
        return false;
    }
    return true;
}

// ---- market-data getters ----

QVariantMap PriceFetcher::quote_or_error(const QString& symbol, const QString& proxy_note, QVariantMap* failure)
{
    QString error;
    // Uses the analysis symbol, so a fund id may be answered with the data of its proxy.
    QVariantMap record = yahoo_.quote(_get_analysis_symbol(symbol), true, &error);
    if (!error.isEmpty()) {
        qCWarning(lcPriceFetcher).noquote() << u"Market data for %1 failed: %2"_s.arg(symbol, error);
        *failure = failed(u"error"_s, error + proxy_note);
    }
    return record;
}

// Shared first step of most getters: fetches the quote and checks that the kind of security fits.
// On false, result holds the finished failure map and the caller returns it unchanged; on true,
// result is still empty and record is filled.
bool PriceFetcher::getter_quote(const QString& symbol, const QStringList& types, const QString& reason,
                                QVariantMap* record, QVariantMap* result)
{
    if (symbol.isEmpty()) {
        *result = failed(u"error"_s, u"Empty or None symbol provided"_s);
        return false;
    }
    *record = quote_or_error(symbol, {}, result);
    // A non-empty result is the sign of failure, so callers have to pass in an empty map.
    if (!result->isEmpty())
        return false;
    // An empty type list accepts any security. With a list given, a record without quoteType reads
    // as an empty string and is refused.
    if (!types.isEmpty() && !types.contains(record->value(u"quoteType"_s).toString())) {
        *result = failed(u"reason"_s, reason);
        return false;
    }
    return true;
}

QVariantMap PriceFetcher::_get_real_time_data(const QString& symbol)
{
    if (symbol.isEmpty())
        return failed(u"error"_s, u"Empty or None symbol provided"_s);
    const QString analysis = _get_analysis_symbol(symbol);
    // The note is added only for funds whose ticker differs from their id, so that an error
    // message shows which security was really asked about.
    const QString note = !fund_scheme_name(symbol).isEmpty() && analysis != symbol
                             ? u" (using %1 as market proxy for analysis)"_s.arg(analysis)
                             : QString();
    QString error;
    const QVariantMap q = yahoo_.quote(analysis, true, &error);
    if (!error.isEmpty())
        return failed(u"error"_s, u"Ticker info error: "_s + error + note);
    // A reply can come back without an error and still hold nothing, so this gets its own message.
    if (q.isEmpty())
        return failed(u"error"_s, u"No ticker info available"_s + note);
    // Zeros are skipped, so the search goes on to the next field; bid and ask serve only when no
    // traded price, NAV or previous close is found.
    const auto price =
        first_price(q, {"regularMarketPrice", "currentPrice", "navPrice", "previousClose", "bid", "ask"}, true);
    if (!price)
        return failed(u"error"_s, u"No price data in ticker info"_s + note);
    // Takes the plain field when present and the regularMarket one otherwise. A zero counts as
    // present here.
    auto either = [&](const char* a, const char* b) {
        const QVariant v = field_of(q, a);
        return v.isValid() ? v : field_of(q, b);
    };
    // A security without a NAV reports its price as the NAV, so the "nav" entry is filled in every
    // successful result.
    const QVariant nav = field_of(q, "navPrice");
    return {{u"available"_s, true},
            {u"current_price"_s, *price},
            {u"nav"_s, nav.isValid() ? nav : QVariant(*price)},
            {u"previous_close"_s, field_of(q, "previousClose")},
            {u"open"_s, either("open", "regularMarketOpen")},
            {u"day_high"_s, either("dayHigh", "regularMarketDayHigh")},
            {u"day_low"_s, either("dayLow", "regularMarketDayLow")},
            {u"volume"_s, either("volume", "regularMarketVolume")},
            {u"market_cap"_s, field_of(q, "marketCap")},
            {u"currency"_s, field_of(q, "currency").isValid() ? field_of(q, "currency") : QVariant(u"INR"_s)},
            {u"symbol_used"_s, analysis},
            {u"last_updated"_s, iso_now()}};
}

// Returns the daily prices of a period, each with its change from the day before. An empty history
// counts as an error, not as an empty success.
QVariantMap PriceFetcher::_get_historical_data(const QString& symbol, const QString& period)
{
    if (symbol.isEmpty())
        return failed(u"error"_s, u"Empty or None symbol provided"_s);
    QString error;
    const auto days = yahoo_.history(_get_analysis_symbol(symbol), period, &error);
    if (!error.isEmpty())
        return failed(u"error"_s, error);
    if (days.empty())
        return failed(u"error"_s, u"No historical data found"_s);
    QVariantList data;
    double previous = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const auto& d = days[i];
        // The first day has no predecessor and gets 0. For closes of 100 and then 105, the second
        // day gets a change of 5 and a percentage of 5.
        const double change = i == 0 ? 0.0 : d.close - previous;
        // The test for a previous close of 0 avoids a division by zero and reports 0 percent
        // instead.
        const double percent = i == 0 || previous == 0 ? 0.0 : change / previous * 100;
        data.append(QVariantMap{{u"date"_s, d.date.toString(u"yyyy-MM-dd"_s)}, {u"open"_s, d.open}, {u"high"_s, d.high},
                                {u"low"_s, d.low}, {u"close"_s, d.close}, {u"volume"_s, d.volume},
                                {u"change"_s, change}, {u"change_percent"_s, percent}});
        previous = d.close;
    }
    return {{u"available"_s, true}, {u"data"_s, data}, {u"period"_s, period}, {u"total_records"_s, data.size()}};
}

QVariantMap PriceFetcher::_get_performance_data(const QString& symbol)
{
    QVariantMap q, result;
    // No types are listed, so these ratios are returned for any kind of security, with invalid
    // values where Yahoo has none.
    if (!getter_quote(symbol, {}, {}, &q, &result))
        return result;
    return pick(q, {{"beta", "beta"}, {"trailing_pe", "trailingPE"}, {"forward_pe", "forwardPE"},
                    {"price_to_book", "priceToBook"}, {"return_on_equity", "returnOnEquity"},
                    {"return_on_assets", "returnOnAssets"}, {"profit_margins", "profitMargins"},
                    {"operating_margins", "operatingMargins"}, {"earnings_growth", "earningsGrowth"},
                    {"revenue_growth", "revenueGrowth"}, {"52_week_high", "fiftyTwoWeekHigh"},
                    {"52_week_low", "fiftyTwoWeekLow"}, {"moving_avg_50", "fiftyDayAverage"},
                    {"moving_avg_200", "twoHundredDayAverage"}});
}

QVariantMap PriceFetcher::_get_financial_data(const QString& symbol)
{
    QVariantMap q, result;
    // Anything other than an equity gets a "reason" instead of an error, because the figures do
    // not exist for it.
    if (!getter_quote(symbol, {u"EQUITY"_s}, u"Financial data not applicable for mutual funds"_s, &q, &result))
        return result;
    return pick(q, {{"total_revenue", "totalRevenue"}, {"gross_profits", "grossProfits"}, {"ebitda", "ebitda"},
                    {"net_income", "netIncomeToCommon"}, {"total_cash", "totalCash"}, {"total_debt", "totalDebt"},
                    {"book_value", "bookValue"}, {"shares_outstanding", "sharesOutstanding"},
                    {"enterprise_value", "enterpriseValue"}, {"price_to_sales", "priceToSalesTrailing12Months"},
                    {"enterprise_to_revenue", "enterpriseToRevenue"}, {"enterprise_to_ebitda", "enterpriseToEbitda"},
                    {"debt_to_equity", "debtToEquity"}, {"current_ratio", "currentRatio"},
                    {"quick_ratio", "quickRatio"}});
}

QVariantMap PriceFetcher::_get_portfolio_data(const QString& symbol)
{
    QVariantMap q, result;
    if (!getter_quote(symbol, {u"EQUITY"_s}, u"Portfolio data only applicable for stocks"_s, &q, &result))
        return result;
    QVariantMap out = pick(q, {{"sector", "sector"}, {"industry", "industry"},
                               {"full_time_employees", "fullTimeEmployees"},
                               {"business_summary", "longBusinessSummary"}, {"website", "website"}});
    // The address parts are grouped in a nested map, which pick() cannot build. The group is
    // present even when all three parts are missing.
    out.insert(u"headquarters"_s, QVariantMap{{u"city"_s, field_of(q, "city")}, {u"state"_s, field_of(q, "state")},
                                              {u"country"_s, field_of(q, "country")}});
    return out;
}

QVariantMap PriceFetcher::_get_dividend_data(const QString& symbol)
{
    if (symbol.isEmpty())
        return failed(u"error"_s, u"Empty or None symbol provided"_s);
    QString error;
    const auto dividends = yahoo_.dividends(_get_analysis_symbol(symbol), &error);
    if (!error.isEmpty())
        return failed(u"error"_s, error);
    // No dividends is a valid answer, given without a further quote request. This map is shorter
    // than the full one: it has no rate, payout ratio, ex-dividend date or record count.
    if (dividends.empty())
        return {{u"available"_s, true}, {u"dividends"_s, QVariantList()}, {u"dividend_yield"_s, 0.0}};
    QVariantMap q, failure;
    // The yield and payout figures come from the quote, so a failed quote also drops the dividends
    // already fetched.
    if (!getter_quote(symbol, {}, {}, &q, &failure))
        return failure;
    QVariantList last;
    // Keeps the last 20 entries: 26 dividends start at index 6. The size is compared first because
    // the unsigned subtraction would wrap around for shorter lists.
    for (std::size_t i = dividends.size() > 20 ? dividends.size() - 20 : 0; i < dividends.size(); ++i)
        last.append(QVariantMap{{u"date"_s, dividends[i].date.toString(u"yyyy-MM-dd"_s)},
                                {u"amount"_s, dividends[i].amount}});
    // Missing figures become 0.0 here, while a missing ex-dividend date stays invalid because no
    // number could stand for it.
    auto or_zero = [&](const char* name) {
        const QVariant v = field_of(q, name);
        return v.isValid() ? v : QVariant(0.0);
    };
    // The record count covers all dividends received, so it can exceed the 20 listed.
    return {{u"available"_s, true},
            {u"dividends"_s, last},
            {u"dividend_yield"_s, or_zero("dividendYield")},
            {u"dividend_rate"_s, or_zero("dividendRate")},
            {u"payout_ratio"_s, or_zero("payoutRatio")},
            {u"ex_dividend_date"_s, field_of(q, "exDividendDate")},
            {u"total_records"_s, qsizetype(dividends.size())}};
}

QVariantMap PriceFetcher::_get_fees_data(const QString& symbol)
{
    QVariantMap q, result;
    // The reverse of the financial and portfolio getters: only funds and ETFs pass, and an equity
    // gets the "reason" map.
    if (!getter_quote(symbol, {u"MUTUALFUND"_s, u"ETF"_s}, u"Fee data only applicable for mutual funds"_s, &q, &result))
        return result;
    return pick(q, {{"expense_ratio", "annualReportExpenseRatio"}, {"management_fee", "managementFee"},
                    {"front_end_load", "frontEndLoad"}, {"back_end_load", "backEndLoad"},
                    {"annual_holdings_turnover", "annualHoldingsTurnover"}, {"fund_family", "fundFamily"},
                    {"category", "category"}});
}

} // namespace kestrova::investments

/*
 * Classifies a free-form security symbol by pattern and says which data sources to ask for it. The
 * raw text is normalized to a small upper-case character set, then passed through an ordered chain
 * of rules where the first match wins, each producing a record with type, symbol form, sources and
 * a confidence from 0.1 to 0.95. Order carries meaning, since several patterns overlap and an
 * earlier rule keeps a later one from claiming the symbol. The source order is then derived from
 * that record alone. The word lists and the pattern cache are built on first use and shared
 * between threads.
 */
#include "modules/investments/market/models/symbol_recognizer.h"

#include "modules/investments/market/models/price_fetcher.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSymbols, "src.modules.investments.models.symbol_recognizer")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Entries must be upper case, because they are compared with normalized text. Their order does not
// matter: a hit on any of them gives the same confidence.
const QStringList& fund_house_prefixes()
{
    static const QStringList prefixes{
        u"BIRLA"_s, u"UTI"_s,    u"SBI"_s,   u"AXIS"_s,   u"PRINCIPAL"_s, u"NIPPON"_s, u"FRANKLIN"_s, u"KOTAK"_s,
        u"EDELWEISS"_s, u"QUANTUM"_s, u"SUNDARAM"_s, u"HDFC"_s, u"TATA"_s, u"ICICI"_s, u"CANARA"_s, u"MAHINDRA"_s,
        u"UNION"_s, u"BARODA"_s, u"DSP"_s,  u"INVESCO"_s, u"RELIANCE"_s, u"MIRAE"_s,
    };
    return prefixes;
}

const QStringList& international_suffixes()
{
    static const QStringList suffixes{u"TSE"_s, u"T"_s,  u"AX"_s, u"HK"_s, u"AS"_s,  u"LSE"_s, u"L"_s,
                                      u"SS"_s,  u"PA"_s, u"DE"_s, u"SZ"_s, u"ASX"_s, u"SSE"_s};
    return suffixes;
}

QString country_of_suffix(const QString& suffix)
{
    static const QHash<QString, QString> countries{{u"AS"_s, u"NL"_s}, {u"PA"_s, u"FR"_s}, {u"DE"_s, u"DE"_s},
                                                   {u"L"_s, u"GB"_s},  {u"T"_s, u"JP"_s},  {u"AX"_s, u"AU"_s},
                                                   {u"HK"_s, u"HK"_s}, {u"SS"_s, u"CN"_s}, {u"SZ"_s, u"CN"_s}};
    return countries.value(suffix, u"US"_s);
}

const QStringList& etf_words()
{
    static const QStringList words{u"ETF"_s, u"SPDR"_s, u"ISHARES"_s, u"VANGUARD"_s,
                                   u"QQQ"_s, u"SPY"_s,  u"IVV"_s,     u"VTI"_s};
    return words;
}

// The cache key is the pointer, not the text, so pass only string literals; a reused buffer
// address would return the pattern compiled for its earlier content.
const QRegularExpression& re(const char* pattern)
{
    // One compiled pattern per literal, shared by every thread (matching is const).
    static QHash<const char*, QRegularExpression*> cache;
    static QMutex mutex;
    // The lookup below may insert and rehash, so it needs the lock even when the pattern already
    // exists.
    QMutexLocker lock(&mutex);
    // Values are heap pointers that are never freed, so the returned reference stays valid after a
    // later insertion moves the hash's own slots.
    auto*& slot = cache[pattern];
    if (!slot)
        slot = new QRegularExpression(QString::fromLatin1(pattern));
    return *slot;
}

bool matches(const char* pattern, const QString& text) { return re(pattern).match(text).hasMatch(); }

// Accepts only the two exact identifier shapes, a 0P id with a .BO or .NS suffix and a six-digit
// code. The flag is written on every path, so callers can read it whatever the result.
std::optional<double> fund_confidence(const QString& n, bool* yahoo_id)
{
    *yahoo_id = false;
    if (matches("^0P[A-Z0-9]{8}\\.(BO|NS)$", n)) {
        *yahoo_id = true;
        return 0.95;
    }
    if (matches("^[0-9]{6}$", n))
        return 0.95;
    return std::nullopt;
}

// Grades names from specific to loose, so the stronger tests must run first. HDFC_TOP_100 gets
// 0.8, UTI_NIFTY gets 0.7 from the prefix list, and BLUECHIP_SCHEME gets 0.6 from a word found
// anywhere.
std::optional<double> fund_name_confidence(const QString& n)
{
    if (matches("^[A-Z0-9_-]+(FUND|MF)", n) || matches("^(HDFC|ICICI|SBI|AXIS|KOTAK)", n))
        return 0.8;
    for (const QString& prefix : fund_house_prefixes())
        if (n.startsWith(prefix))
            return 0.7;
    if (matches("(FUND|MF|MUTUAL|SCHEME)", n))
        return 0.6;
    return std::nullopt;
}

// The identifier kind decides the source order: a Yahoo id is asked of Yahoo first, while a
// numeric code or a plain name starts at AMFI and leaves Yahoo last. yahoo_symbol stays empty
// unless the id itself is one.
SymbolInfo mutual_fund(const QString& original, const QString& n, double confidence, bool yahoo_id)
{
    SymbolInfo info;
    info.original_symbol = original;
    info.normalized_symbol = n;
    info.symbol_type = SymbolType::INDIAN_MUTUAL_FUND;
    info.confidence = confidence;
    if (yahoo_id) {
        info.primary_source = DataSource::YAHOO_FINANCE;
        info.fallback_sources = {DataSource::AMFI_DIRECT, DataSource::FUND_DATA_CLIENT};
    } else {
        info.primary_source = DataSource::AMFI_DIRECT;
        info.fallback_sources = {DataSource::FUND_DATA_CLIENT, DataSource::YAHOO_FINANCE};
    }
    info.metadata = {{u"is_amfi_code"_s, matches("^[0-9]{6}$", n)},
                     {u"is_yahoo_mf_id"_s, yahoo_id},
                     {u"yahoo_symbol"_s, yahoo_id ? n : QString()}};
    return info;
}

// Rewrites the suffix to Yahoo's form: TCS.NSE becomes TCS.NS, TCS.BSE becomes TCS.BO, and bare
// TCS becomes TCS.NS. Returns nothing when the part before the suffix holds anything but letters
// and digits.
std::optional<SymbolInfo> indian_stock(const QString& original, const QString& n)
{
    const auto match = re("^[A-Z0-9]+(\\.NS|\\.NSE|\\.BO|\\.BSE)?$").match(n);
    if (!match.hasMatch())
        return std::nullopt;
    const QString suffix = match.captured(1);
    SymbolInfo info;
    info.original_symbol = original;
    info.symbol_type = SymbolType::INDIAN_STOCK;
    info.primary_source = DataSource::YAHOO_FINANCE;
    QString yahoo = n;
    if (suffix == u".NS"_s || suffix == u".NSE"_s)
        info.exchange = u"NSE"_s;
    else if (suffix == u".BO"_s || suffix == u".BSE"_s)
        info.exchange = u"BSE"_s;
    if (suffix == u".NSE"_s)
        yahoo = n.chopped(4) + u".NS"_s;
    else if (suffix == u".BSE"_s)
        yahoo = n.chopped(4) + u".BO"_s;
    else if (suffix.isEmpty())
        yahoo = n + u".NS"_s;
    info.normalized_symbol = yahoo;
    // A bare ticker has no exchange set, as .NS was only assumed, hence the lower confidence.
    info.confidence = info.exchange ? 0.9 : 0.7;
    info.metadata = {{u"yahoo_symbol"_s, yahoo}};
    return info;
}

// Keeps the symbol as given, suffix included, and stores no yahoo_symbol in the metadata, unlike
// the Indian builders.
SymbolInfo international(const QString& original, const QString& n, SymbolType type, std::optional<QString> exchange,
                         const QString& country, double confidence)
{
    SymbolInfo info;
    info.original_symbol = original;
    info.normalized_symbol = n;
    info.symbol_type = type;
    info.primary_source = DataSource::YAHOO_FINANCE;
    info.exchange = std::move(exchange);
    info.country = country;
    info.confidence = confidence;
    info.metadata = {{u"market"_s, country}};
    return info;
}

SymbolInfo recognize(const QString& original, const QString& n)
{
    bool yahoo_id = false;
    // Must run first: the stock pattern also accepts these identifiers, so 123456 would turn into
    // the ticker 123456.NS.
    if (const auto confidence = fund_confidence(n, &yahoo_id))
        return mutual_fund(original, n, *confidence, yahoo_id);
    // An exchange suffix makes a ticker, whatever fund-house name it starts with.
    if (matches("\\.(NS|NSE|BO|BSE)$", n))
        if (auto stock = indian_stock(original, n))
            return *stock;
    // The price fetcher's plain tickers are known securities, not fund names.
    if (!n.contains(u'.') && !n.contains(u'_')) {
        const auto& table = price_symbol_table();
        if (const auto it = table.constFind(n); it != table.cend()) {
            // The dot test matters because indian_stock also accepts a bare ticker and would
            // append .NS to it. A table value without a dot therefore goes to the international
            // branch below.
            if (auto stock = indian_stock(original, it.value()); stock && it.value().contains(u'.'))
                return *stock;
            return international(original, it.value(), SymbolType::INTERNATIONAL_STOCK, std::nullopt, u"US"_s, 0.9);
        }
    }
    // Comes after the table, so a listed ticker that begins with a fund-house name is not taken
    // for a fund.
    if (const auto confidence = fund_name_confidence(n))
        return mutual_fund(original, n, *confidence, false);
    // Any symbol made only of letters and digits ends here at the latest. The rules below see just
    // those with a dot, underscore or hyphen, or an empty one.
    if (auto stock = indian_stock(original, n))
        return *stock;
    // VOD.L gives suffix L and country GB. A suffix outside the list falls through to the rules
    // below.
    if (const auto m = re("^[A-Z]+\\.([A-Z]{1,3})$").match(n); m.hasMatch()) {
        const QString suffix = m.captured(1);
        if (international_suffixes().contains(suffix))
            return international(original, n, SymbolType::INTERNATIONAL_STOCK, suffix, country_of_suffix(suffix), 0.9);
    }
    for (const QString& word : etf_words())
        if (n.contains(word))
            return international(original, n, SymbolType::INTERNATIONAL_ETF, std::nullopt, u"US"_s, 0.8);
    // An empty symbol matches none of the patterns or words above, so it can end here too, as a
    // low-confidence record rather than an error.
    SymbolInfo info;
    info.original_symbol = original;
    info.normalized_symbol = n;
    info.symbol_type = SymbolType::UNKNOWN;
    info.primary_source = DataSource::YAHOO_FINANCE;
    info.fallback_sources = {DataSource::AMFI_DIRECT, DataSource::FUND_DATA_CLIENT};
    info.confidence = 0.1;
    info.metadata = {{u"needs_manual_classification"_s, true}};
    return info;
}

} // namespace

// There is no default case, so compilers with switch warnings can report a newly added enumerator.
// UNKNOWN and out-of-range values leave the switch and share the final return.
QString symbol_type_value(SymbolType type)
{
    switch (type) {
    case SymbolType::INDIAN_STOCK: return u"indian_stock"_s;
    case SymbolType::INDIAN_MUTUAL_FUND: return u"indian_mutual_fund"_s;
    case SymbolType::INDIAN_ETF: return u"indian_etf"_s;
    case SymbolType::INTERNATIONAL_STOCK: return u"international_stock"_s;
    case SymbolType::INTERNATIONAL_ETF: return u"international_etf"_s;
    case SymbolType::INTERNATIONAL_MUTUAL_FUND: return u"international_mutual_fund"_s;
    case SymbolType::UNKNOWN: break;
    }
    return u"unknown"_s;
}

QString data_source_value(DataSource source)
{
    switch (source) {
    case DataSource::YAHOO_FINANCE: return u"yahoo_finance"_s;
    case DataSource::AMFI_DIRECT: return u"amfi_direct"_s;
    case DataSource::FUND_DATA_CLIENT: return u"fund_data_client"_s;
    case DataSource::UNKNOWN: break;
    }
    return u"unknown"_s;
}

// Skipping empty parts collapses doubled or outer underscores, so fund__data_client gives Fund
// Data Client.
QString title_case_name(const QString& value)
{
    QStringList words = value.split(u'_', Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

// Inner whitespace becomes an underscore and other characters outside A-Z, 0-9, underscore, dot
// and hyphen are dropped: "hdfc top 100" gives HDFC_TOP_100 and M&M.NS gives MM.NS. The patterns
// above rely on this, as they test upper case only.
QString SymbolRecognizer::normalize(const QString& symbol)
{
    QString out;
    for (QChar c : symbol.trimmed().toUpper()) {
        if (c.isSpace())
            c = u'_';
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'-')
            out += c;
    }
    return out;
}

SymbolInfo SymbolRecognizer::recognize_symbol(const QString& symbol) const
{
    // The original keeps the user's case and inner spacing; only outer whitespace is removed.
    const QString original = symbol.trimmed();
    SymbolInfo info = recognize(original, normalize(symbol));
    qCDebug(lcSymbols).noquote() << u"Recognized %1 as %2 (confidence %3)"_s.arg(
        original, symbol_type_value(info.symbol_type), QString::asprintf("%.2f", info.confidence));
    return info;
}

// Puts the primary source first and keeps the fallbacks in their order, dropping repeats so that
// no source is listed twice.
std::vector<DataSource> SymbolRecognizer::get_data_source_priority(const SymbolInfo& info) const
{
    std::vector<DataSource> order{info.primary_source};
    for (const DataSource source : info.fallback_sources)
        if (std::find(order.begin(), order.end(), source) == order.end())
            order.push_back(source);
    return order;
}

} // namespace kestrova::investments

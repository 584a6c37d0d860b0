/*
 * Keeps a table of AMFI scheme prices in memory, filled from the network or from a CSV cache on
 * disk, and answers lookups by code, name or loosely written symbol. fetch_nav_data picks the
 * source: a recent cache first, then two endpoints in turn, then the cache at whatever age. Both
 * sources add rows through put, which keeps schemes_ and index_ in step. The lookups fetch for
 * themselves when the table is empty, but they do not refresh one that is already filled.
 */
#include "modules/investments/models/amfi_data_fetcher.h"

#include "core/base/atomic_file.h"
#include "core/cloud/http_client.h"
#include "core/table/csv_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>

Q_LOGGING_CATEGORY(lcAmfi, "src.modules.investments.models.amfi_data_fetcher.AMFIDataFetcher")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Six hours, or 21600 seconds. cache_valid compares with a strict less-than, so a cache exactly
// that old is already stale.
constexpr qint64 kCacheValidSecs = 6 * 3600;

// write_cache appends its cells in exactly this order, so a change here needs the same change
// there. load_cache finds columns by name and does not depend on the order.
const QStringList& cache_columns()
{
    static const QStringList columns{u"scheme_code"_s,     u"scheme_name"_s,       u"amc_name"_s,
                                     u"nav"_s,             u"nav_date"_s,          u"isin_div_payout"_s,
                                     u"isin_div_reinvest"_s, u"last_updated"_s};
    return columns;
}

// Reduces a symbol or scheme name to capital ASCII letters and digits after removing one exchange
// suffix. "Alpha-Top100.NS" becomes "ALPHATOP100". Text without such characters gives an empty
// key, which callers must test for, since every string contains the empty string.
QString match_key(const QString& text)
{
    QString upper = text.toUpper();
    for (const auto suffix : {u".NSE"_s, u".BSE"_s, u".NS"_s, u".BO"_s})
        if (upper.endsWith(suffix)) {
            upper.chop(suffix.size());
            break;
        }
    QString key;
    key.reserve(upper.size());
    for (const QChar c : upper)
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            key += c;
    return key;
}

// A column the table lacks reads as empty text, which lets load_cache accept a file without the
// optional columns.
QString cell_text(const Table& table, qsizetype row, const QString& column)
{
    const int col = table.column_index(column);
    return col < 0 ? QString() : table.cell(row, col).to_display_text();
}

} // namespace

// Reads dates such as "5-Jan-2024" or "05-Jan-2024". The month names are fixed in the table, so
// the result does not depend on the system's language.
QDate parse_amfi_date(QStringView text)
{
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    const qsizetype dash = text.indexOf(u'-');
    // The size test must come before the second dash is read, or the index could run past the end.
    // For "05-Jan-2024" the first dash is at 2, the size must be 11 and the second dash must be at
    // 6.
    if (dash < 1 || dash > 2 || text.size() != dash + 9 || text[dash + 4] != u'-')
        return {};
    auto digits = [](QStringView part, int* out) {
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        *out = value;
        return true;
    };
    int day = 0, year = 0;
    if (!digits(text.first(dash), &day) || !digits(text.sliced(dash + 5), &year))
        return {};
    const QString month = text.sliced(dash + 1, 3).toString().toLower();
    // A day the month does not have, such as 31-Feb, still gets here and gives an invalid QDate,
    // so callers check isValid.
    for (int m = 0; m < 12; ++m)
        if (month == QLatin1StringView(months[m]))
            return QDate(year, m + 1, day);
    return {};
}

// A folder that cannot be created is logged and remembered in cache_dir_ok_, but construction goes
// on, as prices can still be downloaded.
AMFIDataFetcher::AMFIDataFetcher(Options options) : options_(std::move(options))
{
    cache_dir_ok_ = QDir().mkpath(options_.cache_dir);
    if (!cache_dir_ok_)
        qCCritical(lcAmfi).noquote() << u"❌ Could not create the AMFI cache folder %1"_s.arg(options_.cache_dir);
}

QString AMFIDataFetcher::cache_file() const { return QDir(options_.cache_dir).filePath(u"amfi_nav_data.csv"_s); }

// Adds a scheme or replaces the one with the same code. A replacement keeps its old position, so
// the positions stored in index_ stay right.
void AMFIDataFetcher::put(AmfiScheme scheme)
{
    if (const auto it = index_.constFind(scheme.scheme_code); it != index_.cend()) {
        schemes_[*it] = std::move(scheme);
        return;
    }
    // The size before the push is the position the new scheme will get. The insert also has to
    // come first because it reads the code that the move below takes away.
    index_.insert(scheme.scheme_code, qsizetype(schemes_.size()));
    schemes_.push_back(std::move(scheme));
}

// Replaces the whole table with the schemes in the body. The old rows go before parsing starts, so
// after a false result the table is empty and fetch_nav_data turns to its next source.
bool AMFIDataFetcher::parse_nav_text(const QByteArray& body)
{
    schemes_.clear();
    index_.clear();
    // Taken once so that every row of one download carries the same time.
    const QString parsed_at = options_.clock().toString(Qt::ISODateWithMs);
    for (NavFileEntry& entry : parse_nav_file(body)) {
        // These markers mean that no price was given, so the row is passed over quietly. Other
        // unreadable prices or dates are logged below.
        if (entry.nav_text.isEmpty() || entry.nav_text == u"N.A."_s || entry.nav_text == u"NA"_s ||
            entry.nav_text == u"-"_s)
            continue;
        const auto nav = entry.nav();
        const QDate date = parse_amfi_date(entry.date_text);
        if (!nav || !date.isValid()) {
            qCDebug(lcAmfi).noquote() << u"Skipping scheme %1: NAV %2, date %3"_s.arg(entry.scheme_code, entry.nav_text,
                                                                                        entry.date_text);
            continue;
        }
        // The heading above the row in the file becomes the amc_name. The date is stored as ISO
        // text, "05-Jan-2024" as "2024-01-05", the form get_nav_data reads back to work out the
        // age.
        put({entry.scheme_code, entry.scheme_name, entry.heading, *nav, date.toString(Qt::ISODate),
             entry.isin_payout, entry.isin_reinvest, parsed_at});
    }
    last_update_ = options_.clock();
    return !schemes_.empty();
}

bool AMFIDataFetcher::download(const QString& path_and_query)
{
    HttpRequest request;
    request.url = options_.base_url;
    // The query is split off because setPath would encode the question mark as part of the path.
    // "/DownloadNAVHistoryReport_Po.aspx?tp=1" gives that path up to the mark and the query
    // "tp=1". Without a mark, q is -1 and left(-1) returns the whole text.
    const qsizetype q = path_and_query.indexOf(u'?');
    request.url.setPath(options_.base_url.path() + path_and_query.left(q));
    if (q >= 0)
        request.url.setQuery(path_and_query.mid(q + 1));
    request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
                       {"Accept", "text/plain, text/html, */*"},
                       {"Accept-Language", "en-US,en;q=0.9"},
                       {"Connection", "keep-alive"}};
    request.timeout_ms = options_.timeout_ms;
    const HttpResponse response = HttpClient::send(request);
    const QString endpoint = HttpClient::loggable(request.url);
    if (!response.is_success()) {
        qCWarning(lcAmfi).noquote() << u"❌ AMFI endpoint %1 failed: %2"_s.arg(
            endpoint, response.has_reply() ? u"HTTP %1"_s.arg(response.status) : response.error);
        return false;
    }
    // A successful status is not enough. An answer with no usable scheme, such as an HTML page,
    // counts as a failure so that the caller tries the next endpoint.
    if (!parse_nav_text(response.body)) {
        qCWarning(lcAmfi).noquote() << u"❌ AMFI endpoint %1 answered without schemes"_s.arg(endpoint);
        return false;
    }
    qCInfo(lcAmfi).noquote() << u"✅ Read %1 AMFI schemes from %2"_s.arg(schemes_.size()).arg(endpoint);
    return true;
}

// The age is taken from the file's modification time, not from the last_updated column inside it.
bool AMFIDataFetcher::cache_valid() const
{
    const QFileInfo info(cache_file());
    return info.exists() && info.lastModified().secsTo(options_.clock()) < kCacheValidSecs;
}

bool AMFIDataFetcher::write_cache() const
{
    // An empty table is never written, so it cannot replace a cache that still holds prices.
    if (schemes_.empty())
        return false;
    Table table(cache_columns());
    for (const AmfiScheme& s : schemes_)
        table.append_row({Cell(s.scheme_code), Cell(s.scheme_name), Cell(s.amc_name), Cell(s.nav), Cell(s.nav_date),
                          Cell(s.isin_div_payout), Cell(s.isin_div_reinvest), Cell(s.last_updated)});
    const auto result =
        atomic_file::replace_file(cache_file(), cache_file() + u".tmp"_s, write_csv_bytes(table));
    if (!result.error.isEmpty())
        qCWarning(lcAmfi).noquote() << u"❌ Could not write the AMFI cache: %1"_s.arg(result.error);
    return result.error.isEmpty();
}

// Only the scheme_code and nav columns are required. The table in memory is cleared after the file
// has passed its checks, so an unreadable cache leaves the present schemes alone. True means that
// the file was read, not that any row was kept.
bool AMFIDataFetcher::load_cache()
{
    QFile file(cache_file());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAmfi).noquote() << u"❌ Could not read the AMFI cache: %1"_s.arg(file.errorString());
        return false;
    }
    const CsvReadResult read = read_csv_bytes(file.readAll());
    if (read.status != CsvStatus::Ok || read.table.column_index(u"scheme_code"_s) < 0 ||
        read.table.column_index(u"nav"_s) < 0) {
        qCWarning(lcAmfi).noquote() << u"❌ The AMFI cache does not read: %1"_s.arg(read.error);
        return false;
    }
    schemes_.clear();
    index_.clear();
    const Table& table = read.table;
    const int nav_col = table.column_index(u"nav"_s);
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        // Rows whose price is missing, not a number or infinite are dropped, so the lookups only
        // return finite prices.
        const auto nav = table.cell(row, nav_col).to_double();
        if (!nav || !std::isfinite(*nav))
            continue;
        put({cell_text(table, row, u"scheme_code"_s), cell_text(table, row, u"scheme_name"_s),
             cell_text(table, row, u"amc_name"_s), *nav, cell_text(table, row, u"nav_date"_s),
             cell_text(table, row, u"isin_div_payout"_s), cell_text(table, row, u"isin_div_reinvest"_s),
             cell_text(table, row, u"last_updated"_s)});
    }
    // The file's own time is used, not the present one, so last_update_ shows when the data was
    // saved.
    last_update_ = QFileInfo(file).lastModified();
    return true;
}

bool AMFIDataFetcher::fetch_nav_data(bool force_refresh)
{
    if (!force_refresh && cache_valid())
        return load_cache();
    // The second endpoint is asked only if the first fails. The result of write_cache is ignored
    // on purpose of the return value: the prices are already in memory, and a failed write is
    // logged there.
    if (download(u"/spages/NAVAll.txt"_s) || download(u"/DownloadNAVHistoryReport_Po.aspx?tp=1"_s)) {
        write_cache();
        return true;
    }
    qCWarning(lcAmfi).noquote() << u"❌ Both AMFI endpoints failed; using the cache whatever its age"_s;
    return load_cache();
}

// The code must match exactly. The scheme is returned as a copy, so it stays valid when a later
// fetch rebuilds the table.
std::optional<AmfiScheme> AMFIDataFetcher::get_scheme_by_code(const QString& code)
{
    if (schemes_.empty())
        fetch_nav_data();
    if (const auto it = index_.constFind(code); it != index_.cend())
        return schemes_[*it];
    return std::nullopt;
}

// Compares names without regard to case. Exact matches go to the front; names that contain the
// whole text or any one of its words follow in table order, without ranking between the two.
// "alpha growth" therefore also finds "Alpha Liquid Fund" through "alpha".
std::vector<AmfiScheme> AMFIDataFetcher::search_scheme_by_name(const QString& name, int limit)
{
    if (schemes_.empty())
        fetch_nav_data();
    const QString wanted = name.toLower();
    const QStringList words = wanted.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    std::vector<AmfiScheme> found;
    for (const AmfiScheme& scheme : schemes_) {
        const QString candidate = scheme.scheme_name.toLower();
        if (candidate == wanted)
            found.insert(found.begin(), scheme);
        else if (candidate.contains(wanted))
            found.push_back(scheme);
        else if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return candidate.contains(w); }))
            found.push_back(scheme);
    }
    // The cut comes after the full scan, so an exact match near the end of the table still gets
    // first place. A negative limit means no limit.
    if (limit >= 0 && found.size() > size_t(limit))
        found.resize(size_t(limit));
    return found;
}

// Tries the symbol as a scheme code, then as a name, then by match_key, from strictest to loosest.
// Both outcomes fill "available" and "source"; a failure adds "error", so callers should look at
// "available" first.
QVariantMap AMFIDataFetcher::get_nav_data(const QString& symbol)
{
    QVariantMap failure{{u"available"_s, false}, {u"source"_s, u"AMFI"_s}};
    if (schemes_.empty() && !fetch_nav_data()) {
        failure[u"error"_s] = u"Failed to fetch AMFI data"_s;
        qCWarning(lcAmfi).noquote() << u"❌ Failed to fetch AMFI data for %1"_s.arg(symbol);
        return failure;
    }
    std::optional<AmfiScheme> scheme = get_scheme_by_code(symbol);
    if (!scheme) {
        // With a limit of 1 this is an exact name if there is one, otherwise the first partial
        // match in the table.
        const auto by_name = search_scheme_by_name(symbol, 1);
        if (!by_name.empty())
            scheme = by_name.front();
    }
    if (!scheme) {
        const QString key = match_key(symbol);
        if (!key.isEmpty())
            for (const AmfiScheme& candidate : schemes_) {
                const QString name_key = match_key(candidate.scheme_name);
                // Either key may contain the other, since a symbol can be shorter or longer than
                // the name. "ALPHA-TOP100.NS" gives "ALPHATOP100", which is found inside
                // "ALPHATOP100FUND" from "Alpha Top 100 Fund". An empty key on either side would
                // match everything, hence the two guards.
                if (!name_key.isEmpty() && (name_key.contains(key) || key.contains(name_key))) {
                    scheme = candidate;
                    break;
                }
            }
    }
    if (!scheme) {
        failure[u"error"_s] = u"No AMFI data found for symbol: %1"_s.arg(symbol);
        failure[u"searched_schemes"_s] = qlonglong(schemes_.size());
        qCWarning(lcAmfi).noquote() << u"❌ No AMFI data found for symbol: %1"_s.arg(symbol);
        return failure;
    }
    // The age counts calendar days, not hours: a price dated 2024-01-05 reads "3 days old" at any
    // time on 2024-01-08. A date that does not parse, such as an empty one from the cache, keeps
    // this default.
    QString freshness = u"Unknown age"_s;
    if (const QDate date = QDate::fromString(scheme->nav_date, Qt::ISODate); date.isValid()) {
        const qint64 age = date.daysTo(options_.clock().date());
        freshness = age == 0 ? u"Today"_s : age == 1 ? u"1 day old"_s : u"%1 days old"_s.arg(age);
    }
    return {{u"available"_s, true},
            {u"source"_s, u"AMFI"_s},
            {u"current_price"_s, scheme->nav},
            {u"nav"_s, scheme->nav},
            {u"scheme_name"_s, scheme->scheme_name},
            {u"scheme_code"_s, scheme->scheme_code},
            {u"amc_name"_s, scheme->amc_name},
            {u"nav_date"_s, scheme->nav_date},
            {u"currency"_s, u"INR"_s},
            {u"last_updated"_s, scheme->last_updated},
            {u"data_freshness"_s, freshness}};
}

} // namespace kestrova::investments

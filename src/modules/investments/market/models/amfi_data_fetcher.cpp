/*
 * Keeps a table of mutual fund NAVs in memory, fills it from a CSV cache or a download, and
 * answers lookups by code, by name or by a loosely matched symbol. fetch_nav_data picks the
 * source: a fresh cache first, otherwise two download addresses in turn, and the cache at whatever
 * age when both fail. Downloaded bytes go through scan_nav_file into schemes_. Both ways of
 * filling the table end in index_schemes, because index_ holds positions in schemes_ and goes
 * stale when that vector changes. The lookups start a fetch themselves when the table is empty.
 */
#include "modules/investments/market/models/amfi_data_fetcher.h"

#include "core/base/atomic_file.h"
#include "core/http/http_client.h"
#include "modules/investments/market/models/amfi_cache_file.h"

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

// 21600 seconds. The test in cache_valid is a strict less-than, so a file exactly six hours old is
// already stale.
constexpr qint64 kCacheValidSecs = 6 * 3600;

// Reduces a symbol or scheme name to bare ASCII capitals and digits so that punctuation and
// spacing do not matter: "abc-top 100.ns" gives "ABCTOP100". At most one exchange suffix comes
// off, so "A.NS.BO" gives "ANS". Text without ASCII letters or digits gives an empty key, which
// callers must test for.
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

} // namespace

namespace {

QDate read_amfi_date(QByteArrayView text)
{
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    const qsizetype dash = text.indexOf('-');
    // The length test comes before text[dash + 4], which keeps this and the later reads in range.
    // For "3-Jan-2025" the dash is at 1 and the size is 1 + 9 = 10; for "13-Dec-2024" it is at 2
    // and the size is 11.
    if (dash < 1 || dash > 2 || text.size() != dash + 9 || text[dash + 4] != '-')
        return {};
    auto digits = [&](qsizetype from, qsizetype count, int* out) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + int(c - '0');
        }
        *out = value;
        return true;
    };
    int day = 0, year = 0;
    if (!digits(0, dash, &day) || !digits(dash + 5, 4, &year))
        return {};
    char month[3];
    for (int i = 0; i < 3; ++i) {
        const char c = text[dash + 1 + i];
        // Anything but an ASCII letter becomes '?', which occurs in no month name, so the loop
        // below finds no match.
        month[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : (c >= 'a' && c <= 'z' ? char(c) : '?');
    }
    // The day is not range-checked here: QDate is invalid for a day the month does not have, so
    // "31-Feb-2024" comes back as an invalid date like any other misreading.
    for (int m = 0; m < 12; ++m)
        if (month[0] == months[m][0] && month[1] == months[m][1] && month[2] == months[m][2])
            return QDate(year, m + 1, day);
    return {};
}

} // namespace

QDate parse_amfi_date(QStringView text)
{
    // The longest form accepted has 11 characters, so longer text is refused before it is
    // converted.
    return text.size() > 11 ? QDate() : read_amfi_date(text.toLatin1());
}
QDate parse_amfi_date(QByteArrayView text) { return read_amfi_date(text); }

AMFIDataFetcher::AMFIDataFetcher(Options options) : options_(std::move(options))
{
    // mkpath also succeeds when the folder already exists. A failure is logged and remembered in
    // cache_dir_ok_, but the fetcher is still built and can work from downloads alone.
    cache_dir_ok_ = QDir().mkpath(options_.cache_dir);
    if (!cache_dir_ok_)
        qCCritical(lcAmfi).noquote() << u"❌ Could not create the AMFI cache folder %1"_s.arg(options_.cache_dir);
}

QString AMFIDataFetcher::cache_file() const { return QDir(options_.cache_dir).filePath(u"amfi_nav_data.csv"_s); }

namespace {

// Scheme codes are digits: those compare as numbers (with their length, so
// "012" and "12" stay apart); any other code by its hash, checked by text.
quint64 code_key(QStringView code)
{
    // 17 digits is the limit at which value * 32 + length stays below 2^63, leaving the top bit
    // clear for the hashed keys. The length, at most 17, fits in the five low bits: "12" gives 386
    // and "012" gives 387.
    if (code.size() > 0 && code.size() <= 17) {
        quint64 value = 0;
        bool digits = true;
        for (const QChar c : code) {
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return value * 32 + quint64(code.size());
    }
    // The top bit keeps hashed keys apart from numeric ones. Two different codes may still share a
    // hash, which is why users of the key compare the code text as well.
    return quint64(qHash(code)) | (quint64(1) << 63);
}

} // namespace

void AMFIDataFetcher::index_schemes()
{
    index_.clear();
    index_.reserve(schemes_.size());
    for (size_t i = 0; i < schemes_.size(); ++i)
        index_.push_back({code_key(schemes_[i].scheme_code), qsizetype(i)});
    const auto before = [](const CodeEntry& a, const CodeEntry& b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    };
    // A cache written by this fetcher lists its codes in order already.
    if (!std::is_sorted(index_.begin(), index_.end(), before))
        std::sort(index_.begin(), index_.end(), before);
    // A repeated code replaces its first record in place: the later line wins, the order stays.
    std::vector<bool> dropped;
    // Each pass handles one run of equal keys. Within a run the entries are ordered by position,
    // so the first one met is the earliest record of its code.
    for (size_t from = 0; from < index_.size();) {
        size_t to = from + 1;
        while (to < index_.size() && index_[to].key == index_[from].key)
            ++to;
        for (size_t i = from; i < to; ++i) {
            const qsizetype first = index_[i].position;
            // A negative position marks an entry already folded into an earlier record of this
            // run.
            if (first < 0)
                continue;
            for (size_t j = i + 1; j < to; ++j)
                if (index_[j].position >= 0 && schemes_[size_t(index_[j].position)].scheme_code == schemes_[size_t(first)].scheme_code) {
                    // The flags are allocated at the first duplicate, so an empty vector
                    // afterwards means that nothing was dropped.
                    if (dropped.empty())
                        dropped.assign(schemes_.size(), false);
                    // Swapping puts the later record in the earlier slot, and a third copy
                    // replaces the second in the same way. Codes 5 (old), 7, 5 (new) end as 5
                    // (new), 7.
                    std::swap(schemes_[size_t(first)], schemes_[size_t(index_[j].position)]);
                    dropped[size_t(index_[j].position)] = true;
                    index_[j].position = -1;
                }
        }
        from = to;
    }
    if (dropped.empty())
        return;
    std::vector<AmfiScheme> kept;
    kept.reserve(schemes_.size());
    for (size_t i = 0; i < schemes_.size(); ++i)
        if (!dropped[i])
            kept.push_back(std::move(schemes_[i]));
    schemes_ = std::move(kept);
    // Closing the gaps moved the records and left -1 entries in the index, so it is built again.
    // The codes are now distinct, so this second run stops at the check above.
    index_schemes();
}

// Jumps to the first entry with the key, then compares the text of each entry sharing it. The code
// must match exactly: "12" does not find "012". The index must belong to the present schemes_.
std::optional<qsizetype> AMFIDataFetcher::find_code(const QString& code) const
{
    const quint64 key = code_key(code);
    auto it = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const CodeEntry& e, quint64 k) { return e.key < k; });
    for (; it != index_.end() && it->key == key; ++it)
        if (schemes_[size_t(it->position)].scheme_code == code)
            return it->position;
    return std::nullopt;
}

// The old table is cleared first, so a body without usable lines leaves it empty and returns
// false; download reports that as a failure.
bool AMFIDataFetcher::parse_nav_text(const QByteArray& body)
{
    schemes_.clear();
    index_.clear();
    // A scheme line is about 100 bytes; reserving spares the table's growth.
    schemes_.reserve(size_t(body.size() / 100));
    const QString parsed_at = options_.clock().toString(Qt::ISODateWithMs);
    // Headings, dates and the "-" of a missing ISIN repeat line after line: each
    // is made into text once and shared by the records.
    QByteArrayView heading_bytes, date_bytes, dash_bytes;
    QString heading, nav_date, dash;
    bool heading_set = false;
    // Converts only when the bytes differ from the last ones. The stored view points into body,
    // which outlives the scan, and copies of a QString share one buffer.
    auto shared = [](QByteArrayView bytes, QByteArrayView* last, QString* text) {
        if (bytes.isEmpty())
            return QString();
        if (*last != bytes) {
            *last = bytes;
            *text = QString::fromUtf8(bytes);
        }
        return *text;
    };
    scan_nav_file(body, [&](const NavLine& line) {
        const QByteArrayView nav_text = line.nav;
        // These are the usual marks for a missing NAV, so such lines are passed over without a log
        // entry.
        if (nav_text.isEmpty() || nav_text == "N.A." || nav_text == "NA" || nav_text == "-")
            return;
        const auto nav = read_nav_number(nav_text);
        QDate date;
        if (nav)
            date = parse_amfi_date(line.date);
        if (!nav || !date.isValid()) {
            // All three texts go to one arg call, so a "%2" inside the file's own text is not
            // taken for a placeholder.
            qCDebug(lcAmfi).noquote() << u"Skipping scheme %1: NAV %2, date %3"_s.arg(
                QString::fromUtf8(line.code), QString::fromUtf8(nav_text), QString::fromUtf8(line.date));
            return;
        }
        // Comparing address and length is enough, since scan_nav_file hands out the same view
        // until the next heading line.
        if (!heading_set || heading_bytes.data() != line.heading.data() || heading_bytes.size() != line.heading.size()) {
            heading_bytes = line.heading;
            heading = QString::fromUtf8(line.heading);
            heading_set = true;
        }
        // Dates are compared by content because each line has its own bytes. The stored form is
        // ISO: "13-Dec-2024" becomes "2024-12-13".
        if (date_bytes != line.date) {
            date_bytes = line.date;
            nav_date = date.toString(Qt::ISODate);
        }
        auto isin = [&](QByteArrayView bytes) {
            return bytes == "-" ? shared(bytes, &dash_bytes, &dash) : QString::fromUtf8(bytes);
        };
        // The values must follow the member order of AmfiScheme. The section heading becomes
        // amc_name.
        schemes_.push_back({QString::fromUtf8(line.code), QString::fromUtf8(line.name), heading, *nav, nav_date, isin(line.payout),
             isin(line.reinvest), parsed_at});
    });
    index_schemes();
    last_update_ = options_.clock();
    return !schemes_.empty();
}

bool AMFIDataFetcher::download(const QString& path_and_query)
{
    HttpRequest request;
    request.url = options_.base_url;
    // Without a '?' q is -1, and left(-1) returns the whole text, so the path is complete and no
    // query is set.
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
    // A successful reply without one usable scheme line, such as an HTML page, counts as a failure
    // so that the caller tries its next source.
    if (!parse_nav_text(response.body)) {
        qCWarning(lcAmfi).noquote() << u"❌ AMFI endpoint %1 answered without schemes"_s.arg(endpoint);
        return false;
    }
    qCInfo(lcAmfi).noquote() << u"✅ Read %1 AMFI schemes from %2"_s.arg(schemes_.size()).arg(endpoint);
    return true;
}

bool AMFIDataFetcher::cache_valid() const
{
    const QFileInfo info(cache_file());
    // exists() must come first: a missing file has an invalid time, for which secsTo returns 0,
    // and that would pass as fresh.
    return info.exists() && info.lastModified().secsTo(options_.clock()) < kCacheValidSecs;
}

bool AMFIDataFetcher::write_cache() const
{
    // An empty table is not written, so it cannot replace a cache that still holds schemes.
    if (schemes_.empty())
        return false;
    const auto result = atomic_file::replace_file(cache_file(), cache_file() + u".tmp"_s, amfi_cache_bytes(schemes_));
    if (!result.error.isEmpty())
        qCWarning(lcAmfi).noquote() << u"❌ Could not write the AMFI cache: %1"_s.arg(result.error);
    return result.error.isEmpty();
}

bool AMFIDataFetcher::load_cache()
{
    QFile file(cache_file());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAmfi).noquote() << u"❌ Could not read the AMFI cache: %1"_s.arg(file.errorString());
        return false;
    }
    QString error;
    // The result goes into a local first, so an unreadable cache leaves the present table and
    // index as they were.
    std::vector<AmfiScheme> read = read_amfi_cache(file.readAll(), &error);
    if (!error.isEmpty()) {
        qCWarning(lcAmfi).noquote() << u"❌ The AMFI cache does not read: %1"_s.arg(error);
        return false;
    }
    schemes_ = std::move(read);
    index_schemes();
    // Takes the file's own time, not the present one, so last_update() shows the real age of
    // cached data.
    last_update_ = QFileInfo(file).lastModified();
    return true;
}

bool AMFIDataFetcher::fetch_nav_data(bool force_refresh)
{
    if (!force_refresh && cache_valid())
        return load_cache();
    // The second address is asked only when the first fails. A failed cache write does not change
    // the result, since the table in memory is already filled.
    if (download(u"/spages/NAVAll.txt"_s) || download(u"/DownloadNAVHistoryReport_Po.aspx?tp=1"_s)) {
        write_cache();
        return true;
    }
    qCWarning(lcAmfi).noquote() << u"❌ Both AMFI endpoints failed; using the cache whatever its age"_s;
    return load_cache();
}

std::optional<AmfiScheme> AMFIDataFetcher::get_scheme_by_code(const QString& code)
{
    if (schemes_.empty())
        fetch_nav_data();
    if (const auto at = find_code(code))
        return schemes_[size_t(*at)];
    return std::nullopt;
}

// A scheme matches when its name contains the whole text or any single word of it, so "abc growth"
// also finds "ABC Liquid". Exact names go to the front, the rest keep table order. An empty name
// matches every scheme.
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
    // The cut comes after the full scan so that an exact name late in the table still gets in. A
    // negative limit means no limit.
    if (limit >= 0 && found.size() > size_t(limit))
        found.resize(size_t(limit));
    return found;
}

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
        const auto by_name = search_scheme_by_name(symbol, 1);
        if (!by_name.empty())
            scheme = by_name.front();
    }
    // The last resort compares reduced keys. "ABC.NS" finds no name containing "abc.ns", but its
    // key "ABC" is contained in "ABCGROWTHFUND". The first hit in table order wins.
    if (!scheme) {
        const QString key = match_key(symbol);
        if (!key.isEmpty())
            for (const AmfiScheme& candidate : schemes_) {
                const QString name_key = match_key(candidate.scheme_name);
                // Either key may contain the other. Empty keys are excluded because every string
                // contains the empty one.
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
    QString freshness = u"Unknown age"_s;
    // Age is counted in calendar days from the NAV date: a NAV of 13 December asked for on the
    // 16th is "3 days old". A date that does not parse keeps "Unknown age".
    if (const QDate date = QDate::fromString(scheme->nav_date, Qt::ISODate); date.isValid()) {
        const qint64 age = date.daysTo(options_.clock().date());
        freshness = age == 0 ? u"Today"_s : age == 1 ? u"1 day old"_s : u"%1 days old"_s.arg(age);
    }
    // current_price and nav carry the same number. nav_date is the day the NAV applies to, while
    // last_updated is the time stored with the record.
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

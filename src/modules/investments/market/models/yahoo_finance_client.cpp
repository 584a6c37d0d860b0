/*
 * Fetches quotes, daily prices and dividends over HTTP and turns the JSON replies into flat maps
 * and lists of days. The three public calls share chart and differ in the query they give it;
 * quote can lay the fields of summary over the chart's meta. A failure in chart reaches the caller
 * through the error string, while a failure in summary is logged and leaves the price record as it
 * was. The cookie and crumb are shared between calls, so summary holds session_mutex_ while it
 * uses or renews them.
 */
#include "modules/investments/market/models/yahoo_finance_client.h"

#include "core/http/http_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimeZone>

Q_LOGGING_CATEGORY(lcYahoo, "src.modules.investments.models.yahoo_finance_client")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

constexpr auto kSummaryModules = "price,summaryDetail,defaultKeyStatistics,financialData,assetProfile,fundProfile";

QString reason_phrase(int status)
{
    switch (status) {
    case 400: return u"Bad Request"_s;
    case 401: return u"Unauthorized"_s;
    case 403: return u"Forbidden"_s;
    case 404: return u"Not Found"_s;
    case 429: return u"Too Many Requests"_s;
    case 500: return u"Internal Server Error"_s;
    case 502: return u"Bad Gateway"_s;
    case 503: return u"Service Unavailable"_s;
    default: return u"Error"_s;
    }
}

// Shifts the instant by the exchange's offset and then reads it as UTC, which gives the local
// trading day. With 1704052800 (20:00 UTC on 31 December 2023) and an offset of 19800 the result
// is 1 January 2024; without the shift it would be the day before.
QDate day_of(qint64 seconds, int gmt_offset)
{
    return QDateTime::fromSecsSinceEpoch(seconds + gmt_offset, QTimeZone::utc()).date();
}

// An index past the end gives an undefined value in Qt, so a column shorter than the timestamps
// reads as missing, just like a null.
std::optional<double> number_at(const QJsonArray& values, qsizetype i)
{
    const QJsonValue v = values.at(i);
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

// {raw, fmt} pairs give their raw value; nested records (fund fees) are flattened.
void flatten_into(const QJsonObject& module, QVariantMap& out)
{
    // Names of nested records are dropped and their fields land in the same map, so a field name
    // met twice keeps the value met last. Nulls, arrays and empty objects leave no entry.
    for (auto it = module.begin(); it != module.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.contains(u"raw"_s))
                out.insert(it.key(), o.value(u"raw"_s).toVariant());
            else if (!o.isEmpty())
                flatten_into(o, out);
        } else if (v.isString() || v.isDouble() || v.isBool()) {
            out.insert(it.key(), v.toVariant());
        }
    }
}

HttpResponse get(const QUrl& url, int timeout_ms, const QByteArray& cookie = {})
{
    HttpRequest request;
    request.url = url;
    request.timeout_ms = timeout_ms;
    request.headers = {{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)"}, {"Accept", "application/json,text/plain,*/*"}};
    if (!cookie.isEmpty())
        request.headers.append({"Cookie", cookie});
    return HttpClient::send(request);
}

// The base's own path stays in front, so a base URL with a path prefix still works.
QUrl endpoint(const QUrl& base, const QString& path, const QString& query)
{
    QUrl url = base;
    url.setPath(base.path() + path);
    url.setQuery(query);
    return url;
}

QString path_symbol(const QString& symbol)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(symbol));
}

} // namespace

// Looks for an error object under the three possible roots and prefers its description to its
// code. A body that is empty or not JSON adds nothing: a 404 then reads "HTTP 404 Not Found", and
// with the description "No data" it reads "HTTP 404 Not Found: No data".
QString http_failure_text(int status, const QByteArray& body)
{
    QString detail;
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    for (const auto& root : {u"chart"_s, u"quoteSummary"_s, u"finance"_s}) {
        const QJsonObject error = json.value(root).toObject().value(u"error"_s).toObject();
        if (!error.isEmpty())
            detail = error.value(u"description"_s).toString(error.value(u"code"_s).toString());
    }
    return u"HTTP %1 %2"_s.arg(status).arg(reason_phrase(status)) + (detail.isEmpty() ? QString() : u": "_s + detail);
}

YahooFinanceClient::YahooFinanceClient(const MarketServiceSettings& settings) : settings_(settings) {}

// Returns false with *error set when the request or the parsing fails. True with out->empty still
// set means that the service answered but has no data. The lists in out are appended to, so
// callers pass a fresh Chart.
bool YahooFinanceClient::chart(const QString& symbol, const QString& query, Chart* out, QString* error)
{
    const auto reply = get(endpoint(settings_.yahoo_query_url, u"/v8/finance/chart/"_s + path_symbol(symbol), query),
                           settings_.timeout_ms);
    if (!reply.has_reply()) {
        *error = reply.error;
        return false;
    }
    if (!reply.is_success()) {
        *error = http_failure_text(reply.status, reply.body);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parse);
    // A success status does not prove that the body is JSON, so the parse result is checked apart
    // from it.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = u"Unreadable reply from Yahoo Finance (HTTP %1): %2"_s.arg(reply.status).arg(parse.errorString());
        return false;
    }
    const QJsonArray results = doc.object().value(u"chart"_s).toObject().value(u"result"_s).toArray();
    if (results.isEmpty())
        return true; // "result": null or []: no data for the symbol
    const QJsonObject result = results.first().toObject();
    const QJsonObject meta = result.value(u"meta"_s).toObject();
    const int offset = meta.value(u"gmtoffset"_s).toInt();
    out->empty = false;
    const QJsonArray stamps = result.value(u"timestamp"_s).toArray();
    const QJsonObject q = result.value(u"indicators"_s).toObject().value(u"quote"_s).toArray().first().toObject();
    const QJsonArray opens = q.value(u"open"_s).toArray(), highs = q.value(u"high"_s).toArray(),
                     lows = q.value(u"low"_s).toArray(), closes = q.value(u"close"_s).toArray(),
                     volumes = q.value(u"volume"_s).toArray();
    // The columns run parallel to the timestamps and are matched by index alone.
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const auto o = number_at(opens, i), h = number_at(highs, i), l = number_at(lows, i), c = number_at(closes, i);
        if (!o || !h || !l || !c)
            continue; // days the service left empty
        // A missing volume counts as 0 and the day stays, unlike a missing price, which drops the
        // day.
        out->days.push_back({day_of(qint64(stamps.at(i).toDouble()), offset), *o, *h, *l, *c,
                             qint64(volumes.at(i).toDouble(0))});
    }
    const QJsonObject divs = result.value(u"events"_s).toObject().value(u"dividends"_s).toObject();
    for (auto it = divs.begin(); it != divs.end(); ++it) {
        const QJsonObject d = it.value().toObject();
        out->dividends.push_back({day_of(qint64(d.value(u"date"_s).toDouble()), offset), d.value(u"amount"_s).toDouble()});
    }
    // The dividends come as an object, which Qt walks in the order of its key texts; sorting makes
    // the list run by date.
    std::sort(out->dividends.begin(), out->dividends.end(),
              [](const Dividend& a, const Dividend& b) { return a.date < b.date; });

    // Null and absent values are not inserted, so contains() on the record later tells whether the
    // service sent the field.
    auto put = [&](const char* from, const char* to) {
        const QJsonValue v = meta.value(QLatin1StringView(from));
        if (!v.isNull() && !v.isUndefined())
            out->meta.insert(QLatin1StringView(to), v.toVariant());
    };
    put("regularMarketPrice", "regularMarketPrice");
    // This and the next line write the same key, and the later one wins if meta has it. With
    // chartPreviousClose 98 and previousClose 99 the record holds 99; without the latter it holds
    // 98.
    put("chartPreviousClose", "previousClose");
    put("previousClose", "previousClose");
    put("currency", "currency");
    put("instrumentType", "quoteType");
    put("regularMarketDayHigh", "regularMarketDayHigh");
    put("regularMarketDayLow", "regularMarketDayLow");
    put("regularMarketVolume", "regularMarketVolume");
    put("fiftyTwoWeekHigh", "fiftyTwoWeekHigh");
    put("fiftyTwoWeekLow", "fiftyTwoWeekLow");
    if (!out->days.empty())
        out->meta.insert(u"open"_s, out->days.back().open);
    return true;
}

QVariantMap YahooFinanceClient::quote(const QString& symbol, bool with_summary, QString* error)
{
    Chart c;
    if (!chart(symbol, u"range=1d&interval=1d"_s, &c, error))
        return {};
    QVariantMap record = c.meta;
    // No price in the meta: the day's last close stands for it.
    if (!record.contains(u"regularMarketPrice"_s) && !c.days.empty())
        record.insert(u"lastClose"_s, c.days.back().close);
    if (with_summary && !c.empty) {
        // Summary fields replace chart fields of the same name. An empty map, as after a failed
        // summary, changes nothing, and *error stays unset.
        const QVariantMap extra = summary(symbol);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record.insert(it.key(), it.value());
    }
    return record;
}

// An empty list has two meanings: a failure, with *error set, or no data for the symbol, with
// *error untouched.
std::vector<PriceDay> YahooFinanceClient::history(const QString& symbol, const QString& period, QString* error)
{
    Chart c;
    if (!chart(symbol, u"range=%1&interval=1d"_s.arg(period), &c, error))
        return {};
    return c.days;
}

std::vector<Dividend> YahooFinanceClient::dividends(const QString& symbol, QString* error)
{
    Chart c;
    if (!chart(symbol, u"range=max&interval=1d&events=div"_s, &c, error))
        return {};
    return c.dividends;
}

// Works in two steps: the home page supplies the cookies, and the crumb is then asked for with
// them, as the two belong together. *cookie is replaced even if the second step fails, *crumb on
// success alone. The arguments are the shared members, so the caller must hold session_mutex_.
bool YahooFinanceClient::renew_crumb(QByteArray* cookie, QByteArray* crumb)
{
    const auto home = get(settings_.yahoo_home_url, settings_.timeout_ms);
    // Several Set-Cookie headers can arrive joined by line breaks, and the attributes after the
    // first ";" are not sent back. "A=1; Path=/" and "B=2; Secure" become "A=1; B=2".
    QByteArrayList cookies;
    for (const auto& [name, value] : home.headers)
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            for (const QByteArray& line : value.split('\n'))
                cookies << line.split(';').first().trimmed();
    *cookie = cookies.join("; ");
    const auto reply = get(endpoint(settings_.yahoo_query_url, u"/v1/test/getcrumb"_s, {}), settings_.timeout_ms, *cookie);
    // A crumb is a bare token; a "<" shows that an HTML page came in its place.
    if (!reply.is_success() || reply.body.trimmed().isEmpty() || reply.body.contains('<')) {
        qCWarning(lcYahoo).noquote() << u"Could not get a Yahoo Finance session: "_s
                                            + (reply.has_reply() ? http_failure_text(reply.status, {}) : reply.error);
        return false;
    }
    *crumb = reply.body.trimmed();
    return true;
}

// The lock is held across the requests, so concurrent callers wait here and then reuse the crumb
// that the first one fetched. The first attempt uses the crumb in memory, the second a new one.
QVariantMap YahooFinanceClient::summary(const QString& symbol)
{
    QMutexLocker lock(&session_mutex_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((crumb_.isEmpty() || attempt == 1) && !renew_crumb(&cookie_, &crumb_))
            return {};
        const QString query = u"modules=%1&crumb=%2"_s.arg(QLatin1StringView(kSummaryModules),
                                                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(crumb_))));
        const auto reply = get(endpoint(settings_.yahoo_query_url, u"/v10/finance/quoteSummary/"_s + path_symbol(symbol), query),
                               settings_.timeout_ms, cookie_);
        // Only a 401 leads to the second attempt; time-outs and other statuses end the call below.
        if (reply.has_reply() && reply.status == 401)
            continue; // Invalid Crumb: one new crumb, one more try
        if (!reply.is_success()) {
            qCWarning(lcYahoo).noquote() << u"Quote details for %1 unavailable: %2"_s.arg(
                symbol, reply.has_reply() ? http_failure_text(reply.status, reply.body) : reply.error);
            return {};
        }
        const QJsonArray results =
            QJsonDocument::fromJson(reply.body).object().value(u"quoteSummary"_s).toObject().value(u"result"_s).toArray();
        QVariantMap out;
        const QJsonObject modules = results.first().toObject();
        // Modules are walked in key order, so for a field found in two modules the one whose name
        // sorts later wins, whatever the order in kSummaryModules.
        for (auto it = modules.begin(); it != modules.end(); ++it)
            flatten_into(it.value().toObject(), out);
        // fundProfile names two fields differently from the quote record.
        if (out.contains(u"family"_s) && !out.contains(u"fundFamily"_s))
            out.insert(u"fundFamily"_s, out.value(u"family"_s));
        if (out.contains(u"categoryName"_s) && !out.contains(u"category"_s))
            out.insert(u"category"_s, out.value(u"categoryName"_s));
        return out;
    }
    qCWarning(lcYahoo).noquote() << u"Quote details for %1 unavailable: HTTP 401 Invalid Crumb after a new crumb"_s.arg(symbol);
    return {};
}

} // namespace kestrova::investments

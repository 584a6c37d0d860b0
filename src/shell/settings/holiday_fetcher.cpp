/*
 * Sends one request to the holiday service on a worker thread and reports by signal. run() makes a
 * single pass through fetch(), which waits for the reply and then checks transport, JSON shape and
 * the service's own result code, in that order. A pass ends in either error_occurred or
 * holidays_fetched, and the thread finishes after it. The time-out has to be set before start(),
 * because fetch() reads it without a lock.
 */
#include "shell/settings/holiday_fetcher.h"

#include "core/http/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHolidayFetcher, "src.ui.settings.holiday_management.HolidayFetcher")

namespace kestrova {

namespace {

QString network_reason(const HttpResponse& response)
{
    if (response.timed_out)
        return u"the request timed out"_s;
    if (response.cancelled)
        return u"the request was cancelled"_s;
    if (!response.has_reply())
        return u"the holiday service could not be reached"_s;
    return u"HTTP status %1"_s.arg(response.status);
}

} // namespace

HolidayFetcher::HolidayFetcher(const QString& endpoint, const QString& api_key, const QString& country, int year,
                               QObject* parent)
    : QThread(parent), endpoint_(endpoint), api_key_(api_key), country_(country), year_(year)
{
}

void HolidayFetcher::run()
{
    fetch();
    qCDebug(lcHolidayFetcher).noquote() << u"Holiday fetch finished"_s;
}

void HolidayFetcher::fetch()
{
    emit progress_updated(10);
    QUrl url(endpoint_);
    // One trailing slash is dropped so that the joined path gets no double slash: a base path of
    // /v1/ and one of /v1 both become /v1/api/v2/holidays.
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + u"/api/v2/holidays"_s);
    QUrlQuery query;
    query.addQueryItem(u"api_key"_s, api_key_);
    query.addQueryItem(u"country"_s, country_);
    query.addQueryItem(u"year"_s, QString::number(year_));
    query.addQueryItem(u"type"_s, u"national,local,religious,observance"_s);
    url.setQuery(query);
    emit progress_updated(30);

    HttpRequest request;
    request.url = url;
    request.timeout_ms = timeout_ms_;
    const HttpResponse response = HttpClient::send(request);
    if (!response.is_success()) {
        emit error_occurred(u"Network Error: "_s + network_reason(response));
        return;
    }
    emit progress_updated(70);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        emit error_occurred(u"Error fetching holidays: the reply is not a JSON object"_s);
        return;
    }
    // The body carries a result code of its own besides the HTTP status. A missing meta or code
    // reads as 0 and so ends as an API error.
    const QJsonObject meta = document.object().value(u"meta"_s).toObject();
    if (meta.value(u"code"_s).toInt() != 200) {
        const QJsonValue detail = meta.value(u"error_detail"_s);
        emit error_occurred(u"API Error: "_s
                            + (detail.isString() ? detail.toString() : u"Unknown API error"_s));
        return;
    }
    emit progress_updated(100);
    // A reply without a holidays array gives an empty list, which still counts as success.
    QList<QJsonObject> holidays;
    const QJsonArray list = document.object().value(u"response"_s).toObject().value(u"holidays"_s).toArray();
    for (const QJsonValue& value : list)
        holidays.append(value.toObject());
    emit holidays_fetched(holidays);
}

} // namespace kestrova

/*
 * Sends one HTTP request and blocks the calling thread until a reply, a failure or the time-out.
 * Each call builds its own network manager and runs a local event loop, which ends on the reply's
 * finished signal or on a timer. The only state shared between calls is the atomic default
 * time-out. Error texts pass through loggable or scrubbed_error, so the URL's query stays out of
 * them.
 */
#include "core/cloud/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kestrova {
namespace {

constexpr int kDefaultTimeoutMs = 30000;
std::atomic<int> g_timeout_ms{kDefaultTimeoutMs};

QNetworkRequest network_request(const HttpRequest& request)
{
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name, value);
    return result;
}

// Qt's error texts may quote the full URL, query (and key or token) included.
QString scrubbed_error(const QString& text, const QUrl& url)
{
    // The URL can appear in readable or percent-encoded form, for instance with "a b" or "a%20b"
    // in its query, so both are replaced.
    QString result = text;
    const QString full = url.toString();
    const QString encoded = QString::fromUtf8(url.toEncoded());
    result.replace(full, HttpClient::loggable(url));
    result.replace(encoded, HttpClient::loggable(url));
    return result;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    // Header names ignore case, so "ETag" finds "etag". The first match wins, and a missing header
    // gives an empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int HttpClient::default_timeout_ms()
{
    return g_timeout_ms.load();
}

void HttpClient::set_default_timeout_ms(int timeout_ms)
{
    // Zero or a negative value restores the 30 s default.
    g_timeout_ms.store(timeout_ms > 0 ? timeout_ms : kDefaultTimeoutMs);
}

QString HttpClient::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

HttpResponse HttpClient::send(const HttpRequest& request)
{
    HttpResponse response;
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        response.error = QStringLiteral("Invalid URL: ") + loggable(request.url);
        return response;
    }
    const int timeout = request.timeout_ms > 0 ? request.timeout_ms : default_timeout_ms();

    // A manager per call keeps the call usable from any thread.
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first. The manager is its parent and
    // would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(
        manager.sendCustomRequest(network_request(request), request.method, request.body));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timed_out = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        loop.quit();
    });
    timer.start(timeout);
    // A reply that has already finished won't signal again, and the loop would then run until the
    // time-out. While it runs, the calling thread still handles its other events, except user
    // input.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // A reply that finished just as the timer fired still counts as a reply.
    if (timed_out && !reply->isFinished()) {
        reply->abort();
        response.timed_out = true;
        response.error = QStringLiteral("Request timed out after %1 s: %2")
                             .arg(QString::number(timeout / 1000.0), loggable(request.url));
        return response;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer came, as with a refused connection. A 404 or 500 has one and
    // is returned as a reply, with error left empty.
    if (!status.isValid()) {
        response.error = scrubbed_error(reply->errorString(), request.url);
        return response;
    }
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    return response;
}

} // namespace kestrova

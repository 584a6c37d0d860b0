#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace kestrova {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // 0 takes HttpClient::default_timeout_ms().
    int timeout_ms = 0;
};

// A reply of the server (any status) or a failure of the call itself.
struct HttpResponse {
    int status = 0;           // 0 when no reply arrived
    QByteArray body;
    HttpHeaders headers;
    QString error;            // empty when a reply arrived; never holds the URL's query
    bool timed_out = false;   // no reply within the time-out
    bool cancelled = false;   // the calling thread was asked to stop

    bool has_reply() const { return error.isEmpty(); }
    bool is_success() const { return has_reply() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

// The one HTTP layer: blocking calls that work on any thread. Each thread
// keeps one network access manager for all its calls, so connections (and
// TLS sessions) are reused within a sync. A call on the application's main
// thread never spins a nested event loop there: it is carried out by the
// layer's own network thread while the caller waits. A call on a QThread
// whose interruption was requested fails at once, or ends within a moment
// when under way (cancelled). Certificate checks stay on; a certificate
// failure is an ordinary failed request.
class HttpClient {
public:
    static HttpResponse send(const HttpRequest& request);

    // Every service call uses 30 s; tests shorten it.
    static int default_timeout_ms();
    static void set_default_timeout_ms(int timeout_ms);

    // The URL without query and fragment, for log lines and messages.
    static QString loggable(const QUrl& url);
};

} // namespace kestrova

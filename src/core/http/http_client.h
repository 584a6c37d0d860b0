#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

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

// What a streamed call does with its reply. Both run on the thread that
// carries out the call (the layer's network thread when called from the main
// thread); either returning false ends the call as cancelled.
struct HttpStreamHandler {
    // Once, with the status, the headers and the address answered (after
    // redirects), before the first piece of body.
    std::function<bool(const HttpResponse& head, const QUrl& final_url)> on_head;
    // Each piece of body, at most `chunk_size` bytes, in order.
    std::function<bool(QByteArrayView chunk)> on_data;
    qsizetype chunk_size = 8192;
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

    // Like send, but the body goes to the handler as it arrives and is not
    // kept in the response; the time-out is the longest wait for connecting
    // and for each piece of data, not for the whole call. Only a bounded
    // amount of body is buffered, so a large file needs little memory.
    static HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler);

    // Every service call uses 30 s; tests shorten it.
    static int default_timeout_ms();
    static void set_default_timeout_ms(int timeout_ms);

    // The URL without query and fragment, for log lines and messages.
    static QString loggable(const QUrl& url);

private:
    static HttpResponse carry_out(const HttpRequest& request, const HttpStreamHandler* stream);
};

} // namespace kestrova

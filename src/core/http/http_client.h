#pragma once

// The HTTP library: the one client every outside service goes through, blocking for workers and asynchronous
// for the window's thread. Uses Qt Network and the core base.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;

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

class HttpClient;
namespace detail {
struct HttpCallState;
using HttpPrepare = std::function<std::shared_ptr<void>(const HttpResponse&)>;
using HttpPreparedContinuation = std::function<void(const HttpResponse&, const std::shared_ptr<void>&)>;
}

// The handle of a call started with HttpClient::start or start_stream. Copies
// share one call; dropping every handle does not end the call.
class HttpCall {
public:
    HttpCall() = default;

    // Ends the call at once: its continuation never runs and the request is
    // aborted on the network thread. Call it on the continuation's thread.
    void cancel() const;
    // Started and neither finished nor cancelled.
    bool is_pending() const;

private:
    friend class HttpClient;
    explicit HttpCall(std::shared_ptr<detail::HttpCallState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::HttpCallState> state_;
};

using HttpContinuation = std::function<void(const HttpResponse& response)>;

// The one HTTP layer: blocking calls that work on any thread. Each thread
// keeps one network access manager for all its calls, so connections (and
// TLS sessions) are reused within a sync. A call on the application's main
// thread never spins a nested event loop there: it is carried out by the
// layer's own network thread while the caller waits. A call on a QThread
// whose interruption was requested fails at once, or ends within a moment
// when under way (cancelled). Certificate checks stay on; a certificate
// failure is an ordinary failed request.
//
// The window's thread never waits: it starts a call and goes on, and the
// continuation runs later on the thread of `context` (its event loop), unless
// `context` was destroyed or the call cancelled first:
//
//     call_ = HttpClient::start(request, this, [this](const HttpResponse& r) { show(r); });
//     ...
//     call_.cancel(); // e.g. from a Cancel button: nothing more arrives
//
// The blocking send and stream below are for worker threads; on the main
// thread they still work but freeze the window for the whole call.
class HttpClient {
public:
    // Carries out the request on the layer's network thread and hands the
    // response (a reply, a time-out or a failure) to `done` on the thread of
    // `context`, never before start returns. `context` must not be null and
    // must live on the calling thread, which needs a running event loop.
    static HttpCall start(const HttpRequest& request, QObject* context, HttpContinuation done);
    // As start, for a streamed reply: the handler runs on the network thread
    // as the body arrives, `done` on the thread of `context` at the end. After
    // cancel the handler sees no further piece.
    static HttpCall start_stream(const HttpRequest& request, HttpStreamHandler handler, QObject* context,
                                 HttpContinuation done);
    // As start, but `prepare` first runs on the network thread with the
    // response, so a large body is parsed there rather than on the caller's
    // thread; `done` then gets the response and what `prepare` made.
    template <typename Prepared>
    static HttpCall start_prepared(const HttpRequest& request, QObject* context,
                                   std::function<Prepared(const HttpResponse&)> prepare,
                                   std::function<void(const HttpResponse&, Prepared&)> done)
    {
        return start_call(
            request, std::nullopt,
            [prepare = std::move(prepare)](const HttpResponse& response) -> std::shared_ptr<void> {
                return std::make_shared<Prepared>(prepare(response));
            },
            context,
            [done = std::move(done)](const HttpResponse& response, const std::shared_ptr<void>& prepared) {
                if (done)
                    done(response, *std::static_pointer_cast<Prepared>(prepared));
            });
    }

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
    // The outcome of a call its caller stopped.
    static HttpResponse cancelled_response(const QUrl& url);
    // Whether the calling thread is the application's (the window's) thread.
    static bool on_main_thread();

private:
    static HttpCall start_call(const HttpRequest& request, std::optional<HttpStreamHandler> stream,
                               detail::HttpPrepare prepare, QObject* context, detail::HttpPreparedContinuation done);
    static HttpResponse carry_out(const HttpRequest& request, const HttpStreamHandler* stream);
};

} // namespace kestrova

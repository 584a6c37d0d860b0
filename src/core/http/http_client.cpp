#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrova {
namespace {

constexpr int kDefaultTimeoutMs = 30000;
// How often a call under way looks whether its thread was asked to stop.
constexpr int kCancelCheckMs = 25;
// A streamed reply keeps at most this much body in memory at once.
constexpr qint64 kStreamBufferBytes = 4 * 1024 * 1024;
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
    QString result = text;
    const QString full = url.toString();
    const QString encoded = QString::fromUtf8(url.toEncoded());
    result.replace(full, HttpClient::loggable(url));
    result.replace(encoded, HttpClient::loggable(url));
    return result;
}

HttpResponse invalid_url_response(const QUrl& url)
{
    HttpResponse response;
    response.error = QStringLiteral("Invalid URL: ") + HttpClient::loggable(url);
    return response;
}

bool has_valid_url(const HttpRequest& request)
{
    return request.url.isValid() && !request.url.host().isEmpty();
}

int timeout_of(const HttpRequest& request)
{
    return request.timeout_ms > 0 ? request.timeout_ms : HttpClient::default_timeout_ms();
}

// The application's destructor stops delivering events to every thread before
// it waits for the shared thread pool, so a worker still waiting on a reply by
// then would wait for ever (its time-out and its stop check are events too).
// A routine that runs just before that tells such calls to end and waits for
// them; each ends at its next stop check.
struct WorkerCalls {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;                     // guarded by mutex
    QCoreApplication* watched = nullptr; // the application the routine is set for; guarded by mutex
    std::atomic<bool> closing = false;
};

WorkerCalls& worker_calls()
{
    static auto* calls = new WorkerCalls; // used from the application's destructor: never destroyed
    return *calls;
}

void end_worker_calls()
{
    WorkerCalls& calls = worker_calls();
    calls.closing = true;
    std::unique_lock lock(calls.mutex);
    calls.watched = nullptr;
    // The bound only guards against a call held up outside its loop.
    calls.ended.wait_for(lock, std::chrono::seconds(2), [&] { return calls.running == 0; });
}

// One worker call for the routine above; not admitted while the application closes.
class WorkerCallScope {
public:
    WorkerCallScope()
    {
        WorkerCalls& calls = worker_calls();
        const std::lock_guard lock(calls.mutex);
        QCoreApplication* app = QCoreApplication::instance();
        if (app && calls.watched != app) {
            calls.watched = app;
            calls.closing = false;
            qAddPostRoutine(end_worker_calls);
        }
        admitted_ = !calls.closing;
        if (admitted_)
            ++calls.running;
    }
    ~WorkerCallScope()
    {
        if (!admitted_)
            return;
        WorkerCalls& calls = worker_calls();
        const std::lock_guard lock(calls.mutex);
        --calls.running;
        calls.ended.notify_all();
    }
    WorkerCallScope(const WorkerCallScope&) = delete;
    WorkerCallScope& operator=(const WorkerCallScope&) = delete;

    bool admitted() const { return admitted_; }

private:
    bool admitted_ = false;
};

// The manager of the calling thread, made at its first call and deleted
// when the thread ends.
QNetworkAccessManager& thread_manager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

// Tells a call under way that its caller no longer wants it; null when
// nothing can ask.
using StopCheck = std::function<bool()>;

// One request under way on the current thread's manager. `on_done` runs
// once, on that thread, when a reply came, the time-out passed or the
// stop check said stop.
class PendingCall final : public QObject {
public:
    PendingCall(const HttpRequest& request, int timeout_ms, StopCheck stop_requested,
                const HttpStreamHandler* stream = nullptr, QObject* parent = nullptr)
        : QObject(parent)
        , request_(request)
        , timeout_ms_(timeout_ms)
        , stop_requested_(std::move(stop_requested))
        , stream_(stream)
    {
        reply_.reset(thread_manager().sendCustomRequest(network_request(request), request.method, request.body));
        QObject::connect(reply_.get(), &QNetworkReply::finished, this, [this] { finish_with_reply(); });
        if (stream_) {
            reply_->setReadBufferSize(kStreamBufferBytes);
            QObject::connect(reply_.get(), &QNetworkReply::readyRead, this, [this] { pass_on_body(); });
            // Any sign of life restarts the wait: the limit is per wait on data.
            QObject::connect(reply_.get(), &QNetworkReply::metaDataChanged, this, [this] { timeout_.start(); });
        }
        timeout_.setSingleShot(true);
        QObject::connect(&timeout_, &QTimer::timeout, this, [this] { finish_timed_out(); });
        timeout_.start(timeout_ms);
        if (stop_requested_) {
            QObject::connect(&cancel_check_, &QTimer::timeout, this, [this] {
                if (stop_requested_())
                    finish_cancelled();
            });
            cancel_check_.start(kCancelCheckMs);
        }
    }
    ~PendingCall() override
    {
        if (reply_ && !reply_->isFinished()) {
            reply_->disconnect(this);
            reply_->abort();
        }
    }

    std::function<void()> on_done;
    HttpResponse response;
    bool done = false;

    void cancel_now() { finish_cancelled(); }

private:
    void finish()
    {
        timeout_.stop();
        cancel_check_.stop();
        done = true;
        if (on_done)
            on_done();
    }
    void finish_with_reply()
    {
        if (done)
            return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            response.error = scrubbed_error(reply_->errorString(), request_.url);
        } else if (stream_) {
            if (!pass_on_body())
                return;
            response = head();
            // A reply cut short after its head is a failure of the transfer.
            const auto error = reply_->error();
            if (error != QNetworkReply::NoError && response.status < 400)
                response = failed(scrubbed_error(reply_->errorString(), request_.url));
        } else {
            response.status = status.toInt();
            response.body = reply_->readAll();
            for (const auto& pair : reply_->rawHeaderPairs())
                response.headers.append(pair);
        }
        finish();
    }
    HttpResponse head() const
    {
        HttpResponse result;
        result.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& pair : reply_->rawHeaderPairs())
            result.headers.append(pair);
        return result;
    }
    static HttpResponse failed(const QString& error)
    {
        HttpResponse result;
        result.error = error;
        return result;
    }
    // Hands the body read so far to the stream handler; false when the call ended.
    bool pass_on_body()
    {
        if (done)
            return false;
        timeout_.start();
        if (!head_passed_) {
            if (!reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                return true;
            head_passed_ = true;
            if (stream_->on_head && !stream_->on_head(head(), reply_->url())) {
                finish_cancelled();
                return false;
            }
        }
        const qsizetype chunk = stream_->chunk_size > 0 ? stream_->chunk_size : 8192;
        while (reply_->bytesAvailable() > 0) {
            if (stop_requested_ && stop_requested_()) {
                finish_cancelled();
                return false;
            }
            const QByteArray piece = reply_->read(chunk);
            if (piece.isEmpty())
                break;
            if (stream_->on_data && !stream_->on_data(piece)) {
                finish_cancelled();
                return false;
            }
        }
        return true;
    }
    void finish_timed_out()
    {
        HttpResponse timed_out;
        timed_out.timed_out = true;
        timed_out.error = QStringLiteral("Request timed out after %1 s: %2")
                              .arg(QString::number(timeout_ms_ / 1000.0), HttpClient::loggable(request_.url));
        abandon_with(timed_out);
    }
    void finish_cancelled() { abandon_with(HttpClient::cancelled_response(request_.url)); }
    // Ends the call without its reply, which is aborted.
    void abandon_with(const HttpResponse& outcome)
    {
        if (done)
            return;
        reply_->disconnect(this);
        reply_->abort();
        response = outcome;
        finish();
    }

    HttpRequest request_;
    int timeout_ms_;
    StopCheck stop_requested_;
    const HttpStreamHandler* stream_;
    bool head_passed_ = false;
    std::unique_ptr<QNetworkReply> reply_;
    QTimer timeout_;
    QTimer cancel_check_;
};

} // namespace

namespace detail {

// Shared by the handles of an asynchronous call and the network thread.
struct HttpCallState {
    HttpRequest request;
    int timeout_ms = 0;
    std::optional<HttpStreamHandler> stream;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // On the network thread, before the answer goes to the continuation's thread.
    detail::HttpPrepare prepare;
    // Only on the continuation's thread.
    detail::HttpPreparedContinuation done;
    // Lives on the continuation's thread, a child of the caller's context;
    // the network thread posts the end of the call to it. Null once it is gone.
    std::mutex mutex;
    QObject* receiver = nullptr;
    // On the network thread only.
    QPointer<QObject> call;

    // Hands `response` to the continuation's thread, unless the receiver is gone.
    void deliver(const std::shared_ptr<HttpCallState>& self, const HttpResponse& response,
                 std::shared_ptr<void> prepared = nullptr)
    {
        const std::lock_guard lock(mutex);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(receiver, [self, response, prepared = std::move(prepared)] {
            self->run_continuation(response, prepared);
        }, Qt::QueuedConnection);
    }
    // On the continuation's thread.
    void run_continuation(const HttpResponse& response, const std::shared_ptr<void>& prepared)
    {
        if (cancelled.load() || finished.exchange(true))
            return;
        drop_receiver();
        const detail::HttpPreparedContinuation continuation = std::move(done);
        done = nullptr;
        if (continuation)
            continuation(response, prepared);
    }
    // On the continuation's thread.
    void drop_receiver()
    {
        QObject* gone = nullptr;
        {
            const std::lock_guard lock(mutex);
            std::swap(gone, receiver);
        }
        delete gone;
    }
};

} // namespace detail

namespace {

// Serves the main thread's calls on a thread of the layer's own, so the
// main thread waits on a semaphore instead of running events inside a call.
class NetworkThread {
public:
    static NetworkThread& instance()
    {
        static NetworkThread network;
        return network;
    }

    HttpResponse send(const HttpRequest& request, int timeout_ms, const HttpStreamHandler* stream)
    {
        QObject* context = running_context();
        HttpResponse response;
        QSemaphore done;
        QMetaObject::invokeMethod(context, [&] {
            auto* call = new PendingCall(request, timeout_ms, nullptr, stream);
            call->on_done = [call, &response, &done] {
                response = call->response;
                call->deleteLater();
                done.release();
            };
        }, Qt::QueuedConnection);
        done.acquire();
        return response;
    }

    void start(const std::shared_ptr<detail::HttpCallState>& state)
    {
        QObject* context = running_context();
        QMetaObject::invokeMethod(context, [state, context] {
            if (state->cancelled.load())
                return;
            const HttpStreamHandler* stream = state->stream ? &*state->stream : nullptr;
            auto* call = new PendingCall(state->request, state->timeout_ms,
                                         [state] { return state->cancelled.load(); }, stream, context);
            state->call = call;
            call->on_done = [call, state] {
                call->deleteLater();
                if (state->cancelled.load())
                    return;
                std::shared_ptr<void> prepared = state->prepare ? state->prepare(call->response) : nullptr;
                state->deliver(state, call->response, std::move(prepared));
            };
        }, Qt::QueuedConnection);
    }

    void cancel(const std::shared_ptr<detail::HttpCallState>& state)
    {
        QObject* context = running_context();
        QMetaObject::invokeMethod(context, [state] {
            if (auto* call = static_cast<PendingCall*>(state->call.data()))
                call->cancel_now();
        }, Qt::QueuedConnection);
    }

private:
    QObject* running_context()
    {
        const std::lock_guard lock(mutex_);
        if (!thread_) {
            thread_ = std::make_unique<QThread>();
            thread_->setObjectName(QStringLiteral("kestrova-http"));
            context_ = new QObject;
            context_->moveToThread(thread_.get());
            thread_->start();
            // Ended with the application object, before Qt's own teardown.
            qAddPostRoutine(&NetworkThread::stop_instance);
        }
        return context_;
    }
    static void stop_instance() { instance().stop(); }
    NetworkThread() = default;
    ~NetworkThread()
    {
        // Still running only when the application object was never destroyed:
        // the process is ending, and a running QThread must not be destroyed.
        if (thread_)
            (void)thread_.release();
    }
    void stop()
    {
        std::unique_ptr<QThread> thread;
        {
            const std::lock_guard lock(mutex_);
            thread = std::move(thread_);
        }
        if (!thread)
            return;
        QMetaObject::invokeMethod(context_, [context = context_] { delete context; }, Qt::BlockingQueuedConnection);
        context_ = nullptr;
        thread->quit();
        thread->wait();
    }

    std::mutex mutex_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;
};

} // namespace

HttpResponse HttpClient::cancelled_response(const QUrl& url)
{
    HttpResponse response;
    response.cancelled = true;
    response.error = QStringLiteral("Request cancelled: ") + loggable(url);
    return response;
}

bool HttpClient::on_main_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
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
    g_timeout_ms.store(timeout_ms > 0 ? timeout_ms : kDefaultTimeoutMs);
}

QString HttpClient::loggable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void HttpCall::cancel() const
{
    if (!state_ || state_->finished.load() || state_->cancelled.exchange(true))
        return;
    state_->done = nullptr;
    state_->drop_receiver();
    NetworkThread::instance().cancel(state_);
}

bool HttpCall::is_pending() const
{
    return state_ && !state_->finished.load() && !state_->cancelled.load();
}

namespace {

detail::HttpPreparedContinuation plain(HttpContinuation done)
{
    return [done = std::move(done)](const HttpResponse& response, const std::shared_ptr<void>&) {
        if (done)
            done(response);
    };
}

} // namespace

HttpCall HttpClient::start(const HttpRequest& request, QObject* context, HttpContinuation done)
{
    return start_call(request, std::nullopt, nullptr, context, plain(std::move(done)));
}

HttpCall HttpClient::start_stream(const HttpRequest& request, HttpStreamHandler handler, QObject* context,
                                  HttpContinuation done)
{
    return start_call(request, std::move(handler), nullptr, context, plain(std::move(done)));
}

HttpCall HttpClient::start_call(const HttpRequest& request, std::optional<HttpStreamHandler> stream,
                                detail::HttpPrepare prepare, QObject* context,
                                detail::HttpPreparedContinuation done)
{
    Q_ASSERT(context);
    auto state = std::make_shared<detail::HttpCallState>();
    state->request = request;
    state->timeout_ms = timeout_of(request);
    state->stream = std::move(stream);
    state->prepare = std::move(prepare);
    state->done = std::move(done);
    // Destroyed with the context, so nothing reaches a caller that is gone.
    state->receiver = new QObject(context);
    const std::weak_ptr<detail::HttpCallState> weak = state;
    QObject::connect(state->receiver, &QObject::destroyed, [weak] {
        if (const auto held = weak.lock()) {
            const std::lock_guard lock(held->mutex);
            held->receiver = nullptr;
        }
    });

    if (!has_valid_url(request)) {
        // Failed before it left: answered later all the same, as every other outcome.
        const HttpResponse response = invalid_url_response(request.url);
        std::shared_ptr<void> prepared = state->prepare ? state->prepare(response) : nullptr;
        state->deliver(state, response, std::move(prepared));
        return HttpCall(state);
    }
    NetworkThread::instance().start(state);
    return HttpCall(state);
}

HttpResponse HttpClient::send(const HttpRequest& request)
{
    return carry_out(request, nullptr);
}

HttpResponse HttpClient::stream(const HttpRequest& request, const HttpStreamHandler& handler)
{
    return carry_out(request, &handler);
}

HttpResponse HttpClient::carry_out(const HttpRequest& request, const HttpStreamHandler* stream)
{
    if (!has_valid_url(request))
        return invalid_url_response(request.url);
    const int timeout = timeout_of(request);
    if (on_main_thread())
        return NetworkThread::instance().send(request, timeout, stream);

    QThread* thread = QThread::currentThread();
    const WorkerCallScope scope;
    if (!scope.admitted() || thread->isInterruptionRequested())
        return cancelled_response(request.url);
    // A worker thread waits in a loop of its own; nothing else runs on it meanwhile.
    QEventLoop loop;
    PendingCall call(
        request, timeout,
        [thread] { return thread->isInterruptionRequested() || worker_calls().closing.load(); }, stream);
    call.on_done = [&loop] { loop.quit(); };
    if (!call.done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return call.response;
}

} // namespace kestrova

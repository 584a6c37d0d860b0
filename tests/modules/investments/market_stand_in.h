/*
 * Runs a small HTTP server for tests and lets the test thread steer it while it answers. The test
 * side and the server side share one State, whose mutex guards the handler and the log. Each
 * request is logged first, then answered by a copy of the current handler, or by a fixed 404 when
 * none is set. Tests set a handler, pass base_url() to the code under test and afterwards read
 * requests() or count().
 */
#pragma once

// A stand-in for the price services on 127.0.0.1: canned replies by path,
// with a request log. It answers on a thread of its own, so the blocking
// HTTP layer reaches it from any thread.

#include "support/server_thread.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestrova::testing {

class MarketStandIn {
public:
    struct Reply {
        // The defaults let a handler return just {404, "{}"}; the type is then JSON, with no delay
        // and no further headers.
        Reply(int status_ = 200, QByteArray body_ = {}, QByteArray content_type_ = "application/json",
              int delay_ms_ = 0, QList<QPair<QByteArray, QByteArray>> headers_ = {})
            : status(status_), body(std::move(body_)), content_type(std::move(content_type_)), delay_ms(delay_ms_),
              headers(std::move(headers_))
        {
        }
        int status;
        QByteArray body;
        QByteArray content_type;
        // In milliseconds, slept on the server's thread before answering, so it also holds up the
        // requests that follow.
        int delay_ms;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    // Decides the reply from the path and the query; unset paths answer 404.
    using Handler = std::function<Reply(const QString& path, const QUrlQuery& query, const QByteArray& cookie)>;

    MarketStandIn() : state_(std::make_shared<State>()) {}
    MarketStandIn(const MarketStandIn&) = delete;
    MarketStandIn& operator=(const MarketStandIn&) = delete;

    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_thread_.port()); }
    // May be called while the server runs: a request already being answered keeps the handler it
    // copied.
    void set_handler(Handler handler)
    {
        QMutexLocker lock(&state_->mutex);
        state_->handler = std::move(handler);
    }
    // "path?query" of every request, in arrival order.
    QStringList requests() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->log;
    }
    // Matches by prefix against the logged "path?query", so a path counts with whatever query
    // follows it, and so does a longer path that begins the same way.
    int count(const QString& path_prefix) const
    {
        int n = 0;
        for (const QString& r : requests())
            n += r.startsWith(path_prefix);
        return n;
    }
    void clear_requests()
    {
        QMutexLocker lock(&state_->mutex);
        state_->log.clear();
    }

private:
    struct State {
        QMutex mutex;
        Handler handler;
        QStringList log;
    };

    class Server final : public QAbstractHttpServer {
    public:
        explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

    protected:
        bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            const QString path = request.url().path();
            const QUrlQuery query(request.url());
            Handler handler;
            {
                QMutexLocker lock(&state_->mutex);
                // Logged before the reply is chosen, so requests that end in 404 are in the log
                // too.
                state_->log << path + (query.isEmpty() ? QString() : u'?' + query.toString(QUrl::FullyDecoded));
                // Copied under the lock and called after it is released, so a handler may itself
                // call requests() or set_handler() without a deadlock.
                handler = state_->handler;
            }
            Reply reply{404, R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found"}}})"};
            if (handler)
                reply = handler(path, query, request.value("Cookie"));
            if (reply.delay_ms > 0)
                QThread::msleep(ulong(reply.delay_ms));
            auto responder = makeResponder(request, socket);
            responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
            responder.writeHeader("Content-Type", reply.content_type);
            // The reply is written piece by piece, so the length is given here for the client to
            // know where the body ends.
            responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            for (const auto& [name, value] : reply.headers)
                responder.writeHeader(name, value);
            responder.writeBody(reply.body);
            // True marks the request as handled, which keeps the base class from calling
            // missingHandler.
            return true;
        }
        void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
        }

    private:
        std::shared_ptr<State> state_;
    };

    // Must stay above server_thread_, which is initialised from it; in destruction the server
    // thread goes first.
    std::shared_ptr<State> state_;
    kestrova::testing::ServerThread<Server> server_thread_{state_};
};

} // namespace kestrova::testing

/*
 * Runs a small local HTTP server that tests can point a client at. A test sets a reply and reads
 * back the requested URLs from its own thread, while the handler runs on the server's thread; one
 * mutex guards the reply and the request list they share. The client finds the server through
 * endpoint(), which carries the port in use.
 */
#pragma once

#include "support/server_thread.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMutex>
#include <QThread>
#include <QUrlQuery>

#include <memory>

namespace kestrova::testing {

// A stand-in for the holiday service on 127.0.0.1, on a thread of its own.
// It answers every request with the reply set last; a held reply is never
// written, so the client runs into its time-out.
class HolidayStandIn {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool hold = false;
    };

    HolidayStandIn() {}
    HolidayStandIn(const HolidayStandIn&) = delete;
    HolidayStandIn& operator=(const HolidayStandIn&) = delete;

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_thread_.port()); }
    void set_reply(Reply reply)
    {
        QMutexLocker lock(&mutex_);
        reply_ = std::move(reply);
    }
    QList<QUrl> requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    class Server final : public QAbstractHttpServer {
    public:
        explicit Server(HolidayStandIn* owner) : owner_(owner) {}

    protected:
        bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            Reply reply;
            {
                QMutexLocker lock(&owner_->mutex_);
                owner_->requests_.append(request.url());
                // The reply is copied under the lock, so a later set_reply cannot change an answer
                // being written. The URL is recorded first, which means held requests are listed
                // too.
                reply = owner_->reply_;
            }
            if (reply.hold)
                return true;
            QHttpServerResponder responder = makeResponder(request, socket);
            responder.write(reply.body, "application/json", QHttpServerResponder::StatusCode(reply.status));
            return true;
        }
        void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
        }

    private:
        HolidayStandIn* owner_;
    };

    mutable QMutex mutex_;
    Reply reply_;
    QList<QUrl> requests_;
    // Declared last so that the mutex, reply and list exist before the server is built and outlive
    // it on destruction.
    kestrova::testing::ServerThread<Server> server_thread_{this};
};

} // namespace kestrova::testing

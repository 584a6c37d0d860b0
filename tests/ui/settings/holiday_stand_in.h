/*
 * Runs a small HTTP server on its own thread, so a test can choose what a client receives and read
 * back which URLs it asked for. The constructor blocks until the listen attempt is over, and the
 * destructor takes the server down in its own thread. In between, both threads share the reply and
 * the request log under one mutex.
 */
#pragma once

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

    HolidayStandIn()
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        // Sockets belong to the thread that creates them, so the server is built there. Blocking
        // sets port_ before the constructor returns, so endpoint() needs no lock.
        QMetaObject::invokeMethod(context_, [this] {
            server_ = new Server(this);
            // Port 0 lets the system pick a free port, which listen() returns.
            port_ = server_->listen(QHostAddress::LocalHost, 0);
        }, Qt::BlockingQueuedConnection);
    }
    ~HolidayStandIn()
    {
        // This must come before quit(): without a running event loop the blocking call would never
        // return.
        QMetaObject::invokeMethod(context_, [this] {
            delete server_;
            delete context_;
        }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    HolidayStandIn(const HolidayStandIn&) = delete;
    HolidayStandIn& operator=(const HolidayStandIn&) = delete;

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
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
                reply = owner_->reply_;
            }
            // Returning true counts the request as handled, so missingHandler() is not called. The
            // URL is already logged, so held requests show up in requests() too.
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
    QThread thread_;
    QObject* context_ = nullptr;
    Server* server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace kestrova::testing

#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace kestrova::bench {

// A server on 127.0.0.1 that accepts connections and never answers, on its
// own thread: every call to it waits for its time-out.
class SilentServer {
public:
    SilentServer()
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QMetaObject::invokeMethod(context_, [this] {
            server_ = new QTcpServer(context_);
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
            QObject::connect(server_, &QTcpServer::newConnection, context_, [this] {
                while (QTcpSocket* socket = server_->nextPendingConnection())
                    socket->setParent(context_); // held open, never read or answered
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~SilentServer()
    {
        QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    quint16 port() const { return port_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

private:
    QThread thread_;
    QObject* context_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace kestrova::bench

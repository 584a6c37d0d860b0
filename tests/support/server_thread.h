#pragma once

#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <utility>

namespace kestrova::testing {

// A stand-in server on 127.0.0.1, built, run and deleted on a thread of its
// own, so a test's blocking calls to it are answered. `Server` is made from
// the given arguments on that thread and has `quint16 listen(const
// QHostAddress&, quint16)` (QHttpServer's, or a wrapper of it).
template <typename Server>
class ServerThread {
public:
    template <typename... Args>
    explicit ServerThread(Args&&... args)
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QMetaObject::invokeMethod(context_, [&] {
            server_ = new Server(std::forward<Args>(args)...);
            port_ = server_->listen(QHostAddress::LocalHost, 0);
        }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(context_, [this] {
            delete server_;
            delete context_;
        }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    quint16 port() const { return port_; } // 0 when it could not listen
    Server* server() const { return server_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;
    Server* server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace kestrova::testing

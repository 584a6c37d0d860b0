/*
 * Serves canned replies to the code under test and signs data for it. A connection collects bytes
 * until the blank line that ends the request head; the head is parsed, recorded and given to the
 * test's handler, and the reply it returns is written out with the chosen defect. All socket work
 * runs on the server thread, while tests use url() and requests() from their own, so the request
 * list is guarded by a mutex.
 */
#pragma once

// A stand-in release site on 127.0.0.1 for the update tests: a raw HTTP/1.1
// server on a thread of its own, so it can also give the broken replies a
// real site might (no length, cut short, a stall) and record every request.
// Also an Ed25519 key pair made at run time to sign feeds.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace kestrova::testing {

// Only the head is kept, not a body. A header sent twice keeps its last value.
struct StandInRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;   // names in lower case
};

struct StandInReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool send_length = true;   // Content-Length header
    // Content-Length still states the full size, so the client can tell that the body was cut.
    qsizetype cut_after = -1;  // close after this many body bytes
    // As with cut_after, -1 turns this off and 0 counts: the headers go out and no body follows.
    qsizetype stall_after = -1; // send this many body bytes, then nothing more
    bool hold = false;          // read the request, never answer
};

inline StandInReply held() { StandInReply reply; reply.hold = true; return reply; }

// The values are matched to the fields by position, so status, headers and body must stay first
// and in this order.
inline StandInReply not_found() { return {404, {}, "not found"}; }

class ReleaseStandIn {
public:
    using Handler = std::function<StandInReply(const StandInRequest&)>;

    // The handler is called on the server thread, so data it shares with the test needs its own
    // guard.
    explicit ReleaseStandIn(Handler handler)
        : handler_(std::move(handler))
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        // The server must be made on the thread that runs its events. Blocking until then means
        // port_ is set before the constructor returns.
        QMetaObject::invokeMethod(context_, [this] {
            server_ = new QTcpServer(context_);
            QObject::connect(server_, &QTcpServer::newConnection, context_, [this] { accept(); });
            // Port 0 lets the system pick a free one, so several servers can run at once.
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~ReleaseStandIn()
    {
        // This must come before quit(), as the blocking call needs a running event loop. Deleting
        // context_ takes its child server_ along.
        QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ReleaseStandIn(const ReleaseStandIn&) = delete;
    ReleaseStandIn& operator=(const ReleaseStandIn&) = delete;

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path; }
    QList<StandInRequest> requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            // A head may arrive in several pieces, so the buffer is shared with the handler below
            // and lives as long as the connection does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // The mark keeps later bytes on the same connection from causing a second answer.
                if (end < 0 || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                answer(socket, parse(buffer->left(end)));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    static StandInRequest parse(const QByteArray& head)
    {
        StandInRequest request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Splits at the first colon only: "X-A: b:c" gives x-a and "b:c". Lines without a name
            // are skipped.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        return request;
    }
    void answer(QTcpSocket* socket, const StandInRequest& request)
    {
        StandInReply reply;
        {
            // The lock is released before the handler runs, so the handler may call requests()
            // without a deadlock and finds this request listed.
            QMutexLocker lock(&mutex_);
            requests_.append(request);
        }
        reply = handler_(request);
        if (reply.hold)
            return;   // the connection stays open and nothing is sent
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        if (reply.send_length)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "\r\n";
        QByteArray body = reply.body;
        if (reply.cut_after >= 0)
            body.truncate(reply.cut_after);
        if (reply.stall_after >= 0)
            body.truncate(reply.stall_after);
        socket->write(out + body);
        if (reply.stall_after >= 0)
            return;   // the connection stays open and silent
        // Closes once everything is written; bytesWritten may also fire after only a part.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    }

    Handler handler_;
    QThread thread_;
    QObject* context_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<StandInRequest> requests_;
};

// An Ed25519 key pair made for one test run.
class TestSigningKey {
public:
    TestSigningKey()
    {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        key_.reset(key);
    }
    QByteArray public_key_base64() const
    {
        // An Ed25519 public key is 32 raw bytes; length goes in as the room and comes back as the
        // size used.
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
        return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length)).toBase64();
    }
    QByteArray sign_base64(const QByteArray& message) const
    {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 hashes the message itself and signs it in one call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length)).toBase64();
    }

private:
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace kestrova::testing

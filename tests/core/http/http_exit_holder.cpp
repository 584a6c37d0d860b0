// A program that ends while a worker of the shared pool still waits on a
// reply that never comes: it prints what that call returned and must exit.
#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Never deleted: the connection stays open, unanswered, until the process ends.
    auto* server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0))
        return 2;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/held").arg(server->serverPort()));
    QThreadPool::globalInstance()->start([url] {
        kestrova::HttpRequest request;
        request.url = url;
        request.timeout_ms = 120000;
        const kestrova::HttpResponse response = kestrova::HttpClient::send(request);
        std::puts(response.cancelled ? "cancelled" : response.has_reply() ? "answered" : "failed");
        std::fflush(stdout);
    });
    // The request has arrived, so the worker is waiting on its reply.
    if (!server->waitForNewConnection(30000))
        return 3;
    QTcpSocket* socket = server->nextPendingConnection();
    if (!socket->waitForReadyRead(30000))
        return 4;
    std::puts("held");
    std::fflush(stdout);
    return 0;
}

#include "core/http/http_client.h"
#include "support/firebase_stand_in.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace kestrova;
using kestrova::testing::FirebaseStandIn;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.is_running());
        server.set_value(QStringLiteral("public/greeting"), QStringLiteral("hello"));
    }
    void TearDown() override { HttpClient::set_default_timeout_ms(30000); }

    // A database read that the stand-in refuses (no token) with 401: a full round trip.
    HttpRequest read_request() const
    {
        HttpRequest request;
        request.url = QUrl(server.database_url() + QStringLiteral("/public/greeting.json"));
        return request;
    }

    FirebaseStandIn server;
};

TEST_F(HttpClientTest, CallsOnOneWorkerThreadShareOneConnection)
{
    std::vector<int> statuses;
    std::thread worker([&] {
        for (int i = 0; i < 4; ++i)
            statuses.push_back(HttpClient::send(read_request()).status);
    });
    worker.join();
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401}));
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.connection_count(), 1);
}

TEST_F(HttpClientTest, EachThreadHasItsOwnManager)
{
    auto calls = [this] {
        HttpClient::send(read_request());
        HttpClient::send(read_request());
    };
    std::thread first(calls);
    first.join();
    std::thread second(calls);
    second.join();
    // One connection per thread, reused for its second call.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.connection_count(), 2);
}

TEST_F(HttpClientTest, MainThreadCallRunsNoEventsMeanwhile)
{
    bool ran = false;
    QTimer::singleShot(0, qApp, [&] { ran = true; });
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    const HttpResponse first = HttpClient::send(read_request());
    const HttpResponse second = HttpClient::send(read_request());
    EXPECT_EQ(first.status, 401);
    EXPECT_EQ(second.status, 401);
    EXPECT_FALSE(ran) << "a call on the main thread must not run its events";
    EXPECT_EQ(server.connection_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(HttpClientTest, NoReplyInTimeIsATimeOut)
{
    server.hold_next_requests(1);
    HttpRequest request = read_request();
    request.timeout_ms = 200;
    HttpResponse response;
    std::thread worker([&] { response = HttpClient::send(request); });
    worker.join();
    EXPECT_TRUE(response.timed_out);
    EXPECT_FALSE(response.has_reply());
    EXPECT_TRUE(response.error.startsWith(QStringLiteral("Request timed out after 0.2 s"))) << response.error.toStdString();
    server.release_held_requests();
    // The manager stays usable after the aborted call.
    std::thread again([&] { response = HttpClient::send(read_request()); });
    again.join();
    EXPECT_EQ(response.status, 401);
}

TEST_F(HttpClientTest, InterruptedThreadEndsItsCallAndSendsNoMore)
{
    server.hold_next_requests(1);
    HttpResponse during;
    HttpResponse after;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        during = HttpClient::send(read_request());
        after = HttpClient::send(read_request());
    }));
    worker->start();
    ASSERT_TRUE(server.wait_until_held(1));
    worker->requestInterruption();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(during.cancelled);
    EXPECT_FALSE(during.timed_out);
    EXPECT_TRUE(during.error.startsWith(QStringLiteral("Request cancelled"))) << during.error.toStdString();
    EXPECT_TRUE(after.cancelled);
    server.release_held_requests();
    EXPECT_EQ(server.requests().size(), 1) << "no request leaves an interrupted thread";
}

TEST_F(HttpClientTest, BadUrlAndClosedPortFailWithoutAReply)
{
    HttpRequest bad;
    bad.url = QUrl(QStringLiteral("not a url"));
    EXPECT_TRUE(HttpClient::send(bad).error.startsWith(QStringLiteral("Invalid URL")));

    HttpRequest keyed = read_request();
    keyed.url.setQuery(QStringLiteral("key=secret-key"));
    keyed.url.setPort(1);
    const HttpResponse refused = HttpClient::send(keyed);
    EXPECT_FALSE(refused.has_reply());
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.contains(QStringLiteral("secret-key")));
}

} // namespace

#include "core/http/http_client.h"
#include "support/eventually.h"
#include "support/firebase_stand_in.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace kestrova;
using kestrova::testing::eventually;
using kestrova::testing::FirebaseStandIn;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.is_running());
        server.set_value(QStringLiteral("public/greeting"), QStringLiteral("hello"));
    }
    // The default timeout is shared by the whole process, so it is put back after each test.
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

// The vector needs no lock, because the main thread reads it after join(). Four requests over one
// connection show that the thread's manager lives on between calls; a new one for each send would
// open four.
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

// The threads run one after the other, so the second could have reused the first one's connection
// if the manager were shared. Two connections for four requests show that it isn't.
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

// The ticker stands for the user interface: it can fire only while this thread's event loop turns,
// so its count shows whether a pending call blocks the thread.
TEST_F(HttpClientTest, MainThreadKeepsTurningWhileTheServerHoldsACall)
{
    server.hold_next_requests(1);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    QObject context;
    std::optional<HttpResponse> answer;
    QThread* answered_on = nullptr;
    const HttpCall call = HttpClient::start(read_request(), &context, [&](const HttpResponse& response) {
        answer = response;
        answered_on = QThread::currentThread();
    });
    EXPECT_TRUE(call.is_pending());
    // Returned at once: the request is still on its way to the server.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(eventually([&] { return server.wait_until_held(1, 0); }));
    // Counting starts once the server holds the request, so ticks from the time of sending don't
    // help. Ten more at 10 ms need about 100 ms, well within the 2000 ms allowed.
    const int ticks_when_held = ticks;
    ASSERT_TRUE(eventually([&] { return ticks >= ticks_when_held + 10; }, 2000))
        << "the main thread's timers must fire while the server holds the call";
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(call.is_pending());

    server.release_held_requests();
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(answered_on, QThread::currentThread());
    EXPECT_FALSE(call.is_pending());
}

// The cancelled call has to stop being pending at once, without waiting for the server. Releasing
// the held request afterwards gives a late reply its chance, and the second call shows that the
// layer still works.
TEST_F(HttpClientTest, CancelledCallNeverAnswersAndIsAbortedAtOnce)
{
    server.hold_next_requests(1);
    QObject context;
    bool answered = false;
    const HttpCall call = HttpClient::start(read_request(), &context, [&](const HttpResponse&) { answered = true; });
    ASSERT_TRUE(eventually([&] { return server.wait_until_held(1, 0); }));
    call.cancel();
    EXPECT_FALSE(call.is_pending());
    server.release_held_requests();
    // A later call on the same layer is answered; the cancelled one never is.
    std::optional<HttpResponse> next;
    const HttpCall later = HttpClient::start(read_request(), &context, [&](const HttpResponse& r) { next = r; });
    ASSERT_TRUE(eventually([&] { return next.has_value(); }));
    EXPECT_EQ(next->status, 401);
    // Delivers whatever is still queued for this thread, so a late answer would show before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// Destroying the context object is a cancellation of its own kind: the callback may refer to
// things that went with it, so it must not run even though the server replies afterwards.
TEST_F(HttpClientTest, CallOfAGoneContextAnswersNobody)
{
    server.hold_next_requests(1);
    bool answered = false;
    auto context = std::make_unique<QObject>();
    HttpClient::start(read_request(), context.get(), [&](const HttpResponse&) { answered = true; });
    ASSERT_TRUE(eventually([&] { return server.wait_until_held(1, 0); }));
    context.reset();
    server.release_held_requests();
    QObject other;
    std::optional<HttpResponse> next;
    // The returned HttpCall is dropped here and the answer still arrives, so letting go of the
    // handle doesn't cancel a call.
    HttpClient::start(read_request(), &other, [&](const HttpResponse& r) { next = r; });
    ASSERT_TRUE(eventually([&] { return next.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// A bad address is known to be bad before anything is sent, yet its failure too must arrive later
// through the event loop. Callers can then rely on start() having returned before their
// continuation runs. The text gives the limit in seconds, so 200 ms reads as 0.2 s.
TEST_F(HttpClientTest, AsynchronousFailuresAnswerLaterWithTheirKind)
{
    struct Case {
        const char* name;
        bool hold;
        QString url;
        int timeout_ms;
        bool timed_out;
        QString error_start;
    };
    const QString good = read_request().url.toString();
    const QList<Case> cases{
        {"no reply in time", true, good, 200, true, QStringLiteral("Request timed out after 0.2 s")},
        {"bad address", false, QStringLiteral("not a url"), 0, false, QStringLiteral("Invalid URL")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hold)
            server.hold_next_requests(1);
        HttpRequest request;
        request.url = QUrl(c.url);
        request.timeout_ms = c.timeout_ms;
        QObject context;
        std::optional<HttpResponse> answer;
        HttpClient::start(request, &context, [&](const HttpResponse& r) { answer = r; });
        EXPECT_FALSE(answer.has_value()) << "the continuation never runs inside start";
        ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
        EXPECT_FALSE(answer->has_reply());
        EXPECT_EQ(answer->timed_out, c.timed_out);
        EXPECT_TRUE(answer->error.startsWith(c.error_start)) << answer->error.toStdString();
        // Frees the request left over from the timed-out case, so the server doesn't go on holding
        // it.
        server.release_held_requests();
    }
}

// The work is split in two: the first function turns the response into a value on another thread,
// and the second receives that value on the caller's thread, by reference so that it can be moved
// out. Costly parsing therefore belongs in the first and anything touching the user interface in
// the second.
TEST_F(HttpClientTest, PreparedCallReadsTheAnswerOnTheNetworkThread)
{
    QObject context;
    QThread* prepared_on = nullptr;
    QThread* answered_on = nullptr;
    std::optional<QByteArray> made;
    HttpClient::start_prepared<QByteArray>(
        read_request(), &context,
        [&](const HttpResponse& response) -> QByteArray {
            prepared_on = QThread::currentThread();
            return QByteArray::number(response.status) + ' ' + response.body;
        },
        [&](const HttpResponse& response, QByteArray& prepared) {
            answered_on = QThread::currentThread();
            EXPECT_EQ(response.status, 401);
            made = std::move(prepared);
        });
    ASSERT_TRUE(eventually([&] { return made.has_value(); }));
    EXPECT_TRUE(made->startsWith("401 ")) << made->constData();
    EXPECT_NE(prepared_on, nullptr);
    EXPECT_NE(prepared_on, QThread::currentThread()) << "the body is read off the caller's thread";
    EXPECT_EQ(answered_on, QThread::currentThread());
}

TEST_F(HttpClientTest, AsynchronousStreamHandsOverTheBodyInPieces)
{
    const QString text(20000, QLatin1Char('x'));
    server.set_value(QStringLiteral("users/u1/blob"), text);
    HttpRequest request;
    request.url = QUrl(server.database_url() + QStringLiteral("/users/u1/blob.json"));
    // The token is issued for u1, the owner of the path, so this read gets 200 and a body where
    // the fixture's usual request gets 401.
    request.url.setQuery(QStringLiteral("auth=") + server.issue_id_token(QStringLiteral("u1")));
    QByteArray body;
    int pieces = 0;
    int head_status = 0;
    HttpStreamHandler handler;
    // The body is the JSON string, 20000 characters and two quotes. With at most 1000 bytes a
    // piece, 20002 bytes need at least 21 pieces, which meets the lower bound of 20 checked below.
    handler.chunk_size = 1000;
    handler.on_head = [&](const HttpResponse& head, const QUrl&) {
        head_status = head.status;
        return true;
    };
    handler.on_data = [&](QByteArrayView chunk) {
        body += chunk.toByteArray();
        ++pieces;
        return chunk.size() <= 1000;
    };
    QObject context;
    std::optional<HttpResponse> answer;
    HttpClient::start_stream(request, handler, &context, [&](const HttpResponse& r) { answer = r; });
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(head_status, 200);
    // The bytes went to on_data, so the final response carries the status without a second copy of
    // the body.
    EXPECT_TRUE(answer->body.isEmpty());
    EXPECT_EQ(body, QByteArray("\"") + text.toLatin1() + '"');
    EXPECT_GE(pieces, 20);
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

// A QThread is used because requestInterruption() belongs to that class. The call under way must
// end as cancelled and not as timed out, and the next one must fail before it reaches the network,
// which the server's count of one request proves.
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
    // Without this wait the interruption could come before the first request was sent, and the
    // server would count none.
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
    // Error texts may end up in logs, so the query with its key must not be repeated in them.
    keyed.url.setQuery(QStringLiteral("key=secret-key"));
    keyed.url.setPort(1);
    const HttpResponse refused = HttpClient::send(keyed);
    EXPECT_FALSE(refused.has_reply());
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.contains(QStringLiteral("secret-key")));
}

} // namespace

// The application's destructor stops all event delivery before it waits for
// the shared pool, so a worker's call that never ended would keep the
// process alive for ever after the window closed.
TEST(HttpClientExitTest, ProgramEndsWhileAPoolWorkerWaitsOnAReply)
{
    QProcess holder;
    // The helper program is looked up below KESTROVA_BINARY_DIR, so that variable has to name the
    // build folder when the tests run.
    holder.start(qEnvironmentVariable("KESTROVA_BINARY_DIR") + QStringLiteral("/tests/http_exit_holder"));
    ASSERT_TRUE(holder.waitForStarted(10000));
    const bool ended = holder.waitForFinished(60000);
    // A hanging helper is killed before the assertion leaves the test, so it isn't left running.
    if (!ended) {
        holder.kill();
        holder.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end while its worker waited";
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 0);
    // The order matters: "held" shows that the worker was really waiting on a reply, and
    // "cancelled" that its call was ended and didn't finish normally.
    EXPECT_EQ(QString::fromUtf8(holder.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("held"), QStringLiteral("cancelled")}));
}

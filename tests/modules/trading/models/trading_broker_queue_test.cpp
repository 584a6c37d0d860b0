// The broker queue: one call out at a time in the order asked, an unanswered
// call ends the line for the calls behind it, and withdrawn calls never answer.

#include "../kite_stand_in.h"
#include "modules/trading/models/broker_queue.h"
#include "support/eventually.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::testing::eventually;
using kestrova::testing::KiteStandIn;
namespace trading = kestrova::trading;

namespace {

class BrokerQueueTest : public ::testing::Test {
protected:
    // The address is read when a call is built, so a test can change it between calls. The local
    // KiteConnect is gone on return, so the request has to stand on its own. The answers list must
    // outlive the call, because the callback writes through the pointer.
    trading::BrokerQueue::Call call(const QString& path, QStringList* answers, int timeout_ms = 5000,
                                    const void* owner = nullptr)
    {
        trading::KiteConnect kite(QString::fromLatin1(KiteStandIn::api_key),
                                  trading::BrokerEndpoints{QUrl(root_), QUrl(root_)});
        kite.set_access_token(token_);
        trading::KiteCall c;
        c.path = path;
        trading::BrokerQueue::Call queued;
        queued.request = kite.request(c, timeout_ms);
        queued.owner = owner;
        queued.context = &context_;
        // A call that was held back is told apart from one that went out and failed, so the flag
        // for it is checked before falling back to "failed".
        queued.done = [answers, path](const trading::KiteReply& reply, const std::shared_ptr<void>&) {
            *answers << path + (reply.ok ? u" ok"_s : reply.not_sent ? u" not sent"_s : u" failed"_s);
        };
        return queued;
    }

    KiteStandIn kite_;
    QString root_ = kite_.base_url();
    QString token_ = kite_.issue_access_token();
    QObject context_;
    trading::BrokerQueue queue_;
};

TEST_F(BrokerQueueTest, CallsGoOutOneAtATimeInTheOrderAsked)
{
    // The delay keeps each call open long enough that a second one sent in parallel would overlap
    // it and raise the peak of open calls above 1.
    kite_.set_delay_ms(30);
    QStringList answers;
    for (const QString& path : {u"/user/profile"_s, u"/user/margins"_s, u"/orders"_s, u"/trades"_s})
        queue_.submit(call(path, &answers));
    EXPECT_TRUE(queue_.is_busy());
    ASSERT_TRUE(eventually([&] { return !queue_.is_busy(); }));
    EXPECT_EQ(answers, (QStringList{u"/user/profile ok"_s, u"/user/margins ok"_s, u"/orders ok"_s, u"/trades ok"_s}));
    EXPECT_EQ(kite_.max_open(), 1);
}

TEST_F(BrokerQueueTest, UnansweredCallAnswersTheCallsBehindItNotSent)
{
    struct Case {
        const char* name;
        bool refuse;
    };
    for (const Case c : {Case{"silent", false}, Case{"refusing", true}}) {
        SCOPED_TRACE(c.name);
        if (c.refuse) {
            // The server is there only to obtain a port number. It closes at the end of this
            // block, so the calls built afterwards meet a refused connection.
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            root_ = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        } else {
            root_ = kite_.base_url();
            KiteStandIn::Fault silent;
            silent.never_answer = true;
            kite_.fail_next(u"/user/profile"_s, silent);
        }
        kite_.clear_requests();
        QStringList answers;
        int unanswered = 0;
        // The slot captures a local of this loop pass by reference while the queue lives on into
        // the next one, hence the disconnect below.
        const auto counted = QObject::connect(&queue_, &trading::BrokerQueue::unanswered, [&] { ++unanswered; });
        // The short time limit applies to the first call alone; in the silent case it is what ends
        // the wait and releases the two calls behind it.
        queue_.submit(call(u"/user/profile"_s, &answers, 300));
        queue_.submit(call(u"/user/margins"_s, &answers));
        queue_.submit(call(u"/orders"_s, &answers));
        ASSERT_TRUE(eventually([&] { return !queue_.is_busy(); }));
        QObject::disconnect(counted);
        EXPECT_EQ(answers, (QStringList{u"/user/profile failed"_s, u"/user/margins not sent"_s, u"/orders not sent"_s}));
        EXPECT_EQ(unanswered, 1);
        EXPECT_EQ(kite_.requests().size(), c.refuse ? 0 : 1);
    }
}

TEST_F(BrokerQueueTest, WithdrawnCallsNeverAnswerAndOrdersAreKnownWhileOut)
{
    KiteStandIn::Fault silent;
    silent.never_answer = true;
    kite_.fail_next(u"/orders"_s, silent);
    QStringList answers;
    // Only the addresses serve, as two distinct owner marks; the equal values play no part.
    const int mine = 0, theirs = 0;
    // The limit of a minute is far beyond the test's needs, so the order leaves the queue by being
    // cancelled and not by timing out.
    auto order = call(u"/orders"_s, &answers, 60000, &mine);
    order.order = true;
    queue_.submit(std::move(order));
    queue_.submit(call(u"/user/margins"_s, &answers, 5000, &mine));
    queue_.submit(call(u"/user/profile"_s, &answers, 5000, &theirs));
    EXPECT_TRUE(queue_.order_pending());
    // Waiting for the order to arrive makes sure that the cancel hits a call already on its way
    // and not one still in line.
    ASSERT_TRUE(eventually([&] { return kite_.count(u"/orders"_s) == 1; }));
    queue_.cancel(&mine); // the silent order and the margins behind it
    EXPECT_FALSE(queue_.order_pending());
    ASSERT_TRUE(eventually([&] { return !queue_.is_busy(); }));
    EXPECT_EQ(answers, QStringList{u"/user/profile ok"_s});

    queue_.submit(call(u"/user/profile"_s, &answers));
    // Nothing runs between submit and cancel, so the call is withdrawn before it can answer, and
    // the one answer from above stays alone.
    queue_.cancel_all();
    EXPECT_FALSE(queue_.is_busy());
    EXPECT_EQ(answers.size(), 1);
}

} // namespace

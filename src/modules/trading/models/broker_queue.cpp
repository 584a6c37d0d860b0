/*
 * Sends broker calls one at a time, in the order submitted. A submitted call waits in waiting_
 * until out_ is free; send_next() moves it there and starts the request, and finish() hands the
 * reply to the asker and starts the next. When a call gets no answer, those queued behind it are
 * not sent but told so through unsent_. Cancelled calls are dropped without their done being
 * called.
 */
#include "modules/trading/models/broker_queue.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcQueue, "src.modules.trading.broker_queue.BrokerQueue")

// The answer of a call that never left because the one before it got none.
KiteReply not_sent_reply()
{
    KiteReply reply;
    reply.not_sent = true;
    reply.message = u"Not sent: the broker did not answer the call before it"_s;
    return reply;
}

struct Answer {
    KiteReply reply;
    std::shared_ptr<void> parsed;
};

} // namespace

// The pointer holds null, yet its deleter still runs once the last copy is gone, so done fires
// then. Testing the pointer itself gives false.
std::shared_ptr<void> when_released(std::function<void()> done)
{
    return std::shared_ptr<void>(nullptr, [done = std::move(done)](void*) {
        if (done)
            done();
    });
}

BrokerQueue::BrokerQueue(QObject* parent) : QObject(parent) {}

BrokerQueue::~BrokerQueue()
{
    if (out_)
        out_->http.cancel();
}

void BrokerQueue::submit(Call call)
{
    waiting_.push_back(std::move(call));
    if (!out_)
        send_next();
    set_busy();
}

void BrokerQueue::send_next()
{
    // Loops only to pass over calls whose asker is gone; filling out_ ends it. A call without done
    // is still sent.
    while (!out_ && !waiting_.empty()) {
        Call call = std::move(waiting_.front());
        waiting_.pop_front();
        if (call.done && !call.context)
            continue; // its asker is gone: nobody waits for this answer
        const bool csv = call.csv;
        // Copied out before the call is moved into out_ below.
        KiteParse parse = call.parse;
        const HttpRequest request = call.request;
        out_.emplace(Out{std::move(call), {}});
        out_->http = HttpClient::start_prepared<Answer>(
            request, this,
            [csv, parse = std::move(parse)](const HttpResponse& response) {
                Answer answer{KiteConnect::reply_from(response, csv), nullptr};
                if (parse && answer.reply.ok)
                    answer.parsed = parse(answer.reply);
                return answer;
            },
            [this](const HttpResponse&, Answer& answer) { finish(answer.reply, answer.parsed); });
    }
}

void BrokerQueue::finish(const KiteReply& reply, const std::shared_ptr<void>& parsed)
{
    Call call = std::move(out_->call);
    // Emptied before any continuation runs, so one that submits a new call can have it sent at
    // once.
    out_.reset();
    if (reply.is_unanswered()) {
        qCWarning(lcQueue).noquote() << u"No answer from the broker: "_s + reply.message;
        // Kept where cancel() finds them: a continuation may drop the client that asked for them.
        for (Call& c : waiting_)
            unsent_.push_back(std::move(c));
        waiting_.clear();
    }
    // A continuation may call cancel_all(), which raises generation_; the unanswered signal is
    // then held back.
    const int generation = generation_;
    if (call.done && call.context)
        call.done(reply, parsed);
    const KiteReply unsent = not_sent_reply();
    // With A unanswered and B and C waiting, both get the not-sent reply in order, and unanswered
    // is emitted once. Each is popped before its done runs, as that may cancel others.
    while (!unsent_.empty()) {
        Call d = std::move(unsent_.front());
        unsent_.pop_front();
        if (d.done && d.context)
            d.done(unsent, nullptr);
    }
    if (reply.is_unanswered() && generation == generation_)
        emit unanswered(reply.message);
    send_next();
    set_busy();
}

void BrokerQueue::cancel(const void* owner)
{
    std::erase_if(waiting_, [owner](const Call& c) { return c.owner == owner; });
    std::erase_if(unsent_, [owner](const Call& c) { return c.owner == owner; });
    if (out_ && out_->call.owner == owner) {
        out_->http.cancel();
        out_.reset();
        send_next();
    }
    set_busy();
}

void BrokerQueue::cancel_all()
{
    ++generation_;
    waiting_.clear();
    unsent_.clear();
    if (out_) {
        out_->http.cancel();
        out_.reset();
    }
    set_busy();
}

bool BrokerQueue::order_pending() const
{
    // Calls in unsent_ don't count, since they will never go out.
    if (out_ && out_->call.order)
        return true;
    return std::any_of(waiting_.begin(), waiting_.end(), [](const Call& c) { return c.order; });
}

void BrokerQueue::set_busy()
{
    const bool busy = is_busy();
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busy_changed(busy);
}

} // namespace kestrova::trading

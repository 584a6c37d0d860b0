#pragma once

#include "modules/trading/models/kite_connect.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

namespace kestrova::trading {

// What a call's answer is read into on the network thread (a large
// instrument list, for one), before its continuation sees it.
using KiteParse = std::function<std::shared_ptr<void>(const KiteReply& reply)>;
using KiteDone = std::function<void(const KiteReply& reply, const std::shared_ptr<void>& parsed)>;

// Runs `done` once the last copy of the handle is gone: after the answer's
// continuation, or when the call was withdrawn and its continuation dropped.
// A caller that must learn that its calls are over, however they ended,
// keeps the handle in each continuation.
std::shared_ptr<void> when_released(std::function<void()> done);

// The one line to the broker of a trading page: calls go out one at a time,
// in the order asked, and none waits on the window's thread. Each answer (a
// reply, a time-out, a refused connection) reaches its continuation on the
// window's thread. A call that gets no answer at all ends the line: the calls
// queued behind it are answered "not sent" at once, so an outage costs one
// time-out, not one per call.
class BrokerQueue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrokerQueue)
public:
    explicit BrokerQueue(QObject* parent = nullptr);
    ~BrokerQueue() override;

    struct Call {
        HttpRequest request;
        bool csv = false;
        bool order = false;        // it may place, change or cancel an order
        const void* owner = nullptr; // withdrawn together by cancel(owner)
        QPointer<QObject> context; // the continuation is dropped when it is gone
        KiteDone done;
        KiteParse parse;           // optional, run on the network thread
    };
    void submit(Call call);

    // Withdraws the owner's calls, the one out included: no continuation of theirs runs.
    void cancel(const void* owner);
    // Withdraws every call (the page's Cancel, Disconnect, quitting).
    void cancel_all();

    bool is_busy() const { return out_.has_value() || !waiting_.empty(); }
    // An order call is out (or queued) without an answer yet.
    bool order_pending() const;
    int queued() const { return int(waiting_.size()); }

signals:
    void busy_changed(bool busy);
    // A call got no answer; `error` says why. Once per outage, not per call.
    void unanswered(const QString& error);

private:
    struct Out {
        Call call;
        HttpCall http;
    };
    void send_next();
    void finish(const KiteReply& reply, const std::shared_ptr<void>& parsed);
    void set_busy();

    std::deque<Call> waiting_;
    std::deque<Call> unsent_; // behind a call without an answer, being answered "not sent"
    std::optional<Out> out_;
    bool busy_ = false;
    int generation_ = 0; // counts cancel_all, so answers of withdrawn calls stop
};

} // namespace kestrova::trading

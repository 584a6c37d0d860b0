/*
 * Turns the broker client's callback calls into plain calls that return a value. Each wrapper
 * hands its request to answer_of, which starts it, runs the event loop until the callback has
 * stored a result, and returns that result. If no answer comes, the test is marked failed and a
 * default-constructed value is returned, so the test carries on. The wrapper owns the client and
 * still gives direct access to it for tests that need the asynchronous calls.
 */
#pragma once

// A broker client whose answers a test waits for: each call starts the
// client's asynchronous call and turns the event loop until its answer came.

#include "modules/trading/models/zerodha_api_client.h"
#include "support/eventually.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kestrova::testing {

template <typename T, typename Start>
T answer_of(Start start)
{
    QObject context;
    // The outer optional means "answered". When T is itself an optional, an empty answer still
    // fills the outer one, so a client that reports failure ends the wait at once.
    std::optional<T> result;
    start(&context, [&result](T value) { result = std::move(value); });
    EXPECT_TRUE(eventually([&] { return result.has_value(); })) << "the client never answered";
    // After a timeout a bool reads false, the same as a refusal; the failed expectation above is
    // what tells the two apart.
    return result.value_or(T{});
}

class AnsweringClient {
public:
    explicit AnsweringClient(std::unique_ptr<trading::ZerodhaAPIClient> client) : client_(std::move(client)) {}

    trading::ZerodhaAPIClient& async() { return *client_; }
    // The arrow reaches the client and its callback versions, while the star below returns this
    // wrapper. So c->get_profile(o, done) does not wait and (*c).get_profile() does.
    trading::ZerodhaAPIClient* operator->() { return client_.get(); }
    AnsweringClient& operator*() { return *this; }

    bool authenticate(const QString& token)
    {
        return answer_of<bool>([&](QObject* o, auto done) { client_->authenticate(token, o, done); });
    }
    std::optional<QJsonObject> get_profile()
    {
        return answer_of<std::optional<QJsonObject>>([&](QObject* o, auto done) { client_->get_profile(o, done); });
    }
    std::optional<QJsonObject> get_margins()
    {
        return answer_of<std::optional<QJsonObject>>([&](QObject* o, auto done) { client_->get_margins(o, done); });
    }
    QList<trading::Position> get_positions()
    {
        return answer_of<QList<trading::Position>>([&](QObject* o, auto done) { client_->get_positions(o, done); });
    }
    trading::PositionLists get_position_lists()
    {
        return answer_of<trading::PositionLists>([&](QObject* o, auto done) { client_->get_position_lists(o, done); });
    }
    QList<trading::Holding> get_holdings()
    {
        return answer_of<QList<trading::Holding>>([&](QObject* o, auto done) { client_->get_holdings(o, done); });
    }
    trading::AllHoldings get_all_holdings()
    {
        return answer_of<trading::AllHoldings>([&](QObject* o, auto done) { client_->get_all_holdings(o, done); });
    }
    QList<trading::Order> get_orders()
    {
        return answer_of<QList<trading::Order>>([&](QObject* o, auto done) { client_->get_orders(o, done); });
    }
    QJsonArray get_trades()
    {
        return answer_of<QJsonArray>([&](QObject* o, auto done) { client_->get_trades(o, done); });
    }
    QList<trading::Instrument> get_instruments(const QString& exchange)
    {
        // A call that failed and an exchange without instruments both end as an empty list here.
        // Use async() when a test must tell them apart.
        return answer_of<std::optional<trading::InstrumentList>>([&](QObject* o, auto done) {
                   client_->get_instruments(o, done, exchange);
               }).value_or(trading::InstrumentList()).records();
    }
    QJsonObject get_quote(const QStringList& keys)
    {
        return answer_of<QJsonObject>([&](QObject* o, auto done) { client_->get_quote(keys, o, done); });
    }
    std::optional<QString> place_order(const trading::ZerodhaAPIClient::OrderRequest& order)
    {
        // Reduces the client's PlacedOrder answer to its order id.
        return answer_of<trading::PlacedOrder>([&](QObject* o, auto done) { client_->place_order(order, o, done); })
            .order_id;
    }
    bool modify_order(const QString& variety, const QString& id, const trading::FormValues& changes)
    {
        return answer_of<bool>([&](QObject* o, auto done) { client_->modify_order(variety, id, changes, o, done); });
    }
    bool cancel_order(const QString& variety, const QString& id)
    {
        return answer_of<bool>([&](QObject* o, auto done) { client_->cancel_order(variety, id, o, done); });
    }
    // Reads the client's present state without turning the event loop, so an authenticate call
    // still under way is not waited for.
    bool is_authenticated() const { return client_->is_authenticated(); }

private:
    std::unique_ptr<trading::ZerodhaAPIClient> client_;
};

} // namespace kestrova::testing

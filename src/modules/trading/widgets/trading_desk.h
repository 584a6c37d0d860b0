#pragma once

#include "modules/trading/models/time_source.h"
#include "modules/trading/models/zerodha_api_client.h"

#include <functional>
#include <memory>

class QWidget;

namespace kestrova::trading {

class TradingPrompts;

// What the order, order entry and analytics tabs need of the trading page.
// The page builds a new client on every connect, so the tabs ask for it each time.
struct TradingDesk {
    std::function<ZerodhaAPIClient*()> client;
    std::shared_ptr<TradingPrompts> prompts;
    std::shared_ptr<TimeSource> time;
    std::function<void()> full_refresh;
    std::function<void()> refresh_orders;
    // The token can no longer carry orders: forget it and offer a new login.
    std::function<void()> token_expired;
    std::function<bool()> authentication_skipped;

    // The client when it is authenticated, else null.
    ZerodhaAPIClient* connected() const;
    // As connected(), with the "Not Connected" warning when there is none.
    ZerodhaAPIClient* connected_or_warn(QWidget* parent) const;
    // The client when it may send an order now: authenticated, with a token
    // of the current trading day. Otherwise null, after token_expired().
    ZerodhaAPIClient* order_client() const;
};

} // namespace kestrova::trading

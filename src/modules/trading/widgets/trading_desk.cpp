/*
 * Hands out the page's current client under three levels of strictness: authenticated,
 * authenticated with a warning box, and fit to send orders. The client and token_expired callbacks
 * may be empty, but prompts and time are used without a test and must be set.
 */
#include "modules/trading/widgets/trading_desk.h"

#include "modules/trading/models/token_freshness.h"
#include "modules/trading/widgets/trading_prompts.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcDesk, "src.modules.trading.trading_widget.TradingWidget")
}

ZerodhaAPIClient* TradingDesk::connected() const
{
    ZerodhaAPIClient* c = client ? client() : nullptr;
    return c && c->is_authenticated() ? c : nullptr;
}

ZerodhaAPIClient* TradingDesk::connected_or_warn(QWidget* parent) const
{
    ZerodhaAPIClient* c = connected();
    if (!c)
        prompts->warning(parent, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
    return c;
}

ZerodhaAPIClient* TradingDesk::order_client() const
{
    ZerodhaAPIClient* c = connected();
    if (c && token_is_current(c->token_obtained_at(), time->now()))
        return c;
    // A missing or unauthenticated client ends here as well as an old token, so token_expired()
    // runs in both cases.
    qCWarning(lcDesk).noquote() << u"Order not sent: the access token is not from the current trading day"_s;
    if (token_expired)
        token_expired();
    return nullptr;
}

} // namespace kestrova::trading

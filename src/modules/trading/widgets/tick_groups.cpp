/*
 * Starts the refresh groups that are due and follows each until its answers are in. Every group
 * started gets a shared token, and the callbacks that wait for an answer keep a copy of it. When
 * the last copy goes, the group is marked finished, and once no group is out the page may repaint
 * again. A single-shot timer ends the hold on repaints if the answers take longer.
 */
#include "modules/trading/widgets/tick_groups.h"

#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/trading_views.h"

#include <QLoggingCategory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcTick, "src.modules.trading.trading_widget.TradingWidget")
}

TickGroups::TickGroups(QWidget& page, std::function<ZerodhaAPIClient*()> client, TradingViews& views)
    : QObject(&page), page_(page), client_(std::move(client)), views_(views)
{
    repaint_hold_.setSingleShot(true);
    // The fallback for slow answers: it only lets the page paint again, and the groups still
    // waiting stay out.
    connect(&repaint_hold_, &QTimer::timeout, this, [this] { page_.setUpdatesEnabled(true); });
}

ZerodhaAPIClient* TickGroups::connected() const
{
    // The client is asked for at each call and not stored, because a new connect replaces it.
    ZerodhaAPIClient* client = client_ ? client_() : nullptr;
    return client && client->is_authenticated() ? client : nullptr;
}

void TickGroups::run(const QStringList& due, const QDateTime& now)
{
    hold_repaints();
    for (const QString& group : due) {
        // Must come before the token is made: a group that returns without a call drops its token
        // at the end of this pass, and finished() has to find the group already entered.
        schedule_.started(group, now);
        // This local copy keeps the group out while its method runs; after that only the copies
        // held by pending callbacks do.
        const auto out = when_released([this, group] {
            schedule_.finished(group);
            if (!schedule_.any_out())
                release_repaints();
        });
        // The last branch takes every name not tested here, so a new group needs its own test
        // before it.
        if (group == "orders"_L1)
            orders(out);
        else if (group == "market"_L1)
            market(out);
        else if (group == "portfolio"_L1)
            portfolio(out);
        else
            analytics(out);
    }
}

void TickGroups::hold_repaints()
{
    // If updates are already off, a hold that is running keeps its first deadline, and a block set
    // elsewhere isn't taken over. A hidden page has nothing to hold.
    if (!page_.updatesEnabled() || !page_.isVisible())
        return;
    page_.setUpdatesEnabled(false);
    repaint_hold_.start(repaint_hold_ms);
}

void TickGroups::release_repaints()
{
    // An inactive timer means there is no hold of this class to end, either because none began or
    // because the time ran out. Returning here avoids switching on updates that other code
    // switched off.
    if (!repaint_hold_.isActive())
        return;
    repaint_hold_.stop();
    page_.setUpdatesEnabled(true);
}

void TickGroups::orders(const std::shared_ptr<void>& out)
{
    ZerodhaAPIClient* client = connected();
    if (!client)
        return;
    // Capturing the token keeps the group out until this callback is destroyed, whether or not it
    // was ever called.
    client->get_orders(this, [this, out](const QList<Order>& orders) {
        // One fetch: filling the orders also fills the history with its filters.
        if (!orders.isEmpty())
            views_.fill_orders(orders);
        qCDebug(lcTick).noquote() << u"Orders data refreshed successfully"_s;
    });
}

void TickGroups::market(const std::shared_ptr<void>& out)
{
    if (!connected())
        return;
    // The view does the fetching, so the token is handed on to it.
    views_.refresh_market(false, out);
    qCDebug(lcTick).noquote() << u"Market data refreshed successfully"_s;
}

void TickGroups::portfolio(const std::shared_ptr<void>& out)
{
    ZerodhaAPIClient* client = connected();
    if (!client)
        return;
    client->get_holdings(this, [this, out](const QList<Holding>& holdings) {
        // Looked up again because the connection may have changed while the holdings were on their
        // way. Without a reachable client the second request is skipped and the group ends, with
        // neither table filled.
        ZerodhaAPIClient* client = connected();
        if (!client || client->unreachable())
            return;
        // The holdings travel along in the capture, so that both lists are at hand when the
        // figures are computed.
        client->get_position_lists(this, [this, out, holdings](const PositionLists& lists) {
            const QList<Position>& positions = lists.net;
            if (!holdings.isEmpty())
                views_.fill_stock_holdings(holdings);
            if (!positions.isEmpty())
                views_.fill_positions(positions);
            if (!holdings.isEmpty() && !positions.isEmpty())
                views_.compute_portfolio_analytics(positions, holdings);
            qCDebug(lcTick).noquote() << u"Portfolio data refreshed successfully"_s;
        });
    });
}

void TickGroups::analytics(const std::shared_ptr<void>& out)
{
    if (connected())
        views_.refresh_analytics(out);
}

} // namespace kestrova::trading

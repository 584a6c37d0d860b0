/*
 * Decides which view groups a tick may start, from the time each last started and the set of those
 * still waiting for an answer. A start enters the group in both, and finishing takes it out of the
 * waiting set only.
 */
#include "modules/trading/widgets/tick_scheduler.h"

using namespace Qt::StringLiterals;

namespace kestrova::trading {

TickScheduler::TickScheduler()
    : intervals_{{u"orders"_s, 10}, {u"market"_s, 15}, {u"portfolio"_s, 30}, {u"analytics"_s, 60}}
{
}

const QStringList& TickScheduler::groups()
{
    static const QStringList order{u"orders"_s, u"market"_s, u"portfolio"_s, u"analytics"_s};
    return order;
}

bool TickScheduler::is_due(const QString& group, const QDateTime& now) const
{
    const auto last = last_.constFind(group);
    // Time counts from the last start, in whole seconds: market, with 15, isn't due after 14.9
    // seconds, which count as 14, but is after 15.
    return last == last_.cend() || last->secsTo(now) >= interval_s(group);
}

QStringList TickScheduler::due(const QDateTime& now) const
{
    QStringList found;
    for (const QString& group : groups())
        if (is_due(group, now) && !out_.contains(group))
            found << group;
    return found;
}

void TickScheduler::started(const QString& group, const QDateTime& now)
{
    last_.insert(group, now);
    out_.insert(group);
}

} // namespace kestrova::trading

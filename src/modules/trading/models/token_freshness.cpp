/*
 * Decides whether a token is still current by comparing when it was obtained with the latest 06:00
 * reset.
 */
#include "modules/trading/models/token_freshness.h"

#include <QTimeZone>

namespace kestrova::trading {

QDateTime last_token_reset(const QDateTime& now)
{
    // At 05:59 the last reset was yesterday's; at 06:00 it is today's.
    const QDate day = now.time().hour() < 6 ? now.date().addDays(-1) : now.date();
    return QDateTime(day, QTime(6, 0), now.timeZone());
}

bool token_is_current(const std::optional<QDateTime>& obtained, const QDateTime& now)
{
    if (!obtained || !obtained->isValid())
        return false;
    return *obtained >= last_token_reset(now) && *obtained <= now;
}

} // namespace kestrova::trading

/*
 * Formats a date-time as ISO text, widening milliseconds to six digits: 7 ms becomes 7000 and is
 * written as .007000.
 */
#include "core/base/iso_time.h"

namespace kestrova {

QString iso_datetime_text(const QDateTime& when)
{
    QString text = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int millis = when.time().msec();
    if (millis != 0)
        text += u'.' + QStringLiteral("%1").arg(millis * 1000, 6, 10, QLatin1Char('0'));
    if (when.timeSpec() == Qt::UTC)
        text += QStringLiteral("+00:00");
    return text;
}

} // namespace kestrova

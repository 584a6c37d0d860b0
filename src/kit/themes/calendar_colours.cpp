/*
 * Gives both weekend days one text format, dark red for the theme named exactly "light" and a
 * paler red for other names.
 */
#include "kit/themes/calendar_colours.h"

#include <QCalendarWidget>
#include <QColor>
#include <QTextCharFormat>

namespace kestrova::themes {

void colour_calendar_weekends(QCalendarWidget* calendar, const QString& theme)
{
    QTextCharFormat weekend;
    weekend.setForeground(QColor(theme == u"light" ? QStringLiteral("#c62828") : QStringLiteral("#ff6b6b")));
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, weekend);
}

} // namespace kestrova::themes

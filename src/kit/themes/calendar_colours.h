#pragma once

#include <QString>

class QCalendarWidget;

namespace kestrova::themes {

// Saturday and Sunday in a red that reads on the theme's calendar header and
// cells (the calendar's own pure red is too faint on the light and colorwave ones).
void colour_calendar_weekends(QCalendarWidget* calendar, const QString& theme);

} // namespace kestrova::themes

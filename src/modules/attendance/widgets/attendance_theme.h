#pragma once

#include <QColor>
#include <QDate>
#include <QString>

namespace kestrova::attendance {

// Colours of the records table: the dark set for "dark", the other set for every other theme.
struct AttendanceThemeColors {
    QColor present_bg, present_text;
    QColor holiday_bg, holiday_text;
    QColor absent_bg, absent_text;
    QColor partial_bg, partial_text;
    QColor neutral_bg, neutral_text;
};
AttendanceThemeColors get_theme_colors(const QString& theme);

// "Monday, July 07, 2025": English names whatever the system locale.
QString long_date_text(const QDate& date);

} // namespace kestrova::attendance

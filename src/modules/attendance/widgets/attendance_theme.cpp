#include "modules/attendance/widgets/attendance_theme.h"

#include <QLocale>

namespace kestrova::attendance {

AttendanceThemeColors get_theme_colors(const QString& theme)
{
    // Colorwave is a dark theme too: the light cells would stand out of its table.
    if (theme == u"dark" || theme == u"colorwave")
        return {QColor(0x2d5a2d), QColor(0x90ee90), QColor(0x5a5a2d), QColor(0xffff90), QColor(0x5a2d2d),
                QColor(0xffb3b3), QColor(0x5a4a2d), QColor(0xffcc90), QColor(0x404040), QColor(0xcccccc)};
    return {QColor(0xe8f5e8), QColor(0x0d5a0d), QColor(0xfff3e0), QColor(0xcc7a00), QColor(0xffebee),
            QColor(0xc62d31), QColor(0xfff8e1), QColor(0xf57c00), QColor(0xf5f5f5), QColor(0x666666)};
}

QString long_date_text(const QDate& date)
{
    return QLocale::c().toString(date, QStringLiteral("dddd, MMMM dd, yyyy"));
}

} // namespace kestrova::attendance

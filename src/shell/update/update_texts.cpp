/*
 * Turns byte counts, speeds and second counts into short display texts and normalises capitals,
 * each by plain arithmetic with no shared state.
 */
#include "shell/update/update_texts.h"


#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

QString format_size(double bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    // 1,536 fails the first test, becomes 1.5 and returns "1.5 KB"; what is still 1,024 or more
    // after GB leaves the loop as TB.
    for (const char* unit : units) {
        if (bytes < 1024.0)
            return QString::asprintf("%.1f %s", bytes, unit);
        bytes /= 1024.0;
    }
    return QString::asprintf("%.1f TB", bytes);
}

QString format_speed(double bytes_per_second)
{
    return format_size(std::floor(bytes_per_second)) + u"/s"_s;
}

QString format_duration(double seconds)
{
    const qint64 s = qint64(seconds);
    if (s < 60)
        return QString::number(s) + u"s"_s;
    if (s < 3600)
        return QString::number(s / 60) + u"m "_s + QString::number(s % 60) + u"s"_s;
    // Leftover seconds are dropped: 4,530 gives "1h 15m".
    return QString::number(s / 3600) + u"h "_s + QString::number((s % 3600) / 60) + u"m"_s;
}

QString title_case(const QString& text)
{
    QString result = text.toLower();
    bool start = true;
    for (QChar& c : result) {
        if (start && c.isLetter())
            c = c.toUpper();
        // A digit also ends the word start, so "3d view" becomes "3d View".
        start = !c.isLetterOrNumber();
    }
    return result;
}

} // namespace kestrova::update

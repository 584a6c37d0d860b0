/*
 * Turns the text of a store cell into a QDateTime, or into nothing when some part does not match.
 * The text is cut at fixed positions into ten characters of date, one separator and the time; the
 * two helpers for date and time share one digit reader. No state is kept between calls.
 */
#include "core/date_parse.h"

namespace kestrova {

namespace {

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int read_digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Ignores anything after the tenth character, so the caller cuts the text first.
std::optional<QDate> parse_date(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = read_digits(text, 0, 4);
    const int month = read_digits(text, 5, 2);
    const int day = read_digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

// "HH:MM:SS" with an optional ".f" to ".ffffff"; the whole rest of the text.
std::optional<QTime> parse_time(QStringView text)
{
    if (text.size() < 8 || text[2] != u':' || text[5] != u':')
        return std::nullopt;
    const int hour = read_digits(text, 0, 2);
    const int minute = read_digits(text, 3, 2);
    const int second = read_digits(text, 6, 2);
    int msec = 0;
    if (text.size() > 8) {
        // Eight characters of time and the dot precede the digits: "12:30:45.5" has size 10, so
        // fraction is 1 and msec ends as 500.
        const qsizetype fraction = text.size() - 9;
        if (text[8] != u'.' || fraction < 1 || fraction > 6)
            return std::nullopt;
        if (read_digits(text, 9, int(fraction)) < 0)
            return std::nullopt;
        // QTime keeps milliseconds: the first three fraction digits count.
        for (qsizetype i = 0; i < 3; ++i)
            msec = msec * 10 + (i < fraction ? text[9 + i].unicode() - u'0' : 0);
    }
    // A failed digit read leaves -1 in its field, which isValid rejects just like hour 24.
    if (!QTime::isValid(hour, minute, second, msec))
        return std::nullopt;
    return QTime(hour, minute, second, msec);
}

} // namespace

std::optional<QDateTime> parse_store_datetime(QStringView text)
{
    const auto date = parse_date(text.left(10));
    if (!date)
        return std::nullopt;
    // parse_date has ensured ten characters, so past this check text[10] exists.
    if (text.size() == 10)
        return QDateTime(*date, QTime(0, 0));
    if (text[10] != u' ' && text[10] != u'T')
        return std::nullopt;
    const auto time = parse_time(text.mid(11));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

} // namespace kestrova

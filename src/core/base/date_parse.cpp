/*
 * Reads store dates strictly from two kinds of text and writes them back. parse_store_datetime
 * takes Qt text and lets QDate and QTime judge the values, while parse_store_stamp_fields takes
 * bytes and does its own calendar check. Both test length and separators before they read digits,
 * and give nothing at the first mismatch. They accept the same forms, so a change to one must be
 * made to the other.
 */
#include "core/base/date_parse.h"

namespace kestrova {

namespace {

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int read_digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    // Digits cannot build a negative number, so -1 stays free to mean failure. "2025" grows as 2,
    // 20, 202, 2025.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Looks at the first ten characters only; the caller decides what may follow.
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
        // Counts what follows "HH:MM:SS.": 12:30:05.25 has 11 characters, so the fraction is 2
        // long and becomes 250 ms; a bare point gives 0 and is refused.
        const qsizetype fraction = text.size() - 9;
        if (text[8] != u'.' || fraction < 1 || fraction > 6)
            return std::nullopt;
        if (read_digits(text, 9, int(fraction)) < 0)
            return std::nullopt;
        // QTime keeps milliseconds: the first three fraction digits count.
        for (qsizetype i = 0; i < 3; ++i)
            msec = msec * 10 + (i < fraction ? text[9 + i].unicode() - u'0' : 0);
    }
    // Also catches the -1 of a field that was not all digits.
    if (!QTime::isValid(hour, minute, second, msec))
        return std::nullopt;
    return QTime(hour, minute, second, msec);
}

template <typename Text>
int digits_at(const Text& text, size_t pos, int count)
{
    if (pos + size_t(count) > size_t(text.size()))
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = char16_t(text[pos + size_t(i)]);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; the caller tests that earlier in the same
// condition.
int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

} // namespace

std::optional<StoreStampFields> parse_store_stamp_fields(std::string_view text)
{
    StoreStampFields f;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    f.year = digits_at(text, 0, 4);
    f.month = digits_at(text, 5, 2);
    f.day = digits_at(text, 8, 2);
    // Year 0 is no calendar year (QDate refuses it too).
    if (f.year <= 0 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month))
        return std::nullopt;
    // A bare date leaves the time fields at their zero defaults, which is midnight.
    if (text.size() == 10)
        return f;
    if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    f.hour = digits_at(text, 11, 2);
    f.minute = digits_at(text, 14, 2);
    f.second = digits_at(text, 17, 2);
    if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return std::nullopt;
    // Up to six digits are checked but three are kept: .5 gives 500 and .123456 gives 123.
    if (text.size() > 19) {
        const size_t fraction = text.size() - 20;
        if (text[19] != '.' || fraction < 1 || fraction > 6 || digits_at(text, 20, int(fraction)) < 0)
            return std::nullopt;
        for (size_t i = 0; i < 3; ++i)
            f.msec = f.msec * 10 + (i < fraction ? text[20 + i] - '0' : 0);
    }
    return f;
}

bool has_wall_clock(const QDateTime& when)
{
    return when.date().isValid() && when.time().isValid();
}

QString wall_clock_text(const QDateTime& when, bool milliseconds)
{
    if (!has_wall_clock(when))
        return {};
    const QString date = when.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = when.time();
    return date + u' '
           + time.toString(milliseconds && time.msec() != 0 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> parse_store_datetime(QStringView text)
{
    const auto date = parse_date(text.left(10));
    if (!date)
        return std::nullopt;
    if (text.size() == 10)
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    // Index 10 exists here: parse_date needed ten characters, and a text of exactly ten has
    // returned above.
    if (text[10] != u' ' && text[10] != u'T')
        return std::nullopt;
    // A separator with nothing after it leaves an empty text, which parse_time refuses.
    const auto time = parse_time(text.mid(11));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

} // namespace kestrova

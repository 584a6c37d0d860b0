/*
 * Converts stamps, dates, numbers and texts to file cells and back, and supplies the clock and the
 * ids of the records. Stamps are counted in microseconds on a wall clock without a zone; now()
 * adds the system zone's offset once, and later steps are plain arithmetic. On the way in,
 * read_date() relies on read_stamp(), which relies on parse_stamp(), and a failed read returns
 * false with an error that quotes the cell. Threads share the clock source under a mutex and the
 * last id as an atomic, while the day and text caches belong to one thread each.
 */
#include "modules/investments/common/models/portfolio_values.h"

#include "core/base/number_format.h"
#include "core/table/table_value_parse.h"

#include <QMutex>
#include <QTimeZone>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

constexpr qint64 kUsecPerDay = 86400LL * 1000000LL;
// Bridges the two day counts: adding days since 1970 gives the Julian day that QDate works with.
const qint64 kEpochJulian = QDate(1970, 1, 1).toJulianDay();

QMutex& clock_mutex()
{
    // A function-local static is built on first use, so the clock also works when called during
    // static initialisation.
    static QMutex mutex;
    return mutex;
}

// An empty function means the system clock. Hold clock_mutex() for as long as the returned
// reference is used.
std::function<qint64()>& clock_source()
{
    static std::function<qint64()> source;
    return source;
}

// Reads exactly count digits, with no sign or blank allowed: position 5, count 2 of "2025-01-02"
// gives 1. The length is checked before any access, and value may hold a partial number after a
// failure.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

QString quoted(std::string_view cell)
{
    return u'\'' + QString::fromUtf8(cell.data(), qsizetype(cell.size())) + u'\'';
}

} // namespace

QDate Stamp::date() const
{
    // Division truncates toward zero, so times before 1970 need a step down: usec = -1 gives 0
    // days with a negative remainder, which becomes day -1, 31 December 1969.
    qint64 days = usec / kUsecPerDay;
    if (usec % kUsecPerDay < 0)
        --days;
    return QDate::fromJulianDay(kEpochJulian + days);
}

QDateTime Stamp::to_datetime() const
{
    // date() rounds down, so this is never negative and stays below one day, which lets the
    // milliseconds fit an int.
    const qint64 in_day = usec - (date().toJulianDay() - kEpochJulian) * kUsecPerDay;
    return QDateTime(date(), QTime::fromMSecsSinceStartOfDay(int(in_day / 1000)));
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
qint64 days_from_civil(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 gives 0.
    return era * 146097 + qint64(doe) - 719468;
}

Stamp stamp_of(int year, int month, int day, int hour, int minute, int second, int micro)
{
    const qint64 day_usec = ((hour * 60LL + minute) * 60LL + second) * 1000000LL + micro;
    return {days_from_civil(year, month, day) * kUsecPerDay + day_usec};
}

// Needed before stamp_of(), which does not check its fields: 30 February 2025 would quietly become
// 2 March. The month is tested before it indexes the table, and a leap February gets one day more,
// so 2000-02-29 passes and 1900-02-29 does not.
bool valid_date(int y, int m, int d)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap);
}

} // namespace

// Expects a valid date and does not check the time fields; an hour of 25 runs on to 01:00 of the
// next day.
Stamp Stamp::from(const QDate& date, int hour, int minute, int second, int micro)
{
    const qint64 day_usec = ((hour * 60LL + minute) * 60LL + second) * 1000000LL + micro;
    return {(date.toJulianDay() - kEpochJulian) * kUsecPerDay + day_usec};
}

Stamp Stamp::from_datetime(const QDateTime& value)
{
    // Takes the date and time as value shows them, without converting zones. The last three
    // microsecond digits are zero.
    const QTime t = value.time();
    return from(value.date(), t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

namespace clock {

qint64 epoch_usec()
{
    {
        // The source runs while the lock is held, so it must not call back into this clock: the
        // mutex is not recursive and the call would block.
        QMutexLocker lock(&clock_mutex());
        if (clock_source())
            return clock_source()();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Stamp now()
{
    const qint64 epoch = epoch_usec();
    // Rounds down for times before 1970 as well: -1 microsecond belongs to second -1, not to
    // second 0.
    const qint64 floor_sec = epoch >= 0 ? epoch / 1000000 : -((-epoch + 999999) / 1000000);
    // The offset is looked up for this very instant, so it follows daylight saving changes. At
    // UTC+5:30 it is 19800 seconds, and epoch 0 becomes 05:30:00.
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(floor_sec, Qt::UTC));
    return {epoch + offset * 1000000LL};
}

QDate today() { return now().date(); }

void set_for_tests(std::function<qint64()> source)
{
    // Uses the lock that epoch_usec() holds during a call, so a source is never replaced while it
    // runs. now(), today() and new_record_id() all follow the new source.
    QMutexLocker lock(&clock_mutex());
    clock_source() = std::move(source);
}

} // namespace clock

qint64 new_record_id()
{
    static std::atomic<qint64> last{0};
    const qint64 now = clock::epoch_usec();
    qint64 previous = last.load();
    qint64 next;
    do {
        // Ids strictly increase within a run even if the clock stands still or goes back: with
        // 1000 given out last and the clock at 990, the next is 1001. When another thread gets in
        // first, the failed exchange reloads previous and the loop computes again.
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

namespace {

// Fills from the right and pads with zeros: 7 at width 2 gives "07". The value must not be
// negative, and digits beyond the width are lost.
char* put_digits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
    return out + width;
}

} // namespace

int write_stamp(char* out, const Stamp& value)
{
    qint64 days = value.usec / kUsecPerDay;
    if (value.usec % kUsecPerDay < 0)
        --days;
    const qint64 in_day = value.usec - days * kUsecPerDay;
    const int secs = int(in_day / 1000000);
    const int micro = int(in_day % 1000000);
    // Stamps of one file mostly fall on few days: the calendar date is worked out once per day.
    struct DayText {
        // No stamp can have this day count, so the first call on a thread always fills the cache.
        qint64 days = std::numeric_limits<qint64>::min();
        char text[10] = {};
        bool plain = false; // a year of four digits
        int year = 0, month = 0, dom = 0;
    };
    thread_local DayText cached;
    if (cached.days != days) {
        const QDate day = QDate::fromJulianDay(kEpochJulian + days);
        day.getDate(&cached.year, &cached.month, &cached.dom);
        cached.days = days;
        cached.plain = cached.year >= 0 && cached.year <= 9999;
        if (cached.plain) {
            char* p = put_digits(cached.text, cached.year, 4);
            *p++ = '-';
            p = put_digits(p, cached.month, 2);
            *p++ = '-';
            put_digits(p, cached.dom, 2);
        }
    }
    // put_digits() would cut a year such as 10000 to four digits; snprintf lets the field grow
    // instead.
    if (!cached.plain)
        return std::snprintf(out, 40, "%04d-%02d-%02dT%02d:%02d:%02d", cached.year, cached.month, cached.dom,
                             secs / 3600, secs / 60 % 60, secs % 60);
    std::memcpy(out, cached.text, 10);
    char* p = out + 10;
    *p++ = 'T';
    p = put_digits(p, secs / 3600, 2);
    *p++ = ':';
    p = put_digits(p, secs / 60 % 60, 2);
    *p++ = ':';
    p = put_digits(p, secs % 60, 2);
    // A fraction has all six digits or is left out: 5 microseconds give ".000005". The result is
    // not NUL-terminated, so callers need the returned length.
    if (micro != 0) {
        *p++ = '.';
        p = put_digits(p, micro, 6);
    }
    return int(p - out);
}

QByteArray stamp_cell(const Stamp& value)
{
    char buffer[48];
    return QByteArray(buffer, write_stamp(buffer, value));
}

QByteArray date_cell(const QDate& value)
{
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", value.year(), value.month(), value.day());
    return QByteArray(buffer, n);
}

int write_decimal(char* out, double value)
{
    // Keeps three significant digits: 2.5e15 becomes "2.50e+15". Infinity also leaves here, while
    // NaN fails the comparison and goes on.
    if (std::fabs(value) > 1e15)
        return std::snprintf(out, 40, "%.2e", value);
    // When the shortest form has at most six decimals, rounding to six places
    // gives the same double back: no need for the slower exact rounding.
    const int n = format_shortest_to(out, value);
    const char* point = static_cast<const char*>(std::memchr(out, '.', std::size_t(n)));
    if (point && !std::memchr(out, 'e', std::size_t(n)) && (out + n) - point - 1 <= 6)
        return n;
    if (!point && !std::memchr(out, 'e', std::size_t(n)))
        return n; // inf, nan
    // round(x, 6): the exact binary value rounded to six places (as printf does), read back.
    char fixed[400];
    // 1.23456789 becomes "1.234568", and 1e-7 becomes "0.000000". Values here are at most 1e15 in
    // size, so the buffer has ample room.
    const auto written = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, 6);
    double rounded = 0;
    if (written.ec != std::errc() || std::from_chars(fixed, written.ptr, rounded).ec != std::errc())
        rounded = round_half_even(value, 6);
    return format_shortest_to(out, rounded);
}

QByteArray decimal_cell(double value)
{
    char buffer[48];
    return QByteArray(buffer, write_decimal(buffer, value));
}

QString clean_text(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // Each break character becomes its own blank, so a CR LF pair leaves two.
        if (c == u'\n' || c == u'\r' || c == u'\t')
            out += u' ';
        else if (c != QChar(0))
            out += c;
    }
    return out;
}

void append_text_cell(QByteArray& out, const QString& value)
{
    // Plain ASCII without separators, quotes, breaks, tabs or NULs: copied as it is.
    const QChar* data = value.constData();
    const qsizetype size = value.size();
    bool plain = true;
    for (qsizetype i = 0; i < size && plain; ++i) {
        const char16_t c = data[i].unicode();
        // The lower bound rules out breaks, tabs and NULs together. Each accepted character is one
        // byte in UTF-8, which is why the output can be sized in advance.
        plain = c >= 0x20 && c < 0x80 && c != ',' && c != '"';
    }
    if (plain) {
        const qsizetype at = out.size();
        out.resize(at + size);
        char* p = out.data() + at;
        for (qsizetype i = 0; i < size; ++i)
            p[i] = char(data[i].unicode());
        return;
    }
    append_csv_field(out, clean_text(value).toUtf8());
}

void append_csv_field(QByteArray& out, QByteArrayView utf8)
{
    bool needs_quotes = false;
    // Looking at single bytes is enough, since the bytes of a multi-byte UTF-8 character never
    // equal an ASCII one.
    for (const char c : utf8)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            needs_quotes = true;
            break;
        }
    if (!needs_quotes) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        // A quote inside the field is doubled: a"b is written as "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

QString text_cell(std::string_view cell)
{
    // A small cache per thread: repeated short texts cost one allocation, not one per row.
    struct Entry {
        std::string key;
        QString value;
    };
    // kSlots must stay a power of two, because the slot is picked with a mask. Longer texts skip
    // the cache.
    constexpr std::size_t kSlots = 1024, kLongest = 48;
    if (cell.size() > kLongest)
        return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    thread_local std::vector<Entry> cache(kSlots);
    std::uint32_t hash = 2166136261u;
    for (const char c : cell)
        hash = (hash ^ std::uint8_t(c)) * 16777619u;
    Entry& entry = cache[hash & (kSlots - 1)];
    // The full key is compared, so texts that share a slot replace each other and are never mixed
    // up. The null test covers an unused slot, whose empty key would match an empty cell.
    if (entry.key != cell || entry.value.isNull()) {
        entry.key.assign(cell.data(), cell.size());
        entry.value = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    }
    return entry.value;
}

bool read_whole(std::string_view cell, qint64& out, QString& error)
{
    std::int64_t whole = 0;
    if (value_parse::parse_int(cell.data(), cell.size(), whole) == value_parse::IntResult::Ok) {
        out = whole;
        return true;
    }
    // "5.0" and "1234567890123456.0": the digits before the point, never through a double.
    const auto point = cell.find('.');
    // "5." counts as 5 and "5.9" is cut to 5. ".5" has nothing before the point and goes on to the
    // float path.
    if (point != std::string_view::npos && point > 0) {
        const std::string_view fraction = cell.substr(point + 1);
        bool fraction_digits = true;
        for (const char c : fraction)
            fraction_digits = fraction_digits && c >= '0' && c <= '9';
        if (fraction_digits
            && value_parse::parse_int(cell.data(), point, whole) == value_parse::IntResult::Ok) {
            out = whole;
            return true;
        }
    }
    double value = 0;
    // The bound lies just under the qint64 limit of about 9.22e18; converting a larger value, an
    // infinity or NaN would be undefined.
    if (value_parse::parse_float(cell.data(), cell.size(), value) && std::isfinite(value)
        && std::fabs(value) < 9.2e18) {
        out = qint64(value);
        return true;
    }
    error = u"not a whole number: "_s + quoted(cell);
    return false;
}

bool read_decimal(std::string_view cell, double& out, QString& error)
{
    if (value_parse::parse_float(cell.data(), cell.size(), out))
        return true;
    error = u"not a number: "_s + quoted(cell);
    return false;
}

std::optional<Stamp> parse_stamp(std::string_view text)
{
    int year, month, day;
    if (text.size() < 10 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month)
        || text[7] != '-' || !digits(text, 8, 2, day))
        return std::nullopt;
    if (!valid_date(year, month, day))
        return std::nullopt;
    // A date alone means midnight.
    if (text.size() == 10)
        return stamp_of(year, month, day, 0, 0, 0, 0);
    int hour, minute, second = 0, micro = 0;
    if ((text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, hour) || text.size() < 16 || text[13] != ':'
        || !digits(text, 14, 2, minute))
        return std::nullopt;
    std::size_t pos = 16;
    if (pos < text.size() && text[pos] == ':') {
        if (!digits(text, pos + 1, 2, second))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            const std::size_t start = ++pos;
            // Takes at most six digits; a seventh stays unread and the end check below refuses the
            // text.
            while (pos < text.size() && pos - start < 6 && text[pos] >= '0' && text[pos] <= '9')
                micro = micro * 10 + (text[pos++] - '0');
            if (pos == start)
                return std::nullopt;
            // Scales a short fraction to microseconds: ".5" is read as 5 and becomes 500000.
            for (std::size_t k = pos - start; k < 6; ++k)
                micro *= 10;
        }
    }
    // Anything left over is refused, including a zone suffix such as "Z" or "+05:30".
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return stamp_of(year, month, day, hour, minute, second, micro);
}

bool read_stamp(std::string_view cell, Stamp& out, QString& error)
{
    if (const auto stamp = parse_stamp(cell)) {
        out = *stamp;
        return true;
    }
    error = u"Invalid isoformat string: "_s + quoted(cell);
    return false;
}

// Accepts a date with a time too and drops the time; out is unchanged on failure.
bool read_date(std::string_view cell, QDate& out, QString& error)
{
    Stamp stamp;
    if (!read_stamp(cell, stamp, error))
        return false;
    out = stamp.date();
    return true;
}

} // namespace kestrova::investments

/*
 * Converts the values of portfolio records to CSV cell text and back, and supplies the current
 * time and new record ids. A Stamp is a count of microseconds on the local wall clock, without a
 * time zone, and the cell writers and parsers work on that count. The read functions return false
 * and fill an error that quotes the cell, so a caller can report or hold the row. Both now() and
 * new_record_id() draw on epoch_usec(), whose source can be replaced for tests.
 */
#include "modules/investments/models/portfolio_values.h"

#include "core/base/number_format.h"
#include "core/table/table_value_parse.h"

#include <QMutex>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

constexpr qint64 kUsecPerDay = 86400LL * 1000000LL;
const qint64 kEpochJulian = QDate(1970, 1, 1).toJulianDay();

QMutex& clock_mutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<qint64()>& clock_source()
{
    static std::function<qint64()> source;
    return source;
}

// Reads exactly count digits and fails if the text is too short, so callers can use it as their
// bounds check. On failure value may already hold a partial number.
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
    // Division rounds toward zero, so times before 1970 need one day less: -1 microsecond gives 0
    // days with remainder -1, which becomes day -1, 31 December 1969.
    qint64 days = usec / kUsecPerDay;
    if (usec % kUsecPerDay < 0)
        --days;
    return QDate::fromJulianDay(kEpochJulian + days);
}

QDateTime Stamp::to_datetime() const
{
    // Measured from the rounded-down day, this is zero or more even before 1970. QTime holds
    // milliseconds, so the last three microsecond digits are cut off.
    const qint64 in_day = usec - (date().toJulianDay() - kEpochJulian) * kUsecPerDay;
    return QDateTime(date(), QTime::fromMSecsSinceStartOfDay(int(in_day / 1000)));
}

// Does no range check, so hour 24 would run into the next day; parse_stamp checks the parts before
// calling.
Stamp Stamp::from(const QDate& date, int hour, int minute, int second, int micro)
{
    const qint64 day_usec = ((hour * 60LL + minute) * 60LL + second) * 1000000LL + micro;
    return {(date.toJulianDay() - kEpochJulian) * kUsecPerDay + day_usec};
}

Stamp Stamp::from_datetime(const QDateTime& value)
{
    const QTime t = value.time();
    return from(value.date(), t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

namespace clock {

qint64 epoch_usec()
{
    {
        // The lock is held while the source runs, so a test source must not call back into this
        // clock: the mutex is not recursive.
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
    // Rounds down to whole seconds for negative times too: -1500000 gives (1500000 + 999999) /
    // 1000000 = 2, so -2. The zone offset is looked up for that second and follows daylight
    // saving.
    const qint64 floor_sec = epoch >= 0 ? epoch / 1000000 : -((-epoch + 999999) / 1000000);
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(floor_sec, Qt::UTC));
    return {epoch + offset * 1000000LL};
}

QDate today() { return now().date(); }

void set_for_tests(std::function<qint64()> source)
{
    QMutexLocker lock(&clock_mutex());
    clock_source() = std::move(source);
}

} // namespace clock

// Ids are clock microseconds, pushed up by one when the clock has not moved on: two calls at 100
// give 100 and 101. If another thread wins the exchange, previous is reloaded and the next id
// worked out again.
qint64 new_record_id()
{
    static std::atomic<qint64> last{0};
    const qint64 now = clock::epoch_usec();
    qint64 previous = last.load();
    qint64 next;
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

QByteArray stamp_cell(const Stamp& value)
{
    const QDate day = value.date();
    const qint64 in_day = value.usec - (day.toJulianDay() - kEpochJulian) * kUsecPerDay;
    const qint64 secs = in_day / 1000000;
    const int micro = int(in_day % 1000000);
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", day.year(), day.month(), day.day(),
                          int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    // The fraction appears only when it is not zero, always with six digits: 250 microseconds
    // become .000250. parse_stamp reads both forms.
    if (micro != 0)
        n += std::snprintf(buffer + n, sizeof buffer - n, ".%06d", micro);
    return QByteArray(buffer, n);
}

QByteArray date_cell(const QDate& value)
{
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", value.year(), value.month(), value.day());
    return QByteArray(buffer, n);
}

QByteArray decimal_cell(double value)
{
    char buffer[48];
    // Very large amounts of either sign use two decimals and an exponent, so 2.5e18 is written as
    // 2.50e+18. Others are rounded to six places first.
    if (std::fabs(value) > 1e15) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.2e", value);
        return QByteArray(buffer, n);
    }
    const int n = format_float_repr_to(buffer, python_round(value, 6));
    return QByteArray(buffer, n);
}

// Keeps text on one line: each line break or tab becomes one space, so CRLF gives two, and null
// characters are dropped.
QString clean_text(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            out += u' ';
        else if (c != QChar(0))
            out += c;
    }
    return out;
}

// Quotes a field only when a separator, quote or line break needs it, and doubles inner quotes,
// which is the form split_rows undoes.
void append_csv_field(QByteArray& out, QByteArrayView utf8)
{
    bool needs_quotes = false;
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
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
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
    // A point needs something before it and only digits after it. "7.9" gives 7 without rounding,
    // and "5." also passes because its fraction is empty.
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
    // Other number forms go through a double and lose their fraction. The limit stays just below
    // the largest 64-bit value, so the cast cannot overflow.
    double value = 0;
    if (value_parse::parse_float(cell.data(), cell.size(), value) && std::isfinite(value)
        && std::fabs(value) < 9.2e18) {
        out = qint64(value);
        return true;
    }
    error = u"invalid literal for int(): "_s + quoted(cell);
    return false;
}

bool read_decimal(std::string_view cell, double& out, QString& error)
{
    if (value_parse::parse_float(cell.data(), cell.size(), out))
        return true;
    error = u"could not convert string to float: "_s + quoted(cell);
    return false;
}

// Takes a date alone, or a date with hours and minutes, optional seconds and an optional fraction.
// Anything left over, such as a zone suffix, makes it fail.
std::optional<Stamp> parse_stamp(std::string_view text)
{
    int year, month, day;
    if (text.size() < 10 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month)
        || text[7] != '-' || !digits(text, 8, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return Stamp::from(date);
    int hour, minute, second = 0, micro = 0;
    // The order of these tests matters: the length is checked before character 13 is read.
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
            while (pos < text.size() && pos - start < 6 && text[pos] >= '0' && text[pos] <= '9')
                micro = micro * 10 + (text[pos++] - '0');
            if (pos == start)
                return std::nullopt;
            // Scales a short fraction to microseconds: ".25" reads 25 and is multiplied by ten
            // four times, giving 250000. A seventh digit stays unread and fails the end check
            // below.
            for (std::size_t k = pos - start; k < 6; ++k)
                micro *= 10;
        }
    }
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return Stamp::from(date, hour, minute, second, micro);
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

// Also accepts a full timestamp and drops its time of day.
bool read_date(std::string_view cell, QDate& out, QString& error)
{
    Stamp stamp;
    if (!read_stamp(cell, stamp, error))
        return false;
    out = stamp.date();
    return true;
}

} // namespace kestrova::investments

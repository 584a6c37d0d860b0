/*
 * Stores one table column as a typed vector chosen by its kind, and converts between that storage,
 * owned cells and in-place views. Date-times are held as a single signed millisecond count built
 * from a Julian day and a time of day, so the conversions here need no time zone. Texts lie end to
 * end in one UTF-8 arena, with a span of start and size per row. A gap is a marker value inside
 * the vector (NaN, the missing stamp or the missing span), so readers test is_missing before they
 * decode. Row numbers are not checked in this code; callers must pass valid ones.
 */
#include "core/table/table_column.h"

#include "core/base/date_parse.h"

#include <cmath>
#include <stdexcept>

namespace kestrova {

namespace {

constexpr std::int64_t kMsecsPerDay = 86'400'000;

template <typename T>
std::size_t capacity_bytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

std::size_t string_heap_bytes(const QString& text)
{
    // QString keeps its UTF-16 units plus a small shared header on the heap.
    return text.isNull() ? 0 : std::size_t(text.capacity()) * 2 + 16;
}

// Copies values in the order of the row list, so a row listed twice appears twice.
template <typename T>
std::vector<T> take_values(const std::vector<T>& values, const std::vector<qsizetype>& rows)
{
    std::vector<T> out;
    out.reserve(rows.size());
    for (const qsizetype row : rows)
        out.push_back(values[size_t(row)]);
    return out;
}

} // namespace

QString text_from_utf8(std::string_view utf8)
{
    // QString::fromUtf8 drops a leading byte order mark, so the mark is cut off here and put back
    // as U+FEFF. The recursion handles several marks in a row; without it a text that begins with
    // one would not survive a round trip through the column.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
        return QChar(0xFEFF) + text_from_utf8(utf8.substr(3));
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Takes the date and time as they read in the value's own zone and ignores the offset, so 09:00
// stays 09:00 whatever the zone. A value without a wall clock becomes the missing stamp.
std::int64_t stamp_from_datetime(const QDateTime& value)
{
    if (!has_wall_clock(value))
        return kMissingStamp;
    return value.date().toJulianDay() * kMsecsPerDay + value.time().msecsSinceStartOfDay();
}

namespace {
// 1970-01-01 as a Julian day number.
constexpr std::int64_t kUnixEpochJulianDay = 2440588;
}

// Days from 1970-01-01 to a civil date and back (H. Hinnant's algorithms).
std::int64_t stamp_from_parts(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February belong to the year before.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too: y = -1 gives era -1 and a year of era of 399, where
    // plain division would give era 0 and a negative remainder.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doe 135080; 4 * 146097 + 135080 - 719468 = 0,
    // so the epoch is day zero.
    const std::int64_t days = era * 146097 + doe - 719468;
    return (days + kUnixEpochJulianDay) * kMsecsPerDay
        + ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
}

StampParts parts_from_stamp(std::int64_t stamp)
{
    std::int64_t julian = stamp / kMsecsPerDay;
    std::int64_t msecs = stamp % kMsecsPerDay;
    // Division truncates toward zero, so a stamp before the epoch needs its remainder lifted and
    // its day lowered: -1 becomes day -1 at 86399999 ms, the last millisecond of that day.
    if (msecs < 0) {
        msecs += kMsecsPerDay;
        --julian;
    }
    const std::int64_t z = julian - kUnixEpochJulianDay + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on the final day
    // of an era: doe 146096 gives 145999 / 365 = 399, while without it the result would be 400,
    // one year too far.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, so 10 and 11 are January and February, which the lines below
    // move into the next calendar year. Day 306 gives mp 10 and day 1, that is 1 January.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const int ms = int(msecs);
    return {year, month, day, ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000};
}

namespace {

// Fills from the right and pads with zeros: 7 in width 3 becomes 007. Digits beyond the width are
// dropped, so the caller keeps the value in range.
void put_digits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}

} // namespace

// Returns the number of characters written: 10, 19 or 23, or 0 with nothing written when the year
// does not have four digits. The buffer needs room for 23 characters and gets no terminator. A
// zero millisecond part is left out even when milliseconds are asked for.
int format_stamp(char* out, std::int64_t stamp, bool date_only, bool milliseconds)
{
    const StampParts parts = parts_from_stamp(stamp);
    if (parts.year < 1000 || parts.year > 9999)
        return 0;
    put_digits(out, parts.year, 4);
    out[4] = '-';
    put_digits(out + 5, parts.month, 2);
    out[7] = '-';
    put_digits(out + 8, parts.day, 2);
    if (date_only)
        return 10;
    out[10] = ' ';
    put_digits(out + 11, parts.hour, 2);
    out[13] = ':';
    put_digits(out + 14, parts.minute, 2);
    out[16] = ':';
    put_digits(out + 17, parts.second, 2);
    if (!milliseconds || parts.msec == 0)
        return 19;
    out[19] = '.';
    put_digits(out + 20, parts.msec, 3);
    return 23;
}

QDateTime datetime_from_stamp(std::int64_t stamp)
{
    std::int64_t day = stamp / kMsecsPerDay;
    std::int64_t msecs = stamp % kMsecsPerDay;
    if (msecs < 0) {
        msecs += kMsecsPerDay;
        --day;
    }
    // Stamps are wall-clock values without a zone; a UTC QDateTime carries
    // them without the cost (and the daylight-saving gaps) of local time.
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

qsizetype TableColumn::size() const
{
    switch (kind) {
    case ColumnKind::Int: return qsizetype(ints.size());
    case ColumnKind::Float: return qsizetype(floats.size());
    case ColumnKind::Bool: return qsizetype(bools.size());
    case ColumnKind::Text: return qsizetype(spans.size());
    case ColumnKind::DateTime: return qsizetype(stamps.size());
    case ColumnKind::Mixed: return qsizetype(cells.size());
    }
    return 0;
}

// Int and Bool vectors have no value to spare as a marker, so such columns cannot hold a gap. In a
// Float column any NaN reads as missing, however it got there.
bool TableColumn::is_missing(qsizetype row) const
{
    switch (kind) {
    case ColumnKind::Int:
    case ColumnKind::Bool: return false;
    case ColumnKind::Float: return std::isnan(floats[size_t(row)]);
    case ColumnKind::Text: return spans[size_t(row)].size == TextSpan::kMissing;
    case ColumnKind::DateTime: return stamps[size_t(row)] == kMissingStamp;
    case ColumnKind::Mixed: return cells[size_t(row)].is_missing();
    }
    return true;
}

bool TableColumn::has_present_value() const
{
    for (qsizetype row = 0, n = size(); row < n; ++row)
        if (!is_missing(row))
            return true;
    return false;
}

Cell TableColumn::get(qsizetype row) const
{
    if (is_missing(row))
        return {};
    switch (kind) {
    case ColumnKind::Int: return Cell(ints[size_t(row)]);
    case ColumnKind::Float: return Cell(floats[size_t(row)]);
    case ColumnKind::Bool: return Cell(bools[size_t(row)] != 0);
    case ColumnKind::Text: {
        return Cell(text_from_utf8(text_at(row)));
    }
    case ColumnKind::DateTime: return Cell(datetime_from_stamp(stamps[size_t(row)]));
    case ColumnKind::Mixed: return cells[size_t(row)];
    }
    return {};
}

// Text views point into the arena or into a stored cell, so appending to or changing the column
// can leave them dangling.
CellView TableColumn::view(qsizetype row) const
{
    CellView v;
    if (is_missing(row))
        return v;
    const auto r = size_t(row);
    switch (kind) {
    case ColumnKind::Int: v.kind_ = CellKind::Int, v.int_ = ints[r]; break;
    case ColumnKind::Float: v.kind_ = CellKind::Float, v.float_ = floats[r]; break;
    case ColumnKind::Bool: v.kind_ = CellKind::Bool, v.int_ = bools[r]; break;
    case ColumnKind::Text:
        v.kind_ = CellKind::Text;
        v.utf8_ = arena.data() + spans[r].start;
        v.size_ = spans[r].size;
        break;
    case ColumnKind::DateTime: v.kind_ = CellKind::DateTime, v.int_ = stamps[r]; break;
    case ColumnKind::Mixed: {
        // Must stay a reference: the view keeps the address of the text inside this cell, and a
        // local copy would be gone on return.
        const Cell& cell = cells[r];
        v.kind_ = cell.kind();
        switch (cell.kind()) {
        case CellKind::Int: v.int_ = cell.int_value(); break;
        case CellKind::Float: v.float_ = cell.float_value(); break;
        case CellKind::Bool: v.int_ = cell.bool_value(); break;
        case CellKind::Text: v.utf16_ = &cell.text_value(); break;
        case CellKind::DateTime: v.int_ = stamp_from_datetime(cell.datetime_value()); break;
        case CellKind::Missing: break;
        }
        break;
    }
    }
    return v;
}

QAnyStringView CellView::text() const
{
    if (utf8_)
        return QUtf8StringView(utf8_, size_);
    return utf16_ ? QAnyStringView(*utf16_) : QAnyStringView();
}

QDate CellView::date() const
{
    std::int64_t day = int_ / kMsecsPerDay;
    if (int_ % kMsecsPerDay < 0)
        --day;
    return QDate::fromJulianDay(day);
}

int CellView::msecs_of_day() const
{
    // The first remainder may be negative; adding a day and reducing again brings it into 0 to
    // 86399999. A stamp of -1 gives 86399999, and 5 gives 5.
    return int(((int_ % kMsecsPerDay) + kMsecsPerDay) % kMsecsPerDay);
}

QDateTime CellView::datetime_value() const
{
    return datetime_from_stamp(int_);
}

std::optional<double> CellView::to_double() const
{
    switch (kind_) {
    case CellKind::Int: return double(int_);
    case CellKind::Float: return float_;
    case CellKind::Bool: return int_ != 0 ? 1.0 : 0.0;
    default: return std::nullopt;
    }
}

Cell CellView::to_cell() const
{
    switch (kind_) {
    case CellKind::Missing: return {};
    case CellKind::Int: return Cell(int_);
    case CellKind::Float: return Cell(float_);
    case CellKind::Bool: return Cell(int_ != 0);
    case CellKind::Text: return utf8_ ? Cell(text_from_utf8({utf8_, size_t(size_)})) : Cell(*utf16_);
    case CellKind::DateTime: return Cell(datetime_from_stamp(int_));
    }
    return {};
}

void TableColumn::push_text(std::string_view utf8)
{
    // Starts and sizes are 32-bit, and the marker size must never occur as a real length, so the
    // arena has to stay below it.
    if (arena.size() + utf8.size() >= TextSpan::kMissing)
        throw std::length_error("text column larger than 4 GiB");
    // The span is recorded before the bytes are appended because its start is the arena's old
    // size: with 5 bytes held, adding "abc" stores start 5 and size 3.
    spans.push_back({std::uint32_t(arena.size()), std::uint32_t(utf8.size())});
    arena.append(utf8);
}

// The value must already fit the column's kind, since a mismatch makes std::get throw; only a
// whole number going into a Float column is converted here. A missing value is accepted by Float,
// Text, DateTime and Mixed, but not by Int or Bool.
void TableColumn::push(const Cell& value)
{
    switch (kind) {
    case ColumnKind::Int: ints.push_back(value.int_value()); break;
    case ColumnKind::Float:
        floats.push_back(value.is_missing() ? std::nan("")
                         : value.kind() == CellKind::Int ? double(value.int_value())
                                                         : value.float_value());
        break;
    case ColumnKind::Bool: bools.push_back(value.bool_value() ? 1 : 0); break;
    case ColumnKind::Text:
        if (value.is_missing())
            spans.push_back({});
        else
            push_text(value.text_value().toStdString());
        break;
    case ColumnKind::DateTime:
        stamps.push_back(value.is_missing() ? kMissingStamp : stamp_from_datetime(value.datetime_value()));
        break;
    case ColumnKind::Mixed: cells.push_back(value); break;
    }
}

void TableColumn::set(qsizetype row, const Cell& value)
{
    const auto r = size_t(row);
    switch (kind) {
    case ColumnKind::Int: ints[r] = value.int_value(); break;
    case ColumnKind::Float:
        floats[r] = value.is_missing() ? std::nan("")
                    : value.kind() == CellKind::Int ? double(value.int_value())
                                                    : value.float_value();
        break;
    case ColumnKind::Bool: bools[r] = value.bool_value() ? 1 : 0; break;
    case ColumnKind::Text:
        if (value.is_missing()) {
            spans[r] = {};
        } else {
            // The old bytes stay in the arena until the column is next copied.
            push_text(value.text_value().toStdString());
            // push_text adds a span at the end; it is moved to the wanted row and the extra one
            // removed, so the row count is unchanged. If push_text throws for size, the row still
            // has its old text.
            spans[r] = spans.back();
            spans.pop_back();
        }
        break;
    case ColumnKind::DateTime:
        stamps[r] = value.is_missing() ? kMissingStamp : stamp_from_datetime(value.datetime_value());
        break;
    case ColumnKind::Mixed: cells[r] = value; break;
    }
}

void TableColumn::reserve(qsizetype rows)
{
    switch (kind) {
    case ColumnKind::Int: ints.reserve(size_t(rows)); break;
    case ColumnKind::Float: floats.reserve(size_t(rows)); break;
    case ColumnKind::Bool: bools.reserve(size_t(rows)); break;
    // Reserves the spans only; the arena still grows as texts arrive, since their total length is
    // not known here.
    case ColumnKind::Text: spans.reserve(size_t(rows)); break;
    case ColumnKind::DateTime: stamps.reserve(size_t(rows)); break;
    case ColumnKind::Mixed: cells.reserve(size_t(rows)); break;
    }
}

TableColumn TableColumn::take(const std::vector<qsizetype>& rows) const
{
    TableColumn out;
    out.name = name;
    out.kind = kind;
    // The flags are copied, not worked out again from the chosen rows, so the result keeps them
    // even if the rows that led to them are left out.
    out.datetimes_in_full = datetimes_in_full;
    out.datetimes_with_msecs = datetimes_with_msecs;
    out.dates_among_texts = dates_among_texts;
    switch (kind) {
    case ColumnKind::Int: out.ints = take_values(ints, rows); break;
    case ColumnKind::Float: out.floats = take_values(floats, rows); break;
    case ColumnKind::Bool: out.bools = take_values(bools, rows); break;
    case ColumnKind::DateTime: out.stamps = take_values(stamps, rows); break;
    case ColumnKind::Mixed: out.cells = take_values(cells, rows); break;
    case ColumnKind::Text: {
        // Sums the chosen texts first so the arena is allocated once. Rebuilding it also leaves
        // behind bytes that set() orphaned, while a row listed twice has its bytes stored twice.
        std::size_t bytes = 0;
        for (const qsizetype row : rows)
            bytes += is_missing(row) ? 0 : spans[size_t(row)].size;
        out.arena.reserve(bytes);
        out.spans.reserve(rows.size());
        for (const qsizetype row : rows) {
            if (is_missing(row))
                out.spans.push_back({});
            else
                out.push_text(text_at(row));
        }
        break;
    }
    }
    return out;
}

// Counts capacity rather than size, so reserved but unused room is included. Strings that share
// one buffer are counted once per cell, which makes this an estimate.
std::size_t TableColumn::heap_bytes() const
{
    std::size_t bytes = string_heap_bytes(name) + capacity_bytes(ints) + capacity_bytes(floats)
                        + capacity_bytes(bools) + capacity_bytes(spans) + capacity_bytes(stamps)
                        + capacity_bytes(cells);
    if (arena.capacity() > 15) // beyond the small-string buffer
        bytes += arena.capacity() + 1;
    for (const Cell& cell : cells)
        if (cell.kind() == CellKind::Text)
            bytes += string_heap_bytes(cell.text_value());
    return bytes;
}

} // namespace kestrova

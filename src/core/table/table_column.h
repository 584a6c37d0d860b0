#pragma once

#include "core/table/table.h"

#include <limits>
#include <string>
#include <string_view>

// The storage of one table column, shared by the table and the CSV codec.
namespace kestrova {

// A text cell: a UTF-8 slice of its column's arena.
struct TextSpan {
    static constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t start = 0;
    std::uint32_t size = kMissing;
};

// Date-times are held as naive local time: milliseconds from the Julian-day epoch.
inline constexpr std::int64_t kMissingStamp = std::numeric_limits<std::int64_t>::min();
std::int64_t stamp_from_datetime(const QDateTime& value); // kMissingStamp when invalid
QDateTime datetime_from_stamp(std::int64_t stamp);

// Proleptic Gregorian arithmetic on stamps, much cheaper than QDate's calendar.
struct StampParts {
    int year, month, day, hour, minute, second, msec;
};
std::int64_t stamp_from_parts(int year, int month, int day, int hour, int minute, int second, int msec);
StampParts parts_from_stamp(std::int64_t stamp);

// A stamp as "%Y-%m-%d", or "%Y-%m-%d %H:%M:%S" followed, with `milliseconds`
// and a fraction, by ".fff". `out` holds at least 23 bytes. Returns the
// length, or 0 for a year outside 1000..9999 (format those through QDateTime).
int format_stamp(char* out, std::int64_t stamp, bool date_only, bool milliseconds);

// QString::fromUtf8 drops a leading byte-order mark; a cell keeps it as U+FEFF.
QString text_from_utf8(std::string_view utf8);

struct TableColumn {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    // Only the vector of the column's kind is used.
    std::vector<std::int64_t> ints;   // Int
    std::vector<double> floats;       // Float; NaN is missing
    std::vector<std::uint8_t> bools;  // Bool
    std::vector<TextSpan> spans;      // Text
    std::string arena;                // Text bytes
    std::vector<std::int64_t> stamps; // DateTime
    std::vector<Cell> cells;          // Mixed
    bool datetimes_in_full = false;   // DateTime: never written date-only
    // Mixed: a date column read from texts with a cell that is no date; its
    // date-times are written as a DateTime column's would be (date-only when
    // all fall at midnight), not in the full form of a date-time among texts.
    bool dates_among_texts = false;
    // Date-times read with fractions of a second keep them when written
    // (".fff"); other columns keep the plain %Y-%m-%d %H:%M:%S.
    bool datetimes_with_msecs = false;

    qsizetype size() const;
    bool is_missing(qsizetype row) const;
    Cell get(qsizetype row) const;
    CellView view(qsizetype row) const;
    std::string_view text_at(qsizetype row) const { return {arena.data() + spans[row].start, spans[row].size}; }
    bool has_present_value() const;

    // Both expect a value that the kind can hold (see Table::set_cell for widening).
    void push(const Cell& value);
    void set(qsizetype row, const Cell& value);
    void push_text(std::string_view utf8);
    void reserve(qsizetype rows);

    TableColumn take(const std::vector<qsizetype>& rows) const; // same name and kind
    std::size_t heap_bytes() const;
};

// The codec builds and reads tables column by column.
struct TableAccess {
    static const std::vector<TableColumn>& columns(const Table& table);
    static Table make(std::vector<TableColumn> columns, qsizetype rows);
};

} // namespace kestrova

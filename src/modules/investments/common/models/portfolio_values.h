#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <compare>
#include <functional>
#include <optional>
#include <string_view>

// Cell values of the portfolio record files: wall-clock stamps with
// microseconds, calendar dates, decimals and whole numbers, as the files
// hold them.
namespace kestrova::investments {

// A wall-clock date-time without a zone, to the microsecond (QDateTime keeps
// only milliseconds, and the files carry six fraction digits).
struct Stamp {
    qint64 usec = 0; // since 1970-01-01T00:00:00 on the same wall clock

    auto operator<=>(const Stamp&) const = default;
    QDate date() const;
    QDateTime to_datetime() const; // milliseconds kept, as a local time
    static Stamp from(const QDate& date, int hour = 0, int minute = 0, int second = 0, int usec = 0);
    static Stamp from_datetime(const QDateTime& value);
    qint64 seconds_until(const Stamp& later) const { return (later.usec - usec) / 1000000; }
};

using OptStamp = std::optional<Stamp>;
using OptDate = std::optional<QDate>;

// The clock of the portfolio records. Tests set it; production reads the system time.
namespace clock {
qint64 epoch_usec();   // microseconds since the Unix epoch
Stamp now();           // the local wall clock
QDate today();
void set_for_tests(std::function<qint64()> epoch_usec_source); // empty function: back to the system
}

// One id source for every portfolio record: the current time in microseconds,
// or one more than the last id given out when the clock has not moved on.
qint64 new_record_id();

// ---- writing cells ----
QByteArray stamp_cell(const Stamp& value);   // 2025-01-02T03:04:05[.123456]
QByteArray date_cell(const QDate& value);    // 2025-01-02
QByteArray decimal_cell(double value);       // shortest text of the value rounded to 6 places; "%.2e" above 1e15
// The same into a buffer of at least 48 bytes; they return the length written.
int write_stamp(char* out, const Stamp& value);
int write_decimal(char* out, double value);
// A text cell: breaks and tabs to blanks, NULs removed, quoted when needed.
void append_text_cell(QByteArray& out, const QString& value);
QString clean_text(const QString& value);    // breaks and tabs to blanks, NULs removed
void append_csv_field(QByteArray& out, QByteArrayView utf8); // quoted when needed

// ---- reading cells (non-empty cells; false with an error text when they do not parse) ----
// A text cell as a string; short texts that repeat (names, symbols, notes) share one copy.
QString text_cell(std::string_view cell);
bool read_whole(std::string_view cell, qint64& out, QString& error);
bool read_decimal(std::string_view cell, double& out, QString& error);
std::optional<Stamp> parse_stamp(std::string_view text); // ISO date, or date and time with fraction
bool read_stamp(std::string_view cell, Stamp& out, QString& error);
bool read_date(std::string_view cell, QDate& out, QString& error);

} // namespace kestrova::investments

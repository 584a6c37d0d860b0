#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>
#include <string_view>

namespace kestrova {

// A store cell as a calendar date with or without a time of day:
// "%Y-%m-%d", "%Y-%m-%d %H:%M:%S" and the ISO form "%Y-%m-%dT%H:%M:%S",
// each time form optionally with a fraction of up to six digits.
// Strict: the whole text must match and name a real date and time
// (2025-13-45 and 2025-02-30 give nothing). The result is a wall-clock
// value without a zone, held as a UTC QDateTime: read its date() and time().
std::optional<QDateTime> parse_store_datetime(QStringView text);

// The same forms read from UTF-8 bytes into calendar fields, without building
// QDate/QTime: the fast path for converting whole columns.
struct StoreStampFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};
std::optional<StoreStampFields> parse_store_stamp_fields(std::string_view utf8);

// Store date-times are wall-clock values. A local QDateTime inside an hour
// that daylight saving skips is invalid to Qt, yet its date and time still
// name the value: these read it by its fields.
bool has_wall_clock(const QDateTime& when); // date and time both valid
QString wall_clock_text(const QDateTime& when, bool milliseconds = false); // "%Y-%m-%d %H:%M:%S[.zzz]"

} // namespace kestrova

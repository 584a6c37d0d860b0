#pragma once

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace kestrova {

// A store cell as a calendar date with or without a time of day:
// "%Y-%m-%d", "%Y-%m-%d %H:%M:%S" and the ISO form "%Y-%m-%dT%H:%M:%S",
// each time form optionally with a fraction of up to six digits.
// Strict: the whole text must match and name a real date and time
// (2025-13-45 and 2025-02-30 give nothing). Local time.
std::optional<QDateTime> parse_store_datetime(QStringView text);

} // namespace kestrova

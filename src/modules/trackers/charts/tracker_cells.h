#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

// Cell readings the tracker analytics share (attendance, habits, to-dos).
namespace kestrova::tracker_charts {

// The English weekday names, Monday first.
const std::array<QString, 7>& weekday_names();

// The calendar day of a date-time cell or of a store date text; nothing when unreadable.
std::optional<QDate> store_day(const Cell& cell);

// The cell as text, trimmed.
QString trimmed_text(const Cell& cell);

} // namespace kestrova::tracker_charts

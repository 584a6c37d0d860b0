#pragma once

#include <QDate>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

// Axis settings that every chart family (static, interactive, tracker) uses
// for a series of whole days and for counts of whole things, so that a daily
// series never gets 06:00 or 12:00 ticks, one day never spans a millisecond,
// and a count axis never reads 0.5 tasks. Header-only, for every figure type.
namespace kestrova::charts {

inline constexpr double kDayMs = 86'400'000.0;

// Whole days between date ticks: one a day, or as many as keep a span of
// `days` days to about `most` ticks.
inline int day_tick_days(qint64 days, int most = 12)
{
    return int(std::max<qint64>(1, (std::max<qint64>(days, 1) + most - 1) / most));
}

// The date axis range of a series from `first` to `last`: half a day beyond
// each end, so every point (and a single one) sits on a day of its own.
inline std::pair<QString, QString> day_range(const QDate& first, const QDate& last)
{
    const QString noon = QStringLiteral(" 12:00:00");
    return {first.addDays(-1).toString(Qt::ISODate) + noon, last.toString(Qt::ISODate) + noon};
}

// The step between ticks of an axis counting whole things up to `largest`.
inline double count_tick(double largest, int most = 8)
{
    return std::max(1.0, std::ceil((std::isfinite(largest) ? largest : 0.0) / most));
}

} // namespace kestrova::charts

/*
 * Reads single table cells as the charts need them: as a calendar day or as trimmed text. A cell
 * that is neither a date-time nor text the store's date parser accepts yields no day.
 */
#include "modules/trackers/charts/tracker_cells.h"

#include "core/base/date_parse.h"

namespace kestrova::tracker_charts {

const std::array<QString, 7>& weekday_names()
{
    static const std::array<QString, 7> names = {QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                                                 QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                                 QStringLiteral("Friday"),   QStringLiteral("Saturday"),
                                                 QStringLiteral("Sunday")};
    return names;
}

std::optional<QDate> store_day(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().date();
    if (cell.kind() == CellKind::Text)
        if (const auto stamp = parse_store_datetime(cell.text_value().trimmed()))
            return stamp->date();
    return std::nullopt;
}

QString trimmed_text(const Cell& cell)
{
    // Text cells skip the display formatting, which the other kinds go through.
    return cell.kind() == CellKind::Text ? cell.text_value().trimmed() : cell.to_display_text().trimmed();
}

} // namespace kestrova::tracker_charts

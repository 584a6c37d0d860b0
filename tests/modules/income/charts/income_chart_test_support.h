/*
 * Builds small income tables for the chart tests. A test lists days with the amounts of the
 * sources that earned something, and income_table turns them into one row per day with the columns
 * described below. The printer lets GoogleTest show a QString as text when a comparison fails.
 */
#pragma once

#include "core/table/table.h"
#include "modules/income/analytics/income_analytics.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <ostream>
#include <vector>

// Must stay in the global namespace: GoogleTest finds PrintTo by argument-dependent lookup, and
// QString lives there.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova::income::testing {

struct Day {
    QDate date;
    std::map<QString, double> amounts; // source column -> amount
    double goal = 1000;
    std::optional<double> progress;    // earned / goal * 100 when not given
};

// A table shaped as the dashboard hands it on: date parsed, the ten sources,
// earned as their sum, goal_inc and progress.
inline Table income_table(const std::vector<Day>& days)
{
    Table t(QStringList{QStringLiteral("date")});
    t.convert_column(0, ColumnKind::DateTime);
    for (const QString& s : analytics::income_sources())
        t.add_column(s, ColumnKind::Float);
    for (const char* n : {"earned", "goal_inc", "progress"})
        t.add_column(QString::fromLatin1(n), ColumnKind::Float);
    for (const Day& d : days) {
        // Cells follow the order in which the columns were added above; a change in one place
        // needs the same change in the other.
        std::vector<Cell> cells{Cell(QDateTime(d.date, QTime(0, 0)))};
        double earned = 0;
        for (const QString& s : analytics::income_sources()) {
            const auto it = d.amounts.find(s);
            const double v = it == d.amounts.end() ? 0.0 : it->second;
            earned += v;
            cells.emplace_back(v);
        }
        cells.emplace_back(earned);
        cells.emplace_back(d.goal);
        // Earned 400 against a goal of 1000 gives 40; a goal of 0 gives 0 instead of dividing by
        // zero.
        cells.emplace_back(d.progress.value_or(d.goal > 0 ? earned / d.goal * 100 : 0));
        t.append_row(cells);
    }
    return t;
}

inline Day zomato_day(const QDate& date, double amount, double goal = 1000)
{
    return Day{date, {{QStringLiteral("zomato"), amount}}, goal, std::nullopt};
}

} // namespace kestrova::income::testing

#pragma once

#include "core/table/table.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// How the store cleans each appended value by its column name.
namespace kestrova::value_cleaning {

inline constexpr int kMaxTextLength = 1000;

// Nothing, or a text that is "", "none", "null" or "nan" in any case
// (a text of spaces is not missing); a decimal NaN counts too.
bool is_missing(const QVariant& value);

// A number of any width (int, long long, unsigned, double, float); booleans are not numbers here.
bool is_number_variant(const QVariant& value);

// The value as the store's texts show it: "None", "True", "150.0", ...
QString variant_text(const QVariant& value);

// A value as a table cell, kind for kind (a date alone becomes midnight).
Cell to_cell(const QVariant& value);

// A text trimmed and stripped of commas, or a number, as a finite decimal.
std::optional<double> read_number(const QVariant& value);

// A stamp or due date from the four accepted forms, as %Y-%m-%d %H:%M:%S.
std::optional<QString> parse_stamp(const QString& text);

// The cleaned value of `column`; `now` stands in for an unreadable stamp.
Cell clean_value(const QString& column, const QVariant& value, const QDateTime& now);

// The value a missing entry of `column` takes.
Cell missing_value(const QString& column, const QDateTime& now);

QString stamp_text(const QDateTime& when); // %Y-%m-%d %H:%M:%S

} // namespace kestrova::value_cleaning

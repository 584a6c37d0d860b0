/*
 * Turns loosely typed values into table cells whose type and range depend on the column's name.
 * clean_value settles missing values first through is_missing and missing_value, then picks a rule
 * by the column's set: numbers pass through read_number, dates through clean_stamp, and everything
 * unlisted through clean_text. An unreadable value is not reported as an error; it falls back to a
 * zero, false or the caller's `now`. Nothing is kept between calls except constant lookup tables
 * and compiled patterns, so results depend on the arguments alone.
 */
#include "core/store/value_cleaning.h"

#include "core/base/date_parse.h"
#include "core/base/number_format.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <cmath>
#include <limits>

namespace kestrova::value_cleaning {

namespace {

// Columns of one set share both their cleaning rule and their missing value. Stamps and DueDates
// are cleaned alike and differ only when the value is missing: `now` for the first, an empty text
// for the second.
enum class ColumnSet { Id, Money, Percentage, Counts, Flags, Stamps, DueDates, Other };

// The lookup is exact and case-sensitive, so a column not listed here, or spelled "Amount", is
// cleaned as plain text. A new numeric or date column has to be added to this table to get its
// rule.
ColumnSet column_set(const QString& column)
{
    static const QHash<QString, ColumnSet> sets = {
        {QStringLiteral("id"), ColumnSet::Id},
        {QStringLiteral("amount"), ColumnSet::Money},
        {QStringLiteral("goal_inc"), ColumnSet::Money},
        {QStringLiteral("zomato"), ColumnSet::Money},
        {QStringLiteral("swiggy"), ColumnSet::Money},
        {QStringLiteral("shadow_fax"), ColumnSet::Money},
        {QStringLiteral("other_sources"), ColumnSet::Money},
        {QStringLiteral("earned"), ColumnSet::Money},
        {QStringLiteral("progress"), ColumnSet::Percentage},
        {QStringLiteral("extra"), ColumnSet::Counts},
        {QStringLiteral("target_count"), ColumnSet::Counts},
        {QStringLiteral("completed_count"), ColumnSet::Counts},
        {QStringLiteral("is_active"), ColumnSet::Flags},
        {QStringLiteral("is_completed"), ColumnSet::Flags},
        {QStringLiteral("is_holiday"), ColumnSet::Flags},
        {QStringLiteral("is_unofficial_leave"), ColumnSet::Flags},
        {QStringLiteral("date"), ColumnSet::Stamps},
        {QStringLiteral("created_at"), ColumnSet::Stamps},
        {QStringLiteral("updated_at"), ColumnSet::Stamps},
        {QStringLiteral("deadline"), ColumnSet::DueDates},
        {QStringLiteral("due_date"), ColumnSet::DueDates},
    };
    return sets.value(column, ColumnSet::Other);
}

bool is_text(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

bool is_number_variant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

namespace {

bool is_number(const QVariant& value)
{
    return is_number_variant(value);
}

bool is_datetime(const QVariant& value)
{
    return value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
}

// Expects a value that is_datetime accepts. The UTC zone only keeps the clock reading fixed; it
// does not claim that the date was meant in UTC.
QDateTime to_datetime(const QVariant& value)
{
    // Wall-clock values: a date alone is its midnight even where the clocks skip it.
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    return value.toDateTime();
}

// Whole numbers beyond 64 bits cannot be stored: they count as unreadable.
std::optional<std::int64_t> to_whole(double number)
{
    // Cuts toward zero: 3.9 becomes 3 and -3.9 becomes -3.
    const double whole = std::trunc(number);
    // The bound is 2^63, one more than the largest 64-bit integer. That integer has no exact
    // double, so the test compares with 2^63 and uses >=; converting a larger value would be
    // undefined behaviour.
    if (std::fabs(whole) >= 9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(whole);
}

// Texts count as true only when listed, so "2" is false while the number 2 is true. Values of
// other types, such as dates, are false.
bool flag_value(const QVariant& value)
{
    static const QSet<QString> true_words = {QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("yes"),
                                             QStringLiteral("on"), QStringLiteral("active"),
                                             QStringLiteral("completed")};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (is_text(value))
        return true_words.contains(value.toString().trimmed().toLower());
    if (is_number(value))
        return value.toDouble() != 0.0;
    return false;
}

// Tries the value as text, then as a typed date, and takes `now` when neither works. A plain
// number therefore gets `now` as well: it is not read as a timestamp.
QString clean_stamp(const QVariant& value, const QDateTime& now)
{
    if (is_text(value) && !value.toString().trimmed().isEmpty()) {
        if (const auto parsed = parse_stamp(value.toString().trimmed()))
            return *parsed;
    }
    if (is_datetime(value) && has_wall_clock(to_datetime(value)))
        return stamp_text(to_datetime(value));
    return stamp_text(now);
}

bool is_removed_control(char16_t c)
{
    // Tab (0x09), line feed (0x0A) and carriage return (0x0D) are left out of the ranges, so texts
    // of several lines keep their layout.
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

QString clean_text(const QVariant& value)
{
    // Trimming comes before the control characters are removed, so a space that stood inside such
    // a character stays in the text.
    QString text = variant_text(value).trimmed();
    text.removeIf([](QChar c) { return is_removed_control(c.unicode()); });
    // size() counts UTF-16 units, which are never fewer than the characters, so a text that passes
    // here needs no costlier conversion.
    if (text.size() <= kMaxTextLength)
        return text;
    // Cut by characters, never inside a surrogate pair.
    const QList<uint> characters = text.toUcs4();
    // 600 emoji outside the basic plane take 1200 units but are only 600 characters, so they are
    // kept whole.
    if (characters.size() <= kMaxTextLength)
        return text;
    // The dots come on top of the limit: a cut text has 1003 characters.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), kMaxTextLength)
           + QStringLiteral("...");
}

} // namespace

bool is_missing(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Must come before the text test, which would return false for a decimal and let NaN through
    // to the column rules.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return std::isnan(value.toDouble());
    if (!is_text(value))
        return false;
    const QString lower = value.toString().toLower();
    return lower.isEmpty() || lower == u"none" || lower == u"null" || lower == u"nan";
}

QString variant_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("None");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return format_shortest(value.toDouble());
    case QMetaType::QDateTime: return stamp_text(value.toDateTime());
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}

Cell to_cell(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return Cell(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return Cell(std::int64_t(value.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Above the signed 64-bit maximum the value becomes a decimal, which keeps its size but
        // may round its last digits; a plain cast would turn it negative.
        if (number > qulonglong(std::numeric_limits<std::int64_t>::max()))
            return Cell(double(number));
        return Cell(std::int64_t(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Cell(value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate: return Cell(to_datetime(value));
    default: return Cell(value.toString());
    }
}

std::optional<double> read_number(const QVariant& value)
{
    double number = 0;
    if (is_text(value)) {
        QString text = value.toString().trimmed();
        // Every comma goes, wherever it stands: "1,50,000" and "150,000" both read as 150000.
        text.remove(u',');
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else if (value.typeId() == QMetaType::Bool) {
        // Booleans need this branch of their own because is_number turns them away.
        number = value.toBool() ? 1.0 : 0.0;
    } else if (is_number(value)) {
        number = value.toDouble();
    } else {
        return std::nullopt;
    }
    // An infinite amount or id would poison every sum and every next id.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> parse_stamp(const QString& text)
{
    // The time is optional but must be complete: "2024-1-5" and "2024-1-5 9:05:00" match,
    // "2024-1-5 9:05" does not. The separator is white space, so a "T" between date and time is
    // refused.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2}):(\\d{1,2}))?$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto build = [](int year, int month, int day, int hour, int minute, int second) -> std::optional<QString> {
        const QDate date(year, month, day);
        const QTime time(hour, minute, second);
        // The patterns check only the digit counts; this is what refuses 30 February or hour 25.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        // A wall-clock value, without a zone: an hour that daylight saving
        // skips is still written as given.
        return stamp_text(QDateTime(date, time, Qt::UTC));
    };
    if (const auto match = iso.match(text); match.hasMatch()) {
        const bool timed = match.hasCaptured(4);
        return build(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                     timed ? match.captured(4).toInt() : 0, timed ? match.captured(5).toInt() : 0,
                     timed ? match.captured(6).toInt() : 0);
    }
    if (const auto match = slashed.match(text); match.hasMatch()) {
        const int first = match.captured(1).toInt(), second = match.captured(2).toInt();
        const int year = match.captured(3).toInt();
        // Day first, as the users of this store write dates; month first only when that fails.
        if (auto day_first = build(year, second, first, 0, 0, 0))
            return day_first;
        return build(year, first, second, 0, 0, 0);
    }
    return std::nullopt;
}

QString stamp_text(const QDateTime& when)
{
    return wall_clock_text(when);
}

// Gives each set a cell of the type clean_value produces for it, so a gap does not change the
// column's kind.
Cell missing_value(const QString& column, const QDateTime& now)
{
    switch (column_set(column)) {
    case ColumnSet::Id:
    case ColumnSet::Counts: return Cell(std::int64_t(0));
    case ColumnSet::Money:
    case ColumnSet::Percentage: return Cell(0.0);
    case ColumnSet::Flags: return Cell(false);
    case ColumnSet::Stamps: return Cell(stamp_text(now));
    case ColumnSet::DueDates:
    case ColumnSet::Other: return Cell(QString());
    }
    return Cell(QString());
}

Cell clean_value(const QString& column, const QVariant& value, const QDateTime& now)
{
    // Has to come first: the text "none" would otherwise be kept as text in an unlisted column,
    // and an empty due date would be filled with `now`.
    if (is_missing(value))
        return missing_value(column, now);
    switch (column_set(column)) {
    case ColumnSet::Id: {
        const auto number = read_number(value);
        const auto whole = number ? to_whole(*number) : std::nullopt;
        // A readable id is raised to at least 1 ("-5" gives 1), so 0 is left to ids that are
        // missing or unreadable.
        return Cell(whole ? std::max<std::int64_t>(*whole, 1) : std::int64_t(0));
    }
    case ColumnSet::Money: {
        const auto number = read_number(value);
        // Negative amounts become 0.0 rather than losing their sign.
        return Cell(number && *number > 0 ? *number : 0.0);
    }
    case ColumnSet::Percentage: {
        const auto number = read_number(value);
        // Out-of-range values go to the nearest end: 150 gives 100 and -5 gives 0.
        return Cell(number ? std::clamp(*number, 0.0, 100.0) : 0.0);
    }
    case ColumnSet::Counts: {
        const auto number = read_number(value);
        const auto whole = number ? to_whole(*number) : std::nullopt;
        // Fractions are cut, not rounded, and negatives become 0: "3.9" gives 3, "-2" gives 0.
        return Cell(whole ? std::max<std::int64_t>(*whole, 0) : std::int64_t(0));
    }
    case ColumnSet::Flags: return Cell(flag_value(value));
    case ColumnSet::Stamps:
    case ColumnSet::DueDates: return Cell(clean_stamp(value, now));
    case ColumnSet::Other: return Cell(clean_text(value));
    }
    return Cell(clean_text(value));
}

} // namespace kestrova::value_cleaning

/*
 * Decides which rows of an indexed expense table pass a set of filters, puts those filters into
 * words, and trims a result to its newest rows. The filters are translated once, before the row
 * loop, into day numbers, amount limits and yes/no tables looked up by name code, so testing a row
 * needs no text comparison. Results are row numbers in ascending order, and they have meaning only
 * for the table the index was built from.
 */
#include "modules/expenses/models/expense_filters.h"

#include "core/base/number_format.h"
#include "core/store/value_cleaning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova::expenses {

namespace {

// Julian day numbers, both ends included. The defaults are the extremes of the type, so a period
// with no end sets only the first.
struct DayBounds {
    std::int64_t first = std::numeric_limits<std::int64_t>::min();
    std::int64_t last = std::numeric_limits<std::int64_t>::max();
};

std::optional<DayBounds> period_bounds(const QString& word, const std::optional<int>& last_n_days, const QDate& today)
{
    if (word == u"this_week") {
        // Qt numbers Monday 1 to Sunday 7, so a Wednesday adds 1 - 3 = -2 days to reach its
        // Monday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return DayBounds{monday.toJulianDay(), monday.addDays(6).toJulianDay()};
    }
    // This period and the last_ ones have no upper bound, so rows dated after today pass as well.
    if (word == u"this_month")
        return DayBounds{QDate(today.year(), today.month(), 1).toJulianDay()};
    // The number inside the word is not read: last_n_days (30 by default) gives the span.
    if (word.startsWith(u"last_") && word.endsWith(u"_days"))
        return DayBounds{today.addDays(-last_n_days.value_or(30)).toJulianDay()};
    // An unknown word gives no bounds, which the row loop takes as no date restriction rather than
    // as no match.
    return std::nullopt;
}

// last_n_days has no effect on its own: without a date_filter this returns before looking at it.
std::optional<DayBounds> date_bounds(const ExpenseFilters& filters, const QDate& today)
{
    if (!filters.date_filter)
        return std::nullopt;
    if (const auto* range = std::get_if<DateRange>(&*filters.date_filter)) {
        // Both ends must be valid for the range to count. A start after the end is not swapped and
        // matches no row.
        if (range->type != u"range" || !range->start_date.isValid() || !range->end_date.isValid())
            return std::nullopt;
        return DayBounds{range->start_date.toJulianDay(), range->end_date.toJulianDay()};
    }
    return period_bounds(std::get<QString>(*filters.date_filter), filters.last_n_days, today);
}

// Names to codes; nothing when the list places no restriction.
std::optional<std::vector<bool>> allowed_codes(const QStringList& names, const std::optional<QStringList>& wanted,
                                               bool drop_missing_names)
{
    if (!wanted)
        return std::nullopt;
    QStringList kept;
    for (const QString& name : *wanted) {
        if (!drop_missing_names || !value_cleaning::is_missing(QVariant(name)))
            kept.append(name);
    }
    // A category list that is empty, or holds only missing names, restricts nothing. A type list
    // skips this exit and so keeps its restriction.
    if (kept.isEmpty() && drop_missing_names)
        return std::nullopt;
    // Names [Food, Rent, Travel] with [Rent, Gym] wanted give false, true, false: Gym has no code
    // and is dropped. If Gym alone is wanted, the table is all false and no row passes.
    std::vector<bool> allowed(size_t(names.size()), false);
    for (const QString& name : kept) {
        const int code = code_of(names, name);
        if (code >= 0)
            allowed[size_t(code)] = true;
    }
    return allowed;
}

// A negative code passes only when there is no restriction; testing it first also keeps it from
// being used as an index.
bool code_passes(const std::optional<std::vector<bool>>& allowed, int code)
{
    return !allowed || (code >= 0 && (*allowed)[size_t(code)]);
}

} // namespace

// Counts keys that are present, not keys that restrict: an empty category list still makes the
// filters non-empty.
int ExpenseFilters::key_count() const
{
    return int(date_filter.has_value()) + int(last_n_days.has_value()) + int(transaction_types.has_value())
           + int(amount_range.has_value()) + int(categories.has_value()) + int(sub_categories.has_value());
}

std::vector<qsizetype> matching_rows(const ExpenseIndex& index, const ExpenseFilters& filters, const QDate& today,
                                     qsizetype begin, qsizetype end)
{
    // The default of -1, or an end past the table, means up to the last row. begin is used as
    // given and must not be negative.
    if (end < 0 || end > index.rows)
        end = index.rows;
    std::vector<qsizetype> rows;
    if (filters.transaction_types && filters.transaction_types->isEmpty())
        return rows;
    const std::optional<DayBounds> days = date_bounds(filters, today);
    const auto types = allowed_codes(index.type_names, filters.transaction_types, false);
    const auto categories = allowed_codes(index.category_names, filters.categories, true);
    const auto sub_categories = allowed_codes(index.sub_category_names, filters.sub_categories, true);
    const bool by_amount = filters.amount_range.has_value();
    const double low = by_amount && filters.amount_range->first ? *filters.amount_range->first
                                                                : -std::numeric_limits<double>::infinity();
    const double high = by_amount && filters.amount_range->second ? *filters.amount_range->second
                                                                  : std::numeric_limits<double>::infinity();
    for (qsizetype row = begin; row < end; ++row) {
        const size_t r = size_t(row);
        // Undated rows are rejected by name, so that they cannot slip through an open bound.
        if (days && (index.days[r] == kNoDay || index.days[r] < days->first || index.days[r] > days->last))
            continue;
        if (!code_passes(types, index.types[r]))
            continue;
        // NaN compares false with both limits, so without its own test a row with no readable
        // amount would pass. This holds even for an amount range with neither end set.
        if (by_amount && (std::isnan(index.amounts[r]) || index.amounts[r] < low || index.amounts[r] > high))
            continue;
        if (!code_passes(categories, index.categories[r]) || !code_passes(sub_categories, index.sub_categories[r]))
            continue;
        rows.push_back(row);
    }
    return rows;
}

namespace {

// 500.0 becomes "500". The 1e15 limit keeps the cast within the range of qint64; larger, infinite
// and fractional values take the other path.
QString number_text(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return format_shortest(value);
}

// "last_30_days" becomes "Last 30 Days".
QString period_words(const QString& word)
{
    QStringList words = word.split(u'_');
    for (QString& part : words) {
        if (!part.isEmpty())
            part = part.left(1).toUpper() + part.mid(1).toLower();
    }
    return words.join(u' ');
}

} // namespace

// Phrases are joined by bars: the type Expense with a lower limit of 500 gives "Types: Expense |
// Amount: ≥₹500".
QString filter_summary_text(const ExpenseFilters& filters)
{
    QStringList parts;
    if (filters.date_filter) {
        if (const auto* range = std::get_if<DateRange>(&*filters.date_filter)) {
            if (!range->start_date.isValid() || !range->end_date.isValid())
                parts.append(QStringLiteral("Date: Custom Range"));
            else if (range->start_date == range->end_date)
                parts.append(QStringLiteral("Date: ") + range->start_date.toString(Qt::ISODate));
            else
                parts.append(QStringLiteral("Date: ") + range->start_date.toString(Qt::ISODate) + QStringLiteral(" to ")
                             + range->end_date.toString(Qt::ISODate));
        } else {
            parts.append(QStringLiteral("Date: ") + period_words(std::get<QString>(*filters.date_filter)));
        }
    }
    if (filters.transaction_types)
        parts.append(QStringLiteral("Types: ") + filters.transaction_types->join(QStringLiteral(", ")));
    if (filters.amount_range && (filters.amount_range->first || filters.amount_range->second)) {
        const auto& [low, high] = *filters.amount_range;
        if (low && high)
            parts.append(QStringLiteral("Amount: \u20B9") + number_text(*low) + QStringLiteral("-\u20B9") + number_text(*high));
        else if (low)
            parts.append(QStringLiteral("Amount: \u2265\u20B9") + number_text(*low));
        else
            parts.append(QStringLiteral("Amount: \u2264\u20B9") + number_text(*high));
    }
    if (filters.categories) {
        if (filters.categories->size() <= 2)
            parts.append(QStringLiteral("Categories: ") + filters.categories->join(QStringLiteral(", ")));
        else
            parts.append(QStringLiteral("Categories: ") + QString::number(filters.categories->size())
                         + QStringLiteral(" selected"));
    }
    return parts.isEmpty() ? QStringLiteral("No filters applied") : parts.join(QStringLiteral(" | "));
}

// With stamps 10, 30, 30, 20 in rows 0 to 3, a limit of 2 keeps rows 1 and 2 and reports 2 left
// out; a limit of 1 keeps row 2. The limit must not be negative.
LimitedRows newest_rows(const ExpenseIndex& index, std::vector<qsizetype> rows, qsizetype limit)
{
    LimitedRows limited;
    if (qsizetype(rows.size()) <= limit) {
        limited.rows = std::move(rows);
        return limited;
    }
    limited.left_out = qsizetype(rows.size()) - limit;
    // The newest by date; of equal dates the later rows of the file.
    std::vector<qsizetype> by_age = rows;
    // Only the split between kept and dropped rows matters, so a partial ordering is enough and
    // costs less than a full sort. Comparing row numbers on equal stamps makes the choice
    // definite.
    std::nth_element(by_age.begin(), by_age.begin() + limit, by_age.end(), [&index](qsizetype a, qsizetype b) {
        const auto sa = index.stamps[size_t(a)], sb = index.stamps[size_t(b)];
        return sa != sb ? sa > sb : a > b;
    });
    by_age.resize(size_t(limit));
    // Selection leaves the rows shuffled; this restores row order.
    std::sort(by_age.begin(), by_age.end());
    limited.rows = std::move(by_age);
    return limited;
}

} // namespace kestrova::expenses

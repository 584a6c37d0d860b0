/*
 * Turns an expense table into headline figures and a two-period trend, and cuts a table down to
 * its spending rows. Both calculations find their columns by name and hand back the struct's
 * defaults for whatever cannot be worked out, so a caller receives a usable result even from an
 * empty table. They read amounts through one shared helper, which yields nothing for a cell that
 * holds no finite number.
 */
#include "modules/expenses/models/expense_data_processor.h"

#include "modules/expenses/models/expense_model_log.h"
#include "modules/expenses/models/expense_summary.h"
#include "modules/expenses/models/expense_table.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

namespace kestrova::expenses {

namespace {

// Dates and booleans are refused before any conversion, NaN and infinity after it, so one bad cell
// cannot spoil a running total.
std::optional<double> amount_at(const Table& table, qsizetype row, int column)
{
    // Read in place; only a text cell (a number written as text) needs the cell's own reading.
    const CellView cell = table.view(row, column);
    if (cell.kind() == CellKind::DateTime || cell.kind() == CellKind::Bool)
        return std::nullopt;
    const auto value = cell.kind() == CellKind::Text ? table.cell(row, column).to_double() : cell.to_double();
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The key with the largest value; of equal values the alphabetically first.
template <typename Value>
QString largest_key(const QHash<QString, Value>& values)
{
    QString best;
    std::optional<Value> best_value;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // QHash iterates in no fixed order, so the comparison of keys is what makes the answer
        // repeatable: Food 200 and Rent 200 give Food whichever comes first.
        if (!best_value || it.value() > *best_value || (it.value() == *best_value && it.key() < best)) {
            best = it.key();
            best_value = it.value();
        }
    }
    return best_value ? best : QStringLiteral("N/A");
}

} // namespace

SummaryMetrics ExpenseDataProcessor::calculate_summary_metrics(const Table& data)
{
    SummaryMetrics metrics;
    if (!data.has_rows())
        return metrics;
    // Counts rows with unusable amounts too, while the average divides by the usable ones: 100,
    // 300 and a boolean cell give a count of 3 and an average of 200.
    metrics.transaction_count = data.row_count();
    const int category = data.column_index(QStringLiteral("category"));
    const int amount = data.column_index(QStringLiteral("amount"));
    if (amount < 0) {
        qCWarning(lcExpenseModel).noquote() << QStringLiteral("WARNING: 'amount' column not found in data");
        return metrics;
    }
    // The first usable amount replaces both infinities; with none, the early return below keeps
    // them out of the result.
    double total = 0, largest = -std::numeric_limits<double>::infinity(), smallest = std::numeric_limits<double>::infinity();
    qsizetype valid = 0;
    QHash<QString, double> sums;
    QHash<QString, qsizetype> counts;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const Cell name = category >= 0 ? data.cell(row, category) : Cell();
        const QString key = name.is_missing() ? QString() : name.to_display_text();
        if (!name.is_missing())
            ++counts[key];
        const auto value = amount_at(data, row, amount);
        if (!value)
            continue;
        ++valid;
        total += *value;
        largest = std::max(largest, *value);
        smallest = std::min(smallest, *value);
        if (!name.is_missing())
            sums[key] += *value;
    }
    // Every category named at least once, whether or not its amounts could be read.
    metrics.categories_count = int(counts.size());
    if (valid == 0) {
        qCWarning(lcExpenseModel).noquote() << QStringLiteral("WARNING: No valid numeric amounts found");
        return metrics;
    }
    metrics.total_amount = total;
    metrics.avg_amount = total / double(valid);
    metrics.max_amount = largest;
    metrics.min_amount = smallest;
    if (category >= 0) {
        metrics.most_expensive_category = largest_key(sums);
        metrics.most_frequent_category = largest_key(counts);
    }
    return metrics;
}

// The window is anchored to the newest date in the data, not to today. With 30 days and a newest
// stamp of 31 March 00:00, the current period starts on 1 March 00:00 and the previous one 30 days
// before that. A row stamped exactly at the boundary counts as current only.
SpendingTrends ExpenseDataProcessor::get_spending_trends(const Table& data, int days)
{
    SpendingTrends trends;
    const int date = data.column_index(QStringLiteral("date"));
    const int amount = data.column_index(QStringLiteral("amount"));
    if (!data.has_rows() || date < 0 || amount < 0)
        return trends;
    // Wall-clock stamps: a day back is 86,400,000 ms back, as on the calendar.
    constexpr std::int64_t kDayMs = 86'400'000;
    std::optional<std::int64_t> end;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const CellView cell = data.view(row, date);
        if (cell.kind() == CellKind::DateTime && (!end || cell.stamp() > *end))
            end = cell.stamp();
    }
    if (!end)
        return trends;
    const std::int64_t current_start = *end - std::int64_t(days) * kDayMs;
    const std::int64_t previous_start = *end - 2 * std::int64_t(days) * kDayMs;
    for (qsizetype row = 0; row < data.row_count(); ++row) {
        const CellView cell = data.view(row, date);
        if (cell.kind() != CellKind::DateTime)
            continue;
        const double value = amount_at(data, row, amount).value_or(0.0);
        if (cell.stamp() >= current_start)
            trends.current_period += value;
        else if (cell.stamp() >= previous_start)
            trends.previous_period += value;
    }
    // Without a positive previous sum there is no base for a percentage, so the change stays 0 and
    // the trend neutral.
    if (trends.previous_period > 0)
        trends.change_percent = (trends.current_period - trends.previous_period) / trends.previous_period * 100;
    // The words judge spending, so a rise is "negative": 1000 then 1100 is +10 percent and
    // negative, while 1000 then 1040 is +4 and neutral.
    trends.trend = trends.change_percent > 5 ? QStringLiteral("negative")
                   : trends.change_percent < -5 ? QStringLiteral("positive")
                                                 : QStringLiteral("neutral");
    return trends;
}

// This list is narrower than is_expense_type, which also accepts "spending".
Table expense_rows(const Table& table)
{
    return table.take_rows(rows_of_types(table, {QStringLiteral("Expense"), QStringLiteral("Debit")}));
}

} // namespace kestrova::expenses

/*
 * Answers questions about the stored expenses: the processed table, filtered or dated parts of it,
 * and a summary. The table queries go through one shared snapshot, which pairs a table with its
 * index, and select row numbers from the index before taking them from the table. The summary
 * takes another path: it starts from get_all_expenses, removes sample rows and builds a fresh
 * index for what remains. Loading and indexing happen on first need, under separate locks.
 */
#include "modules/expenses/models/expense_data_model.h"

#include "modules/expenses/models/expense_model_log.h"

#include <QMutexLocker>

#include <cmath>
#include <exception>
#include <algorithm>
#include <set>

namespace kestrova::expenses {

// The whole word must match, in any letter case. A type such as "Transfer" is neither income nor
// expense.
bool is_income_type(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"income" || lower == u"credit" || lower == u"earning";
}

bool is_expense_type(const QString& type)
{
    const QString lower = type.toLower();
    return lower == u"expense" || lower == u"debit" || lower == u"spending";
}

std::shared_ptr<const ExpenseSnapshot> ExpenseDataModel::processed_snapshot()
{
    std::shared_ptr<SharedRead> read;
    {
        // Checking and loading under one lock keeps two threads from both loading. The local copy
        // of the pointer keeps this read alive after the lock is released, even if cache_ is
        // replaced meanwhile.
        const QMutexLocker locker(&mutex_);
        if (!cache_fresh())
            load_cache();
        read = cache_;
    }
    {
        // The index is built once for every model sharing the read; readers of the
        // table alone go on meanwhile.
        const QMutexLocker locker(&read->index_mutex);
        // The flag is set after the build, so if building throws, the next caller tries again.
        if (!read->indexed) {
            read->snapshot.index = build_expense_index(read->snapshot.table);
            read->indexed = true;
        }
    }
    // The returned pointer shows the snapshot but shares ownership of the whole read, so the
    // snapshot lives as long as a caller holds it.
    return std::shared_ptr<const ExpenseSnapshot>(read, &read->snapshot);
}

Table ExpenseDataModel::get_processed_expenses()
{
    return processed_snapshot()->table;
}

Table ExpenseDataModel::get_expenses_by_filters(const ExpenseFilters& filters)
{
    const auto snapshot = processed_snapshot();
    if (!snapshot->table.has_rows())
        return snapshot->table;
    // Row numbers fit only the table their index was built from; holding one snapshot keeps the
    // two together even if the cache is reloaded.
    return snapshot->table.take_rows(matching_rows(snapshot->index, filters, today()));
}

// Takes only the type "Expense", with both end dates included; undated rows are left out.
Table ExpenseDataModel::get_expenses_by_date_range(const QDate& start_date, const QDate& end_date)
{
    const auto snapshot = processed_snapshot();
    const ExpenseIndex& index = snapshot->index;
    const int expense = code_of(index.type_names, QStringLiteral("Expense"));
    std::vector<qsizetype> of_type, in_range;
    for (qsizetype row = 0; row < index.rows; ++row) {
        // The test for expense >= 0 matters when the table has no such type: a negative result
        // from code_of must not match a row's code.
        if (index.types[size_t(row)] == expense && expense >= 0)
            of_type.push_back(row);
    }
    for (const qsizetype row : of_type) {
        const std::int64_t day = index.days[size_t(row)];
        if (day != kNoDay && day >= start_date.toJulianDay() && day <= end_date.toJulianDay())
            in_range.push_back(row);
    }
    qCDebug(lcExpenseModel).noquote() << QStringLiteral("Date range query: %1 rows, %2 expenses, %3 in range")
                                             .arg(index.rows).arg(of_type.size()).arg(in_range.size());
    return snapshot->table.take_rows(in_range);
}

Table ExpenseDataModel::_filter_out_sample_data(const Table& table)
{
    if (!table.has_rows())
        return table;
    // Only explicit markers count: equal amounts or a "General" sub-category are real spending.
    const std::vector<bool> sample = sample_row_mask(table);
    std::vector<qsizetype> kept;
    kept.reserve(sample.size());
    for (size_t row = 0; row < sample.size(); ++row) {
        if (!sample[row])
            kept.push_back(qsizetype(row));
    }
    // When nothing was dropped the table is returned as it is, without taking rows.
    return qsizetype(kept.size()) == table.row_count() ? table : table.take_rows(kept);
}

// Needs rows, the three named columns and at least one row not marked as a sample before it asks
// has_real_transactions for the final word.
bool ExpenseDataModel::has_valid_transaction_data(const Table& table)
{
    if (!table.has_rows() || !table.has_column(QStringLiteral("type")) || !table.has_column(QStringLiteral("amount"))
        || !table.has_column(QStringLiteral("category")))
        return false;
    const std::vector<bool> sample = sample_row_mask(table);
    if (std::all_of(sample.begin(), sample.end(), [](bool is_sample) { return is_sample; }))
        return false;
    return has_real_transactions(table, sample);
}

ExpenseSummary ExpenseDataModel::get_expense_summary()
{
    return summary_of(get_all_expenses(), now());
}

// Time comes in as an argument, so month and week limits follow from the caller's clock. An
// exception is logged and gives the same default summary as a table without valid data, so only
// the log tells them apart.
ExpenseSummary ExpenseDataModel::summary_of(const Table& all, const QDateTime& now_time)
{
    try {
        if (!all.has_rows() || !has_valid_transaction_data(all))
            return {};
        const Table table = _filter_out_sample_data(all);
        const ExpenseIndex index = build_expense_index(table);
        ExpenseSummary summary;
        std::vector<int> type_counts(size_t(index.type_names.size()), 0);
        std::set<int> categories;
        const std::int64_t month_start = QDate(now_time.date().year(), now_time.date().month(), 1).toJulianDay();
        const QDateTime week_start = now_time.addDays(-7);
        // Puts the week's start in milliseconds on the scale of the index's stamps, keeping the
        // time of day: at 14:30 on 10 May the week starts at 14:30 on 3 May, and an entry from
        // 09:00 that day is outside.
        const std::int64_t week_stamp = week_start.date().toJulianDay() * 86400000
                                        + week_start.time().msecsSinceStartOfDay();
        for (qsizetype row = 0; row < index.rows; ++row) {
            const size_t r = size_t(row);
            // An unreadable amount adds nothing but its row still counts, so 100, NaN and 200
            // average to 100.
            const double amount = std::isnan(index.amounts[r]) ? 0.0 : index.amounts[r];
            const QString& type = index.type_names[index.types[r]];
            ++type_counts[size_t(index.types[r])];
            if (is_income_type(type)) {
                summary.total_income += amount;
                ++summary.income_count;
            } else if (is_expense_type(type)) {
                summary.total_expense += amount;
                ++summary.expense_count;
            }
            // Sums all types without sign: income of 500 and an expense of 200 make 700, not 300.
            summary.total_amount += amount;
            categories.insert(index.categories[r]);
            summary.category_breakdown[index.category_names[index.categories[r]]] += amount;
            if (index.days[r] != kNoDay && index.days[r] >= month_start)
                summary.this_month_amount += amount;
            // The smallest 64-bit value marks a row without a stamp.
            if (index.stamps[r] != std::numeric_limits<std::int64_t>::min() && index.stamps[r] >= week_stamp)
                summary.this_week_amount += amount;
        }
        summary.total_transactions = int(index.rows);
        // Despite its name this is a count of all rows, income included; the spending sum is
        // total_expense.
        summary.total_expenses = summary.total_transactions;
        summary.average_amount = index.rows ? summary.total_amount / double(index.rows) : 0.0;
        summary.categories_count = int(categories.size());
        QStringList counts;
        for (int code = 0; code < index.type_names.size(); ++code)
            counts.append(index.type_names[code] + u'=' + QString::number(type_counts[size_t(code)]));
        qCDebug(lcExpenseModel).noquote() << QStringLiteral("Transaction types: ") + counts.join(QStringLiteral(", "));
        return summary;
    } catch (const std::exception& error) {
        qCCritical(lcExpenseModel).noquote() << QStringLiteral("Error in get_expense_summary: ")
                                                    + QString::fromUtf8(error.what());
        return {};
    }
}

} // namespace kestrova::expenses

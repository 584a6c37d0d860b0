#pragma once

#include "modules/expenses/models/expense_table.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kestrova::expenses {

// A date range whose two ends are included; a type other than "range" restricts nothing.
struct DateRange {
    QString type = QStringLiteral("range");
    QDate start_date;
    QDate end_date;
    bool operator==(const DateRange&) const = default;
};

using AmountRange = std::pair<std::optional<double>, std::optional<double>>;

// The filter dictionary: an absent key places no restriction.
struct ExpenseFilters {
    // A range, or a period word: "this_week", "this_month" or last_N_days.
    std::optional<std::variant<DateRange, QString>> date_filter;
    std::optional<int> last_n_days;
    std::optional<QStringList> transaction_types; // an empty list matches nothing
    std::optional<AmountRange> amount_range;
    std::optional<QStringList> categories;
    std::optional<QStringList> sub_categories;

    int key_count() const;
    bool is_empty() const { return key_count() == 0; }
    bool operator==(const ExpenseFilters&) const = default;
};

// The rows among [begin, end) of an indexed table that pass every key, in row order.
std::vector<qsizetype> matching_rows(const ExpenseIndex& index, const ExpenseFilters& filters, const QDate& today,
                                     qsizetype begin = 0, qsizetype end = -1);

// The filters in words for the statistics panel, "No filters applied" when there are none.
QString filter_summary_text(const ExpenseFilters& filters);

// The newest `limit` of a view's rows, in row order, and how many older rows were left out.
struct LimitedRows {
    std::vector<qsizetype> rows;
    qsizetype left_out = 0;
};
LimitedRows newest_rows(const ExpenseIndex& index, std::vector<qsizetype> rows, qsizetype limit);

} // namespace kestrova::expenses

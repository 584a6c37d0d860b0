#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <vector>

// The one place where the expense module reads a table's cells in bulk, so the
// storage behind Table can change without touching the queries and views.
namespace kestrova::expenses {

inline constexpr std::int64_t kNoDay = std::numeric_limits<std::int64_t>::min();

// The normalised transaction table of a file read by the store: the ten
// columns in order, absent ones added, unknown types read as "Expense",
// amounts numeric, rows without a date or a positive amount dropped.
// `missing` receives the names of the primary columns the file lacked.
Table normalise_expense_table(const Table& raw, const QDateTime& now, QStringList* missing = nullptr);

// A typed copy of the columns the filters and views work on, one entry per row.
// Texts of the few-valued columns are held as codes into their name lists.
struct ExpenseIndex {
    qsizetype rows = 0;
    std::vector<std::int64_t> days;    // Julian day of `date`, kNoDay when missing
    std::vector<std::int64_t> stamps;  // `date` with its time of day, for ordering
    std::vector<double> amounts;       // NaN when missing
    std::vector<int> types, categories, sub_categories, modes;
    QStringList type_names, category_names, sub_category_names, mode_names;
    // Rank of each code in the sorted order of its names, for sorting by text.
    std::vector<int> category_rank, sub_category_rank, type_rank, mode_rank;
};
ExpenseIndex build_expense_index(const Table& table);

// The code of `name` in `names`, -1 when absent.
int code_of(const QStringList& names, const QString& name);

// One cell as the views show it (texts as stored, numbers as the writer writes them).
QString cell_text(const Table& table, qsizetype row, int column);
// The notes of one row, compared as text for the sample-data markers.
QString notes_text(const Table& table, qsizetype row);

} // namespace kestrova::expenses

namespace kestrova::expenses {

// True for the rows that carry an explicit sample or test marker in their
// notes or sub-category (a table without those columns has none).
std::vector<bool> sample_row_mask(const Table& table);

// The rows whose `type` text is one of `types`, in row order (every row without a type column).
std::vector<qsizetype> rows_of_types(const Table& table, const QStringList& types);

// Whether, leaving out the rows marked in `sample`, some row has a known type, some a positive
// amount and some a category that is not blank.
bool has_real_transactions(const Table& table, const std::vector<bool>& sample);

} // namespace kestrova::expenses

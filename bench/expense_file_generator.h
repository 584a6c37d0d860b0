#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::bench {

// A realistic expenses.csv of `rows` rows (id, date, amount, category,
// sub_category, type, payment_mode, notes, created_at, updated_at); the same
// bytes for the same arguments. Some notes hold commas, quotes or are empty.
QByteArray generate_expense_csv(int rows, unsigned seed = 20250314);

// Writes generate_expense_csv to `path`; returns false when the file cannot be written.
bool write_expense_file(const QString& path, int rows, unsigned seed = 20250314);

// The rows of the expense file on the user's path: 100,000, or KESTROVA_BENCH_ROWS.
int user_path_expense_rows();

} // namespace kestrova::bench

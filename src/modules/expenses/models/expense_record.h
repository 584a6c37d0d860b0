#pragma once

#include "core/store/data_manager.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace kestrova::expenses {

// The type vocabulary of the entry form and the payment modes, in the order offered.
const QStringList& transaction_types();     // Expense, Income, Transfer
const QStringList& transaction_modes();     // Cash ... Other
// The columns of expenses.csv, in file order.
const QStringList& expense_columns();

using Clock = std::function<QDateTime()>;
QDateTime clock_now(const Clock& clock); // the clock's time, or the current time without one

// Dates as the file and the form write them; single-digit months and days are read too.
std::optional<QDate> parse_expense_date(const QString& text);
std::optional<QDateTime> parse_expense_stamp(const QString& text); // %Y-%m-%d %H:%M:%S

// One money movement: a row of expenses.csv.
struct ExpenseRecord {
    std::optional<qint64> id;
    QDate date;
    QString type = QStringLiteral("Expense");
    QString category;
    QString sub_category;
    QString transaction_mode = QStringLiteral("Cash");
    double amount = 0.0;
    QString notes;
    QDateTime created_at;
    QDateTime updated_at;

    // The construction rules: an empty or unreadable date becomes today, an
    // empty created_at now, and updated_at is always now.
    void apply_construction_rules(const Clock& clock = {});

    // The problems of the record, empty when it may be stored.
    QStringList validate() const;

    // The ten fields by column name; the date as %Y-%m-%d, stamps as %Y-%m-%d %H:%M:%S.
    RowData to_dict() const;
    // A row of the normalised table (or any table with these column names).
    static ExpenseRecord from_row(const Table& table, qsizetype row, const Clock& clock = {});
    // A row given as names to values (texts, numbers or date-times).
    static ExpenseRecord from_dict(const QVariantMap& values, const Clock& clock = {});
};

QVariantMap row_to_map(const RowData& row);

} // namespace kestrova::expenses

/*
 * Builds in-memory transaction tables from short row literals, so that a test can spell out its
 * data in place; fields left out of a row make it a cash expense.
 */
#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QString>

#include <ostream>

// Googletest finds this by argument-dependent lookup, so it has to stay in the global namespace
// with QString.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrova::expenses::testing {

struct Row {
    const char* date;
    const char* category;
    double amount;
    const char* type = "Expense";
    const char* mode = "Cash";
};

// A transaction table with dates as date-times, as the store reads them.
inline Table expense_table(std::initializer_list<Row> rows, bool with_mode = true)
{
    QStringList columns = {QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("category"), QStringLiteral("amount")};
    if (with_mode)
        columns << QStringLiteral("transaction_mode");
    Table table(columns);
    for (const Row& r : rows) {
        std::vector<Cell> cells = {Cell(QDateTime(QDate::fromString(QString::fromLatin1(r.date), Qt::ISODate), QTime(0, 0))),
                                   Cell(QString::fromLatin1(r.type)), Cell(QString::fromUtf8(r.category)), Cell(r.amount)};
        // Follows the same flag as the header above, which keeps the cell count equal to the
        // column count.
        if (with_mode)
            cells.push_back(Cell(QString::fromLatin1(r.mode)));
        table.append_row(cells);
    }
    return table;
}

} // namespace kestrova::expenses::testing

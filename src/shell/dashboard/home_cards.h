#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QString>

#include <vector>

// The six expense cards of the home page, worked out without widgets.
namespace kestrova::dashboard {

struct CardText {
    QString key;
    QString value;
    QString subtitle;
    QString trend; // for the trend card's colour: the expense processor's "positive", "negative" or "neutral"
};

// Expense rows only ("Expense"/"Debit"; transfers and income left out):
// this month's total and count, the daily average of the last 30 days over the
// days they cover, the top category, the change against the 30 days before,
// and this month's spending against the budget's planned expense categories.
std::vector<CardText> home_card_texts(const Table& all_rows, const Table& budget_categories, const QDate& today);
// The same, with the expense rows of `all_rows` already taken out (`spent`).
std::vector<CardText> home_card_texts(const Table& all_rows, const Table& spent, const Table& budget_categories,
                                      const QDate& today);
// Every card "0" with "No data".
std::vector<CardText> no_data_cards();
// Every card "⚠️" with "{file name} could not be read", in place of figures
// that an empty table would make look real.
std::vector<CardText> unreadable_file_cards(const QString& file);

// The amounts summed per month of `date` ("%Y-%m"), as columns month and amount.
Table monthly_totals(const Table& rows);

} // namespace kestrova::dashboard

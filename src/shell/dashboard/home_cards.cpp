/*
 * Works out the texts of the home page's expense cards and a month-by-month table of amounts.
 * home_card_texts makes one pass over the spending rows for the month and 30-day figures, takes
 * the top category and trend from the expense processor, and then compares the month with the
 * budget. Two placeholder functions return the same set of cards when there is nothing to show or
 * a file was unreadable.
 */
#include "shell/dashboard/home_cards.h"

#include "core/base/number_format.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/income/analytics/income_analytics.h"

#include <map>

using namespace Qt::StringLiterals;

namespace kestrova::dashboard {

namespace analytics = income::analytics;

namespace {

const QStringList& card_keys()
{
    // Sets the cards and their order for both placeholders. home_card_texts writes the same keys
    // in the same order itself, so a change here has to be made there too.
    static const QStringList keys{u"total_expenses"_s,    u"avg_daily"_s,       u"top_category"_s,
                                  u"transaction_count"_s, u"spending_trend"_s, u"budget_status"_s};
    return keys;
}

} // namespace

std::vector<CardText> no_data_cards()
{
    std::vector<CardText> cards;
    for (const QString& key : card_keys())
        cards.push_back({key, u"0"_s, u"No data"_s, u"neutral"_s});
    return cards;
}

std::vector<CardText> unreadable_file_cards(const QString& file)
{
    std::vector<CardText> cards;
    // Takes the part after the last slash, so "expenses/a.csv" shows as "a.csv"; a name without a
    // slash is kept whole.
    const QString name = file.section(u'/', -1);
    for (const QString& key : card_keys())
        cards.push_back({key, u"⚠️"_s, name + u" could not be read"_s, u"neutral"_s});
    return cards;
}

std::vector<CardText> home_card_texts(const Table& all_rows, const Table& budget_categories, const QDate& today)
{
    return home_card_texts(all_rows, expenses::expense_rows(all_rows), budget_categories, today);
}

std::vector<CardText> home_card_texts(const Table& all_rows, const Table& spent, const Table& budget_categories,
                                      const QDate& today)
{
    // Tests all rows, not just the spending: a file holding only income then shows real zeros
    // instead of "No data".
    if (!all_rows.has_rows() || !expenses::ExpenseDataModel::has_valid_transaction_data(all_rows))
        return no_data_cards();
    const int date_col = spent.column_index(u"date"_s);
    const int amount_col = spent.column_index(u"amount"_s);
    const QDate month_start(today.year(), today.month(), 1);
    // Today is one of the 30 days, hence 29: on 30 June the window starts on 1 June.
    const QDate window_start = today.addDays(-29);
    double month_total = 0, window_total = 0;
    qsizetype month_count = 0;
    QDate earliest_in_window;
    for (qsizetype row = 0; row < spent.row_count(); ++row) {
        const auto day = date_col < 0 ? std::nullopt : analytics::cell_date(spent, row, date_col);
        // Undated rows and rows dated after today stay out of the totals and the count.
        if (!day || *day > today)
            continue;
        const double amount = amount_col < 0 ? 0.0 : analytics::cell_number(spent, row, amount_col);
        // Month and window are tested separately because neither contains the other. On 31 January
        // the window starts on the 2nd, so a row of the 1st counts for the month alone; early in a
        // month the window reaches back into the previous one.
        if (*day >= month_start) {
            month_total += amount;
            ++month_count;
        }
        if (*day >= window_start) {
            window_total += amount;
            // An invalid QDate compares as earlier than any real one, so the first date needs its
            // own test. If the earliest row is of 21 June and today is 30 June, the divisor
            // becomes 9 + 1 = 10.
            if (!earliest_in_window.isValid() || *day < earliest_in_window)
                earliest_in_window = *day;
        }
    }
    // A record kept for fewer than 30 days is averaged over the days it has.
    const qint64 window_days = earliest_in_window.isValid() ? earliest_in_window.daysTo(today) + 1 : 30;
    // Receives all the spending rows, not just this month's.
    const auto metrics = expenses::ExpenseDataProcessor::calculate_summary_metrics(spent);
    const auto trends = expenses::ExpenseDataProcessor::get_spending_trends(spent, 30);

    std::vector<CardText> cards;
    cards.push_back({u"total_expenses"_s, u"₹"_s + format_fixed(month_total, 0), u"This Month"_s, {}});
    // The caption names the divisor: every day of the window, days without spending too.
    cards.push_back({u"avg_daily"_s, u"₹"_s + format_fixed(window_total / double(window_days), 0),
                     u"Over the Last %1 Days"_s.arg(window_days), {}});
    cards.push_back({u"top_category"_s, metrics.most_expensive_category, u"Highest Spending"_s, {}});
    cards.push_back({u"transaction_count"_s, QString::number(month_count), u"This Month"_s, {}});
    const double change = trends.change_percent;
    // The arrow carries the sign and the number is shown without it: −12.34 reads "↓ 12.3%".
    const QString arrow = change > 0 ? u"↑ "_s : change < 0 ? u"↓ "_s : u"→ "_s;
    cards.push_back({u"spending_trend"_s, arrow + format_fixed(std::abs(change), 1) + u"%"_s, u"vs Last Month"_s,
                     trends.trend});

    double planned = 0;
    const int type_col = budget_categories.column_index(u"category_type"_s);
    const int planned_col = budget_categories.column_index(u"planned_amount"_s);
    if (type_col >= 0 && planned_col >= 0)
        for (qsizetype row = 0; row < budget_categories.row_count(); ++row)
            if (budget_categories.cell(row, type_col).to_display_text().trimmed() == u"Expense"_s)
                planned += analytics::cell_number(budget_categories, row, planned_col);
    // Spending so far is held against the whole month's plan, and meeting it exactly is still on
    // track. Without a positive plan there is nothing to compare, so the card says so.
    if (planned > 0)
        cards.push_back({u"budget_status"_s, month_total <= planned ? u"On Track"_s : u"Over Budget"_s,
                         u"Monthly Status"_s, {}});
    else
        cards.push_back({u"budget_status"_s, u"N/A"_s, u"No budget set"_s, {}});
    return cards;
}

Table monthly_totals(const Table& rows)
{
    // Keyed by year and month as one number: ascending keys are ascending months.
    std::map<int, double> sums;
    const int date_col = rows.column_index(u"date"_s);
    const int amount_col = rows.column_index(u"amount"_s);
    if (date_col >= 0 && amount_col >= 0)
        for (qsizetype row = 0; row < rows.row_count(); ++row)
            if (const auto day = analytics::cell_date(rows, row, date_col)) {
                int year = 0, month = 0;
                day->getDate(&year, &month, nullptr);
                // March 2024 becomes 2024 × 100 + 3 = 202403; dividing by 100 below gives back the
                // year, and the remainder the month.
                sums[year * 100 + month] += analytics::cell_number(rows, row, amount_col);
            }
    // The columns are created even if no row qualifies, so the result can still be looked up by
    // name. Months without dated rows are absent, not listed as 0.
    Table out(QStringList{u"month"_s});
    out.add_column(u"amount"_s, ColumnKind::Float);
    for (const auto& [key, sum] : sums)
        out.append_row({Cell(QDate(key / 100, key % 100, 1).toString(u"yyyy-MM"_s)), Cell(sum)});
    return out;
}

} // namespace kestrova::dashboard

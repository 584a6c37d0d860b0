#pragma once

// The expense analytics dashboard's panel texts, from the analytics. Widget-free.

#include "core/table/table.h"
#include "modules/expenses/models/expense_data_processor.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The figures and texts of the expense analytics dashboard, computed from the
// expense rows of the chosen date range.
namespace kestrova::expenses::analytics {
struct AnalyticsRows;
}

namespace kestrova::expenses::analytics_texts {

// Each text is given either a table or its spending rows already read (see
// read_analytics_rows), so one refresh reads the rows once.

// The date-range choices in combo order, and the one selected at start.
const QStringList& date_range_names();
inline const QString kDefaultRange = QStringLiteral("Last 3 Months");
inline const QString kAllTime = QStringLiteral("All Time");
// The first day of a range ending today; nothing for "All Time".
std::optional<QDate> range_start(const QString& range, const QDate& today);
// The length of the range in days, as the trend compares it with the one before.
int range_days(const QString& range, const QDate& today);

struct CardTexts {
    QString total;
    QString daily_average;
    QString daily_average_basis; // what the daily average divides by: "Over 7 Days with Spending"
    QString transactions;
    QString top_category;
    QString largest;
    QString trend;
    QString trend_direction; // positive, negative or neutral
};
CardTexts card_texts(const Table& rows, const SpendingTrends& trend);
CardTexts card_texts(const analytics::AnalyticsRows& rows, const SpendingTrends& trend);
// "↑ 12.3%", "↓ 3.0%" or "→ 0.0%".
QString trend_text(const SpendingTrends& trend);

QString category_summary_text(const Table& rows);
QString category_summary_text(const analytics::AnalyticsRows& rows);
QString advanced_insights_text(const Table& rows);
QString advanced_insights_text(const analytics::AnalyticsRows& rows);
QString advanced_statistics_text(const Table& rows);
// `rows` are the spending rows of `table`.
QString advanced_statistics_text(const Table& table, const analytics::AnalyticsRows& rows);
QString time_pattern_text(const Table& rows);
QString time_pattern_text(const analytics::AnalyticsRows& rows);
QString correlation_text(const Table& rows);
QString correlation_text(const analytics::AnalyticsRows& rows);
// The empty state's sentence for the range text.
QString empty_message(const QString& range);

// The category figures as a table: category, amount, share_percent, transactions; largest first.
Table category_table(const Table& rows);
Table category_table(const analytics::AnalyticsRows& rows);

// "₹" and the amount in whole rupees with thousands separators.
QString whole_rupees(double amount);

} // namespace kestrova::expenses::analytics_texts

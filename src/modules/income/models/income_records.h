#pragma once

#include "core/store/data_manager.h"
#include "core/table/table.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The income module's record types and the columns of its six files.
namespace kestrova::income {

inline constexpr int kSourceCount = 10;

// The ten source keys, always in this order.
const QStringList& source_keys();

namespace status {
inline constexpr auto kPending = u"Pending";
inline constexpr auto kInProgress = u"In Progress";
inline constexpr auto kCompleted = u"Completed";
inline constexpr auto kExceeded = u"Exceeded";
inline constexpr auto kMissed = u"Missed";
} // namespace status

// "Completed" or "Exceeded": a day whose goal was met.
bool is_goal_met_status(const QString& status);

const QStringList& income_record_columns();      // the twenty columns of income_records.csv
const QStringList& goal_setting_columns();       // goal_settings.csv
const QStringList& weekly_target_columns();      // weekly_targets.csv
const QStringList& base_income_columns();        // base_income_settings.csv
const QStringList& monthly_summary_columns();    // monthly_summary.csv (reserved)
const QStringList& source_weightage_columns();   // source_weightage_history.csv (reserved)

// Readers of store cells shared by the record types.
double cell_number(const Cell& cell, double fallback = 0.0);
std::optional<std::int64_t> cell_id(const Cell& cell);
// A date-time cell gives its day; text is read as %Y-%m-%d (or with a time).
std::optional<QDate> cell_date(const Cell& cell);
// A date-time cell or a %Y-%m-%d %H:%M:%S text.
std::optional<QDateTime> cell_stamp(const Cell& cell);
// True for a true boolean, the texts "true", "1" and "yes" in any case, a non-zero number.
bool cell_flag(const Cell& cell);
QString stamp_text(const QDateTime& when); // %Y-%m-%d %H:%M:%S
QString date_text(const QDate& day);       // %Y-%m-%d
QDate monday_of(const QDate& day);

// One day's income over the ten sources.
struct IncomeRecord {
    std::optional<std::int64_t> id;
    QDate date;
    std::array<double, kSourceCount> amounts{};
    double earned = 0.0;
    QString status = QString::fromUtf16(status::kPending);
    double goal_inc = 0.0;
    double progress = 0.0;
    double extra = 0.0;
    QString notes;
    QDateTime created_at;
    QDateTime updated_at;

    // Fills the defaults (today, now), stamps updated_at with now and
    // recomputes the derived fields, as construction does.
    void normalise(const QDateTime& now);
    void calculate_totals(const QDate& today);
    void update_status(const QDate& today);

    double amount(const QString& source_key) const;
    void set_amount(const QString& source_key, double value);

    RowData to_dict() const;
    // The stored derived fields are never taken over: they are recomputed.
    static IncomeRecord from_row(const Table& table, qsizetype row, const QDateTime& now);
    // Every row of a records table, the column lookups made once.
    static std::vector<IncomeRecord> all_from_table(const Table& table, const QDateTime& now);
    QStringList validate() const;
};

struct GoalSetting {
    std::optional<std::int64_t> id;
    QString name;
    QString period = QStringLiteral("Daily");
    double amount = 0.0;
    QDate start_date;
    QDate end_date;
    bool is_active = true;
    QString description;
    QDateTime created_at;

    RowData to_dict() const;
    static GoalSetting from_row(const Table& table, qsizetype row, const QDateTime& now);
};

struct WeeklyGoalTarget {
    std::optional<std::int64_t> id;
    QDate week_start;
    // Monday to Sunday.
    std::array<double, 7> day_targets{500.0, 500.0, 500.0, 500.0, 500.0, 800.0, 1000.0};
    double weekly_target = 4300.0;
    bool is_active = true;
    QDateTime created_at;

    void normalise(const QDateTime& now); // the current week's Monday when unset; the weekly sum
    double get_target_for_date(const QDate& day) const;
    RowData to_dict() const;
    static WeeklyGoalTarget from_row(const Table& table, qsizetype row, const QDateTime& now);
};

struct BaseIncomeSettings {
    std::optional<std::int64_t> id;
    double weekday_base = 500.0;
    double saturday_base = 700.0;
    double sunday_base = 1000.0;
    bool is_active = true;
    QDateTime created_at;
    QDateTime updated_at;

    double get_base_for_date(const QDate& day) const;
    double weekly_total() const { return 5 * weekday_base + saturday_base + sunday_base; }
    RowData to_dict() const;
    static BaseIncomeSettings from_row(const Table& table, qsizetype row, const QDateTime& now);
};

// Lower-case English weekday names, "monday" to "sunday", by Qt's day number 1..7.
QString weekday_key(int day_of_week);
// English names whatever the locale.
QString english_day_name(const QDate& day);   // "Monday"
QString english_month_name(int month);        // "January"
QString short_month_day(const QDate& day);    // "%b %d": "Jun 29"

} // namespace kestrova::income

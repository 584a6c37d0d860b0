#pragma once

#include "core/table/table.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrova {
class DataManager;
}

// The figures of the smart dashboard, computed from the user's files only:
// a factor, goal or insight without data behind it is left out, never filled
// with a stand-in value.
namespace kestrova::dashboard {

struct HealthFactor {
    QString key;                 // income_stability, expense_control, savings_rate, goal_progress
    QString name;                // "Income Stability", ...
    double weight = 0;           // 0.25, 0.3, 0.3, 0.15
    std::optional<double> value; // 0..100; nothing when the user has no data for it
};

struct HealthScore {
    std::optional<double> overall_score; // weighted mean of the factors that have a value
    std::vector<HealthFactor> factors;   // always the four, in display order
};

struct GoalRow {
    QString name;
    double current = 0;
    double target = 0;
    QString unit;
};

struct Insight {
    QString text;
    QString type; // info, warning, success, prediction, recommendation
};

// 100 − 50 × (sample sd ÷ mean) of the amounts summed per distinct date, within 0..100;
// 75 for a single date, 50 for no rows.
double expense_control_factor(const Table& expenses);
// The same measure over the daily `earned` totals; nothing without income records.
std::optional<double> income_stability_factor(const Table& income);
// (income − expenses) ÷ income × 100 within 0..100; 0 without income.
double savings_rate_factor(double month_income, double month_expenses);
// The mean progress of the goal rows; nothing without goals.
std::optional<double> goal_progress_factor(const std::vector<GoalRow>& goals);
// The four factors with their weights; the overall score re-weighs the ones present.
// A factor whose file could not be read is given as nothing and left out too.
HealthScore combine_health_score(std::optional<double> income_stability, std::optional<double> expense_control,
                                 std::optional<double> savings_rate, std::optional<double> goal_progress);

// current ÷ target × 100, capped at 100, fraction cut; 0 when the target is not above 0.
int goal_percent(const GoalRow& goal);
// "3.0 completed / 5.0 completed", "15000.0₹ / 25000.0₹".
QString goal_progress_text(const GoalRow& goal);

struct ScoreLook {
    QString colour;
    QString description;
};
ScoreLook score_look(double score);

// The rule-based insights over the expense rows, in file order.
std::vector<Insight> expense_insights(const Table& expenses);

// Sum of `earned` over the income rows dated first..last (both included).
double income_between(const Table& income, const QDate& first, const QDate& last);

// Everything one refresh of the smart dashboard shows, read from the files.
struct SmartSnapshot {
    HealthScore score;
    std::vector<GoalRow> goals;
    std::vector<Insight> insights;
    QStringList errors; // "Error updating ...: " lines for the parts that failed
    // "{module}/{file}" of the files that could not be read: the factors
    // that need them are left out and an insight says so.
    QStringList unreadable_files;
};

// The insight that tells the user a file could not be read.
Insight unreadable_file_insight(const QString& file);
SmartSnapshot gather_smart_snapshot(DataManager* data_manager, const std::function<QDateTime()>& clock);

} // namespace kestrova::dashboard

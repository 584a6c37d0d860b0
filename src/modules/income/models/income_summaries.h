#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The figures the income views read from the model, as plain values.
namespace kestrova::income {

struct BonusBreakdown {
    double base_target = 0.0;
    double actual_earned = 0.0;
    double bonus_amount = 0.0;
    double base_achieved = 0.0;
    double base_percentage = 0.0;
};

struct DayBonus {
    QDate date;
    QString day_name; // "Monday" to "Sunday"
    double base_target = 0.0;
    double base_achieved = 0.0;
    double bonus_amount = 0.0;
    double actual_earned = 0.0;
    double base_percentage = 0.0;
};

struct WeeklyBonusSummary {
    QDate start_date;
    QDate end_date;
    double total_base_target = 0.0;
    double total_base_achieved = 0.0;
    double total_bonus = 0.0;
    double total_earned = 0.0;
    std::vector<DayBonus> daily_breakdown;
};

struct IncomeSummary {
    qsizetype total_records = 0;
    double total_earned = 0.0;
    double average_daily = 0.0;
    double current_goal = 0.0;
    double this_month_earned = 0.0;
    double this_week_earned = 0.0;
    double goal_achievement_rate = 0.0;
    double best_day_amount = 0.0;
    int streak_days = 0;
};

struct MonthWeekSlice {
    int week_number = 0;
    QString date_range; // "Jun 01 - Jun 07"
    double earned = 0.0;
    double progress = 0.0;
    QString status; // "Good", "Average" or "Low"
};

struct MonthlySummary {
    QDate month_date;
    int year = 0;
    int month = 0;
    QString month_name;
    QDate start_date;
    QDate end_date;
    double total_earned = 0.0;
    double goal_amount = 0.0;
    int working_days = 0;
    int days_completed = 0;
    int total_days = 0;
    double average_daily = 0.0;
    std::vector<MonthWeekSlice> weekly_breakdown;
    double month_progress = 0.0;
};

struct SourceFigures {
    double total = 0.0;
    double average_daily = 0.0;
    double percentage = 0.0;
    double consistency = 0.0;
    double trend = 0.0;
    int days_active = 0;
    double best_day = 0.0;
    double worst_day = 0.0;
};

using SourceEntry = std::pair<QString, SourceFigures>;

struct SourceAnalysis {
    QDate period_start;
    QDate period_end;
    double total_earned = 0.0;
    std::vector<SourceEntry> sources; // source order
    std::vector<SourceEntry> by_total, by_percentage, by_consistency, by_trend;
    std::optional<SourceEntry> top_performer, most_consistent, fastest_growing;
};

// The goal streak: records newest first, counted while their stored status met the goal.
struct StreakInput {
    QDate date;
    QString status;
};
int goal_streak(std::vector<StreakInput> records);

// Runs of calendar days in a row whose goal was met, from each recorded day and
// whether it met its goal: `current` ends at the newest recorded day (0 when that
// day missed), `longest` is the longest run; a day without a record ends a run.
struct DayStreaks {
    int current = 0;
    int longest = 0;
};
DayStreaks day_streaks(const std::map<QDate, bool>& met_by_day);

} // namespace kestrova::income

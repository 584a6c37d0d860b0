/*
 * Turns the user's expense, income, budget and habit files into one dashboard snapshot: a weighted
 * score, goal rows and short insights. The functions up to income_between work purely on the
 * tables and numbers handed to them, while gather_smart_snapshot does the reading and feeds them.
 * It collects figures in separate guarded blocks, then checks which files were unreadable and
 * withholds the factors built on them. An empty optional means "no data" throughout, and
 * combine_health_score shares its weight among the remaining factors.
 */
#include "shell/dashboard/health_score.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/habits/models/habit_data_model.h"
#include "modules/income/analytics/income_analytics.h"
#include "modules/income/models/income_data_model.h"

#include <algorithm>
#include <exception>
#include <map>

using namespace Qt::StringLiterals;

namespace kestrova::dashboard {

namespace analytics = income::analytics;

namespace {

// 100 − 50 × coefficient of variation of the sums per distinct day.
std::optional<double> variation_factor(const Table& table, const QString& value_column)
{
    const int date_col = table.column_index(u"date"_s);
    const int value_col = table.column_index(value_column);
    if (!table.has_rows() || date_col < 0 || value_col < 0)
        return std::nullopt;
    // Rows of the same date are added up first, so several small purchases in a day count as one
    // figure. Dates without rows are not entered as zeros, and rows without a readable date are
    // passed over.
    std::map<QDate, double> daily;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        if (const auto day = analytics::cell_date(table, row, date_col))
            daily[*day] += analytics::cell_number(table, row, value_col);
    if (daily.empty())
        return std::nullopt;
    // A sample deviation divides by one less than the number of days, so a single day has no
    // spread to measure.
    if (daily.size() == 1)
        return 75.0;
    std::vector<double> sums;
    for (const auto& [day, sum] : daily)
        sums.push_back(sum);
    const double m = analytics::mean(sums);
    // Daily sums of 100 and 300 have mean 200 and sample deviation about 141.4, so the coefficient
    // is 0.707 and the result about 64.6. A mean of zero or below cannot be divided by
    // meaningfully; it takes coefficient 1, which gives 50.
    const double cv = m > 0 ? analytics::sample_std(sums) / m : 1.0;
    return std::clamp(100.0 - 50.0 * cv, 0.0, 100.0);
}

double clamp_percent(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

double expense_control_factor(const Table& expenses)
{
    if (!expenses.has_rows())
        return 50.0;
    // The fallback also covers rows that lack a date or amount column, or have no readable date.
    return variation_factor(expenses, u"amount"_s).value_or(50.0);
}

std::optional<double> income_stability_factor(const Table& income)
{
    return variation_factor(income, u"earned"_s);
}

double savings_rate_factor(double month_income, double month_expenses)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // income.
    if (!(month_income > 0))
        return 0.0;
    // Income 1000 with expenses 800 gives 20; expenses of 1200 would give −20 and are raised to 0.
    return clamp_percent((month_income - month_expenses) / month_income * 100.0);
}

std::optional<double> goal_progress_factor(const std::vector<GoalRow>& goals)
{
    if (goals.empty())
        return std::nullopt;
    double sum = 0;
    // Capping before averaging stops one overshot goal from covering for another: 150 of 100 and
    // 20 of 100 give (100 + 20) ÷ 2 = 60. A goal without a positive target adds 0 but still counts
    // in the divisor. A negative current value lowers the sum, hence the clamp at the end.
    for (const GoalRow& goal : goals)
        sum += goal.target > 0 ? std::min(goal.current / goal.target * 100.0, 100.0) : 0.0;
    return clamp_percent(sum / double(goals.size()));
}

HealthScore combine_health_score(std::optional<double> income_stability, std::optional<double> expense_control,
                                 std::optional<double> savings_rate, std::optional<double> goal_progress)
{
    HealthScore score;
    // The weights add up to 1, so with all four factors present the division below changes
    // nothing.
    score.factors = {{u"income_stability"_s, u"Income Stability"_s, 0.25, income_stability},
                     {u"expense_control"_s, u"Expense Control"_s, 0.3, expense_control},
                     {u"savings_rate"_s, u"Savings Rate"_s, 0.3, savings_rate},
                     {u"goal_progress"_s, u"Goal Progress"_s, 0.15, goal_progress}};
    double weighted = 0, weights = 0;
    // An absent factor is left out of both sums instead of counting as 0. With only expense
    // control 60 and savings rate 20 present, the score is (18 + 6) ÷ 0.6 = 40.
    for (const HealthFactor& f : score.factors)
        if (f.value) {
            weighted += f.weight * *f.value;
            weights += f.weight;
        }
    // With no factor present the overall score stays empty, which also avoids dividing by zero.
    if (weights > 0)
        score.overall_score = weighted / weights;
    return score;
}

int goal_percent(const GoalRow& goal)
{
    if (!(goal.target > 0))
        return 0;
    // Clamping comes before the conversion, so a huge ratio cannot overflow the int. 99.9 becomes
    // 99, so 100 appears only once the target is reached.
    return int(std::clamp(goal.current / goal.target * 100.0, 0.0, 100.0));
}

QString goal_progress_text(const GoalRow& goal)
{
    // No space is put before the unit; a unit that needs one brings it along, as " completed"
    // does.
    return format_fixed(goal.current, 1) + goal.unit + u" / "_s + format_fixed(goal.target, 1) + goal.unit;
}

ScoreLook score_look(double score)
{
    // Lower bounds belong to the better band: 80 is excellent, 79.9 is good, and 59.9 needs
    // attention.
    if (score >= 80)
        return {u"#4CAF50"_s, u"Excellent financial health!"_s};
    if (score >= 60)
        return {u"#FF9800"_s, u"Good financial health with room for improvement"_s};
    return {u"#F44336"_s, u"Financial health needs attention"_s};
}

std::vector<Insight> expense_insights(const Table& expenses)
{
    std::vector<Insight> insights;
    const int amount_col = expenses.column_index(u"amount"_s);
    const int date_col = expenses.column_index(u"date"_s);
    if (expenses.has_rows() && amount_col >= 0) {
        // Looks at the last 30 rows by position, not by date: 45 rows start at index 15. The
        // signed type lets a shorter table go below zero and be raised to 0.
        const qsizetype first = std::max<qsizetype>(0, expenses.row_count() - 30);
        std::vector<double> all, weekend, weekday;
        for (qsizetype row = first; row < expenses.row_count(); ++row) {
            const double amount = analytics::cell_number(expenses, row, amount_col);
            all.push_back(amount);
            if (date_col >= 0)
                if (const auto day = analytics::cell_date(expenses, row, date_col))
                    (day->dayOfWeek() >= 6 ? weekend : weekday).push_back(amount);
        }
        if (const double m = analytics::mean(all); m > 500)
            insights.push_back({u"Your average transaction amount is ₹"_s + format_fixed(m, 0)
                                    + u". Consider reviewing large expenses for optimization opportunities."_s,
                                u"recommendation"_s});
        // Compares averages per transaction, not totals, and needs both groups to have rows.
        // Averages of 400 at weekends and 250 on weekdays trigger it, as 400 is above 375.
        if (!weekend.empty() && !weekday.empty() && analytics::mean(weekend) > 1.5 * analytics::mean(weekday))
            insights.push_back({u"You tend to spend more on weekends. Consider setting a weekend budget to maintain "
                                u"financial discipline."_s,
                                u"warning"_s});
    }
    insights.push_back(
        {u"Great job tracking your finances! Consistent monitoring leads to better financial decisions."_s,
         u"success"_s});
    return insights;
}

Insight unreadable_file_insight(const QString& file)
{
    return {u"⚠️ %1 could not be read, so the score leaves out what needs it. The file was not changed; "
            "its last good copies are in the backup folder."_s.arg(file),
            u"warning"_s};
}

double income_between(const Table& income, const QDate& first, const QDate& last)
{
    const int date_col = income.column_index(u"date"_s);
    const int earned_col = income.column_index(u"earned"_s);
    if (date_col < 0 || earned_col < 0)
        return 0.0;
    double sum = 0;
    // Rows without a readable date are left out, whatever they earned.
    for (qsizetype row = 0; row < income.row_count(); ++row)
        if (const auto day = analytics::cell_date(income, row, date_col); day && *day >= first && *day <= last)
            sum += analytics::cell_number(income, row, earned_col);
    return sum;
}

namespace {

// This month's savings target: the planned amounts of the budget's "Savings" categories.
double savings_target(DataManager* data_manager)
{
    const Table budget = data_manager->read_csv(u"budget"_s, u"budget_categories.csv"_s);
    const int type_col = budget.column_index(u"category_type"_s);
    const int planned_col = budget.column_index(u"planned_amount"_s);
    if (type_col < 0 || planned_col < 0)
        return 0.0;
    double target = 0;
    // The match ignores surrounding spaces but not letter case. A total of 0, also returned when a
    // column is absent, makes the caller omit the savings goal.
    for (qsizetype row = 0; row < budget.row_count(); ++row)
        if (budget.cell(row, type_col).to_display_text().trimmed() == u"Savings"_s)
            target += analytics::cell_number(budget, row, planned_col);
    return target;
}

} // namespace

SmartSnapshot gather_smart_snapshot(DataManager* data_manager, const std::function<QDateTime()>& clock)
{
    SmartSnapshot snap;
    // The date is taken once, so the month start, the ranges and today's goals agree even if
    // midnight passes during the refresh.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QDate today = now.date();
    const QDate month_start(today.year(), today.month(), 1);
    // Wraps a possibly empty clock so that the models get something they can call.
    const auto model_clock = [clock] { return clock ? clock() : QDateTime::currentDateTime(); };

    double month_income = 0, month_expenses = 0;
    std::optional<double> stability;
    double control = 50.0, savings = 25.0;
    Table expenses;
    // The blocks catch separately, so a failure in one is noted in errors while the others still
    // run. The expense rows are kept outside, as the insights at the end use them again.
    try {
        expenses::ExpenseDataModel expense_model(data_manager, model_clock);
        // Spending only: income and transfers in the expense file would read as wild daily swings.
        expenses = expenses::expense_rows(expense_model.get_all_expenses());
        control = expense_control_factor(expenses);
    } catch (const std::exception& error) {
        snap.errors << u"Error updating financial health score: "_s + error_text(error);
    }
    try {
        income::IncomeDataModel income_model(data_manager, model_clock);
        const Table& records = income_model.get_all_income_records();
        stability = income_stability_factor(records);
        month_income = income_between(records, month_start, today);
        expenses::ExpenseDataModel expense_model(data_manager, model_clock);
        const Table month_rows = expense_model.get_expenses_by_date_range(month_start, today);
        if (const int amount_col = month_rows.column_index(u"amount"_s); amount_col >= 0)
            for (qsizetype row = 0; row < month_rows.row_count(); ++row)
                month_expenses += analytics::cell_number(month_rows, row, amount_col);
        savings = savings_rate_factor(month_income, month_expenses);
    } catch (const std::exception& error) {
        snap.errors << u"Error calculating savings rate: "_s + error_text(error);
    }

    try {
        income::IncomeDataModel income_model(data_manager, model_clock);
        // The daily goal appears only when a record for today exists; its target is the base
        // income for that date.
        if (const auto record = income_model.get_income_record_by_date(today))
            snap.goals.push_back({u"Daily Income Goal"_s, record->earned, income_model.get_base_income_for_date(today),
                                  u"₹"_s});
        // Habits count only once the user keeps them; the dashboard never seeds the habit files.
        if (data_manager->file_exists(habits::HabitDataModel::kModule, habits::HabitDataModel::kDefinitionsFile)) {
            const habits::HabitSummary habit_summary = habits::HabitDataModel(data_manager, model_clock).get_habit_summary();
            // A day without habits would have target 0 and pull the mean progress down, so it gets
            // no row.
            if (habit_summary.habits_total_today > 0)
                snap.goals.push_back({u"Daily Habits"_s, double(habit_summary.habits_completed_today),
                                      double(habit_summary.habits_total_today), u" completed"_s});
        }
        // Uses the month's sums from the block above, so it has to come after it. The current
        // value is negative when spending exceeds income.
        if (const double target = savings_target(data_manager); target > 0)
            snap.goals.push_back({u"Monthly Savings"_s, month_income - month_expenses, target, u"₹"_s});
    } catch (const std::exception& error) {
        snap.errors << u"Error updating goal progress: "_s + error_text(error);
    }

    // A file that could not be read gave an empty table: figures built on it
    // would look like real ones, so they are left out and the user is told.
    const auto unreadable = [&snap](const QString& module) {
        // The slash is part of the prefix so that a module whose name merely begins the same does
        // not match.
        return std::any_of(snap.unreadable_files.cbegin(), snap.unreadable_files.cend(),
                           [&module](const QString& file) { return file.startsWith(module + u'/'); });
    };
    // Asked after the reads above, so that files they failed on can be in the list. Files of other
    // modules do not affect this dashboard and are skipped.
    if (data_manager)
        for (const QString& file : data_manager->unreadable_files())
            if (file.startsWith(u"expenses/"_s) || file.startsWith(u"income/"_s) || file.startsWith(u"budget/"_s)
                || file.startsWith(u"habits/"_s))
                snap.unreadable_files << file;
    const bool expenses_unreadable = unreadable(u"expenses"_s);
    const bool income_unreadable = unreadable(u"income"_s);
    const std::optional<double> goal_progress =
        income_unreadable || unreadable(u"budget"_s) || unreadable(u"habits"_s) ? std::nullopt
                                                                              : goal_progress_factor(snap.goals);
    // The savings rate needs both income and expenses, so either file being unreadable removes it.
    // Stability may already be empty because there are no income records.
    snap.score = combine_health_score(income_unreadable ? std::nullopt : stability,
                                      expenses_unreadable ? std::nullopt : std::optional<double>(control),
                                      expenses_unreadable || income_unreadable ? std::nullopt
                                                                               : std::optional<double>(savings),
                                      goal_progress);
    // These notices go in first, ahead of the insights about spending.
    for (const QString& file : std::as_const(snap.unreadable_files))
        snap.insights.push_back(unreadable_file_insight(file));
    // From an empty table expense_insights would still produce its praise for tracking, which
    // would mislead beside an unreadable file.
    if (expenses_unreadable)
        return snap;
    try {
        // The returned vector lives until the loop ends and is then discarded, so its entries can
        // be moved out.
        for (Insight& insight : expense_insights(expenses))
            snap.insights.push_back(std::move(insight));
    } catch (const std::exception& error) {
        snap.insights.push_back({u"Unable to generate detailed insights: "_s + error_text(error), u"info"_s});
    }
    return snap;
}

} // namespace kestrova::dashboard

#pragma once

// Income analytics and forecasts, from the income models. Widget-free but for the kit's common helpers.

#include "core/table/table.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Income analytics over the records on show: flows against expenses,
// dependence on each source, forecasts, wide statistics, trends and the
// rule-based insights. Stateless; nothing here writes a file but the export.
namespace kestrova::income::analytics {

// The ten income-source columns, always taken in this order.
const QStringList& income_sources();
// "shadow_fax" -> "Shadow Fax", "gp_links" -> "Gp Links".
QString source_display_name(const QString& column);
// A cell read as a calendar date: a date-time's date or a store date text.
std::optional<QDate> cell_date(const Table& table, qsizetype row, int column);
// A cell read as a number; missing and non-numeric cells give 0.
double cell_number(const Table& table, qsizetype row, int column);

// ---- statistics helpers ----
double mean(const std::vector<double>& values);           // 0 for none
double sample_std(const std::vector<double>& values);     // divisor n-1; NaN below two values
double least_squares_slope(const std::vector<double>& y); // through (i, y[i]); 0 below two points
QDate week_monday(const QDate& day);
QString week_label(const QDate& day); // "YYYY-MM-DD/YYYY-MM-DD", Monday to Sunday

struct IncomeFlowAnalysis {
    QString period;
    double total_income = 0;
    double total_expenses = 0;
    double net_flow = 0;
    double flow_ratio = 0; // infinite when there were no expenses
    QString trend;
    QString recommendation;
};

struct DiversificationMetrics {
    QString source_name;
    double contribution_percent = 0;
    double consistency_score = 0;
    double growth_rate = 0;
    QString risk_level;
    QString recommendation;
};

struct EarningForecast {
    QString period;
    double predicted_amount = 0;
    std::pair<double, double> confidence_interval;
    double growth_rate = 0;
    QStringList factors;
    QString recommendation;
};

struct ComprehensiveAnalysis {
    std::vector<IncomeFlowAnalysis> income_expense_flows;
    std::vector<DiversificationMetrics> diversification_metrics;
    std::vector<EarningForecast> earning_forecasts;
};

class AdvancedIncomeAnalytics {
public:
    ComprehensiveAnalysis get_comprehensive_analysis(const Table& income, const Table* expenses = nullptr) const;
    std::vector<IncomeFlowAnalysis> analyze_income_expense_flow(const Table& income, const Table& expenses) const;
    std::vector<DiversificationMetrics> analyze_income_diversification(const Table& income) const;
    std::vector<EarningForecast> forecast_earning_potential(const Table& income, int forecast_days = 30) const;
};

// ---- wide statistics, streaks, trends, insights ----

// A statistic: a decimal, or a count (whole number). NaN is "not a number".
struct Statistic {
    QString key;
    double value = 0;
    bool is_count = false;
};
using Statistics = std::vector<Statistic>; // in the report's column order

std::optional<double> statistic(const Statistics& stats, const QString& key);

struct InsightsReport {
    QStringList insights;
    QStringList recommendations;
    Statistics statistics;
};

class IncomeAnalyticsUtils {
public:
    static Statistics calculate_comprehensive_stats(const Table& table, const QDate& today);
    static int calculate_goal_streak(const Table& table);
    static int calculate_longest_streak(const Table& table);
    // period "daily", "weekly" or "monthly"; any other throws std::invalid_argument
    // with "Period must be 'daily', 'weekly', or 'monthly'".
    static Table get_income_trends(const Table& table, const QString& period = QStringLiteral("weekly"));
    static InsightsReport generate_insights_report(const Table& table, const QDate& today);
};

// The six KPI figures of the dashboard.
struct SummaryStats {
    double total_income = 0;
    double average_daily = 0;
    double best_day = 0;
    double goal_achievement_rate = 0;
    double current_month = 0;
};

class IncomeDataProcessor {
public:
    static SummaryStats calculate_summary_stats(const Table& table, const QDate& today);
};

// ---- export ----
struct ExportChoices {
    bool csv = true;
    bool excel = true;
    bool statistics = true;
    bool insights = true;
    bool trends = true;
};

QString report_file_name(const QString& stamp); // income_analytics_report_<stamp>.xlsx
QString csv_file_name(const QString& stamp);    // income_data_<stamp>.csv

// The sheets of the report, in order: "Raw Data", "Statistics", "Weekly Trends",
// "Monthly Trends", "Insights" (each as chosen and as there is content).
struct ExportOutcome {
    bool ok = false;
    QString error;
};
ExportOutcome write_excel_report(const Table& table, const QString& path, const ExportChoices& choices,
                                 const QDate& today);
ExportOutcome write_csv_data(const Table& table, const QString& path);

} // namespace kestrova::income::analytics

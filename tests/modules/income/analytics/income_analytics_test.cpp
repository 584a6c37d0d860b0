/*
 * Checks the income analytics against figures worked out by hand, from forecasts, source shares
 * and cash flow to statistics, insights and exported reports. Helpers build small tables in
 * memory, with dates as text and each income source as a column, and the tests hand them straight
 * to the functions. Where a result depends on the current month, the date is passed in, so the day
 * of the run does not matter. Lists are compared in order, because the order is part of the
 * result. The export test alone writes files and reads them back.
 */
#include "modules/income/analytics/income_analytics.h"

#include "core/table/csv_codec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::income::analytics;

// GoogleTest finds this by argument-dependent lookup, so it must stand in the global namespace,
// where QString lives. Without it a failed comparison would print the text as a list of
// characters.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Only the date and the earned amount have to be given. Note that progress comes before goal here,
// while the table's columns have the goal first.
struct Row {
    QString date;
    double earned;
    double progress = 0;
    double goal = 1000;
    std::vector<std::pair<QString, double>> sources = {};
};

// Records as the income file holds them: dates as text, the given sources as columns.
Table income_table(const std::vector<Row>& rows, QStringList source_columns = {})
{
    QStringList columns{u"date"_s, u"earned"_s, u"goal_inc"_s, u"progress"_s};
    columns += source_columns;
    Table t(columns);
    // Starts at 1 so that the date column stays text.
    for (int c = 1; c < t.column_count(); ++c)
        t.convert_column(c, ColumnKind::Float);
    for (const Row& r : rows) {
        std::vector<Cell> cells{Cell(r.date), Cell(r.earned), Cell(r.goal), Cell(r.progress)};
        for (const QString& source : source_columns) {
            // A source the row does not name gets 0, not an empty cell, so it counts as a day
            // without income from that source.
            double v = 0;
            for (const auto& [name, amount] : r.sources)
                if (name == source)
                    v = amount;
            cells.push_back(Cell(v));
        }
        t.append_row(cells);
    }
    return t;
}

Table expense_table(const std::vector<std::pair<QString, double>>& rows)
{
    Table t(QStringList{u"date"_s, u"amount"_s});
    t.convert_column(1, ColumnKind::Float);
    for (const auto& [date, amount] : rows)
        t.append_row({Cell(date), Cell(amount)});
    return t;
}

QString day(int offset)
{
    return QDate(2026, 1, 1).addDays(offset).toString(Qt::ISODate);
}

QStringList keys(const Statistics& stats)
{
    QStringList out;
    for (const Statistic& s : stats)
        out << s.key;
    return out;
}

// A missing key gives -12345, which no test expects, so the comparison fails instead of passing on
// a default of 0.
double stat(const Statistics& stats, const char* key)
{
    return statistic(stats, QString::fromLatin1(key)).value_or(-12345);
}

} // namespace

TEST(IncomeForecast, OverallAndSourceFiguresOfARisingWeek)
{
    std::vector<Row> rows;
    for (int i = 0; i < 7; ++i) // 100, 200, ... 700 over a week
        rows.push_back({day(i), 100.0 * (i + 1), 0, 1000, {{u"shadow_fax"_s, 100.0 * (i + 1)}}});
    const auto forecasts = AdvancedIncomeAnalytics().forecast_earning_potential(income_table(rows, {u"shadow_fax"_s}));
    ASSERT_EQ(forecasts.size(), 2u);
    // The sample deviation: the days lie 300, 200, 100, 0, 100, 200 and 300 from their mean of
    // 400, the squares add up to 280000, and dividing by 7 - 1 gives about 216.02.
    const double sd = std::sqrt(280000.0 / 6.0);

    const EarningForecast& overall = forecasts[0];
    EXPECT_EQ(overall.period, u"Next 30 days"_s);
    // moving average 400 × 30 + slope 100 × 30
    EXPECT_NEAR(overall.predicted_amount, 15000.0, 1e-9);
    // The half width is the deviation × 30 days × 0.5, about 3240.4 on either side.
    EXPECT_NEAR(overall.confidence_interval.first, 15000.0 - sd * 15.0, 1e-9);
    EXPECT_NEAR(overall.confidence_interval.second, 15000.0 + sd * 15.0, 1e-9);
    // From 100 on the first day to 700 on the last is a rise of 600 %.
    EXPECT_NEAR(overall.growth_rate, 600.0, 1e-9);
    EXPECT_EQ(overall.recommendation, u"Strong growth trend. Consider scaling successful income sources"_s);

    const EarningForecast& source = forecasts[1];
    // The source's name appears in three forms: title case in the period, the raw column name in
    // the factors, and lower case with a space in the recommendation.
    EXPECT_EQ(source.period, u"Shadow Fax - Next 30 days"_s);
    // A source's forecast is its average of 400 × 30 days without the slope, and its interval uses
    // 0.3 in place of 0.5, about 1944.2 on either side.
    EXPECT_NEAR(source.predicted_amount, 12000.0, 1e-9);
    EXPECT_NEAR(source.confidence_interval.first, 12000.0 - sd * 30.0 * 0.3, 1e-9);
    EXPECT_EQ(source.factors, (QStringList{u"Historical shadow_fax performance"_s, u"Frequency patterns"_s}));
    EXPECT_EQ(source.recommendation, u"Focus on optimizing shadow fax earnings"_s);
}

TEST(IncomeForecast, NeedsSevenRowsAndMoreThanThreeDaysOfASource)
{
    std::vector<Row> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back({day(i), 100, 0, 1000, {{u"zomato"_s, 100}}});
    // Six rows are one too few even though zomato earned on each of them, so not even the overall
    // forecast is made.
    EXPECT_TRUE(AdvancedIncomeAnalytics().forecast_earning_potential(income_table(rows, {u"zomato"_s})).empty());

    // Seven rows; swiggy earns on three days only (30 % of the income): no forecast for it.
    rows.push_back({day(6), 100, 0, 1000, {{u"zomato"_s, 100}}});
    for (int i = 0; i < 3; ++i)
        rows[size_t(i)] = {day(i), 500, 0, 1000, {{u"zomato"_s, 100}, {u"swiggy"_s, 400}}};
    const auto forecasts =
        AdvancedIncomeAnalytics().forecast_earning_potential(income_table(rows, {u"zomato"_s, u"swiggy"_s}));
    // The overall forecast and zomato's, which has earnings on all seven days.
    ASSERT_EQ(forecasts.size(), 2u);
    EXPECT_EQ(forecasts[1].period, u"Zomato - Next 30 days"_s);
}

TEST(IncomeForecast, SingleDateHasNoSpreadAndZeroFirstDayNoGrowth)
{
    std::vector<Row> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back({day(0), 100});
    auto forecasts = AdvancedIncomeAnalytics().forecast_earning_potential(income_table(rows));
    ASSERT_EQ(forecasts.size(), 1u);
    // Rows of the same date are added up first: one day of 700 × 30 gives 21000. Taken as seven
    // days of 100 they would give 3000.
    EXPECT_DOUBLE_EQ(forecasts[0].predicted_amount, 700.0 * 30);
    // A single date has no sample deviation, and the interval must then shrink to the prediction
    // itself instead of becoming not a number.
    EXPECT_DOUBLE_EQ(forecasts[0].confidence_interval.first, forecasts[0].confidence_interval.second);
    rows.clear();
    for (int i = 0; i < 7; ++i)
        rows.push_back({day(i), i == 0 ? 0.0 : 100.0});
    forecasts = AdvancedIncomeAnalytics().forecast_earning_potential(income_table(rows));
    ASSERT_EQ(forecasts.size(), 1u);
    // Growth is measured against the first day, which is 0 here, so the division has to be avoided
    // and 0 reported.
    EXPECT_TRUE(std::isfinite(forecasts[0].growth_rate));
    EXPECT_EQ(forecasts[0].growth_rate, 0.0);
}

TEST(IncomeDiversification, ContributionConsistencyGrowthAndRisk)
{
    const QStringList sources{u"gp_links"_s, u"swiggy"_s, u"zomato"_s}; // columns out of the fixed order
    const auto t = income_table({{day(0), 200, 0, 1000, {{u"zomato"_s, 100}, {u"swiggy"_s, 100}}},
                                 {day(1), 100, 0, 1000, {{u"zomato"_s, 100}}},
                                 {day(2), 400, 0, 1000, {{u"zomato"_s, 300}, {u"swiggy"_s, 100}}},
                                 {day(3), 300, 0, 1000, {{u"zomato"_s, 300}}}},
                                sources);
    const auto m = AdvancedIncomeAnalytics().analyze_income_diversification(t);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].source_name, u"Zomato"_s);
    // Zomato brings 800 of the 1000 earned. It earned on four of four days, hence a consistency of
    // 100, and went from 100 a day to 300, hence a growth of 200 %.
    EXPECT_DOUBLE_EQ(m[0].contribution_percent, 80.0);
    EXPECT_DOUBLE_EQ(m[0].consistency_score, 100.0);
    EXPECT_DOUBLE_EQ(m[0].growth_rate, 200.0);
    EXPECT_EQ(m[0].risk_level, u"High"_s);
    EXPECT_EQ(m[0].recommendation, u"Over-dependence on zomato. Diversify income sources"_s);
    EXPECT_EQ(m[1].source_name, u"Swiggy"_s);
    // Swiggy earned on two of the four days, with the same pattern in both halves, so its
    // consistency is 50 and its growth 0.
    EXPECT_DOUBLE_EQ(m[1].consistency_score, 50.0);
    EXPECT_DOUBLE_EQ(m[1].growth_rate, 0.0);
    EXPECT_EQ(m[1].risk_level, u"Low"_s);
    // A source column without any income is still listed, last and with minimal risk.
    EXPECT_EQ(m[2].source_name, u"Gp Links"_s);
    EXPECT_EQ(m[2].risk_level, u"Minimal"_s);
    EXPECT_EQ(m[2].recommendation, u"Consider increasing gp_links contribution or focus on other sources"_s);
}

TEST(IncomeDiversification, EqualContributionsKeepTheFixedSourceOrder)
{
    // The columns stand in the opposite order to the expected result, so a tie broken by column
    // order would be noticed.
    const auto t = income_table({{day(0), 200, 0, 1000, {{u"zomato"_s, 100}, {u"swiggy"_s, 100}}}},
                                {u"swiggy"_s, u"zomato"_s});
    const auto m = AdvancedIncomeAnalytics().analyze_income_diversification(t);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].source_name, u"Zomato"_s);
    EXPECT_EQ(m[0].risk_level, u"Medium"_s); // exactly 50 is not above 50
    EXPECT_EQ(m[1].source_name, u"Swiggy"_s);
}

TEST(IncomeFlow, MonthlyWeeklyAndOverallFlows)
{
    // January and February have both income and expenses. March has expenses only, so it gets no
    // flow of its own, but its 300 counts in the overall one.
    const auto income = income_table({{u"2026-01-05"_s, 1000}, {u"2026-02-02"_s, 1000}});
    const auto expenses =
        expense_table({{u"2026-01-07"_s, 500}, {u"2026-02-08"_s, 1100}, {u"2026-03-01"_s, 300}});
    const auto flows = AdvancedIncomeAnalytics().analyze_income_expense_flow(income, expenses);
    ASSERT_EQ(flows.size(), 5u);
    EXPECT_EQ(flows[0].period, u"Month 2026-01"_s);
    EXPECT_EQ(flows[0].trend, u"Positive"_s);
    EXPECT_EQ(flows[0].recommendation, u"Excellent surplus! Consider investing or saving more"_s);
    EXPECT_EQ(flows[1].period, u"Month 2026-02"_s);
    // 1000 - 1100 is a loss, yet the ratio 1000 / 1100 = 0.909 still counts as balanced.
    EXPECT_DOUBLE_EQ(flows[1].net_flow, -100.0);
    EXPECT_EQ(flows[1].trend, u"Balanced"_s);
    EXPECT_EQ(flows[1].recommendation, u"Maintain current balance and monitor trends"_s);
    // Weeks run from Monday to Sunday: 5 and 7 January share one, and so do 2 and 8 February, its
    // first and last day.
    EXPECT_EQ(flows[2].period, u"Week 2026-01-05/2026-01-11"_s);
    EXPECT_EQ(flows[3].period, u"Week 2026-02-02/2026-02-08"_s);
    EXPECT_EQ(flows[3].trend, u"Balanced"_s); // 0.909 > 0.9
    EXPECT_EQ(flows[4].period, u"Overall"_s);
    EXPECT_EQ(flows[4].trend, u"Positive"_s); // 2000 / 1900
    EXPECT_EQ(flows[4].recommendation, u"Good financial balance. Build emergency fund"_s);
}

TEST(IncomeFlow, NoCommonPeriodGivesOnlyOverallAndNineMonthsKeepTheLastSix)
{
    AdvancedIncomeAnalytics engine;
    auto flows = engine.analyze_income_expense_flow(income_table({{u"2026-01-05"_s, 100}}),
                                                    expense_table({{u"2026-05-05"_s, 1000}}));
    ASSERT_EQ(flows.size(), 1u);
    // The overall flow needs no common period: 100 earned against 1000 spent is a ratio of 0.1.
    EXPECT_EQ(flows[0].trend, u"Critical"_s);

    std::vector<Row> rows;
    std::vector<std::pair<QString, double>> spent;
    for (int m = 1; m <= 9; ++m) {
        // Income on the 3rd and expenses on the 20th share each month but no week, so the monthly
        // flows are followed by the overall one alone.
        rows.push_back({QDate(2025, m, 3).toString(Qt::ISODate), 100});
        spent.push_back({QDate(2025, m, 20).toString(Qt::ISODate), 100});
    }
    flows = engine.analyze_income_expense_flow(income_table(rows), expense_table(spent));
    ASSERT_GE(flows.size(), 6u);
    EXPECT_EQ(flows[0].period, u"Month 2025-04"_s);
    EXPECT_EQ(flows[5].period, u"Month 2025-09"_s);
    // Without an expense table there is nothing to compare, so not even the overall flow appears.
    EXPECT_TRUE(engine.get_comprehensive_analysis(income_table(rows)).income_expense_flows.empty());
}

TEST(IncomeStatistics, KnownFiguresInReportOrder)
{
    const auto t = income_table({{u"2026-02-10"_s, 100, 100, 100, {{u"zomato"_s, 100}}},
                                 {u"2026-03-02"_s, 300, 150, 200, {{u"zomato"_s, 150}}},
                                 {u"2026-03-03"_s, 200, 50, 400}},
                                {u"zomato"_s});
    // With 14 March as the current date, the two March rows are the current month and the February
    // row the previous one.
    const Statistics s = IncomeAnalyticsUtils::calculate_comprehensive_stats(t, QDate(2026, 3, 14));
    // Only weekdays that have a record get figures: 2 March is a Monday, 10 February and 3 March
    // are Tuesdays.
    EXPECT_EQ(keys(s), (QStringList{u"total_income"_s, u"average_daily"_s, u"median_daily"_s, u"std_deviation"_s,
                                   u"min_daily"_s, u"max_daily"_s, u"average_goal"_s, u"total_goals"_s,
                                   u"goals_met"_s, u"goal_achievement_rate"_s, u"current_month_income"_s,
                                   u"current_month_days"_s, u"previous_month_income"_s,
                                   u"month_over_month_growth"_s, u"coefficient_of_variation"_s,
                                   u"current_streak"_s, u"longest_streak"_s, u"zomato_total"_s,
                                   u"zomato_average"_s, u"zomato_percentage"_s, u"monday_average"_s,
                                   u"monday_total"_s, u"tuesday_average"_s, u"tuesday_total"_s}));
    EXPECT_DOUBLE_EQ(stat(s, "std_deviation"), 100.0);
    EXPECT_DOUBLE_EQ(stat(s, "median_daily"), 200.0);
    // A goal is met at a progress of 100 or more: 100 and 150 count, 50 does not.
    EXPECT_DOUBLE_EQ(stat(s, "goals_met"), 2.0);
    EXPECT_DOUBLE_EQ(stat(s, "current_month_income"), 500.0);
    // March has 300 + 200 = 500 against February's 100, a growth of 400 %.
    EXPECT_DOUBLE_EQ(stat(s, "month_over_month_growth"), 400.0);
    // The deviation of 100 over the mean of 200.
    EXPECT_DOUBLE_EQ(stat(s, "coefficient_of_variation"), 50.0);
    // The latest record missed its goal, so the current streak is 0 whatever came before.
    EXPECT_DOUBLE_EQ(stat(s, "current_streak"), 0.0);
    EXPECT_DOUBLE_EQ(stat(s, "longest_streak"), 1.0); // 10 February and 2 March are not days in a row
    EXPECT_DOUBLE_EQ(stat(s, "zomato_percentage"), 250.0 / 600.0 * 100.0);
    EXPECT_DOUBLE_EQ(stat(s, "tuesday_total"), 300.0);

    // In January the previous month is December of the year before.
    const Statistics jan = IncomeAnalyticsUtils::calculate_comprehensive_stats(
        income_table({{u"2025-12-31"_s, 200}, {u"2026-01-02"_s, 300}}), QDate(2026, 1, 15));
    EXPECT_DOUBLE_EQ(stat(jan, "previous_month_income"), 200.0);
    EXPECT_DOUBLE_EQ(stat(jan, "month_over_month_growth"), 50.0);
}

TEST(IncomeTrends, PeriodsAndTheirTrend)
{
    const auto t = income_table({{u"2026-01-05"_s, 60},
                                 {u"2026-01-11"_s, 40},
                                 {u"2026-01-12"_s, 100},
                                 {u"2026-01-21"_s, 50}});
    // Weekly is the default period. The first two rows, a Monday and a Sunday, fall into one week
    // with a sum of 100.
    const Table weekly = IncomeAnalyticsUtils::get_income_trends(t);
    EXPECT_EQ(weekly.columns(), (QStringList{u"date"_s, u"earned_sum"_s, u"earned_mean"_s, u"earned_count"_s,
                                            u"goal_inc_sum"_s, u"goal_inc_mean"_s, u"progress_mean"_s, u"trend"_s}));
    ASSERT_EQ(weekly.row_count(), 3);
    EXPECT_EQ(weekly.cell(0, u"date"_s).text_value(), u"2026-01-05/2026-01-11"_s);
    EXPECT_EQ(weekly.cell(0, u"earned_count"_s).int_value(), 2);
    QStringList trends;
    for (qsizetype r = 0; r < weekly.row_count(); ++r)
        trends << weekly.cell(r, u"trend"_s).text_value();
    // The weekly sums are 100, 100 and 50. The first week has none before it and counts as stable,
    // the second is unchanged, the third falls.
    EXPECT_EQ(trends, (QStringList{u"stable"_s, u"stable"_s, u"down"_s}));
    EXPECT_EQ(IncomeAnalyticsUtils::get_income_trends(t, u"monthly"_s).cell(0, u"date"_s).text_value(), u"2026-01"_s);
    // Caught by hand so that the message can be checked as well as the type.
    try {
        IncomeAnalyticsUtils::get_income_trends(t, u"yearly"_s);
        FAIL() << "yearly accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Period must be 'daily', 'weekly', or 'monthly'");
    }
}

// A streak is of days in a row: 25 December without a record splits it.
TEST(IncomeStatistics, StreaksCountDaysInARow)
{
    const auto t = income_table({{u"2026-12-22"_s, 100, 100, 100},
                                 {u"2026-12-23"_s, 100, 100, 100},
                                 {u"2026-12-24"_s, 100, 100, 100},
                                 {u"2026-12-26"_s, 100, 100, 100},
                                 {u"2026-12-27"_s, 100, 100, 100},
                                 {u"2026-12-27"_s, 100, 100, 100}});
    // The current streak is 26 and 27 December; the two records of the 27th count as one day and
    // do not break it. The longest is 22 to 24 December.
    EXPECT_EQ(IncomeAnalyticsUtils::calculate_goal_streak(t), 2);
    EXPECT_EQ(IncomeAnalyticsUtils::calculate_longest_streak(t), 3);
}

TEST(IncomeInsights, RulesInOrderWithTheirBoundaries)
{
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i) // a 60 / 25 / 15 split, every goal met
        rows.push_back({day(i), 100, 100, 100, {{u"zomato"_s, 60}, {u"swiggy"_s, 25}, {u"gp_links"_s, 15}}});
    const auto report = IncomeAnalyticsUtils::generate_insights_report(
        income_table(rows, {u"zomato"_s, u"swiggy"_s, u"gp_links"_s}), QDate(2026, 3, 14));
    // The whole list is compared, so an additional insight or another order fails too. Equal days
    // give a deviation of 0, which is the very consistent case.
    EXPECT_EQ(report.insights,
              (QStringList{u"🎯 Excellent goal achievement! You're meeting your targets consistently."_s,
                           u"✅ Your income is very consistent with low variability."_s,
                           u"📊 Zomato is your primary income source (60.0%)."_s,
                           u"🌱 Swiggy shows potential for growth (25.0% of income)."_s,
                           u"🔥 Amazing streak! 10 consecutive days of goal achievement."_s}));
    EXPECT_TRUE(report.recommendations.isEmpty());

    // One row: no standard deviation, so the income counts as highly variable.
    const auto one = IncomeAnalyticsUtils::generate_insights_report(income_table({{day(0), 100, 0}}), QDate(2026, 3, 14));
    EXPECT_TRUE(one.insights.contains(u"📈 Your income is highly variable. Consider diversifying income sources."_s));
    // The only row has a progress of 0, so no goal is met and the advice on goals comes before the
    // advice on stable income.
    EXPECT_EQ(one.recommendations,
              (QStringList{u"Review and adjust your daily income goals to be more realistic."_s,
                           u"Focus on building more stable, recurring income streams."_s}));
    // An empty table gives no statistics at all, not a list of zeros.
    EXPECT_TRUE(IncomeAnalyticsUtils::generate_insights_report(Table(), QDate(2026, 3, 14)).statistics.empty());
}

TEST(IncomeSummaryStats, BestRowCurrentMonthAndMissingProgress)
{
    Table t = income_table({{u"2026-03-01"_s, 300, 100}, {u"2026-03-01"_s, 200, 0}, {u"2025-03-05"_s, 1000, 0}});
    // An empty progress cell counts as a goal not met but stays in the total: one of three rows
    // gives 33.3 %.
    t.set_cell(1, t.column_index(u"progress"_s), Cell());
    const SummaryStats s = IncomeDataProcessor::calculate_summary_stats(t, QDate(2026, 3, 14));
    EXPECT_DOUBLE_EQ(s.total_income, 1500.0);
    EXPECT_DOUBLE_EQ(s.average_daily, 500.0);
    // The best single row, and rows of one date are not added up: the average is likewise 1500
    // over three rows, not over two dates.
    EXPECT_DOUBLE_EQ(s.best_day, 1000.0);
    EXPECT_DOUBLE_EQ(s.current_month, 500.0); // March of last year left out
    EXPECT_NEAR(s.goal_achievement_rate, 100.0 / 3.0, 1e-9);
    const SummaryStats none = IncomeDataProcessor::calculate_summary_stats(Table(), QDate(2026, 3, 14));
    EXPECT_EQ(none.best_day, 0.0);
}

namespace {

// An .xlsx file is a zip archive, and unzip -p prints one member of it to standard output. If the
// tool is missing or fails, the text is empty and the checks for expected content fail.
QString unzip_text(const QString& path, const QString& member)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, path, member});
    unzip.waitForFinished(10000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

TEST(IncomeExport, WorkbookSheetsStatisticsRowAndCsv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(report_file_name(u"20260314_091502"_s));
    EXPECT_TRUE(path.endsWith(u"income_analytics_report_20260314_091502.xlsx"_s));
    const auto t = income_table({{u"2026-03-02"_s, 300, 150, 200, {{u"zomato"_s, 300}}}}, {u"zomato"_s});
    ExportChoices choices;
    // Leaving a sheet out must not leave a gap: Statistics is still the second sheet file, which
    // the cell checks below rely on.
    choices.trends = false;
    const auto outcome = write_excel_report(t, path, choices, QDate(2026, 3, 14));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    const QString book = unzip_text(path, u"xl/workbook.xml"_s);
    const qsizetype raw = book.indexOf(u"name=\"Raw Data\""_s);
    const qsizetype stats = book.indexOf(u"name=\"Statistics\""_s);
    const qsizetype insights = book.indexOf(u"name=\"Insights\""_s);
    // indexOf() gives -1 for a missing sheet. With raw at 0 or more and each later position
    // greater, all three sheets are present and in this order.
    EXPECT_TRUE(raw >= 0 && stats > raw && insights > stats) << book.toStdString();
    EXPECT_FALSE(book.contains(u"Trends"_s));
    // One row: the standard deviation (fourth column, D) is not a number and stays an empty cell.
    const QString sheet = unzip_text(path, u"xl/worksheets/sheet2.xml"_s);
    // Row 1 holds the headings and row 2 the values. Finding the neighbours C2 and E2 shows that
    // the row was written and only D2 was left out.
    EXPECT_TRUE(sheet.contains(u"r=\"C2\""_s));
    EXPECT_FALSE(sheet.contains(u"r=\"D2\""_s));
    EXPECT_TRUE(sheet.contains(u"r=\"E2\""_s));
    // Raw dates are spreadsheet dates, not texts.
    EXPECT_TRUE(unzip_text(path, u"xl/worksheets/sheet1.xml"_s).contains(u"<c r=\"A2\" s="_s));

    Table hostile = t;
    hostile.add_column(u"notes"_s);
    // A spreadsheet would run a text that starts with an equals sign as a formula, so the CSV
    // writer puts an apostrophe before it, as checked below.
    hostile.set_cell(0, hostile.column_index(u"notes"_s), Cell(u"=HYPERLINK(\"x\")"_s));
    const QString csv = dir.filePath(csv_file_name(u"20260314_091502"_s));
    ASSERT_TRUE(write_csv_data(hostile, csv).ok);
    QFile in(csv);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_TRUE(bytes.startsWith("date,earned,goal_inc,progress,zomato,notes"));
    EXPECT_TRUE(bytes.contains("'=HYPERLINK"));
    // A folder that does not exist is reported through ok.
    EXPECT_FALSE(write_csv_data(t, dir.filePath(u"no/such/dir/x.csv"_s)).ok);
}

/*
 * Turns tables of income and expense records into figures, advice and files. Rows are read through
 * cell_date and cell_number, which settle what an unreadable cell means, and are then grouped by
 * day, week, month, weekday or source column. The analysis methods compare income with spending,
 * rank sources and project earnings. The utilities produce named statistics, trend tables and
 * insight lines, the last by reading the statistics back by key. The export functions at the end
 * gather these results into workbook sheets or write the table as CSV. No results are kept between
 * calls.
 */
#include "modules/income/analytics/income_analytics.h"

#include "core/base/date_parse.h"
#include "core/base/logging.h"
#include "core/base/number_format.h"
#include "kit/common/table_export.h"
#include "modules/income/models/income_summaries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kestrova::income::analytics {

namespace {

Q_LOGGING_CATEGORY(lcIncomeAnalytics, "src.modules.income.analytics.income_analytics.AdvancedIncomeAnalytics")

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows with a readable date, with their date, in the order held.
struct DatedRow {
    qsizetype row;
    QDate date;
};

// Rows without a readable date are left out, and a table without a date column gives an empty
// list, so a grouping by time may cover fewer rows than the table holds.
std::vector<DatedRow> dated_rows(const Table& table)
{
    std::vector<DatedRow> out;
    const int date_col = table.column_index(u"date"_s);
    if (date_col < 0)
        return out;
    out.reserve(size_t(table.row_count()));
    for (qsizetype row = 0; row < table.row_count(); ++row)
        if (const auto day = cell_date(table, row, date_col))
            out.push_back({row, *day});
    return out;
}

// The sort is stable: rows of the same day keep their order in the table, which decides the first
// and last values that the source forecast compares.
std::vector<DatedRow> sorted_by_date(std::vector<DatedRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const DatedRow& a, const DatedRow& b) { return a.date < b.date; });
    return rows;
}

double column_sum(const Table& table, int column)
{
    double sum = 0;
    for (qsizetype row = 0; row < table.row_count(); ++row)
        sum += cell_number(table, row, column);
    return sum;
}

// One value per row, in row order and with nothing skipped, so the result can be indexed by table
// row, as calculate_comprehensive_stats does with DatedRow::row.
std::vector<double> column_values(const Table& table, int column)
{
    std::vector<double> values;
    values.reserve(size_t(table.row_count()));
    for (qsizetype row = 0; row < table.row_count(); ++row)
        values.push_back(cell_number(table, row, column));
    return values;
}

// Year first and month padded to two digits, so the order of the text in a std::map is also the
// order in time.
QString month_key(const QDate& day)
{
    return day.toString(u"yyyy-MM"_s);
}

// Sum of `value` per period key of `date`, keys ascending.
template <typename Key>
std::map<Key, double> sums_by(const Table& table, const QString& value, Key (*key_of)(const QDate&))
{
    // A missing value column still creates a key for each period that has dated rows, with a sum
    // of 0, so the period can be matched against the other table.
    std::map<Key, double> sums;
    const int value_col = table.column_index(value);
    for (const DatedRow& each : dated_rows(table))
        sums[key_of(each.date)] += value_col < 0 ? 0.0 : cell_number(table, each.row, value_col);
    return sums;
}

QString month_of(const QDate& day)
{
    return month_key(day);
}

// Serves as a key function for sums_by: a week is known by its Monday, so a week that spans a new
// year is not split.
QDate monday_of(const QDate& day)
{
    return week_monday(day);
}

// Spending of zero gives infinity instead of a division by zero, and infinity passes each of the
// greater-than tests on the ratio.
double ratio_of(double income, double expenses)
{
    return expenses > 0 ? income / expenses : std::numeric_limits<double>::infinity();
}

QString one_decimal(double value)
{
    return format_fixed(value, 1);
}

// Progress is a percentage, so 100 is a met goal and 99.9 is not. A missing column or a cell
// without a number counts as not met.
bool has_progress_met(const Table& table, qsizetype row, int progress_col)
{
    if (progress_col < 0)
        return false;
    const auto value = table.cell(row, progress_col).to_double();
    return value && *value >= 100.0;
}

} // namespace

// These are the column names looked up in the table and also the prefixes of keys such as
// zomato_total. Their order is the order of the source statistics and settles ties, since the
// ranking sort is stable and the search for the top share keeps the first.
const QStringList& income_sources()
{
    static const QStringList sources{u"zomato"_s,  u"swiggy"_s,   u"shadow_fax"_s, u"pc_repair"_s,     u"settings"_s,
                                     u"youtube"_s, u"gp_links"_s, u"id_sales"_s,   u"other_sources"_s, u"extra_work"_s};
    return sources;
}

// shadow_fax becomes Shadow Fax and pc_repair becomes Pc Repair; doubled or trailing underscores
// add no empty words.
QString source_display_name(const QString& column)
{
    QStringList words = column.split(u'_', Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

std::optional<QDate> cell_date(const Table& table, qsizetype row, int column)
{
    // Read in place: no QDateTime or QString is built for the usual date-time column.
    const CellView view = table.view(row, column);
    if (view.kind() == CellKind::DateTime) {
        const QDate day = view.date();
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    // Text is parsed as a stored date-time and the time of day dropped. Other kinds of cell,
    // numbers included, give no date.
    if (view.kind() == CellKind::Text)
        if (const auto when = parse_store_datetime(view.text().toString()))
            return when->date();
    return std::nullopt;
}

// Anything that is not a finite number becomes 0, so one bad cell can't turn a whole sum into NaN.
// Text goes through the Cell conversion, other kinds are read from the view directly.
double cell_number(const Table& table, qsizetype row, int column)
{
    const CellView view = table.view(row, column);
    const auto value = view.kind() == CellKind::Text ? table.cell(row, column).to_double() : view.to_double();
    return value && std::isfinite(*value) ? *value : 0.0;
}

double mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Divides by n - 1, the sample form: 1, 2 and 3 have mean 2 and squares summing to 2, and 2 / 2
// gives a deviation of 1. Fewer than two values have no spread to measure and give NaN, which
// callers have to expect.
double sample_std(const std::vector<double>& values)
{
    if (values.size() < 2)
        return kNaN;
    const double m = mean(values);
    double squares = 0;
    for (double v : values)
        squares += (v - m) * (v - m);
    return std::sqrt(squares / double(values.size() - 1));
}

// Fits a straight line through the values with their positions 0, 1, 2 as x, and returns the
// change per step. For 10, 20, 30 the means are 1 and 20, num is 10 + 0 + 10 = 20, den is 1 + 0 +
// 1 = 2, and the slope is 10. Fewer than two points give 0.
double least_squares_slope(const std::vector<double>& y)
{
    const size_t n = y.size();
    if (n < 2)
        return 0.0;
    const double x_mean = double(n - 1) / 2.0;
    const double y_mean = mean(y);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        num += (double(i) - x_mean) * (y[i] - y_mean);
        den += (double(i) - x_mean) * (double(i) - x_mean);
    }
    return den > 0 ? num / den : 0.0;
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday moves by 1 - 3 = -2 days, a Monday
// by 0 and a Sunday by -6.
QDate week_monday(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

QString week_label(const QDate& day)
{
    const QDate monday = week_monday(day);
    return monday.toString(Qt::ISODate) + u'/' + monday.addDays(6).toString(Qt::ISODate);
}

// ---- flows ----

std::vector<IncomeFlowAnalysis> AdvancedIncomeAnalytics::analyze_income_expense_flow(const Table& income,
                                                                                     const Table& expenses) const
{
    // Holds months first, then weeks, each oldest to newest, and one overall entry last; it stays
    // empty if either table has no rows. Months and weeks have separate try blocks, so a failure
    // in one is logged and the other and the overall entry still follow.
    std::vector<IncomeFlowAnalysis> flows;
    if (!income.has_rows() || !expenses.has_rows())
        return flows;
    try {
        const auto income_by_month = sums_by<QString>(income, u"earned"_s, &month_of);
        const auto spent_by_month = sums_by<QString>(expenses, u"amount"_s, &month_of);
        // A month enters only when both tables have dated rows in it, so a month recorded on one
        // side alone is left out rather than compared with zero.
        std::vector<std::pair<QString, std::pair<double, double>>> common;
        for (const auto& [month, earned] : income_by_month)
            if (const auto spent = spent_by_month.find(month); spent != spent_by_month.end())
                common.push_back({month, {earned, spent->second}});
        // Keeps the last six: with 8 common months first is 2, so indexes 2 to 7 are used. They
        // need not be neighbours in the calendar, as months missing on one side were dropped.
        const size_t first = common.size() > 6 ? common.size() - 6 : 0;
        for (size_t i = first; i < common.size(); ++i) {
            const auto& [month, amounts] = common[i];
            IncomeFlowAnalysis flow;
            flow.period = u"Month "_s + month;
            flow.total_income = amounts.first;
            flow.total_expenses = amounts.second;
            flow.net_flow = amounts.first - amounts.second;
            // Income of 1300 against expenses of 1000 gives net 300 and ratio 1.3: above 1.2, so
            // the trend is Positive, but not above 1.5, so the advice is to maintain.
            flow.flow_ratio = ratio_of(amounts.first, amounts.second);
            flow.trend = flow.flow_ratio > 1.2 ? u"Positive"_s : flow.flow_ratio > 0.8 ? u"Balanced"_s : u"Negative"_s;
            flow.recommendation = flow.flow_ratio < 0.8   ? u"Consider reducing expenses or increasing income sources"_s
                                  : flow.flow_ratio > 1.5 ? u"Excellent surplus! Consider investing or saving more"_s
                                                          : u"Maintain current balance and monitor trends"_s;
            flows.push_back(flow);
        }
    } catch (const std::exception& error) {
        qCCritical(lcIncomeAnalytics).noquote() << u"Monthly flow analysis failed: "_s + QString::fromUtf8(error.what());
    }
    try {
        const auto income_by_week = sums_by<QDate>(income, u"earned"_s, &monday_of);
        const auto spent_by_week = sums_by<QDate>(expenses, u"amount"_s, &monday_of);
        std::vector<std::pair<QDate, std::pair<double, double>>> common;
        for (const auto& [monday, earned] : income_by_week)
            if (const auto spent = spent_by_week.find(monday); spent != spent_by_week.end())
                common.push_back({monday, {earned, spent->second}});
        const size_t first = common.size() > 4 ? common.size() - 4 : 0;
        for (size_t i = first; i < common.size(); ++i) {
            const auto& [monday, amounts] = common[i];
            IncomeFlowAnalysis flow;
            flow.period = u"Week "_s + week_label(monday);
            flow.total_income = amounts.first;
            flow.total_expenses = amounts.second;
            flow.net_flow = amounts.first - amounts.second;
            flow.flow_ratio = ratio_of(amounts.first, amounts.second);
            // The balanced band is narrower than for months: a ratio of 1.15 is Positive for a
            // week and Balanced for a month.
            flow.trend = flow.flow_ratio > 1.1 ? u"Positive"_s : flow.flow_ratio > 0.9 ? u"Balanced"_s : u"Negative"_s;
            flow.recommendation = u"Weekly monitoring helps maintain financial discipline"_s;
            flows.push_back(flow);
        }
    } catch (const std::exception& error) {
        qCCritical(lcIncomeAnalytics).noquote() << u"Weekly flow analysis failed: "_s + QString::fromUtf8(error.what());
    }
    // These totals take in all rows, also those without a readable date, so they need not equal
    // the sum of the entries above.
    IncomeFlowAnalysis overall;
    overall.period = u"Overall"_s;
    const int earned_col = income.column_index(u"earned"_s);
    const int amount_col = expenses.column_index(u"amount"_s);
    overall.total_income = earned_col < 0 ? 0.0 : column_sum(income, earned_col);
    overall.total_expenses = amount_col < 0 ? 0.0 : column_sum(expenses, amount_col);
    overall.net_flow = overall.total_income - overall.total_expenses;
    overall.flow_ratio = ratio_of(overall.total_income, overall.total_expenses);
    const double r = overall.flow_ratio;
    // The limits are strict and tested from the top, so income equal to expenses, a ratio of 1.0,
    // is Cautionary and not Positive.
    if (r > 1.2) {
        overall.trend = u"Strong Positive"_s;
        overall.recommendation = u"Excellent financial health! Consider long-term investments"_s;
    } else if (r > 1.0) {
        overall.trend = u"Positive"_s;
        overall.recommendation = u"Good financial balance. Build emergency fund"_s;
    } else if (r > 0.8) {
        overall.trend = u"Cautionary"_s;
        overall.recommendation = u"Monitor expenses closely and look for income opportunities"_s;
    } else {
        overall.trend = u"Critical"_s;
        overall.recommendation = u"Immediate action needed: reduce expenses and increase income"_s;
    }
    flows.push_back(overall);
    return flows;
}

// ---- diversification ----

std::vector<DiversificationMetrics> AdvancedIncomeAnalytics::analyze_income_diversification(const Table& income) const
{
    std::vector<DiversificationMetrics> metrics;
    if (!income.has_rows())
        return metrics;
    const int earned_col = income.column_index(u"earned"_s);
    // Shares are taken of the earned column, not of the sum of the source columns, so they need
    // not add up to 100.
    const double total = earned_col < 0 ? 0.0 : column_sum(income, earned_col);
    const qsizetype n = income.row_count();
    for (const QString& source : income_sources()) {
        const int col = income.column_index(source);
        if (col < 0)
            continue;
        const std::vector<double> values = column_values(income, col);
        const double sum = std::accumulate(values.begin(), values.end(), 0.0);
        DiversificationMetrics m;
        m.source_name = source_display_name(source);
        m.contribution_percent = total > 0 ? sum / total * 100.0 : 0.0;
        // The share of all rows with an amount above zero: a source that paid on 15 of 20 rows
        // scores 75.
        m.consistency_score =
            double(std::count_if(values.begin(), values.end(), [](double v) { return v > 0; })) / double(n) * 100.0;
        if (n > 1) {
            // Splits the rows by position and compares the two means; with 5 rows the first half
            // has 2 and the second 3. Nothing is sorted here, so the figure is a growth over time
            // when the table is held in date order. Means of 100 and 120 give 20 percent.
            const auto half = values.begin() + n / 2;
            const double first = mean(std::vector<double>(values.begin(), half));
            const double second = mean(std::vector<double>(half, values.end()));
            m.growth_rate = first > 0 ? (second - first) / first * 100.0 : 0.0;
        }
        const double c = m.contribution_percent;
        // A share equal to a limit falls to the lower level: exactly 50 percent is Medium, exactly
        // 30 is Low.
        if (c > 50) {
            m.risk_level = u"High"_s;
            m.recommendation = u"Over-dependence on "_s + source + u". Diversify income sources"_s;
        } else if (c > 30) {
            m.risk_level = u"Medium"_s;
            m.recommendation = source + u" is a major contributor. Monitor performance closely"_s;
        } else if (c > 10) {
            m.risk_level = u"Low"_s;
            m.recommendation = source + u" provides good supplementary income"_s;
        } else {
            m.risk_level = u"Minimal"_s;
            m.recommendation = u"Consider increasing "_s + source + u" contribution or focus on other sources"_s;
        }
        metrics.push_back(m);
    }
    std::stable_sort(metrics.begin(), metrics.end(), [](const auto& a, const auto& b) {
        return a.contribution_percent > b.contribution_percent;
    });
    return metrics;
}

// ---- forecasts ----

std::vector<EarningForecast> AdvancedIncomeAnalytics::forecast_earning_potential(const Table& income,
                                                                                 int forecast_days) const
{
    std::vector<EarningForecast> forecasts;
    // Counts rows before any dates are read, so the number of distinct days may be smaller than
    // seven.
    if (income.row_count() < 7)
        return forecasts;
    const double F = forecast_days;
    const std::vector<DatedRow> rows = sorted_by_date(dated_rows(income));
    const int earned_col = income.column_index(u"earned"_s);
    try {
        // Rows are in date order, so rows of one day are neighbours and adding to the last entry
        // gives one total per day. Days without a record are not filled in, so a step in this list
        // is a recorded day and not necessarily a calendar day.
        std::vector<double> daily;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double earned = earned_col < 0 ? 0.0 : cell_number(income, rows[i].row, earned_col);
            if (i > 0 && rows[i].date == rows[i - 1].date)
                daily.back() += earned;
            else
                daily.push_back(earned);
        }
        if (!daily.empty()) {
            const size_t d = daily.size();
            const size_t window = std::min<size_t>(7, d);
            const double moving = mean(std::vector<double>(daily.end() - window, daily.end()));
            // The recent mean times the days ahead, plus the fitted daily change times the same
            // number. Seven days of 100 have mean 100 and slope 0, so 30 days give 3000; their
            // deviation is 0, so both ends of the interval are 3000 as well.
            const double prediction = moving * F + least_squares_slope(daily) * F;
            // A single day has no spread: its range is the prediction itself.
            const double sd = d > 1 ? sample_std(daily) : 0.0;
            EarningForecast f;
            f.period = u"Next "_s + QString::number(forecast_days) + u" days"_s;
            f.predicted_amount = prediction;
            f.confidence_interval = {prediction - sd * F * 0.5, prediction + sd * F * 0.5};
            // Growth from a first day of nothing has no base to measure from: shown as 0.
            f.growth_rate = d > 1 && daily.front() != 0 ? (daily.back() - daily.front()) / daily.front() * 100.0 : 0.0;
            f.factors = {u"Historical performance trends"_s, u"Seasonal variations"_s, u"Income source consistency"_s};
            // Growth compares the last daily total with the first: 100 at the start and 150 at the
            // end is 50 percent, which selects the first text.
            f.recommendation = f.growth_rate > 10  ? u"Strong growth trend. Consider scaling successful income sources"_s
                               : f.growth_rate > 0 ? u"Positive trend. Maintain current strategies"_s
                                                   : u"Declining trend. Review and optimize income sources"_s;
            forecasts.push_back(f);
        }
    } catch (const std::exception& error) {
        qCCritical(lcIncomeAnalytics).noquote() << u"Overall earning forecast failed: "_s + QString::fromUtf8(error.what());
    }
    try {
        // Sources above 10 percent of income with more than three paid rows get their own
        // forecast. A failure here keeps the overall forecast already in the list.
        const double total = earned_col < 0 ? 0.0 : column_sum(income, earned_col);
        for (const QString& source : income_sources()) {
            const int col = income.column_index(source);
            if (col < 0)
                continue;
            const double contribution = total > 0 ? column_sum(income, col) / total * 100.0 : 0.0;
            if (!(contribution > 10))
                continue;
            std::vector<double> values;
            // Only amounts above zero are kept, in date order, so the first value is never zero
            // when the growth below divides by it.
            for (const DatedRow& each : rows)
                if (const double v = cell_number(income, each.row, col); v > 0)
                    values.push_back(v);
            if (values.size() <= 3)
                continue;
            const double average = mean(values);
            // Scales the days ahead by how often the source paid: 10 paid rows out of 20 make 30
            // days into 15 expected paid days, and a mean of 200 then predicts 3000.
            const double days = F * double(values.size()) / double(income.row_count());
            const double prediction = average * days;
            const double sd = sample_std(values);
            EarningForecast f;
            f.period = source_display_name(source) + u" - Next "_s + QString::number(forecast_days) + u" days"_s;
            f.predicted_amount = prediction;
            f.confidence_interval = {prediction - sd * days * 0.3, prediction + sd * days * 0.3};
            f.growth_rate = (values.back() - values.front()) / values.front() * 100.0;
            f.factors = {u"Historical "_s + source + u" performance"_s, u"Frequency patterns"_s};
            f.recommendation = u"Focus on optimizing "_s + QString(source).replace(u'_', u' ') + u" earnings"_s;
            forecasts.push_back(f);
        }
    } catch (const std::exception& error) {
        qCCritical(lcIncomeAnalytics).noquote() << u"Source earning forecasts failed: "_s + QString::fromUtf8(error.what());
    }
    return forecasts;
}

ComprehensiveAnalysis AdvancedIncomeAnalytics::get_comprehensive_analysis(const Table& income,
                                                                          const Table* expenses) const
{
    // The steps fill the result one after another, so if one throws, the parts done before it are
    // still returned. Null or empty expenses leave out the flows alone.
    ComprehensiveAnalysis analysis;
    try {
        if (expenses && expenses->has_rows())
            analysis.income_expense_flows = analyze_income_expense_flow(income, *expenses);
        analysis.diversification_metrics = analyze_income_diversification(income);
        analysis.earning_forecasts = forecast_earning_potential(income);
    } catch (const std::exception& error) {
        qCCritical(lcIncomeAnalytics).noquote() << u"Income analysis failed: "_s + QString::fromUtf8(error.what());
    }
    return analysis;
}

// ---- statistics ----

std::optional<double> statistic(const Statistics& stats, const QString& key)
{
    // A key that was never added, such as a goal figure for a table without goal_inc, gives
    // nullopt, which callers can tell from a real 0.
    for (const Statistic& s : stats)
        if (s.key == key)
            return s.value;
    return std::nullopt;
}

namespace {

// Takes a copy, since sorting must not reorder the caller's values, which are matched to table
// rows. An even count averages the middle two: 1, 3, 5, 9 gives (3 + 5) / 2 = 4.
double median(std::vector<double> values)
{
    if (values.empty())
        return kNaN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool in_month(const QDate& day, int year, int month)
{
    return day.year() == year && day.month() == month;
}

const QStringList& weekday_names()
{
    static const QStringList names{u"monday"_s, u"tuesday"_s,  u"wednesday"_s, u"thursday"_s,
                                   u"friday"_s, u"saturday"_s, u"sunday"_s};
    return names;
}

} // namespace

namespace {

// Streaks are of days in a row: a day without a record ends one, and a day counts once.
income::DayStreaks progress_streaks(const Table& table)
{
    const int progress_col = table.column_index(u"progress"_s);
    if (!table.has_rows() || progress_col < 0)
        return {};
    // Several rows on one day are joined with or: rows at 60 and 100 percent make the day met. A
    // new key starts as false, and the map holds the days in date order.
    std::map<QDate, bool> met_by_day;
    for (const DatedRow& each : dated_rows(table))
        met_by_day[each.date] = met_by_day[each.date] || has_progress_met(table, each.row, progress_col);
    return day_streaks(met_by_day);
}

} // namespace

int IncomeAnalyticsUtils::calculate_goal_streak(const Table& table)
{
    return progress_streaks(table).current;
}

int IncomeAnalyticsUtils::calculate_longest_streak(const Table& table)
{
    return progress_streaks(table).longest;
}

// Adds figures in a fixed order, which becomes the column order of the statistics sheet.
// generate_insights_report looks them up by key, so a renamed key has to change in both places.
// Averages are per row. Without goal_inc there are no goal keys, and without a source's column no
// keys for it; a missing earned column counts as 0 in each row.
Statistics IncomeAnalyticsUtils::calculate_comprehensive_stats(const Table& table, const QDate& today)
{
    Statistics s;
    if (!table.has_rows())
        return s;
    const auto add = [&s](const QString& key, double value, bool count = false) { s.push_back({key, value, count}); };
    const int earned_col = table.column_index(u"earned"_s);
    const std::vector<double> earned = earned_col < 0 ? std::vector<double>(size_t(table.row_count()), 0.0)
                                                      : column_values(table, earned_col);
    const double n = double(earned.size());
    const double total = std::accumulate(earned.begin(), earned.end(), 0.0);
    // has_rows was tested above, so n is at least 1 and the minimum and maximum below have an
    // element to point to.
    const double average = total / n;
    const double sd = sample_std(earned);
    add(u"total_income"_s, total);
    add(u"average_daily"_s, average);
    add(u"median_daily"_s, median(earned));
    add(u"std_deviation"_s, sd);
    add(u"min_daily"_s, *std::min_element(earned.begin(), earned.end()));
    add(u"max_daily"_s, *std::max_element(earned.begin(), earned.end()));
    const int goal_col = table.column_index(u"goal_inc"_s);
    const int progress_col = table.column_index(u"progress"_s);
    if (goal_col >= 0) {
        const std::vector<double> goals = column_values(table, goal_col);
        add(u"average_goal"_s, mean(goals));
        add(u"total_goals"_s, std::accumulate(goals.begin(), goals.end(), 0.0));
        int met = 0;
        for (qsizetype row = 0; row < table.row_count(); ++row)
            met += has_progress_met(table, row, progress_col) ? 1 : 0;
        add(u"goals_met"_s, met, true);
        add(u"goal_achievement_rate"_s, met / n * 100.0);
    }
    // addMonths goes back into the previous year from January and shortens the day when needed, so
    // the last day of March gives the last of February. Only year and month are used.
    const QDate previous = today.addMonths(-1);
    double current_income = 0, previous_income = 0;
    int current_days = 0;
    std::vector<std::vector<double>> by_weekday(7);
    for (const DatedRow& each : dated_rows(table)) {
        // earned has one entry per table row, so the row index of a dated row finds its amount.
        // Undated rows count in the totals above but in no month or weekday.
        const double value = earned[size_t(each.row)];
        if (in_month(each.date, today.year(), today.month())) {
            current_income += value;
            ++current_days;
        } else if (in_month(each.date, previous.year(), previous.month())) {
            previous_income += value;
        }
        by_weekday[size_t(each.date.dayOfWeek() - 1)].push_back(value);
    }
    add(u"current_month_income"_s, current_income);
    add(u"current_month_days"_s, current_days, true);
    add(u"previous_month_income"_s, previous_income);
    // 1000 last month and 1200 this month give 20 percent; with nothing earned last month the
    // growth is reported as 0.
    add(u"month_over_month_growth"_s,
        previous_income > 0 ? (current_income - previous_income) / previous_income * 100.0 : 0.0);
    add(u"coefficient_of_variation"_s, average > 0 ? sd / average * 100.0 : 0.0);
    add(u"current_streak"_s, calculate_goal_streak(table), true);
    add(u"longest_streak"_s, calculate_longest_streak(table), true);
    for (const QString& source : income_sources()) {
        const int col = table.column_index(source);
        if (col < 0)
            continue;
        const double sum = column_sum(table, col);
        add(source + u"_total"_s, sum);
        add(source + u"_average"_s, sum / n);
        add(source + u"_percentage"_s, total > 0 ? sum / total * 100.0 : 0.0);
    }
    for (int day = 0; day < 7; ++day) {
        // A weekday with no rows adds no keys instead of an average of 0.
        if (by_weekday[size_t(day)].empty())
            continue;
        const auto& values = by_weekday[size_t(day)];
        add(weekday_names()[day] + u"_average"_s, mean(values));
        add(weekday_names()[day] + u"_total"_s, std::accumulate(values.begin(), values.end(), 0.0));
    }
    return s;
}

Table IncomeAnalyticsUtils::get_income_trends(const Table& table, const QString& period)
{
    if (period != u"daily"_s && period != u"weekly"_s && period != u"monthly"_s)
        throw std::invalid_argument("Period must be 'daily', 'weekly', or 'monthly'");
    // append_row below gives its cells in this column order, so the two have to be changed
    // together. An empty table returns the columns without rows.
    Table out(QStringList{u"date"_s});
    for (const QString& name : {u"earned_sum"_s, u"earned_mean"_s})
        out.add_column(name, ColumnKind::Float);
    out.add_column(u"earned_count"_s, ColumnKind::Int);
    for (const QString& name : {u"goal_inc_sum"_s, u"goal_inc_mean"_s, u"progress_mean"_s})
        out.add_column(name, ColumnKind::Float);
    out.add_column(u"trend"_s);
    if (!table.has_rows())
        return out;
    struct Bucket {
        std::vector<double> earned, goal, progress;
    };
    std::map<QDate, Bucket> buckets; // keyed by the period's first day
    const int earned_col = table.column_index(u"earned"_s);
    const int goal_col = table.column_index(u"goal_inc"_s);
    const int progress_col = table.column_index(u"progress"_s);
    for (const DatedRow& each : dated_rows(table)) {
        const QDate key = period == u"daily"_s    ? each.date
                          : period == u"weekly"_s ? week_monday(each.date)
                                                  : QDate(each.date.year(), each.date.month(), 1);
        Bucket& b = buckets[key];
        // Earnings get one entry per row, with 0 for an unreadable cell, so their mean divides by
        // all rows of the period. Goals and progress take just the cells with a number, so a blank
        // one doesn't pull their mean down.
        b.earned.push_back(earned_col < 0 ? 0.0 : cell_number(table, each.row, earned_col));
        if (goal_col >= 0)
            if (const auto v = table.cell(each.row, goal_col).to_double())
                b.goal.push_back(*v);
        if (progress_col >= 0)
            if (const auto v = table.cell(each.row, progress_col).to_double())
                b.progress.push_back(*v);
    }
    const auto rounded = [](const std::vector<double>& values, bool sum) -> Cell {
        // A period with no goal or progress values gets a blank cell, not 0.
        if (values.empty())
            return Cell();
        const double v = sum ? std::accumulate(values.begin(), values.end(), 0.0) : mean(values);
        return Cell(round_half_even(v, 2));
    };
    std::optional<double> last_sum;
    for (const auto& [start, b] : buckets) {
        const QString label = period == u"daily"_s    ? start.toString(Qt::ISODate)
                              : period == u"weekly"_s ? week_label(start)
                                                      : month_key(start);
        const double sum = round_half_even(std::accumulate(b.earned.begin(), b.earned.end(), 0.0), 2);
        // Compares the rounded sum with that of the bucket before it: sums of 100, 150, 150 and
        // 120 read stable, up, stable, down. The first has nothing to compare with, and periods
        // without rows are passed over.
        const QString trend = !last_sum || sum == *last_sum ? u"stable"_s : sum > *last_sum ? u"up"_s : u"down"_s;
        last_sum = sum;
        out.append_row({Cell(label), Cell(sum), rounded(b.earned, false), Cell(std::int64_t(b.earned.size())),
                        rounded(b.goal, true), rounded(b.goal, false), rounded(b.progress, false), Cell(trend)});
    }
    return out;
}

InsightsReport IncomeAnalyticsUtils::generate_insights_report(const Table& table, const QDate& today)
{
    InsightsReport report;
    if (!table.has_rows())
        return report;
    report.statistics = calculate_comprehensive_stats(table, today);
    const Statistics& s = report.statistics;
    const auto get = [&s](const QString& key) { return statistic(s, key).value_or(0.0); };

    const double rate = get(u"goal_achievement_rate"_s);
    if (rate >= 80) {
        report.insights << u"🎯 Excellent goal achievement! You're meeting your targets consistently."_s;
    } else if (rate >= 60) {
        report.insights << u"📈 Good progress on goals, but there's room for improvement."_s;
    } else {
        report.insights << u"⚠️ Goal achievement is below expectations. Consider reviewing your targets."_s;
        report.recommendations << u"Review and adjust your daily income goals to be more realistic."_s;
    }

    const double cv = statistic(s, u"coefficient_of_variation"_s).value_or(kNaN);
    if (cv < 20) {
        report.insights << u"✅ Your income is very consistent with low variability."_s;
    } else if (cv < 40) {
        report.insights << u"📊 Your income shows moderate variability."_s;
    } else {
        report.insights << u"📈 Your income is highly variable. Consider diversifying income sources."_s;
        report.recommendations << u"Focus on building more stable, recurring income streams."_s;
    }

    // From -10 up to and including 0 no line is added, so a small decline stays silent.
    const double g = get(u"month_over_month_growth"_s);
    if (g > 10) {
        report.insights << u"🚀 Excellent growth! Income increased by "_s + one_decimal(g) + u"% this month."_s;
    } else if (g > 0) {
        report.insights << u"📈 Positive growth of "_s + one_decimal(g) + u"% this month."_s;
    } else if (g < -10) {
        report.insights << u"📉 Significant decline of "_s + one_decimal(std::abs(g)) + u"% this month."_s;
        report.recommendations << u"Analyze factors causing income decline and develop recovery strategies."_s;
    }

    const double total = get(u"total_income"_s);
    // With 1000 earned, 650 from zomato is 65 percent and 200 from swiggy is 20: the first gives
    // the dependence warning and the advice to diversify, the second the line on potential.
    // Sources that earned nothing are left out.
    std::vector<std::pair<QString, double>> shares;
    if (total > 0)
        for (const QString& source : income_sources())
            if (const double t = get(source + u"_total"_s); t > 0)
                shares.push_back({source, t / total * 100.0});
    if (!shares.empty()) {
        auto top = shares.begin();
        for (auto it = shares.begin(); it != shares.end(); ++it)
            if (it->second > top->second)
                top = it;
        const QString top_name = source_display_name(top->first);
        if (top->second > 60) {
            report.insights << u"⚠️ Heavy dependence on "_s + top_name + u" ("_s + one_decimal(top->second)
                                   + u"% of income)."_s;
            report.recommendations << u"Diversify income sources to reduce dependency risk."_s;
        } else if (top->second > 40) {
            report.insights << u"📊 "_s + top_name + u" is your primary income source ("_s + one_decimal(top->second)
                                   + u"%)."_s;
        }
        for (const auto& [source, p] : shares)
            if (p > 15 && p < 30)
                report.insights << u"🌱 "_s + source_display_name(source) + u" shows potential for growth ("_s
                                       + one_decimal(p) + u"% of income)."_s;
    }

    const int current = int(get(u"current_streak"_s));
    const int longest = int(get(u"longest_streak"_s));
    if (current >= 7)
        report.insights << u"🔥 Amazing streak! "_s + QString::number(current)
                               + u" consecutive days of goal achievement."_s;
    else if (current >= 3)
        report.insights << u"💪 Good momentum with "_s + QString::number(current) + u" consecutive successful days."_s;
    // The best streak is mentioned just when it beats the current one, so a record run still under
    // way isn't told that it can be achieved again.
    if (longest > current && longest >= 7) {
        report.insights << u"🏆 Your best streak was "_s + QString::number(longest)
                               + u" days. You can achieve it again!"_s;
        report.recommendations << u"Analyze what made your longest streak successful and replicate those conditions."_s;
    }
    return report;
}

SummaryStats IncomeDataProcessor::calculate_summary_stats(const Table& table, const QDate& today)
{
    SummaryStats stats;
    if (!table.has_rows())
        return stats;
    const int earned_col = table.column_index(u"earned"_s);
    const int progress_col = table.column_index(u"progress"_s);
    const int date_col = table.column_index(u"date"_s);
    const qsizetype n = table.row_count();
    int met = 0;
    // Starts below any amount, so the first row sets it; a start of 0 would be wrong for a table
    // whose amounts are all negative.
    stats.best_day = -std::numeric_limits<double>::infinity();
    for (qsizetype row = 0; row < n; ++row) {
        const double earned = earned_col < 0 ? 0.0 : cell_number(table, row, earned_col);
        stats.total_income += earned;
        stats.best_day = std::max(stats.best_day, earned);
        met += has_progress_met(table, row, progress_col) ? 1 : 0;
        if (date_col >= 0)
            if (const auto day = cell_date(table, row, date_col); day && in_month(*day, today.year(), today.month()))
                stats.current_month += earned;
    }
    // Both figures are per row of the table, so two rows on one day count twice.
    stats.average_daily = stats.total_income / double(n);
    stats.goal_achievement_rate = double(met) / double(n) * 100.0;
    return stats;
}

// ---- export ----

QString report_file_name(const QString& stamp)
{
    return u"income_analytics_report_"_s + stamp + u".xlsx"_s;
}

QString csv_file_name(const QString& stamp)
{
    return u"income_data_"_s + stamp + u".csv"_s;
}

namespace {

// The records with `date` as date-time cells, so a spreadsheet sees dates.
Table with_dates(const Table& table)
{
    // Works on a copy, so the caller's table keeps its own column kind. A column that already
    // holds date-times isn't converted again.
    Table copy = table;
    const int date_col = copy.column_index(u"date"_s);
    if (date_col >= 0 && copy.column_kind(date_col) != ColumnKind::DateTime)
        copy.convert_column(date_col, ColumnKind::DateTime);
    return copy;
}

Table statistics_sheet(const Statistics& stats)
{
    // One column per statistic and a single row of values. A figure that is not finite, such as
    // the deviation of a single record, is written as a blank cell.
    Table sheet;
    std::vector<Cell> row;
    for (const Statistic& s : stats) {
        sheet.add_column(s.key, s.is_count ? ColumnKind::Int : ColumnKind::Float);
        if (s.is_count)
            row.push_back(Cell(std::int64_t(s.value)));
        else if (std::isfinite(s.value))
            row.push_back(Cell(s.value));
        else
            row.push_back(Cell());
    }
    if (!stats.empty())
        sheet.append_row(row);
    return sheet;
}

} // namespace

// Collects the sheets in order, raw data first and the rest as chosen, then writes them in one
// call. An exception on the way is returned as a failed outcome with its text, so the caller has
// one kind of error to handle.
ExportOutcome write_excel_report(const Table& table, const QString& path, const ExportChoices& choices,
                                 const QDate& today)
{
    try {
        std::vector<table_export::Sheet> sheets;
        sheets.push_back({u"Raw Data"_s, with_dates(table)});
        if (choices.statistics)
            sheets.push_back({u"Statistics"_s, statistics_sheet(IncomeAnalyticsUtils::calculate_comprehensive_stats(table, today))});
        if (choices.trends) {
            sheets.push_back({u"Weekly Trends"_s, IncomeAnalyticsUtils::get_income_trends(table, u"weekly"_s)});
            sheets.push_back({u"Monthly Trends"_s, IncomeAnalyticsUtils::get_income_trends(table, u"monthly"_s)});
        }
        if (choices.insights) {
            const InsightsReport report = IncomeAnalyticsUtils::generate_insights_report(table, today);
            // No sheet is added when there is nothing to say, as for an empty table.
            if (!report.insights.isEmpty() || !report.recommendations.isEmpty()) {
                Table lines(QStringList{u"Type"_s, u"Content"_s});
                for (const QString& text : report.insights)
                    lines.append_row({Cell(u"Insight"_s), Cell(text)});
                for (const QString& text : report.recommendations)
                    lines.append_row({Cell(u"Recommendation"_s), Cell(text)});
                sheets.push_back({u"Insights"_s, lines});
            }
        }
        const auto result = table_export::export_xlsx_sheets(sheets, path);
        return {result.ok, result.error};
    } catch (const std::exception& error) {
        return {false, QString::fromUtf8(error.what())};
    }
}

ExportOutcome write_csv_data(const Table& table, const QString& path)
{
    // The table is passed on as held; its dates are not converted as they are for the workbook.
    const auto result = table_export::export_csv(table, path);
    return {result.ok, result.error};
}

} // namespace kestrova::income::analytics

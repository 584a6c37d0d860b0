/*
 * Turns expense rows into spending patterns, budget comparisons and savings suggestions. Each
 * public method of AdvancedExpenseAnalytics reads the table through read_analytics_rows, or calls
 * another method that does, then hands the rows to the free helpers here; nothing is kept between
 * calls. Five detectors each append to a list of patterns, and the suggestions are built from
 * per-category figures plus two of those pattern types, recognised by their text. The
 * comparison_budget functions prepare the budget beforehand, spelled as the expense rows spell it,
 * because compare_with_budget looks categories up by exact name. Exceptions derived from
 * std::exception are logged in the public methods, which then return what they have or an empty
 * result.
 */
#include "modules/expenses/analytics/advanced_expense_analytics.h"

#include "core/base/number_format.h"
#include "modules/expenses/analytics/expense_rows_view.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>
#include <set>

Q_LOGGING_CATEGORY(lcAdvancedAnalytics, "src.modules.expenses.analytics.AdvancedExpenseAnalytics")

namespace kestrova::expenses {

using analytics::AnalyticsRows;
using analytics::mean_of;
using analytics::stddev_of;

namespace {

void log_failure(const char* what, const std::exception& error)
{
    qCCritical(lcAdvancedAnalytics).noquote() << QString::fromUtf8(what) + QString::fromUtf8(error.what());
}

// Categories in order of first appearance, each with its row numbers.
std::vector<std::pair<QString, std::vector<qsizetype>>> rows_by_category(const AnalyticsRows& rows)
{
    std::vector<std::pair<QString, std::vector<qsizetype>>> groups;
    // Maps a name to its position in `groups`, so the lookup is by name while `groups` itself
    // keeps the order of first appearance.
    std::map<QString, size_t> index;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        if (!rows.has_category[size_t(row)])
            continue;
        const QString& name = rows.categories[size_t(row)];
        // The size is taken before the push below, so a new name is given exactly the position its
        // group is about to occupy.
        auto [it, added] = index.try_emplace(name, groups.size());
        if (added)
            groups.push_back({name, {}});
        groups[it->second].second.push_back(row);
    }
    return groups;
}

// Within each category, amounts that round to the same value form a group, and a group counts as
// recurring when it has at least three rows with evenly spaced dates. One category can yield
// several patterns, one for each such amount.
void detect_recurring(const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    for (const auto& [category, members] : rows_by_category(rows)) {
        // Rounded amounts in order of first appearance with their dates.
        std::vector<std::pair<double, std::vector<QDate>>> amounts;
        for (qsizetype row : members) {
            if (!rows.amount_ok(row))
                continue;
            const double rounded = round_half_even(rows.amounts[size_t(row)], -1);
            auto it = std::find_if(amounts.begin(), amounts.end(), [&](const auto& a) { return a.first == rounded; });
            if (it == amounts.end()) {
                amounts.push_back({rounded, {}});
                it = amounts.end() - 1;
            }
            // The date is stored even when it is invalid, so the group's size counts undated rows
            // too; they are filtered out only for the intervals.
            it->second.push_back(rows.dates[size_t(row)]);
        }
        // Largest groups come first, which lets the loop below stop at the first one with fewer
        // than three rows. Being stable, the sort leaves equal groups in order of first
        // appearance.
        std::stable_sort(amounts.begin(), amounts.end(),
                         [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
        for (auto& [amount, dates] : amounts) {
            const qsizetype count = qsizetype(dates.size());
            if (count < 3)
                break;
            std::vector<QDate> valid;
            for (const QDate& d : dates)
                if (d.isValid())
                    valid.push_back(d);
            // Rows may come in any date order; without this sort the day differences could be
            // negative.
            std::sort(valid.begin(), valid.end());
            std::vector<double> intervals;
            for (size_t i = 1; i < valid.size(); ++i)
                intervals.push_back(double(valid[i - 1].daysTo(valid[i])));
            if (intervals.empty())
                continue;
            const double m = mean_of(intervals);
            const double s = stddev_of(intervals, 0);
            // The spread must stay below 30% of the mean interval. Gaps of 30 and 29 days average
            // 29.5, so the deviation has to be under 8.85. Payments all made on one day give a
            // mean of 0 and fail, since the comparison is strict, and a NaN fails as well.
            if (!(s < 0.3 * m))
                continue;
            SpendingPattern p;
            p.pattern_type = QStringLiteral("Recurring Expense");
            // Both texts go into a single arg call, which fills the places in one pass, so a
            // category name containing a percent mark and a digit is not replaced again.
            p.description = QStringLiteral("Regular %1 expense of ₹%2 every %3 days")
                                .arg(category, format_fixed(amount, 0), format_fixed(m, 0));
            p.frequency = double(count);
            p.amount_range = {amount * 0.9, amount * 1.1};
            p.categories = {category};
            // The group's share of all the category's rows, including those without a usable
            // amount: 6 matching rows out of 8 give 75.
            p.confidence = std::min(100.0, double(count) / double(members.size()) * 100);
            p.recommendation = QStringLiteral("Consider setting up automatic budget allocation for this recurring %1 expense").arg(category);
            out.push_back(std::move(p));
        }
    }
}

// Compares the average per weekend day with the average per weekday. The divisor is the number of
// distinct dates that have rows, so days without any expense do not lower either average.
void detect_weekend(const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    double weekend_sum = 0, weekday_sum = 0;
    std::set<QDate> weekend_days, weekday_days;
    QStringList categories;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        const QDate& d = rows.dates[size_t(row)];
        if (!d.isValid())
            continue;
        // A row without a usable amount adds nothing to the sum, yet its date still counts as a
        // day in the average.
        const double amount = rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
        // QDate numbers the days from Monday as 1, so 6 and 7 are Saturday and Sunday.
        if (d.dayOfWeek() >= 6) {
            weekend_sum += amount;
            weekend_days.insert(d);
            if (rows.has_category[size_t(row)] && !categories.contains(rows.categories[size_t(row)]))
                categories << rows.categories[size_t(row)];
        } else {
            weekday_sum += amount;
            weekday_days.insert(d);
        }
    }
    if (weekend_days.empty() || weekday_days.empty())
        return;
    const double weekend_avg = weekend_sum / double(weekend_days.size());
    const double weekday_avg = weekday_sum / double(weekday_days.size());
    // An average of 300 on weekends against 200 on weekdays passes, as 300 is above 260, and is
    // reported as 50% higher with a confidence of 50.
    if (!(weekend_avg > weekday_avg * 1.3))
        return;
    const double d = (weekend_avg - weekday_avg) / weekday_avg * 100;
    SpendingPattern p;
    p.pattern_type = QStringLiteral("Weekend Spending");
    p.description = QStringLiteral("Weekend spending is %1% higher than weekdays").arg(format_fixed(d, 0));
    p.frequency = double(weekend_days.size());
    p.amount_range = {weekend_avg * 0.8, weekend_avg * 1.2};
    p.categories = categories;
    p.confidence = std::min(100.0, d);
    p.recommendation = QStringLiteral("Consider setting a weekend spending budget to control discretionary expenses");
    out.push_back(std::move(p));
}

// Sums the amounts by date and marks a day as a spike when it rises above the mean plus two
// deviations of a trailing window. At least seven distinct dates are needed before anything is
// judged.
void detect_spikes(const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    std::map<QDate, double> daily;
    for (qsizetype row = 0; row < rows.rows; ++row)
        if (rows.dates[size_t(row)].isValid())
            daily[rows.dates[size_t(row)]] += rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
    if (daily.size() < 7)
        return;
    // The map iterates in date order, so the copy is a chronological series that can be indexed.
    // Dates without rows are absent, so the window counts recorded days and not calendar days.
    const std::vector<std::pair<QDate, double>> series(daily.begin(), daily.end());
    std::set<QDate> spike_days;
    std::vector<double> spike_sums;
    // Starting at the third day gives the first window three values. It then grows to seven: index
    // 8 covers 2 to 8.
    for (size_t i = 2; i < series.size(); ++i) {
        std::vector<double> window;
        for (size_t j = i >= 6 ? i - 6 : 0; j <= i; ++j)
            window.push_back(series[j].second);
        // The window includes the day being judged, so a high day also raises its own limit. Six
        // days of 100 followed by one of 800 have a mean of 200, and the 800 still exceeds the
        // limit.
        const double limit = mean_of(window) + 2 * stddev_of(window, 1);
        if (series[i].second > limit) {
            spike_days.insert(series[i].first);
            spike_sums.push_back(series[i].second);
        }
    }
    if (spike_sums.empty())
        return;
    QStringList categories;
    // A second pass over the rows, because the spike days are known only after the whole series
    // has been judged. Undated rows never match, as only valid dates enter the set.
    for (qsizetype row = 0; row < rows.rows; ++row)
        if (spike_days.count(rows.dates[size_t(row)]) && rows.has_category[size_t(row)]
            && !categories.contains(rows.categories[size_t(row)]))
            categories << rows.categories[size_t(row)];
    const auto [low, high] = std::minmax_element(spike_sums.begin(), spike_sums.end());
    SpendingPattern p;
    p.pattern_type = QStringLiteral("Spending Spikes");
    p.description = QStringLiteral("Detected %1 spending spikes averaging ₹%2")
                        .arg(spike_sums.size())
                        .arg(format_fixed(mean_of(spike_sums), 0));
    p.frequency = double(spike_sums.size());
    p.amount_range = {*low, *high};
    p.categories = categories;
    // Each spike adds 20, so five or more reach the cap of 100.
    p.confidence = std::min(100.0, 20.0 * double(spike_sums.size()));
    p.recommendation = QStringLiteral("Review spike days to identify triggers and plan for irregular large expenses");
    out.push_back(std::move(p));
}

// Figures over a category's usable amounts only. A NaN in `sd` means that no deviation could be
// given, and users of it must test for that before comparing or formatting.
struct CategoryFigures {
    double sum = 0;
    qsizetype count = 0;
    double mean = 0;
    double sd = kestrova::expenses::analytics::kNaN;
};

// Per category in name order; `total` receives the sum of every amount.
std::map<QString, CategoryFigures> category_figures(const AnalyticsRows& rows, double& total)
{
    std::map<QString, std::vector<double>> amounts;
    total = 0;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        // Added before the category check, so rows without a category count in the total and the
        // shares of the named categories can add up to less than 100%.
        if (rows.amount_ok(row))
            total += rows.amounts[size_t(row)];
        if (!rows.has_category[size_t(row)])
            continue;
        // The lookup creates the entry before the amount is tested, so a category with no usable
        // amount still appears, with a count and mean of 0.
        auto& list = amounts[rows.categories[size_t(row)]];
        if (rows.amount_ok(row))
            list.push_back(rows.amounts[size_t(row)]);
    }
    std::map<QString, CategoryFigures> out;
    for (const auto& [name, list] : amounts) {
        CategoryFigures f;
        for (double v : list)
            f.sum += v;
        f.count = qsizetype(list.size());
        f.mean = list.empty() ? 0.0 : f.sum / double(list.size());
        f.sd = stddev_of(list, 1);
        out.emplace(name, f);
    }
    return out;
}

// Judges each category on its share of the total and on its spread relative to its mean. The two
// tests are independent, so one category can produce both patterns.
void detect_category_patterns(const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    double total = 0;
    // The call runs once, before the first pass of the loop, so `total` is already filled when the
    // body uses it. The returned map lives until the loop ends.
    for (const auto& [category, f] : category_figures(rows, total)) {
        const double share = total != 0 ? f.sum / total * 100 : 0.0;
        // Used for the amount range alone: without a deviation the range shrinks to the mean on
        // both sides. The variability test below goes back to the raw value.
        const double sd = std::isnan(f.sd) ? 0.0 : f.sd;
        auto base = [&] {
            SpendingPattern p;
            p.frequency = double(f.count);
            p.amount_range = {f.mean - sd, f.mean + sd};
            p.categories = {category};
            return p;
        };
        if (share > 20) {
            SpendingPattern p = base();
            p.pattern_type = QStringLiteral("High-Impact Category");
            p.description = QStringLiteral("%1 represents %2% of total spending").arg(category, format_fixed(share, 1));
            p.confidence = share;
            p.recommendation = QStringLiteral("Focus on optimizing %1 expenses for maximum impact").arg(category);
            out.push_back(std::move(p));
        }
        // With a mean of 1000 and a deviation of 900 the limit is 800, so the category is reported
        // with a ratio of 0.9 and a confidence of 45. The cap of 100 is reached at a ratio of 2.
        if (!std::isnan(f.sd) && f.sd > 0.8 * f.mean) {
            const double cv = f.sd / f.mean;
            SpendingPattern p = base();
            p.pattern_type = QStringLiteral("Variable Spending");
            p.description = QStringLiteral("%1 has highly variable spending (CV: %2)").arg(category, format_fixed(cv, 1));
            p.confidence = std::min(100.0, cv * 50);
            p.recommendation = QStringLiteral("Consider budgeting strategies for %1 to reduce spending variability").arg(category);
            out.push_back(std::move(p));
        }
    }
}

// Compares the highest and the lowest month. Sums are kept by month number alone, so the same
// month of different years is added together.
void detect_seasonal(const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    std::map<int, double> months;
    QStringList categories;
    for (qsizetype row = 0; row < rows.rows; ++row) {
        // Collected before the date check, so the pattern also lists categories that occur only on
        // undated rows.
        if (rows.has_category[size_t(row)] && !categories.contains(rows.categories[size_t(row)]))
            categories << rows.categories[size_t(row)];
        if (rows.dates[size_t(row)].isValid())
            months[rows.dates[size_t(row)].month()] += rows.amount_ok(row) ? rows.amounts[size_t(row)] : 0.0;
    }
    if (months.size() < 3)
        return;
    // Both start at the first month and move only on a strictly larger or smaller sum, so among
    // equal months the earliest in the calendar is named.
    auto peak = months.begin(), low = months.begin();
    for (auto it = months.begin(); it != months.end(); ++it) {
        if (it->second > peak->second)
            peak = it;
        if (it->second < low->second)
            low = it;
    }
    // A peak of 3000 against a low of 1000 passes, being above 1500, and gets a confidence of 40.
    // The cap is reached when the peak is six times the low.
    if (!(peak->second > low->second * 1.5))
        return;
    SpendingPattern p;
    p.pattern_type = QStringLiteral("Seasonal Pattern");
    p.description = QStringLiteral("Peak spending in %1, lowest in %2")
                        .arg(analytics::month_name(peak->first), analytics::month_name(low->first));
    p.frequency = double(months.size());
    p.amount_range = {low->second, peak->second};
    p.categories = categories;
    p.confidence = std::min(100.0, (peak->second - low->second) / low->second * 20);
    p.recommendation = QStringLiteral("Plan for seasonal spending variations in your budget");
    out.push_back(std::move(p));
}

// Runs one detector so that its failure does not stop the others. The detector writes to a list of
// its own, and that list is appended even after an exception, so patterns completed before the
// failure are kept.
template <typename Detector>
void run_detector(const char* failure, Detector detector, const AnalyticsRows& rows, std::vector<SpendingPattern>& out)
{
    std::vector<SpendingPattern> found;
    try {
        detector(rows, found);
    } catch (const std::exception& error) {
        log_failure(failure, error);
    }
    for (auto& p : found)
        out.push_back(std::move(p));
}

// The order of the calls is the order of the patterns in the result; they are not sorted
// afterwards.
std::vector<SpendingPattern> patterns_of(const AnalyticsRows& rows)
{
    std::vector<SpendingPattern> out;
    if (rows.rows == 0)
        return out;
    run_detector("Error detecting recurring expenses: ", detect_recurring, rows, out);
    run_detector("Error analyzing weekend spending: ", detect_weekend, rows, out);
    run_detector("Error detecting spending spikes: ", detect_spikes, rows, out);
    run_detector("Error analyzing category patterns: ", detect_category_patterns, rows, out);
    run_detector("Error analyzing time patterns: ", detect_seasonal, rows, out);
    return out;
}

// Builds suggestions first from the category figures, then from the given patterns, and finally
// ranks them all together.
std::vector<OptimizationSuggestion> suggestions_of(const AnalyticsRows& rows, const std::vector<SpendingPattern>& patterns)
{
    std::vector<OptimizationSuggestion> out;
    if (rows.rows == 0)
        return out;
    double total = 0;
    for (const auto& [category, f] : category_figures(rows, total)) {
        const double share = total != 0 ? f.sum / total * 100 : 0.0;
        // The threshold is lower than the 20% of the matching pattern, so a category at 18% gets a
        // suggestion without having a pattern. The saving is a tenth of the category's sum.
        if (share > 15) {
            out.push_back({category, QStringLiteral("High-Impact Reduction"),
                           QStringLiteral("Reduce %1 spending by 10% for significant savings").arg(category),
                           f.sum * 0.1, QStringLiteral("Medium"), 1,
                           {QStringLiteral("Review all %1 expenses for unnecessary items").arg(category),
                            QStringLiteral("Compare prices and look for alternatives in %1").arg(category),
                            QStringLiteral("Set a monthly limit for %1 expenses").arg(category)}});
        }
        // Aimed at many small purchases: 20 of them averaging 200 give an estimated saving of 200,
        // which is 5% of the 4000 spent. A category can receive this as well as the suggestion
        // above.
        if (f.count > 10 && f.mean < 500) {
            out.push_back({category, QStringLiteral("Frequency Reduction"),
                           QStringLiteral("Reduce frequency of small %1 purchases").arg(category),
                           double(f.count) * f.mean * 0.05, QStringLiteral("Easy"), 2,
                           {QStringLiteral("Batch %1 purchases to reduce impulse buying").arg(category),
                            QStringLiteral("Set a weekly/monthly limit for %1").arg(category),
                            QStringLiteral("Use a shopping list for %1 items").arg(category)}});
        }
    }
    for (const SpendingPattern& p : patterns) {
        // Patterns are recognised by the exact text that detect_weekend and detect_spikes write.
        // Changing it there without changing it here silently drops the suggestion.
        if (p.pattern_type == QLatin1String("Weekend Spending")) {
            // The upper end of the range is already 1.2 times the weekend average, so an average
            // of 500 gives 600 and an estimate of 960.
            out.push_back({QStringLiteral("Entertainment/Dining"), QStringLiteral("Behavioral Change"),
                           QStringLiteral("Implement weekend spending controls"), p.amount_range.second * 0.2 * 8,
                           QStringLiteral("Medium"), 2,
                           {QStringLiteral("Set a weekend spending budget"),
                            QStringLiteral("Plan free or low-cost weekend activities"),
                            QStringLiteral("Use cash for weekend expenses to limit spending")}});
        } else if (p.pattern_type == QLatin1String("Spending Spikes")) {
            // Here the upper end of the range is the highest spike day, and the estimate is a
            // tenth of it.
            out.push_back({QStringLiteral("Emergency/Irregular"), QStringLiteral("Planning Improvement"),
                           QStringLiteral("Create emergency fund to handle spending spikes"), p.amount_range.second * 0.1,
                           QStringLiteral("Hard"), 1,
                           {QStringLiteral("Build an emergency fund for unexpected expenses"),
                            QStringLiteral("Plan for known irregular expenses (maintenance, etc.)"),
                            QStringLiteral("Review spike triggers and create prevention strategies")}});
        }
    }
    // A lower priority number comes first, and within one priority the larger saving. Equal
    // entries stay in the order they were built.
    std::stable_sort(out.begin(), out.end(), [](const OptimizationSuggestion& a, const OptimizationSuggestion& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.potential_savings > b.potential_savings;
    });
    return out;
}

} // namespace

// Since run_detector already handles a failing detector, the handler here mainly covers a failure
// while reading the rows, and then returns an empty list.
std::vector<SpendingPattern> AdvancedExpenseAnalytics::analyze_spending_patterns(const Table& data) const
{
    try {
        return patterns_of(analytics::read_analytics_rows(data));
    } catch (const std::exception& error) {
        log_failure("Error analyzing spending patterns: ", error);
        return {};
    }
}

namespace {

// A key for comparing names only; results carry the spelling found in the data, not this folded
// form.
QString name_key(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// The spent category a fixed budget name stands for, or the name itself.
QString spent_name_for(const QString& fixed, const QStringList& spent)
{
    const QString key = name_key(fixed);
    // All names are tried for equality before any prefix match, so "Food" picks a spent "food"
    // even when "Food & Dining" is listed earlier.
    for (const QString& name : spent)
        if (name_key(name) == key)
            return name;
    for (const QString& name : spent) {
        const QString other = name_key(name);
        // The size test must precede `at`, which needs a valid index. The character after the
        // prefix must not be a letter or digit, so "Food" does not match "Foodstuff".
        if (other.startsWith(key) && other.size() > key.size() && !other.at(key.size()).isLetterOrNumber())
            return name;
    }
    return fixed;
}

} // namespace

// Both passes share the set of covered names, and planned amounts go first, so a fixed amount can
// never replace one the user has planned.
Budget comparison_budget(const Budget& planned, const Budget& fixed, const QStringList& spent_categories)
{
    Budget out;
    QSet<QString> covered;
    for (const auto& [name, amount] : planned) {
        // Written as a negation so that a NaN amount is skipped along with zero and negative ones.
        if (!(amount > 0) || name.trimmed().isEmpty())
            continue;
        QString shown = name.trimmed();
        // Takes over the spelling of the expense rows, which the exact lookup in
        // compare_with_budget relies on. If several spent names differ only in case or outer
        // spaces, the last one is used.
        for (const QString& spent : spent_categories)
            if (name_key(spent) == name_key(name))
                shown = spent;
        if (covered.contains(name_key(shown)))
            continue; // one budget line per category: the first planned amount
        covered.insert(name_key(shown));
        out.emplace_back(shown, amount);
    }
    for (const auto& [name, amount] : fixed) {
        // Two fixed names can resolve to the same spent category; the check below then keeps the
        // first. Unlike planned amounts, fixed ones are not tested for being above zero.
        const QString shown = spent_name_for(name, spent_categories);
        if (covered.contains(name_key(shown)))
            continue;
        covered.insert(name_key(shown));
        out.emplace_back(shown, amount);
    }
    return out;
}

Budget comparison_budget(const Table& expenses, const Table& budget_categories, const Budget& fixed)
{
    QStringList spent;
    const int category = expenses.column_index(QStringLiteral("category"));
    if (category >= 0) {
        QSet<QString> seen;
        for (qsizetype row = 0; row < expenses.row_count(); ++row) {
            const Cell cell = expenses.cell(row, category);
            if (cell.is_missing())
                continue;
            const QString name = cell.to_display_text();
            // Names are compared untrimmed and with case, so differently spelled variants of a
            // category all remain in the list.
            if (!name.trimmed().isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                spent.append(name);
            }
        }
    }
    Budget planned;
    const int name = budget_categories.column_index(QStringLiteral("name"));
    const int amount = budget_categories.column_index(QStringLiteral("planned_amount"));
    // If either column is absent, the planned list stays empty and the budget consists of the
    // fixed amounts alone.
    if (name >= 0 && amount >= 0) {
        for (qsizetype row = 0; row < budget_categories.row_count(); ++row) {
            const Cell label = budget_categories.cell(row, name);
            const std::optional<double> value = budget_categories.cell(row, amount).to_double();
            if (!label.is_missing() && value)
                planned.emplace_back(label.to_display_text(), *value);
        }
    }
    return comparison_budget(planned, fixed, spent);
}

// Gives one result for each budget line, in budget order, with an actual amount of 0 where nothing
// was spent. Spending in categories that the budget does not list is not reported. After an
// exception the lines finished so far are returned.
std::vector<BudgetComparison> AdvancedExpenseAnalytics::compare_with_budget(const Table& data, const Budget& budget) const
{
    std::vector<BudgetComparison> out;
    try {
        const AnalyticsRows rows = analytics::read_analytics_rows(data);
        if (rows.rows == 0 || budget.empty())
            return out;
        std::map<QString, double> actual;
        for (qsizetype row = 0; row < rows.rows; ++row)
            if (rows.has_category[size_t(row)] && rows.amount_ok(row))
                actual[rows.categories[size_t(row)]] += rows.amounts[size_t(row)];
        for (const auto& [category, amount] : budget) {
            BudgetComparison c;
            c.category = category;
            c.budget_amount = amount;
            const auto it = actual.find(category);
            c.actual_amount = it != actual.end() ? it->second : 0.0;
            c.variance = c.actual_amount - amount;
            c.variance_percent = amount > 0 ? c.variance / amount * 100 : 0.0;
            // A budget of 1000 with 1100 spent has a variance of 100, or 10%, and is over budget.
            // Exactly 5% either way is still on track.
            c.status = c.variance_percent > 5    ? QStringLiteral("Over Budget")
                       : c.variance_percent < -5 ? QStringLiteral("Under Budget")
                                                 : QStringLiteral("On Track");
            c.trend = QStringLiteral("Stable");
            // The advice has wider limits below the budget than the status: at 10% under, the
            // status is "Under Budget" while the text still calls the performance good.
            if (c.variance_percent > 20)
                c.recommendation = QStringLiteral("Significantly over budget. Review %1 expenses and identify cost-cutting opportunities.").arg(category);
            else if (c.variance_percent > 5)
                c.recommendation = QStringLiteral("Slightly over budget. Monitor %1 spending closely.").arg(category);
            else if (c.variance_percent < -20)
                c.recommendation = QStringLiteral("Well under budget. Consider reallocating funds or increasing %1 budget.").arg(category);
            else
                c.recommendation = QStringLiteral("Budget performance is good for %1.").arg(category);
            out.push_back(std::move(c));
        }
    } catch (const std::exception& error) {
        log_failure("Error comparing with budget: ", error);
    }
    return out;
}

std::vector<OptimizationSuggestion> AdvancedExpenseAnalytics::generate_optimization_suggestions(
    const Table& data, const std::optional<std::vector<SpendingPattern>>& patterns) const
{
    try {
        const AnalyticsRows rows = analytics::read_analytics_rows(data);
        // An empty list passed by the caller is used as it is; the patterns are computed only when
        // none were passed at all.
        return suggestions_of(rows, patterns ? *patterns : patterns_of(rows));
    } catch (const std::exception& error) {
        log_failure("Error generating optimization suggestions: ", error);
        return {};
    }
}

// The patterns must be found first, because they are handed to the suggestions and so are not
// detected twice. Without a budget, or with an empty one, the comparisons stay empty.
ComprehensiveAnalysis AdvancedExpenseAnalytics::get_comprehensive_analysis(const Table& data, const std::optional<Budget>& budget) const
{
    ComprehensiveAnalysis out;
    try {
        out.spending_patterns = analyze_spending_patterns(data);
        if (budget && !budget->empty())
            out.budget_comparisons = compare_with_budget(data, *budget);
        out.optimization_suggestions = generate_optimization_suggestions(data, out.spending_patterns);
    } catch (const std::exception& error) {
        log_failure("Error in comprehensive analysis: ", error);
    }
    return out;
}

} // namespace kestrova::expenses

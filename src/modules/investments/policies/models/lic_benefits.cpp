/*
 * Works out the figures for an LIC policy: components, years left, projected payout, yearly bonus
 * table and a text chart, and parses typed amounts. The functions share no state and leave the
 * policy unchanged. The optional years of years_remaining suit both project_maturity and
 * bonus_simulation, which treat a missing value like a matured policy, while breakdown_chart takes
 * the list sum_assured_breakdown returns.
 */
#include "modules/investments/policies/models/lic_benefits.h"

#include "core/base/number_format.h"

#include <algorithm>
#include <cmath>

namespace kestrova::investments {

namespace {

struct Split {
    double base, additional, rider, loyalty, terminal;
};

// Fractions of the sum assured by policy type, compared without regard to case; an unlisted type
// gets the last row. Each row must add up to 1, or the components would no longer total the sum
// assured.
Split default_split(const QString& type)
{
    const QString t = type.toLower();
    if (t == QLatin1String("endowment") || t == QLatin1String("money back"))
        return {0.75, 0, 0, 0.15, 0.10};
    if (t == QLatin1String("term"))
        return {0.95, 0.05, 0, 0, 0};
    if (t == QLatin1String("ulip"))
        return {0.60, 0.30, 0.10, 0, 0};
    return {0.80, 0.15, 0, 0.05, 0};
}

} // namespace

std::vector<SumAssuredComponent> sum_assured_breakdown(const LICPolicy& policy)
{
    const double s = policy.sum_assured;
    Split amounts{policy.base_sum_assured, policy.additional_coverage, policy.rider_coverage, policy.loyalty_addition,
                  policy.terminal_bonus};
    const bool all_zero = amounts.base == 0 && amounts.additional == 0 && amounts.rider == 0 && amounts.loyalty == 0
        && amounts.terminal == 0;
    // One stored amount other than 0 is enough to keep the stored figures as they are. With all
    // five at 0, an endowment of 100,000 splits into base 75,000, loyalty 15,000 and terminal
    // 10,000.
    if (all_zero && s > 0) {
        const Split f = default_split(policy.policy_type);
        amounts = {f.base * s, f.additional * s, f.rider * s, f.loyalty * s, f.terminal * s};
    }
    const std::vector<SumAssuredComponent> all{
        {QStringLiteral("Base Sum Assured"), amounts.base, QStringLiteral("Core coverage amount guaranteed by the policy")},
        {QStringLiteral("Additional Coverage"), amounts.additional,
         QStringLiteral("Extra coverage purchased or added to the policy")},
        {QStringLiteral("Rider Benefits"), amounts.rider,
         QStringLiteral("Coverage from attached riders (accident, disability, etc.)")},
        {QStringLiteral("Loyalty Addition"), amounts.loyalty,
         QStringLiteral("Additional benefits for long-term policyholders")},
        {QStringLiteral("Terminal Bonus"), amounts.terminal, QStringLiteral("One-time bonus payable at maturity")}};
    std::vector<SumAssuredComponent> shown;
    std::copy_if(all.begin(), all.end(), std::back_inserter(shown),
                 [](const SumAssuredComponent& c) { return c.amount > 0; });
    // The default split gives a base above 0, so this serves stored amounts that are not all 0 yet
    // include none above 0, such as a single negative one.
    if (shown.empty() && s > 0)
        shown.push_back({QStringLiteral("Total Sum Assured"), s,
                         QStringLiteral("Complete coverage amount (breakdown not available)")});
    return shown;
}

std::optional<double> years_remaining(const LICPolicy& policy, const QDate& today)
{
    if (!policy.maturity_date || !policy.maturity_date->isValid())
        return std::nullopt;
    const QDate maturity = *policy.maturity_date;
    // A policy maturing today already counts as matured.
    if (maturity <= today)
        return 0.0;
    // The quarter day averages in leap years: 1,461 days give exactly 4.0.
    return double(today.daysTo(maturity)) / 365.25;
}

namespace {

// Percent to fraction after clamping: 5 gives 0.05, while 12 is held to 0.10.
double held_rate(double rate_percent) { return std::clamp(rate_percent, 0.0, 10.0) / 100.0; }

} // namespace

MaturityProjection project_maturity(double sum_assured, double bonus, double rate_percent,
                                    std::optional<double> years)
{
    const double s = std::max(0.0, sum_assured);
    const double b = std::max(0.0, bonus);
    MaturityProjection p;
    // Without years left the bonus stays 0. For 100,000 assured, 5,000 bonus, 5 percent and 10
    // years it is 50,000, and the total 155,000.
    if (years && *years > 0)
        p.future_bonus = s * held_rate(rate_percent) * *years;
    p.total = s + b + p.future_bonus;
    return p;
}

std::vector<BonusYear> bonus_simulation(double sum_assured, double bonus, double rate_percent,
                                        std::optional<double> years)
{
    const double s = std::max(0.0, sum_assured);
    const double b = std::max(0.0, bonus);
    if (!years || *years <= 0)
        return {{QStringLiteral("Policy Matured"), 0.0, b, s + b}};
    // 4.2 years give 5 rows, the begun year counting as a full one; 30 years stop at 20 rows.
    const int rows = std::min(20, int(std::floor(*years)) + 1);
    const double annual = s * held_rate(rate_percent);
    std::vector<BonusYear> table;
    double cumulative = b;
    for (int k = 1; k <= rows; ++k) {
        // Starts from the bonus already accrued, so the first row holds that plus one year's
        // bonus.
        cumulative += annual;
        table.push_back({QStringLiteral("Year %1").arg(k), annual, cumulative, s + cumulative});
    }
    return table;
}

BreakdownChart breakdown_chart(const std::vector<SumAssuredComponent>& components)
{
    double total = 0;
    for (const SumAssuredComponent& c : components)
        total += c.amount;
    // Also keeps the share below from dividing by zero.
    if (components.empty() || total == 0)
        return {QStringLiteral("No data available for visualization"), QString()};
    static const QStringList marks{QStringLiteral("🟢"), QStringLiteral("🔵"), QStringLiteral("🟡"),
                                   QStringLiteral("🟠"), QStringLiteral("🔴"), QStringLiteral("🟣"),
                                   QStringLiteral("🟤")};
    QStringList lines;
    QString legend;
    for (int i = 0; i < int(components.size()); ++i) {
        const SumAssuredComponent& c = components[std::size_t(i)];
        const double share = c.amount / total * 100;
        const QString& mark = marks[i % marks.size()];
        // One mark per 2 percent, rounded down but at least one, so a tiny share stays visible: 75
        // percent draws 37 marks, 0.5 percent draws 1.
        lines << c.label.leftJustified(20) + QLatin1Char(' ') + mark.repeated(std::max(1, int(share / 2)))
                + QLatin1Char(' ') + format_fixed(share, 1) + QLatin1Char('%');
        legend += mark + QLatin1Char(' ') + c.label + QStringLiteral("  ");
    }
    return {lines.join(QLatin1Char('\n')), legend};
}

std::optional<double> parse_lic_amount(const QString& text)
{
    QString cleaned = text.trimmed();
    // Trimmed first, so the sign is found behind leading blanks; "₹ 1,50,000" becomes 150000.
    if (cleaned.startsWith(QStringLiteral("₹")))
        cleaned.remove(0, 1);
    cleaned.remove(QLatin1Char(','));
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(QChar(0x00A0));
    // Blank input, or a lone "₹", counts as 0 and not as an error.
    if (cleaned.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace kestrova::investments

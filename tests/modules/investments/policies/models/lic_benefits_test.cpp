/*
 * Checks the arithmetic behind LIC benefits: years left, projected maturity value, yearly bonus
 * simulation, split of the sum assured and typed amounts. The functions take plain values or a
 * policy record and return their results, so no window or clock is needed. Years from
 * years_remaining feed the simulation, and the parts from sum_assured_breakdown feed
 * breakdown_chart.
 */
#include "modules/investments/policies/models/lic_benefits.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;

namespace {

const QDate kToday(2025, 6, 1);

// The component amounts keep their zero defaults, which is what makes sum_assured_breakdown fall
// back to a default split.
LICPolicy policy(const char* type, double sum_assured)
{
    LICPolicy p;
    p.policy_type = QString::fromUtf8(type);
    p.sum_assured = sum_assured;
    return p;
}

TEST(LicBenefits, ProjectionAndSimulationOfTenAndAHalfYears)
{
    // 500,000 × 3 % × 10.5 years gives 157,500, added to the sum assured and the existing 50,000
    // bonus.
    const MaturityProjection p = project_maturity(500000, 50000, 3.0, 10.5);
    EXPECT_DOUBLE_EQ(p.future_bonus, 157500);
    EXPECT_DOUBLE_EQ(p.total, 707500);
    const std::vector<BonusYear> rows = bonus_simulation(500000, 50000, 3.0, 10.5);
    // The simulation has one row more than the whole years, so 11 here. Each row adds a full
    // 15,000: 50,000 + 11 × 15,000 = 215,000, which ends above the pro-rata projection.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows.back().year, QStringLiteral("Year 11"));
    EXPECT_DOUBLE_EQ(rows.back().annual_bonus, 15000);
    EXPECT_DOUBLE_EQ(rows.back().cumulative_bonus, 215000);
    EXPECT_DOUBLE_EQ(rows.back().total_value, 715000);
    // The rate is held to 0..10 %.
    EXPECT_DOUBLE_EQ(project_maturity(100, 0, 25, 1.0).future_bonus, 10);
}

TEST(LicBenefits, FarAndPastMaturities)
{
    LICPolicy far = policy("Endowment", 100000);
    far.maturity_date = kToday.addYears(40);
    const std::optional<double> years = years_remaining(far, kToday);
    ASSERT_TRUE(years);
    // Rows stop at 20 even with 40 years left.
    EXPECT_EQ(bonus_simulation(100000, 0, 3, years).back().year, QStringLiteral("Year 20"));

    LICPolicy past = far;
    past.maturity_date = kToday.addDays(-1);
    // A past date counts as zero years, while a missing date gives no value; the simulation
    // answers both with a single matured row.
    EXPECT_EQ(years_remaining(past, kToday), 0.0);
    const MaturityProjection p = project_maturity(100000, 5000, 3, 0.0);
    EXPECT_EQ(p.future_bonus, 0.0);
    EXPECT_EQ(p.total, 105000.0);
    for (const std::optional<double>& y : {std::optional<double>(0.0), std::optional<double>()}) {
        const std::vector<BonusYear> rows = bonus_simulation(100000, 5000, 3, y);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].year, QStringLiteral("Policy Matured"));
        EXPECT_EQ(rows[0].total_value, 105000.0);
    }
    past.maturity_date.reset();
    EXPECT_FALSE(years_remaining(past, kToday));
}

TEST(LicBenefits, DefaultSplitIsShownNotStored)
{
    const LICPolicy endowment = policy("Endowment", 200000);
    const std::vector<SumAssuredComponent> parts = sum_assured_breakdown(endowment);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_DOUBLE_EQ(parts[0].amount, 150000);
    EXPECT_DOUBLE_EQ(parts[1].amount, 30000);
    EXPECT_EQ(parts[1].label, QStringLiteral("Loyalty Addition"));
    EXPECT_DOUBLE_EQ(parts[2].amount, 20000);
    EXPECT_EQ(endowment.base_sum_assured, 0.0); // the record keeps its zeros

    const BreakdownChart chart = breakdown_chart(parts);
    const QStringList lines = chart.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // A bar has one mark per 2 %, fraction dropped: 75 % is 37.5 marks and draws 37, 15 % draws 7.
    EXPECT_EQ(lines[0].count(QStringLiteral("🟢")), 37);
    EXPECT_EQ(lines[1].count(QStringLiteral("🔵")), 7);
    EXPECT_EQ(lines[2].count(QStringLiteral("🟡")), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Base Sum Assured     🟢")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" 75.0%")));
    EXPECT_EQ(chart.legend, QStringLiteral("🟢 Base Sum Assured  🔵 Loyalty Addition  🟡 Terminal Bonus  "));

    const std::vector<SumAssuredComponent> term = sum_assured_breakdown(policy("TERM", 1000000));
    ASSERT_EQ(term.size(), 2u);
    EXPECT_DOUBLE_EQ(term[0].amount, 950000);
    EXPECT_DOUBLE_EQ(term[1].amount, 50000);

    EXPECT_TRUE(sum_assured_breakdown(policy("Term", 0)).empty());
    EXPECT_EQ(breakdown_chart({}).text, QStringLiteral("No data available for visualization"));
    LICPolicy own = policy("Term", 100);
    // One component of the policy's own suppresses the default split, so the 40 is listed alone.
    own.rider_coverage = 40;
    ASSERT_EQ(sum_assured_breakdown(own).size(), 1u);
    EXPECT_EQ(sum_assured_breakdown(own)[0].label, QStringLiteral("Rider Benefits"));
}

TEST(LicBenefits, TypedAmounts)
{
    EXPECT_EQ(parse_lic_amount(QStringLiteral("5,00,000")), 500000.0);
    EXPECT_EQ(parse_lic_amount(QStringLiteral("₹ 5,00,000")), 500000.0);
    EXPECT_EQ(parse_lic_amount(QStringLiteral(" 1250.50 ")), 1250.5);
    // Empty input is a valid zero, but trailing letters refuse the whole text.
    EXPECT_EQ(parse_lic_amount(QString()), 0.0);
    EXPECT_FALSE(parse_lic_amount(QStringLiteral("abc")));
    EXPECT_FALSE(parse_lic_amount(QStringLiteral("12abc")));
}

} // namespace

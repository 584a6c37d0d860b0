#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// What an LIC policy pays at maturity under a simple annual bonus rate, and
// how its sum assured divides into components. Nothing here changes the
// policy: the default split and "Unknown" are shown, never stored.
namespace kestrova::investments {

struct SumAssuredComponent {
    QString label;
    double amount = 0.0;
    QString explanation;
};

// The policy's components above 0; the default split for its type when all
// five are 0; a single "Total Sum Assured" entry when none is above 0 but the
// sum assured is; empty when the sum assured is 0 too.
std::vector<SumAssuredComponent> sum_assured_breakdown(const LICPolicy& policy);

// Years to maturity (days ÷ 365.25), 0.0 once matured, nothing without a maturity date.
std::optional<double> years_remaining(const LICPolicy& policy, const QDate& today);

struct MaturityProjection {
    double future_bonus = 0.0;
    double total = 0.0;
};
// Simple, not compounded: S × r × Y on top of S + B. `rate_percent` is held to 0..10.
MaturityProjection project_maturity(double sum_assured, double bonus, double rate_percent,
                                    std::optional<double> years);

struct BonusYear {
    QString year;    // "Year 3", or "Policy Matured"
    double annual_bonus = 0.0;
    double cumulative_bonus = 0.0;
    double total_value = 0.0;
};
// One row per whole year plus one, at most 20; the single matured row when no years remain.
std::vector<BonusYear> bonus_simulation(double sum_assured, double bonus, double rate_percent,
                                        std::optional<double> years);

struct BreakdownChart {
    QString text;
    QString legend;
};
BreakdownChart breakdown_chart(const std::vector<SumAssuredComponent>& components);

// An amount as typed: grouping commas, blanks and a leading "₹" dropped;
// nothing when what is left is not a number.
std::optional<double> parse_lic_amount(const QString& text);

} // namespace kestrova::investments

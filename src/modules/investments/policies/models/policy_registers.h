#pragma once

// Insurance and LIC policies and the LIC benefit figures. Uses the common models.

#include "modules/investments/common/models/portfolio_records.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the two policy registers show and filter by: their cell texts and the
// tests a row must pass to stay visible.
namespace kestrova::investments {

inline constexpr const char* kAllTypes = "All Types";
inline constexpr const char* kAllStatus = "All Status";
inline constexpr const char* kAllFamilyMembers = "All Family Members";

QStringList insurance_statuses(); // "Active", "Expired", "Pending Renewal", "Cancelled", "Lapsed"
QStringList lic_statuses();       // "Active", "Paid-up", "Lapsed", "Matured", "Surrendered"

// "₹1,250,000" (no decimals) when above 0, else "-".
QString policy_amount_text(double amount);
// YYYY-MM-DD, or "-".
QString policy_date_text(const OptDate& day);

struct InsuranceFilter {
    QString type = QString::fromLatin1(kAllTypes);
    QString status = QString::fromLatin1(kAllStatus);
    QString search;
};
bool insurance_matches(const InsurancePolicy& policy, const InsuranceFilter& filter);

struct LicFilter {
    QString holder = QString::fromLatin1(kAllFamilyMembers);
    QString type = QString::fromLatin1(kAllTypes);
    QString status = QString::fromLatin1(kAllStatus);
    QString search;
};
bool lic_matches(const LICPolicy& policy, const LicFilter& filter);

// The distinct non-empty holder names, in ascending order of their text
// (character by character, capitals before small letters).
QStringList lic_family_members(const std::vector<LICPolicy>& policies);

// "<agent name> (<agent code>)" when both are set, else the agent name.
QString lic_agent_text(const LICPolicy& policy);

} // namespace kestrova::investments

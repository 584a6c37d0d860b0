/*
 * Provides the status choices, cell texts and filter rules for the insurance and LIC policy
 * registers. A policy matches when its drop-down choices and the search text all agree, using the
 * two helpers chosen and searched. Everything is computed from the arguments, with no state kept
 * between calls.
 */
#include "modules/investments/policies/models/policy_registers.h"

#include "core/base/number_format.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

QStringList insurance_statuses()
{
    return {u"Active"_s, u"Expired"_s, u"Pending Renewal"_s, u"Cancelled"_s, u"Lapsed"_s};
}

QStringList lic_statuses() { return {u"Active"_s, u"Paid-up"_s, u"Lapsed"_s, u"Matured"_s, u"Surrendered"_s}; }

// Zero and negative amounts both show as a dash.
QString policy_amount_text(double amount) { return amount > 0 ? format_money(amount, 0) : u"-"_s; }

QString policy_date_text(const OptDate& day)
{
    return day && day->isValid() ? day->toString(u"yyyy-MM-dd"_s) : u"-"_s;
}

namespace {

// The "all" entry lets any value through; otherwise the match is exact, including case.
bool chosen(const QString& choice, const char* all, const QString& value)
{
    return choice == QLatin1String(all) || choice == value;
}

bool searched(const QString& search, const QString& haystack)
{
    // A blank search matches everything; otherwise case is ignored.
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || haystack.toLower().contains(needle);
}

} // namespace

// The searched fields are joined by blanks, so a search may run from the end of one into the start
// of the next.
bool insurance_matches(const InsurancePolicy& policy, const InsuranceFilter& filter)
{
    return chosen(filter.type, kAllTypes, policy.policy_type) && chosen(filter.status, kAllStatus, policy.current_status)
        && searched(filter.search,
                    policy.policy_name + u' ' + policy.insurance_provider + u' ' + policy.policy_number);
}

bool lic_matches(const LICPolicy& policy, const LicFilter& filter)
{
    return chosen(filter.holder, kAllFamilyMembers, policy.policy_holder_name)
        && chosen(filter.type, kAllTypes, policy.policy_type) && chosen(filter.status, kAllStatus, policy.current_status)
        && searched(filter.search, policy.policy_holder_name + u' ' + policy.policy_number + u' ' + policy.plan_name
                                       + u' ' + policy.agent_name);
}

// Names differing only in case stay separate entries, which suits the exact holder comparison in
// lic_matches.
QStringList lic_family_members(const std::vector<LICPolicy>& policies)
{
    QStringList names;
    for (const LICPolicy& p : policies)
        if (!p.policy_holder_name.isEmpty() && !names.contains(p.policy_holder_name))
            names << p.policy_holder_name;
    // QString's operator< compares UTF-16 code units: capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

QString lic_agent_text(const LICPolicy& policy)
{
    // A code without a name is not shown: the result is then empty.
    if (!policy.agent_name.isEmpty() && !policy.agent_code.isEmpty())
        return policy.agent_name + u" ("_s + policy.agent_code + u')';
    return policy.agent_name;
}

} // namespace kestrova::investments

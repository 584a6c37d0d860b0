/*
 * Checks how policy lists are narrowed and how their cells read. Each filter case pairs a filter
 * with whether one fixed policy should stay visible, first for general insurance through a
 * parameterised test, then for LIC policies in a plain loop. The remaining tests cover the list of
 * holders offered for filtering and the text for amounts, dates and agents.
 */
#include "modules/investments/policies/models/policy_registers.h"

#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

InsurancePolicy insurance(const QString& name, const QString& type, const QString& provider, const QString& number,
                          const QString& status = u"Active"_s)
{
    InsurancePolicy p;
    p.policy_name = name;
    p.policy_type = type;
    p.insurance_provider = provider;
    p.policy_number = number;
    p.current_status = status;
    return p;
}

// One filter and the expected outcome; the name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct InsuranceCase {
    const char* name;
    InsuranceFilter filter;
    bool shown;
};

class InsuranceFilterTest : public ::testing::TestWithParam<InsuranceCase> {};

TEST_P(InsuranceFilterTest, RowStaysWhenEveryActiveTestPasses)
{
    // The cases below depend on these values: "  abc " is found inside the provider and "hx-7"
    // inside the number HX-77, so the search trims, ignores case and accepts part of a field.
    const InsurancePolicy p = insurance(u"Family Floater"_s, u"Health Insurance"_s, u"Star ABC Health"_s, u"HX-77"_s);
    EXPECT_EQ(insurance_matches(p, GetParam().filter), GetParam().shown);
}

// Filter fields run type, status, search. The "All ..." entries and an empty search switch their
// test off, and the last case shows that a matching type does not rescue a failed search.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsuranceFilterTest,
    ::testing::Values(InsuranceCase{"none", {}, true},
                      InsuranceCase{"type", {u"Health Insurance"_s, u"All Status"_s, {}}, true},
                      InsuranceCase{"other_type", {u"Vehicle Insurance"_s, u"All Status"_s, {}}, false},
                      InsuranceCase{"status", {u"All Types"_s, u"Expired"_s, {}}, false},
                      InsuranceCase{"search_provider", {u"Health Insurance"_s, u"All Status"_s, u"  abc "_s}, true},
                      InsuranceCase{"search_number", {u"All Types"_s, u"Active"_s, u"hx-7"_s}, true},
                      InsuranceCase{"search_elsewhere", {u"All Types"_s, u"All Status"_s, u"annual"_s}, false},
                      InsuranceCase{"type_and_missing_search", {u"Health Insurance"_s, u"All Status"_s, u"xyz"_s},
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LicFilter, HolderTypeStatusAndSearchOverHolderNumberPlanAgent)
{
    LICPolicy p;
    p.policy_holder_name = u"Asha"_s;
    p.policy_number = u"9001"_s;
    p.plan_name = u"Jeevan Anand"_s;
    p.agent_name = u"Ravi"_s;
    p.policy_type = u"Endowment"_s;
    p.current_status = u"Paid-up"_s;
    // Remarks are filled in to prove that the search skips them: "gift" must find nothing.
    p.remarks = u"gift"_s;
    // Filter fields run holder, type, status, search; those left out keep defaults that let the
    // policy through.
    const std::vector<std::pair<LicFilter, bool>> cases{
        {{}, true},
        {{u"Asha"_s}, true},
        {{u"Bharat"_s}, false},
        {{u"All Family Members"_s, u"Term"_s}, false},
        {{u"All Family Members"_s, u"Endowment"_s, u"Active"_s}, false},
        {{u"Asha"_s, u"Endowment"_s, u"Paid-up"_s, u"JEEVAN"_s}, true},
        {{u"All Family Members"_s, u"All Types"_s, u"All Status"_s, u"ravi"_s}, true},
        {{u"All Family Members"_s, u"All Types"_s, u"All Status"_s, u"gift"_s}, false},
    };
    for (const auto& [filter, shown] : cases)
        EXPECT_EQ(lic_matches(p, filter), shown) << filter.holder.toStdString() << '/' << filter.search.toStdString();
}

TEST(LicFamily, DistinctNonEmptyHoldersCapitalsFirst)
{
    std::vector<LICPolicy> policies(5);
    const QStringList holders{u"bina"_s, u"Asha"_s, QString(), u"Zoya"_s, u"Asha"_s};
    for (int i = 0; i < 5; ++i)
        policies[std::size_t(i)].policy_holder_name = holders[i];
    // The order is case-sensitive, so "Zoya" comes before "bina"; the empty name is dropped and
    // the repeated "Asha" appears once.
    EXPECT_EQ(lic_family_members(policies), (QStringList{u"Asha"_s, u"Zoya"_s, u"bina"_s}));
}

TEST(PolicyCells, AmountsWithoutDecimalsOrADash)
{
    EXPECT_EQ(policy_amount_text(1250000), u"₹1,250,000"_s);
    EXPECT_EQ(policy_amount_text(0), u"-"_s);
    // Negative amounts get the dash as well as zero.
    EXPECT_EQ(policy_amount_text(-5), u"-"_s);
    EXPECT_EQ(policy_date_text(QDate(2030, 4, 1)), u"2030-04-01"_s);
    EXPECT_EQ(policy_date_text(std::nullopt), u"-"_s);
    LICPolicy p;
    p.agent_name = u"Ravi"_s;
    EXPECT_EQ(lic_agent_text(p), u"Ravi"_s);
    // The code is added in brackets only once it is set.
    p.agent_code = u"A12"_s;
    EXPECT_EQ(lic_agent_text(p), u"Ravi (A12)"_s);
}

} // namespace

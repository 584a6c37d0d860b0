/*
 * Drives the LIC benefit calculator dialog without showing it and reads the results from its
 * labels and tables. The fixture fixes the clock and supplies a policy, and the dialog computes on
 * construction and again when the rate changes. Its warnings go through the recorded prompts into
 * the fixture's list, where the tests can count them. The figures follow the same rules as the
 * benefit functions tested on their own.
 */
#include "modules/investments/page_prompts.h"
#include "modules/investments/policies/widgets/lic_benefit_calculator_dialog.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// 2025-06-01T00:00:00 UTC.
constexpr qint64 kNow = 1'748'736'000'000'000;
// Must be the same day as kNow, since the maturity dates are built from it while the dialog reads
// the clock.
const QDate kToday(2025, 6, 1);

class LicCalculatorTest : public ::testing::Test, protected RecordedPrompts {
protected:
    // The qualified call is needed because this member hides the base function of the same name.
    // The callbacks capture the base part of this fixture, so what the dialog tells lands in the
    // inherited list.
    UserPrompts prompts = RecordedPrompts::prompts();
    LICPolicy policy;

    void SetUp() override
    {
        // The day is fixed to UTC so that midnight in kNow does not fall on 31 May in a zone
        // further west.
        qputenv("TZ", "UTC");
        clock::set_for_tests([] { return kNow; });
        policy.policy_holder_name = u"Asha"_s;
        policy.policy_number = u"LIC-7"_s;
        policy.policy_type = u"Endowment"_s;
        policy.sum_assured = 500000;
        policy.bonus_amount = 50000;
        policy.maturity_date = kToday.addDays(2 * 1461); // 8 years of 365.25 days
    }
    // An empty function removes the fixed time, so it does not leak into later tests.
    void TearDown() override { clock::set_for_tests({}); }

    // Needs an item in each cell of the row, because item() returns null for a cell that was never
    // filled.
    static QStringList row(QTableWidget* table, int r)
    {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells;
    }
};

TEST_F(LicCalculatorTest, ProjectionSimulationAndPresets)
{
    LICBenefitCalculatorDialog dialog(&policy, prompts);
    EXPECT_EQ(dialog.windowTitle(), u"LIC Benefit Calculator - LIC-7"_s);
    EXPECT_EQ(dialog.plan_value->text(), u"Not specified"_s);
    EXPECT_EQ(dialog.sum_assured_value->text(), u"₹500,000"_s);
    EXPECT_EQ(dialog.surrender_value->text(), u"₹0"_s);
    EXPECT_EQ(dialog.start_value->text(), u"Not specified"_s);
    EXPECT_EQ(dialog.years_value->text(), u"8.0 years"_s);
    // 500,000 × 3 % × 8 years on top of 550,000.
    EXPECT_EQ(dialog.future_bonus_value->text(), u"₹120,000"_s);
    EXPECT_EQ(dialog.total_value->text(), u"₹670,000"_s);
    // Eight whole years give nine rows, so the last one reaches 50,000 + 9 × 15,000 = 185,000,
    // above the 120,000 of future bonus plus 50,000 in the projection.
    ASSERT_EQ(dialog.simulation_table->rowCount(), 9);
    EXPECT_EQ(row(dialog.simulation_table, 8),
              (QStringList{u"Year 9"_s, u"₹15,000"_s, u"₹185,000"_s, u"₹685,000"_s}));
    EXPECT_EQ(dialog.simulation_table->item(8, 3)->background().color(), QColor(144, 238, 144));
    EXPECT_TRUE(dialog.simulation_table->item(8, 3)->font().bold());

    // The click sets the rate box, which recalculates: 500,000 × 2.5 % × 8 years is 100,000.
    dialog.preset_buttons[1]->click(); // "2.5%"
    EXPECT_EQ(dialog.rate_spin->value(), 2.5);
    EXPECT_EQ(dialog.future_bonus_value->text(), u"₹100,000"_s);
    EXPECT_EQ(row(dialog.simulation_table, 8)[1], u"₹12,500"_s);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(LicCalculatorTest, MaturitiesFarPastAndAbsent)
{
    struct Case {
        OptDate maturity;
        QString years, last_year, total;
    };
    const std::vector<Case> cases{
        {kToday.addYears(40), u"40.0 years"_s, u"Year 20"_s, u"₹1,150,000"_s},
        {kToday.addDays(-1), u"0.0 years"_s, u"Policy Matured"_s, u"₹550,000"_s},
        {std::nullopt, u"Cannot calculate"_s, u"Policy Matured"_s, u"₹550,000"_s},
    };
    for (const Case& c : cases) {
        policy.maturity_date = c.maturity;
        LICBenefitCalculatorDialog dialog(&policy, prompts);
        EXPECT_EQ(dialog.years_value->text(), c.years);
        const int last = dialog.simulation_table->rowCount() - 1;
        EXPECT_EQ(dialog.simulation_table->item(last, 0)->text(), c.last_year);
        EXPECT_EQ(dialog.total_value->text(), c.total);
    }
    // The policy still has no maturity date from the last case of the loop.
    LICBenefitCalculatorDialog matured(&policy, prompts);
    EXPECT_EQ(row(matured.simulation_table, 0), (QStringList{u"Policy Matured"_s, u"₹0"_s, u"₹50,000"_s, u"₹550,000"_s}));
}

TEST_F(LicCalculatorTest, BreakdownOfTheDefaultSplit)
{
    policy.sum_assured = 200000;
    LICBenefitCalculatorDialog dialog(&policy, prompts);
    QTableWidget* table = dialog.breakdown_table;
    ASSERT_EQ(table->rowCount(), 3);
    const std::vector<std::tuple<QString, QString, QColor>> expected{
        {u"₹150,000"_s, u"75.0%"_s, QColor(u"#2d5a2d"_s)},
        {u"₹30,000"_s, u"15.0%"_s, QColor(u"#5a2d2d"_s)},
        {u"₹20,000"_s, u"10.0%"_s, QColor(u"#5a2d2d"_s)}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(table->item(r, 1)->text(), std::get<0>(expected[std::size_t(r)]));
        EXPECT_EQ(table->item(r, 2)->text(), std::get<1>(expected[std::size_t(r)]));
        // The 75 % share gets a green background, the two small ones a red one.
        EXPECT_EQ(table->item(r, 2)->background().color(), std::get<2>(expected[std::size_t(r)]));
    }
    EXPECT_EQ(dialog.breakdown_total_value->text(), u"₹200,000"_s);
    const QStringList lines = dialog.chart_label->text().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].count(u"🟢"_s), 37);
    EXPECT_EQ(lines[1].count(u"🔵"_s), 7);
    EXPECT_EQ(lines[2].count(u"🟡"_s), 5);
}

TEST_F(LicCalculatorTest, ZeroSumAssuredWarnsAndAMissingPolicyIsRefused)
{
    policy.sum_assured = 0;
    policy.bonus_amount = 0;
    LICBenefitCalculatorDialog dialog(&policy, prompts);
    // The warning is already recorded by the time the constructor returns, and the results stay
    // blank instead of showing zero.
    EXPECT_EQ(told, QStringList{u"Invalid Data\nSum Assured must be greater than zero for benefit calculations."_s});
    EXPECT_EQ(dialog.total_value->text(), QString());
    EXPECT_EQ(dialog.simulation_table->rowCount(), 0);
    // A spin box signals only a real change, so the value must differ from the starting 3 %; the
    // recalculation then warns a second time.
    dialog.rate_spin->setValue(4.0);
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(dialog.breakdown_table->item(0, 0)->text(), u"No breakdown available"_s);
    EXPECT_EQ(dialog.breakdown_total_value->text(), u"₹0"_s);

    try {
        LICBenefitCalculatorDialog none(nullptr, prompts);
        // Reached only if the constructor returns without throwing.
        FAIL() << "a missing policy was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Policy data is required");
    }
}

} // namespace

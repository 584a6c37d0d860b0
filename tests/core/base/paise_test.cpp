#include "core/base/paise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrova;

TEST(PaiseTest, AmountsRoundToThePaisa)
{
    const std::pair<double, Paise> cases[] = {
        {200.08, 20008}, {0.1 + 0.2, 30}, {150.05, 15005}, {-50.005, -5001}, {0.004, 0},
        {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [rupees, paise] : cases)
        EXPECT_EQ(to_paise(rupees), paise) << rupees;
    EXPECT_EQ(from_paise(20008), 200.08);
}

// Sums that drift in binary (120.05 + 80.03 is not 200.08 as a double) meet the plan exactly.
TEST(PaiseTest, EqualAmountsAreAWholeHundredPercent)
{
    ASSERT_NE(120.05 + 80.03, 200.08);
    const Paise income = to_paise(120.05) + to_paise(80.03);
    EXPECT_EQ(income, to_paise(200.08));
    EXPECT_EQ(percent_of(income, to_paise(200.08)), 100.0);
    EXPECT_EQ(whole_percent_of(income, to_paise(200.08)), 100);
    EXPECT_EQ(whole_percent_of(to_paise(200.07), to_paise(200.08)), 99);
    EXPECT_EQ(whole_percent_of(to_paise(500), to_paise(200)), 100);
    EXPECT_EQ(whole_percent_of(to_paise(500), to_paise(200), 1000), 250);
    EXPECT_EQ(whole_percent_of(100, 0), 0);
    EXPECT_EQ(percent_of(100, 0), 0.0);
    EXPECT_DOUBLE_EQ(percent_of(1, 3), 100.0 / 3.0);
}

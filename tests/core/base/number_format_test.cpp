#include "core/base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrova;

// Expected texts: shortest round-trip form, half-to-even rounding, printf fixed and grouped forms.
TEST(NumberFormatTest, ShortestFloatForm)
{
    const std::pair<double, const char*> cases[] = {
        {150.0, "150.0"},
        {0.5, "0.5"},
        {1e-05, "1e-05"},
        {1e+16, "1e+16"},
        {1000000000000000.0, "1000000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.123, "123456789.123"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {-0.0, "-0.0"},
        {5e-324, "5e-324"},
        {0.0001, "0.0001"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"},
        {-2.5e-07, "-2.5e-07"},
        {1234.5678, "1234.5678"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.001, "0.001"},
        {9.223372036854776e+18, "9.223372036854776e+18"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(format_shortest(value).toStdString(), expected) << value;
}

TEST(NumberFormatTest, FixedRoundsTheBinaryValueLikePrintf)
{
    const std::tuple<double, int, const char*> cases[] = {
        {62.5, 0, "62"},    {2.675, 2, "2.67"}, {0.125, 2, "0.12"},
        {1.005, 2, "1.00"}, {-0.4, 0, "-0"},    {1234567.891, 2, "1234567.89"},
        {0.5, 0, "0"},      {1.5, 0, "2"},      {7.0, 3, "7.000"},
    };
    for (const auto& [value, decimals, expected] : cases)
        EXPECT_EQ(format_fixed(value, decimals).toStdString(), expected) << value << " with " << decimals;
}

TEST(NumberFormatTest, MoneyGroupsThousands)
{
    const std::tuple<double, int, const char*> cases[] = {
        {1234.5, 2, "₹1,234.50"},       {-1234567.891, 2, "₹-1,234,567.89"},
        {999.999, 2, "₹1,000.00"},      {0, 2, "₹0.00"},
        {1000000, 0, "₹1,000,000"},     {12.3, 1, "₹12.3"},
        {100, 2, "₹100.00"},
    };
    for (const auto& [value, decimals, expected] : cases)
        EXPECT_EQ(format_money(value, decimals).toStdString(), expected) << value;
    EXPECT_EQ(format_grouped(-999.5, 0).toStdString(), "-1,000");
    EXPECT_EQ(format_money(5, 2, u"$").toStdString(), "$5.00");
}

TEST(NumberFormatTest, RoundHalfEvenOnTheBinaryValue)
{
    const std::tuple<double, int, double> cases[] = {
        {62.5, 0, 62.0},   {2.675, 2, 2.67},    {0.125, 2, 0.12},   {0.375, 2, 0.38},
        {1234.5, -1, 1230.0}, {1250, -2, 1200}, {1350, -2, 1400},   {50, -2, 0},
        {51, -2, 100},     {-2.5, 0, -2.0},     {1.005, 2, 1.0},    {3.14159, 3, 3.142},
        {1e+300, 2, 1e+300}, {0.0, 2, 0.0},
    };
    for (const auto& [value, ndigits, expected] : cases)
        EXPECT_EQ(round_half_even(value, ndigits), expected) << value << " to " << ndigits;
    EXPECT_TRUE(std::signbit(round_half_even(-0.4, 0)));
}

/*
 * Checks the portfolio calculations in kestrova::trading against figures worked out by hand, from
 * single percentages to whole-portfolio totals. Small builders turn a few numbers into holdings
 * and positions, which go straight into the function under test. Parameterised suites cover rules
 * that hang on one input, such as the sector of a symbol, and plain tests cover sums, ordering and
 * empty input. The tests share no state, so their order does not matter.
 */
#include "modules/trading/models/portfolio_analytics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
namespace trading = kestrova::trading;

namespace {

// P&L is passed in and not derived from the prices, so a test may pair a P&L of 5 with an average
// and last price of 100.
trading::Holding holding(const QString& symbol, qint64 quantity, double average, double last, double pnl)
{
    trading::Holding h;
    h.tradingsymbol = symbol;
    h.quantity = quantity;
    h.average_price = average;
    h.last_price = last;
    h.pnl = pnl;
    return h;
}

trading::Position position(qint64 quantity, double average, double pnl, double m2m = 0)
{
    trading::Position p;
    p.tradingsymbol = u"SBIN"_s;
    p.quantity = quantity;
    p.average_price = average;
    p.pnl = pnl;
    p.m2m = m2m;
    return p;
}

// Holdings with P&L % of 10, 20, ... in the order given.
QList<trading::Holding> ranked(const std::vector<int>& percents)
{
    QList<trading::Holding> list;
    // Quantity 10 at 100 costs 1000, so a P&L of pct * 10 is exactly pct percent: 3 gives 30 /
    // 1000. The last price equals the average, which leaves the P&L field to decide the ranking.
    for (int pct : percents)
        list.append(holding(u"H%1"_s.arg(pct), 10, 100, 100, pct * 10.0));
    return list;
}

QStringList symbols(const QList<trading::MoverRow>& rows)
{
    QStringList s;
    for (const auto& r : rows)
        s << r.symbol;
    return s;
}

struct PercentCase {
    qint64 quantity;
    double average, pnl, expected;
};

class PositionPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PositionPercent, IsPnlOverAbsoluteCost)
{
    const PercentCase c = GetParam();
    EXPECT_DOUBLE_EQ(trading::position_pnl_percent(position(c.quantity, c.average, c.pnl)), c.expected);
}

// The cost is taken without its sign: 50 / (10 * 100) is 5 % for the short and the long position
// alike. With a quantity or average of 0 there is no cost to divide by, and the result is 0.
INSTANTIATE_TEST_SUITE_P(Cases, PositionPercent,
                         ::testing::Values(PercentCase{-10, 100, 50, 5.0}, // short position gains as price falls
                                           PercentCase{10, 100, 50, 5.0}, PercentCase{0, 100, 50, 0},
                                           PercentCase{10, 0, 50, 0}));

TEST(PositionsSummary, CountsOnlyPositionsWithQuantity)
{
    // The closed position still adds its P&L, 20 - 5 + 1 = 16 in total and 3 - 1 + 1 = 3 for the
    // day, but is left out of the open count.
    const auto s = trading::summarise_positions({position(5, 10, 20, 3), position(0, 10, -5, -1), position(-2, 10, 1, 1)});
    EXPECT_DOUBLE_EQ(s.total_pnl, 16);
    EXPECT_DOUBLE_EQ(s.day_pnl, 3);
    EXPECT_EQ(s.open_positions, 2);
}

struct MoversCase {
    std::vector<int> percents;
    QStringList gainers, losers;
};

class GainersLosers : public ::testing::TestWithParam<MoversCase> {};

TEST_P(GainersLosers, TakeFiveFromEachEnd)
{
    const MoversCase c = GetParam();
    const auto g = trading::gainers_and_losers(ranked(c.percents));
    EXPECT_EQ(symbols(g.gainers), c.gainers);
    EXPECT_EQ(symbols(g.losers), c.losers);
}

// Four holdings leave the losers empty, while five fill both tables in opposite order. The last
// case holds losses throughout, so a gainer is defined by rank and not by sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, GainersLosers,
    ::testing::Values(
        MoversCase{{3, 1, 4, 2}, {u"H4"_s, u"H3"_s, u"H2"_s, u"H1"_s}, {}},
        // seven holdings: ranks 3 to 5 stand in both tables
        MoversCase{{1, 2, 3, 4, 5, 6, 7},
                   {u"H7"_s, u"H6"_s, u"H5"_s, u"H4"_s, u"H3"_s},
                   {u"H1"_s, u"H2"_s, u"H3"_s, u"H4"_s, u"H5"_s}},
        MoversCase{{-1, -2, -3, -4, -5},
                   {u"H-1"_s, u"H-2"_s, u"H-3"_s, u"H-4"_s, u"H-5"_s},
                   {u"H-5"_s, u"H-4"_s, u"H-3"_s, u"H-2"_s, u"H-1"_s}}));

TEST(GainersLosersRule, SkipsHoldingsWithoutCostAndKeepsOrderOfEquals)
{
    // FREE has an average price of 0 and so no P&L percentage; it is dropped in spite of its P&L
    // of 50. A and B both stand at 10 %, and an unstable sort could swap them.
    QList<trading::Holding> list{holding(u"A"_s, 1, 100, 110, 10), holding(u"FREE"_s, 5, 0, 10, 50),
                                 holding(u"B"_s, 1, 100, 110, 10)};
    EXPECT_EQ(symbols(trading::gainers_and_losers(list).gainers), (QStringList{u"A"_s, u"B"_s}));
}

struct SectorCase {
    const char* symbol;
    const char* sector;
};

class Sectors : public ::testing::TestWithParam<SectorCase> {};

TEST_P(Sectors, FirstKeyContainedWins)
{
    EXPECT_EQ(trading::sector_of(QString::fromLatin1(GetParam().symbol)), QString::fromLatin1(GetParam().sector));
}

// The lower-case hdfclife shows that case is ignored, and ZOMATO, which matches no key, falls back
// to Others.
INSTANTIATE_TEST_SUITE_P(Cases, Sectors,
                         ::testing::Values(SectorCase{"BIOCON", "Energy"}, // contains "IOC"
                                           SectorCase{"HDFCBANK", "Banking"}, SectorCase{"hdfclife", "Financial Services"},
                                           SectorCase{"INFY", "IT"}, SectorCase{"M&M", "Auto"},
                                           SectorCase{"ITC", "FMCG"}, SectorCase{"ZOMATO", "Others"}));

TEST(SectorAllocation, SumsPerSectorLargestFirst)
{
    // Value is quantity times last price: Banking has 300 and IT has 100 + 150 = 250, so Banking
    // leads with 300 of 550, about 54.5 %.
    const auto rows = trading::sector_allocation({holding(u"TCS"_s, 1, 100, 100, 5), holding(u"HDFCBANK"_s, 3, 100, 100, -2),
                                                  holding(u"INFY"_s, 1, 100, 150, 50)});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].sector, u"Banking"_s);
    EXPECT_DOUBLE_EQ(rows[0].share, 300.0 / 550 * 100);
    EXPECT_EQ(rows[1].sector, u"IT"_s);
    EXPECT_DOUBLE_EQ(rows[1].value, 250);
    EXPECT_DOUBLE_EQ(rows[1].pnl, 55);
}

struct AssetCase {
    const char* symbol;
    trading::AssetClass klass;
};

class AssetClasses : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetClasses, ByKeyInSymbol)
{
    EXPECT_EQ(trading::asset_class_of(QString::fromLatin1(GetParam().symbol)), GetParam().klass);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetClasses,
                         ::testing::Values(AssetCase{"GOLDBEES", trading::AssetClass::Commodity},
                                           AssetCase{"liquidbees", trading::AssetClass::Debt},
                                           AssetCase{"GOLDBOND", trading::AssetClass::Commodity}, // commodity tested first
                                           AssetCase{"BOND24", trading::AssetClass::Debt},
                                           AssetCase{"RELIANCE", trading::AssetClass::Equity}));

TEST(AssetAllocation, SharesOfTotalAndNothingWhenWorthless)
{
    const auto s = trading::asset_allocation({holding(u"GOLD"_s, 1, 1, 25, 0), holding(u"BOND"_s, 1, 1, 25, 0),
                                              holding(u"TCS"_s, 1, 1, 50, 0)});
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->equity, 50);
    EXPECT_DOUBLE_EQ(s->debt, 25);
    EXPECT_DOUBLE_EQ(s->commodity, 25);
    EXPECT_DOUBLE_EQ(s->cash, 0);
    // A quantity of 0 makes the total value 0, and no result is returned because there is nothing
    // to take shares of.
    EXPECT_FALSE(trading::asset_allocation({holding(u"TCS"_s, 0, 1, 50, 0)}));
}

struct ConcentrationCase {
    std::vector<double> values;
    double concentration;
    const char* level;
};

class Concentration : public ::testing::TestWithParam<ConcentrationCase> {};

TEST_P(Concentration, FiveLargestShareAndLevel)
{
    QList<trading::Holding> list;
    for (double v : GetParam().values)
        list.append(holding(u"X"_s, 1, v, v, 0));
    const auto r = trading::risk_metrics(list);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->concentration, GetParam().concentration);
    EXPECT_EQ(r->level, QString::fromLatin1(GetParam().level));
}

// Every list adds up to 100, so the sum of the five largest is the percentage. In the second case
// 35 stands last: the first five unsorted would give 65, not 99.
INSTANTIATE_TEST_SUITE_P(Cases, Concentration,
                         ::testing::Values(ConcentrationCase{{10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 50, "Medium"},
                                           ConcentrationCase{{61, 1, 1, 1, 1, 35}, 99, "High"},
                                           ConcentrationCase{std::vector<double>(20, 5.0), 25, "Low"},
                                           ConcentrationCase{{40, 12, 12, 12, 12, 12}, 88, "High"}));

TEST(RiskMetrics, VolatilityNeedsTwoNonZeroPnls)
{
    // B has a P&L of 0 and is not counted, which leaves one figure and no deviation, yet the other
    // metrics are still returned.
    auto one = trading::risk_metrics({holding(u"A"_s, 1, 100, 100, 10), holding(u"B"_s, 1, 100, 100, 0)});
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->volatility);
    // P&L 10 and 30 over a value of 200: sample deviation 14.142..., 7.07 %
    auto two = trading::risk_metrics({holding(u"A"_s, 1, 100, 100, 10), holding(u"B"_s, 1, 100, 100, 30)});
    ASSERT_TRUE(two && two->volatility);
    // The mean is 20 and both deviations are 10, so the variance is 200 / (2 - 1). Dividing by 2
    // would end at 5 %.
    EXPECT_NEAR(*two->volatility, 7.0710678, 1e-6);
    EXPECT_FALSE(trading::risk_metrics({}));
}

TEST(PortfolioFigures, TotalsPerformersAndDayChange)
{
    const QList<trading::Holding> h{holding(u"TCS"_s, 10, 100, 110, 100), holding(u"INFY"_s, 5, 200, 190, -50),
                                    holding(u"SGB"_s, 2, 0, 50, 0)};
    // The holdings are worth 1100 + 950 + 100 and cost 1000 + 1000 + 0. The position adds its P&L
    // of 20 to their 50 but nothing to value or cost, so the percentage is 70 / 2000.
    const auto f = trading::portfolio_figures({position(5, 10, 20, 40)}, h);
    EXPECT_DOUBLE_EQ(f.portfolio_value, 1100 + 950 + 100);
    EXPECT_DOUBLE_EQ(f.invested, 2000);
    EXPECT_DOUBLE_EQ(f.total_pnl, 70);
    EXPECT_DOUBLE_EQ(f.total_pnl_percent, 3.5);
    ASSERT_TRUE(f.best && f.worst);
    EXPECT_EQ(trading::best_performer_text(*f.best), u"TCS (+10.0%)"_s);
    EXPECT_EQ(trading::worst_performer_text(*f.worst), u"INFY (-5.0%)"_s);
    ASSERT_TRUE(f.day_change_percent);
    // The day's change of 40 is the position's m2m, measured against the value before it: 2150 -
    // 40 = 2110.
    EXPECT_DOUBLE_EQ(*f.day_change_percent, 40.0 / 2110 * 100);
}

TEST(PortfolioFigures, AllAtALossBestShowsItsMinus)
{
    // Both cost 1000, so the results are -2 % and -10 %: the best performer is the smaller loss,
    // and its sign must come from the value.
    const auto f = trading::portfolio_figures({}, {holding(u"INFY"_s, 10, 100, 98, -20), holding(u"TCS"_s, 10, 100, 90, -100)});
    ASSERT_TRUE(f.best);
    EXPECT_EQ(trading::best_performer_text(*f.best), u"INFY (-2.0%)"_s);
}

TEST(PortfolioFigures, EmptyPortfolio)
{
    // The percentage is 0 here, whereas best performer and day change are absent and must be
    // tested before use.
    const auto f = trading::portfolio_figures({}, {});
    EXPECT_EQ(f.total_pnl_percent, 0);
    EXPECT_FALSE(f.best);
    EXPECT_FALSE(f.day_change_percent);
    EXPECT_TRUE(trading::concentration_rows({}).isEmpty());
    EXPECT_TRUE(trading::sector_allocation({}).isEmpty());
}

TEST(ConcentrationRows, TenLargest)
{
    QList<trading::Holding> list;
    for (int i = 1; i <= 12; ++i)
        list.append(holding(u"S%1"_s.arg(i), 1, 1, i, 0));
    const auto rows = trading::concentration_rows(list);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.front().symbol, u"S12"_s);
    EXPECT_EQ(rows.back().symbol, u"S3"_s);
    // The share is taken of all twelve holdings, which add up to 78, and not of the ten rows
    // returned, which add up to 75.
    EXPECT_DOUBLE_EQ(rows.front().share, 12.0 / 78 * 100);
}

TEST(CombinedRows, StocksThenFundsWithNamesCut)
{
    trading::AllHoldings all;
    all.regular_holdings = {holding(u"TCS"_s, 3, 100, 110, 30)};
    trading::MutualFundHolding m;
    m.tradingsymbol = u"INF123"_s;
    // At 45 characters the name is still over the 40 that shortened_name lets through, so it
    // becomes 37 characters plus three dots. The repeated x below has exactly 40 and stays whole.
    m.fund = u"A Very Long Equity Fund Name Direct Growth Plan"_s.left(45);
    m.quantity = 1.5;
    all.mutual_fund_holdings = {m};
    const auto rows = trading::combined_holding_rows(all);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].type, u"Stock/ETF"_s);
    EXPECT_EQ(rows[0].name, u"TCS"_s);
    EXPECT_EQ(rows[1].type, u"Mutual Fund"_s);
    EXPECT_EQ(rows[1].day_change, 0);
    const QString shown = trading::shortened_name(rows[1].name);
    EXPECT_EQ(shown, m.fund.left(37) + u"..."_s);
    EXPECT_EQ(trading::shortened_name(u"x"_s.repeated(40)), u"x"_s.repeated(40));
}

struct SignedCase {
    double value;
    int decimals;
    const char* text;
};

class SignedFixed : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedFixed, AlwaysShowsSign)
{
    EXPECT_EQ(trading::signed_fixed(GetParam().value, GetParam().decimals), QString::fromLatin1(GetParam().text));
}

// Zero takes the plus sign. 12.45 has no exact binary form and is stored slightly lower, so one
// decimal gives 12.4 and not 12.5.
INSTANTIATE_TEST_SUITE_P(Cases, SignedFixed,
                         ::testing::Values(SignedCase{1.25, 2, "+1.25"}, SignedCase{-1.25, 2, "-1.25"},
                                           SignedCase{0, 2, "+0.00"}, SignedCase{12.45, 1, "+12.4"}));

TEST(DayChangePercent, AgainstPriceBeforeTheChange)
{
    // A change of 10 that ends at 110 started from 100, hence 10 %. In the second line the earlier
    // price is 0, and the result is 0 in place of a division by zero.
    EXPECT_DOUBLE_EQ(trading::day_change_percent(10, 110), 10);
    EXPECT_EQ(trading::day_change_percent(10, 10), 0);
}

} // namespace

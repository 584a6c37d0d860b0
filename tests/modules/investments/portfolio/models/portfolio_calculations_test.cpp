/*
 * Checks the arithmetic and texts of the portfolio: goal projections, resource shares,
 * transactions made from unit changes, price age, the value summary, asset and liability items,
 * and loan balances. Most tests build records in memory through a holding() helper and compare
 * results with worked numbers; the loan test goes through the CSV store in a temporary directory.
 * Functions that fill in defaults or first transactions return whether they changed anything, so
 * tests call them a second time to show they then leave the data alone.
 */
#include "modules/investments/common/models/investment_csv_manager.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"

#include "core/table/csv_codec.h"

#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

#include <set>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// 2025-06-01T12:00:00 UTC, frozen for the whole test.
constexpr qint64 kNow = 1'748'779'200'000'000;

class PortfolioCalculationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        clock::set_for_tests([] { return kNow; });
    }
    void TearDown() override { clock::set_for_tests({}); }

    // Runs prepare() on the finished record, as the tests expect of a loaded one. Fields a test
    // sets afterwards are not prepared again.
    static MutualFundStock holding(const QString& name, double units, double unit_price, double current_price)
    {
        MutualFundStock h;
        h.name = name;
        h.units = units;
        h.unit_price = unit_price;
        h.current_price = current_price;
        h.prepare();
        return h;
    }
};

struct GoalCase {
    double cost;
    int years;
    double future, sip;
};

TEST_F(PortfolioCalculationsTest, GoalProjectionsOfTheWorkedValues)
{
    // The values match growth of 7 percent a year and monthly payments earning 1 percent a month:
    // 100000 x 1.07^10 = 196715.14, and dividing by (1.01^120 - 1) / 0.01, about 230.04, gives
    // 855.14. Over 50 years the future value of about 294.57 million is capped at 99999999.99 in
    // its field, yet the payment of 7541.80 is still worked out from the uncapped sum. A cost of 0
    // gives 0 for both.
    for (const auto& c : {GoalCase{100000, 10, 196715.14, 855.14}, GoalCase{100000, 1, 107000.00, 8436.82},
                          GoalCase{10000000, 50, 99999999.99, 7541.80}, GoalCase{0, 10, 0.0, 0.0}}) {
        const auto p = project_goal(c.cost, c.years);
        EXPECT_DOUBLE_EQ(p.future_value_field, c.future) << c.cost << " over " << c.years;
        EXPECT_DOUBLE_EQ(p.monthly_sip, c.sip) << c.cost << " over " << c.years;
    }
}

TEST_F(PortfolioCalculationsTest, ResourceSharesGiveTheRemainderToTheLast)
{
    std::vector<CurrentResource> resources(3);
    for (auto& r : resources)
        r.amount_lakhs = 1;
    recalculate_allocation_percentages(resources);
    EXPECT_DOUBLE_EQ(resources[0].allocation_percent, 33.33);
    EXPECT_DOUBLE_EQ(resources[1].allocation_percent, 33.33);
    // Three times 33.33 is only 99.99, so the last share takes what is left, 100 - 66.66. That
    // subtraction is not exact in binary, hence the tolerance.
    EXPECT_NEAR(resources[2].allocation_percent, 33.34, 1e-9);
    QString background, tooltip;
    EXPECT_EQ(resource_share_total_style(100.0, &background, &tooltip).colour, u"#90ee90"_s);
    EXPECT_EQ(tooltip, u"Allocation percentages sum to 100%"_s);

    for (auto& r : resources)
        r.amount_lakhs = 0;
    recalculate_allocation_percentages(resources);
    // A total of zero must give shares of 0 and not the result of dividing by it.
    EXPECT_EQ(resources[2].allocation_percent, 0.0);
    EXPECT_EQ(resource_share_total_style(0.0, &background, &tooltip).text, u"0.00%"_s);
    EXPECT_EQ(tooltip, u"No allocations defined"_s);
    resource_share_total_style(94.0, &background, &tooltip);
    EXPECT_EQ(tooltip, u"Allocation percentages sum to 94.00% (not exactly 100%)"_s);
}

TEST_F(PortfolioCalculationsTest, UnitChangeFromTenToSevenAndAHalf)
{
    MutualFundStock h = holding(u"Infosys"_s, 7.5, 100, 120);
    const auto t = unit_change_transaction(h, 10.0);
    // Going from 10 to 7.5 units is a change of -2.5. The direction goes into the type and the
    // units stay positive, priced at the holding's unit price: 2.5 x 100 = 250.
    EXPECT_EQ(t.transaction_type, u"SELL"_s);
    EXPECT_EQ(t.units_purchased, 2.5);
    EXPECT_EQ(t.price_per_unit, 100.0);
    EXPECT_EQ(t.total_amount, 250.0);
    EXPECT_EQ(t.notes, u"Units updated from 10.0 to 7.5"_s);
    // The purchase entry takes the signed change and uses the current price instead, so the same
    // units come to 2.5 x 120 = 300.
    const auto p = unit_change_purchase_entry(h, 7.5 - 10.0, t.transaction_type);
    EXPECT_EQ(p.fund_id, h.id);
    EXPECT_EQ(p.unit_price, 120.0);
    EXPECT_EQ(p.total_amount, 300.0);
    EXPECT_EQ(p.net_amount, 300.0);
    EXPECT_EQ(p.notes, u"Auto-generated from units update: SELL 2.5 units"_s);
}

TEST_F(PortfolioCalculationsTest, InitialTransactionsOncePerHoldingName)
{
    std::vector<MutualFundStock> holdings{holding(u"Gold Fund"_s, 0, 50, 0), holding(u" Infosys "_s, 2, 100, 0)};
    std::vector<TransactionHistory> transactions(1);
    // Matches the second holding once case and outer blanks are ignored, so only Gold Fund still
    // needs a first transaction.
    transactions[0].asset_name = u"infosys"_s;
    ASSERT_TRUE(initialize_transaction_history(holdings, transactions));
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[1].transaction_type, u"INITIAL"_s);
    EXPECT_EQ(transactions[1].notes, u"Initial entry for Gold Fund"_s);
    // The holding had 0 units, and it is given 1 unit at its price of 50 along with the entry.
    EXPECT_EQ(holdings[0].units, 1.0);
    EXPECT_EQ(holdings[0].amount, 50.0);
    EXPECT_EQ(holdings[0].current_amount, 50.0);
    EXPECT_FALSE(initialize_transaction_history(holdings, transactions));
}

TEST_F(PortfolioCalculationsTest, PriceAgeMarksAndTheLastUpdatedLabel)
{
    MutualFundStock fresh = holding(u"A"_s, 1, 1, 10), stale = holding(u"B"_s, 1, 1, 10), never = holding(u"C"_s, 1, 1, 0);
    // One hour on either side of a day. With the clock frozen, the ages are exact however long the
    // test runs.
    fresh.price_last_updated = Stamp{clock::now().usec - 23LL * 3600 * 1000000};
    stale.price_last_updated = Stamp{clock::now().usec - 25LL * 3600 * 1000000};
    EXPECT_FALSE(fresh.is_price_stale());
    EXPECT_TRUE(stale.is_price_stale());
    EXPECT_TRUE(never.is_price_stale());
    // The label takes the newest update and counts the holdings that have one, 2 of 3. Ages are
    // cut to whole units, so 25 hours reads as 1 day.
    EXPECT_EQ(last_price_update_text({fresh, stale, never}).text, u"Last Updated: 23 hours ago (2/3 items)"_s);
    EXPECT_EQ(last_price_update_text({stale}).text, u"Last Updated: 1 day ago (1/1 items)"_s);
    EXPECT_EQ(last_price_update_text({stale}).colour, u"#FF8F00"_s);
    EXPECT_EQ(last_price_update_text({never}).text, u"Last Updated: Never"_s);
    EXPECT_EQ(last_price_update_text({}).text, u"Last Updated: No data"_s);
}

TEST_F(PortfolioCalculationsTest, SummaryAndRemarksCarryTheirSigns)
{
    MutualFundStock gain = holding(u"A"_s, 10, 100, 120), loss = holding(u"B"_s, 10, 100, 90);
    // The gain is 10 x (120 - 100) = 200 on a cost of 1,000. A plus stands before the rupee sign,
    // a minus after it.
    EXPECT_EQ(portfolio_summary({gain}).text, u"Total Portfolio Value: ₹1,200.00 (+₹200.00, +20.00%)"_s);
    EXPECT_EQ(portfolio_summary({loss}).text, u"Total Portfolio Value: ₹900.00 (₹-100.00, -10.00%)"_s);
    EXPECT_EQ(portfolio_summary({loss}).colour, u"#C62828"_s);
    EXPECT_EQ(holding_remarks_text(loss), u"P&L: ₹-100.00 (-10.00%)"_s);
    gain.remarks = u"core"_s;
    EXPECT_EQ(holding_remarks_text(gain), u"core | P&L: +₹200.00 (+20.00%)"_s);
}

struct SummaryCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::array<double, 3>> holdings; // units, unit price, current price
    const char* text;
    const char* colour;
};

class PortfolioSummaryTable : public ::testing::TestWithParam<SummaryCase> {
protected:
    static MutualFundStock holding(double units, double unit_price, double current_price)
    {
        MutualFundStock h;
        h.name = u"H"_s;
        h.units = units;
        h.unit_price = unit_price;
        h.current_price = current_price;
        h.prepare();
        return h;
    }
};

TEST_P(PortfolioSummaryTable, UnpricedHoldingsCountAtCostAndAreNamed)
{
    std::vector<MutualFundStock> holdings;
    for (const auto& [units, unit_price, price] : GetParam().holdings)
        holdings.push_back(holding(units, unit_price, price));
    const ColouredText summary = portfolio_summary(holdings);
    EXPECT_EQ(summary.text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(summary.colour, QString::fromUtf8(GetParam().colour));
}

INSTANTIATE_TEST_SUITE_P(
    Holdings, PortfolioSummaryTable,
    ::testing::Values(
        SummaryCase{"OnlyUnpriced", {{250, 152.05, 0}}, "Total Portfolio Value: ₹38,012.50 at cost (price unavailable)",
                    "#666666"},
        SummaryCase{"OneOfTwoUnpriced",
                    {{10, 100, 90}, {250, 152.05, 0}},
                    "Total Portfolio Value: ₹38,912.50 (₹-100.00, -0.26%) · price unavailable for 1 holding, valued at cost",
                    "#C62828"},
        SummaryCase{"TwoUnpriced",
                    {{10, 100, 120}, {1, 50, 0}, {2, 25, 0}},
                    "Total Portfolio Value: ₹1,300.00 (+₹200.00, +18.18%) · price unavailable for 2 holdings, valued at cost",
                    "#2E7D32"},
        SummaryCase{"AllPriced", {{10, 100, 120}, {5, 10, 10}}, "Total Portfolio Value: ₹1,250.00 (+₹200.00, +19.05%)",
                    "#2E7D32"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortfolioCalculationsTest, OnlyHeldHoldingsWithoutAnyPriceAreUnpriced)
{
    MutualFundStock valued = holding(u"Valued"_s, 2, 10, 0), priced = holding(u"Priced"_s, 2, 10, 11),
                    unheld = holding(u"Sold"_s, 0, 10, 0), bare = holding(u"Bare"_s, 2, 10, 0);
    // A current amount counts as a price even when the price itself is 0. The sold holding is not
    // reported either, since it has no units to value.
    valued.current_amount = 25;
    EXPECT_TRUE(holding_has_price(valued));
    EXPECT_TRUE(holding_has_price(priced));
    EXPECT_FALSE(holding_has_price(bare));
    EXPECT_EQ(unpriced_holdings({valued, priced, unheld, bare}), QStringList{u"Bare"_s});
}

TEST_F(PortfolioCalculationsTest, AllocationDefaultsOnlyForAnEmptyFile)
{
    std::vector<AllocationSettings> settings;
    ASSERT_TRUE(initialize_default_allocation_settings(settings));
    ASSERT_EQ(settings.size(), 6u);
    double sum = 0;
    for (const auto& s : settings)
        sum += s.allocation_percent;
    EXPECT_EQ(sum, 100.0);
    // The list now lacks a default category and gains one of the user's own. Because it is not
    // empty, the second call must neither restore Cash nor remove Hybrid.
    settings.pop_back(); // "Cash" deleted
    AllocationSettings hybrid;
    hybrid.category = u"Hybrid"_s;
    hybrid.geographic_classification = u"Indian"_s;
    hybrid.allocation_percent = 10;
    settings.push_back(hybrid);
    EXPECT_FALSE(initialize_default_allocation_settings(settings));
    EXPECT_EQ(settings.back().category, u"Hybrid"_s);
}

TEST_F(PortfolioCalculationsTest, DisplaySharesSplitAPairAmongItsAssets)
{
    std::vector<MutualFundStock> holdings{holding(u"A"_s, 1, 1, 1), holding(u"B"_s, 1, 1, 1), holding(u"G"_s, 1, 1, 1)};
    holdings[0].category = holdings[1].category = u"Equity"_s;
    holdings[2].category = u"Gold"_s;
    std::vector<LoanDetails> loans(1);
    loans[0].loan_name = u"Home"_s;
    loans[0].outstanding_amount = 100;
    const auto items = generate_integrated_asset_liability_items({}, holdings, loans, {100.0});
    const auto shares = display_shares(items, default_allocation_settings());
    // The two Equity funds split their pair's 46 percent into 23 each, Gold has its 6 to itself,
    // and the loan, which comes after the holdings, gets 0.
    EXPECT_EQ(shares, (std::vector<double>{23.0, 23.0, 6.0, 0.0}));
    EXPECT_EQ(items[3].type, u"Liability"_s);
    EXPECT_EQ(items[3].category, u"Loan"_s);
}

TEST_F(PortfolioCalculationsTest, RebuildOfAThousandHoldingsKeepsAHandMadeItemAndDistinctIds)
{
    std::vector<MutualFundStock> holdings;
    for (int i = 0; i < 1000; ++i)
        holdings.push_back(holding(u"Fund %1"_s.arg(i), 1, 1, 2));
    AssetLiability hand;
    hand.name = u"House"_s;
    hand.category = u"Real Estate"_s;
    hand.percentage = 12.5;
    hand.prepare();
    const auto first = generate_integrated_asset_liability_items({hand}, holdings, {}, {});
    // Feeds the first result back in as the existing items, which is how ids and dates can be
    // carried over from one rebuild to the next.
    auto items = generate_integrated_asset_liability_items(first, holdings, {}, {});
    ASSERT_EQ(items.size(), 1001u);
    // A rebuild with nothing changed gives the same rows, so the file is not written again.
    for (std::size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(items[i].id, first[i].id) << i;
        ASSERT_EQ(items[i].created_date, first[i].created_date) << i;
        ASSERT_EQ(items[i].last_updated, first[i].last_updated) << i;
    }
    holdings[0] = holding(u"Fund 0"_s, 5, 1, 2);
    const auto moved = generate_integrated_asset_liability_items(items, holdings, {}, {});
    EXPECT_EQ(moved[0].id, items[0].id) << "an item keeps its id when its amount moves";
    EXPECT_EQ(moved[0].amount, 10.0);
    EXPECT_EQ(items.back().id, hand.id);
    std::set<qint64> ids;
    for (const auto& item : items)
        ids.insert(item.id);
    // All items are made at one frozen instant, so ids taken from the time alone would collide.
    EXPECT_EQ(ids.size(), items.size());

    const QByteArray csv = write_csv_bytes(portfolio_export_table(holdings, {}, items));
    // One header line, 1000 holdings and the hand-made house.
    EXPECT_EQ(csv.count('\n'), 1002);
    EXPECT_TRUE(csv.endsWith("House,Asset,Real Estate,,,0.0,,,,,Allocation: 12.5%\n"));
}

TEST_F(PortfolioCalculationsTest, LoanBalanceIsTheNewestPaymentsRemainder)
{
    QTemporaryDir dir;
    InvestmentCSVManager store(dir.path());
    LoanDetails loan;
    loan.id = 9;
    loan.outstanding_amount = 5000;
    EXPECT_EQ(calculate_loan_current_balance(store, loan), 5000.0);
    std::vector<LoanPayment> payments(4);
    payments[0].loan_id = payments[1].loan_id = payments[2].loan_id = 9;
    payments[0].payment_date = QDate(2025, 3, 1);
    payments[0].remaining_balance = 3000;
    payments[1].payment_date = QDate(2025, 4, 1);
    payments[1].remaining_balance = 2000;
    payments[2].payment_date = QDate(2025, 4, 1);
    payments[2].remaining_balance = 1999; // same day, later in the file
    payments[3].loan_id = 8;
    payments[3].payment_date = QDate(2026, 1, 1);
    for (auto& p : payments)
        p.prepare();
    ASSERT_TRUE(store.save_data(u"loan_payment_history"_s, payments));
    // Two payments share the newest date, 1 April, and the one earlier in the file wins, so the
    // balance is 2000 and not 1999. The 2026 payment belongs to loan 8 and is ignored. Without
    // payments, the balance above was the outstanding amount.
    EXPECT_EQ(calculate_loan_current_balance(store, loan), 2000.0);
}

} // namespace

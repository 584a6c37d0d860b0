/*
 * Checks the figures behind the portfolio's analysis table, net worth label, units correction and
 * growth chart, with no page or file involved. Holdings are built in memory, passed to the model
 * functions, and the returned rows, texts and chart data are compared with worked numbers. Some
 * functions also write back into the holdings they receive, so later checks within a test depend
 * on earlier calls. One rule runs through several tests: a held holding without a price counts at
 * its cost.
 */
#include "modules/investments/portfolio/models/growth_history.h"
#include "modules/investments/portfolio/models/portfolio_analysis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

// Sets the current amount directly and leaves both prices unset, so a test that needs a cost or a
// market price adds it afterwards. The id follows from the name.
MutualFundStock holding(const QString& name, double current_amount, double units = 1,
                        const QString& category = u"Equity"_s)
{
    MutualFundStock h;
    h.id = qHash(name);
    h.name = name;
    h.category = category;
    h.geographic_classification = u"Indian"_s;
    h.units = units;
    h.current_amount = current_amount;
    return h;
}

TEST(PortfolioAnalysis, AllocationAgainstTheTarget)
{
    // Shares are of the investments: a loan is a liability, not part of what they divide.
    std::vector<MutualFundStock> holdings{holding(u"Big Fund"_s, 60000), holding(u"Small Fund"_s, 40000)};
    // The 46 percent target for Indian Equity is shared by the two funds that match it, 23 each.
    // Difference is ideal minus current: 23 - 40 = -17 and 23 - 60 = -37.
    const std::vector<AllocationSettings> settings{{0, u"Equity"_s, {}, u"Indian"_s, 46.0}};
    const auto rows = allocation_analysis(holdings, settings, 3000.0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"Small Fund"_s);
    EXPECT_EQ(rows[0].ideal, u"23.00%"_s);
    EXPECT_EQ(rows[0].current, u"40.00%"_s);
    EXPECT_EQ(rows[0].difference, u"-17.00%"_s);
    // The amount applies the difference to the third argument, not to the 100,000 held: 17 percent
    // of 3000 is 510, and 37 percent is 1,110.
    EXPECT_EQ(rows[0].difference_amount, u"₹-510.00"_s);
    EXPECT_EQ(rows[0].difference_tint, AnalysisRow::Tint::Green);
    EXPECT_EQ(rows[1].difference, u"-37.00%"_s);
    EXPECT_EQ(rows[1].difference_amount, u"₹-1,110.00"_s);
    EXPECT_EQ(rows[1].amount_tint, AnalysisRow::Tint::Green);
    // The call also writes each holding's share back into the vector it was given.
    EXPECT_DOUBLE_EQ(holdings[0].allocation_percent, 60.0);

    // A single holding without a price is all of the investments, at its cost.
    std::vector<MutualFundStock> one{holding(u"New Fund"_s, 0, 250)};
    // With no current amount, the value falls back to 250 x 152.05 = 38,012.50.
    one[0].unit_price = 152.05;
    const auto alone = allocation_analysis(one, settings, 3000.0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].current, u"100.00%"_s);
    EXPECT_DOUBLE_EQ(one[0].allocation_percent, 100.0);

    // Without settings every ideal is 0 and the difference minus the current share.
    const auto plain = allocation_analysis(holdings, {}, 3000.0);
    EXPECT_EQ(plain.front().ideal, u"0.00%"_s);
    EXPECT_EQ(plain.back().difference, u"-60.00%"_s);

    std::vector<MutualFundStock> none;
    // Having no holdings gives one placeholder row, not an empty list.
    const auto empty = allocation_analysis(none, settings, 3000.0);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.front().name, u"No Data"_s);
    EXPECT_EQ(empty.front().difference_amount, u"₹0"_s);
}

TEST(PortfolioAnalysis, NetWorthLabel)
{
    MutualFundStock h = holding(u"A"_s, 0, 10);
    h.current_price = 50;
    OwnedAsset car;
    car.current_value = 1000;
    // The holding has no current amount, so it counts as 10 x 50 = 500. With the car, assets are
    // 1,500, and 1,500 - 3,000 = -1,500.
    const NetWorth w = calculate_net_worth({h}, {car}, {}, {3000.0});
    EXPECT_DOUBLE_EQ(w.net_worth, -1500.0);
    const NetWorthLabel label = net_worth_label_for(w);
    EXPECT_EQ(label.text, u"Net Worth: ₹-1,500.00"_s);
    EXPECT_TRUE(label.style.contains(u"#C62828"_s));
    EXPECT_EQ(label.tooltip, u"Assets: ₹1,500.00\nLiabilities: ₹3,000.00\nNet Worth: ₹-1,500.00"_s);
    // Zero is styled as a gain, with a plus before the rupee sign, while a minus goes after it.
    EXPECT_EQ(net_worth_label_for({0, 0, 0}).text, u"Net Worth: +₹0.00"_s);
}

TEST(PortfolioAnalysis, UnitsCorrection)
{
    std::vector<MutualFundStock> holdings{holding(u"Axis Fund"_s, 0, 1)};
    holdings[0].unit_price = 10;
    TransactionHistory initial;
    initial.id = 1;
    // Differs from the holding's name in case and outer blanks, and must still be matched to it.
    initial.asset_name = u" axis fund "_s;
    initial.transaction_type = u"INITIAL"_s;
    initial.transaction_date = Stamp::from(QDate(2025, 1, 1));
    initial.new_units = 1;
    initial.price_per_unit = 10;
    std::vector<TransactionHistory> transactions{initial};
    qsizetype index = -1;
    // Qt can parse inf and nan as doubles, so they need a refusal of their own besides plain text
    // and negative numbers.
    for (const auto bad : {u"abc"_s, u"inf"_s, u"nan"_s, u"-1"_s}) {
        const auto check = check_units_correction(bad, initial, transactions, holdings, &index);
        EXPECT_FALSE(check.ok) << bad.toStdString();
        EXPECT_EQ(check.title, u"Invalid Input"_s);
        EXPECT_TRUE(check.message.startsWith(u"Please enter a valid positive number for units.\nError: "_s));
    }
    EXPECT_TRUE(check_units_correction(u"-1"_s, initial, transactions, holdings, &index).message.endsWith(u"Units cannot be negative"_s));

    const auto ok = check_units_correction(u"3"_s, initial, transactions, holdings, &index);
    ASSERT_TRUE(ok.ok);
    ASSERT_EQ(index, 0);
    TransactionHistory edited = initial;
    // Returns the change, 3 - 1 = 2, while the transaction records the full 3 units and turns from
    // INITIAL into BUY. The holding follows with 3 units and an amount of 3 x 10 = 30.
    EXPECT_DOUBLE_EQ(apply_units_correction(edited, holdings[0], ok.units), 2.0);
    EXPECT_EQ(edited.transaction_type, u"BUY"_s);
    EXPECT_DOUBLE_EQ(edited.units_purchased, 3.0);
    EXPECT_EQ(edited.notes, u"Units updated from 1.0 to 3.0 via Transaction History"_s);
    EXPECT_DOUBLE_EQ(holdings[0].units, 3.0);
    EXPECT_DOUBLE_EQ(holdings[0].amount, 30.0);

    // A later transaction of the same asset: the older one may not change the units.
    TransactionHistory later = initial;
    later.id = 2;
    later.transaction_date = Stamp::from(QDate(2025, 2, 1));
    transactions.push_back(later);
    // Same request as before, but a February entry now exists, so the January one is refused. The
    // message quotes the asset name untrimmed, hence the double blanks.
    const auto refused = check_units_correction(u"5"_s, initial, transactions, holdings, &index);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.title, u"Update Failed"_s);
    EXPECT_EQ(refused.message, u"Only the latest transaction of  axis fund  can change its units."_s);

    TransactionHistory renamed = later;
    renamed.asset_name = u"Gone"_s;
    EXPECT_EQ(check_units_correction(u"5"_s, renamed, transactions, holdings, &index).message,
              u"Could not find corresponding mutual fund/stock for Gone"_s);
}

TEST(GrowthHistory, SnapshotOncePerDayAndBatches)
{
    const Stamp now = Stamp::from(QDate(2025, 3, 1), 10);
    // A cost 10 x 100 = 1,000 and is worth 1,500, a gain of 500 or 50 percent. B has no units and
    // is left out of the count.
    std::vector<MutualFundStock> holdings{holding(u"A"_s, 1500, 10), holding(u"B"_s, 0, 0)};
    holdings[0].unit_price = 100;
    const auto snapshot = make_growth_snapshot(holdings, {}, now, 7);
    ASSERT_TRUE(snapshot);
    EXPECT_DOUBLE_EQ(snapshot->total_gains, 500.0);
    EXPECT_DOUBLE_EQ(snapshot->gains_percentage, 50.0);
    EXPECT_EQ(snapshot->asset_count, 1);
    EXPECT_EQ(snapshot->notes, u"Daily snapshot - Portfolio value: ₹1,500.00"_s);
    // The limit goes by calendar day, not by elapsed hours: 23:00 on the same day gives nothing,
    // midnight of the next day gives a snapshot.
    EXPECT_FALSE(make_growth_snapshot(holdings, {*snapshot}, Stamp::from(QDate(2025, 3, 1), 23), 8));
    EXPECT_TRUE(make_growth_snapshot(holdings, {*snapshot}, Stamp::from(QDate(2025, 3, 2)), 8));

    // A held holding without a price counts at its cost, and the snapshot says so.
    std::vector<MutualFundStock> unpriced = holdings;
    unpriced.push_back(holding(u"C"_s, 0, 250));
    unpriced.back().unit_price = 152.05;
    const auto at_cost = make_growth_snapshot(unpriced, {}, now, 9);
    ASSERT_TRUE(at_cost);
    // C adds 250 x 152.05 = 38,012.50 to both value and cost, so the gain stays at 500.
    EXPECT_DOUBLE_EQ(at_cost->total_portfolio_value, 1500.0 + 38012.5);
    EXPECT_DOUBLE_EQ(at_cost->total_invested, 1000.0 + 38012.5);
    EXPECT_DOUBLE_EQ(at_cost->total_gains, 500.0);
    EXPECT_EQ(at_cost->asset_count, 2);
    EXPECT_EQ(at_cost->notes,
              u"Daily snapshot - Portfolio value: ₹39,512.50 (price unavailable for 1 holding, valued at cost)"_s);
    unpriced.back().current_price = 150;
    const auto priced = make_growth_snapshot(unpriced, {}, now, 9);
    ASSERT_TRUE(priced);
    EXPECT_DOUBLE_EQ(priced->total_portfolio_value, 1500.0 + 250 * 150);
    // Growth records hold a holding without a price at its cost, named as such.
    unpriced.back().current_price = 0;
    const auto records = make_growth_batch(unpriced, now, 100);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].investment_name, u"C"_s);
    EXPECT_DOUBLE_EQ(records[1].current_value, 38012.5);
    EXPECT_EQ(records[1].notes, u"Growth snapshot for C (price unavailable, valued at cost)"_s);

    const auto batch = make_growth_batch(holdings, now, 100);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].id, 100);
    EXPECT_EQ(batch[0].notes, u"Growth snapshot for A"_s);
    EXPECT_DOUBLE_EQ(batch[0].unit_price, 100.0);
}

TEST(GrowthHistory, FigureGroupsColoursAndEscapes)
{
    const Stamp now = Stamp::from(QDate(2025, 3, 1));
    std::vector<IndividualInvestmentGrowth> records;
    for (int i = 0; i < 9; ++i)
        for (int day = 0; day < 2; ++day) {
            IndividualInvestmentGrowth r;
            r.investment_name = i == 8 ? u"<b>Ninth</b>"_s : u"Fund %1"_s.arg(i);
            // Day 0 is 28 February with value 1000, day 1 is 27 February with 1001, so correct
            // sorting has to reverse both dates and values.
            r.snapshot_date = Stamp::from(QDate(2025, 2, 27).addDays(1 - day)); // newer first
            r.current_value = 1000 + day;
            records.push_back(r);
        }
    IndividualInvestmentGrowth zero;
    zero.investment_name = u"Setup"_s;
    zero.snapshot_date = now;
    records.push_back(zero);
    IndividualInvestmentGrowth old;
    old.investment_name = u"Old"_s;
    old.snapshot_date = Stamp::from(QDate(2024, 12, 1));
    old.current_value = 5;
    records.push_back(old);

    const GrowthFigure all = growth_figure(records, u"All Time"_s, now);
    ASSERT_EQ(all.state, GrowthChartState::Chart);
    const auto& data = all.figure["data"];
    // Nine funds plus Old make ten traces. They follow first appearance: sorted by name, the one
    // starting with an angle bracket would not be at index 8.
    ASSERT_EQ(data.size(), 10u); // zero values stay out
    EXPECT_EQ(data[8]["line"]["color"], "#4CAF50");
    EXPECT_EQ(data[8]["name"], "&lt;b&gt;Ninth&lt;/b&gt;");
    EXPECT_EQ(data[8]["hovertemplate"], "<b>%{fullData.name}</b><br>Date: %{x}<br>Value: ₹%{y:,.2f}<extra></extra>");
    // Milliseconds of the wall clock, oldest first.
    EXPECT_EQ(data[0]["x"], (nlohmann::ordered_json{Stamp::from(QDate(2025, 2, 27)).usec / 1000,
                                                    Stamp::from(QDate(2025, 2, 28)).usec / 1000}));
    EXPECT_EQ(all.figure["layout"]["xaxis"]["type"], "date");
    EXPECT_EQ(data[0]["y"], (nlohmann::ordered_json{1001.0, 1000.0}));
    EXPECT_EQ(all.figure["layout"]["margin"]["r"], 200);

    EXPECT_EQ(growth_figure(records, u"Last Month"_s, now).traces.size(), 9u);
    // Of the 20 records only Old, from December, falls outside the month. The zero record passes
    // this filter and is dropped later, when the figure is built, which leaves nine traces.
    EXPECT_EQ(apply_time_filter(records, u"Last Month"_s, now).size(), 19u);
    EXPECT_EQ(growth_figure({zero}, u"All Time"_s, now).state, GrowthChartState::NothingAfterFilter);
    EXPECT_EQ(growth_figure({}, u"All Time"_s, now).state, GrowthChartState::NoRecords);
    EXPECT_TRUE(growth_error_page(u"<b>bad</b>"_s).contains(u"&lt;b&gt;bad&lt;/b&gt;"_s));
}

} // namespace

/*
 * Builds the income dashboard over the fixture's store and clock, then reads back its cards,
 * charts, insights and export messages. Records go into the store before the dashboard is made;
 * with none it shows labelled sample figures, otherwise just the rows inside its date range. The
 * last test drives a summary card alone, without a store.
 */
#include "modules/income/analytics/widgets/income_analytics_widgets.h"

#include "../../models/income_test_support.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::income;
using namespace kestrova::income::analytics;
using kestrova::income::testing::IncomeFixture;

class IncomeDashboardTest : public IncomeFixture {
protected:
    std::unique_ptr<IncomeAnalyticsDashboard> make()
    {
        // The clock is passed in, so date-based figures follow now_ rather than the machine's
        // date. The store pointer and the captured this belong to the fixture, so the dashboard
        // must not outlive the test.
        return std::make_unique<IncomeAnalyticsDashboard>(store_.get(), u"dark"_s, nullptr, [this] { return now_; });
    }
};

TEST_F(IncomeDashboardTest, SampleShownOnlyWithoutRecordsAndLabelled)
{
    auto dash = make();
    EXPECT_TRUE(dash->showing_sample());
    // The dashboard is never shown, so isVisible would be false; isVisibleTo asks whether the
    // label would appear once its parent does.
    EXPECT_TRUE(dash->findChild<QLabel*>(u"sampleDataLabel"_s)->isVisibleTo(dash.get()));
    EXPECT_EQ(dash->card(u"Total Income"_s)->value_text(), u"₹2,380"_s);
    // 2,380 / 3 = 793.3, shown without decimals.
    EXPECT_EQ(dash->card(u"Average Daily"_s)->value_text(), u"₹793"_s);
    EXPECT_EQ(dash->card(u"Best Day"_s)->value_text(), u"₹1,420"_s);
    EXPECT_EQ(dash->card(u"Goal Achievement"_s)->value_text(), u"33.3%"_s);
    EXPECT_EQ(dash->card(u"Current Streak"_s)->value_text(), u"0 days"_s);
    // The sample is never exported as the user's records.
    QTemporaryDir dir;
    const QStringList messages =
        dash->export_to(dir.filePath(u"r.xlsx"_s), dir.filePath(u"d.csv"_s), ExportChoices{});
    // Two paths were given, but one refusal covers both.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u"Export Error"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"r.xlsx"_s)));
}

TEST_F(IncomeDashboardTest, RangeNarrowsAndAnEmptyRangeShowsNothing)
{
    add(QDate(2026, 3, 10), 700);
    add(QDate(2026, 1, 5), 300);
    auto dash = make(); // the last 90 days hold both
    EXPECT_FALSE(dash->showing_sample());
    EXPECT_EQ(dash->current_data().row_count(), 2);
    dash->set_date_range(QDate(2026, 3, 1), QDate(2026, 3, 14));
    EXPECT_EQ(dash->current_data().row_count(), 1);
    EXPECT_EQ(dash->card(u"This Month"_s)->value_text(), u"₹700"_s);
    // The four charts draw the table on show.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(dash->chart(i), nullptr) << i;
        EXPECT_EQ(dash->chart(i)->current_data().row_count(), 1) << i;
    }
    ASSERT_TRUE(dash->chart(2)->current_fig());
    EXPECT_EQ((*dash->chart(2)->current_fig())["data"][0]["y"], kestrova::charts::Figure({700.0}));
    // Both records lie outside this range. The store is still not empty, so the sample must stay
    // hidden and the total reads zero.
    dash->set_date_range(QDate(2025, 1, 1), QDate(2025, 2, 1));
    // An empty range empties the charts too.
    EXPECT_FALSE(dash->chart(2)->current_fig());
    EXPECT_FALSE(dash->chart(0)->current_data().has_rows());
    EXPECT_EQ(dash->current_data().row_count(), 0);
    EXPECT_FALSE(dash->showing_sample());
    EXPECT_EQ(dash->card(u"Total Income"_s)->value_text(), u"₹0"_s);
    EXPECT_EQ(dash->insights_text(), u"No data available for insights."_s);

    QTemporaryDir dir;
    dash->set_date_range(QDate(2026, 1, 1), QDate(2026, 3, 14));
    // The empty first path skips that export, so the one message is about the CSV.
    const QStringList messages = dash->export_to({}, dir.filePath(u"d.csv"_s), ExportChoices{});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u"CSV data exported successfully to:\n"_s));
}

TEST_F(IncomeDashboardTest, AdvancedPanelsShowTheirNoDataTexts)
{
    // One income row is enough to leave sample mode but too little for the forecast panel.
    add(QDate(2026, 3, 10), 700);
    auto dash = make();
    EXPECT_TRUE(dash->advanced()->panel_texts(0).contains(u"No expense data available for flow analysis."_s));
    EXPECT_TRUE(dash->advanced()->panel_texts(2).contains(u"Insufficient data for earning forecasts."_s));
    EXPECT_TRUE(dash->advanced()->panel_texts(1).contains(u"Zomato"_s));
}

TEST(IncomeSummaryCardTest, ValueWithoutSubtitleKeepsTheSubtitle)
{
    IncomeSummaryCard card(u"Total Income"_s, u"₹0"_s, u"All time"_s, nullptr, u"neon"_s);
    card.update_value(u"₹5"_s);
    EXPECT_EQ(card.subtitle_text(), u"All time"_s);
    EXPECT_TRUE(card.styleSheet().isEmpty()); // an unknown theme sets no style of its own
    card.update_value(u"₹6"_s, u"This year"_s);
    EXPECT_EQ(card.subtitle_text(), u"This year"_s);
}

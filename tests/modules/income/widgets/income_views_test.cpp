/*
 * Drives the income views and the base settings tab against a real store in a temporary folder,
 * with the clock standing at Friday 12 June 2026, 10:30. Records and settings go in through the
 * model, and the tests read back the texts the widgets then show. The base goals behind the
 * expected sums are ₹500 on a weekday, ₹700 on a Saturday and ₹1,000 on a Sunday, so a full week
 * is ₹4,200. Message boxes land in the fixture's list instead of waiting for a user. The last
 * three tests need no store.
 */
#include "income_widgets_test_support.h"

#include "modules/income/widgets/base_income_settings_widget.h"
#include "modules/income/widgets/enhanced_weekly_view_widget.h"
#include "modules/income/widgets/income_goal_widgets.h"
#include "modules/income/widgets/income_period_views.h"

#include <QLabel>
#include <QTableWidget>

using namespace kestrova;
using namespace kestrova::income;
using kestrova::income::testing::IncomeWidgetFixture;

namespace {

using IncomeViews = IncomeWidgetFixture;

TEST_F(IncomeViews, MonthWithoutRecordsAndItsNavigation)
{
    // June 2026 has 22 weekdays, 4 Saturdays and 4 Sundays: 11,000 + 2,800 + 4,000 = ₹17,800. It
    // starts on a Monday, and its fifth row runs on to 5 July because the rows are whole weeks.
    MonthlyViewWidget view(model_.get());
    EXPECT_EQ(view.month_label(), u"June 2026");
    EXPECT_EQ(view.card_text(1), u"₹0");
    EXPECT_EQ(view.card_text(3), u"0.0%");
    EXPECT_EQ(view.info_text(), u"Monthly Base Target: ₹17,800 | Days in Month: 30");
    const QStringList rows = view.week_row_texts();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.first(), u"Jun 01 - Jun 07");
    EXPECT_EQ(rows.last(), u"Jun 29 - Jul 05");
    for (int i = 0; i < 6; ++i)
        view.next_month();
    EXPECT_EQ(view.month_label(), u"December 2026");
    view.next_month();
    EXPECT_EQ(view.month_label(), u"January 2027");
    view.next_month();
    EXPECT_EQ(view.week_row_texts().size(), 4); // February 2027 starts on a Monday
}

// The month's progress is against the whole month's target, not the recorded days' (₹700 of 100 %).
TEST_F(IncomeViews, MonthTargetCoversEveryDay)
{
    add(QDate(2026, 6, 6), 800); // a Saturday: base 700
    MonthlyViewWidget view(model_.get());
    EXPECT_EQ(view.info_text(), u"Monthly Base Target: ₹17,800 | Days in Month: 30");
    EXPECT_EQ(view.card_text(1), u"₹700");
    EXPECT_EQ(view.card_text(2), u"₹100");
    // Only the base part counts: 700 of 17,800 is 3.9 %, while the full 800 would give 4.5 %.
    EXPECT_EQ(view.card_text(3), u"3.9%");
}

TEST_F(IncomeViews, YearWithoutRecordsAndALeapYear)
{
    YearlyViewWidget view(model_.get());
    EXPECT_EQ(view.header_text(), u"Monthly Breakdown (12 months)");
    EXPECT_EQ(view.month_row_count(), 12);
    // 2026: 261 weekdays, 52 Saturdays, 52 Sundays.
    EXPECT_EQ(view.info_text(), u"Yearly Base Target: ₹218,900");
    // The shift of one weekday to a Saturday and a Sunday moves the target: 130,500 + 36,400 +
    // 52,000 = ₹218,900 becomes 130,000 + 37,100 + 53,000 = ₹220,100.
    view.next_year();
    view.next_year(); // 2028, a leap year: 260 weekdays, 53 Saturdays, 53 Sundays
    EXPECT_EQ(view.current_year(), 2028);
    EXPECT_EQ(view.info_text(), u"Yearly Base Target: ₹220,100");
    EXPECT_EQ(view.month_row_count(), 12);
}

TEST_F(IncomeViews, WeekNavigationAndEmptyWeek)
{
    EnhancedWeeklyViewWidget view(model_.get());
    EXPECT_EQ(view.header_text(), u"Week of Jun 08 - Jun 14, 2026");
    EXPECT_EQ(view.day_tile_count(), 7);
    EXPECT_EQ(view.sources_table()->item(0, 0)->text(), u"No income data available for this week");
    EXPECT_EQ(view.analysis_text(QStringLiteral("Days on Track:")), u"0/7");
    // Without earnings the seven days tie, and the first of the week is named.
    EXPECT_EQ(view.analysis_text(QStringLiteral("Best Performing Day:")), u"Monday");
    // Today is not among the remaining days: seen from Friday, only Saturday and Sunday are left.
    EXPECT_EQ(view.analysis_text(QStringLiteral("Required Daily (Remaining):")), u"₹2100.00"); // 4200 of the base settings over 2 days
    view.prev_week();
    EXPECT_EQ(view.current_week_start(), QDate(2026, 6, 1));
    EXPECT_EQ(view.analysis_text(QStringLiteral("Required Daily (Remaining):")), u"Week Complete");
    view.next_week();
    view.next_week();
    EXPECT_EQ(view.current_week_start(), QDate(2026, 6, 15));
    EXPECT_EQ(view.analysis_text(QStringLiteral("Required Daily (Remaining):")), u"₹600.00"); // 4200 over 7 days
}

TEST_F(IncomeViews, WeekOfSteadyEarnings)
{
    model_->get_current_weekly_target(); // a weekly row (4300) is not the week's goal: the days' goals are
    for (int day = 8; day <= 12; ++day)
        add(QDate(2026, 6, day), 600);
    EnhancedWeeklyViewWidget view(model_.get());
    EXPECT_EQ(view.card_text(QStringLiteral("cardWeeklyGoalValue")), u"₹4200.00 (Base)");
    EXPECT_EQ(view.analysis_text(QStringLiteral("Days on Track:")), u"5/7");
    // The projection and the average divide the same ₹3,000 differently: 3,000 over the 5 days so
    // far, times 7, is 4,200, while the average spreads it over the whole week, 3,000 / 7 =
    // 428.57.
    EXPECT_EQ(view.analysis_text(QStringLiteral("Projected Weekly Total:")), u"₹4200.00");
    EXPECT_EQ(view.card_text(QStringLiteral("cardDailyAverageValue")), u"₹428.57");
    EXPECT_EQ(view.recommendations_text(), u"• Great job! You're on track to meet your weekly goal");
    EXPECT_EQ(view.sources_table()->item(0, 0)->text(), u"Zomato");
    // Only Zomato has earned anything, so this row shows that sources without income keep their
    // place in the table.
    EXPECT_EQ(view.sources_table()->item(3, 0)->text(), u"Pc Repair");
}

TEST_F(IncomeViews, BaseSettingsPreviewAndSave)
{
    BaseIncomeSettingsWidget tab(model_.get());
    EXPECT_EQ(tab.current_text(0), u"₹500.00");
    EXPECT_EQ(tab.current_text(3), u"₹4,200.00");
    // The monthly preview is the weekly sum times 4.33: 4,200 gives 18,186 and, after the edits
    // below, 5,000 gives 21,650.
    EXPECT_EQ(tab.preview_monthly_text(), u"₹18,186.00");
    tab.weekday_input()->setValue(600);
    tab.saturday_input()->setValue(800);
    tab.sunday_input()->setValue(1200);
    EXPECT_EQ(tab.preview_weekly_text(), u"₹5,000.00");
    EXPECT_EQ(tab.preview_monthly_text(), u"₹21,650.00");
    // Typing moves the preview only; the current values wait for save_settings().
    EXPECT_EQ(tab.current_text(0), u"₹500.00");
    tab.save_settings();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text, u"Base income settings updated successfully!\n\nNew weekly base target: ₹5,000.00");
    EXPECT_EQ(tab.current_text(0), u"₹600.00");
    EXPECT_EQ(tab.current_text(2), u"₹1200.00");
    EXPECT_EQ(tab.current_text(3), u"₹5,000.00");
    EnhancedDailyGoalWidget panel(model_.get());
    EXPECT_EQ(panel.text_of(QStringLiteral("Daily Goal")), u"₹600.00");
}

TEST_F(IncomeViews, FailedBaseSaveKeepsTheShownSettings)
{
    // The blocked temporary file makes the save fail, so the tab must go on showing the stored
    // ₹500 and not the typed ₹650.
    block_writes(QStringLiteral("income"), QStringLiteral("base_income_settings.csv"));
    BaseIncomeSettingsWidget tab(model_.get());
    tab.weekday_input()->setValue(650);
    tab.save_settings();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].text.startsWith(u"Failed to save base income settings"));
    EXPECT_EQ(tab.current_text(0), u"₹500.00");
}

TEST_F(IncomeViews, GoalPanelStatusesAndHours)
{
    add(now_.date(), 425); // 85 % of Friday's base of 500
    EnhancedDailyGoalWidget panel(model_.get());
    EXPECT_EQ(panel.status_label()->text(), u"🎯 Almost There!");
    // Hours left are 24 minus the clock's hour, with the minutes ignored: 24 - 10 = 14. The
    // missing ₹75 over 14 hours is ₹5.36 an hour.
    EXPECT_EQ(panel.text_of(QStringLiteral("Hours Remaining")), u"14 hours");
    EXPECT_EQ(panel.text_of(QStringLiteral("Required Rate")), u"₹5.36/hour");
    // The model's clock reads now_ on each call, so moving it is enough, but the panel shows the
    // new time only after refresh_data(). The date stays, which keeps the record above as today's.
    now_ = QDateTime(now_.date(), QTime(0, 20));
    panel.refresh_data();
    EXPECT_EQ(panel.text_of(QStringLiteral("Hours Remaining")), u"24 hours");
    EXPECT_EQ(panel.text_of(QStringLiteral("Est. Completion")), u"--:--");
    now_ = QDateTime(now_.date(), QTime(23, 10));
    panel.refresh_data();
    EXPECT_EQ(panel.text_of(QStringLiteral("Hours Remaining")), u"1 hours");
}

TEST_F(IncomeViews, GoalPanelWhenTheBaseIsMet)
{
    add(now_.date(), 500);
    EnhancedDailyGoalWidget panel(model_.get());
    EXPECT_EQ(panel.status_label()->text(), u"✅ Base Goal Achieved!");
    EXPECT_EQ(panel.text_of(QStringLiteral("Required Rate")), u"₹0.00/hour");
    EXPECT_EQ(panel.text_of(QStringLiteral("Est. Completion")), u"Goal Met!");
    // The average divides by seven days even when a single one has a record: 500 / 7 = 71.43.
    EXPECT_EQ(panel.text_of(QStringLiteral("7-Day Average")), u"₹71.43");
}

TEST(IncomeVisual, StatusesAndSourceList)
{
    StylishIncomeVisualizationWidget viz;
    const QDateTime now(QDate(2026, 6, 12), QTime(21, 30));
    viz.update_visualization(1000, 1000, {{QStringLiteral("Zomato"), 1000.0}, {QStringLiteral("Swiggy"), 0.0}}, now);
    EXPECT_EQ(viz.percentage_label()->text(), u"100%");
    EXPECT_EQ(viz.status_label()->text(), u"Completed");
    EXPECT_EQ(viz.source_rows(), 1);
    viz.update_visualization(1001, 1000, {}, now);
    EXPECT_EQ(viz.status_label()->text(), u"Exceeded");
    EXPECT_EQ(viz.extra_label()->text(), u"₹1.00");
    EXPECT_EQ(viz.source_rows(), 1); // an empty mapping leaves the list
    // A goal of zero gives 0 % instead of a division, yet any income above it counts as exceeded.
    // Unlike the empty mapping, one whose sources are all at zero clears the list.
    viz.update_visualization(5, 0, {{QStringLiteral("Zomato"), 0.0}}, now);
    EXPECT_EQ(viz.percentage_label()->text(), u"0%");
    EXPECT_EQ(viz.status_label()->text(), u"Exceeded");
    EXPECT_EQ(viz.source_rows(), 0);
}

TEST(IncomeColours, DarkeningAndPalettes)
{
    // Each channel is scaled and cut, not rounded: 0x6b is 107, 107 × 0.8 = 85.6 becomes 85, which
    // is 0x55. At 0.3, 255 × 0.7 = 178.5 becomes 178, or 0xb2.
    EXPECT_EQ(darken_colour(QStringLiteral("#ff6b6b"), 0.2), u"#cc5555");
    EXPECT_EQ(darken_colour(QStringLiteral("#ff6b6b"), 0.3), u"#b24a4a");
    EXPECT_EQ(get_theme_colors(QStringLiteral("dark")).value(QStringLiteral("accent")), u"#0e639c");
    EXPECT_EQ(get_theme_colors(QStringLiteral("colorwave")).value(QStringLiteral("accent")), u"#0078d4");
}

TEST(ExactAmount, HandsBackWhatItCannotShow)
{
    ExactAmountSpinBox spin;
    spin.set_exact_value(100.005);
    EXPECT_DOUBLE_EQ(spin.exact_value(), 100.005);
    spin.set_exact_value(-20.0);
    EXPECT_DOUBLE_EQ(spin.exact_value(), -20.0);
    spin.set_exact_value(2e13);
    EXPECT_DOUBLE_EQ(spin.exact_value(), 2e13);
    // A value set in the ordinary way replaces the kept exact amount; otherwise the 2e13 from
    // above would come back.
    spin.setValue(75.5);
    EXPECT_DOUBLE_EQ(spin.exact_value(), 75.5);
}

} // namespace

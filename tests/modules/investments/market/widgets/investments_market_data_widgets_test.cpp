/*
 * Checks the loading panel and the unavailability cards on their own, without a server or a page.
 * The panel test moves a clock it controls, feeds progress, cache, freshness and error updates in
 * turn, and reads the texts after each. The card test passes the analyzer's records to a container
 * and checks which buttons appear and which signals their clicks send.
 */
#include "modules/investments/market/widgets/market_data_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova::investments;
using namespace Qt::StringLiterals;

namespace {

TEST(LoadingPanel, TimesCountsAndCompletion)
{
    // The panel reads the time through a lambda that captures this variable by reference, so
    // changing it moves the panel's clock without waiting.
    QDateTime now(QDate(2025, 3, 1), QTime(9, 0, 0));
    InvestmentLoadingWidget panel(u"INFY.NS"_s, u"Infosys"_s, nullptr, [&] { return now; });
    EXPECT_EQ(panel.status_text(), u"Initializing..."_s);
    EXPECT_EQ(panel.row(u"regulatory"_s)->status_text(), u"Waiting..."_s);
    now = now.addSecs(12);
    panel.update_progress(40, u"Fetching historical data..."_s);
    // 12 seconds for 40% means 30 seconds in all, so 18 remain.
    panel.update_timer();
    EXPECT_EQ(panel.elapsed_text(), u"00:12"_s);
    EXPECT_EQ(panel.remaining_text(), u"00:18"_s);
    // At 5% the panel gives no estimate; the same sum would have claimed 228 seconds from very
    // little progress.
    panel.update_progress(5, u"x"_s);
    panel.update_timer();
    EXPECT_EQ(panel.remaining_text(), u"--:--"_s);

    panel.update_cache_status(3, 7);
    EXPECT_EQ(panel.cache_text(), u"3/7 cached"_s);
    panel.update_cache_status(7, 7);
    EXPECT_EQ(panel.cache_text(), u"All cached"_s);
    panel.update_cache_status(0, 7);
    EXPECT_EQ(panel.cache_text(), u"No cache"_s);
    // A category without an is_stale entry counts as stale, so fees joins real_time and only
    // historical is fresh.
    panel.update_freshness_info({{u"real_time"_s, QVariantMap{{u"is_stale"_s, true}}},
                                 {u"historical"_s, QVariantMap{{u"is_stale"_s, false}}},
                                 {u"fees"_s, QVariantMap{}}});
    EXPECT_EQ(panel.freshness_text(), u"1 fresh, 2 stale"_s);

    panel.update_category_status(u"real_time"_s, true, u"Completed"_s);
    EXPECT_EQ(panel.row(u"real_time"_s)->icon_text(), u"✅"_s);
    panel.update_category_status(u"fees"_s, false);
    EXPECT_EQ(panel.row(u"fees"_s)->status_text(), u"Failed"_s);
    // An unknown category has to be ignored; the test only needs the call to return.
    panel.update_category_status(u"nope"_s, true);

    panel.show_detailed_error(u"Data Loading Error"_s, u"lost connection to host"_s);
    EXPECT_TRUE(panel.status_text().endsWith(u"• Some data may be available from cache"_s));
    EXPECT_TRUE(panel.status_text().startsWith(u"❌ Data Loading Error\n\nDetails: lost connection to host\n\nTroubleshooting:\n"_s));

    QSignalSpy cancel(&panel, &InvestmentLoadingWidget::cancel_requested);
    panel.set_completed();
    EXPECT_EQ(panel.button_text(), u"Close"_s);
    EXPECT_FALSE(panel.timer_running());
    // All buttons are clicked, yet one cancel_requested is expected: the button now named Close
    // still sends it, and nothing sends it twice.
    for (auto* b : panel.findChildren<QPushButton*>())
        b->click();
    EXPECT_EQ(cancel.size(), 1);
}

TEST(UnavailabilityCards, ButtonsFollowTheRecord)
{
    DataAvailabilityAnalyzer analyzer;
    UnavailabilityContainer container;
    QSignalSpy retry(&container, &UnavailabilityContainer::retry_requested);
    QSignalSpy suggestion(&container, &UnavailabilityContainer::symbol_suggestion_clicked);
    container.show_unavailability_info(analyzer.analyze_unavailability(u"xyz"_s, SymbolType::UNKNOWN, u"real_time"_s));
    ASSERT_TRUE(container.card());
    ASSERT_TRUE(container.card()->retry_button());
    container.card()->retry_button()->click();
    EXPECT_EQ(retry.size(), 1);
    // The suggestion is found by its text, and the loop stops at the first match so that one click
    // accounts for the one signal.
    for (auto* b : container.card()->findChildren<QPushButton*>())
        if (b->text() == u"xyz.BO"_s) {
            b->click();
            break;
        }
    ASSERT_EQ(suggestion.size(), 1);
    EXPECT_EQ(suggestion.first().first().toString(), u"xyz.BO"_s);

    // A type-incompatible card has neither the retry button nor its footer line.
    container.show_unavailability_info(
        analyzer.analyze_unavailability(u"AXIS_FUND"_s, SymbolType::INDIAN_MUTUAL_FUND, u"financial"_s));
    EXPECT_FALSE(container.card()->retry_button());
    bool hint = false;
    for (auto* l : container.card()->findChildren<QLabel*>())
        hint |= l->text().startsWith(u"💡 "_s);
    EXPECT_FALSE(hint);
}

} // namespace

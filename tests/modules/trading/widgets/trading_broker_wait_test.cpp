// A broker that accepts a request and never answers must not freeze the
// window: it paints and answers the user within a second, the page shows it
// is busy and takes no second order meanwhile, and the call ends at the
// user's connection time-out.

#include "trading_order_desk_fixture.h"
#include "trading_page_fixture.h"

#include "modules/trading/widgets/order_entry_view.h"
#include "modules/trading/widgets/trading_settings_tab.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/recorded.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

KiteStandIn::Fault silent()
{
    KiteStandIn::Fault fault;
    fault.never_answer = true;
    return fault;
}

// What the window did while a broker call waited: the timer's turns, and
// when a key pressed at the start reached a line edit of another page.
struct WindowWatch {
    WindowWatch()
    {
        other.show();
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(20);
        clock.start();
        // As a user typing elsewhere in the window just after the call went out.
        QTimer::singleShot(20, &other, [this] {
            QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s));
        });
        QObject::connect(&other, &QLineEdit::textChanged, [this] {
            if (typed_at_ms < 0)
                typed_at_ms = clock.elapsed();
        });
    }
    QLineEdit other;
    QTimer ticker;
    QElapsedTimer clock;
    int ticks = 0;
    qint64 typed_at_ms = -1;
};

class BrokerWaitPageTest : public TradingPageFixture {};

TEST_F(BrokerWaitPageTest, WindowAnswersAndThePageShowsItIsBusyWhileTheBrokerIsSilent)
{
    login();
    ASSERT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    page().trading_config()->connection_timeout_ms = 2500;
    kite_.fail_next(u"/user/margins"_s, silent());
    kite_.clear_requests();

    struct Seen {
        bool bar_shown = false, tabs_enabled = true, refresh_enabled = true, connect_enabled = true;
        int ticks = 0;
    } seen;
    WindowWatch watch;
    QTimer::singleShot(900, page().tabs(), [&] {
        seen.bar_shown = !page().busy_bar()->isHidden();
        seen.tabs_enabled = page().tabs()->isEnabled();
        seen.refresh_enabled = page().auto_refresh_box()->isEnabled();
        seen.connect_enabled = page().connect_button()->isEnabled();
        seen.ticks = watch.ticks;
    });
    LogCapture logs;
    page().refresh_data();

    EXPECT_GE(seen.ticks, 20) << "the window's timers must keep turning while the broker is silent";
    ASSERT_GE(watch.typed_at_ms, 0) << "a key pressed meanwhile must reach the window";
    EXPECT_LT(watch.typed_at_ms, 1000);
    EXPECT_TRUE(seen.bar_shown);
    EXPECT_FALSE(seen.tabs_enabled);
    EXPECT_FALSE(seen.refresh_enabled);
    EXPECT_FALSE(seen.connect_enabled);

    // The call ended at the user's time-out, once, and the refresh went on.
    ASSERT_TRUE(eventually([&] { return kite_.count(u"/user/margins"_s) >= 1; }));
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 1);
    EXPECT_TRUE(logs.has_prefix(u"Failed to get margins: Request timed out after 2.5 s"_s));
    EXPECT_GE(kite_.count(u"/orders"_s), 1);
    EXPECT_TRUE(page().busy_bar()->isHidden());
    EXPECT_TRUE(page().tabs()->isEnabled());
    EXPECT_TRUE(page().connect_button()->isEnabled());
}

TEST_F(BrokerWaitPageTest, TickTimersSkipTheirTurnWhileACallWaits)
{
    login();
    page().trading_config()->connection_timeout_ms = 1200;
    page().start_intelligent_refresh_system();
    kite_.fail_next(u"/user/margins"_s, silent());
    kite_.clear_requests();
    const int orders_before = views_->orders;
    // Each tick that fires during the wait would ask the broker again.
    QTimer::singleShot(300, page().tabs(), [&] { time_->advance(trading::TradingWidget::tick_interval_ms); });
    QTimer::singleShot(600, page().tabs(), [&] {
        time_->advance(trading::TradingWidget::connection_check_interval_ms);
    });
    page().refresh_data();
    ASSERT_TRUE(eventually([&] { return kite_.count(u"/user/margins"_s) >= 1; }));
    EXPECT_EQ(kite_.count(u"/user/margins"_s), 1);
    // Only the refresh's own one orders call: the skipped tick asked for none.
    EXPECT_EQ(kite_.count(u"/orders"_s), 1);
    EXPECT_EQ(views_->orders, orders_before + 1);
}

TEST_F(BrokerWaitPageTest, TickThatWaitsOnTheBrokerLetsThePagePaintAndShowItIsBusy)
{
    login();
    page().trading_config()->connection_timeout_ms = 1200;
    page().start_intelligent_refresh_system();
    kite_.fail_next(u"/orders"_s, silent());
    bool paints_during_wait = false, bar_during_wait = false;
    QTimer::singleShot(600, page().tabs(), [&] {
        paints_during_wait = page().updatesEnabled();
        bar_during_wait = !page().busy_bar()->isHidden();
    });
    time_->advance(trading::TradingWidget::tick_interval_ms); // the tick's orders group meets the silent broker
    EXPECT_TRUE(paints_during_wait) << "a tick holds repaints only while the broker answers quickly";
    EXPECT_TRUE(bar_during_wait);
    EXPECT_TRUE(page().updatesEnabled());
    EXPECT_TRUE(page().busy_bar()->isHidden());
    EXPECT_FALSE(page().is_refreshing());
}

class SettingsTimeoutTest : public TradingPageFixture {};

TEST_F(SettingsTimeoutTest, ConnectionTimeoutOfTheSettingsIsEachCallsLimit)
{
    struct Case {
        const char* name;
        QByteArray file; // app_settings.json, empty for none
        int expected_ms;
    };
    const std::vector<Case> cases{
        {"no settings file", {}, 30000},
        {"saved value", R"({"connection_timeout": 12})", 12000},
        {"below the range", R"({"connection_timeout": 1})", 5000},
        {"above the range", R"({"connection_timeout": 600})", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_.reset();
        QFile::remove(data_dir_ + u"/app_settings.json"_s);
        if (!c.file.isEmpty())
            kestrova::atomic_file::replace_private_file(data_dir_ + u"/app_settings.json"_s, c.file);
        EXPECT_EQ(page().trading_config()->connection_timeout_ms, c.expected_ms);
        EXPECT_EQ(page().settings_tab()->timeout_spin->value() * 1000, c.expected_ms);
    }

    // A saved change reaches the client already connected, at its next call.
    save_token();
    page_.reset();
    QFile::remove(data_dir_ + u"/app_settings.json"_s);
    page().auto_connect();
    ASSERT_NE(page().api_client(), nullptr);
    page().settings_tab()->timeout_spin->setValue(7);
    page().settings_tab()->save_app_settings();
    EXPECT_EQ(page().trading_config()->connection_timeout_ms, 7000);
    page().trading_config()->connection_timeout_ms = 300; // as short as a test can wait
    kite_.fail_next(u"/user/profile"_s, silent());
    LogCapture logs;
    EXPECT_FALSE(page().api_client()->get_profile().has_value());
    EXPECT_TRUE(logs.has_prefix(u"Failed to get profile: Request timed out after 0.3 s"_s));
}

class BrokerWaitOrderTest : public OrderDeskFixture {};

TEST_F(BrokerWaitOrderTest, SilentBrokerGetsTheOrderOnceAndTheWindowAnswersMeanwhile)
{
    connect_today();
    config_->connection_timeout_ms = 1500;
    kite_.fail_next(u"/orders/regular"_s, silent());
    trading::OrderEntryView view(desk());
    view.symbol_edit()->setText(u"INFY"_s);
    WindowWatch watch;
    int ticks_at_1s = 0;
    QTimer::singleShot(1000, &view, [&] { ticks_at_1s = watch.ticks; });
    view.place_order();

    EXPECT_GE(ticks_at_1s, 20);
    ASSERT_GE(watch.typed_at_ms, 0);
    EXPECT_LT(watch.typed_at_ms, 1000);
    // Confirmation first, one request, no resend, and the user told to look before trying again.
    EXPECT_EQ(prompts_->count(u"Confirm Order"_s), 1);
    EXPECT_EQ(recorded([this] { return order_requests(); }).size(), 1);
    EXPECT_TRUE(prompts_->has(u"Error"_s, u"No answer from the broker: the order may have been placed. Check the "
                                          "Orders tab before trying again."_s));
    EXPECT_EQ(order_refreshes_, 1);
    EXPECT_EQ(full_refreshes_, 0);
}

} // namespace

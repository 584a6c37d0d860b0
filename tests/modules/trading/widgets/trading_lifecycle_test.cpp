#include "trading_page_fixture.h"

#include "modules/trading/widgets/login/token_status_widget.h"
#include "support/log_capture.h"

#include <QCheckBox>
#include <QDesktopServices>
#include "modules/trading/widgets/login/authentication_dialog.h"
#include <QLineEdit>
#include "modules/trading/widgets/settings/trading_settings_tab.h"
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace kestrova::testing;
namespace trading = kestrova::trading;

namespace {

class TradingLifecycleTest : public TradingPageFixture {};

// A key with an empty secret must stop the connect before a client is built: the user lands on tab
// 6 and the broker hears nothing.
TEST_F(TradingLifecycleTest, ConnectWithoutSecretAsksForSettings)
{
    set_config_file(u"key"_s, u""_s);
    page().connect_to_zerodha();
    settle();
    EXPECT_TRUE(prompts_->has(u"Settings Required"_s, u"Please configure API key and secret in Settings tab first."_s));
    EXPECT_EQ(page().tabs()->currentIndex(), 6);
    EXPECT_EQ(page().api_client(), nullptr);
    EXPECT_TRUE(kite_.requests().isEmpty());
}

// Pins the state a login leaves behind. The token manager exists and its validation timer runs,
// while the quick timer and the refresh tick stay off; later tests build on these defaults.
TEST_F(TradingLifecycleTest, FreshLoginConnectsWatchesAndRefreshes)
{
    LogCapture logs;
    login();
    EXPECT_EQ(prompts_->login_dialogs, 1);
    EXPECT_EQ(prompts_->last_login_url, kite_.login_url() + u"/connect/login?v=3&api_key=kite-key-1"_s);
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    EXPECT_EQ(page().profile_text(), u"Asha Rao (AB1234) - ZERODHA"_s);
    EXPECT_EQ(page().connect_button()->text(), u"Disconnect"_s);
    EXPECT_TRUE(prompts_->has(u"Success"_s, u"Connected to Zerodha successfully!"_s));
    ASSERT_NE(page().token_manager(), nullptr);
    EXPECT_TRUE(page().token_manager()->is_validation_timer_active());
    EXPECT_FALSE(page().token_manager()->is_quick_timer_active());
    EXPECT_EQ(views_->summaries, 1);
    EXPECT_FALSE(page().refresh_timer()->is_active()); // a login starts no tick
    // The secret itself must not appear in what the broker receives, even though the login needs
    // it.
    EXPECT_FALSE(kite_.secret_was_sent());
    EXPECT_TRUE(page().token_status_widget()->connection_text().contains(u"Connected"_s));
}

// A blank answer ends the login before the session request. The paste helper is checked here too:
// it trims a bare token, and takes only the request_token value out of a whole redirect address.
TEST_F(TradingLifecycleTest, BlankTokenAsksForItAndCallsNobody)
{
    prompts_->token_answer = u""_s;
    page().connect_to_zerodha();
    settle();
    EXPECT_TRUE(prompts_->has(u"Warning"_s, u"Please enter the request token."_s));
    EXPECT_EQ(kite_.count(u"/session"_s), 0);

    EXPECT_EQ(trading::request_token_from_paste(u"  abc  "_s), u"abc"_s);
    EXPECT_EQ(trading::request_token_from_paste(
                  u"https://127.0.0.1/cb?action=login&type=login&status=success&request_token=req-token-42"_s),
              u"req-token-42"_s);
}

TEST_F(TradingLifecycleTest, SavedTokenConnectsWithoutLoginAndSurvivesDisconnect)
{
    save_token();
    page().connect_to_zerodha();
    settle();
    EXPECT_EQ(prompts_->login_dialogs, 0);
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    // Connecting from a saved token creates no token manager; in these tests one appears only
    // after a login through the dialog.
    EXPECT_EQ(page().token_manager(), nullptr);

    page().disconnect_from_zerodha();
    settle();
    EXPECT_EQ(page().status_text(), u"Not Connected"_s);
    EXPECT_TRUE(page().force_reconnect_button()->isVisibleTo(&page()));
    EXPECT_EQ(views_->clears, 1);
    // Disconnecting keeps the token file, which is what lets the second connect below succeed with
    // no login dialog.
    EXPECT_TRUE(QFile::exists(token_file()));

    page().connect_to_zerodha();
    settle();
    EXPECT_EQ(prompts_->login_dialogs, 0);
    EXPECT_TRUE(page().api_client()->is_authenticated());
}

// The waits between attempts double: 5 s, 10 s, then 20 s. The status moves to 2/3 after 5 s, to
// 3/3 after 15 s in all, and gives up after 35 s, when the retry timer must stop too.
TEST_F(TradingLifecycleTest, RetriesShowTheirCountAndGiveUp)
{
    auto config = page().trading_config();
    config->auto_login = true;
    save_token();
    page().auto_connect();
    settle();
    ASSERT_TRUE(page().refresh_timer()->is_active());
    // The broker stops answering and no new client can be built.
    kite_.fail_next(u"/user/profile"_s, {500, KiteStandIn::error_body(u"GeneralException"_s, u"down"_s)}, 100);
    config->endpoints.api_root = QUrl(u"http://example.com"_s);
    page().handle_connection_loss();
    settle();
    EXPECT_FALSE(page().refresh_timer()->is_active());
    pass(5000);
    EXPECT_EQ(page().status_text(), u"Retrying connection... (2/3)"_s);
    pass(10000);
    EXPECT_EQ(page().status_text(), u"Retrying connection... (3/3)"_s);
    // The last wait is split into 19999 ms and 1 ms so that giving up even slightly early fails
    // the test.
    pass(19999);
    EXPECT_EQ(page().status_text(), u"Retrying connection... (3/3)"_s);
    pass(1);
    EXPECT_EQ(page().status_text(), u"Connection failed - Max retries reached"_s);
    EXPECT_FALSE(page().retry_timer()->is_active());
}

// With the broker answering again, the first retry after 5 s succeeds. It must also undo the
// traces of the loss: the attempt count returns to 0, the retry timer stops and the refresh tick
// runs again.
TEST_F(TradingLifecycleTest, RetryWithHeldTokenReconnects)
{
    page().trading_config()->auto_login = true;
    settle();
    save_token();
    page().auto_connect();
    settle();
    page().handle_connection_loss(); // as the connection check does when the broker does not answer
    settle();
    EXPECT_TRUE(page().retry_timer()->is_active());
    pass(5000);
    EXPECT_EQ(page().retry_attempts(), 0);
    EXPECT_FALSE(page().retry_timer()->is_active());
    EXPECT_TRUE(page().refresh_timer()->is_active());
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
}

// A refused token is handled in two stages. The tick at 5 s meets the refusal and deletes the
// token file; by 30 s the user has been asked about reconnecting. Since the scripted answer is No,
// the page stays disconnected and the connection monitor stops, so the question is not raised
// again by that timer.
TEST_F(TradingLifecycleTest, RefusedTokenAsksToReconnect)
{
    prompts_->answer_yes = false;
    save_token();
    page().auto_connect(); // auto_login is not needed to run it directly
    settle();
    kite_.revoke_all_tokens();
    pass(5000); // the tick's profile request meets the refusal and clears the token
    EXPECT_FALSE(QFile::exists(token_file()));
    pass(25000);
    EXPECT_TRUE(prompts_->has(u"Token Expired"_s,
                              u"Your Zerodha access token has expired. Would you like to reconnect now?"_s));
    EXPECT_EQ(page().status_text(), u"Token Expired - Please reconnect"_s);
    EXPECT_FALSE(page().connection_monitor_timer()->is_active());
}

// A tick comes every 5 s, but a group runs only once its own interval has passed since its last
// run. Market data runs at 5 s and next at 20 s (15 s apart), analytics at 5 s and next at 65 s
// (60 s apart). The counts just before each due time show that nothing runs early.
TEST_F(TradingLifecycleTest, GroupsFallDueByTheirIntervals)
{
    save_token();
    page().auto_connect();
    settle();
    // The refresh on connecting already updated the market view, so later counts are taken
    // relative to this one.
    const int market_after_refresh = views_->market;
    pass(5000); // first tick: all four groups
    EXPECT_EQ(views_->analytics, 1);
    EXPECT_EQ(views_->market, market_after_refresh + 1);
    pass(10000); // ticks at 10 s and 15 s: market is due again only at 20 s
    EXPECT_EQ(views_->market, market_after_refresh + 1);
    pass(5000);
    EXPECT_EQ(views_->market, market_after_refresh + 2);
    pass(40000); // 60 s: analytics not before 65 s
    EXPECT_EQ(views_->analytics, 1);
    pass(5000);
    EXPECT_EQ(views_->analytics, 2);
}

TEST_F(TradingLifecycleTest, TickDuringAModalBoxIsSkipped)
{
    LogCapture logs;
    save_token();
    page().auto_connect();
    settle();
    int nested_runs = 0;
    views_->during_analytics = [&] {
        // Time is advanced only on the first run of the hook; otherwise a tick that was wrongly
        // let through could nest again and again.
        if (nested_runs++ == 0)
            time_->advance(5000); // the box is open while the next tick fires
    };
    pass(5000);
    EXPECT_EQ(views_->analytics, 1);
    EXPECT_TRUE(logs.contains(u"Refresh already in progress, skipping..."_s));
    EXPECT_FALSE(page().is_refreshing());
}

// The token manager outlives a disconnect and is reused, so a later login must hand it the new
// client. If it kept the earlier one, its checks would go through a client the page no longer
// uses.
TEST_F(TradingLifecycleTest, WatcherFollowsTheClientOfALaterLogin)
{
    login();
    trading::TokenManager* watcher = page().token_manager();
    ASSERT_NE(watcher, nullptr);
    page().disconnect_from_zerodha();
    settle();
    EXPECT_FALSE(watcher->is_validation_timer_active());
    // Without the saved token the next connect has to go through the login dialog, which is the
    // path under test.
    QFile::remove(token_file());
    login();
    EXPECT_EQ(page().token_manager(), watcher);
    EXPECT_EQ(watcher->api_client().get(), page().api_client());
    kite_.clear_requests();
    // Five minutes are enough for the validation timer to ask the broker for the profile; no
    // failures counted means the request went through the new client.
    pass(300000);
    EXPECT_GE(kite_.count(u"/user/profile"_s), 1);
    EXPECT_EQ(watcher->consecutive_failures(), 0);
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
}

// At 05:00 the token has one hour left before the 06:00 expiry, so the login also starts the quick
// checks. One minute then brings one check, seen as two profile requests.
TEST_F(TradingLifecycleTest, QuickChecksOnlyAfterALoginNearExpiry)
{
    time_->set_now(QDateTime(QDate(2026, 12, 26), QTime(5, 0)));
    settle();
    login();
    ASSERT_NE(page().token_manager(), nullptr);
    EXPECT_TRUE(page().token_manager()->is_quick_timer_active());
    kite_.clear_requests();
    pass(60000);
    EXPECT_EQ(kite_.count(u"/user/profile"_s), 2); // the quick check and the status it reports
}

// The counterpart of the test before: the manager exists, but with expiry far off its quick timer
// stays idle.
TEST_F(TradingLifecycleTest, NoQuickChecksAfterAMorningLogin)
{
    login();
    ASSERT_NE(page().token_manager(), nullptr);
    EXPECT_FALSE(page().token_manager()->is_quick_timer_active());
}

// The hour part is left out when it would be zero, as at 05:59. At exactly 06:00 the countdown
// already aims at the next day, giving 24h 0m and not 0m.
TEST(TokenStatusCountdown, ShowsHoursAndMinutesToSixInTheMorning)
{
    struct Case {
        QTime now;
        QString text;
    };
    for (const Case& c : {Case{QTime(5, 59), u"Next expiry in: ~1m"_s}, Case{QTime(4, 30), u"Next expiry in: ~1h 30m"_s},
                          Case{QTime(6, 0), u"Next expiry in: ~24h 0m"_s}}) {
        auto time = std::make_shared<ManualTimeSource>(QDateTime(QDate(2026, 12, 26), c.now));
        trading::TokenStatusWidget widget(time);
        widget.update_display();
        EXPECT_EQ(widget.countdown_text(), c.text);
    }
    // The next expiry must also roll over the end of a month: late on the 31st it falls on the
    // 1st.
    EXPECT_EQ(trading::next_token_expiry(QDateTime(QDate(2026, 1, 31), QTime(23, 30))),
              QDateTime(QDate(2026, 2, 1), QTime(6, 0)));
}

} // namespace

namespace {

// One user's path from an unconfigured page to a session renewed after expiry, checking that state
// carried from step to step does not break the next one.
TEST_F(TradingLifecycleTest, NewUserConnectsRefreshesLosesAndRegainsTheConnection)
{
    set_config_file(u"REPLACE_WITH_YOUR_API_KEY"_s, u"REPLACE_WITH_YOUR_API_SECRET"_s);
    EXPECT_TRUE(page().trading_config()->api_key.isEmpty()); // placeholders are refused
    EXPECT_EQ(page().trading_config()->endpoints.api_root, QUrl(kite_.base_url()));
    // The credentials go in through the settings tab, so this also checks that saving there
    // reaches the page without rebuilding it.
    auto& settings = *page().settings_tab();
    settings.api_key_edit->setText(QString::fromLatin1(KiteStandIn::api_key));
    settings.api_secret_edit->setText(QString::fromLatin1(KiteStandIn::api_secret));
    settings.save_settings();

    login();
    ASSERT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    page().auto_refresh_box()->setChecked(true);
    settle();
    EXPECT_TRUE(page().refresh_timer()->is_active());
    page().refresh_data(); // a full refresh leaves automatic refreshing as it was
    settle();
    EXPECT_TRUE(page().refresh_timer()->is_active());

    kite_.revoke_all_tokens(); // the next morning
    // Set to Yes so that the expiry question leads straight into a new connect, the opposite of
    // the refused-token test.
    prompts_->answer_yes = true;
    pass(30000);
    EXPECT_TRUE(prompts_->has(u"Token Expired"_s,
                              u"Your Zerodha access token has expired. Would you like to reconnect now?"_s));
    EXPECT_EQ(prompts_->login_dialogs, 2); // Yes ran Connect, which asked for a new login
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
    EXPECT_TRUE(page().api_client()->is_authenticated());
    EXPECT_FALSE(kite_.secret_was_sent());
}

} // namespace

namespace {

// Stands in for the system browser.
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by name through the meta-object, so it must remain a slot called
    // open that takes a QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST(TradingLoginDialog, OpensTheLoginPageInTheBrowserAndReadsThePaste)
{
    UrlCatcher browser;
    // Web addresses now go to the catcher, so the click below opens no real browser.
    QDesktopServices::setUrlHandler(u"http"_s, &browser, "open");
    trading::AuthenticationDialog dialog(u"http://127.0.0.1:9/connect/login?v=3&api_key=k"_s);
    EXPECT_EQ(dialog.windowTitle(), u"Zerodha Authentication"_s);
    dialog.findChild<QPushButton*>(u"openLoginButton"_s)->click();
    // The handler applies to the whole process. It is removed before the first ASSERT, which could
    // leave the test early and keep it registered.
    QDesktopServices::unsetUrlHandler(u"http"_s);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(u"http://127.0.0.1:9/connect/login?v=3&api_key=k"_s));
    // Whitespace alone counts as no token, and the trailing space in the paste below must not end
    // up in the token.
    dialog.token_field()->setText(u"   "_s);
    EXPECT_EQ(dialog.get_request_token(), QString());
    dialog.token_field()->setText(u"http://127.0.0.1/cb?status=success&request_token=abc123 "_s);
    EXPECT_EQ(dialog.get_request_token(), u"abc123"_s);
}

} // namespace

#include "trading_lifecycle_test.moc"

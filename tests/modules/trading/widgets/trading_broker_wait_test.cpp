// A broker that answers slowly, never answers, or refuses connections must
// never hold the window: every call returns at once and its answer comes as
// a continuation, one call is out at any moment, an outage costs one
// time-out, and quitting with an order out asks first.

#include "trading_page_fixture.h"

#include "modules/trading/widgets/orders/order_entry_view.h"
#include "modules/trading/widgets/login/startup_dialog.h"
#include "modules/trading/widgets/views/trading_market_view.h"
#include "modules/trading/widgets/settings/trading_settings_tab.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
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

// Keys as the window's event queue gets them from the user.
void post_keys(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c)));
    }
}

class BrokerWaitTest : public TradingPageFixture {
protected:
    trading::OrderEntryView* entry() { return page().frames() ? page().frames()->order_entry() : nullptr; }
    // The page with its own tabs, connected by a login of this run (a token that carries orders).
    void connect_with_tabs()
    {
        views_.reset();
        login();
        ASSERT_TRUE(page().api_client() && page().api_client()->is_authenticated());
        kite_.clear_requests();
    }
};

TEST_F(BrokerWaitTest, RefreshReturnsAtOnceAndTheWindowTurnsWhileTheBrokerIsSilent)
{
    login();
    page().trading_config()->connection_timeout_ms = 60000; // the wait ends by Cancel, not by a time-out
    kite_.fail_next(u"/user/margins"_s, silent());
    kite_.clear_requests();

    page().refresh_data();
    // Back here before any answer: nothing waited on the window's thread.
    EXPECT_TRUE(page().broker_queue().is_busy());
    bool timer_fired_during_call = false;
    QTimer::singleShot(0, page().tabs(), [&] { timer_fired_during_call = page().broker_queue().is_busy(); });
    ASSERT_TRUE(eventually([&] { return kite_.count(u"/user/margins"_s) == 1; }));
    ASSERT_TRUE(eventually([&] { return timer_fired_during_call; }));

    // Busy without blocking: the bar, Cancel and Disconnect at hand, no second refresh, the tabs usable.
    EXPECT_FALSE(page().busy_bar()->isHidden());
    EXPECT_FALSE(page().cancel_button()->isHidden());
    EXPECT_FALSE(page().refresh_button()->isEnabled());
    EXPECT_EQ(page().connect_button()->text(), u"Disconnect"_s);
    EXPECT_TRUE(page().connect_button()->isEnabled());
    EXPECT_TRUE(page().tabs()->isEnabled());

    page().cancel_button()->click();
    EXPECT_FALSE(page().broker_queue().is_busy());
    EXPECT_TRUE(page().busy_bar()->isHidden());
    EXPECT_TRUE(page().refresh_button()->isEnabled());
    EXPECT_FALSE(page().is_refreshing());
    // The rest of the cancelled refresh never goes out.
    settle();
    EXPECT_EQ(kite_.requests().size(), 1);
}

// An outage ends after one time-out: one request without an answer, no further call, said once.
TEST_F(BrokerWaitTest, RefreshAgainstAnUnreachableBrokerEndsAtTheFirstFailure)
{
    struct Case {
        const char* name;
        bool refuse; // connections refused, else accepted and left silent
    };
    for (const Case c : {Case{"silent", false}, Case{"refusing", true}}) {
        SCOPED_TRACE(c.name);
        page_.reset();
        save_token();
        if (c.refuse) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            const QByteArray json = QStringLiteral(R"({"api_key": "%1", "api_secret": "%2", "api_root": "http://127.0.0.1:%3"})")
                                        .arg(QString::fromLatin1(KiteStandIn::api_key),
                                             QString::fromLatin1(KiteStandIn::api_secret))
                                        .arg(port)
                                        .toUtf8();
            kestrova::atomic_file::replace_private_file(config_file_, json);
        } else {
            set_config_file(QString::fromLatin1(KiteStandIn::api_key), QString::fromLatin1(KiteStandIn::api_secret));
            kite_.fail_next(u"/user"_s, silent(), 10);
        }
        page().trading_config()->connection_timeout_ms = 300;
        int unanswered = 0;
        QObject::connect(&page().broker_queue(), &trading::BrokerQueue::unanswered, [&] { ++unanswered; });
        LogCapture logs;
        kite_.clear_requests();
        page().auto_connect();
        settle();
        EXPECT_EQ(unanswered, 1);
        EXPECT_EQ(kite_.requests().size(), c.refuse ? 0 : 1);
        EXPECT_FALSE(logs.contains(u"✅ Data refresh completed successfully"_s));
        EXPECT_EQ(page().status_text(), u"Not Connected"_s);
        EXPECT_TRUE(page().profile_text().startsWith(u"No answer from the broker: "_s));
        EXPECT_FALSE(page().refresh_timer()->is_active());
        EXPECT_FALSE(page().is_refreshing());
        kite_.fail_next(u"/user"_s, {200, "{}"}, 0);
    }
}

// One call is out at any moment, whoever asks: the tick, the connection check,
// "Test Connection", the start-up dialog, the order form and the token watcher.
TEST_F(BrokerWaitTest, EveryCallerWaitsItsTurnInTheOneQueue)
{
    connect_with_tabs();
    page().start_intelligent_refresh_system();
    kite_.set_delay_ms(40);
    kite_.clear_requests();

    page().intelligent_refresh_data();
    page().settings_tab()->api_key_edit->setText(QString::fromLatin1(KiteStandIn::api_key));
    page().settings_tab()->api_secret_edit->setText(QString::fromLatin1(KiteStandIn::api_secret));
    page().settings_tab()->test_api_connection();
    EXPECT_FALSE(page().settings_tab()->test_button_->isEnabled()) << "a second test waits for the first";
    page().show_startup_auth_dialog();
    entry()->symbol_edit()->setText(u"INFY"_s);
    entry()->get_symbol_quote();
    page().monitor_connection(); // skipped: the line is busy
    page().refresh_data();
    if (page().token_manager())
        page().token_manager()->validate_token();
    settle();

    EXPECT_GE(kite_.requests().size(), 8);
    EXPECT_EQ(kite_.max_open(), 1);
    EXPECT_EQ(page().settings_tab()->api_status->text(), u"Connection Test Successful"_s);
    EXPECT_TRUE(page().settings_tab()->test_button_->isEnabled());
}

TEST_F(BrokerWaitTest, StartupDialogClosesBeforeItsConnectAndTakesOneClick)
{
    save_token();
    int connects = 0;
    bool closed_before = false;
    prompts_->on_dialog = [&](QDialog& dialog) {
        auto* startup = qobject_cast<trading::ZerodhaStartupDialog*>(&dialog);
        ASSERT_NE(startup, nullptr);
        QObject::connect(startup, &trading::ZerodhaStartupDialog::connect_now_requested, [&] {
            ++connects;
            closed_before = startup->result() == QDialog::Accepted && !startup->connect_now_button()->isEnabled();
        });
        startup->connect_now_button()->click();
        startup->connect_now_button()->click();
    };
    page().show_startup_auth_dialog();
    settle();
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(closed_before);
    EXPECT_EQ(page().status_text(), u"Connected to Zerodha"_s);
}

// Keys typed while the broker is slow all arrive, and focus stays where the user is typing:
// on another page during the tick, and on the trading page itself during a refresh.
TEST_F(BrokerWaitTest, TypingDuringBrokerCallsLosesNoKeyAndNoFocus)
{
    connect_with_tabs();
    kite_.set_delay_ms(60);
    QStackedWidget window;
    auto* expense_page = new QLineEdit;
    window.addWidget(&page());
    window.addWidget(expense_page);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // On the trading page: the market tab's symbol box, during a full refresh.
    page().tabs()->setCurrentIndex(2);
    QLineEdit* symbol = page().frames()->market()->symbol_input;
    symbol->setFocus();
    page().refresh_data();
    post_keys(symbol, u"INF"_s);
    ASSERT_TRUE(eventually([&] { return symbol->text() == u"INF"_s; }));
    EXPECT_TRUE(page().broker_queue().is_busy()) << "the keys came while the refresh waited";
    settle();
    EXPECT_EQ(QApplication::focusWidget(), symbol);

    // On another page: the tick goes on (it asks only for what a hidden page needs).
    window.setCurrentWidget(expense_page);
    expense_page->setFocus();
    page().start_intelligent_refresh_system();
    kite_.clear_requests();
    QString typed;
    for (int tick = 0; tick < 3; ++tick) {
        time_->advance(trading::TradingWidget::tick_interval_ms);
        typed += u"12,"_s;
        post_keys(expense_page, u"12,"_s);
        ASSERT_TRUE(eventually([&] { return expense_page->text() == typed; }));
    }
    settle();
    EXPECT_EQ(expense_page->text(), typed);
    EXPECT_EQ(QApplication::focusWidget(), expense_page);
    EXPECT_EQ(kite_.requests().size(), 0) << "a hidden page's tick fills no views";
    window.removeWidget(&page());
    page().setParent(nullptr);
}

TEST_F(BrokerWaitTest, QuitWithAnOrderOutAsksAndSaysWhereToCheck)
{
    connect_with_tabs();
    page().trading_config()->connection_timeout_ms = 60000;
    EXPECT_TRUE(page().may_close()); // nothing out: no question
    EXPECT_EQ(prompts_->count(u"Order Waiting"_s), 0);

    kite_.fail_next(u"/orders/regular"_s, silent());
    entry()->symbol_edit()->setText(u"INFY"_s);
    entry()->place_order();
    ASSERT_TRUE(eventually([&] { return kite_.count(u"/orders/regular"_s) == 1; }));
    EXPECT_TRUE(page().broker_queue().order_pending());
    entry()->place_order(); // a second click while the first waits sends nothing
    EXPECT_EQ(prompts_->count(u"Confirm Order"_s), 1);

    prompts_->answer_yes = false;
    EXPECT_FALSE(page().may_close());
    EXPECT_TRUE(prompts_->has(u"Order Waiting"_s, u"An order is waiting for the broker's answer. Quit anyway?"_s));
    EXPECT_TRUE(page().broker_queue().order_pending()) << "staying keeps waiting for the answer";

    prompts_->answer_yes = true;
    EXPECT_TRUE(page().may_close());
    EXPECT_EQ(prompts_->count(u"Order Not Confirmed"_s), 1);
    EXPECT_EQ(kite_.count(u"/orders/regular"_s), 1) << "never resent";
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

    // A saved change reaches the client already connected, at its next call, "Test Connection" included.
    save_token();
    page_.reset();
    QFile::remove(data_dir_ + u"/app_settings.json"_s);
    page().auto_connect();
    settle();
    ASSERT_NE(page().api_client(), nullptr);
    page().settings_tab()->timeout_spin->setValue(7);
    page().settings_tab()->save_app_settings();
    EXPECT_EQ(page().trading_config()->connection_timeout_ms, 7000);
    page().trading_config()->connection_timeout_ms = 300; // as short as a test can wait
    kite_.fail_next(u"/user/profile"_s, silent(), 2);
    LogCapture logs;
    EXPECT_FALSE(answer_of<std::optional<QJsonObject>>([&](QObject* o, auto done) {
                     page().api_client()->get_profile(o, done);
                 }).has_value());
    EXPECT_TRUE(logs.has_prefix(u"Failed to get profile: Request timed out after 0.3 s"_s));
    page().settings_tab()->api_key_edit->setText(QString::fromLatin1(KiteStandIn::api_key));
    page().settings_tab()->api_secret_edit->setText(QString::fromLatin1(KiteStandIn::api_secret));
    page().settings_tab()->test_api_connection();
    settle();
    EXPECT_TRUE(prompts_->has(u"Failed"_s, u"API connection test failed.\n\nRequest timed out after 0.3 s"_s)
                || logs.has_prefix(u"API connection test failed: Request timed out after 0.3 s"_s));
}

} // namespace

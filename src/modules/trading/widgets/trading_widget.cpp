/*
 * Runs the trading page: it builds the header, the connection panel and the tabs, and steers one
 * broker client through login, refresh, monitoring, reconnecting and logout. A full refresh asks
 * the client for margins, positions, holdings and orders in turn and hands the answers to the tabs
 * through views_, while timer ticks do smaller rounds through tick_. The client is replaced on
 * connecting and dropped on disconnecting or logout, so a late answer has to test api_client_
 * again. Its clients share one broker queue, whose signals drive the waiting controls and the
 * handling of an outage.
 */
#include "modules/trading/widgets/trading_widget.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/trading/widgets/orders/order_entry_view.h"
#include "modules/trading/widgets/orders/order_views.h"
#include "modules/trading/widgets/login/startup_dialog.h"
#include "modules/trading/widgets/views/trading_analytics_view.h"
#include "modules/trading/widgets/login/token_status_widget.h"
#include "modules/trading/widgets/views/trading_dashboard_view.h"
#include "modules/trading/widgets/views/trading_market_view.h"
#include "modules/trading/widgets/views/trading_portfolio_view.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/settings/trading_settings_tab.h"
#include "modules/trading/widgets/trading_views.h"
#include "modules/trading/widgets/login/login_flow.h"
#include "kit/common/tab_pages.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcTrading, "src.modules.trading.trading_widget.TradingWidget")

constexpr const char* kGreen = "#28A745";
constexpr const char* kRed = "#DC3545";
constexpr const char* kOrange = "#FD7E14";

// Made without a parent, so the caller owns the frame until a tab widget takes it over in addTab.
QWidget* frame_with_note(const QString& note)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    auto* label = new QLabel(note, frame);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: #6C757D;"_s);
    layout->addWidget(label);
    return frame;
}

// The two colours go in through one arg call, which fills %1 and %2 in a single pass. The disabled
// rule has to be part of this sheet, because a sheet with its own button colours would otherwise
// keep them on a disabled button.
QPushButton* panel_button(const QString& text, const QString& background, const QString& foreground, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Greyed while the broker keeps a call waiting, as the page's other controls.
    b->setStyleSheet(u"QPushButton { background-color: %1; color: %2; padding: 6px 14px; border-radius: 4px;"
                     " font-weight: bold; } QPushButton:disabled { background-color: #ADB5BD; color: #F8F9FA; }"_s
                         .arg(background, foreground));
    return b;
}

} // namespace

// Delegates with default options; the other constructor fills in a clock, prompts and views where
// they are null.
TradingWidget::TradingWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : TradingWidget(data_manager, config, Options{}, parent)
{
}

// data_manager must not be null: the initialiser list already reads its directory. The queue and
// the login flow are child objects of the page and are deleted with it.
TradingWidget::TradingWidget(DataManager* data_manager, const AppConfig&, Options options, QWidget* parent)
    : QWidget(parent), data_manager_(data_manager), data_directory_(data_manager->data_dir()),
      time_(options.time ? options.time : TimeSource::system()),
      prompts_(options.prompts ? options.prompts : std::make_shared<DialogPrompts>()), views_(options.views),
      broker_queue_(new BrokerQueue(this)), login_(new LoginFlow(prompts_, this))
{
    const ConfigLoad loaded = load_config_from_file(options.config_file);
    if (loaded.config) {
        trading_config_ = std::make_shared<TradingConfig>(*loaded.config);
        qCInfo(lcTrading).noquote() << u"Loaded trading configuration"_s;
    } else {
        // trading_config_ is set on this path too, because the connect methods read its keys
        // without a null check. The endpoints are still read from the same file, separately from
        // the rest.
        trading_config_ = std::make_shared<TradingConfig>();
        trading_config_->endpoints = load_endpoints_from_file(options.config_file);
        qCWarning(lcTrading).noquote() << u"Using fallback empty configuration"_s;
    }
    // The timers come from the same time source as now(), so a source passed in the options
    // governs both the firing and the dates compared with it.
    refresh_timer_ = time_->make_timer();
    connection_monitor_timer_ = time_->make_timer();
    retry_timer_ = time_->make_timer();
    startup_timer_ = time_->make_timer();
    connect(refresh_timer_.get(), &ScheduledTimer::fired, this, &TradingWidget::intelligent_refresh_data);
    connect(connection_monitor_timer_.get(), &ScheduledTimer::fired, this, &TradingWidget::monitor_connection);
    connect(retry_timer_.get(), &ScheduledTimer::fired, this, &TradingWidget::retry_connection);
    connect(startup_timer_.get(), &ScheduledTimer::fired, this, [this] {
        // The dialog asks the broker: wait for the turn after the calls under way.
        if (broker_queue_->is_busy())
            return;
        // Stopped before the dialog opens, so that a further firing cannot open a second one over
        // it. The early return above leaves the timer running instead, and a later firing tries
        // again.
        startup_timer_->stop();
        show_startup_auth_dialog();
    });
    // Has to come before the lines below: it fills views_ if the options gave none, and it makes
    // the settings tab, the busy bar and the buttons that they use.
    build_layout();
    // Takes a function for the client rather than a pointer, since each connect puts a new client
    // in api_client_. The views are bound by reference, so views_ must not be swapped afterwards.
    tick_ = new TickGroups(*this, [this] { return api_client_.get(); }, *views_);
    connect(broker_queue_, &BrokerQueue::busy_changed, this, &TradingWidget::show_broker_wait);
    connect(broker_queue_, &BrokerQueue::unanswered, this, &TradingWidget::broker_unreachable);
    settings_tab_->load_settings();
    settings_tab_->load_connection_timeout();
    // Only marks the dialog as wanted; trigger_startup_dialog_if_pending starts its timer.
    startup_dialog_pending_ = true;
}

// The queue is a child object, deleted by the QObject base after the page's own members are gone.
// Cancelling in the destructor's body happens while those members still exist.
TradingWidget::~TradingWidget()
{
    // Nothing answers a page that is going.
    broker_queue_->cancel_all();
}

void TradingWidget::build_layout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->addWidget(build_header());
    layout->addWidget(build_connection_panel());

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(u"tradingTabWidget"_s);
    // Views passed in the options take the place of the real tabs: frames_ is then not set here,
    // and the tab widget shows plain notes.
    if (!views_) {
        // The context gets bare pointers to the prompts and the clock, which the page keeps alive
        // through its own shared pointers. The desk below shares ownership of the same two
        // objects.
        TradingContext context{[this] { return api_client_.get(); }, prompts_.get(), time_.get(), data_directory_};
        TradingDesk desk;
        desk.client = [this] { return api_client_.get(); };
        desk.prompts = prompts_;
        desk.time = time_;
        desk.full_refresh = [this] { refresh_data(); };
        desk.token_expired = [this] { expire_token_for_orders(); };
        desk.authentication_skipped = [this] { return authentication_skipped_; };
        auto frames = std::make_shared<TradingFrames>(context, desk);
        // A plain second pointer to the object that views_ owns, kept because tab() and
        // dashboard() are not part of the TradingViews interface. It is valid as long as views_
        // holds that object.
        frames_ = frames.get();
        views_ = frames;
    }
    // The order of the addTab calls fixes the tab numbers: Dashboard is 0, Portfolio 1, Market
    // Data 2, Orders 3, Place Order 4, Analytics 5 and Settings 6.
    if (frames_) {
        tabs_->addTab(frames_->dashboard(), u"Dashboard"_s);
        tabs_->addTab(frames_->tab(TradingFrames::Tab::Portfolio), u"Portfolio"_s);
        tabs_->addTab(frames_->tab(TradingFrames::Tab::Market), u"Market Data"_s);
    } else {
        tabs_->addTab(frame_with_note(u"Dashboard"_s), u"Dashboard"_s);
        tabs_->addTab(frame_with_note(u"Portfolio"_s), u"Portfolio"_s);
        tabs_->addTab(frame_with_note(u"Market Data"_s), u"Market Data"_s);
    }
    // Covers both ways of having no tab: no frames at all, and frames that return null for this
    // tab.
    const auto tab_or_note = [](QWidget* tab, const QString& note) { return tab ? tab : frame_with_note(note); };
    const auto frame_tab = [this](TradingFrames::Tab which) { return frames_ ? frames_->tab(which) : nullptr; };
    tabs_->addTab(tab_or_note(frame_tab(TradingFrames::Tab::Orders), u"The day's orders appear here once connected."_s),
                  u"Orders"_s);
    tabs_->addTab(tab_or_note(frame_tab(TradingFrames::Tab::OrderEntry), u"Order entry opens here once connected."_s),
                  u"Place Order"_s);
    tabs_->addTab(tab_or_note(frame_tab(TradingFrames::Tab::Analytics),
                              u"Trading analytics appear here once connected."_s),
                  u"Analytics"_s);
    settings_tab_ = new TradingSettingsTab(*this, tab_page_parent(tabs_));
    // connect_to_zerodha opens this tab through settings_tab_index, so that constant has to agree
    // with the order in which the tabs are added.
    tabs_->addTab(settings_tab_, u"Settings"_s);
    // The stretch of 1 gives the tabs the height left over by the header and the connection panel.
    layout->addWidget(tabs_, 1);
}

// The busy bar and Cancel start hidden, and show_broker_wait shows them while a broker call waits.
QWidget* TradingWidget::build_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(u"headerFrame"_s);
    auto* row = new QHBoxLayout(header);
    auto* title = new QLabel(u"Zerodha Trading"_s, header);
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch();
    busy_bar_ = new QProgressBar(header);
    busy_bar_->setObjectName(u"brokerBusyBar"_s);
    busy_bar_->setRange(0, 0); // no end known: the bar only moves
    busy_bar_->setTextVisible(false);
    busy_bar_->setMaximumWidth(160);
    busy_bar_->setToolTip(u"Waiting for the broker's answer"_s);
    busy_bar_->hide();
    row->addWidget(busy_bar_);
    cancel_button_ = new QPushButton(u"Cancel"_s, header);
    cancel_button_->setToolTip(u"Stop waiting for the broker"_s);
    cancel_button_->hide();
    // Showing and hiding them moves nothing else on the page (no relayout of the tabs).
    for (QWidget* w : std::initializer_list<QWidget*>{busy_bar_, cancel_button_}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    connect(cancel_button_, &QPushButton::clicked, this, &TradingWidget::cancel_broker_calls);
    row->addWidget(cancel_button_);
    refresh_button_ = new QPushButton(u"Refresh"_s, header);
    // The lambda drops the bool that clicked sends, which does not fit refresh_data's parameter, a
    // function to run afterwards.
    connect(refresh_button_, &QPushButton::clicked, this, [this] { refresh_data(); });
    row->addWidget(refresh_button_);
    auto_refresh_box_ = new QCheckBox(u"Auto Refresh (30s)"_s, header);
    connect(auto_refresh_box_, &QCheckBox::toggled, this, &TradingWidget::toggle_auto_refresh);
    row->addWidget(auto_refresh_box_);
    return header;
}

QWidget* TradingWidget::build_connection_panel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(u"statusFrame"_s);
    // Its faces come from the theme's sheet.
    panel->setStyleSheet(u"#statusFrame { border-radius: 8px; }"_s);
    auto* column = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout;
    status_label_ = new QLabel(u"🔴 Trading: Not Connected"_s, panel);
    status_label_->setObjectName(u"statusLabel"_s);
    status_label_->setStyleSheet(u"font-weight: bold; font-size: 12px;"_s);
    profile_label_ = new QLabel(u"No user profile"_s, panel);
    profile_label_->setObjectName(u"tradingProfileLabel"_s);
    profile_label_->setStyleSheet(u"font-size: 10px;"_s);
    row->addWidget(status_label_);
    row->addWidget(profile_label_);
    row->addStretch();
    connect_button_ = panel_button(u"Connect"_s, u"#0062CC"_s, u"white"_s, panel);
    // The button's text doubles as its state: update_connection_status writes it, and this handler
    // and show_broker_wait compare it with "Disconnect". A change of wording has to be made in all
    // three places.
    connect(connect_button_, &QPushButton::clicked, this, [this] {
        if (connect_button_->text() == "Disconnect"_L1)
            disconnect_from_zerodha();
        else
            connect_to_zerodha();
    });
    force_reconnect_button_ = panel_button(u"Force Reconnect"_s, u"#FFC107"_s, u"#212529"_s, panel);
    force_reconnect_button_->setToolTip(u"Clear expired tokens and force re-authentication"_s);
    // Hidden at first; update_connection_status shows it when the page turns to not connected and
    // hides it once connected.
    force_reconnect_button_->hide();
    connect(force_reconnect_button_, &QPushButton::clicked, this, &TradingWidget::force_reconnect);
    auto* help = panel_button(u"ℹ️ Help"_s, u"#6C757D"_s, u"white"_s, panel);
    help->setToolTip(u"Learn about Zerodha authentication"_s);
    connect(help, &QPushButton::clicked, this, &TradingWidget::show_auth_help);
    help_button_ = help;
    row->addWidget(connect_button_);
    row->addWidget(force_reconnect_button_);
    row->addWidget(help);
    column->addLayout(row);
    token_status_ = new TokenStatusWidget(time_, panel);
    column->addWidget(token_status_);
    return panel;
}

QString TradingWidget::status_text() const { return status_label_->text(); }
QString TradingWidget::profile_text() const { return profile_label_->text(); }

// A new sheet replaces the old one whole, so the weight and size from build_connection_panel are
// repeated here to keep them.
void TradingWidget::set_status(const QString& text, const QString& colour)
{
    status_label_->setText(text);
    status_label_->setStyleSheet(u"font-weight: bold; font-size: 12px; color: %1;"_s.arg(colour));
}

// The queue alone does not tell: a full refresh or a tick group can still be under way between two
// of its calls. The connection check and the retry both hold back while this is true.
bool TradingWidget::is_busy() const
{
    return tick_->schedule().any_out() || refresh_out_ || broker_queue_->is_busy();
}

void TradingWidget::show_broker_wait(bool waiting)
{
    // Nothing here may start a second connect or refresh until the broker has
    // answered; Cancel and Disconnect stay at hand. The tabs stay enabled, so
    // whatever the user is typing into keeps its focus.
    busy_bar_->setVisible(waiting);
    // Cancel appears together with the bar, and both keep their place in the row when hidden.
    cancel_button_->setVisible(waiting);
    // The broker answered again: a later outage is said again.
    if (!waiting && api_client_ && !api_client_->unreachable())
        outage_reported_ = false;
    refresh_button_->setEnabled(!waiting);
    force_reconnect_button_->setEnabled(!waiting);
    // While waiting, a button that reads "Disconnect" stays usable and one that reads "Connect" is
    // greyed. Without a wait it is enabled whatever it reads.
    connect_button_->setEnabled(!waiting || connect_button_->text() == "Disconnect"_L1);
}

// Shared by the Cancel button, disconnecting and logging out.
void TradingWidget::cancel_broker_calls()
{
    broker_queue_->cancel_all();
    // The marks are cleared along with the queue, so that is_busy does not go on reporting groups
    // or a refresh whose answers are no longer awaited.
    tick_->schedule().forget_out();
    refresh_out_ = false;
    qCInfo(lcTrading).noquote() << u"Broker calls cancelled"_s;
}

void TradingWidget::broker_unreachable(const QString& error)
{
    // Said once per outage; the reconnect timer makes the next attempt.
    if (!api_client_ || outage_reported_)
        return;
    // Set before the handling below, so that further unanswered calls of the same outage return at
    // the top. new_client and a wait that ends with the broker reachable clear it again.
    outage_reported_ = true;
    if (refresh_out_)
        qCCritical(lcTrading).noquote() << u"❌ Failed to refresh data: "_s + error;
    // Cleared before the connection loss is handled, because that can lead through a new login to
    // another refresh_data, whose own mark must stand.
    refresh_out_ = false;
    handle_connection_loss();
    // Written last, since handle_connection_loss resets this label to "No user profile" on its
    // way.
    profile_label_->setText(u"No answer from the broker: "_s + error);
}

// Tells the caller whether the page may close. Only a pending order leads to a question; other
// waiting calls do not hold up closing.
bool TradingWidget::may_close()
{
    if (!broker_queue_->order_pending())
        return true;
    if (!prompts_->question(this, u"Order Waiting"_s, u"An order is waiting for the broker's answer. Quit anyway?"_s))
        return false;
    // This ends the wait, not necessarily the order, which may have reached the broker already;
    // hence the message that follows.
    broker_queue_->cancel_all();
    prompts_->information(this, u"Order Not Confirmed"_s,
                          u"The broker may have taken the order. Check the Orders tab after the next start, or the "
                          "broker's own order book, before placing it again."_s);
    return true;
}

void TradingWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const bool was_hidden = page_hidden_;
    // Cleared before the refresh below, which returns at once for a hidden page. The old value is
    // kept so that only a real change from hidden to shown brings an extra refresh.
    page_hidden_ = false;
    // Groups skipped while hidden are due: they come now, not at the next tick.
    if (was_hidden && refresh_timer_->is_active())
        intelligent_refresh_data();
}

// The refresh timer keeps running while the page is hidden; its ticks return early until showEvent
// clears the mark.
void TradingWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    page_hidden_ = true;
}

bool TradingWidget::is_waiting_for_broker() const
{
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // whole page is out of sight, although a call still waits.
    return !busy_bar_->isHidden();
}

std::shared_ptr<ZerodhaAPIClient> TradingWidget::new_client()
{
    // A new client starts with a clean slate, so its first outage is reported even if the last
    // client's was already.
    outage_reported_ = false;
    return std::make_shared<ZerodhaAPIClient>(trading_config_, data_directory_, time_, broker_queue_);
}

void TradingWidget::trigger_startup_dialog_if_pending()
{
    if (!startup_dialog_pending_)
        return;
    // Cleared at once, so further calls do nothing and the start-up dialog is scheduled a single
    // time.
    startup_dialog_pending_ = false;
    startup_timer_->start(1000);
}

// ---- Connection ----

void TradingWidget::connect_to_zerodha()
{
    // Checked before a client is made, so a page without keys keeps the client it has and sends
    // the user to the settings.
    if (trading_config_->api_key.isEmpty() || trading_config_->api_secret.isEmpty()) {
        prompts_->warning(this, u"Settings Required"_s, u"Please configure API key and secret in Settings tab first."_s);
        tabs_->setCurrentIndex(settings_tab_index);
        return;
    }
    api_client_ = new_client();
    if (!api_client_->has_kite()) {
        prompts_->critical(this, u"Error"_s, u"Failed to initialize Zerodha API client."_s);
        return;
    }
    // A fresh client that is already authenticated has a saved token to go on, so the login steps
    // are left out.
    if (api_client_->is_authenticated()) {
        update_connection_status(true);
        refresh_data();
        return;
    }
    run_interactive_login();
}

void TradingWidget::run_interactive_login()
{
    login_->run(api_client_, [this] {
        update_connection_status(true);
        initialize_token_manager();
        refresh_data();
        // The box comes last: the refresh has been started by then and does not depend on the user
        // closing it.
        prompts_->information(this, u"Success"_s, u"Connected to Zerodha successfully!"_s);
    });
}

void TradingWidget::force_reconnect()
{
    if (api_client_) {
        // Forgotten before connect_to_zerodha makes the next client, which would otherwise find
        // the saved token and go past the login that this button is meant to force.
        api_client_->clear_expired_tokens();
        api_client_->set_connected(false);
    }
    update_connection_status(false);
    connect_to_zerodha();
}

// Keeps the status text, the button's wording and the Force Reconnect button in step. Ticks call
// it again with true, which is also how the profile line is kept up to date.
void TradingWidget::update_connection_status(bool connected)
{
    if (connected) {
        set_status(u"Connected to Zerodha"_s, QString::fromLatin1(kGreen));
        // One profile request at a time: a tick that finds the last one out asks for none.
        if (api_client_ && api_client_->is_authenticated() && !profile_out_) {
            profile_out_ = true;
            // The holder is copied into the callback and resets the mark when the last copy goes.
            // A call that is dropped without an answer therefore does not block later profile
            // requests.
            const auto over = when_released([this] { profile_out_ = false; });
            api_client_->get_profile(this, [this, over](const std::optional<QJsonObject>& p) { show_profile(p); });
        }
        connect_button_->setText(u"Disconnect"_s);
        force_reconnect_button_->hide();
    } else {
        set_status(u"Not Connected"_s, QString::fromLatin1(kRed));
        profile_label_->setText(u"No user profile"_s);
        profile_label_->setObjectName(u"tradingProfileLabel"_s);
    profile_label_->setStyleSheet(u"font-size: 10px;"_s);
        connect_button_->setText(u"Connect"_s);
        force_reconnect_button_->show();
    }
}

void TradingWidget::show_profile(const std::optional<QJsonObject>& p)
{
    // A field that is missing gets its own placeholder: a profile with only the user_id "X1" reads
    // "Unknown User (X1) - Unknown Broker".
    if (p) {
        profile_label_->setText(p->value("user_name"_L1).toString(u"Unknown User"_s) + u" ("_s
                                + p->value("user_id"_L1).toString(u"Unknown ID"_s) + u") - "_s
                                + p->value("broker"_L1).toString(u"Unknown Broker"_s));
        profile_label_->setStyleSheet(u"color: #28A745; font-size: 10px;"_s);
    } else if (api_client_ && !api_client_->unreachable()) {
        // Shown for a missing profile while the broker is still reachable. In an outage the label
        // is left alone, because broker_unreachable writes its own message there.
        profile_label_->setText(u"Profile loading..."_s);
        profile_label_->setStyleSheet(u"color: orange; font-size: 10px;"_s);
    }
}

void TradingWidget::disconnect_from_zerodha()
{
    qCInfo(lcTrading).noquote() << u"Disconnecting from Zerodha..."_s;
    // At once, even while a call waits: its answer is no longer wanted.
    cancel_broker_calls();
    stop_refresh_system();
    // A retry still scheduled would otherwise bring the connection back after the user has ended
    // it.
    retry_timer_->stop();
    if (api_client_)
        api_client_->set_connected(false);
    // Dropped before the status changes. A refresh step that still arrives finds no client and
    // stops.
    api_client_.reset();
    if (token_manager_)
        token_manager_->stop();
    // Gives the next outage its full number of attempts, beginning with the shortest delay.
    retry_attempts_ = 0;
    update_connection_status(false);
    clear_data_displays();
    qCInfo(lcTrading).noquote() << u"Successfully disconnected from Zerodha"_s;
}

void TradingWidget::clear_data_displays()
{
    views_->clear_displays();
    qCDebug(lcTrading).noquote() << u"All data displays cleared"_s;
}

void TradingWidget::check_auto_connect()
{
    if (trading_config_->auto_login && !trading_config_->api_key.isEmpty() && !trading_config_->api_secret.isEmpty()) {
        qCInfo(lcTrading).noquote() << u"Auto-connect enabled, attempting to connect..."_s;
        auto_connect();
    }
}

void TradingWidget::auto_connect()
{
    // The same test as in check_auto_connect, needed again because retry_connection comes here
    // directly.
    if (trading_config_->api_key.isEmpty() || trading_config_->api_secret.isEmpty()) {
        qCWarning(lcTrading).noquote() << u"Auto-connect failed: Missing API credentials"_s;
        return;
    }
    api_client_ = new_client();
    if (!api_client_->has_kite()) {
        qCCritical(lcTrading).noquote() << u"Auto-connect failed: Could not initialize API client"_s;
        return;
    }
    if (api_client_->is_authenticated()) {
        qCInfo(lcTrading).noquote() << u"Auto-connect successful: Using saved tokens"_s;
        update_connection_status(true);
        // The timers start only when the whole refresh has completed; one that is stopped or
        // cancelled does not start them. The client is tested again because it may have been
        // dropped while the answers were awaited.
        refresh_data([this] {
            if (api_client_ && api_client_->is_authenticated()) {
                start_intelligent_refresh_system();
                qCInfo(lcTrading).noquote() << u"Intelligent auto-refresh system started"_s;
            }
        });
        return;
    }
    // This path asks the user nothing: without a valid saved token it just shows what is needed,
    // so it can run from a timer.
    qCInfo(lcTrading).noquote() << u"Auto-connect: No valid saved tokens, manual authentication required"_s;
    set_status(u"Auto-connect: Manual authentication required"_s, QString::fromLatin1(kOrange));
}

void TradingWidget::toggle_auto_refresh(bool checked)
{
    if (checked && api_client_ && api_client_->is_authenticated())
        start_intelligent_refresh_system();
    else
        stop_refresh_system();
}

// Returns before the data is there: each answer starts the next request, in the order margins,
// positions, holdings, orders. `then` runs only at the end of the last step, so a refresh that
// breaks off or cannot start does not call it.
void TradingWidget::refresh_data(std::function<void()> then)
{
    if (!api_client_ || !api_client_->is_authenticated()) {
        if (authentication_skipped_)
            qCInfo(lcTrading).noquote() << u"Skipping data refresh - authentication was skipped by user"_s;
        else
            qCWarning(lcTrading).noquote() << u"Cannot refresh data - API client not authenticated"_s;
        return;
    }
    qCInfo(lcTrading).noquote() << u"🔄 Starting data refresh..."_s;
    // Numbers the refreshes so that late answers can be told apart. If run 2 starts while run 1
    // waits for positions, run 1's answer sees 1 against 2 and stops, and its holder leaves
    // refresh_out_ to run 2.
    const int run = ++refresh_run_;
    refresh_out_ = true;
    // Over however it ends: completed, stopped by an outage, cancelled, or its client dropped.
    const auto over = when_released([this, run] {
        if (run == refresh_run_)
            refresh_out_ = false;
    });
    // Each step goes on only while this refresh is the current one and the broker answered the step before.
    const auto going_on = [this, run] { return run == refresh_run_ && api_client_ && !api_client_->unreachable(); };
    views_->update_profile_view(api_client_.get());
    // A [=] capture copies only the names used in the body, so the (void)over in the innermost
    // callback is what carries the holder through the whole chain. Without it the holder would go
    // when this method returns, and refresh_out_ would fall while calls still wait.
    api_client_->get_margins(this, [=, this](const std::optional<QJsonObject>& margins) {
        if (!going_on())
            return;
        // Missing margins do not end the refresh as long as the broker is reachable: the summary
        // keeps what it showed, and the positions are asked for next.
        if (margins)
            views_->update_account_summary(*margins);
        qCInfo(lcTrading).noquote() << u"📊 Margins data: "_s + (margins ? u"True"_s : u"False"_s);
        api_client_->get_position_lists(this, [=, this](const PositionLists& lists) {
            if (!going_on())
                return;
            // The net list alone: a position the broker reports in both lists counts once.
            const QList<Position> positions = lists.net;
            qCInfo(lcTrading).noquote() << u"📈 Retrieved %1 positions"_s.arg(positions.size());
            views_->fill_positions(positions);
            api_client_->get_all_holdings(this, [=, this](const AllHoldings& holdings) {
                if (!going_on())
                    return;
                qCInfo(lcTrading).noquote() << u"💼 Holdings: %1 regular, %2 mutual funds; P&L %3 / %4 / %5"_s
                        .arg(holdings.regular_count).arg(holdings.mutual_fund_count)
                        .arg(format_money(holdings.regular_pnl), format_money(holdings.mutual_fund_pnl),
                             format_money(holdings.total_pnl));
                views_->fill_holdings(holdings);
                // Uses the positions carried over from the step before and the regular holdings
                // alone; mutual funds go to fill_holdings but not into these analytics.
                views_->compute_portfolio_analytics(positions, holdings.regular_holdings);
                api_client_->get_orders(this, [=, this](const QList<Order>& orders) {
                    if (!going_on())
                        return;
                    qCInfo(lcTrading).noquote() << u"📋 Retrieved %1 orders"_s.arg(orders.size());
                    views_->fill_orders(orders);
                    // Taken once, so that every order is compared with the same day. Timestamps
                    // are turned to local time first: at UTC+5:30, an order stamped 20:00 UTC on
                    // Monday is from 01:30 on Tuesday and counts for Tuesday.
                    const QDate today = time_->now().date();
                    const int todays = int(std::count_if(orders.begin(), orders.end(), [&](const Order& o) {
                        return o.order_timestamp.toLocalTime().date() == today;
                    }));
                    views_->set_counts(int(positions.size()), holdings.total_count, todays);
                    views_->refresh_order_history();
                    // Rebuilds the whole watchlist table. No holder is passed, so refresh_out_
                    // does not cover the calls this starts.
                    views_->refresh_market(true);
                    qCInfo(lcTrading).noquote() << u"✅ Data refresh completed successfully"_s;
                    // Cleared by hand because `then` should find the refresh finished; the holder
                    // would do it only after this callback has been released.
                    refresh_out_ = false;
                    if (then)
                        then();
                    (void)over;
                });
            });
        });
    });
}

void TradingWidget::start_intelligent_refresh_system()
{
    if (!api_client_ || !api_client_->is_authenticated())
        return;
    // Two timers, because the connection is checked even while the page is hidden and its data
    // rounds are skipped.
    refresh_timer_->start(tick_interval_ms);
    connection_monitor_timer_->start(connection_check_interval_ms);
    qCInfo(lcTrading).noquote() << u"Intelligent refresh system started"_s;
}

// Leaves the retry timer alone: handle_connection_loss calls this first and may then start a
// retry.
void TradingWidget::stop_refresh_system()
{
    refresh_timer_->stop();
    connection_monitor_timer_->stop();
    qCInfo(lcTrading).noquote() << u"Refresh system stopped"_s;
}

void TradingWidget::intelligent_refresh_data()
{
    if (!api_client_ || !api_client_->is_authenticated()) {
        qCWarning(lcTrading).noquote() << u"Cannot refresh data - API client not authenticated"_s;
        return;
    }
    // Nobody sees the views of a hidden page: the groups wait until it is shown;
    // the connection check keeps its own timer.
    if (page_hidden_)
        return;
    // Read once, so that choosing the due groups and running them go by the same moment.
    const QDateTime now = time_->now();
    // A group whose last turn still waits for the broker (or for its box) skips this tick.
    if (refresh_out_ || tick_->schedule().any_out())
        qCDebug(lcTrading).noquote() << u"Refresh already in progress, skipping..."_s;
    // A full refresh holds back the whole tick by giving an empty list. A group that is still out
    // holds back only itself, so others may run even after the message above.
    const QStringList due = refresh_out_ ? QStringList() : tick_->schedule().due(now);
    if (due.isEmpty())
        return;
    tick_->run(due, now);
    update_connection_status(true);
}

void TradingWidget::monitor_connection()
{
    // Skipped while calls are under way, since those report an outage themselves through the
    // queue's unanswered signal.
    if (!api_client_ || is_busy())
        return;
    if (api_client_->is_authenticated()) {
        // The profile request serves as the test of the connection: an answer renews the connected
        // state, and an empty one from a reachable broker counts as a loss.
        api_client_->get_profile(this, [this](const std::optional<QJsonObject>& p) {
            // An outage has been handled where the call found no answer.
            if (p)
                update_connection_status(true);
            else if (!api_client_ || !api_client_->unreachable())
                handle_connection_loss();
        });
        return;
    }
    handle_connection_loss();
}

// Two ways on: a client that is no longer authenticated leads to the question about a new login,
// otherwise the timed retries begin if auto_login is set. Without auto_login the page stays
// disconnected until the user acts.
void TradingWidget::handle_connection_loss()
{
    qCWarning(lcTrading).noquote() << u"Connection lost, attempting to reconnect..."_s;
    update_connection_status(false);
    // Stopped before the question can open, so that no tick or connection check runs behind it.
    stop_refresh_system();
    if (api_client_ && !api_client_->is_authenticated()) {
        qCWarning(lcTrading).noquote() << u"Token expired - manual re-authentication required"_s;
        offer_new_login();
        return;
    }
    if (trading_config_->auto_login)
        start_retry_mechanism();
}

void TradingWidget::offer_new_login()
{
    // Replaces the "Not Connected" that both callers have just set through
    // update_connection_status; the other way round this text would be lost.
    set_status(u"Token Expired - Please reconnect"_s, QString::fromLatin1(kOrange));
    if (prompts_->question(this, u"Token Expired"_s,
                           u"Your Zerodha access token has expired. Would you like to reconnect now?"_s))
        connect_to_zerodha();
}

// Handed to the order tabs as the desk's token_expired.
void TradingWidget::expire_token_for_orders()
{
    // As Force Reconnect: the token is forgotten, then a new login is offered.
    if (api_client_) {
        api_client_->clear_expired_tokens();
        api_client_->set_connected(false);
    }
    stop_refresh_system();
    update_connection_status(false);
    qCWarning(lcTrading).noquote() << u"Token expired - manual re-authentication required"_s;
    offer_new_login();
}

int TradingWidget::retry_delay_ms() const
{
    // Doubles from 5 seconds up to a cap of 30: attempts 0 and 1 give 5000 ms, 2 gives 10000, 3
    // gives 20000, and 4 would give 40000 but is cut to 30000. The product is formed before the
    // cap, so the count must stay below 20 to fit an int.
    return std::min(5000 * (1 << std::max(0, retry_attempts_ - 1)), 30000);
}

void TradingWidget::start_retry_mechanism()
{
    if (retry_attempts_ < max_retry_attempts) {
        // Raised before the delay is worked out, so a count of 0 becomes 1 and the first wait is 5
        // seconds.
        ++retry_attempts_;
        const int delay = retry_delay_ms();
        qCInfo(lcTrading).noquote() << u"Retry attempt %1/%2 in %3 seconds"_s.arg(retry_attempts_)
                                           .arg(max_retry_attempts).arg(format_shortest(delay / 1000.0));
        retry_timer_->start(delay);
    } else {
        qCWarning(lcTrading).noquote() << u"Max retry attempts reached, manual reconnection required"_s;
        set_status(u"Connection lost - Manual reconnection required"_s, QString::fromLatin1(kRed));
    }
}

void TradingWidget::retry_connection()
{
    // A reconnect replaces the client: never under a call that still waits.
    if (is_busy())
        return;
    if (retry_attempts_ >= max_retry_attempts) {
        qCWarning(lcTrading).noquote() << u"Max retry attempts reached, stopping retries"_s;
        retry_timer_->stop();
        set_status(u"Connection failed - Max retries reached"_s, QString::fromLatin1(kRed));
        return;
    }
    ++retry_attempts_;
    qCInfo(lcTrading).noquote() << u"Retry attempt %1/%2"_s.arg(retry_attempts_).arg(max_retry_attempts);
    set_status(u"Retrying connection... (%1/%2)"_s.arg(retry_attempts_).arg(max_retry_attempts),
               QString::fromLatin1(kOrange));
    // Needs no waiting: auto_connect either takes over a saved token or leaves the client
    // unauthenticated, so the result can be tested on the next line.
    auto_connect();
    if (!api_client_ || !api_client_->is_authenticated()) {
        // Started again with the delay for the raised count, so the waits grow until they reach
        // the cap.
        retry_timer_->start(retry_delay_ms());
    } else {
        retry_attempts_ = 0;
        // A further firing would call auto_connect again and replace the client that has just been
        // connected.
        retry_timer_->stop();
    }
}

// ---- Token watcher ----

void TradingWidget::initialize_token_manager()
{
    if (!api_client_)
        return;
    if (token_manager_) {
        // A later login in the same run: the watcher follows the new client.
        token_manager_->set_api_client(api_client_);
        if (api_client_->is_authenticated())
            token_manager_->start_monitoring();
        return;
    }
    token_manager_ = new TokenManager(api_client_, data_directory_, time_, this);
    connect(token_manager_, &TokenManager::authentication_required, this, &TradingWidget::on_authentication_required);
    connect(token_manager_, &TokenManager::connection_status_changed, this,
            &TradingWidget::on_connection_status_changed);
    // Monitoring starts only for an authenticated client, here as for a later login.
    if (api_client_->is_authenticated())
        token_manager_->start_monitoring();
    qCInfo(lcTrading).noquote() << u"Token manager initialized"_s;
}

void TradingWidget::on_authentication_required()
{
    qCInfo(lcTrading).noquote() << u"Authentication required - showing notification"_s;
}

void TradingWidget::on_connection_status_changed(bool connected)
{
    qCInfo(lcTrading).noquote() << u"Connection status changed: "_s + (connected ? u"True"_s : u"False"_s);
    update_connection_status(connected);
    // Stays empty when disconnected or without a watcher. A missing "token_info" also ends as an
    // empty object, because toObject on an absent value returns one.
    QJsonObject info;
    if (connected && token_manager_)
        info = token_manager_->get_token_status().value("token_info"_L1).toObject();
    token_status_->update_status(connected, info);
}

// ---- Start-up choice and help ----

void TradingWidget::show_startup_auth_dialog()
{
    // With the dialog skipped, the saved setting decides: check_auto_connect connects only if
    // auto_login is set and both keys are there.
    if (should_skip_startup_dialog()) {
        qCInfo(lcTrading).noquote() << u"Skipping startup dialog based on user preference"_s;
        check_auto_connect();
        return;
    }
    ZerodhaStartupDialog dialog(time_->now(), this);
    dialog.update_token_status(false, {});
    // The token's state fills in when the broker answers; the dialog does not wait for it.
    if (api_client_ && api_client_->is_authenticated())
        api_client_->get_profile(&dialog, [d = &dialog](const std::optional<QJsonObject>& profile) {
            // The call is made for the dialog rather than the page, because d points to a local
            // object that is gone when this method returns. A missing profile becomes false and an
            // empty object.
            d->update_token_status(profile.has_value(), profile.value_or(QJsonObject()));
        });
    // Both choices are connected before the dialog runs, since the signals come while it is open.
    connect(&dialog, &ZerodhaStartupDialog::connect_now_requested, this, &TradingWidget::on_startup_connect_now);
    connect(&dialog, &ZerodhaStartupDialog::connect_later_requested, this, &TradingWidget::on_startup_connect_later);
    prompts_->run_dialog(dialog);
    // Read after the dialog has run but while it still exists, as it keeps the user's answer
    // itself.
    if (dialog.should_remember_choice())
        save_startup_choice(dialog.get_user_choice());
    startup_auth_completed_ = true;
}

void TradingWidget::on_startup_connect_now()
{
    qCInfo(lcTrading).noquote() << u"User chose to connect now"_s;
    authentication_skipped_ = false;
    connect_to_zerodha();
}

void TradingWidget::on_startup_connect_later()
{
    qCInfo(lcTrading).noquote() << u"User chose to connect later"_s;
    // Refreshes made without a login are then logged as skipped by choice rather than as a
    // warning, and the order tabs can ask for the same mark.
    authentication_skipped_ = true;
    update_connection_status(false);
    show_connect_later_info();
}

void TradingWidget::show_connect_later_info()
{
    prompts_->information(this, u"Trading Connection Skipped"_s,
                          u"Trading connection skipped.\n\n"
                          "✅ All other app features are fully available:\n"
                          "• Expense tracking and analysis\n"
                          "• Bank statement import\n"
                          "• Financial reports\n\n"
                          "🔗 To connect to Zerodha later:\n"
                          "• Click the 'Connect' button in this tab\n"
                          "• Or use 'Force Reconnect' if needed"_s);
}

bool TradingWidget::should_skip_startup_dialog()
{
    const TradingFiles::StartupSkip skip = files().startup_skip(time_->now().date());
    if (!skip.error.isEmpty()) {
        qCCritical(lcTrading).noquote() << u"Error checking startup dialog skip: "_s + skip.error;
        // If the saved choice cannot be read, the dialog is shown rather than a choice assumed.
        return false;
    }
    // A remembered "later" sets the same mark as choosing it in the dialog, without showing the
    // message box again.
    if (skip.connect_later)
        authentication_skipped_ = true;
    return skip.skip;
}

void TradingWidget::save_startup_choice(const std::optional<QString>& choice)
{
    const QString error = files().save_startup_choice(choice, time_->now());
    // A choice that cannot be saved is only logged, so start-up goes on. An empty choice appears
    // in the log as "None".
    if (error.isEmpty())
        qCInfo(lcTrading).noquote() << u"Saved startup choice: "_s + choice.value_or(u"None"_s);
    else
        qCCritical(lcTrading).noquote() << u"Error saving startup choice: "_s + error;
}

void TradingWidget::show_auth_help()
{
    ZerodhaEducationDialog dialog(this);
    prompts_->run_dialog(dialog);
}

void TradingWidget::logout_and_clear_session()
{
    if (!prompts_->question(this, u"Logout"_s, u"Are you sure you want to logout and clear the current session?"_s))
        return;
    // Cancelled before the token is cleared, so that calls made with it are no longer awaited.
    cancel_broker_calls();
    // The saved token outlives the client: without one, a temporary client on the same
    // configuration and directory is made just to clear it.
    if (api_client_)
        api_client_->clear_expired_tokens();
    else
        ZerodhaAPIClient(trading_config_, data_directory_, time_, broker_queue_).clear_expired_tokens();
    api_client_.reset();
    if (token_manager_)
        token_manager_->stop();
    // Comes after the client is dropped, then the tabs are emptied, so the page already shows the
    // logged-out state behind the message box.
    update_connection_status(false);
    clear_data_displays();
    prompts_->information(this, u"Success"_s, u"Logged out successfully."_s);
}

} // namespace kestrova::trading

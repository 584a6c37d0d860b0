/*
 * Builds the trading settings as three inner tabs and moves their values between the widgets, the
 * page's files and its shared trading record. Broker settings go through load_settings and
 * save_settings. Application settings are gathered by app_settings_from_widgets, shown by
 * fill_app_widgets and put into force by apply_app_settings. File operations report failure as an
 * error text, empty meaning success, which is logged and, for actions the user started, also shown
 * in a prompt. Account and limit figures come from the page's client through callbacks, so their
 * labels change only when a reply arrives.
 */
#include "modules/trading/widgets/settings/trading_settings_tab.h"

#include "modules/trading/models/broker_queue.h"

#include "core/base/number_format.h"
#include "kit/themes/theme_utils.h"
#include "modules/trading/models/kite_connect.h"
#include "modules/trading/models/private_file.h"
#include "modules/trading/widgets/trading_prompts.h"
#include "modules/trading/widgets/trading_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
// Logging filter rules match on this string, so changing it would detach any rule written for it.
// The name is the page's, so messages from this tab are filtered together with that category.
Q_LOGGING_CATEGORY(lcSettings, "src.modules.trading.trading_widget.TradingWidget")

QPushButton* styled_button(const QString& text, const QString& style, QWidget* parent)
{
    // The parent owns the button, so callers may keep the bare pointer without deleting it.
    auto* b = new QPushButton(text, parent);
    // An empty style leaves the button with the look it inherits from its surroundings.
    if (!style.isEmpty())
        b->setStyleSheet(style);
    return b;
}

// Shared by the two save buttons, so they look alike; a change here shows on both the API and the
// application tab.
const QString kSaveStyle = u"QPushButton { background-color: #2e7d32; color: white; font-weight: bold;"
                           " padding: 8px 16px; border-radius: 4px; }"_s;

// Makes a spin box whose limits double as input validation: neither the user nor a later setValue
// can leave low to high.
QSpinBox* spin(int low, int high, int value, const QString& suffix, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    // The range must be set before the value, because setValue clamps to the current range. A new
    // spin box allows 0 to 99, so a value of 150 set first would be cut to 99 even with a high of
    // 300.
    s->setRange(low, high);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

// Turns a JSON array of strings into one line for a label: ["NSE", "BSE"] gives "NSE, BSE". A
// missing key or a value that isn't an array converts to an empty array, so it shows "--" just
// like an empty list.
QString joined(const QJsonValue& list)
{
    QStringList parts;
    for (const QJsonValue& v : list.toArray())
        parts << v.toString();
    return parts.isEmpty() ? u"--"_s : parts.join(u", "_s);
}

} // namespace

// Builds the widgets with their built-in defaults and reads no file. Saved values appear only once
// load_settings and load_app_settings are called. The tab keeps a reference to the page and uses
// it in nearly every action, so the page must outlive it.
TradingSettingsTab::TradingSettingsTab(TradingWidget& page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* layout = new QVBoxLayout(this);
    auto* inner = new QTabWidget(this);
    // Each build method returns a widget without a parent; addTab gives it to the tab widget,
    // which then owns it. The public widget pointers are set inside these methods, so nothing may
    // use them before this point.
    inner->addTab(build_api_tab(), u"API Configuration"_s);
    inner->addTab(build_app_tab(), u"Application Settings"_s);
    inner->addTab(build_account_tab(), u"Account Management"_s);
    layout->addWidget(inner);
}

// Builds the credentials form, the connection status grid and the save button. The timeout and
// retry boxes are placed here but belong to AppSettings, so save_app_settings stores them, while
// save_settings stores only the key, the secret and the two check boxes.
QWidget* TradingSettingsTab::build_api_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* group = new QGroupBox(u"Zerodha API Configuration"_s, tab);
    auto* form = new QFormLayout(group);
    api_key_edit = new QLineEdit(group);
    api_key_edit->setPlaceholderText(u"Enter your Zerodha API key"_s);
    api_secret_edit = new QLineEdit(group);
    api_secret_edit->setEchoMode(QLineEdit::Password);
    api_secret_edit->setPlaceholderText(u"Enter your Zerodha API secret"_s);
    show_secret_box = new QCheckBox(u"Show API Secret"_s, group);
    connect(show_secret_box, &QCheckBox::toggled, this, &TradingSettingsTab::toggle_api_secret_visibility);
    sandbox_box = new QCheckBox(u"Sandbox Mode (for testing)"_s, group);
    // The sandbox starts checked, and reset_all_settings puts back the same state; the two places
    // must agree on the default.
    sandbox_box->setChecked(true);
    auto_connect_box = new QCheckBox(u"Auto-connect on startup"_s, group);
    timeout_spin = spin(5, 60, 30, u" seconds"_s, group);
    retries_spin = spin(1, 10, 3, QString(), group);
    form->addRow(u"API Key:"_s, api_key_edit);
    form->addRow(u"API Secret:"_s, api_secret_edit);
    // An empty label keeps the check box in the field column, lined up with the edits above it.
    form->addRow(QString(), show_secret_box);
    form->addRow(QString(), sandbox_box);
    form->addRow(QString(), auto_connect_box);
    form->addRow(u"Connection Timeout:"_s, timeout_spin);
    form->addRow(u"Max Retry Attempts:"_s, retries_spin);
    layout->addWidget(group);

    // A single ampersand in a group box or button text marks a keyboard shortcut and disappears,
    // so it is doubled to show one.
    auto* status = new QGroupBox(u"API Status && Testing"_s, tab);
    auto* grid = new QGridLayout(status);
    // Adds a caption and its value label as one grid row and returns the value label, which the
    // caller keeps for later updates. It captures the grid and group by reference, so it can be
    // used only while this method runs.
    const auto value_row = [&](int row, const QString& name, const QString& initial) {
        grid->addWidget(new QLabel(name, status), row, 0);
        auto* value = new QLabel(initial, status);
        grid->addWidget(value, row, 1);
        return value;
    };
    api_status = value_row(0, u"Status:"_s, u"Not Connected"_s);
    // Repeats the text to give the label its tone, which value_row doesn't set. It has to follow
    // the line above, since set_api_status writes through api_status.
    set_api_status(u"Not Connected"_s, u"red"_s);
    session_value = value_row(1, u"Session:"_s, u"--"_s);
    last_request_value = value_row(2, u"Last Request:"_s, u"--"_s);
    rate_limit_value = value_row(3, u"Rate Limit:"_s, u"--"_s);
    uptime_value = value_row(4, u"Connection Uptime:"_s, u"--"_s);
    requests_value = value_row(5, u"Requests Made:"_s, u"0"_s);
    auto* test = styled_button(u"Test Connection"_s, QString(), status);
    auto* clear = styled_button(u"Clear Credentials"_s,
                                u"QPushButton { background-color: #c62828; color: white; padding: 6px 12px; }"_s, status);
    auto* refresh = styled_button(u"Refresh API Status"_s, QString(), status);
    connect(test, &QPushButton::clicked, this, &TradingSettingsTab::test_api_connection);
    // Kept as a member because test_api_connection disables the button while its request is
    // pending and the reply enables it again.
    test_button_ = test;
    connect(clear, &QPushButton::clicked, this, &TradingSettingsTab::clear_api_credentials);
    connect(refresh, &QPushButton::clicked, this, &TradingSettingsTab::refresh_api_status);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addWidget(clear);
    buttons->addWidget(refresh);
    // Row 6 is the first one after the six value rows 0 to 5. Another value row would need this
    // number raised, or the buttons would overlap it.
    grid->addLayout(buttons, 6, 0, 1, 2);
    layout->addWidget(status);

    auto* save = styled_button(u"Save API Settings"_s, kSaveStyle, tab);
    connect(save, &QPushButton::clicked, this, &TradingSettingsTab::save_settings);
    layout->addWidget(save);
    layout->addStretch();
    return tab;
}

// Builds the refresh, display and notification groups. Every input here has a counterpart in
// app_settings_from_widgets and fill_app_widgets, so a new one must be added to both or it won't
// be saved or won't be shown again.
QWidget* TradingSettingsTab::build_app_tab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* refresh = new QGroupBox(u"Data Refresh Settings"_s, tab);
    auto* rf = new QFormLayout(refresh);
    auto_refresh_box = new QCheckBox(u"Enable automatic data refresh"_s, refresh);
    auto_refresh_box->setChecked(true);
    // Limits the interval to 5 to 300 seconds; apply_app_settings turns the number into
    // milliseconds for the page's timer.
    refresh_interval_spin = spin(5, 300, 30, u" seconds"_s, refresh);
    refresh_on_focus_box = new QCheckBox(u"Refresh data when window gains focus"_s, refresh);
    refresh_on_focus_box->setChecked(true);
    rf->addRow(QString(), auto_refresh_box);
    rf->addRow(u"Refresh Interval:"_s, refresh_interval_spin);
    rf->addRow(QString(), refresh_on_focus_box);
    layout->addWidget(refresh);

    auto* display = new QGroupBox(u"Display Settings"_s, tab);
    auto* df = new QFormLayout(display);
    theme_combo = new QComboBox(display);
    // The visible text itself is what gets stored as the theme, so renaming or translating an
    // entry would stop saved values from matching it.
    theme_combo->addItems({u"Light"_s, u"Dark"_s, u"System"_s});
    theme_combo->setCurrentText(u"System"_s);
    decimals_spin = spin(0, 6, 2, QString(), display);
    zero_positions_box = new QCheckBox(u"Show zero quantity positions"_s, display);
    compact_box = new QCheckBox(u"Use compact table view"_s, display);
    df->addRow(u"Theme:"_s, theme_combo);
    df->addRow(u"Decimal Places:"_s, decimals_spin);
    df->addRow(QString(), zero_positions_box);
    df->addRow(QString(), compact_box);
    layout->addWidget(display);

    auto* notes = new QGroupBox(u"Notification Settings"_s, tab);
    auto* nl = new QVBoxLayout(notes);
    notifications_box = new QCheckBox(u"Enable notifications"_s, notes);
    notifications_box->setChecked(true);
    notify_orders_box = new QCheckBox(u"Notify on order updates"_s, notes);
    notify_orders_box->setChecked(true);
    notify_positions_box = new QCheckBox(u"Notify on position changes"_s, notes);
    notify_connection_box = new QCheckBox(u"Notify on connection status changes"_s, notes);
    notify_connection_box->setChecked(true);
    for (QCheckBox* b : {notifications_box, notify_orders_box, notify_positions_box, notify_connection_box})
        nl->addWidget(b);
    layout->addWidget(notes);

    auto* save = styled_button(u"Save Application Settings"_s, kSaveStyle, tab);
    connect(save, &QPushButton::clicked, this, &TradingSettingsTab::save_app_settings);
    layout->addWidget(save);
    layout->addStretch();
    return tab;
}

// Builds the account details, limits, data and reset groups inside a scroll area, as together they
// can be taller than the window. The value labels are filed by their caption, which lets the
// refresh methods find them without a member for each.
QWidget* TradingSettingsTab::build_account_tab()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);

    auto* info = new QGroupBox(u"Account Information"_s, tab);
    auto* grid = new QGridLayout(info);
    const QStringList short_rows{u"Account ID:"_s, u"Account Name:"_s, u"Short Name:"_s, u"Account Type:"_s,
                                 u"Email:"_s, u"Broker:"_s, u"Status:"_s};
    // Lays the captions out two to a row, each followed by its value: i = 3 lands in row 1 with
    // the caption in column 2 and the value in column 3, and i = 6 in row 3, columns 0 and 1.
    for (int i = 0; i < short_rows.size(); ++i) {
        grid->addWidget(new QLabel(short_rows[i], info), i / 2, (i % 2) * 2);
        auto* value = new QLabel(u"--"_s, info);
        grid->addWidget(value, i / 2, (i % 2) * 2 + 1);
        // The caption is the lookup key, colon included. refresh_account_info uses the same
        // strings, so a changed caption must be changed there too.
        account_values.insert(short_rows[i], value);
    }
    // Rounds up to the first free row: seven captions fill rows 0 to 3, and (7 + 1) / 2 gives 4.
    // Adding short captions moves everything below by itself.
    int row = int(short_rows.size() + 1) / 2;
    for (const QString& name : {u"Exchanges:"_s, u"Products:"_s, u"Order Types:"_s}) {
        grid->addWidget(new QLabel(name, info), row, 0);
        auto* value = new QLabel(u"--"_s, info);
        // These lists can be long, so they wrap, and their value spans the three columns that
        // remain beside the caption.
        value->setWordWrap(true);
        // The row advances only here, after the caption has used it. The three lists take rows 4,
        // 5 and 6, which leaves 7 for the refresh button.
        grid->addWidget(value, row++, 1, 1, 3);
        account_values.insert(name, value);
    }
    auto* refresh_info = new QPushButton(u"Refresh Account Info"_s, info);
    connect(refresh_info, &QPushButton::clicked, this, &TradingSettingsTab::refresh_account_info);
    grid->addWidget(refresh_info, row, 0, 1, 4);
    layout->addWidget(info);

    auto* limits = new QGroupBox(u"Trading Limits && Permissions"_s, tab);
    auto* lg = new QGridLayout(limits);
    const QStringList limit_rows{u"Equity Limit:"_s, u"Commodity Limit:"_s, u"Intraday Limit:"_s,
                                 u"Available Margin:"_s, u"Used Margin:"_s, u"Cash Balance:"_s};
    for (int i = 0; i < limit_rows.size(); ++i) {
        lg->addWidget(new QLabel(limit_rows[i], limits), i / 2, (i % 2) * 2);
        auto* value = new QLabel(u"--"_s, limits);
        lg->addWidget(value, i / 2, (i % 2) * 2 + 1);
        limit_values.insert(limit_rows[i], value);
    }
    auto* refresh_limits = new QPushButton(u"Refresh Limits"_s, limits);
    connect(refresh_limits, &QPushButton::clicked, this, &TradingSettingsTab::refresh_trading_limits);
    // Six limits in pairs fill rows 0 to 2, so the button sits in row 3. Unlike the grid above,
    // this number is fixed and must grow with limit_rows.
    lg->addWidget(refresh_limits, 3, 0, 1, 4);
    layout->addWidget(limits);

    auto* data = new QGroupBox(u"Data Management"_s, tab);
    auto* dl = new QHBoxLayout(data);
    // Pairs each caption with the method it runs, so a new data action needs just one more entry.
    // The methods take no arguments; Qt drops the checked flag that clicked carries.
    const std::vector<std::pair<QString, void (TradingSettingsTab::*)()>> actions{
        {u"Clear Cache"_s, &TradingSettingsTab::clear_application_cache},
        {u"Export Data"_s, &TradingSettingsTab::export_application_data},
        {u"Backup Settings"_s, &TradingSettingsTab::backup_application_settings},
        {u"Restore Settings"_s, &TradingSettingsTab::restore_application_settings}};
    for (const auto& [text, action] : actions) {
        auto* b = new QPushButton(text, data);
        connect(b, &QPushButton::clicked, this, action);
        dl->addWidget(b);
    }
    layout->addWidget(data);

    auto* reset = new QGroupBox(u"Reset && Logout"_s, tab);
    auto* rl = new QHBoxLayout(reset);
    auto* reset_button = styled_button(u"Reset All Settings"_s,
                                       u"QPushButton { background-color: #8f4a00; color: white; padding: 6px 12px; }"_s,
                                       reset);
    auto* logout = styled_button(u"Logout && Clear Session"_s,
                                 u"QPushButton { background-color: #b71c1c; color: white; padding: 6px 12px; }"_s, reset);
    connect(reset_button, &QPushButton::clicked, this, &TradingSettingsTab::reset_all_settings);
    // Goes straight to the page rather than through this tab, because the session belongs to the
    // page.
    connect(logout, &QPushButton::clicked, &page_, &TradingWidget::logout_and_clear_session);
    rl->addWidget(reset_button);
    rl->addWidget(logout);
    layout->addWidget(reset);
    layout->addStretch();
    // The content is handed over only after its layout is complete, since Qt requires the layout
    // to be set before setWidget. The scroll area owns the content from here on.
    scroll->setWidget(tab);
    return scroll;
}

// Sets the status text and its tone together, so the two can't drift apart. Green becomes
// "success" and orange "warning"; every other colour name, a misspelt one included, falls through
// to "error".
void TradingSettingsTab::set_api_status(const QString& text, const QString& colour)
{
    api_status->setText(text);
    // The callers name a plain colour; the theme's shade of its tone reads on the page.
    const QString tone = colour == u"green" ? u"success"_s : colour == u"orange" ? u"warning"_s : u"error"_s;
    set_tone(api_status, tone, u"font-weight: bold;"_s);
}

// Copies the saved broker settings into both the shared record and the widgets, so calls to the
// broker and the form start from the same values. Errors are only logged here, as no prompt is
// raised while loading.
void TradingSettingsTab::load_settings()
{
    QString error;
    const std::optional<TradingSettings> s = page_.files().read_trading_settings(&error);
    if (!error.isEmpty()) {
        // Without noquote the log would wrap the text in quotation marks and escape characters in
        // it.
        qCCritical(lcSettings).noquote() << u"Failed to load settings: "_s + error;
        return;
    }
    // No value and no error means there is nothing to load; the record and the widgets keep what
    // they hold.
    if (!s)
        return;
    TradingConfig& config = *page_.trading_config();
    config.api_key = s->api_key;
    config.api_secret = s->api_secret;
    config.sandbox_mode = s->sandbox_mode;
    config.auto_login = s->auto_login;
    api_key_edit->setText(s->api_key);
    api_secret_edit->setText(s->api_secret);
    sandbox_box->setChecked(s->sandbox_mode);
    auto_connect_box->setChecked(s->auto_login);
}

// The shared record takes the new values before the file is written, so they count for the running
// program even when the write fails and the error prompt appears.
void TradingSettingsTab::save_settings()
{
    // Spaces and line ends that come along with a pasted key are dropped: " abc " is stored as
    // "abc". The fields themselves keep the text as typed.
    TradingSettings s{api_key_edit->text().trimmed(), api_secret_edit->text().trimmed(), sandbox_box->isChecked(),
                      auto_connect_box->isChecked()};
    TradingConfig& config = *page_.trading_config();
    config.api_key = s.api_key;
    config.api_secret = s.api_secret;
    config.sandbox_mode = s.sandbox_mode;
    config.auto_login = s.auto_login;
    const QString error = page_.files().write_trading_settings(s);
    if (!error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to save settings: "_s + error;
        page_.prompts().critical(this, u"Error"_s, u"Failed to save settings: "_s + error);
        return;
    }
    page_.prompts().information(this, u"Settings"_s, u"Settings saved successfully!"_s);
}

// Changes only how the field is drawn. text() returns the real secret in both modes, so saving and
// testing work while it is hidden.
void TradingSettingsTab::toggle_api_secret_visibility(bool visible)
{
    api_secret_edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

// Checks the typed key by asking the broker for the profile. The local conditions come first, in
// order: both fields filled, a saved token present, an accepted broker address. Failing one ends
// the test with a warning and sends no request. The result arrives later in call.done.
void TradingSettingsTab::test_api_connection()
{
    const QString key = api_key_edit->text().trimmed();
    const QString secret = api_secret_edit->text().trimmed();
    if (key.isEmpty() || secret.isEmpty()) {
        page_.prompts().warning(this, u"Missing Credentials"_s, u"Please enter both API key and secret."_s);
        return;
    }
    // The broker checks the key only with a token, so the test asks for the
    // profile with the typed key and the saved token; it never clears the page's token.
    const BrokerEndpoints& endpoints = page_.trading_config()->endpoints;
    QString error;
    const QString token_path = page_.data_directory() + u"/trading/tokens.json"_s;
    // A missing file, or one without a string under access_token, gives an empty token and leads
    // to the same advice to log in first.
    const QString token = QFile::exists(token_path)
        ? read_json_object(token_path, &error).value("access_token"_L1).toString()
        : QString();
    if (token.isEmpty()) {
        set_api_status(u"Connection Test Failed"_s, u"red"_s);
        page_.prompts().warning(this, u"Failed"_s, u"Log in with Connect first; the broker checks the key only at login."_s);
        return;
    }
    // The address is checked before the key and token are put into a request, so neither is sent
    // to an address that fails the check.
    if (!is_allowed_broker_url(endpoints.api_root)) {
        set_api_status(u"Connection Test Failed"_s, u"red"_s);
        page_.prompts().warning(this, u"Failed"_s, u"API connection test failed."_s);
        return;
    }
    // A separate object for this test, so the typed key is tried without replacing the key in the
    // page's record. Only the request it builds goes into the queue.
    KiteConnect kite(key, endpoints);
    kite.set_access_token(token);
    // In the page's one line to the broker, with the user's time-out; the button waits for the answer.
    BrokerQueue::Call call;
    call.request = kite.request(kite.profile(), ZerodhaAPIClient::timeout_ms_of(*page_.trading_config()));
    call.context = this;
    call.done = [this](const KiteReply& reply, const std::shared_ptr<void>&) {
        // Comes before the result is examined, so the button is usable again after success and
        // failure alike.
        test_button_->setEnabled(true);
        // A reply marked ok still counts as a failure if its data isn't a JSON object, because a
        // profile always is one.
        if (reply.ok && reply.data.isObject()) {
            set_api_status(u"Connection Test Successful"_s, u"green"_s);
            page_.prompts().information(this, u"Success"_s, u"API connection test successful!"_s);
            return;
        }
        qCWarning(lcSettings).noquote() << u"API connection test failed: "_s + reply.error_text();
        set_api_status(u"Connection Test Failed"_s, u"red"_s);
        page_.prompts().warning(this, u"Failed"_s, u"API connection test failed.\n\n"_s + reply.error_text());
    };
    // Disabled before the call is submitted. In the other order, a reply handled during submit
    // would enable the button first and this line would then leave it disabled for good.
    test_button_->setEnabled(false);
    page_.broker_queue().submit(std::move(call));
}

void TradingSettingsTab::clear_api_credentials()
{
    if (!page_.prompts().question(this, u"Clear Credentials"_s, u"Are you sure you want to clear all API credentials?"_s))
        return;
    api_key_edit->clear();
    api_secret_edit->clear();
    set_api_status(u"Not Connected"_s, u"red"_s);
    page_.prompts().information(this, u"Cleared"_s, u"API credentials cleared."_s);
}

// Redraws the status grid from the state of the page's client. The cases run from no client at
// all, through authenticated, to merely connected and disconnected. Authenticated is tested before
// connected, so a client that is both gets the fuller description.
void TradingSettingsTab::refresh_api_status()
{
    ZerodhaAPIClient* client = page_.api_client();
    if (!client) {
        set_api_status(u"Not Initialized"_s, u"red"_s);
        session_value->setText(u"--"_s);
        last_request_value->setText(u"--"_s);
        rate_limit_value->setText(u"--"_s);
        uptime_value->setText(u"--"_s);
        requests_value->setText(u"0"_s);
    } else if (client->is_authenticated()) {
        // A plain label without a buddy shows a single ampersand as it is, so it isn't doubled
        // here as in the group titles.
        set_api_status(u"Connected & Authenticated"_s, u"green"_s);
        // Fills in the session row once the profile arrives; the rows below are set at once. A
        // user_id of "X1" with a user_type of "individual" reads "X1 (individual)", a profile
        // lacking both reads "Unknown (N/A)", and no profile at all reads "Session Active".
        client->get_profile(this, [this](const std::optional<QJsonObject>& p) {
            session_value->setText(p ? p->value("user_id"_L1).toString(u"Unknown"_s) + u" ("_s
                                           + p->value("user_type"_L1).toString(u"N/A"_s) + u")"_s
                                     : u"Session Active"_s);
        });
        uptime_value->setText(u"Connected"_s);
        requests_value->setText(u"N/A"_s);
        rate_limit_value->setText(u"3 req/sec"_s);
        last_request_value->setText(u"Just now"_s);
    } else if (client->is_connected()) {
        set_api_status(u"Connected (Not Authenticated)"_s, u"orange"_s);
        session_value->setText(u"Awaiting Authentication"_s);
    } else {
        set_api_status(u"Disconnected"_s, u"red"_s);
        session_value->setText(u"--"_s);
        last_request_value->setText(u"--"_s);
        uptime_value->setText(u"--"_s);
    }
}

// Reads the widgets into a record and changes nothing else. It also takes the timeout and the
// retry count from the API tab, so both tabs must be built first.
AppSettings TradingSettingsTab::app_settings_from_widgets() const
{
    AppSettings a;
    a.auto_refresh = auto_refresh_box->isChecked();
    a.refresh_interval = refresh_interval_spin->value();
    a.refresh_on_focus = refresh_on_focus_box->isChecked();
    a.theme = theme_combo->currentText();
    a.decimal_places = decimals_spin->value();
    a.show_zero_positions = zero_positions_box->isChecked();
    a.compact_view = compact_box->isChecked();
    a.enable_notifications = notifications_box->isChecked();
    a.notify_order_updates = notify_orders_box->isChecked();
    a.notify_position_changes = notify_positions_box->isChecked();
    a.notify_connection_status = notify_connection_box->isChecked();
    a.connection_timeout = timeout_spin->value();
    a.max_retry_attempts = retries_spin->value();
    return a;
}

// The reverse of app_settings_from_widgets. Spin boxes pull a value outside their range to the
// nearest limit, so a stored interval of 2 is shown as 5, and the theme box keeps its current
// entry when the stored text matches none.
void TradingSettingsTab::fill_app_widgets(const AppSettings& a)
{
    auto_refresh_box->setChecked(a.auto_refresh);
    refresh_interval_spin->setValue(a.refresh_interval);
    refresh_on_focus_box->setChecked(a.refresh_on_focus);
    theme_combo->setCurrentText(a.theme);
    decimals_spin->setValue(a.decimal_places);
    zero_positions_box->setChecked(a.show_zero_positions);
    compact_box->setChecked(a.compact_view);
    notifications_box->setChecked(a.enable_notifications);
    notify_orders_box->setChecked(a.notify_order_updates);
    notify_positions_box->setChecked(a.notify_position_changes);
    notify_connection_box->setChecked(a.notify_connection_status);
    timeout_spin->setValue(a.connection_timeout);
    retries_spin->setValue(a.max_retry_attempts);
}

// Writes first and applies afterwards, so a failed write leaves the running timer and timeout as
// they were.
void TradingSettingsTab::save_app_settings()
{
    const AppSettings a = app_settings_from_widgets();
    const QString error = page_.files().write_app_settings(a);
    if (!error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to save application settings: "_s + error;
        page_.prompts().critical(this, u"Error"_s, u"Failed to save application settings: "_s + error);
        return;
    }
    apply_app_settings(a);
    page_.prompts().information(this, u"Settings"_s, u"Application settings saved successfully!"_s);
}

// Shows the saved application settings and puts them into force, which can start or stop the
// page's refresh timer. Where only the timeout is wanted, load_connection_timeout does it without
// that effect.
void TradingSettingsTab::load_app_settings()
{
    QString error;
    const std::optional<AppSettings> a = page_.files().read_app_settings(&error);
    if (!error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to load app settings: "_s + error;
        return;
    }
    if (!a)
        return;
    fill_app_widgets(*a);
    apply_app_settings(*a);
}

// Takes just the connection timeout from the saved application settings. The other widgets and the
// refresh timer stay untouched, so broker calls can get the user's limit without automatic refresh
// starting.
void TradingSettingsTab::load_connection_timeout()
{
    QString error;
    const std::optional<AppSettings> a = page_.files().read_app_settings(&error);
    if (!error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to load app settings: "_s + error;
        return;
    }
    if (!a)
        return;
    timeout_spin->setValue(a->connection_timeout);
    set_connection_timeout(a->connection_timeout);
}

// Converts seconds to the milliseconds the record holds, so 30 is stored as 30000. Clamping to the
// client's own limits covers values that come straight from a file and never passed through the
// spin box.
void TradingSettingsTab::set_connection_timeout(int seconds)
{
    // Every broker call of every client of the page reads it from the shared record.
    page_.trading_config()->connection_timeout_ms =
        std::clamp(seconds, ZerodhaAPIClient::min_timeout_s, ZerodhaAPIClient::max_timeout_s) * 1000;
}

// Makes the timeout and the automatic refresh take effect; the timer must already exist on the
// page.
void TradingSettingsTab::apply_app_settings(const AppSettings& a)
{
    set_connection_timeout(a.connection_timeout);
    ScheduledTimer* tick = page_.refresh_timer();
    if (a.auto_refresh) {
        // Starts the timer only if it is idle or its interval differs, so saving some unrelated
        // setting leaves a running countdown alone. With 30 seconds chosen and a timer already at
        // 30000 ms, nothing happens; at 60000 ms it is started anew.
        if (!tick->is_active() || tick->interval_ms() != a.refresh_interval * 1000)
            tick->start(a.refresh_interval * 1000);
    } else {
        tick->stop();
    }
}

// Needs an authenticated client, otherwise it warns and stops. The labels are filled in the
// callback, and a failed request leaves the earlier values in place.
void TradingSettingsTab::refresh_account_info()
{
    ZerodhaAPIClient* client = page_.api_client();
    if (!client || !client->is_authenticated()) {
        page_.prompts().warning(this, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
        return;
    }
    client->get_profile(this, [this](const std::optional<QJsonObject>& p) {
        if (!p) {
            page_.prompts().warning(this, u"Failed"_s, u"Failed to retrieve account information."_s);
            return;
        }
        // Shows "--" for a field that is missing, empty or not a string, so no label ends up
        // blank.
        const auto text = [&](const char* key) {
            const QString v = p->value(QLatin1StringView(key)).toString();
            return v.isEmpty() ? u"--"_s : v;
        };
        account_values[u"Account ID:"_s]->setText(text("user_id"));
        account_values[u"Account Name:"_s]->setText(text("user_name"));
        account_values[u"Short Name:"_s]->setText(text("user_shortname"));
        account_values[u"Account Type:"_s]->setText(text("user_type"));
        account_values[u"Email:"_s]->setText(text("email"));
        account_values[u"Broker:"_s]->setText(text("broker"));
        // A reply without this flag reads as false and is therefore shown as "Inactive".
        const bool enabled = p->value("enabled"_L1).toBool();
        QLabel* status = account_values[u"Status:"_s];
        status->setText(enabled ? u"Active"_s : u"Inactive"_s);
        status->setStyleSheet(enabled ? u"color: green; font-weight: bold;"_s : u"color: red; font-weight: bold;"_s);
        account_values[u"Exchanges:"_s]->setText(joined(p->value("exchanges"_L1)));
        account_values[u"Products:"_s]->setText(joined(p->value("products"_L1)));
        account_values[u"Order Types:"_s]->setText(joined(p->value("order_types"_L1)));
        page_.prompts().information(this, u"Success"_s, u"Account information refreshed successfully."_s);
    });
}

// Fills the limits grid from the margins reply, under the same condition of an authenticated
// client. The reply has an equity and a commodity part, and either may be absent; the rows fed by
// an absent part's block keep their earlier text.
void TradingSettingsTab::refresh_trading_limits()
{
    ZerodhaAPIClient* client = page_.api_client();
    if (!client || !client->is_authenticated()) {
        page_.prompts().warning(this, u"Not Connected"_s, u"Please connect to Zerodha first."_s);
        return;
    }
    client->get_margins(this, [this](const std::optional<QJsonObject>& m) {
        if (!m) {
            page_.prompts().warning(this, u"Failed"_s, u"Failed to retrieve trading limits."_s);
            return;
        }
        // Declared outside the equity block because the intraday row below uses it too; it stays 0
        // when the reply has no equity part.
        double equity_cash = 0;
        const QJsonObject equity = m->value("equity"_L1).toObject();
        if (!equity.isEmpty()) {
            equity_cash = equity.value("available"_L1).toObject().value("cash"_L1).toDouble();
            const double used = equity.value("utilised"_L1).toObject().value("debits"_L1).toDouble();
            // The equity limit is what is free plus what is in use: 8000 in cash and 2000 in
            // debits show as 10000, with 8000 available and 2000 used. The cash balance isn't part
            // of this sum; it comes from the broker's own net figure.
            limit_values[u"Equity Limit:"_s]->setText(format_money(equity_cash + used));
            limit_values[u"Available Margin:"_s]->setText(format_money(equity_cash));
            limit_values[u"Used Margin:"_s]->setText(format_money(used));
            limit_values[u"Cash Balance:"_s]->setText(format_money(equity.value("net"_L1).toDouble()));
        }
        const QJsonObject commodity = m->value("commodity"_L1).toObject();
        if (!commodity.isEmpty())
            limit_values[u"Commodity Limit:"_s]->setText(
                format_money(commodity.value("available"_L1).toObject().value("cash"_L1).toDouble()));
        limit_values[u"Intraday Limit:"_s]->setText(format_money(equity_cash));
        page_.prompts().information(this, u"Success"_s, u"Trading limits refreshed successfully."_s);
    });
}

void TradingSettingsTab::clear_application_cache()
{
    if (!page_.prompts().question(this, u"Clear Cache"_s,
                                  u"Are you sure you want to clear all cached data? This will remove temporary files "
                                  "and cached market data."_s))
        return;
    // The error text lives only inside this if statement; an empty one means success and skips the
    // block.
    if (const QString error = page_.files().clear_cache(); !error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to clear cache: "_s + error;
        page_.prompts().critical(this, u"Error"_s, u"Failed to clear cache: "_s + error);
        return;
    }
    page_.prompts().information(this, u"Success"_s, u"Application cache cleared successfully."_s);
}

// The shared course of export and backup: ask for a path, write, then report. The write function
// returns an error text or an empty string. The done and failed texts are prefixes, completed with
// the path or the error, so they must end in a space.
void TradingSettingsTab::write_chosen_file(const QString& title, const QString& proposed,
                                           const std::function<QString(const QString&)>& write,
                                           const QString& done, const QString& failed)
{
    const QString path = page_.prompts().save_file_name(this, title, proposed);
    // An empty path means the user closed the dialog, so it ends without a message.
    if (path.isEmpty())
        return;
    if (const QString error = write(path); !error.isEmpty()) {
        qCCritical(lcSettings).noquote() << failed + error;
        page_.prompts().critical(this, u"Error"_s, failed + error);
        return;
    }
    page_.prompts().information(this, u"Success"_s, done + path);
}

void TradingSettingsTab::export_application_data()
{
    // The time is read inside the function, hence at the moment of writing and not when the file
    // dialog was opened.
    write_chosen_file(u"Export Data"_s, u"trading_data_export.json"_s,
                      [this](const QString& path) { return page_.files().write_export(path, page_.time().now()); },
                      u"Data exported successfully to "_s, u"Failed to export data: "_s);
}

void TradingSettingsTab::backup_application_settings()
{
    write_chosen_file(u"Backup Settings"_s, u"trading_settings_backup.json"_s,
                      [this](const QString& path) { return page_.files().write_backup(path, page_.time().now()); },
                      u"Settings backed up successfully to "_s, u"Failed to backup settings: "_s);
}

// Asks for the file first and for confirmation second, so a cancelled dialog raises no question.
// Nothing is overwritten until both have been answered.
void TradingSettingsTab::restore_application_settings()
{
    const QString path = page_.prompts().open_file_name(this, u"Restore Settings"_s);
    if (path.isEmpty())
        return;
    if (!page_.prompts().question(this, u"Restore Settings"_s,
                                  u"Are you sure you want to restore settings? This will overwrite current settings."_s))
        return;
    if (const QString error = page_.files().restore_from(path, page_.trading_config()->api_secret); !error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to restore settings: "_s + error;
        page_.prompts().critical(this, u"Error"_s, u"Failed to restore settings: "_s + error);
        return;
    }
    // Reads the restored files back through the usual loaders, so widgets, shared record and
    // refresh timer follow them just as they do for any saved settings.
    load_settings();
    load_app_settings();
    page_.prompts().information(this, u"Success"_s, u"Settings restored successfully. Please restart the application."_s);
}

void TradingSettingsTab::reset_all_settings()
{
    if (!page_.prompts().question(this, u"Reset Settings"_s,
                                  u"Are you sure you want to reset ALL settings to default? This action cannot be "
                                  "undone."_s))
        return;
    if (const QString error = page_.files().reset(); !error.isEmpty()) {
        qCCritical(lcSettings).noquote() << u"Failed to reset settings: "_s + error;
        page_.prompts().critical(this, u"Error"_s, u"Failed to reset settings: "_s + error);
        return;
    }
    // The fields are emptied only after the reset has succeeded, so a failure leaves the form as
    // it was. The two check boxes return to the defaults set in build_api_tab: sandbox on,
    // auto-connect off.
    api_key_edit->clear();
    api_secret_edit->clear();
    sandbox_box->setChecked(true);
    auto_connect_box->setChecked(false);
    page_.prompts().information(this, u"Success"_s,
                                u"All settings reset to default. Please restart the application."_s);
}

} // namespace kestrova::trading

#pragma once

// The trading page: portfolio, market data, order entry, order history and analytics views. Uses the trading
// models and the kit.

#include "modules/trading/models/time_source.h"
#include "modules/trading/models/token_manager.h"
#include "modules/trading/models/trading_config.h"
#include "modules/trading/models/trading_files.h"
#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/tick_groups.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kestrova {
class DataManager;
struct AppConfig;
} // namespace kestrova

namespace kestrova::trading {

class LoginFlow;
class TokenStatusWidget;
class TradingFrames;
class TradingPrompts;
class TradingSettingsTab;
class TradingViews;

// The trading page: connects to the broker, runs the daily login and the
// start-up choice, refreshes its views on demand and on timers, watches the
// connection and retries a lost one.
class TradingWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingWidget)
public:
    struct Options {
        QString config_file = QStringLiteral("trading_config.json");
        std::shared_ptr<TimeSource> time;         // the system clock when empty
        std::shared_ptr<TradingPrompts> prompts;  // Qt's dialogs when empty
        std::shared_ptr<TradingViews> views;      // the built-in frames when empty
    };

    TradingWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);
    TradingWidget(DataManager* data_manager, const AppConfig& config, Options options, QWidget* parent = nullptr);
    ~TradingWidget() override;

    // Main window hooks.
    Q_INVOKABLE void trigger_startup_dialog_if_pending();
    TokenManager* token_manager() const { return token_manager_; }

    // Connection.
    void connect_to_zerodha();
    void force_reconnect();
    void disconnect_from_zerodha();
    void update_connection_status(bool connected);
    void check_auto_connect();
    void auto_connect();
    void toggle_auto_refresh(bool checked);
    // `then` runs once the whole refresh has its answers (not after an outage).
    void refresh_data(std::function<void()> then = {});
    void start_intelligent_refresh_system();
    void stop_refresh_system();
    void intelligent_refresh_data();
    void monitor_connection();
    void handle_connection_loss();
    void start_retry_mechanism();
    void retry_connection();

    // Login and token watcher.
    void initialize_token_manager();
    void on_authentication_required();
    Q_INVOKABLE void on_connection_status_changed(bool connected);

    // Start-up choice and help.
    void show_startup_auth_dialog();
    void on_startup_connect_now();
    void on_startup_connect_later();
    void show_connect_later_info();
    bool should_skip_startup_dialog();
    void save_startup_choice(const std::optional<QString>& choice);
    void show_auth_help();

    // Logout & Clear Session, and the settings map of exports.
    void logout_and_clear_session();
    void clear_data_displays();

    // State, for the settings tab and tests.
    const std::shared_ptr<TradingConfig>& trading_config() const { return trading_config_; }
    ZerodhaAPIClient* api_client() const { return api_client_.get(); }
    bool authentication_skipped() const { return authentication_skipped_; }
    bool startup_auth_completed() const { return startup_auth_completed_; }
    int retry_attempts() const { return retry_attempts_; }
    // A tick group or a full refresh still waits for the broker.
    bool is_refreshing() const { return tick_->schedule().any_out() || refresh_out_; }
    BrokerQueue& broker_queue() const { return *broker_queue_; }
    const TickScheduler& tick_scheduler() const { return tick_->schedule(); }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* refresh_button() const { return refresh_button_; }
    // The main window asks before it closes: false keeps the window open.
    Q_INVOKABLE bool may_close();
    // The page's Cancel: every broker call is withdrawn, nothing of theirs arrives.
    void cancel_broker_calls();
    QString data_directory() const { return data_directory_; }
    TradingFiles files() const { return TradingFiles(data_directory_); }
    TimeSource& time() const { return *time_; }
    TradingPrompts& prompts() const { return *prompts_; }
    TradingSettingsTab* settings_tab() const { return settings_tab_; }
    TokenStatusWidget* token_status_widget() const { return token_status_; }
    QTabWidget* tabs() const { return tabs_; }
    TradingFrames* frames() const { return frames_; } // absent when the views were handed in
    QString status_text() const;
    QString profile_text() const;
    QPushButton* connect_button() const { return connect_button_; }
    QPushButton* force_reconnect_button() const { return force_reconnect_button_; }
    QCheckBox* auto_refresh_box() const { return auto_refresh_box_; }
    ScheduledTimer* refresh_timer() const { return refresh_timer_.get(); }
    ScheduledTimer* connection_monitor_timer() const { return connection_monitor_timer_.get(); }
    ScheduledTimer* retry_timer() const { return retry_timer_.get(); }
    // Shown while a broker call is out.
    QProgressBar* busy_bar() const { return busy_bar_; }
    bool is_waiting_for_broker() const;

    static constexpr int max_retry_attempts = 3;
    static constexpr int tick_interval_ms = 5000;
    static constexpr int connection_check_interval_ms = 30000;
    static constexpr int settings_tab_index = 6;

private:
    void build_layout();
    QWidget* build_header();
    QWidget* build_connection_panel();
    void set_status(const QString& text, const QString& colour);
    std::shared_ptr<ZerodhaAPIClient> new_client();
    void run_interactive_login();
    // The "Token Expired" question; Yes runs Connect.
    void offer_new_login();
    // An order found the token missing or from an earlier trading day.
    void expire_token_for_orders();
    bool is_busy() const; // a tick refresh or a broker call is under way
    void show_broker_wait(bool waiting);
    // The four tick groups.
    void show_profile(const std::optional<QJsonObject>& profile);
    // A call found no answer: once per outage, the connection is lost.
    void broker_unreachable(const QString& error);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    int retry_delay_ms() const;

    DataManager* data_manager_;
    QString data_directory_;
    std::shared_ptr<TimeSource> time_;
    std::shared_ptr<TradingPrompts> prompts_;
    std::shared_ptr<TradingViews> views_;
    TradingFrames* frames_ = nullptr; // owned by views_ when it is the built-in one
    std::shared_ptr<TradingConfig> trading_config_;
    std::shared_ptr<ZerodhaAPIClient> api_client_;
    QPointer<TokenManager> token_manager_;
    bool authentication_skipped_ = false;
    bool startup_auth_completed_ = false;
    bool startup_dialog_pending_ = true;
    std::unique_ptr<ScheduledTimer> refresh_timer_;
    std::unique_ptr<ScheduledTimer> connection_monitor_timer_;
    std::unique_ptr<ScheduledTimer> retry_timer_;
    std::unique_ptr<ScheduledTimer> startup_timer_;
    int retry_attempts_ = 0;
    BrokerQueue* broker_queue_;  // the one line to the broker, for every call of the page
    LoginFlow* login_;
    TickGroups* tick_ = nullptr;   // the tick's four groups at work
    bool refresh_out_ = false;     // a full refresh waits for its answers
    bool profile_out_ = false;     // the connected state's profile request waits for its answer
    int refresh_run_ = 0;          // counts full refreshes; an older one's answers stop there
    bool outage_reported_ = false; // the current client's outage was said
    bool page_hidden_ = false;     // hidden after being shown (another page is current)

    QLabel* status_label_ = nullptr;
    QLabel* profile_label_ = nullptr;
    QPushButton* connect_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* force_reconnect_button_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QPushButton* help_button_ = nullptr;
    QProgressBar* busy_bar_ = nullptr;
    QCheckBox* auto_refresh_box_ = nullptr;
    TokenStatusWidget* token_status_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    TradingSettingsTab* settings_tab_ = nullptr;
};

} // namespace kestrova::trading

/*
 * Declares a QWidget that works on behalf of the trading page it holds by reference. Its input
 * fields and labels are public pointers, so code outside the class can read and fill them
 * directly. Application settings pass through it as AppSettings values, read from the widgets by
 * one method and put back into them by others. Saving to a file is one shared helper that is
 * handed the actual write as a callback.
 */
#pragma once

#include "modules/trading/models/trading_files.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kestrova::trading {

// A forward declaration is enough while the header only holds a reference; code that calls into
// the page needs the full type.
class TradingWidget;

// The page's "Settings" tab: credentials and options, application settings,
// the account and limit views, and the data actions.
class TradingSettingsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingSettingsTab)
public:
    // The page comes by reference and so can't be left out, while Qt's ownership follows the
    // parent, which may be a different widget.
    TradingSettingsTab(TradingWidget& page, QWidget* parent = nullptr);

    void load_settings();
    void save_settings();
    void toggle_api_secret_visibility(bool visible);
    void test_api_connection();
    void clear_api_credentials();
    void refresh_api_status();
    void save_app_settings();
    void load_app_settings();
    void apply_app_settings(const AppSettings& settings);
    // At start: the saved connection time-out, into its field and the page's calls.
    void load_connection_timeout();
    void refresh_account_info();
    void refresh_trading_limits();
    void clear_application_cache();
    void export_application_data();
    void backup_application_settings();
    void restore_application_settings();
    void reset_all_settings();

    // Returned by value, so later edits in the fields don't change a result already taken.
    AppSettings app_settings_from_widgets() const;

    // The widget pointers from here on start null and may be used only once they have been
    // assigned.
    QLineEdit* api_key_edit = nullptr;
    QLineEdit* api_secret_edit = nullptr;
    QCheckBox* show_secret_box = nullptr;
    QCheckBox* sandbox_box = nullptr;
    QCheckBox* auto_connect_box = nullptr;
    QSpinBox* timeout_spin = nullptr;
    QSpinBox* retries_spin = nullptr;
    QLabel* api_status = nullptr;
    QLabel* session_value = nullptr;
    QLabel* last_request_value = nullptr;
    QLabel* rate_limit_value = nullptr;
    QLabel* uptime_value = nullptr;
    QLabel* requests_value = nullptr;
    QPushButton* test_button_ = nullptr; // disabled while its test waits for the broker

    QCheckBox* auto_refresh_box = nullptr;
    QSpinBox* refresh_interval_spin = nullptr;
    QCheckBox* refresh_on_focus_box = nullptr;
    QComboBox* theme_combo = nullptr;
    QSpinBox* decimals_spin = nullptr;
    QCheckBox* zero_positions_box = nullptr;
    QCheckBox* compact_box = nullptr;
    QCheckBox* notifications_box = nullptr;
    QCheckBox* notify_orders_box = nullptr;
    QCheckBox* notify_positions_box = nullptr;
    QCheckBox* notify_connection_box = nullptr;

    // Looking up an unknown key with value() gives a null label, while operator[] would add a null
    // entry for it.
    QHash<QString, QLabel*> account_values;
    QHash<QString, QLabel*> limit_values;

private:
    void set_connection_timeout(int seconds);
    QWidget* build_api_tab();
    QWidget* build_app_tab();
    QWidget* build_account_tab();
    void set_api_status(const QString& text, const QString& colour);
    void fill_app_widgets(const AppSettings& settings);
    // A save dialog, then the write, then the box that reports it.
    void write_chosen_file(const QString& title, const QString& proposed,
                           const std::function<QString(const QString&)>& write, const QString& done,
                           const QString& failed);

    // Not owned: the page must stay alive for as long as this tab calls into it.
    TradingWidget& page_;
};

} // namespace kestrova::trading

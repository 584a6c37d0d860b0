#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestrova::trading {

// trading_settings.json in the data folder (0600: it holds the API secret).
struct TradingSettings {
    QString api_key;
    QString api_secret;
    bool sandbox_mode = true;
    bool auto_login = false;
};

// app_settings.json in the data folder: 13 values in this order.
struct AppSettings {
    bool auto_refresh = true;
    int refresh_interval = 30;
    bool refresh_on_focus = true;
    QString theme = QStringLiteral("System");
    int decimal_places = 2;
    bool show_zero_positions = false;
    bool compact_view = false;
    bool enable_notifications = true;
    bool notify_order_updates = true;
    bool notify_position_changes = false;
    bool notify_connection_status = true;
    int connection_timeout = 30;
    int max_retry_attempts = 3;

    static AppSettings from_json(const QJsonObject& object); // missing keys take the defaults
    QJsonObject to_json() const;
};

// The files of the trading page under one data folder. Each read says why it
// failed; each write returns an error text, empty on success.
class TradingFiles {
public:
    explicit TradingFiles(QString data_directory);

    QString trading_settings_path() const;
    QString app_settings_path() const;
    QString watchlist_path() const;
    QString startup_choice_path() const;
    QString cache_dir() const;

    std::optional<TradingSettings> read_trading_settings(QString* error) const; // nullopt without a file too
    QString write_trading_settings(const TradingSettings& settings) const;
    std::optional<AppSettings> read_app_settings(QString* error) const;
    QString write_app_settings(const AppSettings& settings) const;
    QJsonArray read_watchlist(QString* error) const; // empty without a file

    // The settings map of exports and backups: never holds the API secret.
    QJsonObject settings_map(QString* error) const;
    QString write_export(const QString& path, const QDateTime& now) const;
    QString write_backup(const QString& path, const QDateTime& now) const;
    // Writes the maps of a backup or export back; a restored trading_settings
    // without api_secret keeps the secret stored here (or `fallback_secret`).
    QString restore_from(const QString& path, const QString& fallback_secret) const;
    // Deletes the two settings files and the watchlist.
    QString reset() const;
    QString clear_cache() const;

    // startup_auth_choice.json: "connect_now", "connect_later" or null.
    QString save_startup_choice(const std::optional<QString>& choice, const QDateTime& now) const;
    struct StartupSkip {
        bool skip = false;
        bool connect_later = false;
        QString error; // the file could not be read or its date is broken
    };
    StartupSkip startup_skip(const QDate& today) const;

private:
    QString data_directory_;
};

} // namespace kestrova::trading

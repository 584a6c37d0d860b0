#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestrova::trading {

// Where the broker is reached: a deployment setting, overridable by the
// optional `api_root` and `login_url` keys of trading_config.json.
struct BrokerEndpoints {
    QUrl api_root{QStringLiteral("https://api.kite.trade")};
    QUrl login_url{QStringLiteral("https://kite.zerodha.com")};
};

// The trading configuration; the page shares one record with every client it builds.
struct TradingConfig {
    QString api_key;
    QString api_secret; // a user secret: never logged, shown or exported
    std::optional<QString> request_token;
    std::optional<QString> access_token;
    std::optional<QString> public_token;
    std::optional<QString> user_id;
    bool auto_login = false;
    bool sandbox_mode = true;
    bool websocket_enabled = true;
    int max_positions = 50;
    QJsonObject risk_management;
    BrokerEndpoints endpoints;
    // The longest wait for each broker answer: the user's "Connection
    // Timeout:" of the page's settings (5 to 60 s there).
    int connection_timeout_ms = 30000;
};

// Credentials go only over https; plain http only to this machine (tests).
bool is_allowed_broker_url(const QUrl& url);

// The outcome of reading trading_config.json: the record, or the error text.
struct ConfigLoad {
    std::optional<TradingConfig> config;
    QString error;
};

// Reads the configuration file (default "trading_config.json" in the working
// folder). Failures are logged as "Failed to load trading configuration: ..."
// and returned.
ConfigLoad load_config_from_file(const QString& file_name = QStringLiteral("trading_config.json"));

// The broker addresses of the file, read even when its credentials are
// missing or refused; defaults when the file or the keys are absent.
BrokerEndpoints load_endpoints_from_file(const QString& file_name = QStringLiteral("trading_config.json"));

} // namespace kestrova::trading

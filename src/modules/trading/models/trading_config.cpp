/*
 * Reads the trading configuration file into a record of credentials, options and broker addresses,
 * or returns the reason it could not. load_config_from_file stops at the first problem with the
 * file or credentials, while load_endpoints_from_file needs the addresses alone and falls back to
 * the defaults. Both take addresses through endpoints_from, so an override must pass
 * is_allowed_broker_url whichever way it is read.
 */
#include "modules/trading/models/trading_config.h"

#include "modules/trading/models/private_file.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcConfig, "src.modules.trading.zerodha_api_client.ZerodhaAPIClient")

// Reads the file, warning (without its content) when others may read it.
QJsonObject read_config_object(const QString& file_name, QString* error)
{
    // Tested first so that a missing file gets its own message. Loose permissions only bring a
    // warning, and the file is still read.
    if (!QFileInfo::exists(file_name)) {
        *error = u"Configuration file not found: "_s + file_name;
        return {};
    }
    if (atomic_file::readable_by_others(file_name))
        qCWarning(lcConfig).noquote() << u"%1 is readable by other users; restrict it to your own account (chmod 600)"_s
                                             .arg(file_name);
    return read_json_object(file_name, error);
}

std::optional<QUrl> endpoint(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A value that is not text becomes an empty URL, which has no host and is refused with the
    // warning. Absent and null keys keep the default silently.
    const QUrl url(value.toString());
    if (!is_allowed_broker_url(url)) {
        qCWarning(lcConfig).noquote() << u"Ignoring %1 in trading_config.json: only https addresses (http only to this machine) are used"_s
                                             .arg(QLatin1StringView(key));
        return std::nullopt;
    }
    return url;
}

BrokerEndpoints endpoints_from(const QJsonObject& object)
{
    // Starts from the built-in addresses and replaces each one separately, so a refused login_url
    // does not undo a valid api_root.
    BrokerEndpoints endpoints;
    if (auto root = endpoint(object, "api_root"))
        endpoints.api_root = *root;
    if (auto login = endpoint(object, "login_url"))
        endpoints.login_url = *login;
    return endpoints;
}

} // namespace

bool is_allowed_broker_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == "https"_L1)
        return true;
    if (url.scheme() != "http"_L1)
        return false;
    // QHostAddress parses numeric addresses and does no name lookup, so any host name other than
    // localhost gives a null address and is refused over http.
    const QHostAddress address(url.host());
    return url.host() == "localhost"_L1 || (!address.isNull() && address.isLoopback());
}

ConfigLoad load_config_from_file(const QString& file_name)
{
    QString error;
    const QJsonObject object = read_config_object(file_name, &error);
    if (error.isEmpty()) {
        const QJsonValue key = object.value("api_key"_L1);
        const QJsonValue secret = object.value("api_secret"_L1);
        // isString covers both a missing key and one of another type. The checks run in order, so
        // only the first problem is reported.
        if (!key.isString())
            error = u"Missing required key: api_key"_s;
        else if (key.toString() == "REPLACE_WITH_YOUR_API_KEY"_L1)
            error = u"Please update your API key in trading_config.json"_s;
        else if (!secret.isString())
            error = u"Missing required key: api_secret"_s;
        else if (secret.toString() == "REPLACE_WITH_YOUR_API_SECRET"_L1)
            error = u"Please update your API secret in trading_config.json"_s;
    }
    if (!error.isEmpty()) {
        qCCritical(lcConfig).noquote() << u"Failed to load trading configuration: "_s + error;
        return {std::nullopt, error};
    }
    TradingConfig config;
    config.api_key = object.value("api_key"_L1).toString();
    config.api_secret = object.value("api_secret"_L1).toString();
    // Absent or wrongly typed options take the fallbacks written here, not the initialisers of
    // TradingConfig. The token fields are not read from the file and stay unset.
    config.sandbox_mode = object.value("sandbox_mode"_L1).toBool(false);
    config.auto_login = object.value("auto_login"_L1).toBool(false);
    config.websocket_enabled = object.value("websocket_enabled"_L1).toBool(true);
    config.max_positions = object.value("max_positions"_L1).toInt(50);
    config.risk_management = object.value("risk_management"_L1).toObject();
    config.endpoints = endpoints_from(object);
    return {config, {}};
}

BrokerEndpoints load_endpoints_from_file(const QString& file_name)
{
    // A missing file is normal here, so it returns the defaults without logging. Missing
    // credentials do not matter either, as they are never looked at.
    if (!QFileInfo::exists(file_name))
        return {};
    QString error;
    const QJsonObject object = read_json_object(file_name, &error);
    return error.isEmpty() ? endpoints_from(object) : BrokerEndpoints{};
}

} // namespace kestrova::trading

/*
 * Reads the service addresses and the general timeout from a JSON file, starting from the built-in
 * defaults and overwriting only what passes a check. Each address is judged separately, so one
 * rejected entry leaves the others in effect.
 */
#include "modules/investments/market/models/market_service_settings.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMarketSettings, "src.modules.investments.models.market_service_settings")

using namespace Qt::StringLiterals;

namespace kestrova::investments {

bool MarketServiceSettings::is_acceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    return url.scheme() == u"http"_s && QHostAddress(url.host()).isLoopback();
}

MarketServiceSettings MarketServiceSettings::load(const QString& path)
{
    MarketServiceSettings settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    // Malformed JSON, or JSON that is not an object, gives an empty object here, and every default
    // stays.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    auto take = [&](const char* key, QUrl& target) {
        const QString text = json.value(QLatin1StringView(key)).toString();
        if (text.isEmpty())
            return;
        const QUrl url(text);
        if (is_acceptable(url))
            target = url;
        else
            qCWarning(lcMarketSettings).noquote() << u"Ignoring %1: only https, or http to the loopback address"_s.arg(
                QLatin1StringView(key));
    };
    take("yahoo_query_url", settings.yahoo_query_url);
    take("yahoo_home_url", settings.yahoo_home_url);
    take("amfi_url", settings.amfi_url);
    take("search_engine_url", settings.search_engine_url);
    take("test_service_url", settings.test_service_url);
    // toInt() gives 0 for a missing or non-numeric value, so such entries keep the default just as
    // negative ones do.
    if (const int ms = json.value(u"timeout_ms"_s).toInt(); ms > 0)
        settings.timeout_ms = ms;
    return settings;
}

} // namespace kestrova::investments

#pragma once

#include <QString>
#include <QUrl>

namespace kestrova::investments {

// Where the price services live. A deployment may move them (config/market_services.json
// in the working folder); tests point them at stand-ins on the loopback address.
struct MarketServiceSettings {
    QUrl yahoo_query_url{QStringLiteral("https://query1.finance.yahoo.com")};
    QUrl yahoo_home_url{QStringLiteral("https://finance.yahoo.com")};
    QUrl amfi_url{QStringLiteral("https://portal.amfiindia.com")};
    // Asked by the connectivity probe of the holding details after the Yahoo Finance endpoints.
    QUrl search_engine_url{QStringLiteral("https://www.google.com")};
    QUrl test_service_url{QStringLiteral("https://httpbin.org")};
    int timeout_ms = 10000;       // every service call
    int probe_timeout_ms = 5000;  // the connectivity probe before an update
    int request_spacing_ms = 100; // between calls of the price routes
    int symbol_pause_ms = 100;    // after each symbol of an update

    // Reads the file when present; unknown or unsafe addresses keep their defaults
    // (plain http is accepted only for the loopback address).
    static MarketServiceSettings load(const QString& path);
    static bool is_acceptable(const QUrl& url);
};

} // namespace kestrova::investments

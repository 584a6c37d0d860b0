#pragma once

// Market data: prices, fund NAVs with their cache, the staged fetch, symbol recognition and data
// availability. Uses the common models.

#include "modules/investments/market/models/amfi_nav_file.h"
#include "modules/investments/market/models/market_service_settings.h"
#include "modules/investments/market/models/yahoo_finance_client.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kestrova::investments {

// The mutual-fund data client: schemes by code and a scheme's NAV as its
// quote, read from the AMFI NAV file and kept 5 minutes, so trying several
// scheme names costs one download.
class FundDataClient {
public:
    explicit FundDataClient(const MarketServiceSettings& settings);
    // All schemes; empty with an error text when the file cannot be had.
    std::vector<NavFileEntry> schemes(QString* error, const std::function<void()>& before_download);

private:
    MarketServiceSettings settings_;
    QMutex mutex_;
    std::vector<NavFileEntry> entries_;
    qint64 fetched_at_usec_ = 0;
    bool have_ = false;
};

// The tickers and fund ids the price routes know, with the symbol they ask for.
const QHash<QString, QString>& price_symbol_table();

// Downloads and reads the AMFI NAV file (the primary endpoint).
std::optional<std::vector<NavFileEntry>> download_nav_file(const MarketServiceSettings& settings, QString* error);

// Current prices and per-symbol market data from Yahoo Finance and AMFI.
// The price routes (get_current_price) and the getters may run on different
// threads at once; the fund-name table, the cache and the spacing are locked.
class PriceFetcher {
public:
    explicit PriceFetcher(const MarketServiceSettings& settings = {});

    std::optional<double> get_current_price(const QString& symbol);

    QVariantMap _get_real_time_data(const QString& symbol);
    QVariantMap _get_historical_data(const QString& symbol, const QString& period = QStringLiteral("1y"));
    QVariantMap _get_performance_data(const QString& symbol);
    QVariantMap _get_financial_data(const QString& symbol);
    QVariantMap _get_portfolio_data(const QString& symbol);
    QVariantMap _get_dividend_data(const QString& symbol);
    QVariantMap _get_fees_data(const QString& symbol);

    QString _normalize_symbol(const QString& symbol) const;
    QString _get_analysis_symbol(const QString& symbol) const;
    QStringList _generate_scheme_name_variations(const QString& symbol) const;
    std::optional<double> get_nav_from_fund_client(const QString& scheme_name);
    std::optional<double> get_mf_nav_from_direct_api(const QString& scheme_name);

    // The home-page probe before an update; false with the reason.
    bool probe_connection(QString* error) const;

    const MarketServiceSettings& settings() const { return settings_; }
    bool market_data_available() const { return true; }
    bool fund_data_available() const { return fund_data_available_; }
    QString fund_scheme_name(const QString& symbol) const;

private:
    void space_request();
    std::optional<double> quote_route(const QString& symbol);
    std::optional<double> name_variant_route(const QString& symbol);
    void remember(const QString& symbol, double price);
    void log_failure(const QString& symbol) const;
    QVariantMap quote_or_error(const QString& symbol, const QString& proxy_note, QVariantMap* failure);
    // The quote record of a getter; false, with the result to give, for an empty
    // symbol, a failed read or a quote type outside `types` (any when empty).
    bool getter_quote(const QString& symbol, const QStringList& types, const QString& reason, QVariantMap* record,
                      QVariantMap* result);

    MarketServiceSettings settings_;
    YahooFinanceClient yahoo_;
    FundDataClient funds_;
    bool fund_data_available_ = true;

    mutable QMutex mutex_;
    QHash<QString, QString> fund_names_;
    QHash<QString, std::pair<double, qint64>> cache_; // symbol -> price, expiry (µs)
    QMutex spacing_mutex_;
    qint64 last_request_ms_ = 0;
    QSet<QString> priced_by_nav_; // fund ids the symbol table maps to another security
};

} // namespace kestrova::investments

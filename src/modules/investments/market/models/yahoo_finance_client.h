#pragma once

#include "modules/investments/market/models/market_service_settings.h"

#include <QByteArray>
#include <QDate>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace kestrova::investments {

struct PriceDay {
    QDate date;
    double open = 0, high = 0, low = 0, close = 0;
    qint64 volume = 0;
};

struct Dividend {
    QDate date;
    double amount = 0;
};

// The one place that knows Yahoo Finance's replies (it publishes no API):
// the chart endpoint for prices, history and dividends, and quoteSummary,
// behind a cookie and crumb, for the other quote fields. Safe to call from
// several threads; the cookie and crumb stay in memory and are never logged.
class YahooFinanceClient {
public:
    explicit YahooFinanceClient(const MarketServiceSettings& settings);

    // The quote record: chart meta (price, previous close, currency, quote
    // type, day range, volume, open), plus the quoteSummary fields when asked.
    // An empty map without error: the service has no data for the symbol.
    QVariantMap quote(const QString& symbol, bool with_summary, QString* error);
    std::vector<PriceDay> history(const QString& symbol, const QString& period, QString* error);
    std::vector<Dividend> dividends(const QString& symbol, QString* error);

private:
    struct Chart {
        QVariantMap meta;
        std::vector<PriceDay> days;
        std::vector<Dividend> dividends;
        bool empty = true;
    };
    bool chart(const QString& symbol, const QString& query, Chart* out, QString* error);
    QVariantMap summary(const QString& symbol);
    bool renew_crumb(QByteArray* cookie, QByteArray* crumb);

    MarketServiceSettings settings_;
    QMutex session_mutex_;
    QByteArray cookie_, crumb_;
};

// "HTTP 429 Too Many Requests"-style text of a reply that is not a success.
QString http_failure_text(int status, const QByteArray& body);

} // namespace kestrova::investments

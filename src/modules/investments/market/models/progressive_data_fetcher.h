#pragma once

#include "modules/investments/market/models/market_service_settings.h"
#include "modules/investments/market/models/symbol_recognizer.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::investments {

class AMFIDataFetcher;
class InvestmentDataStorage;
class PriceFetcher;

struct MarketDataCategory {
    QString name;
    int priority;
    double max_age_hours;
};
const std::vector<MarketDataCategory>& data_categories();
// The categories fetched for a type; the others are not applicable to it.
bool fetcher_supports(SymbolType type, const QString& category);

// Where the connectivity probe looks after the Yahoo Finance endpoints.
struct ProbeEndpoints {
    QUrl search_engine_url{QStringLiteral("https://www.google.com")};
    QUrl test_service_url{QStringLiteral("https://httpbin.org")};
    int timeout_ms = 10000;
};

// Loads one holding's market data in stages: the stored copy at once on the
// caller's thread, then a refresh of the stale categories on a worker thread,
// then the store once more. Results reach other threads only by queued
// signals; the fetch state is guarded by one mutex. Each fetch carries its own
// cancel token, so a cancelled worker stays silent whatever fetch follows it.
class ProgressiveDataFetcher : public QObject {
    Q_OBJECT
public:
    struct Options {
        MarketServiceSettings settings;
        ProbeEndpoints probes;
        int category_pause_ms = 500;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
        // Waits between retries and categories; returns early when the token is set.
        std::function<void(int ms, const std::atomic<bool>& cancelled)> sleep;
    };

    ProgressiveDataFetcher(InvestmentDataStorage* storage, PriceFetcher* prices, AMFIDataFetcher* amfi, Options options,
                           QObject* parent = nullptr);
    ~ProgressiveDataFetcher() override;

    void fetch_investment_data(const QString& symbol, bool force_refresh = false);
    void cancel_fetch();

    QVariantMap get_data_freshness_info(const QString& symbol);
    bool check_network_connectivity();
    bool force_network_check();
    QVariantMap get_network_status_details() const;

    static double get_retry_delay(int attempt, bool rate_limited);
    static bool is_rate_limited(const QString& failure);

    // State read by the details dialog (copies, under the mutex).
    bool is_fetching() const;
    QString current_symbol() const;
    SymbolInfo symbol_info() const;
    QMap<QString, QStringList> data_sources_attempted() const;
    QMap<QString, QString> successful_sources() const;
    QVariantMap fetched_data() const;
    bool network_available() const;
    void set_network_state(bool available, const std::optional<QDateTime>& checked_at);
    // Blocks until the current worker has ended (tests and shutdown).
    void wait_for_worker();

signals:
    void progress_updated(int percent, const QString& status);
    void data_category_completed(const QString& category, bool success);
    void all_data_loaded(const QVariantMap& data);
    void error_occurred(const QString& message);

private:
    using Token = std::shared_ptr<std::atomic<bool>>;
    void storage_pass(const Token& token, const QMap<QString, QVariantMap>& kept = {});
    void refresh(const Token& token, bool force);
    // Fetches one category; the stored copy's record when it served it.
    bool fetch_category(const Token& token, const QString& category, bool* from_store);
    bool try_source(const Token& token, DataSource source, const QString& category);
    bool handle_network_failure(const QString& category);
    std::optional<QVariantMap> load_stored(const QString& category);
    QVariantMap call_getter(const QString& yahoo_symbol, const QString& category);
    // Emits only while the token is live, so a cancelled worker is silent.
    template <typename F>
    void emit_live(const Token& token, F&& f);
    void pause(int ms, const Token& token) const;

    InvestmentDataStorage* storage_;
    PriceFetcher* prices_;
    AMFIDataFetcher* amfi_;
    Options options_;

    mutable QMutex mutex_;
    QString current_symbol_;
    bool is_fetching_ = false;
    Token token_;
    QVariantMap fetched_data_;
    SymbolInfo symbol_info_;
    QMap<QString, QStringList> attempted_;
    QMap<QString, QString> successful_;
    bool network_available_ = true;
    std::optional<QDateTime> last_probe_;
    QMap<QString, QVariantMap> fallback_records_; // categories the stored copy served in this refresh
    QList<QPointer<QThread>> workers_;
    QRecursiveMutex emit_mutex_; // held while a worker emits; a cancel takes it to set the token
};

} // namespace kestrova::investments

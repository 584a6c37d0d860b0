#pragma once

#include "modules/investments/common/models/portfolio_records.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace kestrova::investments {

class PriceFetcher;

// Fetches the prices of one update on a worker thread: the connectivity
// probe, then each symbol with the pause after it. Progress and the result
// arrive as queued signals on the thread that owns the runner; it touches no
// holding.
class PriceUpdateRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceUpdateRunner)
public:
    explicit PriceUpdateRunner(PriceFetcher& fetcher, QObject* parent = nullptr);
    ~PriceUpdateRunner() override;

    // False when an update is still running.
    bool start(const QStringList& symbols);
    bool is_running() const { return running_; }

signals:
    void probe_failed(const QString& error);
    void fetching(int index, const QString& symbol); // 1-based, of the symbols given
    // symbol -> price for the symbols that got one; a critical error ends the fetch early.
    void finished(const QVariantMap& prices, const QString& critical_error);

private:
    void run(QStringList symbols);

    PriceFetcher& fetcher_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false}; // the owner is going away: fetch no further symbol
    std::unique_ptr<QThread> thread_;
};

struct PriceApplyResult {
    int updated = 0;
    QStringList failures;
};

// Applies fetched prices to the holdings, each by the symbol it had when the
// update started (found by its id).
PriceApplyResult apply_prices(std::vector<MutualFundStock>& holdings, const QHash<qint64, QString>& symbols_by_id,
                              const QVariantMap& prices);

struct PriceUpdateMessage {
    bool any_updated = false;
    QString title;
    QString text;
};
PriceUpdateMessage price_update_message(int total_investments, const PriceApplyResult& result,
                                        const QString& save_error);

} // namespace kestrova::investments

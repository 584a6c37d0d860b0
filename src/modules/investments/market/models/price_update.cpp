/*
 * Splits a price update into two halves: fetching on a worker thread, and applying the result to
 * the holdings. The runner probes the connection, asks the fetcher for each symbol in turn and
 * hands a symbol-to-price map over with its finished signal. That map then goes to apply_prices,
 * which writes usable prices and collects one failure text per holding it skips, and
 * price_update_message turns the outcome into dialog text. The atomics running_ and stopping_ are
 * the only flags the two threads share.
 */
#include "modules/investments/market/models/price_update.h"

#include "core/base/number_format.h"
#include "modules/investments/market/models/price_fetcher.h"

#include <QLoggingCategory>
#include <QThread>

#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcPriceUpdate, "src.modules.investments.models.price_update")

using namespace Qt::StringLiterals;

namespace kestrova::investments {

PriceUpdateRunner::PriceUpdateRunner(PriceFetcher& fetcher, QObject* parent) : QObject(parent), fetcher_(fetcher) {}

PriceUpdateRunner::~PriceUpdateRunner()
{
    // Must be set before the wait, so that the loop in run ends after the symbol in hand.
    // Destroying a QThread that still runs aborts the program.
    stopping_ = true;
    if (thread_)
        thread_->wait();
}

bool PriceUpdateRunner::start(const QStringList& symbols)
{
    // Test and set in one atomic step, so two calls can't both start a worker.
    if (running_.exchange(true))
        return false;
    // run clears running_ shortly before its thread ends, so the previous thread may still be
    // winding down here and must finish before reset deletes it.
    if (thread_)
        thread_->wait();
    thread_.reset(QThread::create([this, symbols] { run(symbols); }));
    thread_->start();
    return true;
}

void PriceUpdateRunner::run(QStringList symbols)
{
    QString probe_error;
    // A failed probe is only reported; the symbols are still tried.
    if (!fetcher_.probe_connection(&probe_error)) {
        qCWarning(lcPriceUpdate).noquote() << u"Yahoo Finance connectivity probe failed: "_s + probe_error;
        emit probe_failed(probe_error);
    }
    QVariantMap prices;
    QString critical;
    try {
        for (qsizetype i = 0; i < symbols.size() && !stopping_; ++i) {
            const QString& symbol = symbols[i];
            emit fetching(int(i + 1), symbol);
            // A repeated symbol reuses its price, but one that got none is asked for again.
            if (!prices.contains(symbol))
                if (const auto price = fetcher_.get_current_price(symbol))
                    prices.insert(symbol, *price);
            if (fetcher_.settings().symbol_pause_ms > 0)
                QThread::msleep(ulong(fetcher_.settings().symbol_pause_ms));
        }
    } catch (const std::exception& e) {
        // Prices gathered before the exception are dropped, so the receiver gets an empty map with
        // the error text.
        critical = QString::fromUtf8(e.what());
        prices.clear();
    }
    // Cleared before the signal, so that a slot which starts the next update on finished is not
    // refused.
    running_ = false;
    emit finished(prices, critical);
}

PriceApplyResult apply_prices(std::vector<MutualFundStock>& holdings, const QHash<qint64, QString>& symbols_by_id,
                              const QVariantMap& prices)
{
    PriceApplyResult result;
    for (auto& h : holdings) {
        // A holding whose id is not in the map falls back to its present symbol. The lookup uses
        // the trimmed text, so the keys of prices must be trimmed too.
        const QString symbol = symbols_by_id.value(h.id, h.symbol).trimmed();
        if (symbol.isEmpty()) {
            result.failures << h.name + u": No symbol defined"_s;
            continue;
        }
        if (!prices.contains(symbol)) {
            result.failures << h.name + u": No price data available"_s;
            continue;
        }
        const double price = prices.value(symbol).toDouble();
        // The negated comparison also rejects NaN, and a value that doesn't convert reads as 0 and
        // fails here.
        if (!(price > 0) || !std::isfinite(price)) {
            result.failures << h.name + u": Invalid price data"_s;
            continue;
        }
        const double old_price = h.current_price;
        h.update_current_price(price);
        ++result.updated;
        // Only logs; the price is already applied. From 100 to 112 the change is 0.12, logged as
        // +12.0%. An old price of 0 is skipped to avoid dividing by it.
        if (old_price > 0 && std::fabs(price - old_price) / old_price > 0.10)
            qCWarning(lcPriceUpdate).noquote()
                << u"Large price change for %1: %2 -> %3 (%4%)"_s.arg(symbol, format_fixed(old_price, 2),
                                                                      format_fixed(price, 2),
                                                                      (price >= old_price ? u"+"_s : QString())
                                                                          + format_fixed((price - old_price) / old_price * 100, 1));
    }
    return result;
}

PriceUpdateMessage price_update_message(int total, const PriceApplyResult& result, const QString& save_error)
{
    const bool any = result.updated > 0;
    QStringList lines;
    lines << (any ? u"Price Update Complete!"_s : u"Price Update Complete (No New Prices)"_s) << QString()
          << u"📊 Summary:"_s << u"• Total investments: %1"_s.arg(total)
          << u"• Successfully updated: %1"_s.arg(result.updated)
          << u"• Failed to update: %1"_s.arg(result.failures.size());
    // save_error counts only when something was updated.
    if (!any)
        lines << u"• All investment data preserved in CSV"_s;
    else if (save_error.isEmpty())
        lines << u"• All investment data saved to CSV"_s;
    else
        lines << u"⚠️ Data updated in memory but CSV save failed"_s << u"   Error: "_s + save_error;
    if (!result.failures.isEmpty()) {
        lines << QString() << (any ? u"❌ Failed updates:"_s : u"❌ Issues encountered:"_s);
        lines << result.failures.mid(0, 5);
        // With 8 failures, five are listed and this adds "... and 3 more".
        if (result.failures.size() > 5)
            lines << u"... and %1 more"_s.arg(result.failures.size() - 5);
    }
    return {any, any ? u"Price Update Complete"_s : u"Price Update Results"_s, lines.join(u'\n')};
}

} // namespace kestrova::investments

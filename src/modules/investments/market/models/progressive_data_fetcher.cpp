/*
 * Loads a symbol's market data in two stages: what the local store holds is sent at once on the
 * calling thread, then a worker refreshes the stale categories from the network. Fetched records
 * are written to the store, and a closing storage pass reads them back into fetched_data_ and
 * sends the whole set again. When the network or the sources fail, a stored copy is served
 * instead, whatever its age. mutex_ guards the shared state, while emit_mutex_ together with a
 * token per fetch keeps a cancelled fetch from sending signals. Where both locks are needed,
 * emit_mutex_ is taken first.
 */
#include "modules/investments/market/models/progressive_data_fetcher.h"

#include "core/http/http_client.h"
#include "modules/investments/market/models/amfi_data_fetcher.h"
#include "modules/investments/market/models/investment_data_storage.h"
#include "modules/investments/market/models/price_fetcher.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcProgressive, "src.modules.investments.models.progressive_data_fetcher.ProgressiveDataFetcher")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// How long a connectivity result is reused before the endpoints are asked again, in milliseconds.
constexpr qint64 kProbeReuseMs = 10000;

QString now_iso(const QDateTime& now) { return now.toString(Qt::ISODateWithMs); }

} // namespace

// The row order is the order in which categories are loaded and fetched. The last column is the
// age in hours at which a stored record goes stale: 0.5 is half an hour, 168 a week, 720 thirty
// days. storage_pass divides its progress by a fixed 7, so a change in the number of rows must be
// carried over there.
const std::vector<MarketDataCategory>& data_categories()
{
    static const std::vector<MarketDataCategory> table{
        {u"real_time"_s, 1, 0.5},   {u"historical"_s, 2, 24}, {u"performance"_s, 3, 24}, {u"financial"_s, 4, 168},
        {u"portfolio"_s, 5, 720},   {u"dividend"_s, 6, 168},  {u"fees"_s, 7, 720}};
    return table;
}

// Decides which categories are worth asking for. fetch_category marks the others "Not applicable"
// and counts them as done without touching the network. A symbol type not named here takes the
// default branch, which has fees but no financial, portfolio or dividend data.
bool fetcher_supports(SymbolType type, const QString& category)
{
    switch (type) {
    case SymbolType::INDIAN_STOCK:
    case SymbolType::INTERNATIONAL_STOCK:
        return category == u"real_time"_s || category == u"historical"_s || category == u"performance"_s ||
               category == u"financial"_s || category == u"portfolio"_s || category == u"dividend"_s;
    case SymbolType::UNKNOWN: return category == u"real_time"_s || category == u"historical"_s;
    default:
        return category == u"real_time"_s || category == u"historical"_s || category == u"performance"_s ||
               category == u"fees"_s;
    }
}

ProgressiveDataFetcher::ProgressiveDataFetcher(InvestmentDataStorage* storage, PriceFetcher* prices,
                                               AMFIDataFetcher* amfi, Options options, QObject* parent)
    : QObject(parent), storage_(storage), prices_(prices), amfi_(amfi), options_(std::move(options))
{
    // A probe address that fails the settings check is replaced by the built-in default instead of
    // being refused.
    if (!MarketServiceSettings::is_acceptable(options_.probes.search_engine_url))
        options_.probes.search_engine_url = ProbeEndpoints{}.search_engine_url;
    if (!MarketServiceSettings::is_acceptable(options_.probes.test_service_url))
        options_.probes.test_service_url = ProbeEndpoints{}.test_service_url;
    // The wait can be replaced through the options; this is the fallback when none is given.
    if (!options_.sleep)
        options_.sleep = [](int ms, const std::atomic<bool>& cancelled) {
            // Sleeps in slices of at most 50 ms, so a cancel is noticed quickly even in a long
            // back-off. A wait of 120 ms becomes 50, 50 and 20.
            for (int waited = 0; waited < ms && !cancelled; waited += 50)
                QThread::msleep(std::min(50, ms - waited));
        };
}

ProgressiveDataFetcher::~ProgressiveDataFetcher()
{
    {
        // The lock must be released before the wait below: the worker takes mutex_ while it runs
        // and once more at its end, so waiting with it held would deadlock.
        QMutexLocker lock(&mutex_);
        if (token_)
            *token_ = true;
    }
    wait_for_worker();
}

// Blocks until the known workers have ended. They use this object and the store, so the destructor
// can't return earlier.
void ProgressiveDataFetcher::wait_for_worker()
{
    // Works on a copy so that mutex_ is free during the waits. Workers delete themselves after
    // finishing, and the QPointer then reads null.
    QList<QPointer<QThread>> workers;
    {
        QMutexLocker lock(&mutex_);
        workers = workers_;
    }
    for (const auto& worker : workers)
        if (worker) {
            worker->wait();
        }
}

// Sends signals for a fetch only while it is not cancelled. f runs with emit_mutex_ held, so
// nothing it calls directly, slots included, may call cancel_fetch, which takes the same
// non-recursive lock.
template <typename F>
void ProgressiveDataFetcher::emit_live(const Token& token, F&& f)
{
    // A cancel sets the token under the same lock, so it comes either before
    // the check (nothing sent) or after the send.
    QMutexLocker lock(&emit_mutex_);
    if (!*token)
        f();
}

void ProgressiveDataFetcher::pause(int ms, const Token& token) const
{
    if (ms > 0)
        options_.sleep(ms, *token);
}

// This and the getters after it return copies made under the lock, because the worker changes
// these fields while other threads read them.
bool ProgressiveDataFetcher::is_fetching() const
{
    QMutexLocker lock(&mutex_);
    return is_fetching_;
}
QString ProgressiveDataFetcher::current_symbol() const
{
    QMutexLocker lock(&mutex_);
    return current_symbol_;
}
SymbolInfo ProgressiveDataFetcher::symbol_info() const
{
    QMutexLocker lock(&mutex_);
    return symbol_info_;
}
QMap<QString, QStringList> ProgressiveDataFetcher::data_sources_attempted() const
{
    QMutexLocker lock(&mutex_);
    return attempted_;
}
QMap<QString, QString> ProgressiveDataFetcher::successful_sources() const
{
    QMutexLocker lock(&mutex_);
    return successful_;
}
QVariantMap ProgressiveDataFetcher::fetched_data() const
{
    QMutexLocker lock(&mutex_);
    return fetched_data_;
}
bool ProgressiveDataFetcher::network_available() const
{
    QMutexLocker lock(&mutex_);
    return network_available_;
}
// Sets the connectivity result from outside. With a time it counts as a probe made then and is
// reused until it is ten seconds old; without one, the next check probes afresh.
void ProgressiveDataFetcher::set_network_state(bool available, const std::optional<QDateTime>& checked_at)
{
    QMutexLocker lock(&mutex_);
    network_available_ = available;
    last_probe_ = checked_at;
}

// Starts a fetch and returns once the stored data has been sent; the network part goes on in the
// worker. A call made while another fetch runs is logged and ignored.
void ProgressiveDataFetcher::fetch_investment_data(const QString& symbol, bool force_refresh)
{
    // Each fetch has its own cancel flag, held by shared pointer, so the worker of a cancelled
    // fetch still sees its own flag after a new fetch has replaced token_.
    Token token = std::make_shared<std::atomic<bool>>(false);
    SymbolInfo info = SymbolRecognizer().recognize_symbol(symbol);
    {
        QMutexLocker lock(&mutex_);
        // The check and the setting of is_fetching_ share one lock, so two callers can't both get
        // past it.
        if (is_fetching_) {
            qCWarning(lcProgressive).noquote() << u"Already fetching data, ignoring request for "_s + symbol;
            return;
        }
        current_symbol_ = symbol;
        is_fetching_ = true;
        token_ = token;
        fetched_data_ = {{u"symbol"_s, symbol}};
        symbol_info_ = info;
        attempted_.clear();
        successful_.clear();
        fallback_records_.clear();
    }
    QStringList fallbacks;
    for (const DataSource s : info.fallback_sources)
        fallbacks << data_source_value(s);
    qCInfo(lcProgressive).noquote() << u"🔍 %1 recognised as %2 (confidence %3), primary %4, fallbacks [%5]"_s.arg(
        symbol, symbol_type_value(info.symbol_type), QString::asprintf("%.2f", info.confidence),
        data_source_value(info.primary_source), fallbacks.join(u", "_s));
    emit progress_updated(0, u"Loading data for %1 (%2)..."_s.arg(symbol, symbol_type_value(info.symbol_type)));
    // Runs before the worker starts, so the stored data comes ahead of any network result.
    storage_pass(token);

    QThread* worker = QThread::create([this, token, force_refresh] {
        refresh(token, force_refresh);
        QMutexLocker lock(&mutex_);
        // A cancelled worker may end after a newer fetch has begun. Comparing the tokens keeps it
        // from clearing the flag of that newer fetch.
        if (token_ == token)
            is_fetching_ = false;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    {
        QMutexLocker lock(&mutex_);
        // Drops ended workers here, so the list doesn't grow with every fetch.
        workers_.removeIf([](const QPointer<QThread>& w) { return w.isNull() || w->isFinished(); });
        workers_ << worker;
    }
    worker->start();
}

// Marks the fetch cancelled without waiting for its worker. A new fetch may start straight away
// while the old worker winds down at its next token check.
void ProgressiveDataFetcher::cancel_fetch()
{
    {
        // Holding emit_mutex_ lets a signal in progress finish first; after that the cancelled
        // fetch sends nothing more. The order of the two locks matches storage_pass, which takes
        // mutex_ inside emit_live; the reverse order could deadlock.
        QMutexLocker emitting(&emit_mutex_);
        QMutexLocker lock(&mutex_);
        if (token_)
            *token_ = true;
        is_fetching_ = false;
        for (const auto& worker : workers_)
            if (worker)
                worker->requestInterruption();
    }
    // Sent after both locks are released, so a slot may call back into this object.
    emit progress_updated(0, u"Fetch cancelled"_s);
    qCInfo(lcProgressive).noquote() << u"🛑 Data fetch cancelled by user"_s;
}

// Reads the stored record of the current symbol. History is kept under the period "1y", the same
// one try_source stores it with.
std::optional<QVariantMap> ProgressiveDataFetcher::load_stored(const QString& category)
{
    const QString symbol = current_symbol();
    if (category == u"real_time"_s) return storage_->load_real_time_data(symbol);
    if (category == u"historical"_s) return storage_->load_historical_data(symbol, u"1y"_s);
    if (category == u"performance"_s) return storage_->load_performance_data(symbol);
    if (category == u"financial"_s) return storage_->load_financial_data(symbol);
    if (category == u"portfolio"_s) return storage_->load_portfolio_data(symbol);
    if (category == u"dividend"_s) return storage_->load_dividend_data(symbol);
    if (category == u"fees"_s) return storage_->load_fees_data(symbol);
    return std::nullopt;
}

// Builds the full data set from the store and sends it. Every category gets an entry, with a
// placeholder marked unavailable when there is no usable record.
void ProgressiveDataFetcher::storage_pass(const Token& token, const QMap<QString, QVariantMap>& kept)
{
    int loaded = 0;
    QVariantMap data{{u"symbol"_s, current_symbol()}};
    for (const auto& category : data_categories()) {
        const QString key = category.name + u"_data"_s;
        // Kept records come from handle_network_failure and may carry a staleness warning that the
        // store doesn't have; reading them again would lose it.
        if (kept.contains(category.name)) {
            data[key] = kept.value(category.name);
            ++loaded;
            continue;
        }
        const auto record = load_stored(category.name);
        if (record && record->value(u"available"_s).toBool()) {
            data[key] = *record;
            ++loaded;
        } else {
            data[key] = QVariantMap{{u"available"_s, false}, {u"error"_s, u"No local data available"_s}};
        }
    }
    emit_live(token, [&] {
        {
            // Released before the signals go out, so that a directly connected slot can call
            // fetched_data without deadlocking.
            QMutexLocker state(&mutex_);
            fetched_data_ = data;
        }
        // The storage stage fills at most the first half of the progress bar: 3 of 7 loaded gives
        // 42, while 4 would give 57 and is held at 50.
        emit progress_updated(std::min(50, loaded * 100 / 7), u"Loaded %1 categories from local storage"_s.arg(loaded));
        emit all_data_loaded(data);
    });
}

// The worker's part: picks the categories to refresh, fetches them one by one and ends with a
// storage pass. The token is tested between steps, so a cancel takes effect at the next one.
void ProgressiveDataFetcher::refresh(const Token& token, bool force)
{
    const QString symbol = current_symbol();
    QStringList selected;
    for (const auto& category : data_categories()) {
        if (*token)
            return;
        // With force, every category is chosen whatever its age.
        if (force || storage_->is_data_stale(symbol, category.name, category.max_age_hours))
            selected << category.name;
    }
    if (selected.isEmpty() && !force) {
        emit_live(token, [&] { emit progress_updated(100, u"All data is up to date"_s); });
        return;
    }
    QMap<QString, QVariantMap> served_from_store;
    const int n = int(selected.size());
    for (int i = 0; i < n; ++i) {
        if (*token)
            return;
        const QString& category = selected[i];
        // Spreads the fetches over the second half of the bar: with four categories the steps show
        // 50, 62, 75 and 87.
        emit_live(token, [&] { emit progress_updated(50 + i * 50 / n, u"Fetching %1 data..."_s.arg(category)); });
        bool from_store = false;
        const bool ok = fetch_category(token, category, &from_store);
        // Saves the offline copy, warning included, because the closing storage pass replaces
        // fetched_data_ as a whole.
        if (from_store) {
            QMutexLocker lock(&mutex_);
            served_from_store.insert(category, fetched_data_.value(category + u"_data"_s).toMap());
        }
        // A stored copy is not a refresh.
        emit_live(token, [&] { emit data_category_completed(category, ok && !from_store); });
        // No pause after the last category, as no request follows it.
        if (i + 1 < n)
            pause(options_.category_pause_ms, token);
    }
    if (*token)
        return;
    emit_live(token, [&] { emit progress_updated(100, u"Data fetch completed"_s); });
    storage_pass(token, served_from_store);
}

// Returns true when the category needs no more work: it doesn't apply, a source delivered and was
// stored, or a stored copy stood in. from_store is set in the last case, so that refresh doesn't
// report it as refreshed.
bool ProgressiveDataFetcher::fetch_category(const Token& token, const QString& category, bool* from_store)
{
    const SymbolInfo info = symbol_info();
    if (!fetcher_supports(info.symbol_type, category)) {
        QMutexLocker lock(&mutex_);
        successful_[category] = u"Not applicable"_s;
        attempted_[category] = {u"Not applicable"_s};
        return true;
    }
    // Offline, the sources are skipped altogether, so no time goes into requests that would fail.
    if (!check_network_connectivity()) {
        *from_store = handle_network_failure(category);
        return *from_store;
    }
    // Sources are tried in the recognizer's order until one succeeds. Each is noted as attempted
    // before its call, so failed ones show up too.
    for (const DataSource source : SymbolRecognizer().get_data_source_priority(info)) {
        if (*token)
            return false;
        {
            QMutexLocker lock(&mutex_);
            attempted_[category] << data_source_value(source);
        }
        if (try_source(token, source, category)) {
            QMutexLocker lock(&mutex_);
            successful_[category] = data_source_value(source);
            return true;
        }
    }
    *from_store = handle_network_failure(category);
    // Reached when no source delivered; the result then depends only on whether a stored copy
    // exists.
    return *from_store;
}

QVariantMap ProgressiveDataFetcher::call_getter(const QString& yahoo_symbol, const QString& category)
{
    if (category == u"real_time"_s) return prices_->_get_real_time_data(yahoo_symbol);
    if (category == u"historical"_s) return prices_->_get_historical_data(yahoo_symbol, u"1y"_s);
    if (category == u"performance"_s) return prices_->_get_performance_data(yahoo_symbol);
    if (category == u"financial"_s) return prices_->_get_financial_data(yahoo_symbol);
    if (category == u"portfolio"_s) return prices_->_get_portfolio_data(yahoo_symbol);
    if (category == u"dividend"_s) return prices_->_get_dividend_data(yahoo_symbol);
    if (category == u"fees"_s) return prices_->_get_fees_data(yahoo_symbol);
    // Shaped like a failed read, so try_source handles it as any other unavailable record.
    return {{u"available"_s, false}, {u"error"_s, u"Unknown category"_s}};
}

// Fetches one category from one source and stores it. True means fetched and stored; a record the
// store refuses counts as a failure, and fetch_category goes on to the next source.
bool ProgressiveDataFetcher::try_source(const Token& token, DataSource source, const QString& category)
{
    const SymbolInfo info = symbol_info();
    const QString symbol = current_symbol();
    const QString stamp = now_iso(options_.clock());
    if (source == DataSource::YAHOO_FINANCE) {
        // The Yahoo symbol is used for the request only. Records are stored under the symbol as
        // the caller gave it, the key load_stored reads with.
        const QString yahoo = info.metadata.contains(u"yahoo_symbol"_s) ? info.metadata.value(u"yahoo_symbol"_s).toString()
                                                                        : info.normalized_symbol;
        // A rate-limited answer is tried once more after the back-off wait.
        QVariantMap record;
        constexpr int attempts = 2;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            record = call_getter(yahoo, category);
            const QString error = record.value(u"error"_s).toString();
            // Only a rate-limit error earns another try; success, any other error or the last
            // attempt ends the loop.
            if (record.value(u"available"_s).toBool() || !is_rate_limited(error) || attempt + 1 == attempts)
                break;
            // With two attempts only attempt 0 gets here, so the wait is 5 seconds.
            const double delay = get_retry_delay(attempt, true);
            qCWarning(lcProgressive).noquote()
                << u"🚦 Attempt %1 failed, retrying in %2s: %3"_s.arg(attempt + 1).arg(QString::asprintf("%.1f", delay), error);
            pause(int(delay * 1000), token);
            if (*token)
                return false;
        }
        if (!record.value(u"available"_s).toBool())
            return false;
        // Only the list under "data" is stored for history, so the source and time fields set
        // below don't apply to it.
        if (category == u"historical"_s)
            return storage_->store_historical_data(symbol, record.value(u"data"_s).toList(), u"1y"_s);
        record[u"data_source"_s] = u"Yahoo Finance"_s;
        record[u"source_timestamp"_s] = stamp;
        if (category == u"real_time"_s) return storage_->store_real_time_data(symbol, record);
        if (category == u"performance"_s) return storage_->store_performance_data(symbol, record);
        if (category == u"financial"_s) return storage_->store_financial_data(symbol, record);
        if (category == u"portfolio"_s) return storage_->store_portfolio_data(symbol, record);
        if (category == u"dividend"_s) return storage_->store_dividend_data(symbol, record);
        if (category == u"fees"_s) return storage_->store_fees_data(symbol, record);
        return false;
    }
    // AMFI serves the current NAV only, and amfi_ may be null, in which case this source is passed
    // over.
    if (source == DataSource::AMFI_DIRECT && category == u"real_time"_s && amfi_) {
        QVariantMap answer = amfi_->get_nav_data(symbol);
        if (!answer.value(u"available"_s).toBool())
            return false;
        answer[u"data_source"_s] = u"AMFI Direct"_s;
        answer[u"source_timestamp"_s] = stamp;
        return storage_->store_real_time_data(symbol, answer);
    }
    return false; // the fund data client has no fetch of its own
}

// Falls back to the stored copy of a category, however old. It puts the record straight into
// fetched_data_, where refresh picks it up; false means there was nothing usable.
bool ProgressiveDataFetcher::handle_network_failure(const QString& category)
{
    auto record = load_stored(category);
    if (!record || !record->value(u"available"_s).toBool())
        return false;
    if (const auto when = InvestmentDataStorage::parse_timestamp(record->value(u"last_updated"_s).toString())) {
        // daysTo counts midnights passed, not full 24 hours: from 23:00 to 01:00 the next day is
        // 1. A record whose time can't be read gets no warning.
        const qint64 days = when->daysTo(options_.clock());
        (*record)[u"staleness_warning"_s] = u"Data is %1 days old (offline mode)"_s.arg(days);
    }
    QMutexLocker lock(&mutex_);
    fetched_data_[category + u"_data"_s] = *record;
    return true;
}

// Exponential back-off in seconds, with attempt counted from 0. Rate-limited waits run 5, 10, 20,
// 40, then stay at 60; the others run 1, 2, 4, 8, 16, then stay at 30.
double ProgressiveDataFetcher::get_retry_delay(int attempt, bool rate_limited)
{
    const double base = rate_limited ? 5.0 : 1.0;
    const double cap = rate_limited ? 60.0 : 30.0;
    return std::min(base * std::pow(2.0, attempt), cap);
}

// The getters report failures as text, so the test has to search it. "429" matches anywhere in the
// message.
bool ProgressiveDataFetcher::is_rate_limited(const QString& failure)
{
    return failure.contains(u"429"_s) || failure.contains(u"rate limit"_s, Qt::CaseInsensitive) ||
           failure.contains(u"too many requests"_s, Qt::CaseInsensitive);
}

// Tells whether any probe endpoint answers, reusing a recent result. It blocks for up to one
// timeout per endpoint when none does.
bool ProgressiveDataFetcher::check_network_connectivity()
{
    {
        QMutexLocker lock(&mutex_);
        // A result 9.9 seconds old is reused; at exactly 10 seconds a new probe is made.
        if (last_probe_ && last_probe_->msecsTo(options_.clock()) < kProbeReuseMs)
            return network_available_;
        // The lock ends with this block, so the getters are not held up while the requests run.
        network_available_ = false;
    }
    auto endpoint = [](QUrl base, const QString& path) {
        // Appends to the base path without doubling the slash: "/" and "/api/" lose their last
        // character first, giving "/v8/..." and "/api/v8/...".
        base.setPath(base.path().endsWith(u'/') ? base.path().chopped(1) + path : base.path() + path);
        return base;
    };
    const QList<QUrl> endpoints{endpoint(options_.settings.yahoo_query_url, u"/v8/finance/chart/AAPL"_s),
                                endpoint(options_.settings.yahoo_home_url, u"/"_s),
                                endpoint(options_.probes.search_engine_url, u"/"_s),
                                endpoint(options_.probes.test_service_url, u"/status/200"_s)};
    bool online = false;
    QString last_failure;
    for (const QUrl& url : endpoints) {
        HttpRequest request;
        request.url = url;
        request.timeout_ms = options_.probes.timeout_ms;
        request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
                           {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                           {"Accept-Language", "en-US,en;q=0.5"},
                           {"Accept-Encoding", "gzip, deflate"},
                           {"Connection", "keep-alive"}};
        const HttpResponse response = HttpClient::send(request);
        const QString shown = HttpClient::loggable(url);
        // A 403 or 429 still proves that the network works, since a server answered. Other codes,
        // such as 404 or 500, move on to the next endpoint.
        if (response.has_reply() && QList<int>{200, 301, 302, 403, 429}.contains(response.status)) {
            online = true;
            if (response.status == 429)
                qCInfo(lcProgressive).noquote()
                    << u"✅ Network connectivity confirmed via %1 (rate limited - status: %2)"_s.arg(shown).arg(response.status);
            else
                qCInfo(lcProgressive).noquote()
                    << u"✅ Network connectivity confirmed via %1 (status: %2)"_s.arg(shown).arg(response.status);
            break;
        }
        last_failure = response.has_reply() ? u"%1 answered %2"_s.arg(shown).arg(response.status)
                                            : u"%1: %2"_s.arg(shown, response.error);
        // Set by cancel_fetch. A request already under way still runs to its end or timeout.
        if (QThread::currentThread()->isInterruptionRequested())
            break;
    }
    QMutexLocker lock(&mutex_);
    network_available_ = online;
    // The clock is read after the requests, so the ten seconds of reuse start when the probe ended
    // and not when it began.
    last_probe_ = options_.clock();
    if (!online)
        qCWarning(lcProgressive).noquote() << u"⚠️ No network connectivity (%1) 🔄 Will attempt to use cached data as fallback"_s.arg(last_failure);
    return online;
}

// Forgets the last probe time, so the check can't reuse its result and has to ask the endpoints
// again on the calling thread.
bool ProgressiveDataFetcher::force_network_check()
{
    {
        QMutexLocker lock(&mutex_);
        last_probe_.reset();
    }
    return check_network_connectivity();
}

// Reports the last probe without making one. The time and age are null until a probe time is
// known.
QVariantMap ProgressiveDataFetcher::get_network_status_details() const
{
    QMutexLocker lock(&mutex_);
    QVariantMap details{{u"network_available"_s, network_available_}};
    const QDateTime now = options_.clock();
    details[u"last_check"_s] = last_probe_ ? QVariant(now_iso(*last_probe_)) : QVariant();
    details[u"cache_age_seconds"_s] = last_probe_ ? QVariant(double(last_probe_->msecsTo(now)) / 1000.0) : QVariant();
    // The exact opposite of the reuse test in check_network_connectivity; the two must change
    // together.
    details[u"will_check_network"_s] = !last_probe_ || last_probe_->msecsTo(now) >= kProbeReuseMs;
    return details;
}

// Gives each category's stored time and staleness for any symbol, not just the one being fetched.
QVariantMap ProgressiveDataFetcher::get_data_freshness_info(const QString& symbol)
{
    QVariantMap info;
    for (const auto& category : data_categories()) {
        const auto when = storage_->get_data_freshness(symbol, category.name);
        // Uses the same test and age limit as refresh, so the entries marked stale are those an
        // unforced fetch would pick.
        info[category.name] = QVariantMap{{u"last_updated"_s, when ? QVariant(now_iso(*when)) : QVariant()},
                                          {u"is_stale"_s, storage_->is_data_stale(symbol, category.name, category.max_age_hours)},
                                          {u"max_age_hours"_s, category.max_age_hours}};
    }
    return info;
}

} // namespace kestrova::investments

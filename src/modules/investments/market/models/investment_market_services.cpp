/*
 * Owns the one process-wide set of market-data services and controls how it is built, reached and
 * torn down. Building makes the folders first, then takes the settings, then creates the fetchers
 * and the store, and wires the progressive fetcher last because it gets plain pointers to three of
 * the others. The finished set is published in one static holder only after the folder checks
 * pass. The accessor builds the set on first use and falls back to default settings when that
 * fails, so it returns a filled set either way.
 */
#include "modules/investments/market/models/investment_market_services.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcMarketServices, "src.modules.investments.models.investment_market_services")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

std::unique_ptr<InvestmentMarketServices>& holder()
{
    static std::unique_ptr<InvestmentMarketServices> services;
    return services;
}

} // namespace

bool create_investment_market_services(const QString& working_dir, QString* error,
                                       std::optional<MarketServiceSettings> settings)
{
    const QDir base(QDir(working_dir).filePath(u"data/investments"_s));
    for (const auto sub : {u"cache"_s, u"historical_archive"_s, u"metadata"_s, u"amfi_cache"_s}) {
        const QString path = base.filePath(sub);
        // mkpath() also succeeds when the folder is already there, so a second start passes this
        // test.
        if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
            *error = u"Could not create the folder %1"_s.arg(path);
            qCCritical(lcMarketServices).noquote() << u"❌ "_s + *error;
            return false;
        }
    }
    auto services = std::make_unique<InvestmentMarketServices>();
    // Settings handed in replace the file completely; config/market_services.json is then not read
    // at all.
    services->settings = settings ? *settings
                                  : MarketServiceSettings::load(QDir(working_dir).filePath(u"config/market_services.json"_s));
    services->price_fetcher = std::make_unique<PriceFetcher>(services->settings);
    services->symbol_recognizer = std::make_unique<SymbolRecognizer>();
    services->data_availability_analyzer = std::make_unique<DataAvailabilityAnalyzer>();
    services->investment_data_storage = std::make_unique<InvestmentDataStorage>(base.path());
    AMFIDataFetcher::Options amfi;
    amfi.base_url = services->settings.amfi_url;
    amfi.cache_dir = base.filePath(u"amfi_cache"_s);
    services->amfi_fetcher = std::make_unique<AMFIDataFetcher>(amfi);
    // These two constructors report folder trouble through flags, so they are asked here, while
    // the holder still has its former content.
    if (!services->investment_data_storage->ok() || !services->amfi_fetcher->cache_dir_ok()) {
        *error = u"Could not create the investment data folders under %1"_s.arg(base.path());
        return false;
    }
    ProgressiveDataFetcher::Options options;
    options.settings = services->settings;
    options.probes.search_engine_url = services->settings.search_engine_url;
    options.probes.test_service_url = services->settings.test_service_url;
    // The progressive fetcher does not own these three; they have to outlive it, which the shared
    // struct provides.
    services->progressive_fetcher = std::make_unique<ProgressiveDataFetcher>(
        services->investment_data_storage.get(), services->price_fetcher.get(), services->amfi_fetcher.get(), options);
    // Moving the new set in destroys an earlier one, so references obtained before this call must
    // not be used after it.
    holder() = std::move(services);
    return true;
}

InvestmentMarketServices& investment_market_services()
{
    if (!holder()) {
        QString error;
        if (!create_investment_market_services(QDir::currentPath(), &error))
            qCCritical(lcMarketServices).noquote() << u"❌ "_s + error;
        if (!holder()) {
            // The folders could not be made: services without a usable store still answer (absent data).
            holder() = std::make_unique<InvestmentMarketServices>();
            // The settings here are the built-in defaults, since the ones read by the failed
            // attempt went away with it.
            auto& s = *holder();
            s.price_fetcher = std::make_unique<PriceFetcher>(s.settings);
            s.symbol_recognizer = std::make_unique<SymbolRecognizer>();
            s.data_availability_analyzer = std::make_unique<DataAvailabilityAnalyzer>();
            s.investment_data_storage = std::make_unique<InvestmentDataStorage>(QDir::currentPath() + u"/data/investments"_s);
            s.amfi_fetcher = std::make_unique<AMFIDataFetcher>(AMFIDataFetcher::Options{});
            s.progressive_fetcher = std::make_unique<ProgressiveDataFetcher>(
                s.investment_data_storage.get(), s.price_fetcher.get(), s.amfi_fetcher.get(), ProgressiveDataFetcher::Options{});
        }
    }
    return *holder();
}

void destroy_investment_market_services()
{
    // Probes and history reloads run on the shared pool with these services.
    QThreadPool::globalInstance()->waitForDone();
    // Members are destroyed in reverse order of declaration, so the progressive fetcher goes
    // before the store and fetchers it points to.
    holder().reset();
}

} // namespace kestrova::investments

#pragma once

#include "modules/investments/market/models/amfi_data_fetcher.h"
#include "modules/investments/market/models/data_availability.h"
#include "modules/investments/market/models/investment_data_storage.h"
#include "modules/investments/market/models/price_fetcher.h"
#include "modules/investments/market/models/progressive_data_fetcher.h"
#include "modules/investments/market/models/symbol_recognizer.h"

#include <QString>

#include <memory>

namespace kestrova::investments {

// The process-wide market-data services of the holding details, built once
// at start-up: their folders live under the working folder's data/investments.
struct InvestmentMarketServices {
    MarketServiceSettings settings;
    std::unique_ptr<PriceFetcher> price_fetcher;
    std::unique_ptr<SymbolRecognizer> symbol_recognizer;
    std::unique_ptr<DataAvailabilityAnalyzer> data_availability_analyzer;
    std::unique_ptr<InvestmentDataStorage> investment_data_storage;
    std::unique_ptr<AMFIDataFetcher> amfi_fetcher;
    std::unique_ptr<ProgressiveDataFetcher> progressive_fetcher;
};

// Builds the services under `working_dir` (settings from its
// config/market_services.json). False, with the reason, when a folder cannot be
// made: start-up ends with the application error then.
bool create_investment_market_services(const QString& working_dir, QString* error,
                                       std::optional<MarketServiceSettings> settings = std::nullopt);
// The services; built in the current folder on first use when start-up did not.
InvestmentMarketServices& investment_market_services();
void destroy_investment_market_services();

} // namespace kestrova::investments

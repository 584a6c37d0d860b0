#pragma once

#include <QString>

#include <functional>

namespace kestrova::trading {

class TimeSource;
class TradingPrompts;
class ZerodhaAPIClient;

// What the page hands its tabs: the current client (replaced by each
// connect), its prompts, its clock and the data folder.
struct TradingContext {
    std::function<ZerodhaAPIClient*()> client; // the page's current client, or none
    TradingPrompts* prompts = nullptr;
    TimeSource* time = nullptr;
    QString data_directory;
};

} // namespace kestrova::trading

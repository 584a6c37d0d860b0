#pragma once

#include "modules/trading/models/kite_connect.h"
#include "modules/trading/models/time_source.h"
#include "modules/trading/models/trading_config.h"
#include "modules/trading/models/trading_records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova::trading {

// What get_all_holdings gives: both lists and their summary.
struct AllHoldings {
    QList<Holding> regular_holdings;
    QList<MutualFundHolding> mutual_fund_holdings;
    int regular_count = 0;
    int mutual_fund_count = 0;
    int total_count = 0;
    double regular_pnl = 0;
    double mutual_fund_pnl = 0;
    double total_pnl = 0;
};

// Both lists of the positions reply, kept apart.
struct PositionLists {
    QList<Position> day;
    QList<Position> net;
};

// The one door of the trading subsystem to the broker. It keeps the day's
// access token in trading/tokens.json (0600), turns replies into records,
// forgets a refused token, and gives a neutral result for every failure.
// A call waits for the broker at most the configured connection time-out; on
// the window's thread the window keeps painting and answering meanwhile.
class ZerodhaAPIClient : public std::enable_shared_from_this<ZerodhaAPIClient> {
public:
    ZerodhaAPIClient(std::shared_ptr<TradingConfig> config, QString data_directory,
                     std::shared_ptr<TimeSource> time = TimeSource::system());

    // The range of the user's connection time-out, in seconds.
    static constexpr int min_timeout_s = 5;
    static constexpr int max_timeout_s = 60;
    static constexpr int default_timeout_s = 30;

    // Set while any client waits for the broker, so timers that fire meanwhile skip their turn.
    static bool call_in_flight();

    const std::shared_ptr<TradingConfig>& config() const { return config_; }
    QString data_directory() const { return data_directory_; }
    QString trading_data_dir() const { return trading_data_dir_; }
    QString token_file() const { return token_file_; }
    bool has_kite() const { return kite_.has_value(); }
    bool is_connected() const { return is_connected_; }
    void set_connected(bool connected) { is_connected_ = connected; }
    const std::optional<QJsonObject>& user_profile() const { return user_profile_; }
    // When the held access token was obtained: this run's login, or the token file's `timestamp`.
    const std::optional<QDateTime>& token_obtained_at() const { return token_obtained_at_; }

    // Token file.
    void load_tokens();
    void save_tokens();
    void clear_expired_tokens();

    // Login.
    QString get_login_url(const QString& redirect_params = {}) const;
    bool authenticate(const QString& request_token);
    bool is_authenticated() const;

    // Account and portfolio.
    std::optional<QJsonObject> get_profile();
    std::optional<QJsonObject> get_margins();
    QList<Position> get_positions();        // day entries, then net entries
    PositionLists get_position_lists();     // the same reply, the lists apart
    QList<Holding> get_holdings();
    QList<MutualFundHolding> get_mutual_fund_holdings();
    AllHoldings get_all_holdings();
    QList<Order> get_orders();
    QJsonArray get_trades();
    QList<Instrument> get_instruments(const std::optional<QString>& exchange = std::nullopt);
    QJsonObject get_quote(const QStringList& instruments);

    // Orders.
    struct OrderRequest {
        QString variety, exchange, tradingsymbol, transaction_type;
        qint64 quantity = 0;
        QString product, order_type;
        std::optional<double> price;
        std::optional<double> trigger_price;
        FormValues further; // sent unchanged (the page sends `validity`)
    };
    // `answered` (when given) says whether the broker itself answered; without
    // an answer the order may have been placed.
    std::optional<QString> place_order(const OrderRequest& order, bool* answered = nullptr);
    bool modify_order(const QString& variety, const QString& order_id, const FormValues& changes);
    bool cancel_order(const QString& variety, const QString& order_id);

private:
    class InFlight;
    template <typename Call>
    KiteReply guarded(Call&& call); // the call, with the in-flight mark set while it waits
    KiteReply ask(KiteReply (KiteConnect::*call)());
    // Forgets the token when the broker refused it; true when it did.
    bool forget_refused_token(const KiteReply& reply);
    std::optional<PositionLists> fetch_positions();

    std::shared_ptr<TradingConfig> config_;
    QString data_directory_;
    QString trading_data_dir_;
    QString token_file_;
    std::shared_ptr<TimeSource> time_;
    std::optional<KiteConnect> kite_;
    bool is_connected_ = false;
    std::optional<QJsonObject> user_profile_;
    std::optional<QDateTime> token_obtained_at_;
};

} // namespace kestrova::trading

#pragma once

#include "modules/trading/models/broker_queue.h"
#include "modules/trading/models/kite_connect.h"
#include "modules/trading/models/time_source.h"
#include "modules/trading/models/trading_config.h"
#include "modules/trading/models/trading_records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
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

// Where an answer of the client goes: a continuation on the window's thread.
template <typename T>
using Then = std::function<void(T)>;

// The outcome of an order placed.
struct PlacedOrder {
    std::optional<QString> order_id;
    bool answered = false; // the broker itself answered; without an answer the order may have been placed
};

// The one door of the trading subsystem to the broker. It keeps the day's
// access token in trading/tokens.json (0600), turns replies into records,
// forgets a refused token, and gives a neutral result for every failure.
// Every call returns at once: it goes through the page's broker queue (one
// call out at a time) and its result reaches `done` on the window's thread,
// unless `context` is gone or the client was dropped first. Without an
// authenticated client `done` gets the empty result at once.
class ZerodhaAPIClient : public std::enable_shared_from_this<ZerodhaAPIClient> {
public:
    // Without a queue the client keeps one of its own.
    ZerodhaAPIClient(std::shared_ptr<TradingConfig> config, QString data_directory,
                     std::shared_ptr<TimeSource> time = TimeSource::system(), BrokerQueue* queue = nullptr);
    ~ZerodhaAPIClient(); // withdraws the calls it still has in the queue
    Q_DISABLE_COPY_MOVE(ZerodhaAPIClient)

    // The range of the user's connection time-out, in seconds.
    static constexpr int min_timeout_s = 5;
    static constexpr int max_timeout_s = 60;
    static constexpr int default_timeout_s = 30;
    // The user's time-out in milliseconds, for every call of the session.
    static int timeout_ms_of(const TradingConfig& config);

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
    BrokerQueue& queue() const { return *queue_; }
    // The last call got no answer (the broker was unreachable or silent);
    // a chain of calls stops there instead of waiting again.
    bool unreachable() const { return unreachable_; }
    QString last_failure() const { return last_failure_; }

    // Token file.
    void load_tokens();
    void save_tokens();
    void clear_expired_tokens();

    // Login.
    QString get_login_url(const QString& redirect_params = {}) const;
    void authenticate(const QString& request_token, QObject* context, Then<bool> done);
    bool is_authenticated() const;

    // Account and portfolio.
    void get_profile(QObject* context, Then<std::optional<QJsonObject>> done);
    void get_margins(QObject* context, Then<std::optional<QJsonObject>> done);
    void get_positions(QObject* context, Then<QList<Position>> done);      // day entries, then net entries
    void get_position_lists(QObject* context, Then<PositionLists> done); // the same reply, the lists apart
    void get_holdings(QObject* context, Then<QList<Holding>> done);
    void get_mutual_fund_holdings(QObject* context, Then<QList<MutualFundHolding>> done);
    void get_all_holdings(QObject* context, Then<AllHoldings> done);
    void get_orders(QObject* context, Then<QList<Order>> done);
    void get_trades(QObject* context, Then<QJsonArray> done);
    // Read into records on the network thread; absent when the download or its reading failed.
    void get_instruments(QObject* context, Then<std::optional<InstrumentList>> done,
                         const std::optional<QString>& exchange = std::nullopt);
    void get_quote(const QStringList& instruments, QObject* context, Then<QJsonObject> done);

    // Orders.
    struct OrderRequest {
        QString variety, exchange, tradingsymbol, transaction_type;
        qint64 quantity = 0;
        QString product, order_type;
        std::optional<double> price;
        std::optional<double> trigger_price;
        FormValues further; // sent unchanged (the page sends `validity`)
    };
    void place_order(const OrderRequest& order, QObject* context, Then<PlacedOrder> done);
    void modify_order(const QString& variety, const QString& order_id, const FormValues& changes, QObject* context,
                      Then<bool> done);
    void cancel_order(const QString& variety, const QString& order_id, QObject* context, Then<bool> done);

private:
    // Sends the call through the queue with the user's time-out.
    void send(const KiteCall& call, QObject* context, std::function<void(const KiteReply&)> done, bool order = false);
    // As send, with `parse` run on the network thread and its result handed to `done`.
    void send_parsed(const KiteCall& call, QObject* context, KiteParse parse, KiteDone done, bool order = false);
    // Modify or cancel ("modify", "cancel"): true once the broker took the change.
    void change_order(const KiteCall& call, const QString& order_id, const QString& verb, QObject* context,
                      Then<bool> done);
    // Forgets the token when the broker refused it; true when it did.
    bool forget_refused_token(const KiteReply& reply);
    std::optional<PositionLists> positions_from(const KiteReply& reply);
    QList<Holding> holdings_from(const KiteReply& reply);
    QList<MutualFundHolding> fund_holdings_from(const KiteReply& reply);
    bool session_from(const KiteReply& session);

    std::shared_ptr<TradingConfig> config_;
    QString data_directory_;
    QString trading_data_dir_;
    QString token_file_;
    std::shared_ptr<TimeSource> time_;
    std::optional<KiteConnect> kite_;
    std::unique_ptr<BrokerQueue> own_queue_;
    QPointer<BrokerQueue> queue_; // the page's, which may go first when the page closes
    bool is_connected_ = false;
    bool unreachable_ = false;
    QString last_failure_;
    std::optional<QJsonObject> user_profile_;
    std::optional<QDateTime> token_obtained_at_;
};

} // namespace kestrova::trading

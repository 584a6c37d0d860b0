#include "modules/trading/models/zerodha_api_client.h"

#include "modules/trading/models/private_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <atomic>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcClient, "src.modules.trading.zerodha_api_client.ZerodhaAPIClient")

std::atomic<int> calls_in_flight{0};

std::optional<QString> optional_string(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

nlohmann::ordered_json json_text(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

template <typename Record>
std::optional<QList<Record>> convert_all(const QJsonArray& entries, Converted<Record> (*convert)(const QJsonObject&),
                                         QString* error)
{
    QList<Record> records;
    records.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        Converted<Record> c = convert(entry.toObject());
        if (!c.record) {
            *error = c.error;
            return std::nullopt;
        }
        records.append(std::move(*c.record));
    }
    return records;
}

} // namespace

class ZerodhaAPIClient::InFlight {
public:
    InFlight() { ++calls_in_flight; }
    ~InFlight() { --calls_in_flight; }
    Q_DISABLE_COPY_MOVE(InFlight)
};

bool ZerodhaAPIClient::call_in_flight()
{
    return calls_in_flight.load() > 0;
}

ZerodhaAPIClient::ZerodhaAPIClient(std::shared_ptr<TradingConfig> config, QString data_directory,
                                   std::shared_ptr<TimeSource> time)
    : config_(std::move(config)), data_directory_(std::move(data_directory)), time_(std::move(time))
{
    trading_data_dir_ = QDir(data_directory_).filePath(u"trading"_s);
    if (QDir(data_directory_).exists())
        QDir().mkpath(trading_data_dir_);
    token_file_ = QDir(trading_data_dir_).filePath(u"tokens.json"_s);
    if (!is_allowed_broker_url(config_->endpoints.api_root)) {
        qCCritical(lcClient).noquote()
            << u"Failed to initialize Kite Connect client: the API root must be an https address"_s;
        return;
    }
    kite_.emplace(config_->api_key, config_->endpoints);
    qCInfo(lcClient).noquote() << u"Kite Connect client initialized"_s;
    load_tokens();
}

void ZerodhaAPIClient::load_tokens()
{
    if (!QFile::exists(token_file_))
        return;
    QString error;
    const QJsonObject tokens = read_json_object(token_file_, &error);
    if (!error.isEmpty()) {
        qCCritical(lcClient).noquote() << u"Failed to load tokens: "_s + error;
        return;
    }
    config_->access_token = optional_string(tokens, "access_token");
    config_->public_token = optional_string(tokens, "public_token");
    config_->user_id = optional_string(tokens, "user_id");
    token_obtained_at_.reset();
    if (const std::optional<QString> stamp = optional_string(tokens, "timestamp")) {
        // Written in local time without a zone, with microseconds.
        const QDateTime at = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
        if (at.isValid())
            token_obtained_at_ = at;
    }
    if (config_->access_token && !config_->access_token->isEmpty() && kite_) {
        kite_->set_access_token(*config_->access_token);
        is_connected_ = true;
        qCInfo(lcClient).noquote() << u"Loaded existing access token"_s;
    }
}

void ZerodhaAPIClient::save_tokens()
{
    nlohmann::ordered_json tokens;
    tokens["access_token"] = json_text(config_->access_token);
    tokens["public_token"] = json_text(config_->public_token);
    tokens["user_id"] = json_text(config_->user_id);
    tokens["timestamp"] = time_->now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s).toStdString();
    const QString error = write_private_json(token_file_, tokens);
    if (error.isEmpty())
        qCInfo(lcClient).noquote() << u"Tokens saved successfully"_s;
    else
        qCCritical(lcClient).noquote() << u"Failed to save tokens: "_s + error;
}

void ZerodhaAPIClient::clear_expired_tokens()
{
    if (QFile::exists(token_file_)) {
        QFile file(token_file_);
        if (!file.remove()) {
            qCCritical(lcClient).noquote() << u"Failed to clear expired tokens: "_s + file.errorString();
            return;
        }
        qCInfo(lcClient).noquote() << u"Cleared expired tokens from storage"_s;
    }
    config_->access_token.reset();
    config_->public_token.reset();
    config_->user_id.reset();
    token_obtained_at_.reset();
    if (kite_)
        kite_->set_access_token({});
}

QString ZerodhaAPIClient::get_login_url(const QString& redirect_params) const
{
    return kite_ ? kite_->login_url(redirect_params) : QString();
}

bool ZerodhaAPIClient::authenticate(const QString& request_token)
{
    if (!kite_)
        return false;
    const KiteReply session = guarded([&](KiteConnect& kite) { return kite.generate_session(request_token, config_->api_secret); });
    const QJsonObject data = session.data.toObject();
    if (!session.ok || !data.value("access_token"_L1).isString()) {
        const QString error = session.ok ? u"the reply carries no access token"_s : session.error_text();
        if (session.broker_error)
            qCCritical(lcClient).noquote() << u"Authentication failed: "_s + error;
        else
            qCCritical(lcClient).noquote() << u"Unexpected error during authentication: "_s + error;
        return false;
    }
    config_->access_token = data.value("access_token"_L1).toString();
    config_->public_token = optional_string(data, "public_token");
    config_->user_id = optional_string(data, "user_id");
    kite_->set_access_token(*config_->access_token);
    is_connected_ = true;
    token_obtained_at_ = time_->now();
    save_tokens();
    const KiteReply profile = guarded([&](KiteConnect& kite) { return kite.profile(); });
    if (!profile.ok || !profile.data.isObject()) {
        const QString error = profile.ok ? u"the profile reply is not a map"_s : profile.error_text();
        if (profile.broker_error)
            qCCritical(lcClient).noquote() << u"Authentication failed: "_s + error;
        else
            qCCritical(lcClient).noquote() << u"Unexpected error during authentication: "_s + error;
        return false;
    }
    user_profile_ = profile.data.toObject();
    qCInfo(lcClient).noquote() << u"Authentication successful for user: "_s + config_->user_id.value_or(QString());
    return true;
}

bool ZerodhaAPIClient::is_authenticated() const
{
    return is_connected_ && config_->access_token && !config_->access_token->isEmpty();
}

template <typename Call>
KiteReply ZerodhaAPIClient::guarded(Call&& call)
{
    InFlight guard;
    // The window's events turn while the call waits: a page that drops this
    // client meanwhile must not delete it under the call.
    const std::shared_ptr<ZerodhaAPIClient> keep = weak_from_this().lock();
    kite_->set_timeout_ms(config_->connection_timeout_ms > 0 ? config_->connection_timeout_ms
                                                             : default_timeout_s * 1000);
    return call(*kite_);
}

KiteReply ZerodhaAPIClient::ask(KiteReply (KiteConnect::*call)())
{
    return guarded([call](KiteConnect& kite) { return (kite.*call)(); });
}

bool ZerodhaAPIClient::forget_refused_token(const KiteReply& reply)
{
    if (!reply.is_token_refusal())
        return false;
    clear_expired_tokens();
    is_connected_ = false;
    return true;
}

std::optional<QJsonObject> ZerodhaAPIClient::get_profile()
{
    if (!is_authenticated())
        return std::nullopt;
    const KiteReply reply = ask(&KiteConnect::profile);
    if (reply.ok && reply.data.isObject())
        return reply.data.toObject();
    if (reply.is_token_refusal()) {
        qCWarning(lcClient).noquote() << u"Access token expired, clearing stored tokens"_s;
        forget_refused_token(reply);
    }
    qCCritical(lcClient).noquote() << u"Failed to get profile: "_s
            + (reply.ok ? u"the reply is not a map"_s : reply.error_text());
    return std::nullopt;
}

std::optional<QJsonObject> ZerodhaAPIClient::get_margins()
{
    if (!is_authenticated())
        return std::nullopt;
    const KiteReply reply = ask(&KiteConnect::margins);
    if (reply.ok && reply.data.isObject())
        return reply.data.toObject();
    if (forget_refused_token(reply)) {
        qCCritical(lcClient).noquote() << u"Authentication error in get_margins, clearing tokens"_s;
        return std::nullopt;
    }
    qCCritical(lcClient).noquote() << u"Failed to get margins: "_s
            + (reply.ok ? u"the reply is not a map"_s : reply.error_text());
    return std::nullopt;
}

std::optional<PositionLists> ZerodhaAPIClient::fetch_positions()
{
    if (!is_authenticated())
        return std::nullopt;
    const KiteReply reply = ask(&KiteConnect::positions);
    QString error;
    if (reply.ok) {
        const QJsonObject data = reply.data.toObject();
        auto day = convert_all<Position>(data.value("day"_L1).toArray(), &position_from_json, &error);
        auto net = day ? convert_all<Position>(data.value("net"_L1).toArray(), &position_from_json, &error)
                       : std::nullopt;
        if (day && net)
            return PositionLists{std::move(*day), std::move(*net)};
    } else if (forget_refused_token(reply)) {
        qCCritical(lcClient).noquote() << u"Authentication error in get_positions, clearing tokens"_s;
        return std::nullopt;
    } else {
        error = reply.error_text();
    }
    qCCritical(lcClient).noquote() << u"Failed to get positions: "_s + error;
    return std::nullopt;
}

QList<Position> ZerodhaAPIClient::get_positions()
{
    std::optional<PositionLists> lists = fetch_positions();
    if (!lists)
        return {};
    return lists->day + lists->net;
}

PositionLists ZerodhaAPIClient::get_position_lists()
{
    return fetch_positions().value_or(PositionLists{});
}

QList<Holding> ZerodhaAPIClient::get_holdings()
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = ask(&KiteConnect::holdings);
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get holdings: "_s + reply.error_text();
        return {};
    }
    qCDebug(lcClient).noquote() << u"Raw holdings reply: "_s
            + QString::fromUtf8(QJsonDocument(reply.data.toArray()).toJson(QJsonDocument::Compact));
    QList<Holding> holdings;
    for (const QJsonValue& entry : reply.data.toArray()) {
        QString bad_date;
        Converted<Holding> c = holding_from_json(entry.toObject(), &bad_date);
        if (!bad_date.isEmpty())
            qCWarning(lcClient).noquote() << u"Could not parse authorised_date: "_s + bad_date;
        if (!c.record) {
            qCCritical(lcClient).noquote() << u"Failed to get holdings: "_s + c.error;
            return {};
        }
        holdings.append(std::move(*c.record));
    }
    return holdings;
}

QList<MutualFundHolding> ZerodhaAPIClient::get_mutual_fund_holdings()
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = ask(&KiteConnect::mf_holdings);
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get mutual fund holdings: "_s + reply.error_text();
        return {};
    }
    QList<MutualFundHolding> holdings;
    for (const QJsonValue& entry : reply.data.toArray())
        holdings.append(mutual_fund_holding_from_json(entry.toObject()));
    return holdings;
}

AllHoldings ZerodhaAPIClient::get_all_holdings()
{
    AllHoldings all;
    if (!is_authenticated())
        return all;
    all.regular_holdings = get_holdings();
    qCInfo(lcClient).noquote() << u"📊 Retrieved %1 regular holdings"_s.arg(all.regular_holdings.size());
    all.mutual_fund_holdings = get_mutual_fund_holdings();
    qCInfo(lcClient).noquote() << u"🏦 Retrieved %1 mutual fund holdings"_s.arg(all.mutual_fund_holdings.size());
    all.regular_count = int(all.regular_holdings.size());
    all.mutual_fund_count = int(all.mutual_fund_holdings.size());
    all.total_count = all.regular_count + all.mutual_fund_count;
    for (const Holding& h : all.regular_holdings)
        all.regular_pnl += h.pnl;
    for (const MutualFundHolding& m : all.mutual_fund_holdings)
        all.mutual_fund_pnl += m.pnl;
    all.total_pnl = all.regular_pnl + all.mutual_fund_pnl;
    return all;
}

QList<Order> ZerodhaAPIClient::get_orders()
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = ask(&KiteConnect::orders);
    QString error = reply.ok ? QString() : reply.error_text();
    if (reply.ok) {
        if (auto orders = convert_all<Order>(reply.data.toArray(), &order_from_json, &error))
            return *orders;
    }
    qCCritical(lcClient).noquote() << u"Failed to get orders: "_s + error;
    return {};
}

QJsonArray ZerodhaAPIClient::get_trades()
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = ask(&KiteConnect::trades);
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get trades: "_s + reply.error_text();
        return {};
    }
    return reply.data.toArray();
}

QList<Instrument> ZerodhaAPIClient::get_instruments(const std::optional<QString>& exchange)
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = guarded([&](KiteConnect& kite) { return kite.instruments(exchange); });
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get instruments: "_s + reply.error_text();
        return {};
    }
    InstrumentList list = instruments_from_csv(reply.raw);
    if (!list.error.isEmpty()) {
        qCCritical(lcClient).noquote() << u"Failed to get instruments: "_s + list.error;
        return {};
    }
    return list.instruments;
}

QJsonObject ZerodhaAPIClient::get_quote(const QStringList& instruments)
{
    if (!is_authenticated())
        return {};
    const KiteReply reply = guarded([&](KiteConnect& kite) { return kite.quote(instruments); });
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get quotes: "_s + reply.error_text();
        return {};
    }
    return reply.data.toObject();
}

std::optional<QString> ZerodhaAPIClient::place_order(const OrderRequest& order, bool* answered)
{
    if (answered)
        *answered = false;
    if (!is_authenticated())
        return std::nullopt;
    FormValues values{{u"exchange"_s, order.exchange},
                      {u"tradingsymbol"_s, order.tradingsymbol},
                      {u"transaction_type"_s, order.transaction_type},
                      {u"quantity"_s, QString::number(order.quantity)},
                      {u"product"_s, order.product},
                      {u"order_type"_s, order.order_type}};
    if (order.price)
        values.append({u"price"_s, QString::number(*order.price, 'g', 17)});
    if (order.trigger_price)
        values.append({u"trigger_price"_s, QString::number(*order.trigger_price, 'g', 17)});
    values += order.further;
    const KiteReply reply = guarded([&](KiteConnect& kite) { return kite.place_order(order.variety, values); });
    if (answered)
        *answered = reply.ok || reply.broker_error;
    const QString id = reply.data.toObject().value("order_id"_L1).toVariant().toString();
    if (!reply.ok || id.isEmpty()) {
        qCCritical(lcClient).noquote() << u"Failed to place order: "_s
                + (reply.ok ? u"the reply carries no order id"_s : reply.error_text());
        return std::nullopt;
    }
    qCInfo(lcClient).noquote() << u"Order placed successfully: "_s + id;
    return id;
}

bool ZerodhaAPIClient::modify_order(const QString& variety, const QString& order_id, const FormValues& changes)
{
    if (!is_authenticated())
        return false;
    const KiteReply reply = guarded([&](KiteConnect& kite) { return kite.modify_order(variety, order_id, changes); });
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to modify order "_s + order_id + u": "_s + reply.error_text();
        return false;
    }
    qCInfo(lcClient).noquote() << u"Order modified successfully: "_s + order_id;
    return true;
}

bool ZerodhaAPIClient::cancel_order(const QString& variety, const QString& order_id)
{
    if (!is_authenticated())
        return false;
    const KiteReply reply = guarded([&](KiteConnect& kite) { return kite.cancel_order(variety, order_id); });
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to cancel order "_s + order_id + u": "_s + reply.error_text();
        return false;
    }
    qCInfo(lcClient).noquote() << u"Order cancelled successfully: "_s + order_id;
    return true;
}

} // namespace kestrova::trading

/*
 * Restores, obtains and drops the broker session, and turns each account or order request into a
 * queued call whose reply becomes a record or an empty result. A request first tests
 * is_authenticated, then passes through send or send_parsed, where the reply updates unreachable_
 * and last_failure_ before the continuation sees it. The constructor must create kite_ before it
 * loads tokens, because a stored token counts as a session once kite_ has received it. The config
 * object is shared, so the tokens written into it are visible to its other holders. A refused
 * token in a profile, margins or positions reply clears the session, and later requests then end
 * at the first test.
 */
#include "modules/trading/models/zerodha_api_client.h"

#include "modules/trading/models/private_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>


using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {
Q_LOGGING_CATEGORY(lcClient, "src.modules.trading.zerodha_api_client.ZerodhaAPIClient")

std::optional<QString> optional_string(const QJsonObject& object, const char* key)
{
    // A missing key gives an undefined value, so it ends as nullopt just like null or a number
    // does. An empty string is still a string and comes back as a present, empty value, which is
    // why callers test the token for emptiness too.
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// The writing side of optional_string: absent text becomes JSON null, which reads back as absent,
// while empty text stays an empty string.
nlohmann::ordered_json json_text(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

// All or nothing: the first entry that does not convert ends the loop, and the records built so
// far are dropped. An empty array is a success with an empty list. `error` is written on failure
// alone, so callers must look at the returned optional, not at the text.
template <typename Record>
std::optional<QList<Record>> convert_all(const QJsonArray& entries, Converted<Record> (*convert)(const QJsonObject&),
                                         QString* error)
{
    QList<Record> records;
    records.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        // toObject gives an empty object for an entry that is not a map, so `convert` decides
        // whether such an entry fails.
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

int ZerodhaAPIClient::timeout_ms_of(const TradingConfig& config)
{
    // Zero and negative values mean "not set" and give 30 * 1000 = 30000 ms. A positive value is
    // used as it stands; the minimum and maximum are not applied here.
    return config.connection_timeout_ms > 0 ? config.connection_timeout_ms : default_timeout_s * 1000;
}

// The paths are set before the address check, so their accessors work even when the client stays
// without kite_. In that case no tokens are loaded and is_connected_ keeps its initial false.
ZerodhaAPIClient::ZerodhaAPIClient(std::shared_ptr<TradingConfig> config, QString data_directory,
                                   std::shared_ptr<TimeSource> time, BrokerQueue* queue)
    : config_(std::move(config)), data_directory_(std::move(data_directory)), time_(std::move(time)), queue_(queue)
{
    if (!queue_) {
        own_queue_ = std::make_unique<BrokerQueue>();
        // queue_ points at the owned queue too, so the rest of the class need not know which kind
        // it uses.
        queue_ = own_queue_.get();
    }
    trading_data_dir_ = QDir(data_directory_).filePath(u"trading"_s);
    // Only the trading folder is made here. When the data directory itself does not exist, nothing
    // is created on disk.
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
    // Must follow the creation of kite_: load_tokens marks the client connected only if there is a
    // kite_ to take the token.
    load_tokens();
}

ZerodhaAPIClient::~ZerodhaAPIClient()
{
    // Continuations in the queue hold a plain `this`, so they have to be withdrawn before the
    // members go. The pointer is null if the page's queue was destroyed first.
    if (queue_)
        queue_->cancel(this);
}

void ZerodhaAPIClient::load_tokens()
{
    // No file is the normal state before a first login, so it is not logged and the config keeps
    // what it holds.
    if (!QFile::exists(token_file_))
        return;
    QString error;
    const QJsonObject tokens = read_json_object(token_file_, &error);
    // Leaves before any field is assigned, so an unreadable file does not disturb tokens already
    // in memory.
    if (!error.isEmpty()) {
        qCCritical(lcClient).noquote() << u"Failed to load tokens: "_s + error;
        return;
    }
    // The three assignments also carry absence over: a key missing from the file clears the value
    // the config held before.
    config_->access_token = optional_string(tokens, "access_token");
    config_->public_token = optional_string(tokens, "public_token");
    config_->user_id = optional_string(tokens, "user_id");
    // Reset first, so that a missing or malformed timestamp leaves the time unknown instead of
    // keeping one that belongs to an earlier token.
    token_obtained_at_.reset();
    if (const std::optional<QString> stamp = optional_string(tokens, "timestamp")) {
        // Written in local time without a zone, with microseconds.
        const QDateTime at = QDateTime::fromString(*stamp, Qt::ISODateWithMs);
        if (at.isValid())
            token_obtained_at_ = at;
    }
    // The token's age is not judged here. A token that has run out is still loaded, and
    // is_connected_ says that one is held, not that the broker accepts it.
    if (config_->access_token && !config_->access_token->isEmpty() && kite_) {
        kite_->set_access_token(*config_->access_token);
        is_connected_ = true;
        qCInfo(lcClient).noquote() << u"Loaded existing access token"_s;
    }
}

void ZerodhaAPIClient::save_tokens()
{
    // The ordered type keeps the keys in the file in the order of these assignments.
    nlohmann::ordered_json tokens;
    tokens["access_token"] = json_text(config_->access_token);
    tokens["public_token"] = json_text(config_->public_token);
    tokens["user_id"] = json_text(config_->user_id);
    // The format has milliseconds followed by three literal zeros, so 09:15:30.123 is written as
    // 09:15:30.123000, the six digits that load_tokens expects. The stamp is the moment of this
    // write, not token_obtained_at_.
    tokens["timestamp"] = time_->now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s).toStdString();
    // A failed write is logged and nothing more: the session goes on in memory, but the next start
    // will not find this token.
    const QString error = write_private_json(token_file_, tokens);
    if (error.isEmpty())
        qCInfo(lcClient).noquote() << u"Tokens saved successfully"_s;
    else
        qCCritical(lcClient).noquote() << u"Failed to save tokens: "_s + error;
}

void ZerodhaAPIClient::clear_expired_tokens()
{
    // The file goes before the memory. If it cannot be removed, the method returns with the tokens
    // in memory unchanged. With no file, the memory is cleared all the same.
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
    // kite_ has its own copy of the token to be emptied, apart from the one in the config.
    // is_connected_ is left to the caller.
    if (kite_)
        kite_->set_access_token({});
}

QString ZerodhaAPIClient::get_login_url(const QString& redirect_params) const
{
    // Without kite_ the result is a null string, so a caller can test it with isEmpty.
    return kite_ ? kite_->login_url(redirect_params) : QString();
}

void ZerodhaAPIClient::send(const KiteCall& call, QObject* context, std::function<void(const KiteReply&)> done,
                            bool order)
{
    // An empty parse function means there is nothing to read ahead, and the adapter drops the
    // unused parsed pointer. Both kinds of call thus share the bookkeeping in send_parsed.
    send_parsed(call, context, {},
                [done = std::move(done)](const KiteReply& reply, const std::shared_ptr<void>&) { done(reply); }, order);
}

// kite_ is dereferenced without a test, so a caller must have made sure that it exists.
void ZerodhaAPIClient::send_parsed(const KiteCall& call, QObject* context, KiteParse parse, KiteDone done, bool order)
{
    BrokerQueue::Call queued;
    // The time-out is read when the call is submitted. A later change of the setting applies to
    // calls submitted after it, not to those already waiting.
    queued.request = kite_->request(call, timeout_ms_of(*config_));
    queued.csv = call.csv;
    queued.order = order;
    // The same pointer that the destructor hands to cancel.
    queued.owner = this;
    queued.context = context;
    queued.parse = std::move(parse);
    // The queue withdraws this client's calls when it goes, so `this` outlives every answer.
    queued.done = [this, done = std::move(done)](const KiteReply& reply, const std::shared_ptr<void>& parsed) {
        // Both fields are set before `done` runs, because a continuation may read them to decide
        // on its next call, as get_all_holdings does. A good reply clears the last failure.
        unreachable_ = reply.is_unanswered();
        last_failure_ = reply.ok ? QString() : reply.error_text();
        done(reply, parsed);
    };
    // If the page's queue is already gone, the call is dropped and `done` is not called.
    if (queue_)
        queue_->submit(std::move(queued));
}

// Stores the session from a login reply. Every check comes before the first assignment, so a
// failed login leaves the earlier token and connection state as they were.
bool ZerodhaAPIClient::session_from(const KiteReply& session)
{
    const QJsonObject data = session.data.toObject();
    // A reply whose data is not a map gives an empty object here, so this test also covers
    // malformed data.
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
    // kite_ needs the new token now, since authenticate asks for the profile right after this
    // method returns true.
    kite_->set_access_token(*config_->access_token);
    is_connected_ = true;
    token_obtained_at_ = time_->now();
    save_tokens();
    return true;
}

// Login takes two calls in sequence: the request token is exchanged for an access token, then the
// profile is fetched with it. `done` runs once, with true only if both succeed.
void ZerodhaAPIClient::authenticate(const QString& request_token, QObject* context, Then<bool> done)
{
    if (!kite_) {
        done(false);
        return;
    }
    send(kite_->generate_session(request_token, config_->api_secret), context,
         [this, context, done](const KiteReply& session) {
             if (!session_from(session)) {
                 done(false);
                 return;
             }
             // Submitted from within the first answer, because the profile request needs the token
             // that session_from has just set. The session is already saved at this point, so a
             // failed profile reports false while the token stays held.
             send(kite_->profile(), context, [this, done](const KiteReply& profile) {
                 if (!profile.ok || !profile.data.isObject()) {
                     const QString error = profile.ok ? u"the profile reply is not a map"_s : profile.error_text();
                     if (profile.broker_error)
                         qCCritical(lcClient).noquote() << u"Authentication failed: "_s + error;
                     else
                         qCCritical(lcClient).noquote() << u"Unexpected error during authentication: "_s + error;
                     done(false);
                     return;
                 }
                 user_profile_ = profile.data.toObject();
                 // The user id is optional in the session reply, so the log falls back to an empty
                 // name.
                 qCInfo(lcClient).noquote()
                     << u"Authentication successful for user: "_s + config_->user_id.value_or(QString());
                 done(true);
             });
         });
}

bool ZerodhaAPIClient::is_authenticated() const
{
    // A local test without a network call. Both parts matter: clear_expired_tokens removes the
    // token but leaves the flag, while forget_refused_token drops the flag even if the file could
    // not be removed and the token is still in memory.
    return is_connected_ && config_->access_token && !config_->access_token->isEmpty();
}

// Other failures, such as a time-out, return false and leave the session alone, so a passing
// network fault does not force a new login.
bool ZerodhaAPIClient::forget_refused_token(const KiteReply& reply)
{
    if (!reply.is_token_refusal())
        return false;
    clear_expired_tokens();
    is_connected_ = false;
    return true;
}

void ZerodhaAPIClient::get_profile(QObject* context, Then<std::optional<QJsonObject>> done)
{
    if (!is_authenticated()) {
        done(std::nullopt);
        return;
    }
    // The profile goes to the caller only; user_profile_ keeps the one fetched at login. A good
    // reply that is not a map is treated as a failure.
    send(kite_->profile(), context, [this, done](const KiteReply& reply) {
        if (reply.ok && reply.data.isObject()) {
            done(reply.data.toObject());
            return;
        }
        if (reply.is_token_refusal()) {
            qCWarning(lcClient).noquote() << u"Access token expired, clearing stored tokens"_s;
            forget_refused_token(reply);
        }
        qCCritical(lcClient).noquote() << u"Failed to get profile: "_s
                + (reply.ok ? u"the reply is not a map"_s : reply.error_text());
        done(std::nullopt);
    });
}

void ZerodhaAPIClient::get_margins(QObject* context, Then<std::optional<QJsonObject>> done)
{
    if (!is_authenticated()) {
        done(std::nullopt);
        return;
    }
    send(kite_->margins(), context, [this, done](const KiteReply& reply) {
        if (reply.ok && reply.data.isObject()) {
            done(reply.data.toObject());
            return;
        }
        // The condition does the work as well: when it is true, the tokens have already been
        // cleared.
        if (forget_refused_token(reply))
            qCCritical(lcClient).noquote() << u"Authentication error in get_margins, clearing tokens"_s;
        else
            qCCritical(lcClient).noquote() << u"Failed to get margins: "_s
                    + (reply.ok ? u"the reply is not a map"_s : reply.error_text());
        done(std::nullopt);
    });
}

std::optional<PositionLists> ZerodhaAPIClient::positions_from(const KiteReply& reply)
{
    QString error;
    if (reply.ok) {
        const QJsonObject data = reply.data.toObject();
        // A missing "day" or "net" key reads as an empty array and so as an empty list, not as a
        // failure.
        auto day = convert_all<Position>(data.value("day"_L1).toArray(), &position_from_json, &error);
        // "net" is converted only after "day" succeeded, so `error` keeps the message of the first
        // entry that failed.
        auto net = day ? convert_all<Position>(data.value("net"_L1).toArray(), &position_from_json, &error)
                       : std::nullopt;
        // If either list failed, control falls through to the shared log line below with the
        // conversion error.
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

void ZerodhaAPIClient::get_position_lists(QObject* context, Then<PositionLists> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    // Failure and an account without positions look the same to the caller. last_failure tells a
    // failed request apart, but stays empty when the reply was good and a record in it did not
    // convert.
    send(kite_->positions(), context,
         [this, done](const KiteReply& reply) { done(positions_from(reply).value_or(PositionLists{})); });
}

void ZerodhaAPIClient::get_positions(QObject* context, Then<QList<Position>> done)
{
    // The lists are joined without merging: 2 day entries and 3 net entries give 5, and an
    // instrument present in both appears twice.
    get_position_lists(context, [done](const PositionLists& lists) { done(lists.day + lists.net); });
}

QList<Holding> ZerodhaAPIClient::holdings_from(const KiteReply& reply)
{
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get holdings: "_s + reply.error_text();
        return {};
    }
    // The logging macro evaluates its stream only when debug output is enabled for this category,
    // so the reply is not serialised otherwise.
    qCDebug(lcClient).noquote() << u"Raw holdings reply: "_s
            + QString::fromUtf8(QJsonDocument(reply.data.toArray()).toJson(QJsonDocument::Compact));
    QList<Holding> holdings;
    for (const QJsonValue& entry : reply.data.toArray()) {
        // Fresh for each entry, so that one bad date is not reported again for the entries after
        // it. It is a warning apart from the conversion result: a holding that still has a record
        // is kept.
        QString bad_date;
        Converted<Holding> c = holding_from_json(entry.toObject(), &bad_date);
        if (!bad_date.isEmpty())
            qCWarning(lcClient).noquote() << u"Could not parse authorised_date: "_s + bad_date;
        // As in convert_all, one entry without a record discards the whole list, so a partial
        // portfolio is not shown as complete.
        if (!c.record) {
            qCCritical(lcClient).noquote() << u"Failed to get holdings: "_s + c.error;
            return {};
        }
        holdings.append(std::move(*c.record));
    }
    return holdings;
}

void ZerodhaAPIClient::get_holdings(QObject* context, Then<QList<Holding>> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    send(kite_->holdings(), context, [this, done](const KiteReply& reply) { done(holdings_from(reply)); });
}

QList<MutualFundHolding> ZerodhaAPIClient::fund_holdings_from(const KiteReply& reply)
{
    if (!reply.ok) {
        qCCritical(lcClient).noquote() << u"Failed to get mutual fund holdings: "_s + reply.error_text();
        return {};
    }
    QList<MutualFundHolding> holdings;
    // This conversion reports no failure, so the list has exactly as many records as the reply has
    // entries.
    for (const QJsonValue& entry : reply.data.toArray())
        holdings.append(mutual_fund_holding_from_json(entry.toObject()));
    return holdings;
}

void ZerodhaAPIClient::get_mutual_fund_holdings(QObject* context, Then<QList<MutualFundHolding>> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    send(kite_->mf_holdings(), context, [this, done](const KiteReply& reply) { done(fund_holdings_from(reply)); });
}

void ZerodhaAPIClient::get_all_holdings(QObject* context, Then<AllHoldings> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    // The two requests run one after the other, the funds being asked for from within the answer
    // to the holdings. A failed request counts as an empty list, so the summary is still
    // delivered.
    get_holdings(context, [this, context, done](QList<Holding> regular) {
        // Shared, because the result must outlive this lambda until the second answer arrives, and
        // because copies of `finish` must all fill the same object.
        auto all = std::make_shared<AllHoldings>();
        all->regular_holdings = std::move(regular);
        qCInfo(lcClient).noquote() << u"📊 Retrieved %1 regular holdings"_s.arg(all->regular_holdings.size());
        const auto finish = [all, done](QList<MutualFundHolding> funds) {
            all->mutual_fund_holdings = std::move(funds);
            qCInfo(lcClient).noquote()
                << u"🏦 Retrieved %1 mutual fund holdings"_s.arg(all->mutual_fund_holdings.size());
            // Counts and sums are taken here, when both lists are final. Regular holdings with pnl
            // 120 and -20 and one fund with 50 give 100, 50 and a total of 150, with counts 2, 1
            // and 3.
            all->regular_count = int(all->regular_holdings.size());
            all->mutual_fund_count = int(all->mutual_fund_holdings.size());
            all->total_count = all->regular_count + all->mutual_fund_count;
            for (const Holding& h : all->regular_holdings)
                all->regular_pnl += h.pnl;
            for (const MutualFundHolding& m : all->mutual_fund_holdings)
                all->mutual_fund_pnl += m.pnl;
            all->total_pnl = all->regular_pnl + all->mutual_fund_pnl;
            done(*all);
        };
        // No answer to the first: the second would only wait again.
        if (unreachable_)
            finish({});
        else
            get_mutual_fund_holdings(context, finish);
    });
}

void ZerodhaAPIClient::get_orders(QObject* context, Then<QList<Order>> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    send(kite_->orders(), context, [done](const KiteReply& reply) {
        QString error = reply.ok ? QString() : reply.error_text();
        if (reply.ok) {
            // convert_all fills `error` if an order does not convert, so the log line below serves
            // both a failed request and a bad record.
            if (auto orders = convert_all<Order>(reply.data.toArray(), &order_from_json, &error)) {
                done(*orders);
                return;
            }
        }
        qCCritical(lcClient).noquote() << u"Failed to get orders: "_s + error;
        done({});
    });
}

void ZerodhaAPIClient::get_trades(QObject* context, Then<QJsonArray> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    send(kite_->trades(), context, [done](const KiteReply& reply) {
        if (!reply.ok) {
            qCCritical(lcClient).noquote() << u"Failed to get trades: "_s + reply.error_text();
            done({});
            return;
        }
        // The trades are passed on as raw JSON. Data that is not an array becomes an empty one.
        done(reply.data.toArray());
    });
}

void ZerodhaAPIClient::get_instruments(QObject* context, Then<std::optional<InstrumentList>> done,
                                       const std::optional<QString>& exchange)
{
    if (!is_authenticated()) {
        done(std::nullopt);
        return;
    }
    // The list runs to megabytes: it is read on the network thread, not here.
    const KiteParse parse = [](const KiteReply& reply) -> std::shared_ptr<void> {
        // Captures nothing, so no client state is touched from the network thread. A reading error
        // travels inside the list, since the only thing returned is a pointer.
        return std::make_shared<InstrumentList>(instruments_from_csv(reply.raw));
    };
    send_parsed(kite_->instruments(exchange), context, parse, [done](const KiteReply& reply, const std::shared_ptr<void>& parsed) {
        // A good reply can still come without a parsed object, so the pointer is tested before it
        // is used.
        if (!reply.ok || !parsed) {
            qCCritical(lcClient).noquote() << u"Failed to get instruments: "_s + reply.error_text();
            done(std::nullopt);
            return;
        }
        // The cast is valid because `parse` above is the one function that makes this object, and
        // its type is InstrumentList. The two must change together.
        auto* list = static_cast<InstrumentList*>(parsed.get());
        if (!list->error.isEmpty()) {
            qCCritical(lcClient).noquote() << u"Failed to get instruments: "_s + list->error;
            done(std::nullopt);
            return;
        }
        // Moved out to avoid copying a large list. The parsed object is emptied by this, so it has
        // to be the last use.
        done(std::move(*list));
    });
}

void ZerodhaAPIClient::get_quote(const QStringList& instruments, QObject* context, Then<QJsonObject> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    send(kite_->quote(instruments), context, [done](const KiteReply& reply) {
        if (!reply.ok) {
            qCCritical(lcClient).noquote() << u"Failed to get quotes: "_s + reply.error_text();
            done({});
            return;
        }
        // Data that is not a map gives an empty object, the same result as a failed request.
        done(reply.data.toObject());
    });
}

void ZerodhaAPIClient::place_order(const OrderRequest& order, QObject* context, Then<PlacedOrder> done)
{
    if (!is_authenticated()) {
        done({});
        return;
    }
    FormValues values{{u"exchange"_s, order.exchange},
                      {u"tradingsymbol"_s, order.tradingsymbol},
                      {u"transaction_type"_s, order.transaction_type},
                      {u"quantity"_s, QString::number(order.quantity)},
                      {u"product"_s, order.product},
                      {u"order_type"_s, order.order_type}};
    // Prices are sent only when set. Seventeen significant digits are enough to restore any double
    // exactly: 101.5 is sent as 101.5, and 0.1 as 0.10000000000000001.
    if (order.price)
        values.append({u"price"_s, QString::number(*order.price, 'g', 17)});
    if (order.trigger_price)
        values.append({u"trigger_price"_s, QString::number(*order.trigger_price, 'g', 17)});
    values += order.further;
    // The closing `true` marks the call as an order for the queue, which the reading calls leave
    // at false.
    send(
        kite_->place_order(order.variety, values), context,
        [done](const KiteReply& reply) {
            PlacedOrder placed;
            // A refusal is an answer as well. So a placed order has an id and answered true, a
            // refused one has no id and answered true, and silence gives no id and answered false.
            placed.answered = reply.ok || reply.broker_error;
            // Going through a variant accepts the id as text or as a number, so 42 and "42" both
            // give "42". A missing id ends as an empty string.
            const QString id = reply.data.toObject().value("order_id"_L1).toVariant().toString();
            if (!reply.ok || id.isEmpty()) {
                qCCritical(lcClient).noquote() << u"Failed to place order: "_s
                        + (reply.ok ? u"the reply carries no order id"_s : reply.error_text());
                done(placed);
                return;
            }
            qCInfo(lcClient).noquote() << u"Order placed successfully: "_s + id;
            placed.order_id = id;
            done(placed);
        },
        true);
}

void ZerodhaAPIClient::change_order(const KiteCall& call, const QString& order_id, const QString& verb,
                                    QObject* context, Then<bool> done)
{
    if (!is_authenticated()) {
        done(false);
        return;
    }
    // The id and the verb are captured by value, because the reply arrives after the caller's
    // references may have ended.
    send(
        call, context,
        [order_id, verb, done](const KiteReply& reply) {
            if (!reply.ok) {
                qCCritical(lcClient).noquote()
                    << u"Failed to %1 order "_s.arg(verb) + order_id + u": "_s + reply.error_text();
                done(false);
                return;
            }
            // Any verb other than "modify" is logged as cancelled, so a third kind of change would
            // need its own wording here.
            qCInfo(lcClient).noquote() << u"Order %1 successfully: "_s.arg(verb == "modify"_L1 ? u"modified"_s
                                                                                             : u"cancelled"_s)
                    + order_id;
            done(true);
        },
        true);
}

void ZerodhaAPIClient::modify_order(const QString& variety, const QString& order_id, const FormValues& changes,
                                    QObject* context, Then<bool> done)
{
    // The call is built before change_order tests the session, so an empty KiteCall takes its
    // place when there is no kite_ to build it.
    change_order(kite_ ? kite_->modify_order(variety, order_id, changes) : KiteCall{}, order_id, u"modify"_s, context,
                 std::move(done));
}

void ZerodhaAPIClient::cancel_order(const QString& variety, const QString& order_id, QObject* context,
                                    Then<bool> done)
{
    // Same path as modify_order: the session test, the order flag and the logging all happen in
    // change_order.
    change_order(kite_ ? kite_->cancel_order(variety, order_id) : KiteCall{}, order_id, u"cancel"_s, context,
                 std::move(done));
}

} // namespace kestrova::trading

/*
 * Runs a small HTTP server that plays the broker for the trading tests. The test thread and the
 * server thread meet in one State object guarded by a mutex: tests put tokens, data, delays and
 * faults into it, and read back the request log and the open-request counters. For each request
 * the server logs it, copies what it needs under the lock, then sends either a queued fault or the
 * reply chosen by answer(). A session exchange adds an access token to the same State, which later
 * requests must present.
 */
#pragma once

// A stand-in for the broker's Kite Connect v3 API on 127.0.0.1, shaped as the
// replies the client relies on. It checks what a real broker checks (the
// version header, the token header, the form body and the checksum of the
// session exchange) and records every request, so tests can also show that
// the API secret never left the machine. It answers on a thread of its own,
// so a blocking call reaches it from any thread.

#include "support/server_thread.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace kestrova::testing {

class KiteStandIn {
public:
    // One logged request. The path excludes the query, and raw holds the address and body both as
    // sent and percent-decoded, so a search finds a text in either form.
    struct Request {
        QByteArray method;
        QString path;
        QString query; // decoded
        QByteArray authorization;
        QByteArray version;
        QByteArray content_type;
        QByteArray body;
        QByteArray raw; // everything the client sent that the server saw
    };
    // Describes any reply, not just a failing one: ok() and error() fill the same struct by
    // position, so the order of status, body and content type matters.
    struct Fault {
        int status = 500;
        QByteArray body;
        QByteArray content_type = "application/json";
        int delay_ms = 0;
        bool never_answer = false; // accepted and logged, then left without a reply
    };

    // A client under test has to be set up with these values. The session exchange compares the
    // key and request token directly and uses all three in the checksum.
    static constexpr const char* api_key = "kite-key-1";
    static constexpr const char* api_secret = "kite-secret-XYZ";
    static constexpr const char* request_token = "req-token-42";

    KiteStandIn() : state_(std::make_shared<State>()) {}
    KiteStandIn(const KiteStandIn&) = delete;
    KiteStandIn& operator=(const KiteStandIn&) = delete;

    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_thread_.port()); }
    QString login_url() const { return base_url() + QStringLiteral("/login"); }

    // The access token the next session exchange hands out; every token handed out stays valid.
    QString current_access_token() const
    {
        QMutexLocker lock(&state_->mutex);
        // Reads the newest token in the list, or an empty text when none was issued or all were
        // revoked.
        return state_->tokens.isEmpty() ? QString() : state_->tokens.last();
    }
    // A token that the broker accepts without a login (a saved token of today).
    QString issue_access_token()
    {
        QMutexLocker lock(&state_->mutex);
        // The number comes from the list's size, so the first token is access-1 and the next
        // access-2. After revoke_all_tokens the numbering begins again at access-1.
        state_->tokens << QStringLiteral("access-%1").arg(state_->tokens.size() + 1);
        return state_->tokens.last();
    }
    // Later requests are refused with a 403 until a new token is issued, except the session
    // exchange, which needs none.
    void revoke_all_tokens()
    {
        QMutexLocker lock(&state_->mutex);
        state_->tokens.clear();
    }
    // The next `count` requests whose path starts with `path` get this reply.
    void fail_next(const QString& path, const Fault& fault, int count = 1)
    {
        // Entries queue up, and a request uses the oldest one whose path fits. The match is by
        // prefix, so a fault for "/user" also catches "/user/margins".
        QMutexLocker lock(&state_->mutex);
        for (int i = 0; i < count; ++i)
            state_->faults.append({path, fault});
    }
    // The value becomes the "data" part of a success reply and is found by exact path. Instruments
    // and the regular order calls are answered before this map is looked at, so an entry for them
    // has no effect.
    void set_data(const QString& path, const QJsonValue& data)
    {
        QMutexLocker lock(&state_->mutex);
        state_->data.insert(path, data);
    }
    // Replaces the whole text, so the new one must bring its own header row. The same text answers
    // each path under "/instruments", whatever exchange is asked for.
    void set_instruments_csv(const QByteArray& csv)
    {
        QMutexLocker lock(&state_->mutex);
        state_->instruments_csv = csv;
    }
    // Returns a copy, so callers can walk through it while the server goes on logging.
    QList<Request> requests() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->log;
    }
    int count(const QString& path_prefix) const
    {
        int n = 0;
        // Each match adds 1, and "/orders" counts "/orders/regular" too. The lock is taken inside
        // requests(); taking it here as well would deadlock, as QMutex is not recursive.
        for (const Request& r : requests())
            n += r.path.startsWith(path_prefix);
        return n;
    }
    void clear_requests()
    {
        // Empties the log alone. Tokens, queued faults and the open-request counters stay as they
        // are.
        QMutexLocker lock(&state_->mutex);
        state_->log.clear();
    }
    // Every answer waits this long (the server takes further requests meanwhile).
    void set_delay_ms(int delay_ms)
    {
        QMutexLocker lock(&state_->mutex);
        state_->delay_ms = delay_ms;
    }
    // The most requests that were open at one moment: received, not yet answered.
    int max_open() const
    {
        // A high-water mark: it rises with overlapping requests and does not fall when they are
        // answered.
        QMutexLocker lock(&state_->mutex);
        return state_->max_open;
    }
    int open_now() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->open;
    }
    // Whether any request carried the API secret anywhere (path, headers, body).
    bool secret_was_sent() const
    {
        for (const Request& r : requests())
            if (r.raw.contains(api_secret))
                return true;
        return false;
    }

    // Public so that a test can give a Fault the same error shape the server itself uses.
    static QByteArray error_body(const QString& type, const QString& message)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                         {QStringLiteral("message"), message},
                                         {QStringLiteral("error_type"), type}})
            .toJson(QJsonDocument::Compact);
    }

    static QJsonObject profile(const QString& user_id = QStringLiteral("AB1234"))
    {
        return QJsonObject{
            {QStringLiteral("user_id"), user_id},
            {QStringLiteral("user_name"), QStringLiteral("Asha Rao")},
            {QStringLiteral("user_shortname"), QStringLiteral("Asha")},
            {QStringLiteral("user_type"), QStringLiteral("individual")},
            {QStringLiteral("email"), QStringLiteral("asha@example.com")},
            {QStringLiteral("broker"), QStringLiteral("ZERODHA")},
            {QStringLiteral("exchanges"), QJsonArray{QStringLiteral("NSE"), QStringLiteral("BSE")}},
            {QStringLiteral("products"), QJsonArray{QStringLiteral("CNC"), QStringLiteral("MIS")}},
            {QStringLiteral("order_types"), QJsonArray{QStringLiteral("MARKET"), QStringLiteral("LIMIT")}},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("login_time"), QStringLiteral("2026-12-26 09:05:00")},
        };
    }

private:
    // Everything the two threads share. Hold the mutex for any access to the other fields.
    struct State {
        QMutex mutex;
        QStringList tokens;
        QList<QPair<QString, Fault>> faults;
        QHash<QString, QJsonValue> data;
        // By default a header row without records, so a client can read the file and find no
        // instruments.
        QByteArray instruments_csv = "instrument_token,exchange_token,tradingsymbol,name,last_price,expiry,strike,"
                                     "tick_size,lot_size,instrument_type,segment,exchange\n";
        QList<Request> log;
        int delay_ms = 0;
        int open = 0;
        int max_open = 0;
    };

    class Server final : public QAbstractHttpServer {
    public:
        explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

    protected:
        // Runs on the server's thread. It returns true on both ways out, telling Qt that the
        // request was taken, even when the reply comes later or not at all.
        bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            Request r;
            r.method = method_name(request.method());
            r.path = request.url().path();
            r.query = QUrlQuery(request.url()).toString(QUrl::FullyDecoded);
            r.authorization = request.value("Authorization");
            r.version = request.value("X-Kite-Version");
            r.content_type = request.value("Content-Type");
            r.body = request.body();
            // The address goes in twice, encoded and decoded, because a secret with escaped
            // characters would be missed in the encoded form. The body is treated the same way
            // below.
            r.raw = request.url().toEncoded() + '\n' + QUrl::fromPercentEncoding(request.url().toEncoded()).toUtf8();
            for (const auto& [name, value] : request.headers())
                r.raw += '\n' + name + ": " + value;
            r.raw += '\n' + r.body + '\n' + QUrl::fromPercentEncoding(r.body).toUtf8();

            std::optional<Fault> fault;
            QStringList tokens;
            QHash<QString, QJsonValue> data;
            QByteArray csv;
            int delay_ms = 0;
            {
                // All shared state is read in this one block. The lock must be released before
                // answer() runs, because session() locks the same mutex again.
                QMutexLocker lock(&state_->mutex);
                // Logged before any reply is written, so a client that has its answer can count on
                // the request being in the log.
                state_->log.append(r);
                delay_ms = state_->delay_ms;
                // The counter goes up first and is then compared, so two overlapping requests
                // record a maximum of 2.
                state_->max_open = std::max(state_->max_open, ++state_->open);
                for (qsizetype i = 0; i < state_->faults.size(); ++i) {
                    if (r.path.startsWith(state_->faults[i].first)) {
                        // Takes the entry out, so each one serves a single request. Leaving the
                        // loop at once also matters because the list has just changed under the
                        // index.
                        fault = state_->faults.takeAt(i).second;
                        break;
                    }
                }
                tokens = state_->tokens;
                data = state_->data;
                csv = state_->instruments_csv;
            }
            // A fault replaces the normal handling entirely: no header is checked, and a faulted
            // session exchange issues no token.
            Fault reply = fault ? *fault : answer(r, tokens, data, csv);
            // A weak reference, so a callback left waiting on a socket does not keep the State
            // alive and does nothing once it is gone.
            const std::weak_ptr<State> weak = state_;
            const auto closed = [weak] {
                if (const auto state = weak.lock()) {
                    QMutexLocker lock(&state->mutex);
                    --state->open;
                }
            };
            if (reply.never_answer) {
                // The connection stays open, silent, until the client gives up on it.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, closed, Qt::SingleShotConnection);
                return true;
            }
            // The responder can be moved but not copied. Holding it in a shared pointer lets the
            // write function be copied into a timer.
            auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
            const auto write = [responder, reply, closed] {
                // Counted as closed before the first byte goes out. Otherwise a client could have
                // its answer while open_now() still included the request.
                closed();
                responder->writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
                responder->writeHeader("Content-Type", reply.content_type);
                // The reply is written piece by piece, so the length is given here to tell the
                // client where the body ends.
                responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
                responder->writeBody(reply.body);
            };
            // The longer delay wins and they are not added: a fault of 200 ms with a general delay
            // of 50 ms waits 200 ms.
            const int wait = std::max(reply.delay_ms, delay_ms);
            if (wait > 0)
                QTimer::singleShot(wait, socket, write); // answered later; other requests are taken meanwhile
            else
                write();
            return true;
        }
        void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
        {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
        }

    private:
        static QByteArray method_name(QHttpServerRequest::Method m)
        {
            switch (m) {
            case QHttpServerRequest::Method::Get: return "GET";
            case QHttpServerRequest::Method::Post: return "POST";
            case QHttpServerRequest::Method::Put: return "PUT";
            case QHttpServerRequest::Method::Delete: return "DELETE";
            default: return "OTHER";
            }
        }
        // Wraps a value in the broker's success envelope. The content type keeps its JSON default.
        static Fault ok(const QJsonValue& data)
        {
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                                   {QStringLiteral("data"), data}})
                             .toJson(QJsonDocument::Compact)};
        }
        static Fault error(int status, const QString& type, const QString& message)
        {
            return {status, error_body(type, message)};
        }

        // The order of the checks is part of the behaviour. The version comes first, then the
        // session exchange, which has no token yet, then the token, the form type and finally the
        // path.
        Fault answer(const Request& r, const QStringList& tokens, const QHash<QString, QJsonValue>& data,
                     const QByteArray& csv)
        {
            if (r.version != "3")
                return error(400, QStringLiteral("InputException"), QStringLiteral("X-Kite-Version 3 required"));
            if (r.path == QLatin1StringView("/session/token"))
                return session(r);
            // The expected header looks like "token kite-key-1:access-1". Once the prefix matches,
            // the rest must be a token now in the list, so a wrong key and a revoked token get the
            // same 403.
            const QByteArray prefix = QByteArray(QByteArray("token ") + api_key + ':');
            const bool token_ok = r.authorization.startsWith(prefix)
                && tokens.contains(QString::fromUtf8(r.authorization.mid(prefix.size())));
            if (!token_ok)
                return error(403, QStringLiteral("TokenException"),
                             QStringLiteral("Incorrect `api_key` or `access_token`."));
            // Applies to POST and PUT; a DELETE has no form to check.
            if ((r.method == "POST" || r.method == "PUT")
                && r.content_type != "application/x-www-form-urlencoded")
                return error(400, QStringLiteral("InputException"), QStringLiteral("form body required"));
            // Sent as bare CSV without the JSON envelope.
            if (r.path.startsWith(QLatin1StringView("/instruments")))
                return {200, csv, "text/csv"};
            if (r.path == QLatin1StringView("/quote")) {
                // Quotes set under "/quote" (a map by instrument key) answer only the keys they hold.
                QJsonObject quotes;
                // Tells "nothing was set" from "an empty map was set". The first quotes each
                // requested key at 100.5, the second returns no quotes at all.
                const bool set = data.contains(QStringLiteral("/quote"));
                const QJsonObject known = data.value(QStringLiteral("/quote")).toObject();
                const QUrlQuery q(r.query);
                // The key is repeated in the query, so i=A&i=B asks for two instruments.
                for (const QString& key : q.allQueryItemValues(QStringLiteral("i"), QUrl::FullyDecoded)) {
                    if (!set)
                        quotes.insert(key, QJsonObject{{QStringLiteral("last_price"), 100.5}});
                    else if (known.contains(key))
                        quotes.insert(key, known.value(key));
                }
                return ok(quotes);
            }
            // A placed order gets the same fixed id each time. To make placing fail, queue a
            // fault.
            if (r.path == QLatin1StringView("/orders/regular") && r.method == "POST")
                return ok(QJsonObject{{QStringLiteral("order_id"), QStringLiteral("151220000000000")}});
            // Changing and cancelling both land here and get back the id from the path:
            // "/orders/regular/77" splits into an empty part, orders, regular and 77, and section
            // 3 is the 77.
            if (r.path.startsWith(QLatin1StringView("/orders/regular/")))
                return ok(QJsonObject{{QStringLiteral("order_id"), r.path.section(u'/', 3)}});
            // Must stay ahead of the defaults below, or a test could not replace the profile,
            // positions or margins.
            if (data.contains(r.path))
                return ok(data.value(r.path));
            if (r.path == QLatin1StringView("/user/profile"))
                return ok(profile());
            // Positions and margins default to objects and other paths to an empty list, so a
            // client finds the kind of value it parses even when a test has set nothing.
            if (r.path == QLatin1StringView("/portfolio/positions"))
                return ok(QJsonObject{{QStringLiteral("day"), QJsonArray{}}, {QStringLiteral("net"), QJsonArray{}}});
            if (r.path == QLatin1StringView("/user/margins"))
                return ok(QJsonObject{});
            return ok(QJsonArray{});
        }

        Fault session(const Request& r)
        {
            // A login happens before any access token exists, so a client that still sends an old
            // Authorization header is refused.
            if (!r.authorization.isEmpty())
                return error(400, QStringLiteral("InputException"), QStringLiteral("no Authorization on login"));
            if (r.content_type != "application/x-www-form-urlencoded")
                return error(400, QStringLiteral("InputException"), QStringLiteral("form body required"));
            const QUrlQuery form(QString::fromUtf8(r.body));
            const QString key = form.queryItemValue(QStringLiteral("api_key"), QUrl::FullyDecoded);
            const QString token = form.queryItemValue(QStringLiteral("request_token"), QUrl::FullyDecoded);
            const QString checksum = form.queryItemValue(QStringLiteral("checksum"), QUrl::FullyDecoded);
            // The checksum is the SHA-256 of key, request token and secret joined in that order,
            // so the client proves it knows the secret without sending it. The hex is lower case
            // and compared exactly.
            const QString expected = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray(QByteArray(api_key) + request_token + api_secret), QCryptographicHash::Sha256)
                    .toHex());
            // The request token is not used up: the same one can be exchanged again, and each
            // exchange adds a new access token.
            if (key != QLatin1StringView(api_key) || token != QLatin1StringView(request_token))
                return error(403, QStringLiteral("TokenException"), QStringLiteral("Token is invalid or has expired."));
            if (checksum != expected)
                return error(403, QStringLiteral("TokenException"), QStringLiteral("Invalid checksum"));
            QString access;
            {
                // The token is in the list before the reply is sent, so the client can use it as
                // soon as it arrives. The copy lets the reply be built without the lock.
                QMutexLocker lock(&state_->mutex);
                state_->tokens << QStringLiteral("access-%1").arg(state_->tokens.size() + 1);
                access = state_->tokens.last();
            }
            return ok(QJsonObject{{QStringLiteral("access_token"), access},
                                  {QStringLiteral("public_token"), QStringLiteral("public-1")},
                                  {QStringLiteral("user_id"), QStringLiteral("AB1234")},
                                  {QStringLiteral("user_name"), QStringLiteral("Asha Rao")}});
        }

        std::shared_ptr<State> state_;
    };

    // Must stay above server_thread_, whose initialiser passes it on. Members are destroyed in
    // reverse order, so the server thread goes before this reference to the state.
    std::shared_ptr<State> state_;
    kestrova::testing::ServerThread<Server> server_thread_{state_};
};

} // namespace kestrova::testing

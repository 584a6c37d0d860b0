#pragma once

// Trading models: the broker client, tokens, orders, market data and analytics, the trading files. Link only
// the core.

#include "core/http/http_client.h"
#include "modules/trading/models/trading_config.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova::trading {

// One answer of the broker: the `data` of a success, or the error.
struct KiteReply {
    bool ok = false;
    QJsonValue data;      // the reply's `data`
    QByteArray raw;       // the body, for the CSV instrument list
    int status = 0;       // 0 when no reply arrived
    QString error_type;   // the broker's `error_type`, e.g. "TokenException"
    QString message;      // the broker's `message`, or the failure of the call
    bool broker_error = false; // the broker answered with an error of its own
    bool timed_out = false;    // no answer within the time-out
    bool cancelled = false;    // the user or the page withdrew the call
    bool not_sent = false;     // dropped unsent: the call before it got no answer

    // No answer came: the broker could not be reached, was silent, or the call never left.
    bool is_unanswered() const { return status == 0 && !cancelled; }

    // "<status> <error_type>: <message>" for a broker answer, the call's failure otherwise.
    QString error_text() const;
    // The broker refused the access token (403 TokenException, or its own wording).
    bool is_token_refusal() const;
};

using FormValues = QList<QPair<QString, QString>>;

// One broker request, as KiteConnect describes it; the broker queue sends it.
struct KiteCall {
    QByteArray method = "GET";
    QString path;
    FormValues query;
    FormValues form;
    bool authenticated = true;
    bool csv = false; // the answer is the CSV instrument list, kept in `raw`
};

// Kite Connect v3 over the core HTTP layer. Every call sends
// `X-Kite-Version: 3`; calls after the session exchange also send
// `Authorization: token <api_key>:<access_token>`. Bodies are form-encoded.
// It only describes the calls and reads their answers: the broker queue of
// the session sends them, one at a time, and never waits for one.
class KiteConnect {
public:
    KiteConnect(QString api_key, BrokerEndpoints endpoints);

    void set_access_token(const QString& access_token);
    QString login_url(const QString& redirect_params = {}) const;

    // The secret never leaves this machine: only the checksum is sent.
    KiteCall generate_session(const QString& request_token, const QString& api_secret) const;
    static QString checksum(const QString& api_key, const QString& request_token, const QString& api_secret);

    KiteCall profile() const;
    KiteCall margins() const;
    KiteCall positions() const;
    KiteCall holdings() const;
    KiteCall mf_holdings() const;
    KiteCall orders() const;
    KiteCall trades() const;
    KiteCall instruments(const std::optional<QString>& exchange = std::nullopt) const; // CSV in `raw`
    KiteCall quote(const QStringList& instruments) const;
    KiteCall place_order(const QString& variety, const FormValues& values) const;
    KiteCall modify_order(const QString& variety, const QString& order_id, const FormValues& values) const;
    KiteCall cancel_order(const QString& variety, const QString& order_id) const;

    // The HTTP request of a call, waiting at most `timeout_ms` for its answer.
    HttpRequest request(const KiteCall& call, int timeout_ms) const;
    // The broker's answer (or the failure of the call) read into a reply.
    static KiteReply reply_from(const HttpResponse& response, bool csv);

private:
    QString api_key_;
    QString access_token_;
    BrokerEndpoints endpoints_;
};

} // namespace kestrova::trading

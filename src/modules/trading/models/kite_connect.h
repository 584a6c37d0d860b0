#pragma once

// Trading models: the broker client, tokens, orders, market data and analytics, the trading files. Link only
// the core.

#include "modules/trading/models/trading_config.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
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

    // "<status> <error_type>: <message>" for a broker answer, the call's failure otherwise.
    QString error_text() const;
    // The broker refused the access token (403 TokenException, or its own wording).
    bool is_token_refusal() const;
};

using FormValues = QList<QPair<QString, QString>>;

// Says when a broker call made on the window's thread has waited long enough
// for the page to show it busy, and when that wait ends. Nested waits count
// as one.
class BrokerWait final : public QObject {
    Q_OBJECT
public:
    static BrokerWait& instance();
    bool is_waiting() const { return depth_ > 0; }

    // How long a call waits quietly (painting, holding clicks and keys back)
    // before the page is told.
    static constexpr int quiet_ms = 150;

    // Marks one wait as shown for its lifetime.
    class Shown {
    public:
        Shown();
        ~Shown();
        Q_DISABLE_COPY_MOVE(Shown)
    };

signals:
    void waiting_changed(bool waiting);

private:
    BrokerWait() = default;
    int depth_ = 0;
};

// Kite Connect v3 over the core HTTP layer. Every call sends
// `X-Kite-Version: 3`; calls after the session exchange also send
// `Authorization: token <api_key>:<access_token>`. Bodies are form-encoded.
// A call made on the window's thread goes out asynchronously and keeps the
// window's events turning until the broker answers or the time-out passes:
// the window paints, and after a short quiet moment (BrokerWait) it answers
// the user too. A call on a worker thread simply blocks that thread.
class KiteConnect {
public:
    KiteConnect(QString api_key, BrokerEndpoints endpoints);

    void set_access_token(const QString& access_token);
    // The longest wait for each call's answer; the user's "Connection Timeout:".
    void set_timeout_ms(int timeout_ms) { timeout_ms_ = timeout_ms; }
    int timeout_ms() const { return timeout_ms_; }
    QString login_url(const QString& redirect_params = {}) const;

    // The secret never leaves this machine: only the checksum is sent.
    KiteReply generate_session(const QString& request_token, const QString& api_secret);
    static QString checksum(const QString& api_key, const QString& request_token, const QString& api_secret);

    KiteReply profile();
    KiteReply margins();
    KiteReply positions();
    KiteReply holdings();
    KiteReply mf_holdings();
    KiteReply orders();
    KiteReply trades();
    KiteReply instruments(const std::optional<QString>& exchange = std::nullopt); // CSV in `raw`
    KiteReply quote(const QStringList& instruments);
    KiteReply place_order(const QString& variety, const FormValues& values);
    KiteReply modify_order(const QString& variety, const QString& order_id, const FormValues& values);
    KiteReply cancel_order(const QString& variety, const QString& order_id);

private:
    KiteReply call(const QByteArray& method, const QString& path, const FormValues& query,
                   const FormValues& form, bool authenticated, bool csv = false);

    QString api_key_;
    QString access_token_;
    BrokerEndpoints endpoints_;
    int timeout_ms_ = 30000;
};

} // namespace kestrova::trading

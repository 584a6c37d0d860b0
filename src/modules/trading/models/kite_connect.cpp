#include "modules/trading/models/kite_connect.h"

#include "core/http/http_client.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

QByteArray encode_pairs(const FormValues& values)
{
    QByteArray out;
    for (const auto& [key, value] : values) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

KiteReply reply_from(const HttpResponse& response, bool csv)
{
    KiteReply reply;
    reply.status = response.status;
    if (!response.has_reply()) {
        reply.message = response.error;
        return reply;
    }
    reply.raw = response.body;
    if (csv && response.is_success()) {
        reply.ok = true;
        return reply;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        // A gateway's HTML page or another body the broker does not send.
        reply.error_type = u"NetworkException"_s;
        reply.message = u"Unexpected reply from the broker (%1)"_s.arg(
            QString::fromLatin1(response.header("Content-Type")).section(u';', 0, 0).trimmed());
        return reply;
    }
    const QJsonObject body = doc.object();
    if (response.is_success() && body.value("status"_L1).toString() != "error"_L1) {
        reply.ok = true;
        reply.data = body.value("data"_L1);
        return reply;
    }
    reply.broker_error = true;
    reply.error_type = body.value("error_type"_L1).toString(u"GeneralException"_s);
    reply.message = body.value("message"_L1).toString();
    return reply;
}

// The window's thread never blocks on the broker: the call goes out
// asynchronously (its answer read on the network thread) while the events keep
// turning here. For the first moment clicks and keys are held back (they
// arrive afterwards), so nothing the user does can start a second order before
// the page shows it is busy; after that the page disables its broker controls
// and the window answers the user.
KiteReply answer_of(const HttpRequest& request, bool csv)
{
    if (!HttpClient::on_main_thread())
        return reply_from(HttpClient::send(request), csv);
    std::optional<KiteReply> answer;
    QEventLoop loop;
    const HttpCall call = HttpClient::start_prepared<KiteReply>(
        request, &loop, [csv](const HttpResponse& response) { return reply_from(response, csv); },
        [&](const HttpResponse&, KiteReply& reply) {
            answer = std::move(reply);
            loop.quit();
        });
    bool quiet_over = false;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
        quiet_over = true;
        loop.quit();
    });
    quiet.start(BrokerWait::quiet_ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answer && quiet_over) {
        const BrokerWait::Shown shown;
        loop.exec(QEventLoop::AllEvents);
    }
    if (answer)
        return std::move(*answer);
    // The loop ended without an answer: the application is quitting.
    call.cancel();
    return reply_from(HttpClient::cancelled_response(request.url), csv);
}

} // namespace

BrokerWait& BrokerWait::instance()
{
    static BrokerWait* wait = new BrokerWait;
    return *wait;
}

BrokerWait::Shown::Shown()
{
    BrokerWait& wait = instance();
    if (wait.depth_++ == 0)
        emit wait.waiting_changed(true);
}

BrokerWait::Shown::~Shown()
{
    BrokerWait& wait = instance();
    if (--wait.depth_ == 0)
        emit wait.waiting_changed(false);
}

QString KiteReply::error_text() const
{
    if (status == 0)
        return message;
    return u"%1 %2: %3"_s.arg(status).arg(error_type, message);
}

bool KiteReply::is_token_refusal() const
{
    if (ok)
        return false;
    return (status == 403 && error_type == "TokenException"_L1)
        || message.contains("Incorrect `api_key` or `access_token`"_L1);
}

KiteConnect::KiteConnect(QString api_key, BrokerEndpoints endpoints)
    : api_key_(std::move(api_key)), endpoints_(std::move(endpoints))
{
}

void KiteConnect::set_access_token(const QString& access_token)
{
    access_token_ = access_token;
}

QString KiteConnect::login_url(const QString& redirect_params) const
{
    QString base = endpoints_.login_url.toString(QUrl::StripTrailingSlash);
    QString url = base + u"/connect/login?v=3&api_key="_s + QString::fromLatin1(QUrl::toPercentEncoding(api_key_));
    if (!redirect_params.isEmpty())
        url += u"&redirect_params="_s + QString::fromLatin1(QUrl::toPercentEncoding(redirect_params));
    return url;
}

QString KiteConnect::checksum(const QString& api_key, const QString& request_token, const QString& api_secret)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((api_key + request_token + api_secret).toUtf8(), QCryptographicHash::Sha256).toHex());
}

KiteReply KiteConnect::call(const QByteArray& method, const QString& path, const FormValues& query,
                            const FormValues& form, bool authenticated, bool csv)
{
    HttpRequest request;
    request.method = method;
    QUrl url = endpoints_.api_root;
    url.setPath(endpoints_.api_root.path().chopped(endpoints_.api_root.path().endsWith(u'/') ? 1 : 0) + path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encode_pairs(query)), QUrl::StrictMode);
    request.url = url;
    request.headers.append(qMakePair(QByteArray("X-Kite-Version"), QByteArray("3")));
    if (authenticated)
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("token " + api_key_.toUtf8() + ':' + access_token_.toUtf8())));
    if (!form.isEmpty() || method == "POST" || method == "PUT") {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        request.body = encode_pairs(form);
    }
    request.timeout_ms = timeout_ms_;
    return answer_of(request, csv);
}

KiteReply KiteConnect::generate_session(const QString& request_token, const QString& api_secret)
{
    return call("POST", u"/session/token"_s, {},
                {{u"api_key"_s, api_key_},
                 {u"request_token"_s, request_token},
                 {u"checksum"_s, checksum(api_key_, request_token, api_secret)}},
                false);
}

KiteReply KiteConnect::profile() { return call("GET", u"/user/profile"_s, {}, {}, true); }
KiteReply KiteConnect::margins() { return call("GET", u"/user/margins"_s, {}, {}, true); }
KiteReply KiteConnect::positions() { return call("GET", u"/portfolio/positions"_s, {}, {}, true); }
KiteReply KiteConnect::holdings() { return call("GET", u"/portfolio/holdings"_s, {}, {}, true); }
KiteReply KiteConnect::mf_holdings() { return call("GET", u"/mf/holdings"_s, {}, {}, true); }
KiteReply KiteConnect::orders() { return call("GET", u"/orders"_s, {}, {}, true); }
KiteReply KiteConnect::trades() { return call("GET", u"/trades"_s, {}, {}, true); }

KiteReply KiteConnect::instruments(const std::optional<QString>& exchange)
{
    const QString path = exchange && !exchange->isEmpty()
        ? u"/instruments/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*exchange))
        : u"/instruments"_s;
    return call("GET", path, {}, {}, true, true);
}

KiteReply KiteConnect::quote(const QStringList& instruments)
{
    FormValues query;
    for (const QString& key : instruments)
        query.append({u"i"_s, key});
    return call("GET", u"/quote"_s, query, {}, true);
}

KiteReply KiteConnect::place_order(const QString& variety, const FormValues& values)
{
    return call("POST", u"/orders/"_s + QString::fromLatin1(QUrl::toPercentEncoding(variety)), {}, values, true);
}

KiteReply KiteConnect::modify_order(const QString& variety, const QString& order_id, const FormValues& values)
{
    return call("PUT",
                u"/orders/%1/%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(variety)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(order_id))),
                {}, values, true);
}

KiteReply KiteConnect::cancel_order(const QString& variety, const QString& order_id)
{
    return call("DELETE",
                u"/orders/%1/%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(variety)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(order_id))),
                {}, {}, true);
}

} // namespace kestrova::trading

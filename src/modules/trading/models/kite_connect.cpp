/*
 * Turns broker operations into call descriptions, those descriptions into HTTP requests, and HTTP
 * responses into replies. An operation such as place_order only fills a KiteCall; request() later
 * adds the root address, headers and encoded body, and reply_from() sorts what came back into
 * success, broker error or no usable answer. The access token is read when request() runs, not
 * when the call is described, so set_access_token has to come before request() for an
 * authenticated call. The csv flag must travel with the call to reply_from(), or a CSV body is
 * read as broken JSON.
 */
#include "modules/trading/models/kite_connect.h"

#include "core/http/http_client.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// Keeps the order of the pairs and any repeated key. Key and value are encoded separately, so a
// `&` or `=` inside a value cannot be read as a separator: "M&M" goes out as "M%26M". An empty
// list gives an empty body.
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

KiteCall make_call(const QByteArray& method, const QString& path, const FormValues& query, const FormValues& form,
                   bool authenticated, bool csv = false)
{
    return KiteCall{method, path, query, form, authenticated, csv};
}

} // namespace

KiteReply KiteConnect::reply_from(const HttpResponse& response, bool csv)
{
    KiteReply reply;
    reply.status = response.status;
    // Without a reply there is no body to read, so only the failure's text and flags are carried
    // over; `ok` and `broker_error` stay false.
    if (!response.has_reply()) {
        reply.message = response.error;
        reply.timed_out = response.timed_out;
        reply.cancelled = response.cancelled;
        return reply;
    }
    reply.raw = response.body;
    // A CSV body would fail the JSON parse below, so a success is handed on in `raw`. A failed CSV
    // call falls through, and its error is read as JSON like that of other calls.
    if (csv && response.is_success()) {
        reply.ok = true;
        return reply;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        // A gateway's HTML page or another body the broker does not send.
        reply.error_type = u"NetworkException"_s;
        // `broker_error` stays false here, which tells a gateway's page from an error the broker
        // worded itself. The type is cut at the first semicolon: "text/html; charset=utf-8" is
        // shown as "text/html".
        reply.message = u"Unexpected reply from the broker (%1)"_s.arg(
            QString::fromLatin1(response.header("Content-Type")).section(u';', 0, 0).trimmed());
        return reply;
    }
    const QJsonObject body = doc.object();
    // A successful HTTP status whose body says "error" is still a failure. A body without a
    // `status` field passes, because the lookup then gives an empty string.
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


QString KiteReply::error_text() const
{
    // With status 0 there is no broker error to name, so the prefix would read "0 :" before the
    // message. Below, type and message are filled in by one arg() call, so a "%3" inside the type
    // is not taken for a place marker.
    if (status == 0)
        return message;
    return u"%1 %2: %3"_s.arg(status).arg(error_type, message);
}

bool KiteReply::is_token_refusal() const
{
    if (ok)
        return false;
    // The wording counts under whatever status it arrives. A 403 of another error type is no token
    // refusal unless its message has that wording.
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
    // The parameters are encoded as one value, so their own separators stay inside it: "a=1&b=2"
    // travels as "a%3D1%26b%3D2".
    if (!redirect_params.isEmpty())
        url += u"&redirect_params="_s + QString::fromLatin1(QUrl::toPercentEncoding(redirect_params));
    return url;
}

QString KiteConnect::checksum(const QString& api_key, const QString& request_token, const QString& api_secret)
{
    // The three parts are joined in this order without a separator; another order gives another
    // hash. The result is 64 lower-case hex digits.
    return QString::fromLatin1(
        QCryptographicHash::hash((api_key + request_token + api_secret).toUtf8(), QCryptographicHash::Sha256).toHex());
}

HttpRequest KiteConnect::request(const KiteCall& call, int timeout_ms) const
{
    HttpRequest request;
    request.method = call.method;
    QUrl url = endpoints_.api_root;
    // Call paths start with a slash, so one trailing slash of the root is dropped: "/v3/" and
    // "/orders" give "/v3/orders".
    url.setPath(endpoints_.api_root.path().chopped(endpoints_.api_root.path().endsWith(u'/') ? 1 : 0) + call.path);
    if (!call.query.isEmpty())
        url.setQuery(QString::fromLatin1(encode_pairs(call.query)), QUrl::StrictMode);
    request.url = url;
    request.headers.append(qMakePair(QByteArray("X-Kite-Version"), QByteArray("3")));
    if (call.authenticated)
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("token " + api_key_.toUtf8() + ':' + access_token_.toUtf8())));
    // POST and PUT state the form type even when the form is empty; other methods do so only when
    // they carry form values.
    if (!call.form.isEmpty() || call.method == "POST" || call.method == "PUT") {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        request.body = encode_pairs(call.form);
    }
    request.timeout_ms = timeout_ms;
    return request;
}

KiteCall KiteConnect::generate_session(const QString& request_token, const QString& api_secret) const
{
    // Nothing here stores the answer: the token it brings has to be given to set_access_token
    // before authenticated requests are built.
    return make_call("POST", u"/session/token"_s, {},
                {{u"api_key"_s, api_key_},
                 {u"request_token"_s, request_token},
                 {u"checksum"_s, checksum(api_key_, request_token, api_secret)}},
                false);
}

KiteCall KiteConnect::profile() const { return make_call("GET", u"/user/profile"_s, {}, {}, true); }
KiteCall KiteConnect::margins() const { return make_call("GET", u"/user/margins"_s, {}, {}, true); }
KiteCall KiteConnect::positions() const { return make_call("GET", u"/portfolio/positions"_s, {}, {}, true); }
KiteCall KiteConnect::holdings() const { return make_call("GET", u"/portfolio/holdings"_s, {}, {}, true); }
KiteCall KiteConnect::mf_holdings() const { return make_call("GET", u"/mf/holdings"_s, {}, {}, true); }
KiteCall KiteConnect::orders() const { return make_call("GET", u"/orders"_s, {}, {}, true); }
KiteCall KiteConnect::trades() const { return make_call("GET", u"/trades"_s, {}, {}, true); }

KiteCall KiteConnect::instruments(const std::optional<QString>& exchange) const
{
    // No exchange and an empty exchange both ask for the list of all exchanges.
    const QString path = exchange && !exchange->isEmpty()
        ? u"/instruments/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*exchange))
        : u"/instruments"_s;
    return make_call("GET", path, {}, {}, true, true);
}

KiteCall KiteConnect::quote(const QStringList& instruments) const
{
    FormValues query;
    // Each instrument becomes a pair of its own under the same key, so two of them give
    // "i=NSE%3AINFY&i=NSE%3ATCS". An empty list leaves the request without a query.
    for (const QString& key : instruments)
        query.append({u"i"_s, key});
    return make_call("GET", u"/quote"_s, query, {}, true);
}

KiteCall KiteConnect::place_order(const QString& variety, const FormValues& values) const
{
    return make_call("POST", u"/orders/"_s + QString::fromLatin1(QUrl::toPercentEncoding(variety)), {}, values, true);
}

KiteCall KiteConnect::modify_order(const QString& variety, const QString& order_id, const FormValues& values) const
{
    // Both pieces go into one arg() call, because encoded text can hold "%20", which a second
    // chained arg() could take for a place marker. An empty `values` still makes a PUT, so the
    // caller has to check that there is something to change.
    return make_call("PUT",
                u"/orders/%1/%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(variety)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(order_id))),
                {}, values, true);
}

KiteCall KiteConnect::cancel_order(const QString& variety, const QString& order_id) const
{
    return make_call("DELETE",
                u"/orders/%1/%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(variety)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(order_id))),
                {}, {}, true);
}

} // namespace kestrova::trading

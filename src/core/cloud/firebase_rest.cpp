/*
 * Builds the HTTP requests for the identity, secure-token and database services, sends them
 * through HttpClient and turns each reply into a RestResult. A call takes one path: a static
 * request builder, HttpClient::send(), then to_result(), which sorts the reply into no answer,
 * refusal or parsed JSON. The builders and the error classifiers are static and use only their
 * arguments, so they work without a client object. The object itself holds just the endpoints,
 * which its const methods read and never change. Tokens are not kept here: callers pass them in
 * and take new ones from the result.
 */
#include "core/cloud/firebase_rest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QUrlQuery>

namespace kestrova {
namespace {

// The paths joined to a base start with a slash, so every trailing one goes first: "host//"
// becomes "host", and the joined address has a single slash.
QString without_trailing_slash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QUrl url_with_key(const QString& base, const QString& path, const QString& api_key)
{
    QUrl url(without_trailing_slash(base) + path);
    QUrlQuery query;
    // The key is encoded before it enters the query, because QUrlQuery leaves characters such as
    // "+" as they are and a server may read that as a space.
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(api_key)));
    url.setQuery(query);
    return url;
}

// Parses a JSON answer (also a bare value such as null or a number).
bool parse_json(const QByteArray& body, QJsonValue& value, QString& error)
{
    QJsonParseError parse_error;
    // The brackets turn a bare value into an array, which the parser takes as a document: null
    // becomes [null] and is read back as element 0. The size test then refuses an empty body ([]
    // has 0 elements) and a body such as 1,2 (2 elements).
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &parse_error);
    if (parse_error.error != QJsonParseError::NoError || document.array().size() != 1) {
        error = QStringLiteral("Invalid JSON response: ") + parse_error.errorString();
        return false;
    }
    value = document.array().at(0);
    return true;
}

// Every call of the client ends here. Status and body are copied before the outcome is known, so a
// failed result still carries them for service_error_code() and the log. A success status with
// unreadable JSON gives ok false but keeps its status, so worth_another_route() stays false for
// it.
RestResult to_result(const HttpResponse& response)
{
    RestResult result;
    result.status = response.status;
    result.body = response.body;
    result.timed_out = response.timed_out;
    if (!response.has_reply()) {
        result.error = response.error;
        return result;
    }
    if (!response.is_success()) {
        const QString message = FirebaseRestClient::service_error_message(response.body);
        result.error = QStringLiteral("HTTP %1: %2").arg(response.status).arg(
            message.isEmpty() ? QStringLiteral("Unknown error") : message);
        result.token_expired = FirebaseRestClient::is_expired_token_refusal(response);
        return result;
    }
    result.ok = parse_json(response.body, result.value, result.error);
    return result;
}

} // namespace

FirebaseRestClient::FirebaseRestClient(FirebaseEndpoints endpoints)
    : endpoints_(std::move(endpoints))
{
}

HttpRequest FirebaseRestClient::sign_in_request(const QString& identity_url, const QString& api_key,
                                                const QString& email, const QString& password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url_with_key(identity_url, QStringLiteral("/v1/accounts:signInWithPassword"), api_key);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                             {QStringLiteral("password"), password},
                                             {QStringLiteral("returnSecureToken"), true}})
                       .toJson(QJsonDocument::Compact);
    return request;
}

HttpRequest FirebaseRestClient::account_update_request(const QString& identity_url, const QString& api_key,
                                                       const QString& id_token, const QString& new_password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url_with_key(identity_url, QStringLiteral("/v1/accounts:update"), api_key);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("idToken"), id_token},
                                             {QStringLiteral("password"), new_password},
                                             {QStringLiteral("returnSecureToken"), true}})
                       .toJson(QJsonDocument::Compact);
    return request;
}

HttpRequest FirebaseRestClient::refresh_request(const QString& securetoken_url, const QString& api_key,
                                                const QString& refresh_token)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url_with_key(securetoken_url, QStringLiteral("/v1/token"), api_key);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // This body is form data, not JSON: an unencoded "+", "&" or "=" in the token would be read as
    // form syntax and change the value.
    request.body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refresh_token);
    return request;
}

HttpRequest FirebaseRestClient::database_request(const QByteArray& method, const QString& database_url,
                                                 const QString& path, const QString& id_token,
                                                 const QByteArray& body)
{
    // Each segment is encoded so that a name cannot step into another path or query.
    QStringList segments;
    // Empty parts are dropped, so "/users//a b/" gives users/a%20b.json. A path without segments
    // addresses the root, as "/.json".
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    HttpRequest request;
    request.method = method;
    request.url = QUrl(without_trailing_slash(database_url) + u'/' + segments.join(u'/') + QStringLiteral(".json"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("auth"), QString::fromLatin1(QUrl::toPercentEncoding(id_token)));
    request.url.setQuery(query);
    // The test is for a null body, not an empty one: the default argument is null and sends
    // neither body nor content type, as a GET needs.
    if (!body.isNull()) {
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
    }
    return request;
}

QString FirebaseRestClient::service_error_message(const QByteArray& body)
{
    // Both error shapes are read: {"error": {"message": "X"}} and {"error": "X"} give "X". A body
    // that is no JSON object falls through to an empty string, since each lookup on a missing
    // value yields an empty one.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString();
    return error.toString();
}

QString FirebaseRestClient::service_error_code(const QByteArray& body)
{
    const QString message = service_error_message(body).trimmed();
    qsizetype end = 0;
    // Stops at the first character outside capitals, digits and underscore: "TOKEN_EXPIRED : text"
    // gives "TOKEN_EXPIRED". Ordinary prose can leave a fragment ("Permission denied" gives "P"),
    // so compare the result with whole codes rather than test it for being empty.
    while (end < message.size() && (message.at(end).isUpper() || message.at(end).isDigit() || message.at(end) == u'_'))
        ++end;
    return message.left(end);
}

bool FirebaseRestClient::is_refused_refresh_token(const RestResult& result)
{
    static const QStringList refusals{QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("INVALID_REFRESH_TOKEN"),
                                      QStringLiteral("USER_DISABLED"), QStringLiteral("USER_NOT_FOUND")};
    // The status must be 4xx as well as the code listed: a lost connection (status 0) or a server
    // error (5xx) says nothing about the token, so it must not count as a refusal.
    return !result.ok && result.status >= 400 && result.status < 500
        && refusals.contains(service_error_code(result.body));
}

bool FirebaseRestClient::is_expired_token_refusal(const HttpResponse& response)
{
    return response.has_reply() && response.status == 401
        && service_error_message(response.body).contains(QStringLiteral("expired"), Qt::CaseInsensitive);
}

RestResult FirebaseRestClient::sign_in_with_password(const QString& email, const QString& password) const
{
    RestResult result = to_result(HttpClient::send(
        sign_in_request(endpoints_.identity_url, endpoints_.api_key, email, password)));
    // A success status alone is not a sign-in: callers take idToken from the value. An answer that
    // is no object fails here too, as toObject() then gives an empty one.
    if (result.ok && !result.value.toObject().contains(QStringLiteral("idToken"))) {
        result.ok = false;
        result.error = QStringLiteral("Sign-in answer without an ID token");
    }
    return result;
}

RestResult FirebaseRestClient::update_password(const QString& id_token, const QString& new_password) const
{
    return to_result(HttpClient::send(
        account_update_request(endpoints_.identity_url, endpoints_.api_key, id_token, new_password)));
}

RestResult FirebaseRestClient::change_password(const QString& email, const QString& current_password,
                                               const QString& new_password) const
{
    // The update uses the ID token of this new sign-in, not one the caller holds, because the
    // identity service wants a recent sign-in for a password change. A wrong current password
    // returns here with the sign-in's own error, and nothing has been changed.
    const RestResult signed_in = sign_in_with_password(email, current_password);
    if (!signed_in.ok)
        return signed_in;
    return update_password(signed_in.value.toObject().value(QStringLiteral("idToken")).toString(), new_password);
}

RestResult FirebaseRestClient::refresh_id_token(const QString& refresh_token) const
{
    RestResult result = to_result(HttpClient::send(
        refresh_request(endpoints_.securetoken_url, endpoints_.api_key, refresh_token)));
    if (!result.ok)
        return result;
    // The secure-token service answers in snake case, unlike sign-in.
    const QJsonObject answer = result.value.toObject();
    QJsonObject tokens;
    auto copy = [&](const QString& from, const QString& to) {
        // A field missing from the answer is left out rather than stored as null, so contains() on
        // the result still tells whether the service sent it.
        if (answer.contains(from))
            tokens.insert(to, answer.value(from));
    };
    copy(QStringLiteral("id_token"), QStringLiteral("idToken"));
    copy(QStringLiteral("refresh_token"), QStringLiteral("refreshToken"));
    copy(QStringLiteral("expires_in"), QStringLiteral("expiresIn"));
    copy(QStringLiteral("user_id"), QStringLiteral("userId"));
    result.value = tokens;
    return result;
}

RestResult FirebaseRestClient::get_value(const QString& path, const QString& id_token) const
{
    return to_result(HttpClient::send(database_request("GET", endpoints_.database_url, path, id_token)));
}

RestResult FirebaseRestClient::set_value(const QString& path, const QJsonValue& value, const QString& id_token) const
{
    // A QJsonDocument cannot hold a bare value, so it is written inside an array and the brackets
    // are cut off: 5 becomes "[5]", then "5". This relies on the compact form, which has no line
    // break after the closing bracket.
    return set_json(path, QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1), id_token);
}

RestResult FirebaseRestClient::set_json(const QString& path, const QByteArray& json, const QString& id_token) const
{
    // PUT replaces everything stored at the path, including children that the new value does not
    // have.
    return to_result(HttpClient::send(database_request("PUT", endpoints_.database_url, path, id_token, json)));
}

} // namespace kestrova

#pragma once

#include "core/http/http_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kestrova {

// The outcome of one call to a cloud service.
struct RestResult {
    bool ok = false;
    int status = 0;            // 0 when no reply arrived
    QJsonValue value;          // the answer's JSON (a record, or the database value)
    QString error;             // why it failed: the call's failure or the service's message
    QByteArray body;           // the answer as sent, for log lines
    bool token_expired = false; // the database refused an expired ID token
    bool timed_out = false;     // the service did not answer in time

    // Another route to the same service may still succeed after a server
    // error or a refused connection; after an answer or a time-out it only
    // repeats the outcome (and doubles the wait).
    bool worth_another_route() const { return !ok && !timed_out && (status == 0 || status >= 500); }
};

// The service addresses and key of the cloud project.
struct FirebaseEndpoints {
    QString identity_url;
    QString securetoken_url;
    QString database_url;
    QString api_key;
};

// Our own small client of the identity, secure-token and database REST
// services. Every call blocks (HttpClient) and may run on any thread. The
// request builders are shared with the session client's plain REST path.
class FirebaseRestClient {
public:
    explicit FirebaseRestClient(FirebaseEndpoints endpoints);

    const FirebaseEndpoints& endpoints() const { return endpoints_; }

    // value: the service's user record (localId, email, idToken, refreshToken, ...).
    RestResult sign_in_with_password(const QString& email, const QString& password) const;
    // The identity service's account update with a new password for the
    // account the ID token names. value: the answer (localId, email, and the
    // fresh idToken and refreshToken the change hands out).
    RestResult update_password(const QString& id_token, const QString& new_password) const;
    // Checks the current password by a password sign-in, then sets the new one.
    RestResult change_password(const QString& email, const QString& current_password,
                               const QString& new_password) const;
    // value: {idToken, refreshToken, expiresIn, userId}.
    RestResult refresh_id_token(const QString& refresh_token) const;
    // value: the JSON value at path (null when there is none).
    RestResult get_value(const QString& path, const QString& id_token) const;
    RestResult set_value(const QString& path, const QJsonValue& value, const QString& id_token) const;
    // The same with the value already written as JSON text (large tables are encoded straight to text).
    RestResult set_json(const QString& path, const QByteArray& json, const QString& id_token) const;

    static HttpRequest sign_in_request(const QString& identity_url, const QString& api_key,
                                       const QString& email, const QString& password);
    static HttpRequest account_update_request(const QString& identity_url, const QString& api_key,
                                              const QString& id_token, const QString& new_password);
    static HttpRequest refresh_request(const QString& securetoken_url, const QString& api_key,
                                       const QString& refresh_token);
    // The database takes an ID token as the auth query parameter, not as a header.
    static HttpRequest database_request(const QByteArray& method, const QString& database_url,
                                        const QString& path, const QString& id_token,
                                        const QByteArray& body = {});

    // The `message` of an answer's error object, or its error text; empty when none.
    static QString service_error_message(const QByteArray& body);
    // The code that leads the message ("TOKEN_EXPIRED" of "TOKEN_EXPIRED : ..."); empty when none.
    static QString service_error_code(const QByteArray& body);
    // The secure-token service answered that the refresh token itself is no
    // longer good (expired or revoked, its user disabled or deleted).
    static bool is_refused_refresh_token(const RestResult& result);
    static bool is_expired_token_refusal(const HttpResponse& response);

private:
    FirebaseEndpoints endpoints_;
};

} // namespace kestrova

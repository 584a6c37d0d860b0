#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>

namespace kestrova::testing {

// A stand-in for the cloud services on 127.0.0.1, for tests:
//  - the identity service's password sign-in and account update (a new
//    password) under identity_url(),
//  - the secure-token service's refresh under securetoken_url(),
//  - the realtime database's REST reads and writes under database_url().
// It answers on a thread of its own, so blocking clients on any thread
// (the GUI thread included) reach it. The database takes an ID token only
// as the `auth` query parameter and lets a user reach users/{uid}/... only;
// it answers 401 {"error":"Permission denied"} otherwise and
// {"error":"Auth token is expired"} for a token marked expired. A read with
// shallow=true gives the keys of the level (true for a subtree), as the
// service does. A PATCH writes each named child path of its object (null
// removes one) in one step.
class FirebaseStandIn {
public:
    struct Request {
        QString method;
        QString path;    // e.g. /db/users/u1/data/expenses/expenses.json
        QString query;   // without the auth parameter
        QByteArray body;
        quint16 client_port = 0;   // tells the client's connections apart
    };

    FirebaseStandIn();   // listens on a free port; check is_running()
    ~FirebaseStandIn();
    FirebaseStandIn(const FirebaseStandIn&) = delete;
    FirebaseStandIn& operator=(const FirebaseStandIn&) = delete;

    bool is_running() const;
    quint16 port() const;
    QString base_url() const;          // http://127.0.0.1:PORT
    QString identity_url() const;      // .../identitytoolkit.googleapis.com
    QString securetoken_url() const;   // .../securetoken.googleapis.com
    QString database_url() const;      // .../db
    QString api_key() const;           // the only key the services take

    // The web configuration of the session client (both key forms, service addresses included).
    QJsonObject web_config() const;

    // Accounts; returns the new user's localId.
    QString add_user(const QString& email, const QString& password, const QString& display_name = {});
    // The account's password now (an account update may have changed it).
    QString password_of(const QString& email) const;
    // A fresh ID token and refresh token for a user, as a sign-in would give.
    QString issue_id_token(const QString& local_id);
    QString issue_refresh_token(const QString& local_id);
    void expire_id_token(const QString& id_token);
    void expire_all_id_tokens();
    void revoke_refresh_token(const QString& refresh_token);
    // The secure-token service refuses this refresh token with 400 and the
    // given error code (TOKEN_EXPIRED, USER_DISABLED, USER_NOT_FOUND, ...).
    void refuse_refresh_token(const QString& refresh_token, const QString& error_code);
    bool is_valid_id_token(const QString& id_token) const;

    // The database tree; paths without leading slash or .json, e.g. users/u1/data.
    void set_value(const QString& path, const QJsonValue& value);
    QJsonValue value(const QString& path) const;

    // Faults: the next `count` requests answer `status` with a plain error body,
    // or are answered only after `delay_ms` (a test that waits for a request
    // in flight holds it instead: hold_next_requests).
    // Only requests of `method` (e.g. "PUT") count when it is given.
    void fail_next_requests(int count, int status = 500, const QString& method = {});
    // An outage of the database: while on, every database request answers
    // 503 (the identity services keep answering).
    void set_database_down(bool down);
    void delay_next_requests(int count, int delay_ms);
    // The next `count` requests answer `status` with exactly this body.
    void answer_next_requests(int count, int status, const QByteArray& body);
    // The next `count` requests (of that method, e.g. "PUT", when given) are
    // logged and then held unanswered until release_held_requests() (or the
    // stand-in's end); wait_until_held waits until that many are being held,
    // false after timeout_ms.
    void hold_next_requests(int count, const QString& method = {});
    bool wait_until_held(int count, int timeout_ms = 10000) const;
    void release_held_requests();
    // Lets the held request that arrived first go on (the next call the next one).
    void release_oldest_held_request();
    // The database answers a read with header X-Firebase-ETag: true with an
    // ETag, and refuses a PUT whose if-match differs from the value's ETag
    // now with 412, the current value and its ETag, as the service does.
    // Off by default, as firebase-server has it.
    void set_etags(bool on);
    // A second address of the same database, answered on a thread of its
    // own: an installation given it is answered while the first address
    // holds a request, so two installations' reads and writes can be put
    // in any order (hold_next_requests, release_oldest_held_request).
    QString second_database_url();
    // How many requests of a method ("GET", "PATCH", "PUT") arrived.
    int method_count(const QString& method) const;
    // Distinct client connections seen so far.
    int connection_count() const;

    QList<Request> requests() const;
    // Requests whose path starts with prefix (e.g. "/db/", "/securetoken").
    int request_count(const QString& path_prefix) const;
    void clear_requests();

private:
    struct State;
    class Server;
    std::shared_ptr<State> state_;
    struct Runner;
    std::unique_ptr<Runner> runner_;
};

} // namespace kestrova::testing

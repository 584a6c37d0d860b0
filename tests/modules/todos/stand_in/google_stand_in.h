#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace kestrova::testing {

// Google's OAuth endpoints and the Tasks API v1 on 127.0.0.1, for tests:
//  - GET  /o/oauth2/auth redirects to the request's redirect_uri with code and state,
//  - POST /token exchanges a code (checking the PKCE verifier) or a refresh token,
//  - /tasks/v1/users/@me/lists and /tasks/v1/lists/{list}/tasks[/{task}]
//    (GET paged by nextPageToken, POST, PATCH, DELETE), Bearer tokens only.
// It answers on a thread of its own.
class GoogleStandIn {
public:
    struct Request {
        QString method;
        QString path;
        QString query;
        QByteArray body;
        QByteArray authorization;
    };
    enum class StateReply { Echo, Wrong, Missing };

    GoogleStandIn();
    ~GoogleStandIn();
    GoogleStandIn(const GoogleStandIn&) = delete;
    GoogleStandIn& operator=(const GoogleStandIn&) = delete;

    QString base_url() const;   // http://127.0.0.1:PORT
    QString tasks_base() const; // .../tasks/v1/
    // A client-secrets file for an installed application pointing here.
    QByteArray client_settings_json() const;

    void set_state_reply(StateReply reply);
    void set_page_size(int size);

    // Accounts: a refresh token and access token that the endpoints take.
    QString issue_refresh_token();
    QString issue_access_token();
    void revoke_refresh_token(const QString& token);
    void expire_access_tokens();
    QString last_code_challenge() const;
    QString last_auth_state() const;

    // Lists and tasks; the first list is @default.
    QString add_list(const QString& title);
    QString add_task(const QString& list_id, QJsonObject task); // sets id and updated when absent
    QJsonObject task(const QString& list_id, const QString& task_id) const;
    QJsonArray tasks(const QString& list_id) const;
    void set_task(const QString& list_id, const QJsonObject& task);

    // Faults for the next `count` requests to the Tasks API or the token endpoint.
    void fail_next(int count, int status, int retry_after_s = -1, const QByteArray& body = {});
    void delay_next(int count, int delay_ms);

    QList<Request> requests() const;
    int count(const QString& method, const QString& path_prefix) const;
    void clear_requests();

private:
    struct State;
    class Server;
    struct Runner;
    std::shared_ptr<State> state_;
    std::unique_ptr<Runner> runner_;
};

} // namespace kestrova::testing

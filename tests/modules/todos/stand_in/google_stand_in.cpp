/*
 * Plays the part of Google's sign-in, token and Tasks endpoints on a local HTTP server, so the
 * client can be tested over real requests. A request passes from `Server::handleRequest` to
 * `State::answer`, which logs it, applies a queued fault if there is one and picks the endpoint.
 * `Server` and the public methods share one `State`, guarded by its mutex: the tests change tasks,
 * tokens and faults while the server is answering. The lock is taken in `answer` and in the public
 * methods; the other `State` helpers expect it to be held already.
 */
#include "google_stand_in.h"

#include "support/server_thread.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>

namespace kestrova::testing {
namespace {

struct Reply {
    // Not explicit on purpose: the handlers return braced values such as `{204, {}}`, which this
    // turns into a full reply.
    Reply(int code = 200, QByteArray bytes = {}, QList<QPair<QByteArray, QByteArray>> extra = {})
        : status(code), body(std::move(bytes)), headers(std::move(extra)) {}
    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// One planned disturbance for one request. Status 0 means the request is answered normally after
// the delay, and a negative `retry_after_s` means no Retry-After header. The field order matters,
// as `fail_next` and `delay_next` fill it by position.
struct Fault {
    int status = 0;
    int retry_after_s = -1;
    QByteArray body;
    int delay_ms = 0;
};

QString fresh(const QString& prefix)
{
    // Id128 gives 32 hex digits without dashes, of which 12 are kept, so a task id looks like
    // "task-" and 12 digits. The prefix tells the kinds of id apart in a failing test.
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The Tasks endpoints nest the code and message in an object under "error". The token endpoint
// does not use this helper, because OAuth errors are a plain string under that key.
Reply error(int status, const QString& message)
{
    return {status, json({{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                  {QStringLiteral("message"), message}}}})};
}

QString now_text()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

struct GoogleStandIn::State {
    mutable QMutex mutex;
    StateReply state_reply = StateReply::Echo;
    int page_size = 100;
    QSet<QString> refresh_tokens;
    QSet<QString> access_tokens;
    QMap<QString, QString> codes; // code -> PKCE challenge
    QString last_challenge;
    QString last_state;
    // Keeps the order in which lists were added. The maps sort by id, and ids are random, so they
    // could not tell which list came first.
    QStringList list_order;
    QMap<QString, QString> list_titles;
    QMap<QString, QList<QJsonObject>> lists;
    // Used from the front, one entry per request, so delays and failures can be lined up in a
    // fixed order.
    QList<Fault> faults;
    QList<Request> requests;

    // "@default" stands for the first list added; other ids pass through unchanged. Without lists
    // the name itself is returned, and the lookup then finds nothing.
    QString resolve(const QString& list) const { return list == u"@default" && !list_order.isEmpty() ? list_order.first() : list; }

    // Grants access at once, with no consent page, by redirecting to the client's own address with
    // a new code. The challenge is stored under that code so that `token` can check the verifier
    // later.
    Reply authorize(const QUrlQuery& query)
    {
        const QString code = fresh(QStringLiteral("code-"));
        codes.insert(code, query.queryItemValue(QStringLiteral("code_challenge")));
        last_challenge = query.queryItemValue(QStringLiteral("code_challenge"));
        // Full decoding is needed because `QUrlQuery` otherwise leaves some characters
        // percent-encoded, and the client compares the echoed state with what it sent.
        last_state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QUrl target(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery back;
        back.addQueryItem(QStringLiteral("code"), code);
        // With a setting other than Echo or Wrong the state is left out, so a client can be tested
        // against a missing value as well as a false one.
        if (state_reply == StateReply::Echo)
            back.addQueryItem(QStringLiteral("state"), last_state);
        else if (state_reply == StateReply::Wrong)
            back.addQueryItem(QStringLiteral("state"), QStringLiteral("not-the-state"));
        target.setQuery(back);
        return {302, {}, {{"Location", target.toEncoded()}}};
    }

    Reply token(const QByteArray& body)
    {
        const QUrlQuery form(QString::fromUtf8(body));
        const QString grant = form.queryItemValue(QStringLiteral("grant_type"));
        if (grant == u"authorization_code") {
            const QString code = form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
            // The PKCE S256 rule: the SHA-256 of the verifier in URL-safe Base64 without padding,
            // 43 characters for the 32 bytes. Ordinary Base64 would fail on "+", "/" and the
            // trailing "=".
            const QString challenge = QString::fromLatin1(
                QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            // The order counts. `take` removes the code while reading its challenge, so a code
            // works once and is spent even if the verifier does not match. An unknown code or an
            // empty verifier is turned down before that.
            if (!codes.contains(code) || verifier.isEmpty() || codes.take(code) != challenge)
                return {400, json({{QStringLiteral("error"), QStringLiteral("invalid_grant")}})};
            const QString refresh = fresh(QStringLiteral("refresh-"));
            refresh_tokens.insert(refresh);
            const QString access = fresh(QStringLiteral("access-"));
            access_tokens.insert(access);
            return {200, json({{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), 3599},
                               {QStringLiteral("refresh_token"), refresh},
                               {QStringLiteral("token_type"), QStringLiteral("Bearer")}})};
        }
        if (grant == u"refresh_token") {
            if (!refresh_tokens.contains(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded)))
                return {400, json({{QStringLiteral("error"), QStringLiteral("invalid_grant")}})};
            const QString access = fresh(QStringLiteral("access-"));
            access_tokens.insert(access);
            // Carries no refresh token, unlike the reply to a sign-in, so the client has to keep
            // the one it already has.
            return {200, json({{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), 3599},
                               {QStringLiteral("token_type"), QStringLiteral("Bearer")}})};
        }
        return {400, json({{QStringLiteral("error"), QStringLiteral("unsupported_grant_type")}})};
    }

    // The pointer leads into the map, so it is good only while the lock is held and no list is
    // added. It is null for an unknown list.
    QList<QJsonObject>* list_at(const QString& id)
    {
        auto found = lists.find(resolve(id));
        return found == lists.end() ? nullptr : &found.value();
    }

    // Takes the path already split behind the "/tasks/v1/" prefix: three parts name a collection,
    // four a single task. The caller has checked the access token by then.
    Reply tasks_api(const QString& method, const QStringList& parts, const QUrlQuery& query, const QByteArray& body)
    {
        // The middle part is not looked at, so the listing works for whatever user name the path
        // gives.
        if (parts.size() == 3 && parts[0] == u"users" && method == u"GET") {
            QJsonArray items;
            for (const QString& id : list_order)
                items.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), list_titles.value(id)}});
            return {200, json({{QStringLiteral("items"), items}})};
        }
        if (parts.size() < 3 || parts[0] != u"lists" || parts[2] != u"tasks")
            return error(404, QStringLiteral("Not Found"));
        QList<QJsonObject>* list = list_at(parts[1]);
        if (!list)
            return error(404, QStringLiteral("Task list not found"));
        if (parts.size() == 3 && method == u"GET") {
            // The page token is simply the index of the next task. A missing token converts to 0,
            // the first page.
            const int start = query.queryItemValue(QStringLiteral("pageToken")).toInt();
            QJsonArray items;
            // With 250 tasks and a page size of 100, the pages hold tasks 0 to 99, 100 to 199 and
            // 200 to 249. The first two carry the tokens "100" and "200"; the last has none, which
            // ends the listing.
            for (int i = start; i < list->size() && i < start + page_size; ++i)
                items.append(list->at(i));
            QJsonObject page{{QStringLiteral("items"), items}};
            if (start + page_size < list->size())
                page.insert(QStringLiteral("nextPageToken"), QString::number(start + page_size));
            return {200, json(page)};
        }
        if (parts.size() == 3 && method == u"POST") {
            QJsonObject task = QJsonDocument::fromJson(body).object();
            // Set after parsing the body, so an id or time sent by the client is replaced by the
            // server's own.
            task.insert(QStringLiteral("id"), fresh(QStringLiteral("task-")));
            task.insert(QStringLiteral("updated"), now_text());
            list->append(task);
            return {200, json(task)};
        }
        if (parts.size() != 4)
            return error(404, QStringLiteral("Not Found"));
        for (int i = 0; i < list->size(); ++i) {
            if ((*list)[i].value(u"id").toString() != parts[3])
                continue;
            if (method == u"GET")
                return {200, json((*list)[i])};
            if (method == u"DELETE") {
                // Removing shifts the later tasks, which does no harm because the loop is left
                // right away.
                list->removeAt(i);
                return {204, {}};
            }
            if (method == u"PATCH") {
                const QJsonObject changes = QJsonDocument::fromJson(body).object();
                for (auto it = changes.begin(); it != changes.end(); ++it) {
                    // A null in the patch deletes the key instead of storing a null, and keys that
                    // are not mentioned keep their value. This is how a client clears a note or
                    // due date.
                    if (it->isNull())
                        (*list)[i].remove(it.key());
                    else
                        (*list)[i].insert(it.key(), *it);
                }
                (*list)[i].insert(QStringLiteral("updated"), now_text());
                return {200, json((*list)[i])};
            }
        }
        // Reached for an unknown id, but also when the id exists and the method is not GET, DELETE
        // or PATCH.
        return error(404, QStringLiteral("Task not found"));
    }

    // Works out the whole reply under the lock and hands the delay back through `delay` instead of
    // sleeping here, because a sleep under the lock would block the test's own calls too.
    Reply answer(const QHttpServerRequest& request, int& delay)
    {
        QMutexLocker lock(&mutex);
        const QString path = request.url().path();
        const QUrlQuery query(request.url());
        static const QMap<QHttpServerRequest::Method, QString> names{
            {QHttpServerRequest::Method::Get, QStringLiteral("GET")}, {QHttpServerRequest::Method::Post, QStringLiteral("POST")},
            {QHttpServerRequest::Method::Patch, QStringLiteral("PATCH")}, {QHttpServerRequest::Method::Delete, QStringLiteral("DELETE")},
            {QHttpServerRequest::Method::Put, QStringLiteral("PUT")}};
        const QString method = names.value(request.method(), QStringLiteral("OTHER"));
        // Logged before faults and token checks, so failed attempts count as requests too and
        // retries can be counted.
        requests.append({method, path, request.url().query(), request.body(), request.value("Authorization")});
        // Placed ahead of the faults, so the sign-in page does not use one up. Token requests come
        // after and do.
        if (path == u"/o/oauth2/auth")
            return authorize(query);
        if (!faults.isEmpty()) {
            const Fault fault = faults.takeFirst();
            delay = fault.delay_ms;
            // With status 0 only the delay is set, and the request goes on to its normal answer.
            if (fault.status) {
                Reply reply = fault.body.isEmpty() ? error(fault.status, QStringLiteral("Injected")) : Reply{fault.status, fault.body};
                if (fault.retry_after_s >= 0)
                    reply.headers.append({"Retry-After", QByteArray::number(fault.retry_after_s)});
                return reply;
            }
        }
        if (path == u"/token" && method == u"POST")
            return token(request.body());
        if (!path.startsWith(u"/tasks/v1/"))
            return error(404, QStringLiteral("Not Found"));
        const QByteArray auth = request.value("Authorization");
        // 7 is the length of "Bearer ", so `mid` leaves the bare token. Without the header the
        // value is empty and fails the first test.
        if (!auth.startsWith("Bearer ") || !access_tokens.contains(QString::fromUtf8(auth.mid(7))))
            return error(401, QStringLiteral("Request had invalid authentication credentials."));
        // 10 is the length of "/tasks/v1/". From "/tasks/v1/lists/@default/tasks" the parts
        // "lists", "@default" and "tasks" remain.
        return tasks_api(method, path.mid(10).split(u'/', Qt::SkipEmptyParts), query, request.body());
    }
};

class GoogleStandIn::Server final : public QAbstractHttpServer {
public:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        int delay = 0;
        const Reply reply = state_->answer(request, delay);
        // The change is already made when this sleep starts, so a delayed create shows up in
        // `tasks` before the client hears of it. The lock is free again, but other requests to
        // this server wait as well.
        if (delay > 0)
            QThread::msleep(ulong(delay));
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Type", "application/json");
        // The reply is written piece by piece, so the length has to be given by hand; on a
        // connection that stays open the client could not otherwise tell where the body ends.
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto& [name, value] : reply.headers)
            responder.writeHeader(name, value);
        responder.writeBody(reply.body);
        // Says the request was dealt with, unknown paths included, since `answer` has its own 404
        // for those.
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    std::shared_ptr<State> state_;
};

// Keeps the server and its thread wrapper out of the header, which then needs only a forward
// declaration.
struct GoogleStandIn::Runner {
    explicit Runner(std::shared_ptr<State> state) : server(std::move(state)) {}
    ServerThread<Server> server;
};

// Members are initialised in the order the class declares them, so `state_` has to be declared
// before `runner_`, which receives a copy of the pointer.
GoogleStandIn::GoogleStandIn()
    : state_(std::make_shared<State>())
    , runner_(std::make_unique<Runner>(state_))
{
    // The first list becomes the target of "@default", so tests can use that name without setting
    // up a list.
    add_list(QStringLiteral("My Tasks"));
}

// Defined here because destroying the `unique_ptr` needs the complete `Runner`, which exists only
// in this file.
GoogleStandIn::~GoogleStandIn() = default;

QString GoogleStandIn::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(runner_->server.port()); }
QString GoogleStandIn::tasks_base() const { return base_url() + QStringLiteral("/tasks/v1/"); }

// Imitates the settings file of a desktop client. Both endpoint addresses point back at this
// server, so a client that reads them signs in here and not at Google.
QByteArray GoogleStandIn::client_settings_json() const
{
    const QJsonObject installed{{QStringLiteral("client_id"), QStringLiteral("test-client.apps.example")},
                                {QStringLiteral("project_id"), QStringLiteral("test-project")},
                                {QStringLiteral("auth_uri"), QString(base_url() + QStringLiteral("/o/oauth2/auth"))},
                                {QStringLiteral("token_uri"), QString(base_url() + QStringLiteral("/token"))},
                                {QStringLiteral("client_secret"), QStringLiteral("test-secret")},
                                {QStringLiteral("redirect_uris"), QJsonArray{QStringLiteral("http://localhost")}}};
    return json({{QStringLiteral("installed"), installed}});
}

void GoogleStandIn::set_state_reply(StateReply reply) { QMutexLocker lock(&state_->mutex); state_->state_reply = reply; }
void GoogleStandIn::set_page_size(int size) { QMutexLocker lock(&state_->mutex); state_->page_size = size; }

QString GoogleStandIn::issue_refresh_token()
{
    QMutexLocker lock(&state_->mutex);
    const QString token = fresh(QStringLiteral("refresh-"));
    state_->refresh_tokens.insert(token);
    return token;
}

QString GoogleStandIn::issue_access_token()
{
    QMutexLocker lock(&state_->mutex);
    const QString token = fresh(QStringLiteral("access-"));
    state_->access_tokens.insert(token);
    return token;
}

// Blocks further refreshes only; access tokens handed out earlier keep working.
void GoogleStandIn::revoke_refresh_token(const QString& token) { QMutexLocker lock(&state_->mutex); state_->refresh_tokens.remove(token); }
// Leaves the refresh tokens alone, so the next Tasks call gets a 401 and the client can recover by
// refreshing.
void GoogleStandIn::expire_access_tokens() { QMutexLocker lock(&state_->mutex); state_->access_tokens.clear(); }
QString GoogleStandIn::last_code_challenge() const { QMutexLocker lock(&state_->mutex); return state_->last_challenge; }
QString GoogleStandIn::last_auth_state() const { QMutexLocker lock(&state_->mutex); return state_->last_state; }

QString GoogleStandIn::add_list(const QString& title)
{
    QMutexLocker lock(&state_->mutex);
    const QString id = fresh(QStringLiteral("list-"));
    state_->list_order.append(id);
    state_->list_titles.insert(id, title);
    state_->lists.insert(id, {});
    return id;
}

QString GoogleStandIn::add_task(const QString& list_id, QJsonObject task)
{
    QMutexLocker lock(&state_->mutex);
    // An id or `updated` time given by the test is kept, unlike in a POST, so a task can be made
    // to look years old.
    if (!task.contains(u"id"))
        task.insert(QStringLiteral("id"), fresh(QStringLiteral("task-")));
    if (!task.contains(u"updated"))
        task.insert(QStringLiteral("updated"), now_text());
    if (auto* list = state_->list_at(list_id))
        list->append(task);
    return task.value(u"id").toString();
}

// Returns a copy, so changing it has no effect until it goes back through `set_task`. An unknown
// list or task gives an empty object.
QJsonObject GoogleStandIn::task(const QString& list_id, const QString& task_id) const
{
    QMutexLocker lock(&state_->mutex);
    for (const QJsonObject& task : state_->lists.value(state_->resolve(list_id)))
        if (task.value(u"id").toString() == task_id)
            return task;
    return {};
}

QJsonArray GoogleStandIn::tasks(const QString& list_id) const
{
    QMutexLocker lock(&state_->mutex);
    QJsonArray all;
    for (const QJsonObject& task : state_->lists.value(state_->resolve(list_id)))
        all.append(task);
    return all;
}

// Replaces the whole task with the same id and, unlike a PATCH, does not renew `updated`. That
// lets a test choose which side looks newer. If no id matches, nothing changes.
void GoogleStandIn::set_task(const QString& list_id, const QJsonObject& task)
{
    QMutexLocker lock(&state_->mutex);
    if (auto* list = state_->list_at(list_id))
        for (QJsonObject& existing : *list)
            if (existing.value(u"id") == task.value(u"id"))
                existing = task;
}

// Adds `count` entries behind those already waiting, so calls can be combined: a delay followed by
// two failures hits three requests in that order.
void GoogleStandIn::fail_next(int count, int status, int retry_after_s, const QByteArray& body)
{
    QMutexLocker lock(&state_->mutex);
    for (int i = 0; i < count; ++i)
        state_->faults.append({status, retry_after_s, body, 0});
}

void GoogleStandIn::delay_next(int count, int delay_ms)
{
    QMutexLocker lock(&state_->mutex);
    for (int i = 0; i < count; ++i)
        state_->faults.append({0, -1, {}, delay_ms});
}

// Returns a copy, so the caller can loop over it without the lock while new requests arrive.
QList<GoogleStandIn::Request> GoogleStandIn::requests() const { QMutexLocker lock(&state_->mutex); return state_->requests; }

int GoogleStandIn::count(const QString& method, const QString& path_prefix) const
{
    QMutexLocker lock(&state_->mutex);
    int n = 0;
    // An empty method matches all methods. The comparison adds 1 or 0 for each logged request.
    for (const Request& request : state_->requests)
        n += (method.isEmpty() || request.method == method) && request.path.startsWith(path_prefix);
    return n;
}

// Empties the log only; waiting faults, tokens and tasks stay.
void GoogleStandIn::clear_requests() { QMutexLocker lock(&state_->mutex); state_->requests.clear(); }

} // namespace kestrova::testing

/*
 * Runs a small HTTP server inside the test process that imitates password sign-in, token refresh
 * and a JSON tree database. A request goes from the server's handler into the shared state's
 * answer step, which records it, applies the faults a test has set up and then routes it by path.
 * Test code calls the public methods from its own thread; they read or change that same state
 * under one mutex. Tokens tie the parts together: signing in or refreshing issues them, and the
 * database looks them up to decide which user's branch may be reached.
 */
#include "support/firebase_stand_in.h"

#include "support/server_thread.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHostAddress>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QUrlQuery>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QUuid>
#include <QWaitCondition>

#include <map>
#include <set>
#include <vector>

namespace kestrova::testing {
namespace {

using Status = QHttpServerResponder::StatusCode;

// The local_id ties an account to its tokens and to its users/{local_id} branch; the e-mail is
// only the key for signing in.
struct Account {
    QString local_id;
    QString email;
    QString password;
    QString display_name;
};

// An expired token keeps its entry, so the database can tell it from an unknown one and answer
// with a different message.
struct IdToken {
    QString local_id;
    bool expired = false;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray etag = {}; // sent as the ETag header when not empty
};

QByteArray etag_of(const QJsonValue& value);

// Id128 gives 32 hex digits without braces or hyphens, so the prefix "id." makes a 35-character
// token that needs no escaping in a URL.
QString random_text(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray json_bytes(const QJsonValue& value)
{
    // QJsonDocument holds only an object or an array, so the value is wrapped and the brackets are
    // cut off again: 5 becomes "[5]" and then "5", and null becomes "null".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// The status is 400 for every refusal; callers tell the cases apart by the message, which appears
// both in the error object and in its errors list.
Reply service_error(const QString& message)
{
    const QJsonObject inner{{QStringLiteral("message"), message}, {QStringLiteral("reason"), QStringLiteral("invalid")},
                            {QStringLiteral("domain"), QStringLiteral("global")}};
    const QJsonObject error{{QStringLiteral("code"), 400}, {QStringLiteral("message"), message},
                            {QStringLiteral("errors"), QJsonArray{inner}}};
    return {400, json_bytes(QJsonObject{{QStringLiteral("error"), error}})};
}

// The error is a flat string here, not the nested object that service_error builds.
Reply database_error(int status, const QString& message)
{
    return {status, json_bytes(QJsonObject{{QStringLiteral("error"), message}})};
}

// Empty parts are dropped, so "/users//u1/" gives users and u1, and an empty path gives no keys,
// which means the root.
QStringList segments(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Walks down one key at a time. A missing key, or a step into something that is not an object (an
// array included), gives Null, so callers need not handle Undefined.
QJsonValue value_at(const QJsonValue& root, const QStringList& keys)
{
    QJsonValue node = root;
    for (const QString& key : keys) {
        if (!node.isObject())
            return QJsonValue::Null;
        node = node.toObject().value(key);
    }
    return node.isUndefined() ? QJsonValue(QJsonValue::Null) : node;
}

// Returns a changed copy and leaves the given node as it was. Only the objects along the path are
// rebuilt. Writing null to a/b in {"a":{"b":1}} leaves a empty, so a goes too and the result is
// {}.
QJsonValue with_value(const QJsonValue& node, QStringList keys, const QJsonValue& value)
{
    if (keys.isEmpty())
        return value;
    // A scalar or missing node turns into an empty object here, so a deeper write replaces a plain
    // value that stands in its way and creates the branches it needs.
    QJsonObject object = node.toObject();
    const QString key = keys.takeFirst();
    const QJsonValue child = with_value(object.value(key), keys, value);
    // The database keeps no empty branches.
    if (child.isNull() || (child.isObject() && child.toObject().isEmpty()))
        object.remove(key);
    else
        object.insert(key, child);
    return object;
}

// Applies every (path, value) under `node` in one pass: each branch is
// taken apart once however many children change in it.
QJsonValue with_updates(const QJsonValue& node, const std::vector<std::pair<QStringList, QJsonValue>>& updates)
{
    // An update with an empty path replaces the node itself, and deeper ones are applied on top of
    // it wherever they stand in the list. The paths a/b and a/c both land in the group "a", so a
    // is rebuilt once with b and c below it.
    QJsonValue result = node;
    std::map<QString, std::vector<std::pair<QStringList, QJsonValue>>> by_child;
    for (const auto& [path, value] : updates) {
        if (path.isEmpty())
            result = value;
        else
            by_child[path.first()].emplace_back(path.mid(1), value);
    }
    // Without deeper paths the result must go back untouched, because toObject below would turn a
    // plain value such as 5 into an empty object.
    if (by_child.empty())
        return result;
    QJsonObject object = result.toObject();
    for (const auto& [key, below] : by_child) {
        const QJsonValue child = with_updates(object.value(key), below);
        if (child.isNull() || child.isUndefined() || (child.isObject() && child.toObject().isEmpty()))
            object.remove(key);
        else
            object.insert(key, child);
    }
    return object;
}

// Hashes the compact text. QJsonObject keeps its keys sorted, so equal content gives an equal tag
// whatever order it was written in. A missing node reads as null and therefore has a tag too,
// which lets a PUT demand that nothing is there yet.
QByteArray etag_of(const QJsonValue& value)
{
    return QCryptographicHash::hash(json_bytes(value), QCryptographicHash::Md5).toHex();
}
} // namespace

struct FirebaseStandIn::State {
    mutable QMutex mutex;
    QString api_key = QStringLiteral("test-api-key");
    QMap<QString, Account> accounts;            // by e-mail
    QMap<QString, IdToken> id_tokens;
    QMap<QString, QString> refresh_tokens;      // token -> localId
    // Looked up before refresh_tokens, so an entry here wins even for a token that is otherwise
    // valid.
    QMap<QString, QString> refused_refresh;     // token -> error code
    QJsonValue tree = QJsonObject{};
    int fail_count = 0;
    int fail_status = 500;
    QString fail_method;
    bool database_down = false;
    int delay_count = 0;
    int delay_ms = 0;
    int answer_count = 0;
    Reply canned;
    // Requests still to be caught, whereas held counts those waiting at this moment.
    int hold_count = 0;
    QString hold_method;
    int held = 0;
    bool released = false;
    int next_ticket = 0;    // held requests in arrival order
    int released_upto = 0;  // tickets below this may go
    // Serves two kinds of waiter, held requests and wait_until_held, so each signal has to be
    // wakeAll; wakeOne could wake the wrong one.
    mutable QWaitCondition hold_changed;
    // The port is part of the key because a new socket may get the address of a deleted one. The
    // pointer serves only for comparison.
    std::set<std::pair<QTcpSocket*, quint16>> connections;
    QList<Request> log;
    bool etags = false;
    // Kept apart from the log, so clear_requests does not reset these.
    QMap<QString, int> counts; // by method

    QString new_id_token(const QString& local_id)
    {
        const QString token = random_text(QStringLiteral("id."));
        id_tokens.insert(token, IdToken{local_id, false});
        return token;
    }
    QString new_refresh_token(const QString& local_id)
    {
        const QString token = random_text(QStringLiteral("rt."));
        refresh_tokens.insert(token, local_id);
        return token;
    }

    Reply sign_in(const QHttpServerRequest& request);
    Reply refresh(const QHttpServerRequest& request);
    Reply update_account(const QHttpServerRequest& request);
    Reply database(const QHttpServerRequest& request, const QString& path);
    // Hands the delay back through its last parameter instead of sleeping, since a sleep in here
    // would keep the mutex locked.
    Reply answer(const QHttpServerRequest& request, QTcpSocket* socket, int& delay);
};

// Checks the key, e-mail, password, account and match in that order, and the first failure decides
// the message. A body that is not a JSON object reads as empty and so ends in INVALID_EMAIL.
Reply FirebaseStandIn::State::sign_in(const QHttpServerRequest& request)
{
    if (request.query().queryItemValue(QStringLiteral("key")) != api_key)
        return service_error(QStringLiteral("API key not valid. Please pass a valid API key."));
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return service_error(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty())
        return service_error(QStringLiteral("MISSING_PASSWORD"));
    const auto account = accounts.constFind(email);
    if (account == accounts.cend())
        return service_error(QStringLiteral("EMAIL_NOT_FOUND"));
    if (account->password != password)
        return service_error(QStringLiteral("INVALID_PASSWORD"));
    // Each sign-in adds a new pair of tokens; those from earlier sign-ins stay usable.
    QJsonObject answer{
        {QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse")},
        {QStringLiteral("localId"), account->local_id},
        {QStringLiteral("email"), account->email},
        {QStringLiteral("idToken"), new_id_token(account->local_id)},
        {QStringLiteral("registered"), true},
        {QStringLiteral("refreshToken"), new_refresh_token(account->local_id)},
        {QStringLiteral("expiresIn"), QStringLiteral("3600")},
    };
    if (!account->display_name.isEmpty())
        answer.insert(QStringLiteral("displayName"), account->display_name);
    return {200, json_bytes(answer)};
}

// The identity service's account update, for a password change: the ID
// token names the account; the answer carries fresh tokens.
Reply FirebaseStandIn::State::update_account(const QHttpServerRequest& request)
{
    if (request.query().queryItemValue(QStringLiteral("key")) != api_key)
        return service_error(QStringLiteral("API key not valid. Please pass a valid API key."));
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const auto known = id_tokens.constFind(body.value(QStringLiteral("idToken")).toString());
    // Unknown and expired tokens get the same answer here, unlike in the database.
    if (known == id_tokens.cend() || known->expired)
        return service_error(QStringLiteral("INVALID_ID_TOKEN"));
    const QString password = body.value(QStringLiteral("password")).toString();
    // Five characters are refused and six pass; size() counts UTF-16 units.
    if (password.size() < 6)
        return service_error(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    // Copied out before new_id_token inserts into the map that this iterator points into.
    const QString local_id = known->local_id;
    // Accounts are keyed by e-mail, so finding one by local_id takes a scan. The mutable iterator
    // lets the password be changed in place.
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        if (it->local_id != local_id)
            continue;
        it->password = password;
        const QJsonObject answer{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#SetAccountInfoResponse")},
                                 {QStringLiteral("localId"), local_id},
                                 {QStringLiteral("email"), it->email},
                                 {QStringLiteral("idToken"), new_id_token(local_id)},
                                 {QStringLiteral("refreshToken"), new_refresh_token(local_id)},
                                 {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
        return {200, json_bytes(answer)};
    }
    // Reached when the token's local_id has no account, which can happen because issue_id_token
    // accepts any id.
    return service_error(QStringLiteral("USER_NOT_FOUND"));
}

// Takes a form-encoded body rather than JSON. The refresh token is returned unchanged and can be
// used again, while a new ID token is made on each call.
Reply FirebaseStandIn::State::refresh(const QHttpServerRequest& request)
{
    if (request.query().queryItemValue(QStringLiteral("key")) != api_key)
        return service_error(QStringLiteral("API key not valid. Please pass a valid API key."));
    const QUrlQuery form(QString::fromUtf8(request.body()));
    if (form.queryItemValue(QStringLiteral("grant_type")) != u"refresh_token")
        return service_error(QStringLiteral("INVALID_GRANT_TYPE"));
    // Full decoding undoes percent escapes, so the text matches the stored key.
    const QString token = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    if (const auto refused = refused_refresh.constFind(token); refused != refused_refresh.cend())
        return service_error(*refused);
    const auto owner = refresh_tokens.constFind(token);
    if (owner == refresh_tokens.cend())
        return service_error(QStringLiteral("INVALID_REFRESH_TOKEN"));
    const QString id_token = new_id_token(*owner);
    const QJsonObject answer{
        {QStringLiteral("access_token"), id_token},
        {QStringLiteral("expires_in"), QStringLiteral("3600")},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
        {QStringLiteral("refresh_token"), token},
        {QStringLiteral("id_token"), id_token},
        {QStringLiteral("user_id"), *owner},
        {QStringLiteral("project_id"), QStringLiteral("demo-kestrova")},
    };
    return {200, json_bytes(answer)};
}

// The path comes without "/db/" and ".json". The token is checked first, then that the path lies
// in its owner's branch, and only then is the method looked at.
Reply FirebaseStandIn::State::database(const QHttpServerRequest& request, const QString& path)
{
    const QString token = request.query().queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded);
    const auto known = id_tokens.constFind(token);
    if (known == id_tokens.cend())
        return database_error(401, QStringLiteral("Permission denied"));
    if (known->expired)
        return database_error(401, QStringLiteral("Auth token is expired"));
    QStringList keys = segments(path);
    // The size test comes first so that at(0) and at(1) exist. It also refuses the root and a bare
    // "users", which would show other users' data.
    if (keys.size() < 2 || keys.at(0) != u"users" || keys.at(1) != known->local_id)
        return database_error(401, QStringLiteral("Permission denied"));
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: {
        const QJsonValue node = value_at(tree, keys);
        const QByteArray etag = etags && request.value("X-Firebase-ETag") == "true" ? etag_of(node) : QByteArray();
        // Turns {"a":{"b":1},"c":5} into {"a":true,"c":5}. A node that is not an object falls
        // through to the full read, and a shallow answer carries no ETag.
        if (request.query().queryItemValue(QStringLiteral("shallow")) == u"true" && node.isObject()) {
            QJsonObject level;
            const QJsonObject object = node.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                level.insert(it.key(), it.value().isObject() || it.value().isArray() ? QJsonValue(true) : it.value());
            return {200, json_bytes(level)};
        }
        return {200, json_bytes(node), etag};
    }
    case QHttpServerRequest::Method::Put: {
        QJsonParseError error;
        // The brackets let a bare value through the parser: 5 is read as [5] and taken out again
        // with at(0).
        const QJsonDocument document = QJsonDocument::fromJson("[" + request.body() + "]", &error);
        if (error.error != QJsonParseError::NoError)
            return database_error(400, QStringLiteral("Invalid data; couldn't parse JSON object, array, or value."));
        const QByteArray if_match = request.value("if-match");
        if (etags && !if_match.isEmpty()) {
            const QJsonValue current = value_at(tree, keys);
            // The mutex is held from this comparison to the write below, so no other request can
            // change the value in between.
            if (if_match != etag_of(current))
                return {412, json_bytes(current), etag_of(current)};
        }
        const QJsonValue value = document.array().at(0);
        tree = with_value(tree, keys, value);
        // The body echoes what was sent, but the tag comes from the tree as stored. After a PUT of
        // {} the node is gone, so the body is {} and the tag is that of null.
        return {200, json_bytes(value), etags ? etag_of(value_at(tree, keys)) : QByteArray()};
    }
    case QHttpServerRequest::Method::Patch: {
        // Each key is a path under the node; null removes it. One step for all.
        const QJsonDocument document = QJsonDocument::fromJson(request.body());
        if (!document.isObject())
            return database_error(400, QStringLiteral("Invalid data; couldn't parse JSON object."));
        const QJsonObject children = document.object();
        std::vector<std::pair<QStringList, QJsonValue>> updates;
        // A key may itself be a path: "a/b" is split, so it changes b and leaves the other
        // children of a alone.
        for (auto it = children.begin(); it != children.end(); ++it)
            updates.emplace_back(segments(it.key()), it.value());
        // The new subtree is complete before the single assignment to tree, so readers see all of
        // the changes or none. If nothing is left in it, with_value removes the node.
        tree = with_value(tree, keys, with_updates(value_at(tree, keys), updates));
        return {200, json_bytes(children)};
    }
    case QHttpServerRequest::Method::Delete:
        // Writing null removes the node and any parents left empty by that. Deleting a missing
        // path succeeds in the same way.
        tree = with_value(tree, keys, QJsonValue::Null);
        return {200, "null"};
    default:
        return database_error(405, QStringLiteral("Method not allowed"));
    }
}

// The order matters: log, delay, hold, canned answer, outage, failure, then routing. Faults are
// looked at after the hold, so one that a test sets while a request is held still applies to that
// request.
Reply FirebaseStandIn::State::answer(const QHttpServerRequest& request, QTcpSocket* socket, int& delay)
{
    QMutexLocker lock(&mutex);
    QUrlQuery logged = request.query();
    // Without the token, a logged query reads the same whoever sent it.
    logged.removeAllQueryItems(QStringLiteral("auth"));
    const QString path = request.url().path();
    const quint16 port = socket ? socket->peerPort() : 0;
    connections.insert({socket, port});
    // The enum's name in upper case, Get becoming GET, is the form that the counts and method
    // filters use. Counting and logging come before the faults, so failed and held requests are
    // included.
    ++counts[QString::fromLatin1(QVariant::fromValue(request.method()).toString().toLatin1()).toUpper()];
    log.append(Request{QString::fromLatin1(QVariant::fromValue(request.method()).toString().toLatin1()).toUpper(),
                       path, logged.toString(), request.body(), port});
    if (delay_count > 0) {
        --delay_count;
        delay = delay_ms;
    }
    if (hold_count > 0 && (hold_method.isEmpty() || hold_method == log.last().method)) {
        --hold_count;
        ++held;
        // If released_upto is 3 and two requests draw tickets 3 and 4, one call of
        // release_oldest_held_request raises it to 4: ticket 3 goes on and ticket 4 still waits.
        const int ticket = next_ticket++;
        hold_changed.wakeAll();
        // wait() gives up the mutex while it sleeps, so tests and the second server can go on
        // using the state. The loop checks again because a wake-up may be meant for another
        // waiter.
        while (!released && ticket >= released_upto)
            hold_changed.wait(&mutex);
        --held;
        hold_changed.wakeAll();
    }
    if (answer_count > 0) {
        --answer_count;
        return canned;
    }
    // The outage comes before the failure counter, so database requests refused here do not use up
    // fail_count.
    if (database_down && path.startsWith(QStringLiteral("/db/")))
        return database_error(503, QStringLiteral("Service unavailable"));
    if (fail_count > 0 && (fail_method.isEmpty() || fail_method == log.last().method)) {
        --fail_count;
        return database_error(fail_status, QStringLiteral("Internal server error"));
    }
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (post && path == u"/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword")
        return sign_in(request);
    if (post && path == u"/identitytoolkit.googleapis.com/v1/accounts:update")
        return update_account(request);
    if (post && path == u"/securetoken.googleapis.com/v1/token")
        return refresh(request);
    // Cuts the 4 characters of "/db/" and the 5 of ".json": "/db/users/u1/data.json" becomes
    // "users/u1/data".
    if (path.startsWith(QStringLiteral("/db/")) && path.endsWith(QStringLiteral(".json")))
        return database(request, path.mid(4).chopped(5));
    return database_error(404, QStringLiteral("Not found"));
}

// Passes each request to the shared state and writes the reply; it keeps no data of its own, so
// several servers can serve one state.
class FirebaseStandIn::Server final : public QAbstractHttpServer {
public:
    explicit Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        int delay = 0;
        const Reply reply = state_->answer(request, socket, delay);
        // The mutex is free again by now, so the sleep blocks only the thread handling this
        // request.
        if (delay > 0)
            QThread::msleep(ulong(delay));
        QHttpServerResponder responder = makeResponder(request, socket);
        if (reply.etag.isEmpty())
            responder.write(reply.body, "application/json", Status(reply.status));
        else
            responder.write(reply.body, {{"Content-Type", "application/json"}, {"ETag", reply.etag}},
                            Status(reply.status));
        // True marks the request as handled, so missingHandler is not asked.
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(Status::NotFound);
    }

private:
    std::shared_ptr<State> state_;
};

// Defined here so that the header needs neither the server classes nor the HTTP headers.
struct FirebaseStandIn::Runner {
    explicit Runner(std::shared_ptr<State> state) : server(std::move(state)) {}
    ServerThread<Server> server;
    std::unique_ptr<ServerThread<Server>> second; // a second door to the same state
};

// The state is declared before the runner in the class, so it exists when the runner is built from
// it.
FirebaseStandIn::FirebaseStandIn()
    : state_(std::make_shared<State>())
    , runner_(std::make_unique<Runner>(state_))
{
}

FirebaseStandIn::~FirebaseStandIn()
{
    // Must come before the reset: a held request keeps its server thread inside answer() until it
    // is let go.
    release_held_requests();
    runner_.reset();
}

// Port 0 stands for a server that is not listening.
bool FirebaseStandIn::is_running() const { return runner_->server.port() != 0; }
quint16 FirebaseStandIn::port() const { return runner_->server.port(); }
QString FirebaseStandIn::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(runner_->server.port()); }
QString FirebaseStandIn::identity_url() const { return base_url() + QStringLiteral("/identitytoolkit.googleapis.com"); }
QString FirebaseStandIn::securetoken_url() const { return base_url() + QStringLiteral("/securetoken.googleapis.com"); }
QString FirebaseStandIn::database_url() const { return base_url() + QStringLiteral("/db"); }

QString FirebaseStandIn::api_key() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->api_key;
}

QJsonObject FirebaseStandIn::web_config() const
{
    // api_key() locks and unlocks by itself; holding the mutex around this call would deadlock.
    const QString key = api_key();
    return QJsonObject{
        {QStringLiteral("api_key"), key}, {QStringLiteral("apiKey"), key},
        {QStringLiteral("database_url"), database_url()}, {QStringLiteral("databaseURL"), database_url()},
        {QStringLiteral("project_id"), QStringLiteral("demo-kestrova")}, {QStringLiteral("projectId"), QStringLiteral("demo-kestrova")},
        {QStringLiteral("auth_domain"), QStringLiteral("demo-kestrova.firebaseapp.com")},
        {QStringLiteral("authDomain"), QStringLiteral("demo-kestrova.firebaseapp.com")},
        {QStringLiteral("identity_url"), identity_url()},
        {QStringLiteral("securetoken_url"), securetoken_url()},
    };
}

QString FirebaseStandIn::password_of(const QString& email) const
{
    QMutexLocker lock(&state_->mutex);
    // An unknown e-mail gives a default account and so an empty password.
    return state_->accounts.value(email).password;
}

// Adding an e-mail a second time replaces the account under a new local_id; tokens of the old id
// still point to the old one.
QString FirebaseStandIn::add_user(const QString& email, const QString& password, const QString& display_name)
{
    QMutexLocker lock(&state_->mutex);
    const QString local_id = random_text(QStringLiteral("uid"));
    state_->accounts.insert(email, Account{local_id, email, password, display_name});
    return local_id;
}

QString FirebaseStandIn::issue_id_token(const QString& local_id)
{
    QMutexLocker lock(&state_->mutex);
    return state_->new_id_token(local_id);
}

QString FirebaseStandIn::issue_refresh_token(const QString& local_id)
{
    QMutexLocker lock(&state_->mutex);
    return state_->new_refresh_token(local_id);
}

void FirebaseStandIn::expire_id_token(const QString& id_token)
{
    QMutexLocker lock(&state_->mutex);
    // operator[] would insert an unknown token, and the database would then call it expired
    // instead of denying permission.
    if (state_->id_tokens.contains(id_token))
        state_->id_tokens[id_token].expired = true;
}

// Affects the tokens issued so far; later ones start out fresh.
void FirebaseStandIn::expire_all_id_tokens()
{
    QMutexLocker lock(&state_->mutex);
    for (auto& token : state_->id_tokens)
        token.expired = true;
}

// Later refreshes with it get INVALID_REFRESH_TOKEN, while ID tokens already issued go on working.
void FirebaseStandIn::revoke_refresh_token(const QString& refresh_token)
{
    QMutexLocker lock(&state_->mutex);
    state_->refresh_tokens.remove(refresh_token);
}

bool FirebaseStandIn::is_valid_id_token(const QString& id_token) const
{
    QMutexLocker lock(&state_->mutex);
    const auto it = state_->id_tokens.constFind(id_token);
    return it != state_->id_tokens.cend() && !it->expired;
}

// Writes directly, without a token or a log entry. Null removes the path, and an empty path
// replaces the whole tree.
void FirebaseStandIn::set_value(const QString& path, const QJsonValue& value)
{
    QMutexLocker lock(&state_->mutex);
    state_->tree = with_value(state_->tree, segments(path), value);
}

QJsonValue FirebaseStandIn::value(const QString& path) const
{
    QMutexLocker lock(&state_->mutex);
    return value_at(state_->tree, segments(path));
}

// Replaces any earlier setting, and a count of 0 cancels it. The method is compared as given with
// upper-case names, so pass "PUT", not "put".
void FirebaseStandIn::fail_next_requests(int count, int status, const QString& method)
{
    QMutexLocker lock(&state_->mutex);
    state_->fail_count = count;
    state_->fail_status = status;
    state_->fail_method = method;
}

void FirebaseStandIn::set_database_down(bool down)
{
    QMutexLocker lock(&state_->mutex);
    state_->database_down = down;
}

void FirebaseStandIn::refuse_refresh_token(const QString& refresh_token, const QString& error_code)
{
    QMutexLocker lock(&state_->mutex);
    state_->refused_refresh.insert(refresh_token, error_code);
}

void FirebaseStandIn::answer_next_requests(int count, int status, const QByteArray& body)
{
    QMutexLocker lock(&state_->mutex);
    state_->answer_count = count;
    state_->canned = Reply{status, body};
}

void FirebaseStandIn::hold_next_requests(int count, const QString& method)
{
    QMutexLocker lock(&state_->mutex);
    state_->hold_count = count;
    state_->hold_method = method.toUpper();
    state_->released = false;
    // Tickets drawn before this call count as released. A request let go earlier but not yet awake
    // therefore still gets out, although released is false again.
    state_->released_upto = state_->next_ticket;
}

bool FirebaseStandIn::wait_until_held(int count, int timeout_ms) const
{
    QMutexLocker lock(&state_->mutex);
    // One deadline covers the whole loop, so repeated wake-ups do not lengthen the wait.
    QDeadlineTimer deadline(timeout_ms);
    while (state_->held < count) {
        // On a timeout the count is checked once more, as it may have been reached just as time
        // ran out.
        if (!state_->hold_changed.wait(&state_->mutex, deadline))
            return state_->held >= count;
    }
    return true;
}

void FirebaseStandIn::release_held_requests()
{
    QMutexLocker lock(&state_->mutex);
    state_->released = true;
    // Requests that have not arrived yet are no longer caught either.
    state_->hold_count = 0;
    state_->hold_changed.wakeAll();
}

// With nothing held, the step is kept, and the next request to be caught passes straight through.
void FirebaseStandIn::release_oldest_held_request()
{
    QMutexLocker lock(&state_->mutex);
    ++state_->released_upto;
    state_->hold_changed.wakeAll();
}
void FirebaseStandIn::set_etags(bool on)
{
    QMutexLocker lock(&state_->mutex);
    state_->etags = on;
}
int FirebaseStandIn::method_count(const QString& method) const
{
    QMutexLocker lock(&state_->mutex);
    return state_->counts.value(method.toUpper());
}
// The second server starts on the first call, and later calls return the same address. It shares
// accounts, tokens, tree, log and faults with the first.
QString FirebaseStandIn::second_database_url()
{
    if (!runner_->second)
        runner_->second = std::make_unique<ServerThread<Server>>(state_);
    return QStringLiteral("http://127.0.0.1:%1/db").arg(runner_->second->port());
}
int FirebaseStandIn::connection_count() const
{
    QMutexLocker lock(&state_->mutex);
    return int(state_->connections.size());
}

void FirebaseStandIn::delay_next_requests(int count, int delay_ms)
{
    QMutexLocker lock(&state_->mutex);
    state_->delay_count = count;
    state_->delay_ms = delay_ms;
}

// Returns a copy, so the caller can go through it without the lock while new requests arrive.
QList<FirebaseStandIn::Request> FirebaseStandIn::requests() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->log;
}

// Counts only what was logged since the last clear_requests.
int FirebaseStandIn::request_count(const QString& path_prefix) const
{
    QMutexLocker lock(&state_->mutex);
    int count = 0;
    for (const Request& request : state_->log)
        count += request.path.startsWith(path_prefix) ? 1 : 0;
    return count;
}

void FirebaseStandIn::clear_requests()
{
    QMutexLocker lock(&state_->mutex);
    state_->log.clear();
}

} // namespace kestrova::testing

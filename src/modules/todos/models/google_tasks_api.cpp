/*
 * Speaks to the Google Tasks REST service with a stored OAuth token. Each public operation builds
 * a URL and goes through call(), which renews the token when needed, sends, and repeats after a
 * refresh or a temporary failure. Beside the token, the operations share list_of_task_, a memory
 * of which list holds which task: listing, inserting and searching fill it, and reading, patching
 * and deleting use it, because Google addresses a task only through its list. Calls block the
 * thread they run on, and cancelled() is asked between tries and during waits.
 */
#include "modules/todos/models/google_tasks_api.h"

#include "core/http/http_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>
#include <QUrlQuery>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcTasksApi, "src.trackers.todo_tracker.GoogleTasksApi")

namespace {

// Counts the first try as well, so at most two back-off waits occur.
constexpr int kTries = 3;

// Encodes everything but unreserved characters, so an id cannot break out of its path segment:
// "a/b" becomes "a%2Fb". In the form body it turns "+" into "%2B", which a form decoder would
// otherwise read as a space.
QString encoded(const QString& part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

// Text that is no JSON object gives an empty object, so callers see missing fields instead of
// needing a parse check.
QJsonObject object_of(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// Google's error answers carry {"error": {"message": ...}} or, from the
// token endpoint, {"error": "invalid_grant"}.
QString error_text(int status, const QByteArray& body)
{
    // The two shapes give, for example, "HTTP 400: invalid_grant" for the string and "HTTP 403: "
    // plus Google's message for the object; a body with neither gives just "HTTP 500".
    const QJsonValue error = object_of(body).value(u"error");
    QString text;
    if (error.isString())
        text = error.toString();
    else if (error.isObject())
        text = error.toObject().value(u"message").toString();
    return text.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : QStringLiteral("HTTP %1: %2").arg(status).arg(text);
}

// Rate limits and server errors may pass with time. Other 4xx answers and a status of 0 end the
// call at once; 401 has its own path in call().
bool retryable(int status)
{
    return status == 429 || status >= 500;
}

} // namespace

GoogleTasksApi::GoogleTasksApi(GoogleClientSettings settings, QString token_path, GoogleApiOptions options)
    : settings_(std::move(settings))
    , token_path_(std::move(token_path))
    , options_(std::move(options))
{
    reload_token();
}

// Replaces the token in memory with what the file holds now. Without a readable token the object
// stays usable, but calls answer that nobody is signed in.
bool GoogleTasksApi::reload_token()
{
    const TokenFileRead read = read_token_file(token_path_);
    token_ = read.token;
    return token_.has_value();
}

QString GoogleTasksApi::list_of(const QString& task_id) const
{
    // A task whose list is unknown is assumed to be in the user's default list, which Google names
    // @default. The callers correct a wrong guess through find_list_of().
    return list_of_task_.value(task_id, QStringLiteral("@default"));
}

// Sleeps in slices of at most 20 ms, so a cancel is noticed quickly even in a long back-off. The
// lower bound of 1 ms keeps the loop from spinning near the deadline. Returns false if cancelled,
// also when that happens in the last slice.
bool GoogleTasksApi::wait(int ms) const
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cancelled())
            return false;
        QThread::msleep(ulong(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return !cancelled();
}

QUrl GoogleTasksApi::url(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QString base = options_.tasks_base.toString();
    // Without the slash, a base ending in "v1" would run into the path as "v1users/@me/lists".
    if (!base.endsWith(u'/'))
        base += u'/';
    QUrl result(base + path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [key, value] : query)
            items.addQueryItem(key, value);
        result.setQuery(items);
    }
    return result;
}

QUrl GoogleTasksApi::task_url(const QString& list_id, const QString& task_id) const
{
    return url(QStringLiteral("lists/") + encoded(list_id) + QStringLiteral("/tasks/") + encoded(task_id));
}

// Trades the refresh token for a new access token. Done means token_ is renewed; Failed means it
// is unchanged and a later try may work; Refused means there is nothing to refresh with, or that
// Google has ended the grant.
GoogleTasksApi::Refresh GoogleTasksApi::refresh_token()
{
    if (!token_ || !token_->has_refresh_token())
        return Refresh::Refused;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // The values are encoded before they go in because QUrlQuery leaves "+" as it is; it keeps
    // percent sequences that are already there, so nothing is encoded twice.
    form.addQueryItem(QStringLiteral("refresh_token"), encoded(token_->refresh_token));
    form.addQueryItem(QStringLiteral("client_id"), encoded(settings_.client_id));
    if (!settings_.client_secret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"), encoded(settings_.client_secret));
    HttpRequest request;
    request.method = "POST";
    request.url = settings_.token_uri;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form.toString(QUrl::FullyEncoded).toUtf8();
    request.timeout_ms = options_.request_timeout_ms;
    const HttpResponse response = HttpClient::send(request);
    if (response.is_success()) {
        const QJsonObject answer = object_of(response.body);
        const QString access = answer.value(u"access_token").toString();
        // Tested before token_ is touched, so an answer without an access token leaves the old one
        // whole.
        if (access.isEmpty())
            return Refresh::Failed;
        token_->access_token = access;
        // An answer without a numeric expires_in is taken to last an hour.
        const int expires_in = answer.value(u"expires_in").toInt(3600);
        token_->expiry = QDateTime::currentDateTimeUtc().addSecs(expires_in);
        // Google usually sends no new refresh token here; the present one then stays in use.
        if (answer.contains(u"refresh_token"))
            token_->refresh_token = answer.value(u"refresh_token").toString();
        // A failed save is only logged: the new token works from memory for as long as this object
        // lives.
        const QString error = write_token_file(token_path_, *token_);
        if (!error.isEmpty())
            qCWarning(lcTasksApi).noquote() << QStringLiteral("Could not save the refreshed token: ") + error;
        return Refresh::Done;
    }
    // Only Google's refusal of the grant ends the sign-in; an outage keeps it.
    if (response.has_reply() && object_of(response.body).value(u"error").toString() == u"invalid_grant") {
        qCWarning(lcTasksApi).noquote() << QStringLiteral("Token refresh refused: invalid_grant");
        // Memory and file are cleared before the callback runs, so a receiver that looks at either
        // already finds the signed-out state.
        token_.reset();
        remove_token_file(token_path_);
        qCInfo(lcTasksApi).noquote() << QStringLiteral("🗑️ Removed invalid token file");
        if (token_gone_)
            token_gone_();
        return Refresh::Refused;
    }
    qCWarning(lcTasksApi).noquote() << QStringLiteral("Token refresh failed: ")
                                           + (response.has_reply() ? error_text(response.status, response.body)
                                                                   : response.error);
    return Refresh::Failed;
}

bool GoogleTasksApi::ensure_fresh_token()
{
    if (!token_)
        return false;
    // Asks whether the token will still be valid a margin from now. With a margin of 60 s, a token
    // that ends in 30 s is renewed before the request instead of running out on the way.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(options_.refresh_margin_s);
    if (token_->is_valid(soon))
        return true;
    if (refresh_token() == Refresh::Done)
        return true;
    // A refresh that failed for a passing reason does not stop the call: the old access token may
    // still have part of its margin left, and if not, the 401 path in call() tries once more.
    // After invalid_grant token_ is empty and this gives false.
    return token_.has_value() && !token_->access_token.isEmpty();
}

// One request without repetition. token_ must hold a value: call() makes sure of it through
// ensure_fresh_token() and stops when a later refresh does not succeed.
GoogleTasksApi::Reply GoogleTasksApi::send_once(const QByteArray& method, const QUrl& target, const QByteArray& body)
{
    HttpRequest request;
    request.method = method;
    request.url = target;
    request.headers = {{"Authorization", "Bearer " + token_->access_token.toUtf8()}, {"Accept", "application/json"}};
    if (!body.isEmpty())
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = body;
    request.timeout_ms = options_.request_timeout_ms;
    const HttpResponse response = HttpClient::send(request);
    Reply reply;
    reply.status = response.status;
    reply.body = response.body;
    reply.error = response.has_reply() ? (response.is_success() ? QString() : error_text(response.status, response.body))
                                       : response.error;
    if (response.status == 429 || response.status == 503) {
        bool ok = false;
        // Only the form in seconds is used: "5" gives 5, while an HTTP date fails the conversion
        // and leaves the back-off of call() in force.
        const int seconds = response.header("Retry-After").trimmed().toInt(&ok);
        if (ok && seconds >= 0)
            reply.retry_after_s = seconds;
    }
    return reply;
}

// Sends up to kTries times, plus once more after a token refresh. The result is the last reply, so
// after the final try the caller gets the real status and error text.
GoogleTasksApi::Reply GoogleTasksApi::call(const QByteArray& method, const QUrl& target, const QByteArray& body)
{
    if (!ensure_fresh_token())
        return {0, {}, QStringLiteral("Not signed in to Google Tasks")};
    bool refreshed = false;
    Reply reply;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (cancelled())
            return {0, {}, QStringLiteral("Cancelled")};
        reply = send_once(method, target, body);
        // One refresh per call: a second 401 is not retryable and ends the loop, so a token Google
        // keeps rejecting cannot cause an endless round. If the refresh fails, the 401 itself is
        // returned.
        if (reply.status == 401 && !refreshed) {
            refreshed = true;
            if (refresh_token() != Refresh::Done)
                break;
            --attempt; // the retry after a refresh is not a back-off try
            continue;
        }
        if (!retryable(reply.status) || attempt == kTries)
            break;
        // The wait doubles with each try: a base of 500 ms gives 500 and then 1000.
        int delay = options_.retry_base_ms << (attempt - 1);
        // A wait asked for by the server replaces the computed one, up to the limit: 5 s becomes
        // 5000 ms, or max_retry_wait_ms if that is smaller.
        if (reply.retry_after_s >= 0)
            delay = qMin(options_.max_retry_wait_ms, reply.retry_after_s * 1000);
        qCInfo(lcTasksApi).noquote() << QStringLiteral("Retrying %1 %2 after %3 (try %4 of %5)")
                                            .arg(QString::fromLatin1(method), HttpClient::loggable(target),
                                                 reply.status ? QString::number(reply.status) : reply.error)
                                            .arg(attempt + 1)
                                            .arg(kTries);
        if (!wait(delay))
            return {0, {}, QStringLiteral("Cancelled")};
    }
    return reply;
}

// Logs the failure and carries status and error over, with no value set, so callers can still tell
// a 404 from an outage.
template <class T>
ApiResult<T> GoogleTasksApi::failure(const Reply& reply, const QString& what) const
{
    ApiResult<T> result;
    result.status = reply.status;
    result.error = reply.error;
    qCWarning(lcTasksApi).noquote() << what + reply.error;
    return result;
}

ApiResult<QJsonArray> GoogleTasksApi::task_lists()
{
    const Reply reply = call("GET", url(QStringLiteral("users/@me/lists"), {{QStringLiteral("maxResults"), QStringLiteral("100")}}));
    if (reply.status < 200 || reply.status >= 300)
        return failure<QJsonArray>(reply, QStringLiteral("Error getting task lists: "));
    return {object_of(reply.body).value(u"items").toArray(), reply.status, {}};
}

// Follows nextPageToken until Google sends none. A page that fails makes the whole result a
// failure, so a caller never takes part of a list for all of it.
ApiResult<QJsonArray> GoogleTasksApi::tasks(const QString& list_id, bool include_completed)
{
    QJsonArray all;
    QString page_token;
    int pages = 0;
    do {
        QList<QPair<QString, QString>> query{{QStringLiteral("maxResults"), QStringLiteral("100")}};
        // Google hides tasks that were completed in its own apps, so showCompleted alone would
        // miss them.
        if (include_completed)
            query << qMakePair(QStringLiteral("showCompleted"), QStringLiteral("true"))
                  << qMakePair(QStringLiteral("showHidden"), QStringLiteral("true"));
        if (!page_token.isEmpty())
            query << qMakePair(QStringLiteral("pageToken"), page_token);
        const Reply reply = call("GET", url(QStringLiteral("lists/") + encoded(list_id) + QStringLiteral("/tasks"), query));
        if (reply.status < 200 || reply.status >= 300)
            return failure<QJsonArray>(reply, QStringLiteral("Error getting tasks: "));
        const QJsonObject page = object_of(reply.body);
        for (const QJsonValue& task : page.value(u"items").toArray()) {
            all.append(task);
            // Remembered for each task seen, so later reads, patches and deletes go straight to
            // the right list.
            list_of_task_.insert(task.toObject().value(u"id").toString(), list_id);
        }
        page_token = page.value(u"nextPageToken").toString();
        ++pages;
    } while (!page_token.isEmpty());
    qCInfo(lcTasksApi).noquote() << QStringLiteral("Retrieved %1 tasks in %2 pages").arg(all.size()).arg(pages);
    return {all, 200, {}};
}

// Asks each list for the task until one answers 200, at the cost of a request per list, and
// remembers the hit.
QString GoogleTasksApi::find_list_of(const QString& task_id)
{
    const ApiResult<QJsonArray> lists = task_lists();
    if (!lists.ok())
        return {};
    for (const QJsonValue& list : *lists.value) {
        const QString list_id = list.toObject().value(u"id").toString();
        if (list_id.isEmpty())
            continue;
        const Reply reply = call("GET", task_url(list_id, task_id));
        if (reply.status == 200) {
            list_of_task_.insert(task_id, list_id);
            return list_id;
        }
    }
    return {};
}

ApiResult<QJsonObject> GoogleTasksApi::get_task(const QString& task_id)
{
    Reply reply = call("GET", task_url(list_of(task_id), task_id));
    // A 404 for a task with no remembered list may only mean that the @default guess was wrong, so
    // the lists are searched. With a remembered list the 404 stands.
    if (reply.status == 404 && !list_of_task_.contains(task_id)) {
        const QString list_id = find_list_of(task_id);
        if (!list_id.isEmpty())
            reply = call("GET", task_url(list_id, task_id));
    }
    if (reply.status != 200)
        return failure<QJsonObject>(reply, QStringLiteral("Error getting task: "));
    return {object_of(reply.body), 200, {}};
}

ApiResult<QString> GoogleTasksApi::insert_task(const QJsonObject& task, const QString& list_id)
{
    const Reply reply = call("POST", url(QStringLiteral("lists/") + encoded(list_id) + QStringLiteral("/tasks")),
                             QJsonDocument(task).toJson(QJsonDocument::Compact));
    // The id is needed to link the local task, so a success answer without one also counts as a
    // failure.
    const QString id = object_of(reply.body).value(u"id").toString();
    if (reply.status < 200 || reply.status >= 300 || id.isEmpty())
        return failure<QString>(reply, QStringLiteral("Error creating task: "));
    list_of_task_.insert(id, list_id);
    return {id, reply.status, {}};
}

ApiResult<QJsonObject> GoogleTasksApi::patch_task(const QString& task_id, const QJsonObject& fields)
{
    // Built once, because the same body is sent again if the task turns out to be in another list.
    const QByteArray body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    Reply reply = call("PATCH", task_url(list_of(task_id), task_id), body);
    if (reply.status == 404 && !list_of_task_.contains(task_id)) {
        const QString list_id = find_list_of(task_id);
        if (!list_id.isEmpty())
            reply = call("PATCH", task_url(list_id, task_id), body);
    }
    if (reply.status < 200 || reply.status >= 300)
        return failure<QJsonObject>(reply, QStringLiteral("Error updating task: "));
    return {object_of(reply.body), reply.status, {}};
}

ApiResult<bool> GoogleTasksApi::delete_task(const QString& task_id)
{
    Reply reply = call("DELETE", task_url(list_of(task_id), task_id));
    if (reply.status == 404 && !list_of_task_.contains(task_id)) {
        const QString list_id = find_list_of(task_id);
        if (list_id.isEmpty())
            return {true, 404, {}}; // in no list: already deleted
        reply = call("DELETE", task_url(list_id, task_id));
    }
    // A 404 counts as success, since the task is gone either way and deleting twice does no harm.
    // The remembered list goes with it.
    if (reply.status == 404 || (reply.status >= 200 && reply.status < 300)) {
        list_of_task_.remove(task_id);
        return {true, reply.status, {}};
    }
    return failure<bool>(reply, QStringLiteral("Error deleting task: "));
}

} // namespace kestrova::todos

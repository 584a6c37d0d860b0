/*
 * Holds one signed-in Firebase session, in memory and in a JSON file, and uses its ID token to
 * read and write JSON under the user's branch of the database. The constructor settles the
 * configuration and addresses and then restores the saved session; a sign-in or token refresh
 * replaces the tokens and saves them again. Database calls run through with_fresh_token, which
 * renews an expired token and repeats the request. Uploads, downloads and sign-ins try the
 * Firebase client first and a plain REST request second. One mutex guards the session in memory,
 * another the writing of its file.
 */
#include "core/cloud/direct_firebase_client.h"

#include "core/base/atomic_file.h"

#include "core/base/app_paths.h"
#include "core/cloud/firebase_rest.h"
#include "core/config/firebase_web_config.h"
#include "core/http/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcClient, "src.core.direct_firebase_client.DirectFirebaseClient")

namespace kestrova {
namespace {

using ordered_json = nlohmann::ordered_json;

// Counted from saved_at, which is written anew at each save, so the 30 days run from the last save
// or refresh and not from the sign-in.
constexpr qint64 kSessionLifeSeconds = 30LL * 24 * 60 * 60;
// A token lives an hour, so calling it due after 50 minutes leaves ten minutes in which it still
// works while the refresh runs.
constexpr double kTokenRefreshMinutes = 50.0;

// ISO 8601 local time without zone, microseconds only when not zero.
QString iso_local(const QDateTime& when)
{
    QString text = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // QTime stops at milliseconds, so three zeros fill the fraction up to microseconds: 7 ms gives
    // ".007000".
    const int ms = when.time().msec();
    if (ms != 0)
        text += u'.' + QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0')) + QStringLiteral("000");
    return text;
}

// Throws on anything but a valid date-time text; load_session catches that and drops the file. A
// text without a zone is read as local time, which matches what iso_local writes.
QDateTime parse_iso(const ordered_json& value, const char* what)
{
    if (!value.is_string())
        throw std::runtime_error(std::string(what) + " is not a date-time text");
    const QString text = QString::fromStdString(value.get<std::string>());
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        throw std::runtime_error("Invalid isoformat string: '" + text.toStdString() + "'");
    return when;
}

// Goes through JSON text, as the two libraries share no type. QJsonObject sorts its keys, so the
// order of the fields is lost here; the ordered form is the one the session keeps and saves.
QJsonObject to_qt(const ordered_json& object)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(object.dump())).object();
}

// Throws on malformed JSON, so callers need a catch around it.
ordered_json to_ordered(const QByteArray& json)
{
    return ordered_json::parse(json.constData(), json.constData() + json.size());
}

ordered_json to_ordered(const QJsonValue& value)
{
    // A QJsonDocument holds only an object or an array at its top, so the value travels inside a
    // one-element array and is taken out again at index 0.
    return to_ordered(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).at(0);
}

QString text_of(const ordered_json& object, const char* key)
{
    // A missing key and a value that is not text both read as empty, so callers need just one
    // test.
    const auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString capitalised_bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Session files go through the core's owner-only writer, so the tokens are
// never in a file others can read. The backup copy keeps the session's times.
bool write_private_file(const QString& path, const QByteArray& bytes, const QFileInfo* times_from = nullptr)
{
    if (!atomic_file::replace_private_file(path, bytes).isEmpty())
        return false;
    // Done after the replacement, since writing the bytes gives the file new times. The result
    // speaks for the content alone: times that cannot be set do not turn it into a failure.
    if (times_from) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(times_from->lastModified(), QFileDevice::FileModificationTime);
            file.setFileTime(times_from->lastRead(), QFileDevice::FileAccessTime);
        }
    }
    return true;
}

} // namespace

// The signed-in state as one consistent copy.
struct DirectFirebaseClient::Session {
    // Ordered, so that a record taken from the service's own answer is saved with its fields in
    // the order they came.
    ordered_json user = ordered_json::object();
    QString id_token;
    QString refresh_token;
    QDateTime token_issued_at;
    // A choice of the user rather than a part of the sign-in: signing out clears the other four
    // fields and leaves this one, and loading a file does not change it.
    bool remember_session = true;
};

// The fields above refresh_due are assigned in the constructor and nowhere else, so the methods
// read them without a lock. The session changes at run time and is reached only under `mutex`.
struct DirectFirebaseClient::Private {
    QJsonObject config;
    QString database_url;
    QString project_id;
    QString session_file;
    QString working_dir;
    std::function<QDateTime()> clock;
    FirebaseEndpoints endpoints;
    std::optional<FirebaseRestClient> firebase;   // the Firebase client, when the key allows it
    bool defer_token_refresh = false;
    // Atomic because refresh_saved_session claims it with an exchange, outside the mutex.
    std::atomic<bool> refresh_due{false};

    // Sync threads read the session while a sign-in or refresh writes it.
    mutable QMutex mutex;
    Session session;
    // One writer of the session file at a time.
    QMutex file_mutex;

    // Copying under the lock lets callers build JSON, write to disk or wait for the network
    // afterwards without blocking the threads that need the token.
    Session snapshot() const
    {
        QMutexLocker lock(&mutex);
        return session;
    }
    // set_signed_in and refresh_token_once call this with the mutex held. QMutex is not recursive,
    // so a clock passed in the options must not call back into methods of the client that lock it.
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    QString backup_file() const { return session_file + QStringLiteral(".backup"); }
};

DirectFirebaseClient::DirectFirebaseClient(const QString& app_dir)
    : DirectFirebaseClient(app_dir, DirectFirebaseClientOptions{})
{
}

DirectFirebaseClient::DirectFirebaseClient(const QString& app_dir, const DirectFirebaseClientOptions& options)
    : d_(std::make_unique<Private>())
{
    // Comes first, because the configuration loader is given this directory, and load_session
    // looks here for a stray session file.
    d_->working_dir = options.working_dir.isEmpty() ? QDir::currentPath() : options.working_dir;
    d_->clock = options.clock;
    d_->defer_token_refresh = options.defer_token_refresh;
    d_->config = options.web_config ? *options.web_config
                                    : load_firebase_web_config(d_->working_dir, firebase_manager());
    const QString configured_database = d_->config.value(QStringLiteral("database_url")).toString();
    // A missing database address stays empty and skips the check, while the identity and token
    // addresses below go through it even when the configuration has none.
    d_->database_url = configured_database.isEmpty()
        ? QString()
        : checked_service_url(configured_database, deployment::database_url(), QStringLiteral("database"));
    d_->project_id = d_->config.value(QStringLiteral("project_id")).toString();
    d_->session_file = QDir(app_dir).filePath(QStringLiteral("data/config/firebase_session.json"));
    d_->endpoints.api_key = d_->config.value(QStringLiteral("api_key")).toString();
    d_->endpoints.database_url = d_->database_url;
    d_->endpoints.identity_url = checked_service_url(d_->config.value(QStringLiteral("identity_url")).toString(),
                                                     deployment::identity_url(), QStringLiteral("identity service"));
    d_->endpoints.securetoken_url = checked_service_url(d_->config.value(QStringLiteral("securetoken_url")).toString(),
                                                        deployment::securetoken_url(), QStringLiteral("secure-token service"));

    // The client is created from the endpoints, so they must be complete by now. With an empty or
    // placeholder key it stays unset: sign-in then goes to the REST route, which tests the key
    // itself, and a token refresh reports Failed.
    const QString& key = d_->endpoints.api_key;
    if (!d_->config.isEmpty() && !key.isEmpty() && !key.startsWith(deployment::placeholder_api_key_prefix())) {
        d_->firebase.emplace(d_->endpoints);
        qCInfo(lcClient).noquote() << QStringLiteral("Firebase client initialized");
    } else {
        qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Firebase client not initialized (no API key), using REST API only");
    }

    // Has to come last: unless the refresh is deferred, an old token is renewed inside this call,
    // which needs the session path, the clock and the Firebase client in place.
    if (load_session()) {
        const QString email = text_of(d_->snapshot().user, "email");
        qCInfo(lcClient).noquote() << QStringLiteral("✅ Session restored for user: ")
                + (email.isEmpty() ? QStringLiteral("Unknown") : email);
    } else {
        qCInfo(lcClient).noquote() << QStringLiteral("No saved session found or session invalid");
    }
    qCInfo(lcClient).noquote() << QStringLiteral("DirectFirebaseClient initialized");
}

DirectFirebaseClient::~DirectFirebaseClient() = default;

// Tests that a user and a token are present, not how old the token is. An expired one still counts
// as signed in; the database calls notice the refusal and renew it.
bool DirectFirebaseClient::is_authenticated() const
{
    QMutexLocker lock(&d_->mutex);
    return !d_->session.user.empty() && !d_->session.id_token.isEmpty();
}

QJsonObject DirectFirebaseClient::current_user() const
{
    return to_qt(d_->snapshot().user);
}

// Read anew for each attempt in with_fresh_token, so the repeated request carries the renewed
// token.
QString DirectFirebaseClient::id_token() const
{
    QMutexLocker lock(&d_->mutex);
    return d_->session.id_token;
}

FirebaseEndpoints DirectFirebaseClient::rest_endpoints() const
{
    return d_->endpoints;
}

QString DirectFirebaseClient::database_url() const { return d_->database_url; }

bool DirectFirebaseClient::remember_session() const
{
    QMutexLocker lock(&d_->mutex);
    return d_->session.remember_session;
}

// Takes effect at the next save; a session file already on disk is left as it is.
void DirectFirebaseClient::set_remember_session(bool remember)
{
    QMutexLocker lock(&d_->mutex);
    d_->session.remember_session = remember;
}

QString DirectFirebaseClient::session_file() const { return d_->session_file; }

// Takes no lock itself, because refresh_token_once calls it while holding file_mutex, and locking
// that again would hang.
void DirectFirebaseClient::delete_session_file() const
{
    QFile::remove(d_->session_file);
}

// `user_json`, when given, is the text of the same sign-in as `user` and becomes the stored
// record, while the tokens are taken from `user`. The two must therefore describe one answer.
void DirectFirebaseClient::set_signed_in(const QJsonObject& user, const QByteArray& user_json)
{
    // Parsed before the lock is taken and before anything is assigned: text that does not parse
    // throws and leaves the old session whole.
    ordered_json record = user_json.isEmpty() ? to_ordered(QJsonValue(user)) : to_ordered(user_json);
    QMutexLocker lock(&d_->mutex);
    d_->session.user = std::move(record);
    // The user record may hold an idToken of its own, from the sign-in. A refresh renews only this
    // field, so the current token has to come from id_token() and not from current_user().
    d_->session.id_token = user.value(QStringLiteral("idToken")).toString();
    d_->session.refresh_token = user.value(QStringLiteral("refreshToken")).toString();
    d_->session.token_issued_at = d_->now();
}

// ---- session file -------------------------------------------------------

bool DirectFirebaseClient::load_session()
{
    const QString path = d_->session_file;
    if (!QFile::exists(path)) {
        // A session file under the working directory is only reported, as a hint for whoever reads
        // the log; it is not loaded.
        const QString alternative = QDir(d_->working_dir).filePath(QStringLiteral("data/config/firebase_session.json"));
        if (QFile::exists(alternative) && QFileInfo(alternative).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
            qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Found session file at alternative location: ") + alternative;
        return false;
    }
    // Whatever the check throws, such as broken JSON or a date that does not parse, ends with the
    // file deleted, so the next start does not stumble over it again.
    try {
        return check_loaded_session(path);
    } catch (const std::exception& error) {
        qCCritical(lcClient).noquote() << QStringLiteral("Error loading session: ") + QString::fromUtf8(error.what());
        delete_session_file();
        return false;
    }
}

// Content that parses but will not do goes through `refuse`, which logs, deletes the file and
// returns false; damaged content throws to load_session. The session in memory is filled only
// after the checks have passed. The result stays true when the token refresh at the end fails,
// because the session itself was restored.
bool DirectFirebaseClient::check_loaded_session(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    const ordered_json data = to_ordered(bytes);
    if (!data.is_object())
        throw std::runtime_error("the session file does not hold a JSON object");
    auto refuse = [this](const QString& message) {
        qCWarning(lcClient).noquote() << message;
        delete_session_file();
        return false;
    };
    // Only the presence of the keys is tested here. refresh_token may be null, as save_session
    // writes it when there is none, and becomes an empty text below.
    for (const char* key : {"user", "id_token", "refresh_token", "saved_at"})
        if (!data.contains(key))
            return refuse(QStringLiteral("Session file missing required field: ") + QString::fromLatin1(key));
    const ordered_json& user = data.at("user");
    if (!user.is_object() || user.empty())
        return refuse(QStringLiteral("Invalid user data in session"));
    // One of the two is enough: a record with an email and no localId passes, and so does the
    // reverse.
    if (text_of(user, "email").isEmpty() && text_of(user, "localId").isEmpty())
        return refuse(QStringLiteral("Session user data missing essential identifiers (email or localId)"));
    const ordered_json& id_token = data.at("id_token");
    if (!id_token.is_string() || id_token.get<std::string>().empty())
        return refuse(QStringLiteral("Invalid or missing ID token in session"));

    const QDateTime now = d_->now();
    const QDateTime saved_at = parse_iso(data.at("saved_at"), "saved_at");
    // In milliseconds: 30 days and one hour is 2,595,600,000, above the limit of 2,592,000,000, so
    // the session is refused. The message divides down to whole days and says 30.
    const qint64 age_ms = saved_at.msecsTo(now);
    if (age_ms > kSessionLifeSeconds * 1000)
        return refuse(QStringLiteral("Session expired (older than 30 days), clearing. Age: %1 days")
                          .arg(age_ms / (24LL * 3600 * 1000)));

    // A file without an issue time, or with null or an empty text there, counts the token as
    // issued when the file was saved.
    QDateTime issued_at = saved_at;
    const auto issued = data.find("token_issued_at");
    if (issued != data.end() && !issued->is_null() && !(issued->is_string() && issued->get<std::string>().empty()))
        issued_at = parse_iso(*issued, "token_issued_at");
    const ordered_json& refresh = data.at("refresh_token");
    {
        // The block ends the lock before the refresh below. refresh_saved_session takes the same
        // mutex, so calling it from inside would deadlock.
        QMutexLocker lock(&d_->mutex);
        d_->session.user = user;
        d_->session.id_token = QString::fromStdString(id_token.get<std::string>());
        d_->session.refresh_token = refresh.is_string() ? QString::fromStdString(refresh.get<std::string>()) : QString();
        d_->session.token_issued_at = issued_at;
    }
    // Divided as a double, so parts of a minute count: 3,030,000 ms is 50.5 minutes and already
    // due, while exactly 50 is not.
    const double token_minutes = issued_at.msecsTo(now) / 60000.0;
    qCInfo(lcClient).noquote() << QStringLiteral("Token age: %1 minutes").arg(token_minutes, 0, 'f', 1);
    if (token_minutes > kTokenRefreshMinutes) {
        // Set before the call, since refresh_saved_session does nothing unless the flag is up.
        // With a deferred refresh it stays up until the caller asks token_refresh_due() and runs
        // the refresh itself.
        d_->refresh_due = true;
        if (!d_->defer_token_refresh)
            refresh_saved_session(false);
    } else {
        qCInfo(lcClient).noquote() << QStringLiteral("Session loaded successfully");
    }
    return true;
}

// Reports nothing to the caller: each failure ends in the log, and the session in memory stays
// usable. A sign-in or refresh therefore succeeds even when its file could not be written.
void DirectFirebaseClient::save_session()
{
    try {
        // One copy serves the whole save, so the user, the tokens and the issue time in the file
        // belong together even if another thread signs in meanwhile.
        const Session session = d_->snapshot();
        qCInfo(lcClient).noquote() << QStringLiteral("🔄 Session save requested - remember_session: ")
                + capitalised_bool(session.remember_session);
        if (!session.remember_session) {
            qCInfo(lcClient).noquote() << QStringLiteral("Session persistence disabled, not saving session");
            return;
        }
        if (session.user.empty() || session.id_token.isEmpty()) {
            qCCritical(lcClient).noquote() << QStringLiteral("❌ Cannot save session: missing user or token data");
            return;
        }
        const QString email = text_of(session.user, "email");
        ordered_json record = ordered_json::object();
        record["user"] = session.user;
        record["id_token"] = session.id_token.toStdString();
        // Written as null rather than left out, because check_loaded_session refuses a file that
        // lacks this key.
        record["refresh_token"] = session.refresh_token.isEmpty() ? ordered_json(nullptr)
                                                                  : ordered_json(session.refresh_token.toStdString());
        record["token_issued_at"] = session.token_issued_at.isValid()
            ? ordered_json(iso_local(session.token_issued_at).toStdString()) : ordered_json(nullptr);
        record["saved_at"] = iso_local(d_->now()).toStdString();
        // The fields from here on are not read back by check_loaded_session. Changing
        // expires_in_days alone would not change the limit, which is kSessionLifeSeconds.
        record["session_version"] = "2.0";
        record["user_email"] = email.isEmpty() ? std::string("Unknown") : email.toStdString();
        record["expires_in_days"] = 30;
        record["remember_session"] = true;
        // Indented by two spaces, with non-ASCII text kept as UTF-8 instead of escapes. dump()
        // throws on invalid UTF-8, which the catch below logs before the existing file has been
        // touched.
        const std::string text = record.dump(2, ' ', false);

        QMutexLocker file_lock(&d_->file_mutex);
        QDir().mkpath(QFileInfo(d_->session_file).absolutePath());
        // The old file is copied aside before the new one replaces it. A backup that fails is only
        // a warning and does not stop the save.
        if (QFile::exists(d_->session_file)) {
            QFile previous(d_->session_file);
            const QFileInfo times(d_->session_file);
            if (!previous.open(QIODevice::ReadOnly) || !write_private_file(d_->backup_file(), previous.readAll(), &times))
                qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Could not back up the session file: ") + d_->backup_file();
        }
        if (!write_private_file(d_->session_file, QByteArray::fromStdString(text))) {
            qCCritical(lcClient).noquote() << QStringLiteral("❌ Could not write the session file: ") + d_->session_file;
            return;
        }
        // Still under file_mutex, so the file read back is the one just written and not that of
        // another save.
        verify_saved_file();
    } catch (const std::exception& error) {
        qCCritical(lcClient).noquote() << QStringLiteral("❌ Error saving session: ") + QString::fromUtf8(error.what());
    }
}

// Reads the file back and logs what it finds. Only a file that is not valid JSON is removed; one
// that is empty or lacks fields is reported and stays, and load_session will refuse it at the next
// start.
void DirectFirebaseClient::verify_saved_file() const
{
    const QString& path = d_->session_file;
    QFile file(path);
    if (!file.exists()) {
        const QDir folder = QFileInfo(path).absoluteDir();
        qCCritical(lcClient).noquote() << QStringLiteral("❌ Session file was not created: ") + path
                + QStringLiteral(" (folder holds: ") + folder.entryList(QDir::Files).join(QStringLiteral(", ")) + u')';
        return;
    }
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        qCCritical(lcClient).noquote() << QStringLiteral("❌ Session file is empty: ") + path;
        return;
    }
    try {
        const ordered_json saved = to_ordered(file.readAll());
        if (!saved.contains("user") || !saved.contains("id_token"))
            qCCritical(lcClient).noquote() << QStringLiteral("❌ Session file is missing required fields");
        else
            qCInfo(lcClient).noquote() << QStringLiteral("✅ Session saved to: ") + path;
    } catch (const std::exception& error) {
        qCCritical(lcClient).noquote() << QStringLiteral("❌ Saved session file is not valid JSON: ") + QString::fromUtf8(error.what());
        file.close();
        QFile::remove(path);
    }
}

// ---- sign-in, refresh, sign-out -----------------------------------------

std::pair<bool, QString> DirectFirebaseClient::sign_in_with_email_password(const QString& email, const QString& password)
{
    // The REST route runs when there is no Firebase client, or when the client's failure is marked
    // as worth another route; any other failure is returned at once. Exceptions, for instance from
    // parsing the answer, become a failed result with a message.
    try {
        if (d_->firebase) {
            bool worth_retry = false;
            auto result = sign_in_via_firebase_client(email, password, worth_retry);
            if (result.first || !worth_retry)
                return result;
            qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Firebase client sign-in failed, trying REST API: ") + result.second;
        }
        return sign_in_via_rest(email, password);
    } catch (const std::exception& error) {
        return {false, QStringLiteral("Sign in failed: ") + QString::fromUtf8(error.what())};
    }
}

std::pair<bool, QString> DirectFirebaseClient::sign_in_via_firebase_client(const QString& email, const QString& password,
                                                                          bool& worth_retry)
{
    const RestResult result = d_->firebase->sign_in_with_password(email, password);
    // Set before the first return, so the caller can rely on it for each outcome.
    worth_retry = result.worth_another_route();
    // With status 0 or 200 the body holds no refusal by the service to quote, so the client's own
    // error text is passed on. For other statuses the message is taken from the body.
    if (!result.ok && (result.status == 0 || result.status == 200))
        return {false, result.error};
    if (!result.ok) {
        const QString message = FirebaseRestClient::service_error_message(result.body);
        return {false, QStringLiteral("Authentication failed: ") + (message.isEmpty() ? QStringLiteral("Unknown error") : message)};
    }
    // The raw body goes along so that the stored user record keeps the service's fields and their
    // order, not just the ones this code reads.
    set_signed_in(result.value.toObject(), result.body);
    // save_session tests the same flag; asking here as well only chooses the log line. What
    // becomes of the file does not alter the result of the sign-in.
    if (remember_session())
        save_session();
    else
        qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Remember session is disabled, not saving");
    qCInfo(lcClient).noquote() << QStringLiteral("✅ Successfully signed in user via Firebase client: ") + email;
    return {true, QStringLiteral("Sign in successful via Firebase client")};
}

std::pair<bool, QString> DirectFirebaseClient::sign_in_via_rest(const QString& email, const QString& password)
{
    // The key is tested again because this route also serves the case where the constructor made
    // no Firebase client for want of a usable key.
    const QString api_key = d_->config.value(QStringLiteral("api_key")).toString();
    if (api_key.isEmpty() || api_key.startsWith(deployment::placeholder_api_key_prefix()))
        return {false, QStringLiteral("Valid Firebase API key required for authentication")};
    const HttpResponse response = HttpClient::send(
        FirebaseRestClient::sign_in_request(d_->endpoints.identity_url, api_key, email, password));
    // No reply means there is no status or body to look at, so this must come before the status
    // test.
    if (!response.has_reply())
        return {false, response.error};
    if (response.status != 200) {
        const QString message = FirebaseRestClient::service_error_message(response.body);
        return {false, QStringLiteral("Authentication failed: ") + (message.isEmpty() ? QStringLiteral("Unknown error") : message)};
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        return {false, QStringLiteral("Invalid JSON response: ") + parse_error.errorString()};
    const QJsonObject answer = document.object();
    // Only these five fields are kept, and one missing from the answer becomes an empty text. Both
    // arguments of set_signed_in are made from this one object, so the record and the tokens
    // agree.
    ordered_json user = ordered_json::object();
    user["localId"] = answer.value(QStringLiteral("localId")).toString().toStdString();
    user["email"] = answer.value(QStringLiteral("email")).toString().toStdString();
    user["displayName"] = answer.value(QStringLiteral("displayName")).toString().toStdString();
    user["idToken"] = answer.value(QStringLiteral("idToken")).toString().toStdString();
    user["refreshToken"] = answer.value(QStringLiteral("refreshToken")).toString().toStdString();
    set_signed_in(to_qt(user), QByteArray::fromStdString(user.dump()));
    if (remember_session())
        save_session();
    else
        qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Remember session is disabled, not saving");
    qCInfo(lcClient).noquote() << QStringLiteral("✅ Successfully signed in user via REST API: ") + email;
    return {true, QStringLiteral("Sign in successful via REST API")};
}

// Only loading a saved session raises the flag. A token that grows old while the program runs is
// renewed by with_fresh_token instead, once the database refuses it.
bool DirectFirebaseClient::token_refresh_due() const
{
    return d_->refresh_due;
}

// With `sign_out_when_refused` false, even a refused refresh token leaves the session in memory,
// although refresh_token_once has removed its file. With true, a refusal clears the memory too. A
// refresh that merely failed keeps both in either case.
SessionRefresh DirectFirebaseClient::refresh_saved_session(bool sign_out_when_refused)
{
    // Reads and clears the flag in one step, so of two threads calling at once only one refreshes.
    // It is not raised again after a failure: later calls return NotDue, and the next attempt
    // comes from a database call that meets an expired token.
    if (!d_->refresh_due.exchange(false))
        return SessionRefresh::NotDue;
    qCInfo(lcClient).noquote() << QStringLiteral("Token is approaching expiry, attempting refresh...");
    const SessionRefresh outcome = refresh_token_once();
    if (outcome == SessionRefresh::Refused && sign_out_when_refused) {
        // The service has ended this session: the start asks for a sign-in
        // instead of running on a token that no longer works.
        QMutexLocker lock(&d_->mutex);
        d_->session.user = ordered_json::object();
        d_->session.id_token.clear();
        d_->session.refresh_token.clear();
        d_->session.token_issued_at = {};
    } else if (outcome != SessionRefresh::Refreshed) {
        qCWarning(lcClient).noquote() << QStringLiteral("Token refresh failed, but keeping session for retry later");
    }
    return outcome;
}

// Does not look at refresh_due, so a database call can renew the token whenever it is refused.
bool DirectFirebaseClient::refresh_auth_token()
{
    return refresh_token_once() == SessionRefresh::Refreshed;
}

SessionRefresh DirectFirebaseClient::refresh_token_once()
{
    // Works on a copy, so the network call below runs without a lock and other threads can go on
    // reading the old token meanwhile.
    const QString refresh_token = d_->snapshot().refresh_token;
    if (refresh_token.isEmpty()) {
        qCWarning(lcClient).noquote() << QStringLiteral("No refresh token available");
        return SessionRefresh::Failed;
    }
    // Unlike sign-in, a refresh has no REST route of its own: without the Firebase client it fails
    // and the session stays as it was.
    if (!d_->firebase) {
        qCWarning(lcClient).noquote() << QStringLiteral("No auth client available for token refresh");
        return SessionRefresh::Failed;
    }
    const RestResult result = d_->firebase->refresh_id_token(refresh_token);
    if (!result.ok) {
        // Only the service's own refusal of the refresh token ends the saved
        // session; an outage, a time-out or any other answer leaves it for a retry.
        if (FirebaseRestClient::is_refused_refresh_token(result)) {
            qCWarning(lcClient).noquote() << QStringLiteral("Refresh token is invalid or expired, clearing session");
            // Keeps the deletion from falling into the middle of a save on another thread. The
            // session in memory is left for the caller to decide on.
            QMutexLocker file_lock(&d_->file_mutex);
            delete_session_file();
            return SessionRefresh::Refused;
        }
        qCWarning(lcClient).noquote() << QStringLiteral("Token refresh failed (temporary): ") + result.error;
        return SessionRefresh::Failed;
    }
    const QJsonObject tokens = result.value.toObject();
    const QString id_token = tokens.value(QStringLiteral("idToken")).toString();
    // An answer without a token changes nothing: the old tokens stay, and the outcome is Failed
    // rather than Refused, so the saved file survives.
    if (id_token.isEmpty()) {
        qCWarning(lcClient).noquote() << QStringLiteral("Invalid response from token refresh");
        return SessionRefresh::Failed;
    }
    {
        QMutexLocker lock(&d_->mutex);
        d_->session.id_token = id_token;
        const QString renewed = tokens.value(QStringLiteral("refreshToken")).toString();
        // A refresh token is replaced only by a new one; if the answer has none, the old one is
        // kept for the next refresh.
        if (!renewed.isEmpty())
            d_->session.refresh_token = renewed;
        d_->session.token_issued_at = d_->now();
    }
    // Outside the block above, since both remember_session() and save_session() lock the session
    // mutex themselves.
    if (remember_session())
        save_session();
    qCInfo(lcClient).noquote() << QStringLiteral("✅ Authentication token refreshed successfully");
    return SessionRefresh::Refreshed;
}

void DirectFirebaseClient::sign_out()
{
    // Taken from the user record before that is cleared, for the log line at the end.
    QString email;
    {
        QMutexLocker lock(&d_->mutex);
        email = text_of(d_->session.user, "email");
        d_->session.user = ordered_json::object();
        d_->session.id_token.clear();
        d_->session.refresh_token.clear();
        d_->session.token_issued_at = {};
    }
    // The session mutex has been released by now. No method here holds both mutexes at the same
    // time, so they cannot deadlock against each other; new code should keep it that way.
    QMutexLocker file_lock(&d_->file_mutex);
    if (QFile::exists(d_->session_file) && !QFile::remove(d_->session_file))
        qCCritical(lcClient).noquote() << QStringLiteral("❌ Could not delete the session file: ") + d_->session_file;
    qCInfo(lcClient).noquote() << QStringLiteral("✅ User signed out successfully: ") + email;
}

// ---- database -------------------------------------------------------------

namespace {

// Two overloads, so that with_fresh_token can judge the results of the Firebase client and plain
// HTTP responses alike.
bool refused_as_expired(const RestResult& result) { return result.token_expired; }
bool refused_as_expired(const HttpResponse& response) { return FirebaseRestClient::is_expired_token_refusal(response); }

// An ID token lives an hour: when the database refuses it as expired, the
// token is refreshed once per operation and the request repeated.
template <typename Call>
auto with_fresh_token(DirectFirebaseClient& client, bool& refreshed, Call call)
{
    auto result = call(client.id_token());
    // `refreshed` belongs to the caller and is shared by its calls: if the Firebase route of an
    // upload has used up the refresh, the REST route after it gets its refusal back without
    // another one. It is set before the attempt, so a failed refresh counts too, and the first
    // refusal is then the result.
    if (refused_as_expired(result) && !refreshed) {
        refreshed = true;
        qCInfo(lcClient).noquote() << QStringLiteral("🔄 ID token expired, refreshing it and repeating the request");
        if (client.refresh_auth_token())
            result = call(client.id_token());
    }
    return result;
}

QString response_text(const HttpResponse& response)
{
    // With a reply it gives status and body, such as "404 - Not found"; without one, the transport
    // error alone.
    return response.has_reply() ? QString::number(response.status) + QStringLiteral(" - ") + QString::fromUtf8(response.body)
                                : response.error;
}

} // namespace

static QString user_data_path(const QJsonObject& user, const QString& subpath)
{
    QString local_id = user.value(QStringLiteral("localId")).toString();
    if (local_id.isEmpty())
        local_id = QStringLiteral("unknown");
    // For localId "abc" and subpath "plans/list" this gives "users/abc/data/plans/list".
    return QStringLiteral("users/%1/data/%2").arg(local_id, subpath);
}

static QString database_path(const QJsonObject& user, const QString& module, const QString& filename)
{
    QString local_id = user.value(QStringLiteral("localId")).toString();
    if (local_id.isEmpty())
        local_id = QStringLiteral("unknown");
    // For localId "abc", module "sales" and file "orders.csv" this gives
    // "users/abc/data/sales/orders".
    return QStringLiteral("users/%1/data/%2/%3").arg(local_id, module, DirectFirebaseClient::remote_name(filename));
}

QString DirectFirebaseClient::remote_name(const QString& filename)
{
    // Firebase allows no full stop in a database key, so the extension has to go. The match is
    // case-sensitive: "orders.csv" becomes "orders", while "orders.CSV" stays.
    QString name = filename;
    name.remove(QStringLiteral(".csv"));
    return name;
}

// Goes by REST alone, without trying the Firebase client first. A path that holds nothing is a
// success here with a JSON null as its value, where download_data reports a failure.
DataRead DirectFirebaseClient::read_data(const QString& subpath, bool shallow)
{
    try {
        if (!is_authenticated())
            return {false, {}, QStringLiteral("User not authenticated")};
        const QString path = user_data_path(current_user(), subpath);
        bool refreshed = false;
        const HttpResponse response = with_fresh_token(*this, refreshed, [&](const QString& token) {
            HttpRequest request = FirebaseRestClient::database_request("GET", d_->database_url, path, token);
            if (shallow) {
                // Built from the address's own query, so parameters already in it are kept. With
                // shallow=true the database answers with the keys of an object and `true` in place
                // of nested values, which spares loading the whole branch.
                QUrlQuery query(request.url);
                query.addQueryItem(QStringLiteral("shallow"), QStringLiteral("true"));
                request.url.setQuery(query);
            }
            return HttpClient::send(request);
        });
        if (!response.has_reply() || response.status != 200)
            return {false, {}, QStringLiteral("REST API read failed: ") + response_text(response)};
        QJsonParseError error;
        // The answer may be a bare value such as 5 or null, so it is wrapped to make an array:
        // "[5]" parses, and element 0 is the 5.
        const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]", &error);
        if (error.error != QJsonParseError::NoError)
            return {false, {}, QStringLiteral("REST API read failed: the answer is not JSON")};
        return {true, document.array().at(0), QStringLiteral("Data read successfully via REST API")};
    } catch (const std::exception& error) {
        return {false, {}, QStringLiteral("Read error: ") + QString::fromUtf8(error.what())};
    }
}

// The general form of a database call: any method, body and extra headers, with status and ETag
// handed back for conditional writes. `answered` stays false when the user is not signed in, no
// reply came or something threw; once it is true, `status` tells how the service decided.
DataReply DirectFirebaseClient::request_data(const QByteArray& method, const QString& subpath, const QByteArray& body,
                                             const QList<QPair<QByteArray, QByteArray>>& headers)
{
    DataReply reply;
    try {
        if (!is_authenticated()) {
            reply.message = QStringLiteral("User not authenticated");
            return reply;
        }
        const QString path = user_data_path(current_user(), subpath);
        bool refreshed = false;
        const HttpResponse response = with_fresh_token(*this, refreshed, [&](const QString& token) {
            // Built inside the call because the token is part of the request; a repeat after a
            // refresh needs a new one.
            HttpRequest request = FirebaseRestClient::database_request(method, d_->database_url, path, token, body);
            request.headers += headers;
            return HttpClient::send(request);
        });
        if (!response.has_reply()) {
            reply.message = QStringLiteral("REST API request failed: ") + response.error;
            return reply;
        }
        reply.answered = true;
        reply.status = response.status;
        // Firebase sends an ETag only when the request asks for it with the X-Firebase-ETag
        // header, which the caller has to put in `headers`.
        reply.etag = response.header("ETag");
        const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]");
        // A body that is not JSON gives a null value, while an empty body parses as "[]" and gives
        // an undefined one. Neither changes the status, so success is read from ok().
        reply.value = document.isArray() ? document.array().at(0) : QJsonValue();
        reply.message = reply.ok() ? QStringLiteral("Request done via REST API")
                                   : QStringLiteral("REST API request failed: ") + response_text(response);
    } catch (const std::exception& error) {
        reply.message = QStringLiteral("Request error: ") + QString::fromUtf8(error.what());
    }
    return reply;
}

std::pair<bool, QString> DirectFirebaseClient::upload_data(const QString& module, const QString& filename, const QJsonValue& data)
{
    // Serialised inside an array, whose two brackets are then cut off, so that bare values work
    // too: "[true]" becomes "true".
    return upload_json(module, filename, QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// `body` is sent as it stands and must already be JSON text. The write replaces whatever the path
// held before.
std::pair<bool, QString> DirectFirebaseClient::upload_json(const QString& module, const QString& filename, const QByteArray& body)
{
    try {
        if (!is_authenticated())
            return {false, QStringLiteral("User not authenticated")};
        const QString path = database_path(current_user(), module, filename);
        bool refreshed = false;
        if (d_->firebase) {
            const RestResult result = with_fresh_token(*this, refreshed, [&](const QString& token) {
                return d_->firebase->set_json(path, body, token);
            });
            if (result.ok) {
                qCInfo(lcClient).noquote() << QStringLiteral("✅ Data uploaded via Firebase client: ") + path;
                return {true, QStringLiteral("Data uploaded successfully via Firebase client")};
            }
            qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Firebase client upload failed: ") + result.error;
            // A failure that REST would only repeat ends here. The caller gets a general message;
            // the cause is in the log line above.
            if (!result.worth_another_route())
                return {false, QStringLiteral("All upload methods failed")};
        }
        // Asked again, because another thread may have signed out since the check at the top.
        if (id_token().isEmpty()) {
            qCWarning(lcClient).noquote() << QStringLiteral("Authentication token not available");
            return {false, QStringLiteral("All upload methods failed")};
        }
        const HttpResponse response = with_fresh_token(*this, refreshed, [&](const QString& token) {
            return HttpClient::send(FirebaseRestClient::database_request("PUT", d_->database_url, path, token, body));
        });
        if (response.has_reply() && response.status == 200) {
            qCInfo(lcClient).noquote() << QStringLiteral("✅ Data uploaded via REST API: ") + path;
            return {true, QStringLiteral("Data uploaded successfully via REST API")};
        }
        qCWarning(lcClient).noquote() << QStringLiteral("REST API upload failed: ") + response_text(response);
        return {false, QStringLiteral("All upload methods failed")};
    } catch (const std::exception& error) {
        return {false, QStringLiteral("Upload error: ") + QString::fromUtf8(error.what())};
    }
}

DownloadResult DirectFirebaseClient::download_data(const QString& module, const QString& filename)
{
    // Follows the same two routes as upload_json, sharing one token refresh between them.
    try {
        if (!is_authenticated())
            return {false, std::nullopt, QStringLiteral("User not authenticated")};
        const QString path = database_path(current_user(), module, filename);
        bool refreshed = false;
        if (d_->firebase) {
            const RestResult result = with_fresh_token(*this, refreshed, [&](const QString& token) {
                return d_->firebase->get_value(path, token);
            });
            // Firebase answers null for a path that holds nothing, so a null counts as "No data
            // found" and not as data.
            if (result.ok && !result.value.isNull()) {
                qCInfo(lcClient).noquote() << QStringLiteral("✅ Data downloaded via Firebase client: ") + path;
                return {true, result.value, QStringLiteral("Data downloaded successfully via Firebase client")};
            }
            qCWarning(lcClient).noquote() << QStringLiteral("⚠️ Firebase client download failed: ")
                    + (result.ok ? QStringLiteral("No data found") : result.error);
            if (!result.worth_another_route())
                return {false, std::nullopt, QStringLiteral("All download methods failed")};
        }
        if (id_token().isEmpty()) {
            qCWarning(lcClient).noquote() << QStringLiteral("Authentication token not available");
            return {false, std::nullopt, QStringLiteral("All download methods failed")};
        }
        const HttpResponse response = with_fresh_token(*this, refreshed, [&](const QString& token) {
            return HttpClient::send(FirebaseRestClient::database_request("GET", d_->database_url, path, token));
        });
        if (response.has_reply() && response.status == 200) {
            const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]");
            const QJsonValue value = document.array().at(0);
            // Three cases fail here: a body that is not JSON leaves the document null, an empty
            // body gives an undefined value, and a path without data gives null.
            if (!document.isNull() && !value.isNull() && !value.isUndefined()) {
                qCInfo(lcClient).noquote() << QStringLiteral("✅ Data downloaded via REST API: ") + path;
                return {true, value, QStringLiteral("Data downloaded successfully via REST API")};
            }
            qCWarning(lcClient).noquote() << QStringLiteral("No data found");
        } else {
            qCWarning(lcClient).noquote() << QStringLiteral("REST API download failed: ") + response_text(response);
        }
        return {false, std::nullopt, QStringLiteral("All download methods failed")};
    } catch (const std::exception& error) {
        return {false, std::nullopt, QStringLiteral("Download error: ") + QString::fromUtf8(error.what())};
    }
}

DirectFirebaseClient* get_direct_firebase_client()
{
    // The start refreshes an old token itself, with the loading screen up.
    DirectFirebaseClientOptions options;
    // The caller therefore has to check token_refresh_due() and run refresh_saved_session() before
    // relying on the restored token.
    options.defer_token_refresh = true;
    // Built at the first call, which also loads the saved session; C++ makes this happen once even
    // if threads arrive together. The object lives until the program ends and must not be deleted
    // through the returned pointer.
    static DirectFirebaseClient client(application_dir(), options);
    return &client;
}

} // namespace kestrova

/*
 * Builds the web configuration of the cloud project and checks the service addresses named in it.
 * FirebaseManager prepares a fallback map from the environment, a file in the working folder or
 * the deployment values. load_firebase_web_config prefers its own file under config/ and turns to
 * that fallback only when the file does not exist. Keys come in two spellings, and the two name
 * tables drive every translation between them. checked_service_url then decides whether a
 * configured address may replace a built-in one.
 */
#include "core/config/firebase_web_config.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QUrl>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcWebConfig, "src.core.firebase_web_config.FirebaseManager")

namespace kestrova {

namespace deployment {
QString project_id() { return QStringLiteral("kestrova-app"); }
QString auth_domain() { return QStringLiteral("kestrova-app.firebaseapp.com"); }
QString database_url() { return QStringLiteral("https://kestrova-app-default-rtdb.firebaseio.com"); }
QString storage_bucket() { return QStringLiteral("kestrova-app.appspot.com"); }
QString functions_base_url() { return QStringLiteral("https://us-central1-kestrova-app.cloudfunctions.net"); }
QString identity_url() { return QStringLiteral("https://identitytoolkit.googleapis.com"); }
QString securetoken_url() { return QStringLiteral("https://securetoken.googleapis.com"); }
QString placeholder_api_key_prefix() { return QStringLiteral("AIzaSyXXXX"); }
} // namespace deployment

// Unopenable files, JSON errors and a top level that is not an object all leave as
// std::runtime_error, so callers need one catch for every failure.
QJsonObject read_json_object(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(error.errorString().toStdString());
    if (!document.isObject())
        throw std::runtime_error("the JSON text is not an object");
    return document.object();
}

namespace {

// All seven client names are present here, so a file that sets only some of them still gives a
// complete map.
QJsonObject deployment_defaults_client_form()
{
    return QJsonObject{
        {QStringLiteral("apiKey"), QString()},
        {QStringLiteral("authDomain"), deployment::auth_domain()},
        {QStringLiteral("databaseURL"), deployment::database_url()},
        {QStringLiteral("projectId"), deployment::project_id()},
        {QStringLiteral("storageBucket"), deployment::storage_bucket()},
        {QStringLiteral("messagingSenderId"), QString()},
        {QStringLiteral("appId"), QString()},
    };
}


QString text_of(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

// The service addresses are not among the seven keys; the configuration may
// still name them (a local emulator).
const QList<QPair<QString, QString>>& service_key_names()
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("identity_url"), QStringLiteral("identityUrl")},
        {QStringLiteral("securetoken_url"), QStringLiteral("securetokenUrl")},
    };
    return names;
}

QJsonObject build_fallback(const QString& working_dir)
{
    // A variable that is set decides alone: its object is returned as it stands, with no
    // deployment values merged in, and bad JSON throws instead of moving on to the files.
    const QByteArray env = qgetenv("FIREBASE_WEB_CONFIG");
    if (!env.isNull()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(env, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error(error.error != QJsonParseError::NoError
                                         ? error.errorString().toStdString()
                                         : "FIREBASE_WEB_CONFIG is not a JSON object");
        return document.object();
    }
    const QDir dir(working_dir);
    // The first of the two files that exists decides. If it cannot be read, the exception leaves
    // the function and the second file is not tried.
    for (const QString& name : {QStringLiteral("secure_firebase_config.json"), QStringLiteral("firebase_config.json")}) {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path))
            continue;
        const QJsonObject file = read_json_object(path);
        QJsonObject result = deployment_defaults_client_form();
        // Keys found in the file overwrite the deployment values; the others keep them. The file
        // uses the snake case names, the result the client names.
        for (const auto& [file_key, client_key] : web_config_key_names())
            if (file.contains(file_key))
                result.insert(client_key, file.value(file_key));
        for (const auto& [file_key, client_key] : service_key_names())
            if (file.contains(file_key))
                result.insert(client_key, file.value(file_key));
        return result;
    }
    return deployment_defaults_client_form();
}

// Copies from client name to file name only, and never over a file name that is already there. A
// map holding just projectId gains project_id with the same value.
void add_file_form(QJsonObject& map)
{
    auto add = [&map](const QList<QPair<QString, QString>>& names) {
        for (const auto& [file_key, client_key] : names)
            if (map.contains(client_key) && !map.contains(file_key))
                map.insert(file_key, map.value(client_key));
    };
    add(web_config_key_names());
    add(service_key_names());
}

QJsonObject both_forms(const QJsonObject& client_form)
{
    QJsonObject map = client_form;
    add_file_form(map);
    return map;
}

bool is_loopback_host(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses numeric addresses only and looks up no names, so any host name other
    // than localhost gives a null address and counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// The file name comes first in each pair and the client name second; the loops that unpack the
// pairs rely on this order.
const QList<QPair<QString, QString>>& web_config_key_names()
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("api_key"), QStringLiteral("apiKey")},
        {QStringLiteral("auth_domain"), QStringLiteral("authDomain")},
        {QStringLiteral("database_url"), QStringLiteral("databaseURL")},
        {QStringLiteral("project_id"), QStringLiteral("projectId")},
        {QStringLiteral("storage_bucket"), QStringLiteral("storageBucket")},
        {QStringLiteral("messaging_sender_id"), QStringLiteral("messagingSenderId")},
        {QStringLiteral("app_id"), QStringLiteral("appId")},
    };
    return names;
}

FirebaseManager::FirebaseManager(const QString& working_dir)
{
    try {
        config = build_fallback(working_dir);
    } catch (const std::exception& error) {
        qCCritical(lcWebConfig).noquote() << QStringLiteral("Error loading Firebase config: ") + QString::fromUtf8(error.what());
        // A failed build leaves an empty object, which load_firebase_web_config reads as a sign to
        // use the deployment values. The constructor therefore does not throw for a damaged
        // source.
        config = {};
    }
}

FirebaseManager& firebase_manager()
{
    // Built on the first call, with the current folder of that moment; a later change of folder or
    // of the environment variable has no effect on it.
    static FirebaseManager manager(QDir::currentPath());
    return manager;
}

QJsonObject load_firebase_web_config(const QString& working_dir, const FirebaseManager& fallback)
{
    const QString path = QDir(working_dir).filePath(QStringLiteral("config/secure_firebase_config.json"));
    // Once this file exists the fallback is not consulted, neither for missing keys nor after a
    // read error, which gives an empty object.
    if (QFile::exists(path)) {
        try {
            const QJsonObject file = read_json_object(path);
            QJsonObject map;
            for (const auto& [file_key, client_key] : web_config_key_names()) {
                // A key that is absent or not a string becomes an empty text, so both names exist
                // for all seven keys.
                const QString value = text_of(file, file_key);
                map.insert(file_key, value);
                map.insert(client_key, value);
            }
            // Service addresses are copied only when present and under their file names alone, so
            // their absence stays visible to the caller.
            for (const auto& [file_key, client_key] : service_key_names())
                if (file.contains(file_key))
                    map.insert(file_key, file.value(file_key));
            return map;
        } catch (const std::exception& error) {
            qCCritical(lcWebConfig).noquote() << QStringLiteral("Error loading Firebase config: ") + QString::fromUtf8(error.what());
            return {};
        }
    }
    if (fallback.config.isEmpty())
        return both_forms(deployment_defaults_client_form());
    return both_forms(fallback.config);
}

QString checked_service_url(const QString& configured, const QString& fallback, const QString& what)
{
    const QString text = configured.trimmed();
    if (text.isEmpty())
        return fallback;
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // Plain http passes only for this computer: http with localhost is accepted, while http with
    // another host name is refused. The scheme was lowered above, so HTTPS in capitals passes too.
    if (url.isValid() && !url.host().isEmpty()
        && (scheme == u"https" || (scheme == u"http" && is_loopback_host(url.host()))))
        return text.endsWith(u'/') ? text.chopped(1) : text;
    // User info and the query are cut from the logged address because they can carry credentials.
    qCWarning(lcWebConfig).noquote() << QStringLiteral("⚠️ Refusing %1 address %2: only https, or http on this computer, is allowed")
                                            .arg(what, QUrl(text).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString());
    return fallback;
}

} // namespace kestrova

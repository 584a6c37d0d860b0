/*
 * Finds the OAuth client that the Google sign-in runs with and decides whether it is usable.
 * load_client_settings() is the way in: complete environment values win, otherwise the JSON file
 * under the data folder goes through parse_client_settings(), which accepts it only with a client
 * id and two endpoints that is_allowed_endpoint() lets through. A source that gives nothing usable
 * ends in an empty optional, with the reason in the log.
 */
#include "modules/todos/models/google_client_settings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcClientSettings, "src.trackers.todo_tracker.GoogleTasksIntegration")

namespace {

// All or nothing: with one of the three variables unset or empty the whole set is ignored, so
// values from the environment never mix with values from the file.
std::optional<GoogleClientSettings> from_environment()
{
    const QString id = qEnvironmentVariable("GOOGLE_OAUTH_CLIENT_ID");
    const QString secret = qEnvironmentVariable("GOOGLE_OAUTH_CLIENT_SECRET");
    const QString project = qEnvironmentVariable("GOOGLE_OAUTH_PROJECT_ID");
    if (id.isEmpty() || secret.isEmpty() || project.isEmpty())
        return std::nullopt;
    GoogleClientSettings settings;
    settings.client_id = id;
    settings.client_secret = secret;
    settings.project_id = project;
    // The environment names no endpoints, so Google's own are filled in; both are https, as
    // is_allowed_endpoint() asks of those read from a file.
    settings.auth_uri = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/auth"));
    settings.token_uri = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    settings.redirect_uris = {QStringLiteral("http://localhost:8080/"), QStringLiteral("http://localhost")};
    return settings;
}

} // namespace

QString client_settings_path(const QString& data_dir)
{
    return QDir(data_dir).filePath(QStringLiteral("config/google_oauth_credentials.json"));
}

QString missing_client_settings_message(const QString& data_dir)
{
    // The path is made absolute and gets the platform's separators, so that the user can find the
    // folder from the message alone. Its relative part must stay the same as in
    // client_settings_path(), which decides where the file is looked for.
    return QStringLiteral("Google Tasks cannot connect: the Google OAuth client credentials are missing.\n\n"
                          "To add them, either:\n"
                          "• save the OAuth client file of a desktop application from your Google Cloud project as\n"
                          "   %1\n"
                          "• or set the environment variables GOOGLE_OAUTH_CLIENT_ID, GOOGLE_OAUTH_CLIENT_SECRET "
                          "and GOOGLE_OAUTH_PROJECT_ID.\n\n"
                          "Then restart the application and connect again.")
        .arg(QDir::toNativeSeparators(QDir(data_dir).absoluteFilePath(QStringLiteral("config/google_oauth_credentials.json"))));
}

bool is_allowed_endpoint(const QUrl& url)
{
    // An absent auth_uri or token_uri arrives here as an empty QUrl and is turned down by this
    // test.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    if (url.host() == u"localhost")
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

ParsedClientSettings parse_client_settings(const QByteArray& json)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    // Valid JSON of another kind, such as an array, leaves parse_error at NoError and so needs a
    // text of its own.
    if (!document.isObject())
        return {std::nullopt, parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                           : QStringLiteral("not a JSON object")};
    const QJsonObject root = document.object();
    // The presence of "installed" decides, not its content: if it is there but is no object,
    // client is empty and the client_id test below rejects the file without a look at "web".
    const QJsonObject client = root.contains(u"installed") ? root.value(u"installed").toObject()
                                                           : root.value(u"web").toObject();
    GoogleClientSettings settings;
    settings.client_id = client.value(u"client_id").toString();
    settings.client_secret = client.value(u"client_secret").toString();
    settings.project_id = client.value(u"project_id").toString();
    settings.auth_uri = QUrl(client.value(u"auth_uri").toString());
    settings.token_uri = QUrl(client.value(u"token_uri").toString());
    for (const QJsonValue& uri : client.value(u"redirect_uris").toArray())
        settings.redirect_uris << uri.toString();
    if (settings.client_id.isEmpty())
        return {std::nullopt, QStringLiteral("no client_id in the installed-application settings")};
    if (!is_allowed_endpoint(settings.auth_uri) || !is_allowed_endpoint(settings.token_uri))
        return {std::nullopt, QStringLiteral("auth_uri and token_uri must be https (or http to this machine)")};
    return {settings, {}};
}

std::optional<GoogleClientSettings> load_client_settings(const QString& data_dir)
{
    if (auto settings = from_environment())
        return settings;
    QFile file(client_settings_path(data_dir));
    if (file.exists()) {
        // A file that cannot be opened or is rejected logs its cause and falls through to the
        // general warning, giving two log entries; a file that does not exist gives only the last
        // one.
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcClientSettings).noquote()
                << QStringLiteral("Failed to load Google credentials from file: ") + file.errorString();
        } else {
            ParsedClientSettings parsed = parse_client_settings(file.readAll());
            if (parsed.settings)
                return parsed.settings;
            qCWarning(lcClientSettings).noquote()
                << QStringLiteral("Failed to load Google credentials from file: ") + parsed.error;
        }
    }
    qCWarning(lcClientSettings).noquote()
        << QStringLiteral("Google OAuth credentials not configured. Google Tasks integration will be disabled.");
    return std::nullopt;
}

} // namespace kestrova::todos

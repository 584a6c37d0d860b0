#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kestrova::todos {

// The OAuth client of an installed application, from the environment or from
// the user's own client-secrets file; nothing of it ships with the program.
struct GoogleClientSettings {
    QString client_id;
    QString client_secret;
    QString project_id;
    QUrl auth_uri;
    QUrl token_uri;
    QStringList redirect_uris;
};

inline constexpr auto kTasksScope = "https://www.googleapis.com/auth/tasks";
inline constexpr auto kDefaultTasksBase = "https://tasks.googleapis.com/tasks/v1/";

// {data_dir}/config/google_oauth_credentials.json
QString client_settings_path(const QString& data_dir);

// What the page tells a user whose data folder and environment hold no OAuth
// client: that it is missing and the two ways to add one.
QString missing_client_settings_message(const QString& data_dir);

// The environment's three GOOGLE_OAUTH_* values when all are set, else the
// file; nothing (with the reason logged) when neither gives usable settings.
std::optional<GoogleClientSettings> load_client_settings(const QString& data_dir);

// Google's client-secrets JSON ("installed" or "web" object); an error text
// when it is not such a file or names an endpoint we refuse.
struct ParsedClientSettings {
    std::optional<GoogleClientSettings> settings;
    QString error;
};
ParsedClientSettings parse_client_settings(const QByteArray& json);

// Secrets travel only over https; plain http only to this machine.
bool is_allowed_endpoint(const QUrl& url);

} // namespace kestrova::todos

#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace kestrova {

// Values of this deployment's cloud project, all in one place.
namespace deployment {
QString project_id();
QString auth_domain();
QString database_url();
QString storage_bucket();
QString functions_base_url();
QString identity_url();      // the identity (password sign-in) service
QString securetoken_url();   // the secure-token (refresh) service
// The configuration template's API key: a real key's start, then X's.
QString placeholder_api_key_prefix();
} // namespace deployment

// The seven web configuration keys: file form (snake case) and client form.
const QList<QPair<QString, QString>>& web_config_key_names();

// The fallback web configuration (client form), built once per process from
// FIREBASE_WEB_CONFIG, secure_firebase_config.json or firebase_config.json in
// the working folder, or the deployment defaults.
class FirebaseManager {
public:
    explicit FirebaseManager(const QString& working_dir);
    QJsonObject config;
};

FirebaseManager& firebase_manager();

// The web configuration of the session client: every value under both names.
// Reads config/secure_firebase_config.json of working_dir, else the fallback.
QJsonObject load_firebase_web_config(const QString& working_dir, const FirebaseManager& fallback);

// A service base URL from the configuration: https, or http on a loopback
// host only; anything else (logged) gives the fallback. Empty gives the fallback.
// Reads a UTF-8 JSON file whose top level must be an object; throws
// std::runtime_error with the reason otherwise.
QJsonObject read_json_object(const QString& path);

QString checked_service_url(const QString& configured, const QString& fallback, const QString& what);

} // namespace kestrova

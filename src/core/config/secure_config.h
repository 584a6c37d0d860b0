#pragma once

#include <QJsonValue>
#include <QString>

namespace kestrova {

// The cloud subsystem's backend settings (config/secure_firebase_config.json).
// Values are kept as the file holds them; the accessors read them by the
// file's truth rules (false, 0, "", [], {} and null are false, all else is
// true, so a non-empty text in `enabled` counts as true).
struct SecureFirebaseConfig {
    QJsonValue project_id;
    QJsonValue auth_domain;
    QJsonValue functions_base_url;
    QJsonValue enabled;
    QJsonValue auto_sync;
    QJsonValue sync_interval;
    QJsonValue remember_session;
    QJsonValue timeout_seconds;
    QJsonValue retry_attempts;
    QJsonValue backend_type;

    bool is_enabled() const;
    bool is_auto_sync() const;
    int sync_interval_seconds() const;
    QString backend_type_text() const;
    // functions_base_url non-empty and enabled.
    bool is_configured() const;

    static SecureFirebaseConfig defaults();
};

// Loads the backend settings once: the first existing file of
// config/secure_firebase_config.json, secure_firebase_config_replit.json and
// secure_firebase_config.json in the working folder; writes the defaults to
// the first of them when none exists.
class SecureConfigManager {
public:
    explicit SecureConfigManager(const QString& working_dir);

    const SecureFirebaseConfig& config() const { return config_; }
    QString config_path() const { return config_path_; }

private:
    void load();
    void save_defaults() const;

    QString config_path_;
    SecureFirebaseConfig config_;
};

// The process-wide backend settings, loaded at the first call.
const SecureFirebaseConfig& get_secure_config();

// functions_base_url non-empty and enabled.
bool is_firebase_configured();

} // namespace kestrova

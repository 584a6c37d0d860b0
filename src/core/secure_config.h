#pragma once

#include <QJsonValue>
#include <QString>

namespace kestrova {

// The cloud subsystem's backend settings (config/secure_firebase_config.json).
// Values are kept as the file holds them; the accessors read them the way
// a Python truth test would (a non-empty text in `enabled` counts as true).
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
};

// The process-wide backend settings, loaded at the first call.
const SecureFirebaseConfig& get_secure_config();

// functions_base_url non-empty and enabled.
bool is_firebase_configured();

} // namespace kestrova

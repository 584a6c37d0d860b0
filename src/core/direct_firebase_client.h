#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace kestrova {

// Result of a database read: ok, the value (absent on failure) and a message.
struct DownloadResult {
    bool ok = false;
    std::optional<QJsonValue> value;
    QString message;
};

// The one cloud session of the process: password sign-in, the session file,
// token refresh, JSON reads and writes under users/{localId}/data/{module}/{name}.
// Calls block (each up to 30 s) and may be made from any thread.
class DirectFirebaseClient {
public:
    // Builds the web configuration and restores a saved session.
    // app_dir: where data/config/firebase_session.json lives.
    explicit DirectFirebaseClient(const QString& app_dir);
    ~DirectFirebaseClient();
    DirectFirebaseClient(const DirectFirebaseClient&) = delete;
    DirectFirebaseClient& operator=(const DirectFirebaseClient&) = delete;

    bool is_authenticated() const;
    QJsonObject current_user() const;   // empty when signed out
    QString id_token() const;
    QString database_url() const;
    bool remember_session() const;
    void set_remember_session(bool remember);
    QString session_file() const;

    std::pair<bool, QString> sign_in_with_email_password(const QString& email, const QString& password);
    std::pair<bool, QString> upload_data(const QString& module, const QString& filename, const QJsonValue& data);
    DownloadResult download_data(const QString& module, const QString& filename);
    bool refresh_auth_token();
    void _save_session();
    void sign_out();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// The process-wide client, built at the first call over application_dir().
DirectFirebaseClient* get_direct_firebase_client();

} // namespace kestrova

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kestrova {

struct FirebaseEndpoints;

// What a client is built from besides its folder; tests give their own.
struct DirectFirebaseClientOptions {
    // The web configuration (both key forms); built from the working folder when absent.
    std::optional<QJsonObject> web_config;
    // Where the settings files and the alternative session file are looked for; empty: the current folder.
    QString working_dir;
    // Local time now; empty: the system clock.
    std::function<QDateTime()> clock;
    // A loaded token over 50 minutes old is refreshed by refresh_saved_session()
    // instead of inside the constructor (which then makes no network call).
    bool defer_token_refresh = false;
};

// The outcome of refreshing the ID token of a saved session.
enum class SessionRefresh {
    NotDue,     // no refresh was waiting
    Refreshed,  // a new ID token, saved when remembered
    Failed,     // the service could not be reached or answered otherwise: the session stays for a retry
    Refused,    // the service refused the refresh token: the session file is gone
};

// Result of a database read: ok, the value (absent on failure) and a message.
struct DownloadResult {
    bool ok = false;
    std::optional<QJsonValue> value;
    QString message;
};

// A read under the user's data tree: `answered` when the service replied
// (the value is null when it holds nothing there).
struct DataRead {
    bool answered = false;
    QJsonValue value;
    QString message;
};

// The answer to one database request under the user's data tree.
struct DataReply {
    bool answered = false; // a status came back
    int status = 0;
    QJsonValue value;      // the answer's JSON (the current value for a 412)
    QByteArray etag;       // empty when the database sent none
    QString message;
    bool ok() const { return answered && status >= 200 && status < 300; }
};

// The one cloud session of the process: password sign-in, the session file,
// token refresh, JSON reads and writes under users/{localId}/data/{module}/{name}.
// Calls block (each up to 30 s) and may be made from any thread.
class DirectFirebaseClient {
public:
    // Builds the web configuration and restores a saved session.
    // app_dir: where data/config/firebase_session.json lives.
    explicit DirectFirebaseClient(const QString& app_dir);
    DirectFirebaseClient(const QString& app_dir, const DirectFirebaseClientOptions& options);
    ~DirectFirebaseClient();
    DirectFirebaseClient(const DirectFirebaseClient&) = delete;
    DirectFirebaseClient& operator=(const DirectFirebaseClient&) = delete;

    bool is_authenticated() const;
    QJsonObject current_user() const;   // empty when signed out
    QString id_token() const;
    QString database_url() const;
    // The service addresses and key the client calls (for account calls of its own user).
    FirebaseEndpoints rest_endpoints() const;
    bool remember_session() const;
    void set_remember_session(bool remember);
    QString session_file() const;

    std::pair<bool, QString> sign_in_with_email_password(const QString& email, const QString& password);
    std::pair<bool, QString> upload_data(const QString& module, const QString& filename, const QJsonValue& data);
    // Uploads a value given as JSON text.
    std::pair<bool, QString> upload_json(const QString& module, const QString& filename, const QByteArray& json);
    DownloadResult download_data(const QString& module, const QString& filename);
    // The value at users/{localId}/data/{subpath} ("" for the whole tree);
    // shallow asks for the keys of the level only (a server may ignore it
    // and send the whole subtree).
    DataRead read_data(const QString& subpath, bool shallow = false);
    // One request at users/{localId}/data/{subpath} with extra headers
    // (X-Firebase-ETag, if-match); an expired token is refreshed once.
    DataReply request_data(const QByteArray& method, const QString& subpath, const QByteArray& body = {},
                           const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // The database name of a file: its name with every ".csv" removed.
    static QString remote_name(const QString& filename);
    bool refresh_auth_token();
    // True while the loaded session's old token waits for its refresh.
    bool token_refresh_due() const;
    // Runs the waiting refresh (any thread; blocks up to the time-out). A
    // refused refresh token signs the client out in memory too when asked.
    SessionRefresh refresh_saved_session(bool sign_out_when_refused = true);
    // Writes the session file (when remembered); never fails towards its caller.
    void save_session();
    void sign_out();

private:
    struct Session;
    struct Private;
    bool load_session();
    bool check_loaded_session(const QString& path);
    void delete_session_file() const;
    void set_signed_in(const QJsonObject& user, const QByteArray& user_json);
    std::pair<bool, QString> sign_in_via_firebase_client(const QString& email, const QString& password, bool& worth_retry);
    std::pair<bool, QString> sign_in_via_rest(const QString& email, const QString& password);
    void verify_saved_file() const;
    SessionRefresh refresh_token_once();

    std::unique_ptr<Private> d_;
};

// The process-wide client, built at the first call over application_dir().
DirectFirebaseClient* get_direct_firebase_client();

} // namespace kestrova

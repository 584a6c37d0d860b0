#pragma once

#include "modules/todos/models/google_client_settings.h"
#include "modules/todos/models/google_token.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::todos {

struct GoogleApiOptions {
    QUrl tasks_base = QUrl(QString::fromLatin1(kDefaultTasksBase));
    int request_timeout_ms = 30000;
    int retry_base_ms = 1000;        // back-off before the 2nd try; doubled before the 3rd
    int max_retry_wait_ms = 60000;   // cap on a server's Retry-After
    int refresh_margin_s = 60;       // refresh this long before the access token expires
};

// What one call gave: a value, or the failure in words (never with a secret).
template <class T>
struct ApiResult {
    std::optional<T> value;
    int status = 0;
    QString error;
    bool ok() const { return value.has_value(); }
};

// The Tasks API v1 over the core HTTP layer, synchronous: it runs on the
// link's worker thread only. It keeps the token fresh, refreshes once on a
// 401, retries 429 and 5xx with back-off (three tries) and remembers in which
// list each task was seen.
class GoogleTasksApi {
public:
    using TokenGone = std::function<void()>;

    GoogleTasksApi(GoogleClientSettings settings, QString token_path, GoogleApiOptions options);

    // Reloads the token file (after a sign-in); false when there is no usable token.
    bool reload_token();
    bool has_token() const { return token_.has_value(); }
    // Called (on the worker) when a refused refresh deleted the token file.
    void set_token_gone_handler(TokenGone handler) { token_gone_ = std::move(handler); }
    void set_cancel_flag(std::shared_ptr<std::atomic_bool> flag) { cancel_ = std::move(flag); }

    ApiResult<QJsonArray> task_lists();
    ApiResult<QJsonArray> tasks(const QString& list_id, bool include_completed = true);
    ApiResult<QJsonObject> get_task(const QString& task_id);
    ApiResult<QString> insert_task(const QJsonObject& task, const QString& list_id = QStringLiteral("@default"));
    ApiResult<QJsonObject> patch_task(const QString& task_id, const QJsonObject& fields);
    ApiResult<bool> delete_task(const QString& task_id);

    // The list a task was last seen in ("@default" when not known).
    QString list_of(const QString& task_id) const;

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QString error;
        int retry_after_s = -1; // the server's Retry-After, when it sent one
    };
    Reply call(const QByteArray& method, const QUrl& url, const QByteArray& body = {});
    Reply send_once(const QByteArray& method, const QUrl& url, const QByteArray& body);
    enum class Refresh { Done, Refused, Failed };
    Refresh refresh_token();
    bool ensure_fresh_token();
    bool wait(int ms) const; // false when cancelled
    bool cancelled() const { return cancel_ && cancel_->load(); }
    QUrl url(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    QUrl task_url(const QString& list_id, const QString& task_id) const;
    // Finds a task not in the remembered lists by asking every list; empty when none has it.
    QString find_list_of(const QString& task_id);
    template <class T>
    ApiResult<T> failure(const Reply& reply, const QString& what) const;

    GoogleClientSettings settings_;
    QString token_path_;
    GoogleApiOptions options_;
    std::optional<GoogleToken> token_;
    TokenGone token_gone_;
    std::shared_ptr<std::atomic_bool> cancel_;
    QHash<QString, QString> list_of_task_;
};

} // namespace kestrova::todos

#pragma once

#include "modules/todos/models/google_client_settings.h"
#include "modules/todos/models/google_sign_in.h"
#include "modules/todos/models/google_tasks_api.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariantMap>

#include <QMutex>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::todos {

struct GoogleTasksOptions {
    GoogleApiOptions api;
    QString token_path;                    // empty: default_token_path(data_dir)
    int sign_in_timeout_ms = 5 * 60 * 1000;
    GoogleSignIn::BrowserOpener open_browser; // the widgets hand in the desktop's browser
};

// The link to the user's Google Tasks. Every Google call runs on one worker
// thread in the order it was queued; nothing here blocks the caller's thread
// on the network. Built without network I/O.
class GoogleTasksIntegration final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleTasksIntegration)

public:
    GoogleTasksIntegration(const QString& data_dir, GoogleTasksOptions options = {}, QObject* parent = nullptr);
    ~GoogleTasksIntegration() override; // drains the queue's running call, drops the rest

    // Client settings present and a token to call with (valid or refreshable).
    bool is_available() const;
    bool has_client_settings() const { return settings_.has_value(); }
    QString data_dir() const { return data_dir_; }
    QVariantMap get_auth_status() const;
    QString token_path() const { return token_path_; }

    // Starts an interactive sign-in; authentication_finished reports it.
    // Nothing (and false reported) without client settings.
    GoogleSignIn* authenticate();

    // Runs `job` on the worker after every job queued before it. The flag
    // is set by a Cancel; the job's requests then fail at once as "Cancelled".
    using Job = std::function<void(GoogleTasksApi& api)>;
    void enqueue(Job job, std::shared_ptr<std::atomic_bool> cancel = {});

signals:
    void authentication_finished(bool success, const QString& error);
    // Google refused the refresh token; the token file is gone.
    void disconnected();

private:
    QString data_dir_;
    GoogleTasksOptions options_;
    QString token_path_;
    std::optional<GoogleClientSettings> settings_;
    std::shared_ptr<std::atomic_bool> connected_;
    // The queue itself, not the worker's event loop, keeps the order: a call
    // waiting on the network spins a local loop that must not start the next job.
    void drain();
    QMutex queue_lock_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false; // worker thread only
    QThread worker_;
    QObject* worker_context_ = nullptr;
    std::unique_ptr<GoogleTasksApi> api_; // used on the worker only
    QPointer<GoogleSignIn> sign_in_;
};

} // namespace kestrova::todos

/*
 * Runs the application's Google Tasks calls on one worker thread and handles sign-in and
 * connection state. Callers hand jobs to enqueue, which stores them in a locked queue and wakes
 * drain on the worker to run them one after another. Both threads share the connected_ flag: the
 * constructor and a finished sign-in set it, and a refused token refresh clears it. Without client
 * settings no API client exists, so jobs are dropped unrun and a sign-in reports failure.
 */
#include "modules/todos/models/google_tasks_integration.h"

#include <QFile>
#include <QMutexLocker>
#include <QLoggingCategory>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcIntegration, "src.trackers.todo_tracker.GoogleTasksIntegration")

GoogleTasksIntegration::GoogleTasksIntegration(const QString& data_dir, GoogleTasksOptions options, QObject* parent)
    : QObject(parent)
    , data_dir_(data_dir)
    , options_(std::move(options))
    , token_path_(options_.token_path.isEmpty() ? default_token_path(data_dir) : options_.token_path)
    , settings_(load_client_settings(data_dir))
    , connected_(std::make_shared<std::atomic_bool>(false))
{
    silence_oauth_logging();
    if (!is_allowed_endpoint(options_.api.tasks_base)) {
        qCWarning(lcIntegration).noquote() << QStringLiteral("Refused Tasks address (https only): ")
                                                  + options_.api.tasks_base.toString(QUrl::RemoveQuery);
        // Dropping the settings switches the link off: no API client is built and is_available
        // stays false.
        settings_.reset();
    }
    worker_.setObjectName(QStringLiteral("GoogleTasks"));
    worker_.start();
    worker_context_ = new QObject;
    worker_context_->moveToThread(&worker_);
    if (!settings_)
        return;
    api_ = std::make_unique<GoogleTasksApi>(*settings_, token_path_, options_.api);
    // A token past its expiry still counts as connected when it can be refreshed: one that ran out
    // an hour ago gives true with a refresh token and the last warning below without one.
    const TokenFileRead token = read_token_file(token_path_);
    if (!token.exists)
        qCInfo(lcIntegration).noquote()
            << QStringLiteral("ℹ️ No Google Tasks credentials found - manual authentication required");
    else if (!token.token)
        qCWarning(lcIntegration).noquote() << QStringLiteral("Error reading token file: ") + token.error;
    else if (token.token->is_valid(QDateTime::currentDateTimeUtc()) || token.token->has_refresh_token())
        connected_->store(true);
    else
        qCWarning(lcIntegration).noquote() << QStringLiteral("Google token is expired and cannot be refreshed");
    // The worker only runs while this object lives (the destructor joins it).
    api_->set_token_gone_handler([this] {
        // This runs on the worker: the atomic flag changes at once, while the signal is posted so
        // that it is emitted on this object's own thread.
        connected_->store(false);
        QMetaObject::invokeMethod(this, [this] { emit disconnected(); }, Qt::QueuedConnection);
    });
}

GoogleTasksIntegration::~GoogleTasksIntegration()
{
    // The order matters: the interruption request stops drain before its next job, quit ends the
    // event loop and wait blocks until the running job has returned. Only then may the context
    // object and, after this body, the API client go, since the worker uses both.
    worker_.requestInterruption();
    worker_.quit();
    worker_.wait();
    delete worker_context_;
}

bool GoogleTasksIntegration::is_available() const
{
    return settings_.has_value() && connected_->load();
}

void GoogleTasksIntegration::enqueue(Job job, std::shared_ptr<std::atomic_bool> cancel)
{
    if (!api_ || !worker_context_)
        return;
    GoogleTasksApi* api = api_.get();
    {
        QMutexLocker lock(&queue_lock_);
        // A cancelled job still runs: its calls return at once and it reports back.
        queue_.push_back([api, job = std::move(job), cancel = std::move(cancel)] {
            // The flag belongs to this job alone, so it is taken out again below before the next
            // job could inherit it.
            api->set_cancel_flag(cancel);
            job(*api);
            api->set_cancel_flag({});
        });
    }
    // One wake-up is posted per job. A wake-up that finds drain busy or the queue empty does
    // nothing, because the running loop picks up new jobs itself.
    QMetaObject::invokeMethod(worker_context_, [this] { drain(); }, Qt::QueuedConnection);
}

void GoogleTasksIntegration::drain()
{
    if (draining_)
        return;
    draining_ = true;
    for (;;) {
        std::function<void()> next;
        {
            QMutexLocker lock(&queue_lock_);
            if (queue_.empty() || worker_.isInterruptionRequested())
                break;
            // The job is moved out and the lock released before it runs, so enqueue never waits
            // for a network call.
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        next();
    }
    draining_ = false;
}

GoogleSignIn* GoogleTasksIntegration::authenticate()
{
    if (!settings_) {
        qCWarning(lcIntegration).noquote() << QStringLiteral("Google OAuth credentials not configured. Cannot authenticate.");
        // Posted rather than emitted here, so the caller has the null return before the signal
        // arrives.
        QMetaObject::invokeMethod(this, [this] {
            emit authentication_finished(false, QStringLiteral("Google OAuth credentials not configured"));
        }, Qt::QueuedConnection);
        return nullptr;
    }
    if (sign_in_)
        sign_in_->cancel();
    qCInfo(lcIntegration).noquote() << QStringLiteral("Starting OAuth authentication flow...");
    auto* sign_in = new GoogleSignIn(*settings_, options_.open_browser, options_.sign_in_timeout_ms, this);
    sign_in_ = sign_in;
    connect(sign_in, &GoogleSignIn::finished, this,
            [this, sign_in](bool success, const QString& error, const GoogleToken& token) {
                sign_in->deleteLater();
                QString failure = error;
                if (success) {
                    failure = write_token_file(token_path_, token);
                    if (!failure.isEmpty())
                        failure = QStringLiteral("Could not save the Google token: ") + failure;
                }
                if (failure.isEmpty()) {
                    // The reload is queued like any other job: jobs already waiting run before it,
                    // and jobs enqueued from now on run after it.
                    connected_->store(true);
                    enqueue([](GoogleTasksApi& api) { api.reload_token(); });
                    qCInfo(lcIntegration).noquote() << QStringLiteral("Google Tasks service initialized successfully");
                }
                emit authentication_finished(failure.isEmpty(), failure);
            });
    sign_in->start();
    return sign_in;
}

QVariantMap GoogleTasksIntegration::get_auth_status() const
{
    // The token file is read afresh on each call, while is_available looks at the flag in memory,
    // so the two can disagree.
    QVariantMap status;
    const TokenFileRead token = read_token_file(token_path_);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool valid = token.token && token.token->is_valid(now);
    const bool expired = token.token && token.token->is_expired(now);
    if (token.exists && !token.token)
        qCWarning(lcIntegration).noquote() << QStringLiteral("Error reading token file: ") + token.error;
    status.insert(QStringLiteral("libraries_available"), true);
    status.insert(QStringLiteral("service_available"), is_available());
    status.insert(QStringLiteral("credentials_exist"), token.exists);
    status.insert(QStringLiteral("credentials_valid"), valid);
    status.insert(QStringLiteral("credentials_expired"), expired);
    status.insert(QStringLiteral("token_expiry"), token.token && token.token->expiry.isValid()
                                                       ? QVariant(token.token->expiry.toString(Qt::ISODate))
                                                       : QVariant());
    status.insert(QStringLiteral("auth_attempted"), bool(sign_in_));
    status.insert(QStringLiteral("is_connected"), is_available());
    status.insert(QStringLiteral("client_config_loaded"), settings_.has_value());
    // The order of the tests decides the text: connection comes before expiry, so an expired token
    // that can be refreshed reads as connected while credentials_expired is true. The refresh
    // message appears only when the flag is off.
    QString message;
    if (!settings_)
        message = QStringLiteral("⚙️ OAuth credentials not configured");
    else if (!token.exists)
        message = QStringLiteral("🔗 Ready to connect - Click 'Connect Google Tasks'");
    else if (is_available())
        message = QStringLiteral("✅ Connected to Google Tasks");
    else if (!token.token)
        message = QStringLiteral("⚠️ Token file corrupted - Reconnection needed");
    else if (expired && token.token->has_refresh_token())
        message = QStringLiteral("🔄 Token expired - Will refresh automatically");
    else if (expired)
        message = QStringLiteral("⚠️ Token expired - Reconnection needed");
    else if (!valid)
        message = QStringLiteral("⚠️ Invalid token - Reconnection needed");
    else
        message = QStringLiteral("⚠️ Connection issue - Try reconnecting");
    status.insert(QStringLiteral("status_message"), message);
    return status;
}

} // namespace kestrova::todos

#include "core/cloud/firebase_sync_engine.h"

#include "core/store/data_manager.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/module_sync_registry.h"
#include "core/cloud/remote_table_codec.h"
#include "core/cloud/sync_merge.h"
#include "core/table/csv_codec.h"
#include "core/table/table_merge.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QMap>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <exception>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcSyncEngine, "src.core.firebase_sync_engine.FirebaseSyncEngine")

namespace kestrova {

namespace {

const QString kIdle = u"idle"_s;
const QString kSyncing = u"syncing"_s;

QString file_label(const QString& module, const QString& filename)
{
    return module + u'/' + filename;
}

} // namespace

struct FirebaseSyncEngine::Private {
    DataManager* data_manager = nullptr;
    DirectFirebaseClient* client = nullptr;
    SecureFirebaseConfig config;
    QString metadata_file;
    QThread* creating_thread = nullptr;
    QTimer* auto_sync_timer = nullptr;
    // The periodic full sync's thread, owned and replaced on the creating
    // thread; other threads only compare themselves with its address.
    std::unique_ptr<QThread> auto_sync_worker;
    std::atomic<QThread*> auto_sync_thread{nullptr};
    std::chrono::milliseconds module_busy_wait{2000};
    std::chrono::milliseconds retry_first{5000};
    std::chrono::milliseconds retry_longest{240000};
    std::atomic<bool> cancelled{false};
    // Retries run on a worker of their own; its timer lives on the engine's thread.
    QTimer* retry_timer = nullptr;
    std::unique_ptr<QThread> retry_worker;

    // Guards everything below: syncs of different modules run on several threads.
    mutable QMutex mutex;
    QString status = kIdle;
    std::optional<QDateTime> last_sync_time;
    SyncMetadataMap metadata;
    QSet<QString> module_locks;
    QSet<QThread*> active_threads; // workers inside a module or file sync
    QSet<QString> pending;         // file keys whose changes wait for a retry
    struct Retry {
        int attempts = 0;
        QDateTime due;
    };
    QMap<QString, Retry> retries;  // by module
};

FirebaseSyncEngine::FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client, QObject* parent)
    : FirebaseSyncEngine(data_manager, client, SyncEngineOptions{}, parent)
{
}

FirebaseSyncEngine::FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client,
                                       const SyncEngineOptions& options, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>())
{
    d_->data_manager = data_manager;
    d_->client = client ? client : get_direct_firebase_client();
    d_->config = options.config ? *options.config : get_secure_config();
    d_->metadata_file = options.metadata_file.isEmpty()
                            ? QDir::current().absoluteFilePath(u"data/config/sync_metadata.json"_s)
                            : options.metadata_file;
    d_->creating_thread = QThread::currentThread();
    d_->module_busy_wait = options.module_busy_wait;
    d_->retry_first = options.retry_first;
    d_->retry_longest = std::max(options.retry_longest, options.retry_first);
    load_metadata();
    d_->retry_timer = new QTimer(this);
    d_->retry_timer->setSingleShot(true);
    connect(d_->retry_timer, &QTimer::timeout, this, &FirebaseSyncEngine::run_due_retries);
    d_->auto_sync_timer = new QTimer(this);
    connect(d_->auto_sync_timer, &QTimer::timeout, this, &FirebaseSyncEngine::auto_sync);
    qCInfo(lcSyncEngine).noquote() << u"FirebaseSyncEngine initialized"_s;
}

FirebaseSyncEngine::~FirebaseSyncEngine()
{
    // A periodic sync still running is asked to stop (its network calls end
    // at once) and joined: it must not outlive the engine it works for.
    d_->auto_sync_timer->stop();
    d_->retry_timer->stop();
    cancel_running_syncs();
    for (const auto* worker : {&d_->auto_sync_worker, &d_->retry_worker}) {
        if (*worker) {
            (*worker)->requestInterruption();
            (*worker)->wait();
        }
    }
}

bool FirebaseSyncEngine::cancelled() const
{
    return d_->cancelled.load() || QThread::currentThread()->isInterruptionRequested();
}

void FirebaseSyncEngine::cancel_running_syncs()
{
    d_->cancelled.store(true);
    QMutexLocker locker(&d_->mutex);
    // Each request under way watches its thread and ends within a moment.
    for (QThread* thread : std::as_const(d_->active_threads))
        thread->requestInterruption();
    const bool running = !d_->active_threads.isEmpty();
    locker.unlock();
    if (running)
        qCInfo(lcSyncEngine).noquote() << u"Sync cancelled; unsynced changes are synced next time"_s;
    QMetaObject::invokeMethod(d_->retry_timer, &QTimer::stop, Qt::AutoConnection);
    if (QThread::currentThread() == d_->creating_thread) {
        // The engine's own workers end within a moment of being asked: joined
        // here, so none touches the store after the caller lets it go.
        for (const auto* worker : {&d_->auto_sync_worker, &d_->retry_worker}) {
            if (*worker) {
                (*worker)->requestInterruption();
                (*worker)->wait();
            }
        }
    }
}

const QStringList& FirebaseSyncEngine::syncable_modules()
{
    static const QStringList modules{u"expenses"_s, u"income"_s, u"habits"_s, u"attendance"_s,
                                     u"todos"_s, u"investments"_s, u"budget"_s};
    return modules;
}

bool FirebaseSyncEngine::is_available() const
{
    return d_->config.is_enabled() && d_->client && d_->client->is_authenticated();
}

QString FirebaseSyncEngine::status() const
{
    QMutexLocker locker(&d_->mutex);
    return d_->status;
}

void FirebaseSyncEngine::deliver(const QString& signal_text, const std::function<void()>& emission)
{
    QThread* here = QThread::currentThread();
    if (here == d_->creating_thread) {
        emission();
        return;
    }
    // The periodic sync runs on the engine's own worker: its signals reach
    // the engine's thread queued, as if it had run there.
    if (here == d_->auto_sync_thread.load()) {
        QMetaObject::invokeMethod(this, emission, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcSyncEngine).noquote() << u"Background thread signal emission suppressed: "_s + signal_text;
}

void FirebaseSyncEngine::report_error(const QString& message)
{
    deliver(u"sync_error('"_s + message + u"')"_s, [this, message] { emit sync_error(message); });
}

void FirebaseSyncEngine::report_progress(const QString& operation, int current, int total)
{
    deliver(u"sync_progress('%1', %2, %3)"_s.arg(operation).arg(current).arg(total),
            [this, operation, current, total] { emit sync_progress(operation, current, total); });
}

void FirebaseSyncEngine::report_conflict(const QString& module, const QString& filename)
{
    deliver(u"conflict_detected('%1', '%2')"_s.arg(module, filename),
            [this, module, filename] { emit conflict_detected(module, filename); });
}

// ---- full sync -------------------------------------------------------------

QString FirebaseSyncEngine::ensure_database_exists()
{
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (d_->client->is_authenticated() && !d_->client->current_user().isEmpty()
            && !d_->client->id_token().isEmpty())
            return {};
        if (attempt < attempts) {
            qCWarning(lcSyncEngine).noquote()
                << u"Database initialization attempt %1 failed, retrying..."_s.arg(attempt);
            for (int slice = 0; slice < 20 && !cancelled(); ++slice)
                QThread::msleep(50);
        }
    }
    if (d_->client->current_user().isEmpty())
        return u"Database initialization failed: User not signed in"_s;
    if (d_->client->id_token().isEmpty())
        return u"Database initialization failed: Authentication token expired"_s;
    return u"Database initialization failed after %1 attempts: Connection error"_s.arg(attempts);
}

void FirebaseSyncEngine::sync_all_data(bool force)
{
    if (!is_available()) {
        report_error(u"Sync unavailable: Please sign in to Firebase to enable data synchronization"_s);
        return;
    }
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->status != kIdle) {
            locker.unlock();
            report_error(u"Sync already in progress"_s);
            return;
        }
        d_->status = kSyncing;
    }
    auto back_to_idle = qScopeGuard([this] {
        QMutexLocker locker(&d_->mutex);
        d_->status = kIdle;
    });
    deliver(u"sync_started()"_s, [this] { emit sync_started(); });

    const QStringList& modules = syncable_modules();
    try {
        report_progress(u"Initializing database..."_s, 0, int(modules.size()) + 1);
        const QString not_ready = ensure_database_exists();
        if (!not_ready.isEmpty())
            throw std::runtime_error(not_ready.toStdString());

        QStringList errors;
        bool first_sync = false;
        {
            QMutexLocker locker(&d_->mutex);
            first_sync = d_->metadata.size() == 0;
        }
        if (first_sync) {
            // A new installation: what the account holds comes first.
            try {
                download_missing_files();
            } catch (const std::exception& error) {
                errors << u"Error fetching the remote files: "_s + QString::fromUtf8(error.what());
            }
        }
        int done = 0;
        for (const QString& module : modules) {
            if (cancelled())
                throw std::runtime_error("cancelled");
            report_progress(u"Syncing "_s + module + u"..."_s, done, int(modules.size()));
            try {
                // Every file that failed counts: a sync that sent nothing is no success.
                const QStringList failed = sync_module_files(module, force);
                for (const QString& failure : failed)
                    errors << u"Error syncing "_s + failure;
                if (failed.isEmpty())
                    ++done;
            } catch (const std::exception& error) {
                errors << u"Error syncing "_s + module + u": "_s + QString::fromUtf8(error.what());
            }
        }
        if (errors.isEmpty()) {
            QMutexLocker locker(&d_->mutex);
            d_->last_sync_time = QDateTime::currentDateTimeUtc();
        }
        save_metadata();

        const bool ok = errors.isEmpty();
        const QString message = ok ? u"Successfully synced %1 modules"_s.arg(done)
                                   : u"Sync completed with %1 errors:\n"_s.arg(errors.size())
                                         + errors.join(u'\n');
        deliver(u"sync_completed(%1, '%2')"_s.arg(ok ? u"True"_s : u"False"_s, message),
                [this, ok, message] { emit sync_completed(ok, message); });
    } catch (const std::exception& error) {
        report_error(u"Sync failed: "_s + QString::fromUtf8(error.what()));
    }
}

// ---- module and file sync --------------------------------------------------

void FirebaseSyncEngine::sync_module(const QString& module, bool force)
{
    sync_module_files(module, force);
}

namespace {

// Registers the calling worker thread while it syncs, so a quit can cancel
// its requests (the main thread cannot be interrupted and is left out).
class ActiveThread {
public:
    ActiveThread(QMutex& mutex, QSet<QThread*>& threads, const std::atomic<bool>& cancelled)
        : mutex_(mutex), threads_(threads)
    {
        QThread* thread = QThread::currentThread();
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && thread == app->thread())
            return;
        QMutexLocker locker(&mutex_);
        if (!threads_.contains(thread)) {
            threads_.insert(thread);
            thread_ = thread;
        }
        // A cancel that went through the set just before this thread joined it.
        if (cancelled.load())
            thread->requestInterruption();
    }
    ~ActiveThread()
    {
        if (!thread_)
            return;
        QMutexLocker locker(&mutex_);
        threads_.remove(thread_);
    }
    ActiveThread(const ActiveThread&) = delete;
    ActiveThread& operator=(const ActiveThread&) = delete;

private:
    QMutex& mutex_;
    QSet<QThread*>& threads_;
    QThread* thread_ = nullptr;
};

} // namespace

QStringList FirebaseSyncEngine::sync_module_files(const QString& module, bool force)
{
    QStringList failures;
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->module_locks.contains(module))
            return failures;
        d_->module_locks.insert(module);
    }
    auto unlock_module = qScopeGuard([this, module] {
        QMutexLocker locker(&d_->mutex);
        d_->module_locks.remove(module);
    });
    if (cancelled())
        return failures;
    if (!is_available()) {
        qCInfo(lcSyncEngine).noquote() << u"Firebase sync not available for module: "_s + module;
        return failures;
    }
    ActiveThread active(d_->mutex, d_->active_threads, d_->cancelled);
    try {
        const QDir folder(QDir(d_->data_manager->data_dir()).filePath(module));
        if (!folder.exists())
            return failures;
        const QStringList files = folder.entryList({u"*.csv"_s}, QDir::Files, QDir::Unsorted);
        if (files.isEmpty())
            return failures;
        // The other engine may be on this module: wait a moment for it, then
        // leave the module to the next sync rather than queue behind a whole sync.
        ModuleSyncLease lease(d_->data_manager->data_dir() + u'/' + module, d_->module_busy_wait);
        if (!lease.held()) {
            qCInfo(lcSyncEngine).noquote()
                << u"Module "_s + module + u" is busy with another sync, leaving it to the next sync"_s;
            return failures;
        }
        bool retry = false;
        for (const QString& filename : files) {
            if (cancelled()) {
                qCInfo(lcSyncEngine).noquote()
                    << u"Sync of "_s + module + u" cancelled; its files are synced next time"_s;
                return failures;
            }
            const SyncResult result = sync_file(module, filename, force);
            const QString key = SyncMetadata::file_key(module, filename);
            QMutexLocker locker(&d_->mutex);
            if (result.ok || !result.changes_waiting)
                d_->pending.remove(key);
            else
                d_->pending.insert(key);
            locker.unlock();
            if (!result.ok) {
                failures << file_label(module, filename) + u": "_s + result.error;
                retry = retry || (result.retryable && result.changes_waiting);
                qCWarning(lcSyncEngine).noquote()
                    << u"Error syncing file "_s + file_label(module, filename) + u": "_s + result.error;
            }
        }
        if (cancelled())
            return failures;
        if (retry)
            schedule_retry(module);
        else
            clear_retry(module);
        // Saved here too, so a restart finds the records of the store's syncs
        // and does not upload every file blind over the remote copy.
        save_metadata();
    } catch (const std::exception& error) {
        failures << module + u": "_s + QString::fromUtf8(error.what());
        report_error(u"Sync failed for module "_s + module + u": "_s + QString::fromUtf8(error.what()));
    }
    return failures;
}

namespace {

// What the file on disk holds now, read once: its hash, its time and
// whether it parses (a file that does not is never uploaded nor merged).
struct LocalFile {
    bool exists = false;
    QString hash;
    QString modified;
    QString damage; // why it could not be read; empty when it reads
};

// The file's hash and time, read once; `bytes` receives what was read.
LocalFile read_local(const QString& path, QByteArray* bytes = nullptr)
{
    LocalFile local;
    QFile file(path);
    if (!file.exists())
        return local;
    local.exists = true;
    local.modified = FirebaseSyncEngine::get_file_modified_time(path);
    if (!file.open(QIODevice::ReadOnly)) {
        local.damage = file.errorString();
        return local;
    }
    const QByteArray read = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        local.damage = file.errorString();
        return local;
    }
    local.hash = QString::fromLatin1(QCryptographicHash::hash(read, QCryptographicHash::Md5).toHex());
    if (bytes)
        *bytes = read;
    return local;
}

// known_good: the hash of bytes already known to read well; the same bytes
// need no second parse.
LocalFile measure_local(const QString& path, const QString& known_good = {})
{
    QByteArray bytes;
    LocalFile local = read_local(path, &bytes);
    if (!local.exists || !local.damage.isEmpty() || bytes.trimmed().isEmpty()
        || (!known_good.isEmpty() && known_good == local.hash))
        return local;
    const CsvReadResult parsed = read_csv_bytes(bytes);
    if (parsed.status == CsvStatus::ParseError || parsed.status == CsvStatus::InvalidUtf8)
        local.damage = parsed.error.isEmpty() ? u"the file does not parse"_s : parsed.error;
    else if (parsed.status == CsvStatus::NoColumns)
        local.damage = u"the file holds no header"_s;
    return local;
}

// The remote copy's stamp: its upload time and counts, as this installation
// or another wrote them with the table; "" for a value without them.
QString remote_stamp(const QString& uploaded_at, qint64 rows, qint64 columns)
{
    if (uploaded_at.isEmpty())
        return {};
    return uploaded_at + u'|' + QString::number(rows) + u'|' + QString::number(columns);
}

QString remote_stamp_of_metadata(const QJsonValue& metadata)
{
    const QJsonObject object = metadata.toObject();
    return remote_stamp(object.value(u"uploaded_at"_s).toString(), object.value(u"row_count"_s).toInteger(),
                        object.value(u"column_count"_s).toInteger());
}

QString damaged_message(const QString& label, const QString& reason)
{
    return u"%1 could not be read (%2); nothing of it is synced until it reads again. "
           "The last good copies are in the backup folder."_s.arg(label, reason);
}

} // namespace

struct FirebaseSyncEngine::Upload {
    SyncResult result;
    QString local_hash;
    QString modified;
    QString stamp;
    std::optional<QStringList> row_keys;
};

SyncResult FirebaseSyncEngine::sync_file(const QString& module, const QString& filename, bool force)
{
    if (cancelled())
        return SyncResult::failure(u"Sync cancelled"_s);
    ActiveThread active(d_->mutex, d_->active_threads, d_->cancelled);
    SyncResult result = sync_file_once(module, filename, force);
    if (!result.ok && cancelled()) {
        qCInfo(lcSyncEngine).noquote()
            << u"Sync of "_s + file_label(module, filename) + u" cancelled; it is synced next time"_s;
        result.retryable = false;
    }
    return result;
}

SyncResult FirebaseSyncEngine::sync_file_once(const QString& module, const QString& filename, bool force)
{
    const QString label = file_label(module, filename);
    const QString path = d_->data_manager->get_file_path(module, filename);
    std::optional<SyncMetadata> record;
    {
        QMutexLocker locker(&d_->mutex);
        if (const SyncMetadata* found = d_->metadata.find(SyncMetadata::file_key(module, filename)))
            record = *found;
    }
    LocalFile local;
    {
        // Measured under the store lock so a half-done write is never hashed.
        DataManager::StoreLock store_locker(*d_->data_manager);
        local = measure_local(path, record ? record->local_hash : QString());
    }
    if (!local.exists)
        return {};
    if (!local.damage.isEmpty()) {
        const QString message = damaged_message(label, local.damage);
        qCCritical(lcSyncEngine).noquote() << message;
        return SyncResult::failure(message);
    }

    // Only the bytes count: a file touched without a change needs no upload.
    const bool local_changed = !record || record->local_hash != local.hash;

    if (force) {
        const Upload up = upload_current(module, filename);
        if (!up.result.ok)
            return up.result;
        record_sync(module, filename, up.local_hash, up.modified, up.stamp, up.row_keys);
        return {};
    }

    // A small read of the remote copy's stamp tells whether another
    // installation changed it since this file's last sync.
    const QString name = DirectFirebaseClient::remote_name(filename);
    const DataRead stamp_read = d_->client->read_data(module + u'/' + name + u"/metadata"_s);
    if (!stamp_read.answered)
        return SyncResult::transient(u"Download failed: "_s + stamp_read.message, local_changed);
    const QString stamp = remote_stamp_of_metadata(stamp_read.value);
    const bool remote_unchanged = record && !stamp.isEmpty() && stamp == record->remote_hash;
    if (remote_unchanged && !local_changed) {
        if (record->last_modified != local.modified)
            record_sync(module, filename, local.hash, local.modified, record->remote_hash, record->row_keys);
        return {};
    }
    if (remote_unchanged) {
        const Upload up = upload_current(module, filename);
        if (!up.result.ok)
            return up.result;
        record_sync(module, filename, up.local_hash, up.modified, up.stamp, up.row_keys);
        return {};
    }

    const DataRead whole = d_->client->read_data(module + u'/' + name);
    if (!whole.answered)
        return SyncResult::transient(u"Download failed: "_s + whole.message, local_changed);
    if (whole.value.isNull() || whole.value.isUndefined()) {
        // Nothing remote yet: the local table is the first copy.
        const Upload up = upload_current(module, filename);
        if (!up.result.ok)
            return up.result;
        record_sync(module, filename, up.local_hash, up.modified, up.stamp, up.row_keys);
        return {};
    }
    return merge_with_remote(module, filename, whole.value, local.hash);
}

SyncResult FirebaseSyncEngine::merge_with_remote(const QString& module, const QString& filename,
                                                 const QJsonValue& value, const QString& checked_hash)
{
    const QString label = file_label(module, filename);
    Table remote = decode_remote_table(value).table;
    if (remote.has_rows())
        parse_store_date_columns(remote);
    const QString stamp = remote_stamp_of_metadata(value.toObject().value(u"metadata"_s));

    std::optional<SyncMetadata> record;
    {
        QMutexLocker locker(&d_->mutex);
        if (const SyncMetadata* found = d_->metadata.find(SyncMetadata::file_key(module, filename)))
            record = *found;
    }

    Table merged;
    bool upload = false;
    QString hash;
    QString modified;
    std::optional<QStringList> keys;
    {
        // The local read, the merge and its write run under the store lock,
        // so no row operation lands between them; the network calls run outside it.
        DataManager::StoreLock store_locker(*d_->data_manager);
        const QString path = d_->data_manager->get_file_path(module, filename);
        const LocalFile local_file = measure_local(path, checked_hash);
        if (!local_file.damage.isEmpty()) {
            const QString message = damaged_message(label, local_file.damage);
            qCCritical(lcSyncEngine).noquote() << message;
            return SyncResult::failure(message);
        }
        const bool local_changed = !record || record->local_hash != local_file.hash;
        const Table local = d_->data_manager->read_csv(module, filename);
        hash = local_file.hash;
        modified = local_file.modified;
        if (!remote.has_rows() && local.column_count() > 0) {
            // The empty marker carries no columns: it is the local table without rows.
            Table shaped;
            for (int column = 0; column < local.column_count(); ++column)
                shaped.add_column(local.column_name(column), local.column_kind(column));
            remote = std::move(shaped);
        }
        if (tables_equal(local, remote)) {
            qCDebug(lcSyncEngine).noquote() << u"Data identical for "_s + label + u", no sync needed"_s;
            merged = local;
        } else if (local.has_column(u"id"_s) && remote.has_column(u"id"_s)) {
            qCInfo(lcSyncEngine).noquote() << u"Conflict detected for "_s + label + u", resolving..."_s;
            std::optional<QSet<QString>> base;
            if (record && record->row_keys)
                base = QSet<QString>(record->row_keys->begin(), record->row_keys->end());
            merged = merge_for_sync({local, remote, base, record && !local_changed});
        } else if (record && !local_changed) {
            merged = remote; // changed elsewhere only
        } else if (!remote.has_rows() && local.has_rows()) {
            merged = local; // a copy without rows never replaces a table that has rows
        } else if (!local.has_rows()) {
            merged = remote;
        } else {
            // Without ids rows cannot be matched: the remote table replaces the local one.
            merged = remote;
            qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" using remote data"_s;
        }
        if (!tables_equal(merged, local)) {
            const QString failure = d_->data_manager->write_csv_checked(module, filename, merged);
            if (!failure.isEmpty()) {
                qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + failure;
                report_conflict(module, filename);
                return SyncResult::failure(failure);
            }
            // Measured with the lock still held: the record holds this
            // sync's own write, never a later change by the user.
            const LocalFile written = read_local(path);
            hash = written.hash;
            modified = written.modified;
        }
        keys = table_row_keys(merged);
        upload = !tables_equal(merged, remote);
    }
    if (!upload) {
        record_sync(module, filename, hash, modified, stamp, keys);
        return {};
    }
    const Upload up = upload_table(module, filename, merged);
    if (!up.result.ok) {
        qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + up.result.error;
        return up.result;
    }
    qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" by merging"_s;
    record_sync(module, filename, hash, modified, up.stamp, keys);
    return {};
}

void FirebaseSyncEngine::resolve_conflict(const QString& module, const QString& filename, const Table& local,
                                          const Table& remote)
{
    const QString label = file_label(module, filename);
    Table result = remote;
    const bool by_id = local.has_column(u"id"_s) && remote.has_column(u"id"_s);
    if (by_id) {
        const std::optional<QSet<QString>> base;
        result = merge_for_sync({local, remote, base, false});
    }
    const QString failure = d_->data_manager->write_csv_checked(module, filename, result);
    if (!failure.isEmpty()) {
        qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + failure;
        report_conflict(module, filename);
        return;
    }
    if (!by_id) {
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" using remote data"_s;
        return;
    }
    const Upload up = upload_table(module, filename, result);
    if (up.result.ok) {
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" by merging"_s;
        return;
    }
    qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + up.result.error;
    report_conflict(module, filename);
}

Table FirebaseSyncEngine::merge_by_timestamp(const Table& local, const Table& remote)
{
    return kestrova::merge_by_timestamp(local, remote);
}

// ---- upload and download ---------------------------------------------------

SyncResult FirebaseSyncEngine::upload_file(const QString& module, const QString& filename)
{
    return upload_current(module, filename).result;
}

FirebaseSyncEngine::Upload FirebaseSyncEngine::upload_current(const QString& module, const QString& filename)
{
    const QString path = d_->data_manager->get_file_path(module, filename);
    Upload up;
    Table table;
    {
        // The read is consistent under the lock; the upload runs without it.
        DataManager::StoreLock store_locker(*d_->data_manager);
        if (!QFileInfo::exists(path)) {
            up.result = fail_upload(u"File not found: "_s + path);
            return up;
        }
        const LocalFile local = measure_local(path);
        if (!local.damage.isEmpty()) {
            const QString message = damaged_message(file_label(module, filename), local.damage);
            qCCritical(lcSyncEngine).noquote() << message;
            up.result = SyncResult::failure(message);
            return up;
        }
        table = d_->data_manager->read_csv(module, filename);
        up.local_hash = local.hash;
        up.modified = local.modified;
    }
    Upload sent = upload_table(module, filename, table);
    sent.local_hash = up.local_hash;
    sent.modified = up.modified;
    return sent;
}

FirebaseSyncEngine::Upload FirebaseSyncEngine::upload_table(const QString& module, const QString& filename,
                                                            const Table& table)
{
    Upload up;
    if (cancelled()) {
        up.result = SyncResult::failure(u"Sync cancelled"_s);
        return up;
    }
    const QDateTime uploaded_at = QDateTime::currentDateTime();
    const QByteArray value = encode_remote_table_json(table, uploaded_at);
    const auto [ok, message] = d_->client->upload_json(module, filename, value);
    if (!ok) {
        up.result = fail_upload(table.has_rows() ? u"Direct Firebase upload failed: "_s + message
                                                 : u"Direct Firebase upload of empty data failed: "_s + message);
        up.result.retryable = true;
        up.result.changes_waiting = true;
        return up;
    }
    qCInfo(lcSyncEngine).noquote() << u"Successfully uploaded "_s + file_label(module, filename)
                                          + u" via direct Firebase: "_s + message;
    const bool rows = table.has_rows();
    up.stamp = remote_stamp(iso_datetime_text(uploaded_at), table.row_count(), rows ? table.column_count() : 0);
    up.row_keys = table_row_keys(table);
    return up;
}

SyncResult FirebaseSyncEngine::fail_upload(const QString& error)
{
    qCCritical(lcSyncEngine).noquote() << u"Upload failed: "_s + error;
    const QString lower = error.toLower();
    QString shown;
    if (lower.contains(u"not signed in"_s))
        shown = u"Upload failed: Please sign in to enable sync"_s;
    else if (lower.contains(u"token expired"_s))
        shown = u"Upload failed: Session expired, please sign in again"_s;
    else if (lower.contains(u"connection"_s))
        shown = u"Upload failed: Connection error, check your internet"_s;
    else
        shown = u"Upload failed: "_s + error;
    report_error(shown);
    return SyncResult::failure(error);
}

std::optional<Table> FirebaseSyncEngine::download_file(const QString& module, const QString& filename)
{
    const DownloadResult result = d_->client->download_data(module, filename);
    if (!result.ok) {
        if (result.message.contains(u"No data found"_s))
            return Table();
        qCWarning(lcSyncEngine).noquote()
            << u"Download failed for "_s + file_label(module, filename) + u": "_s + result.message;
        return std::nullopt;
    }
    if (!result.value || result.value->isNull() || result.value->isUndefined()
        || (result.value->isObject() && result.value->toObject().isEmpty()))
        return Table();
    RemoteTable remote = decode_remote_table(*result.value);
    // The database drops empty lists, so the empty marker may come back as its metadata alone.
    const bool marked_empty = result.value->toObject()
                                  .value(u"metadata"_s).toObject().value(u"empty"_s).toBool();
    if (!remote.recognised && !marked_empty)
        qCWarning(lcSyncEngine).noquote()
            << u"No records or data found in the remote copy of "_s + file_label(module, filename);
    return std::move(remote.table);
}

namespace {

// A remote key names a local file: plain names only, so a value in the
// database can never lead a write outside the module's folder.
bool is_safe_file_name(const QString& name)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_][A-Za-z0-9_ .-]{0,120}$"_s);
    return pattern.match(name).hasMatch() && !name.contains(u".."_s);
}

} // namespace

QList<FetchedFile> FirebaseSyncEngine::download_missing_files()
{
    QList<FetchedFile> fetched;
    const DataRead tree = d_->client->read_data(QString(), true);
    if (!tree.answered)
        throw std::runtime_error(QString(u"Cannot list the remote files: "_s + tree.message).toStdString());
    const QJsonObject modules = tree.value.toObject();
    for (const QString& module : syncable_modules()) {
        if (cancelled())
            break;
        QJsonValue entry = modules.value(module);
        if (entry.isBool()) {
            // A shallow answer: the module's own keys come with a second shallow read.
            const DataRead names = d_->client->read_data(module, true);
            if (!names.answered) {
                fetched << FetchedFile{module, QString(), 0, names.message};
                continue;
            }
            entry = names.value;
        }
        const QJsonObject files = entry.toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString name = it.key();
            if (!is_safe_file_name(name)) {
                qCWarning(lcSyncEngine).noquote() << u"Remote file name left out, not a plain name: "_s + name;
                continue;
            }
            const QString filename = name + u".csv"_s;
            if (d_->data_manager->file_exists(module, filename))
                continue;
            QJsonValue value = it.value();
            if (!value.isObject()) {
                const DataRead whole = d_->client->read_data(module + u'/' + name);
                if (!whole.answered) {
                    fetched << FetchedFile{module, filename, 0, whole.message};
                    continue;
                }
                value = whole.value;
            }
            Table table = decode_remote_table(value).table;
            if (!table.has_rows() || table.column_count() == 0)
                continue; // an empty remote copy brings nothing
            parse_store_date_columns(table);
            const QString stamp = remote_stamp_of_metadata(value.toObject().value(u"metadata"_s));
            DataManager::StoreLock store_locker(*d_->data_manager);
            if (d_->data_manager->file_exists(module, filename))
                continue; // made here meanwhile: the next sync merges it
            const QString failure = d_->data_manager->write_csv_checked(module, filename, table);
            if (!failure.isEmpty()) {
                fetched << FetchedFile{module, filename, table.row_count(), failure};
                continue;
            }
            const LocalFile written = read_local(d_->data_manager->get_file_path(module, filename));
            record_sync(module, filename, written.hash, written.modified, stamp, table_row_keys(table));
            qCInfo(lcSyncEngine).noquote()
                << u"📥 Downloaded %1 (%2 records), which this installation did not have"_s
                       .arg(file_label(module, filename)).arg(table.row_count());
            fetched << FetchedFile{module, filename, table.row_count(), QString()};
        }
    }
    save_metadata();
    return fetched;
}

// ---- measurements and metadata ---------------------------------------------

QString FirebaseSyncEngine::get_file_hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString FirebaseSyncEngine::get_file_modified_time(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return iso_datetime_text(info.lastModified().toLocalTime());
}

void FirebaseSyncEngine::update_metadata(const QString& module, const QString& filename,
                                         const QString& local_hash, const QString& last_modified)
{
    amend_record(module, filename, local_hash, last_modified, [](SyncMetadata& record) { record.remote_hash.clear(); });
}

void FirebaseSyncEngine::record_sync(const QString& module, const QString& filename, const QString& local_hash,
                                     const QString& last_modified, const QString& remote_stamp,
                                     const std::optional<QStringList>& row_keys)
{
    amend_record(module, filename, local_hash, last_modified, [&](SyncMetadata& record) {
        record.remote_hash = remote_stamp;
        record.row_keys = row_keys;
    });
}

void FirebaseSyncEngine::amend_record(const QString& module, const QString& filename, const QString& local_hash,
                                      const QString& last_modified, const std::function<void(SyncMetadata&)>& amend)
{
    QMutexLocker locker(&d_->mutex);
    SyncMetadata record;
    if (const SyncMetadata* existing = d_->metadata.find(SyncMetadata::file_key(module, filename)))
        record = *existing;
    record.module = module;
    record.filename = filename;
    record.last_sync = iso_datetime_text(QDateTime::currentDateTime());
    record.local_hash = local_hash;
    record.last_modified = last_modified;
    record.sync_count += 1;
    amend(record);
    d_->metadata.insert_or_assign(record);
}

void FirebaseSyncEngine::load_metadata()
{
    SyncMetadataLoad loaded = load_sync_metadata_file(d_->metadata_file);
    if (!loaded.error.isEmpty())
        qCCritical(lcSyncEngine).noquote() << u"Error loading sync metadata: "_s + loaded.error;
    QMutexLocker locker(&d_->mutex);
    d_->metadata = std::move(loaded.map);
}

void FirebaseSyncEngine::save_metadata()
{
    const SyncMetadataMap snapshot = sync_metadata();
    const QString error = save_sync_metadata_merged(d_->metadata_file, snapshot);
    if (!error.isEmpty())
        qCCritical(lcSyncEngine).noquote() << u"Error saving sync metadata: "_s + error;
}

SyncMetadataMap FirebaseSyncEngine::sync_metadata() const
{
    QMutexLocker locker(&d_->mutex);
    return d_->metadata;
}

QString FirebaseSyncEngine::metadata_file() const
{
    return d_->metadata_file;
}

QJsonObject FirebaseSyncEngine::get_sync_status() const
{
    const bool available = is_available();
    QMutexLocker locker(&d_->mutex);
    QJsonObject status;
    status.insert(u"status"_s, d_->status);
    status.insert(u"available"_s, available);
    status.insert(u"last_sync"_s, d_->last_sync_time ? QJsonValue(iso_datetime_text(*d_->last_sync_time))
                                                     : QJsonValue(QJsonValue::Null));
    status.insert(u"synced_files"_s, qint64(d_->metadata.size()));
    status.insert(u"auto_sync_enabled"_s, false);
    status.insert(u"pending_files"_s, qint64(d_->pending.size()));
    return status;
}

int FirebaseSyncEngine::pending_file_count() const
{
    QMutexLocker locker(&d_->mutex);
    return int(d_->pending.size());
}

bool FirebaseSyncEngine::start_first_sync()
{
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->metadata.size() > 0)
            return false;
    }
    return start_background_sync(false);
}

// ---- retries ---------------------------------------------------------------

void FirebaseSyncEngine::schedule_retry(const QString& module)
{
    qint64 wait_ms = 0;
    {
        QMutexLocker locker(&d_->mutex);
        Private::Retry& retry = d_->retries[module];
        const qint64 first = d_->retry_first.count();
        const qint64 longest = d_->retry_longest.count();
        wait_ms = first;
        for (int step = 0; step < retry.attempts && wait_ms < longest; ++step)
            wait_ms *= 2;
        wait_ms = std::min(wait_ms, longest);
        ++retry.attempts;
        retry.due = QDateTime::currentDateTimeUtc().addMSecs(wait_ms);
    }
    qCWarning(lcSyncEngine).noquote()
        << u"⏳ Changes to %1 are waiting to sync; trying again in %2 s"_s.arg(module).arg(wait_ms / 1000.0);
    QMetaObject::invokeMethod(this, [this] { arm_retry_timer(); }, Qt::QueuedConnection);
}

void FirebaseSyncEngine::clear_retry(const QString& module)
{
    QMutexLocker locker(&d_->mutex);
    d_->retries.remove(module);
}

void FirebaseSyncEngine::arm_retry_timer()
{
    if (cancelled())
        return;
    QDateTime earliest;
    {
        QMutexLocker locker(&d_->mutex);
        for (const Private::Retry& retry : std::as_const(d_->retries))
            if (!earliest.isValid() || retry.due < earliest)
                earliest = retry.due;
    }
    if (!earliest.isValid())
        return;
    const qint64 wait = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(earliest));
    if (!d_->retry_timer->isActive() || d_->retry_timer->remainingTime() > wait)
        d_->retry_timer->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void FirebaseSyncEngine::run_due_retries()
{
    if (cancelled())
        return;
    if (d_->retry_worker && d_->retry_worker->isRunning()) {
        d_->retry_timer->start(1000);
        return;
    }
    QStringList due;
    {
        QMutexLocker locker(&d_->mutex);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto it = d_->retries.begin(); it != d_->retries.end(); ++it) {
            if (it->due <= now) {
                due << it.key();
                // Should the attempt end without an outcome (the module busy
                // elsewhere), the next one still waits.
                it->due = now.addMSecs(d_->retry_first.count());
            }
        }
    }
    if (due.isEmpty()) {
        arm_retry_timer();
        return;
    }
    if (d_->retry_worker)
        d_->retry_worker->wait();
    // The retry waits on the network: it runs on a worker, never here.
    d_->retry_worker.reset(QThread::create([this, due] {
        for (const QString& module : due) {
            if (cancelled())
                return;
            sync_module_files(module, false);
        }
    }));
    d_->retry_worker->setObjectName(u"kestrova-sync-retry"_s);
    connect(d_->retry_worker.get(), &QThread::finished, this, [this] { arm_retry_timer(); });
    d_->retry_worker->start();
}

// ---- periodic sync ---------------------------------------------------------

void FirebaseSyncEngine::start_auto_sync(int interval_seconds)
{
    if (!is_available() || !d_->config.is_auto_sync())
        return;
    const int interval = interval_seconds > 0 ? interval_seconds : d_->config.sync_interval_seconds();
    d_->auto_sync_timer->start(interval * 1000);
    qCInfo(lcSyncEngine).noquote() << u"Auto-sync started with %1s interval"_s.arg(interval);
}

void FirebaseSyncEngine::stop_auto_sync()
{
    d_->auto_sync_timer->stop();
    qCInfo(lcSyncEngine).noquote() << u"Auto-sync stopped"_s;
}

bool FirebaseSyncEngine::auto_sync_timer_active() const
{
    return d_->auto_sync_timer->isActive();
}

void FirebaseSyncEngine::auto_sync()
{
    start_background_sync(false);
}

bool FirebaseSyncEngine::start_background_sync(bool force)
{
    if (status() != kIdle || !is_available())
        return false;
    if (d_->auto_sync_worker) {
        if (d_->auto_sync_worker->isRunning())
            return false;
        d_->auto_sync_worker->wait();
    }
    // The full sync waits on the network: it runs on a worker, never in the caller's thread.
    d_->auto_sync_worker.reset(QThread::create([this, force] { sync_all_data(force); }));
    d_->auto_sync_worker->setObjectName(u"kestrova-auto-sync"_s);
    d_->auto_sync_thread.store(d_->auto_sync_worker.get());
    d_->auto_sync_worker->start();
    return true;
}

bool FirebaseSyncEngine::auto_sync_running() const
{
    return d_->auto_sync_worker && d_->auto_sync_worker->isRunning();
}

} // namespace kestrova

#include "core/cloud/firebase_sync_engine.h"

#include "core/store/data_manager.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/module_sync_registry.h"
#include "core/cloud/remote_table_codec.h"
#include "core/table/table_merge.h"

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

#include <atomic>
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

    // Guards everything below: syncs of different modules run on several threads.
    mutable QMutex mutex;
    QString status = kIdle;
    std::optional<QDateTime> last_sync_time;
    SyncMetadataMap metadata;
    QSet<QString> module_locks;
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
    load_metadata();
    d_->auto_sync_timer = new QTimer(this);
    connect(d_->auto_sync_timer, &QTimer::timeout, this, &FirebaseSyncEngine::auto_sync);
    qCInfo(lcSyncEngine).noquote() << u"FirebaseSyncEngine initialized"_s;
}

FirebaseSyncEngine::~FirebaseSyncEngine()
{
    // A periodic sync still running is asked to stop (its network calls end
    // at once) and joined: it must not outlive the engine it works for.
    d_->auto_sync_timer->stop();
    if (d_->auto_sync_worker) {
        d_->auto_sync_worker->requestInterruption();
        d_->auto_sync_worker->wait();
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
            QThread::msleep(1000);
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
        int done = 0;
        for (const QString& module : modules) {
            report_progress(u"Syncing "_s + module + u"..."_s, done, int(modules.size()));
            try {
                sync_module(module, force);
                ++done;
            } catch (const std::exception& error) {
                errors << u"Error syncing "_s + module + u": "_s + QString::fromUtf8(error.what());
            }
        }
        {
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
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->module_locks.contains(module))
            return;
        d_->module_locks.insert(module);
    }
    auto unlock_module = qScopeGuard([this, module] {
        QMutexLocker locker(&d_->mutex);
        d_->module_locks.remove(module);
    });
    if (!is_available()) {
        qCInfo(lcSyncEngine).noquote() << u"Firebase sync not available for module: "_s + module;
        return;
    }
    try {
        const QDir folder(QDir(d_->data_manager->data_dir()).filePath(module));
        if (!folder.exists())
            return;
        const QStringList files = folder.entryList({u"*.csv"_s}, QDir::Files, QDir::Unsorted);
        if (files.isEmpty())
            return;
        // The other engine may be on this module: wait a moment for it, then
        // leave the module to the next sync rather than queue behind a whole sync.
        ModuleSyncLease lease(module, d_->module_busy_wait);
        if (!lease.held()) {
            qCInfo(lcSyncEngine).noquote()
                << u"Module "_s + module + u" is busy with another sync, leaving it to the next sync"_s;
            return;
        }
        for (const QString& filename : files) {
            const SyncResult result = sync_file(module, filename, force);
            if (!result.ok)
                qCWarning(lcSyncEngine).noquote()
                    << u"Error syncing file "_s + file_label(module, filename) + u": "_s + result.error;
        }
        // Saved here too, so a restart finds the records of the store's syncs
        // and does not upload every file blind over the remote copy.
        save_metadata();
    } catch (const std::exception& error) {
        report_error(u"Sync failed for module "_s + module + u": "_s + QString::fromUtf8(error.what()));
    }
}

SyncResult FirebaseSyncEngine::sync_file(const QString& module, const QString& filename, bool force)
{
    const QString path = d_->data_manager->get_file_path(module, filename);
    QString local_hash;
    QString modified;
    {
        // Measured under the store lock so a half-done write is never hashed.
        DataManager::StoreLock store_locker(*d_->data_manager);
        local_hash = get_file_hash(path);
        modified = get_file_modified_time(path);
    }

    std::optional<SyncMetadata> record;
    {
        QMutexLocker locker(&d_->mutex);
        if (const SyncMetadata* found = d_->metadata.find(SyncMetadata::file_key(module, filename)))
            record = *found;
    }
    if (!force && record && record->local_hash == local_hash && record->last_modified == modified
        && record->remote_hash.isEmpty())
        return {};

    const SyncResult result = (force || !record) ? upload_file(module, filename)
                                                 : compare_and_resolve(module, filename);
    if (!result.ok)
        return result;
    update_metadata(module, filename, local_hash, modified);
    return {};
}

SyncResult FirebaseSyncEngine::compare_and_resolve(const QString& module, const QString& filename)
{
    // Network calls run outside the store lock; the local read, the merge and
    // its write run under it, so no row operation lands between them and a
    // slow service never blocks the user's changes.
    std::optional<Table> remote = download_file(module, filename);
    if (remote && remote->has_rows())
        parse_store_date_columns(*remote);
    bool upload = false;
    bool merged = false;
    {
        DataManager::StoreLock store_locker(*d_->data_manager);
        const Table local = d_->data_manager->read_csv(module, filename);
        if (!local.has_rows())
            return {}; // a copy without rows never replaces anything, nor is it sent
        if (!remote || !remote->has_rows()) {
            upload = true;
        } else if (tables_equal(local, *remote)) {
            qCDebug(lcSyncEngine).noquote()
                << u"Data identical for "_s + file_label(module, filename) + u", no sync needed"_s;
            return {};
        } else {
            qCInfo(lcSyncEngine).noquote()
                << u"Conflict detected for "_s + file_label(module, filename) + u", resolving..."_s;
            merged = write_resolution(module, filename, local, *remote);
        }
    }
    if (upload)
        return upload_file(module, filename);
    if (merged)
        upload_resolution(module, filename);
    return {};
}

bool FirebaseSyncEngine::write_resolution(const QString& module, const QString& filename, const Table& local,
                                          const Table& remote)
{
    DataManager::StoreLock store_locker(*d_->data_manager);
    const QString label = file_label(module, filename);
    try {
        if (local.has_column(u"id"_s) && remote.has_column(u"id"_s)) {
            d_->data_manager->write_csv(module, filename, merge_by_timestamp(local, remote));
            return true;
        }
        d_->data_manager->write_csv(module, filename, remote);
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" using remote data"_s;
    } catch (const std::exception& error) {
        qCCritical(lcSyncEngine).noquote()
            << u"Error resolving conflict for "_s + label + u": "_s + QString::fromUtf8(error.what());
        report_conflict(module, filename);
    }
    return false;
}

void FirebaseSyncEngine::upload_resolution(const QString& module, const QString& filename)
{
    const QString label = file_label(module, filename);
    const SyncResult uploaded = upload_file(module, filename);
    if (uploaded.ok) {
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" by merging"_s;
        return;
    }
    qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + uploaded.error;
    report_conflict(module, filename);
}

void FirebaseSyncEngine::resolve_conflict(const QString& module, const QString& filename, const Table& local,
                                          const Table& remote)
{
    if (write_resolution(module, filename, local, remote))
        upload_resolution(module, filename);
}

Table FirebaseSyncEngine::merge_by_timestamp(const Table& local, const Table& remote)
{
    return kestrova::merge_by_timestamp(local, remote);
}

// ---- upload and download ---------------------------------------------------

SyncResult FirebaseSyncEngine::upload_file(const QString& module, const QString& filename)
{
    const QString path = d_->data_manager->get_file_path(module, filename);
    Table table;
    {
        // The read is consistent under the lock; the upload runs without it.
        DataManager::StoreLock store_locker(*d_->data_manager);
        if (!QFileInfo::exists(path))
            return fail_upload(u"File not found: "_s + path);
        table = d_->data_manager->read_csv(module, filename);
    }
    const QByteArray value = encode_remote_table_json(table, QDateTime::currentDateTime());
    const auto [ok, message] = d_->client->upload_json(module, filename, value);
    if (!ok) {
        return fail_upload(table.has_rows() ? u"Direct Firebase upload failed: "_s + message
                                            : u"Direct Firebase upload of empty data failed: "_s + message);
    }
    qCInfo(lcSyncEngine).noquote() << u"Successfully uploaded "_s + file_label(module, filename)
                                          + u" via direct Firebase: "_s + message;
    return {};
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
    QMutexLocker locker(&d_->mutex);
    SyncMetadata record;
    if (const SyncMetadata* existing = d_->metadata.find(SyncMetadata::file_key(module, filename)))
        record = *existing;
    record.module = module;
    record.filename = filename;
    record.last_sync = iso_datetime_text(QDateTime::currentDateTime());
    record.local_hash = local_hash;
    record.remote_hash.clear();
    record.last_modified = last_modified;
    record.sync_count += 1;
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
    return status;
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

// The engine itself: construction, signals, the full sync, module syncs and
// the metadata file. File syncs are in firebase_sync_engine_files.cpp, the
// retries and the periodic sync in firebase_sync_engine_schedule.cpp.

#include "core/cloud/firebase_sync_engine_private.h"

#include "core/store/data_manager.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/module_sync_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QUuid>

#include <exception>
#include <map>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcSyncEngine, "src.core.firebase_sync_engine.FirebaseSyncEngine")

namespace kestrova {

FirebaseSyncEngine::FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client, QObject* parent)
    : FirebaseSyncEngine(data_manager, client, SyncEngineOptions{}, parent)
{
}

FirebaseSyncEngine::FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client,
                                       const SyncEngineOptions& options, QObject* parent)
    : QObject(parent), d_(std::make_unique<Private>())
{
    d_->data_manager = data_manager;
    // Without a client of its own the engine works on the process-wide one, and so shares its
    // sign-in with the rest of the program.
    d_->client = client ? client : get_direct_firebase_client();
    d_->config = options.config ? *options.config : get_secure_config();
    // Made absolute at construction, so a later change of the current folder does not move the
    // metadata file.
    d_->metadata_file = options.metadata_file.isEmpty()
                            ? QDir::current().absoluteFilePath(u"data/config/sync_metadata.json"_s)
                            : options.metadata_file;
    // deliver() compares against this thread to choose between emitting at once, queueing and
    // dropping, so the engine has to be built on the thread where its signals are wanted.
    d_->creating_thread = QThread::currentThread();
    d_->module_busy_wait = options.module_busy_wait;
    d_->retry_first = options.retry_first;
    // The longest delay is never below the first: with a first of 60 and a longest of 30, both
    // become 60.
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
    // cancel_running_syncs() joins the workers only on the creating thread. This loop covers
    // destruction on another thread; where they are already joined, the wait returns at once.
    for (const auto* worker : {&d_->auto_sync_worker, &d_->retry_worker}) {
        if (*worker) {
            (*worker)->requestInterruption();
            (*worker)->wait();
        }
    }
}

// Two sources count: the flag stops all syncs of this engine, the interruption request only the
// current thread. Long loops and waits ask here between steps.
bool FirebaseSyncEngine::cancelled() const
{
    return d_->cancelled.load() || QThread::currentThread()->isInterruptionRequested();
}

void FirebaseSyncEngine::cancel_running_syncs()
{
    // The flag goes up before the threads are asked, so a sync that is not in active_threads at
    // that moment still stops at its next cancelled() check.
    d_->cancelled.store(true);
    QMutexLocker locker(&d_->mutex);
    // Each request under way watches its thread and ends within a moment.
    for (QThread* thread : std::as_const(d_->active_threads))
        thread->requestInterruption();
    const bool running = !d_->active_threads.isEmpty();
    // The mutex must be free before the joins below: a worker takes it on its way out to reset the
    // status and release its module, so waiting with it held would never end.
    locker.unlock();
    if (running)
        qCInfo(lcSyncEngine).noquote() << u"Sync cancelled; unsynced changes are synced next time"_s;
    // A QTimer may only be stopped on its own thread. The automatic connection stops it directly
    // when called there and queues the stop from any other thread.
    QMetaObject::invokeMethod(d_->retry_timer, &QTimer::stop, Qt::AutoConnection);
    // On other threads the call only asks the syncs to stop and returns, so some may still be
    // running for a moment afterwards.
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
    // Each name is also the folder looked up under the data folder, and the list order is the
    // order of a full sync.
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

// Runs an emission where receivers may get it: directly on the creating thread, queued from the
// periodic sync's thread, and not at all from other threads, where only a debug line is written. A
// sync started on such a thread must be followed through last_report() or get_sync_status()
// instead. signal_text serves that debug line alone.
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
        // The engine is the context object, so a call still queued when the engine is destroyed is
        // dropped. Emissions must capture their values by copy, because the caller's locals are
        // gone by the time they run.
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
    // Looks only at the client's session: it must be authenticated, with a user and an ID token.
    // An empty return means ready. There are up to three looks with a pause after the first two.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (d_->client->is_authenticated() && !d_->client->current_user().isEmpty()
            && !d_->client->id_token().isEmpty())
            return {};
        if (attempt < attempts) {
            qCWarning(lcSyncEngine).noquote()
                << u"Database initialization attempt %1 failed, retrying..."_s.arg(attempt);
            // A pause is 20 slices of 50 ms, about 1 s, so a cancellation is noticed within one
            // slice. The later looks then follow without waiting.
            for (int slice = 0; slice < 20 && !cancelled(); ++slice)
                QThread::msleep(50);
        }
    }
    // The message names the first thing missing; the last one remains for a client that has a user
    // and a token but does not count as authenticated.
    if (d_->client->current_user().isEmpty())
        return u"Database initialization failed: User not signed in"_s;
    if (d_->client->id_token().isEmpty())
        return u"Database initialization failed: Authentication token expired"_s;
    return u"Database initialization failed after %1 attempts: Connection error"_s.arg(attempts);
}


std::shared_ptr<FirebaseSyncEngine> FirebaseSyncEngine::for_data_folder(DataManager* data_manager,
                                                                        DirectFirebaseClient* client,
                                                                        const SyncEngineOptions& options)
{
    // The lock is held while an engine is built, so two callers asking for the same folder at once
    // get the same engine and not one each.
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<FirebaseSyncEngine>> engines;
    const std::lock_guard lock(mutex);
    const QString folder = QFileInfo(data_manager->data_dir()).absoluteFilePath();
    // The map holds weak pointers: an engine lives as long as its callers keep it, and a dead
    // entry is replaced below. While one is alive, the client and options passed in are ignored.
    if (auto alive = engines[folder].lock())
        return alive;
    auto engine = std::make_shared<FirebaseSyncEngine>(data_manager, client, options);
    engines[folder] = engine;
    return engine;
}

// Runs one full sync on the calling thread and blocks until it ends. The status admits one at a
// time. Failures of files and modules are gathered and end in sync_completed with ok false,
// whereas an unready session, a cancellation or another exception outside the modules ends in
// sync_error.
void FirebaseSyncEngine::sync_all_data(bool force)
{
    if (!is_available()) {
        report_error(u"Sync unavailable: Please sign in to Firebase to enable data synchronization"_s);
        return;
    }
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->status != kIdle) {
            // Unlocked before reporting, because on the creating thread the signal runs its slots
            // at once, and a slot that calls status() would lock the same mutex again and hang.
            locker.unlock();
            report_error(u"Sync already in progress"_s);
            return;
        }
        d_->status = kSyncing;
    }
    // Resets the status on every way out, also after an exception. It runs after the closing
    // signal, so a slot called directly by sync_completed still finds the status at syncing and
    // cannot start another full sync from there.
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

        // Errors returned by the remote listing go into the report and make the sync unsuccessful,
        // but the modules below are still synced.
        SyncReport report;
        // Until one listing went through whole, what the account holds comes first.
        if (!remote_listing_applied())
            report.errors << apply_remote_listing();
        int done = 0;
        for (const QString& module : modules) {
            if (cancelled())
                throw std::runtime_error("cancelled");
            report_progress(u"Syncing "_s + module + u"..."_s, done, int(modules.size()));
            try {
                // Every file that failed counts: a sync that sent nothing is no success.
                const ModuleOutcome outcome = sync_module_files(module, force);
                for (const QString& failure : outcome.failures)
                    report.errors << u"Error syncing "_s + failure;
                // Modules and errors are counted apart: one module with three failed files adds 1
                // to failed_modules and 3 to errors. Only a synced module moves the progress
                // number on.
                switch (outcome.kind) {
                case ModuleOutcome::Synced: ++report.synced_modules; ++done; break;
                case ModuleOutcome::Skipped: ++report.skipped_modules; break;
                case ModuleOutcome::Failed: ++report.failed_modules; break;
                }
            } catch (const std::exception& error) {
                // Caught per module, so one that throws does not keep the rest from being synced.
                ++report.failed_modules;
                report.errors << u"Error syncing "_s + module + u": "_s + QString::fromUtf8(error.what());
            }
        }
        {
            QMutexLocker locker(&d_->mutex);
            // The time moves only after a sync without errors; skipped modules do not hold it
            // back.
            if (report.errors.isEmpty())
                d_->last_sync_time = QDateTime::currentDateTimeUtc();
            // The conflicts already noted in d_->report are moved over first, since the next line
            // overwrites that report and would lose them.
            report.conflicts = std::exchange(d_->report.conflicts, {});
            d_->report = report;
        }
        // Called after the lock's block has ended, because save_metadata() takes the same mutex
        // for its snapshot.
        save_metadata();

        const bool ok = report.errors.isEmpty();
        QString message;
        if (!ok)
            message = u"Sync completed with %1 errors:\n"_s.arg(report.errors.size()) + report.errors.join(u'\n');
        else if (report.skipped_modules == 0)
            message = u"Successfully synced %1 modules"_s.arg(report.synced_modules);
        else
            message = u"Successfully synced %1 modules, %2 skipped (busy with another sync)"_s
                          .arg(report.synced_modules)
                          .arg(report.skipped_modules);
        deliver(u"sync_completed(%1, '%2')"_s.arg(ok ? u"True"_s : u"False"_s, message),
                [this, ok, message] { emit sync_completed(ok, message); });
    } catch (const std::exception& error) {
        // A sync that ends here before its report was stored leaves last_report() showing the
        // earlier one.
        report_error(u"Sync failed: "_s + QString::fromUtf8(error.what()));
    }
}

// The outcome is dropped here: files with changes still waiting are kept in the pending set, and a
// failure worth repeating is handed to schedule_retry().
void FirebaseSyncEngine::sync_module(const QString& module, bool force)
{
    sync_module_files(module, force);
}

// Syncs the CSV files of one module under two guards: module_locks keeps out a second sync in this
// engine, the lease one by another engine on the same folder. A module that is busy, cancelled or
// unavailable comes back as Skipped; one failed file makes it Failed, but the other files are
// still tried.
FirebaseSyncEngine::ModuleOutcome FirebaseSyncEngine::sync_module_files(const QString& module, bool force)
{
    ModuleOutcome outcome;
    {
        QMutexLocker locker(&d_->mutex);
        if (d_->module_locks.contains(module)) {
            outcome.kind = ModuleOutcome::Skipped;
            return outcome;
        }
        d_->module_locks.insert(module);
    }
    // Created only after the insert above, so the early return for a busy module cannot remove the
    // lock that belongs to the running sync.
    auto unlock_module = qScopeGuard([this, module] {
        QMutexLocker locker(&d_->mutex);
        d_->module_locks.remove(module);
    });
    outcome.kind = ModuleOutcome::Skipped;
    if (cancelled())
        return outcome;
    if (!is_available()) {
        qCInfo(lcSyncEngine).noquote() << u"Firebase sync not available for module: "_s + module;
        return outcome;
    }
    // cancel_running_syncs() interrupts the threads listed in active_threads, so this object has
    // to live until the last file is done.
    ActiveThread active(d_->mutex, d_->active_threads, d_->cancelled);
    try {
        const QDir folder(QDir(d_->data_manager->data_dir()).filePath(module));
        // A missing folder or one without CSV files counts as synced: there is nothing to send,
        // and neither the lease nor the retry state is touched.
        outcome.kind = ModuleOutcome::Synced;
        if (!folder.exists())
            return outcome;
        const QStringList files = folder.entryList({u"*.csv"_s}, QDir::Files, QDir::Unsorted);
        if (files.isEmpty())
            return outcome;
        // The other engine may be on this module: wait a moment for it, then
        // leave the module to the next sync rather than queue behind a whole sync.
        ModuleSyncLease lease(d_->data_manager->data_dir() + u'/' + module, d_->module_busy_wait);
        if (!lease.held()) {
            qCInfo(lcSyncEngine).noquote()
                << u"Module "_s + module + u" is busy with another sync, leaving it to the next sync"_s;
            outcome.kind = ModuleOutcome::Skipped;
            return outcome;
        }
        bool retry = false;
        for (const QString& filename : files) {
            if (cancelled()) {
                qCInfo(lcSyncEngine).noquote()
                    << u"Sync of "_s + module + u" cancelled; its files are synced next time"_s;
                // Reported as Skipped even when some files have already gone through, so a
                // cancelled module is not counted as synced.
                outcome.kind = ModuleOutcome::Skipped;
                return outcome;
            }
            const SyncResult result = sync_file(module, filename, force);
            const QString key = SyncMetadata::file_key(module, filename);
            QMutexLocker locker(&d_->mutex);
            // pending holds the files whose local changes have yet to be sent. A failure without
            // waiting changes removes the key just as a success does, so the set is not a list of
            // failed files.
            if (result.ok || !result.changes_waiting)
                d_->pending.remove(key);
            else
                d_->pending.insert(key);
            locker.unlock();
            if (!result.ok) {
                outcome.kind = ModuleOutcome::Failed;
                outcome.failures << file_label(module, filename) + u": "_s + result.error;
                // One file is enough to have the module retried, but it must be both retryable and
                // have changes waiting. If a.csv meets both and b.csv only fails, the retry is
                // still scheduled for the whole module.
                retry = retry || (result.retryable && result.changes_waiting);
                qCWarning(lcSyncEngine).noquote()
                    << u"Error syncing file "_s + file_label(module, filename) + u": "_s + result.error;
            }
        }
        // Leaves before schedule_retry(), so a cancelled sync does not set up a new retry after
        // cancel_running_syncs() has stopped the timer.
        if (cancelled())
            return outcome;
        // The else branch also covers failures that a retry would not help, so a failed module may
        // have its waiting retry cleared.
        if (retry)
            schedule_retry(module);
        else
            clear_retry(module);
        // Saved here too, so a restart finds the records of the store's syncs
        // and does not upload every file blind over the remote copy.
        save_metadata();
    } catch (const std::exception& error) {
        outcome.kind = ModuleOutcome::Failed;
        outcome.failures << module + u": "_s + QString::fromUtf8(error.what());
        // Reported here as well as in the outcome, because callers of sync_module() do not see the
        // outcome.
        report_error(u"Sync failed for module "_s + module + u": "_s + QString::fromUtf8(error.what()));
    }
    return outcome;
}

// ---- metadata ----------------------------------------------------------------

void FirebaseSyncEngine::ensure_installation_id()
{
    {
        QMutexLocker locker(&d_->mutex);
        if (!d_->metadata.installation_id.isEmpty())
            return;
        // The id is 32 hexadecimal digits without braces or dashes. The lock ends with this block,
        // since save_metadata() locks the mutex itself.
        d_->metadata.installation_id = QUuid::createUuid().toString(QUuid::Id128);
    }
    // Saved at once, and read back: an engine of this folder that saved first keeps its id.
    save_metadata();
    const SyncMetadataLoad loaded = load_sync_metadata_file(d_->metadata_file);
    QMutexLocker locker(&d_->mutex);
    // When the file gives no id, for instance because it could not be written, the id made above
    // stays in use.
    if (!loaded.map.installation_id.isEmpty())
        d_->metadata.installation_id = loaded.map.installation_id;
}

bool FirebaseSyncEngine::remote_listing_applied() const
{
    QMutexLocker locker(&d_->mutex);
    return d_->metadata.remote_listing_applied;
}

SyncReport FirebaseSyncEngine::last_report() const
{
    QMutexLocker locker(&d_->mutex);
    return d_->report;
}

void FirebaseSyncEngine::update_metadata(const QString& module, const QString& filename,
                                         const QString& local_hash, const QString& last_modified)
{
    // The record gets the new local hash and time while its remote hash is emptied, so it no
    // longer claims to know what the remote copy holds.
    d_->amend_record(module, filename, local_hash, last_modified,
                     [](SyncMetadata& record) { record.remote_hash.clear(); });
}

void FirebaseSyncEngine::load_metadata()
{
    // The file is read before the mutex is taken. A load error is only logged and the engine goes
    // on with the map it was given, so a damaged file does not prevent construction.
    SyncMetadataLoad loaded = load_sync_metadata_file(d_->metadata_file);
    if (!loaded.error.isEmpty())
        qCCritical(lcSyncEngine).noquote() << u"Error loading sync metadata: "_s + loaded.error;
    QMutexLocker locker(&d_->mutex);
    d_->metadata = std::move(loaded.map);
}

void FirebaseSyncEngine::save_metadata()
{
    // Works on a copy, so the mutex is not held during the file access. A failed save is logged
    // and not passed on: the records stay in memory and go out with the next save.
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
    // Asked before locking, so that the client is not called while the engine's mutex is held.
    const bool available = is_available();
    QMutexLocker locker(&d_->mutex);
    QJsonObject status;
    status.insert(u"status"_s, d_->status);
    status.insert(u"available"_s, available);
    // Null until a time has been set, which sync_all_data() does only after a sync without errors.
    status.insert(u"last_sync"_s, d_->last_sync_time ? QJsonValue(iso_datetime_text(*d_->last_sync_time))
                                                     : QJsonValue(QJsonValue::Null));
    status.insert(u"synced_files"_s, qint64(d_->metadata.size()));
    status.insert(u"auto_sync_enabled"_s, false);
    status.insert(u"pending_files"_s, qint64(d_->pending.size()));
    // These counts come from the report of the last full sync that reached its end; syncing a
    // single module does not change them, though it does change pending_files.
    status.insert(u"synced_modules"_s, d_->report.synced_modules);
    status.insert(u"skipped_modules"_s, d_->report.skipped_modules);
    status.insert(u"failed_modules"_s, d_->report.failed_modules);
    status.insert(u"errors"_s, QJsonArray::fromStringList(d_->report.errors));
    status.insert(u"conflicts"_s, QJsonArray::fromStringList(d_->report.conflicts));
    // Read from the field, because remote_listing_applied() would lock the mutex this method
    // already holds.
    status.insert(u"remote_listing_applied"_s, d_->metadata.remote_listing_applied);
    return status;
}

int FirebaseSyncEngine::pending_file_count() const
{
    QMutexLocker locker(&d_->mutex);
    return int(d_->pending.size());
}

} // namespace kestrova

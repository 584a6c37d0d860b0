// The engine's scheduling: retries of modules whose changes could not be
// sent, and the periodic full sync on a worker.

#include "core/cloud/firebase_sync_engine_private.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

// ---- retries ---------------------------------------------------------------

void FirebaseSyncEngine::schedule_retry(const QString& module)
{
    // The wait doubles with each attempt on record, starting at retry_first and capped at
    // retry_longest. With 5000 and 240000 ms the waits are 5, 10, 20, 40, 80 and 160 s, then 240 s
    // from the seventh attempt on.
    qint64 wait_ms = 0;
    {
        QMutexLocker locker(&d_->mutex);
        Private::Retry& retry = d_->retries[module];
        const qint64 first = d_->retry_first.count();
        const qint64 longest = d_->retry_longest.count();
        wait_ms = first;
        // Stopping at the cap keeps the doubling from overflowing, however many attempts have
        // piled up.
        for (int step = 0; step < retry.attempts && wait_ms < longest; ++step)
            wait_ms *= 2;
        wait_ms = std::min(wait_ms, longest);
        ++retry.attempts;
        retry.due = QDateTime::currentDateTimeUtc().addMSecs(wait_ms);
    }
    qCWarning(lcSyncEngine).noquote()
        << u"⏳ Changes to %1 are waiting to sync; trying again in %2 s"_s.arg(module).arg(wait_ms / 1000.0);
    // Queued, because this may run on a sync worker while the retry timer may only be started on
    // the engine's own thread.
    QMetaObject::invokeMethod(this, [this] { arm_retry_timer(); }, Qt::QueuedConnection);
}

void FirebaseSyncEngine::clear_retry(const QString& module)
{
    // Dropping the entry also drops its attempt count, so the next failure starts again at the
    // shortest wait. A timer already set for it may still fire; run_due_retries then finds nothing
    // due and arms the timer for what is left.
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
    // No retry is recorded, so there is nothing to arm.
    if (!earliest.isValid())
        return;
    // A retry that is overdue gives a negative distance and fires at once.
    const qint64 wait = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(earliest));
    // A running timer is only ever brought forward. One that fires too early does no harm, since
    // run_due_retries checks the due times itself.
    if (!d_->retry_timer->isActive() || d_->retry_timer->remainingTime() > wait)
        d_->retry_timer->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void FirebaseSyncEngine::run_due_retries()
{
    if (cancelled())
        return;
    // One retry worker at a time. The engine's thread doesn't wait for it here but looks again in
    // a second.
    if (d_->retry_worker && d_->retry_worker->isRunning()) {
        d_->retry_timer->start(1000);
        return;
    }
    QStringList due;
    {
        // The due keys are copied out under the lock, so the worker can go through them without
        // holding it.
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
    // The thread must have ended completely before reset() deletes it; destroying a running
    // QThread aborts the program.
    if (d_->retry_worker)
        d_->retry_worker->wait();
    // The retry waits on the network: it runs on a worker, never here.
    d_->retry_worker.reset(QThread::create([this, due] {
        // The modules run one after another, and a cancel takes effect between two of them.
        for (const QString& module : due) {
            if (cancelled())
                return;
            // This key stands for the remote listing and is not a module, so it must not reach
            // sync_module_files.
            if (module == kListingRetry)
                apply_remote_listing();
            else
                sync_module_files(module, false);
        }
    }));
    d_->retry_worker->setObjectName(u"kestrova-sync-retry"_s);
    // With the engine as context the slot runs on the engine's thread, where the timer may be
    // touched. It picks up the retries that are still recorded.
    connect(d_->retry_worker.get(), &QThread::finished, this, [this] { arm_retry_timer(); });
    d_->retry_worker->start();
}

// ---- periodic sync ---------------------------------------------------------

void FirebaseSyncEngine::start_auto_sync(int interval_seconds)
{
    if (!is_available() || !d_->config.is_auto_sync())
        return;
    // Zero or a negative interval takes the configured one.
    const int interval = interval_seconds > 0 ? interval_seconds : d_->config.sync_interval_seconds();
    d_->auto_sync_timer->start(interval * 1000);
    qCInfo(lcSyncEngine).noquote() << u"Auto-sync started with %1s interval"_s.arg(interval);
}

void FirebaseSyncEngine::stop_auto_sync()
{
    // Only the periodic timer stops. A full sync already under way carries on, and retries have
    // their own timer.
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
    // False means that no worker was started: a sync is under way, the service is unavailable, or
    // the last worker is still running.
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
    // Stored before start(), so the worker can already recognise itself by this address when
    // sync_all_data begins.
    d_->auto_sync_thread.store(d_->auto_sync_worker.get());
    d_->auto_sync_worker->start();
    return true;
}

bool FirebaseSyncEngine::start_first_sync()
{
    // A listing that was applied before makes the first sync unnecessary. False therefore also
    // covers that case, not just a sync that could not start.
    if (remote_listing_applied())
        return false;
    return start_background_sync(false);
}

bool FirebaseSyncEngine::auto_sync_running() const
{
    return d_->auto_sync_worker && d_->auto_sync_worker->isRunning();
}

} // namespace kestrova

#pragma once

// What the engine's parts (full and module sync, file sync, scheduling) share.

#include "core/cloud/firebase_sync_engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcSyncEngine)

namespace kestrova {

inline const QString kIdle = QStringLiteral("idle");
inline const QString kSyncing = QStringLiteral("syncing");

// The retry of the remote listing, among the modules' retries.
inline const QString kListingRetry = QStringLiteral("*remote files*");

inline QString file_label(const QString& module, const QString& filename)
{
    return module + u'/' + filename;
}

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
    SyncReport report;             // of the last full sync

    // A file's sync record stamped now with its local state, then `amend`ed.
    template <typename Amend>
    void amend_record(const QString& module, const QString& filename, const QString& local_hash,
                      const QString& last_modified, const Amend& amend)
    {
        QMutexLocker locker(&mutex);
        SyncMetadata record;
        if (const SyncMetadata* existing = metadata.find(SyncMetadata::file_key(module, filename)))
            record = *existing;
        record.module = module;
        record.filename = filename;
        record.last_sync = iso_datetime_text(QDateTime::currentDateTime());
        record.local_hash = local_hash;
        record.last_modified = last_modified;
        record.sync_count += 1;
        amend(record);
        metadata.insert_or_assign(record);
    }

    std::optional<SyncMetadata> record_of(const QString& module, const QString& filename) const
    {
        QMutexLocker locker(&mutex);
        if (const SyncMetadata* found = metadata.find(SyncMetadata::file_key(module, filename)))
            return *found;
        return std::nullopt;
    }
};

struct FirebaseSyncEngine::ModuleOutcome {
    enum Kind { Synced, Skipped, Failed } kind = Synced;
    QStringList failures; // "module/file: reason"
};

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


} // namespace kestrova

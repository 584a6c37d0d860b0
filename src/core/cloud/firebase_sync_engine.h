#pragma once

// The cloud library: the Firebase REST client, the saved session and the sync engine with its metadata and
// merge. Uses the HTTP, store, config, table and base libraries.

#include "core/config/secure_config.h"
#include "core/cloud/sync_metadata.h"
#include "core/store/sync_target.h"
#include "core/table/table.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class DataManager;
class DirectFirebaseClient;

// Success, or the reason an operation failed.
struct SyncResult {
    bool ok = true;
    QString error;
    // The failure may pass by itself (no answer, a refused request): worth a retry.
    bool retryable = false;
    // Local changes of the file are still to reach the database.
    bool changes_waiting = false;
    static SyncResult failure(const QString& error) { return {false, error}; }
    static SyncResult transient(const QString& error, bool changes_waiting)
    {
        return {false, error, true, changes_waiting};
    }
};

// A remote file that had no local file, brought in through the store.
struct FetchedFile {
    QString module;
    QString filename;
    qsizetype rows = 0;
    QString error; // empty once the file is written
};

// What one full sync did, module by module.
struct SyncReport {
    int synced_modules = 0;
    // Busy with another sync, or the engine not available: left to the next sync.
    int skipped_modules = 0;
    int failed_modules = 0;
    // Each failure as "module/file: reason" (the remote listing's as "remote files: ...").
    QStringList errors;
    // Rows changed on both computers since the last sync, as "module/file id".
    QStringList conflicts;
};

// Where an engine keeps its state; tests point it at a temporary folder.
struct SyncEngineOptions {
    // Empty: data/config/sync_metadata.json under the working folder.
    QString metadata_file;
    // Empty: the process-wide backend settings.
    std::optional<SecureFirebaseConfig> config;
    // How long a module sync waits for a module that another engine is
    // syncing before it leaves the module to the next sync.
    std::chrono::milliseconds module_busy_wait{2000};
    // A module whose changes could not be sent is tried again by itself,
    // first after `retry_first`, then at doubling intervals up to `retry_longest`.
    std::chrono::milliseconds retry_first{5000};
    std::chrono::milliseconds retry_longest{240000};
};

// Syncs module CSV files with the user's tree in the realtime database:
// one node per file with a child per row (see sync_remote_file.h), each
// change one multi-path PATCH (or, where the database gives versions, a
// conditional PUT), each file merged three ways against the rows of its
// last good sync. An unchanged file costs one small read of the writers'
// stamps. Signals are emitted only on the thread that built the engine.
class FirebaseSyncEngine final : public QObject, public SyncTarget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseSyncEngine)

public:
    // client: the session client; the process-wide one when null.
    explicit FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client = nullptr,
                                QObject* parent = nullptr);
    FirebaseSyncEngine(DataManager* data_manager, DirectFirebaseClient* client,
                       const SyncEngineOptions& options, QObject* parent = nullptr);
    ~FirebaseSyncEngine() override;

    // The one engine of a data folder: the live one when there is one, else
    // a new one built with these arguments (the store's engine and the Sync
    // tab then share status, busy set and records).
    static std::shared_ptr<FirebaseSyncEngine> for_data_folder(DataManager* data_manager,
                                                               DirectFirebaseClient* client = nullptr,
                                                               const SyncEngineOptions& options = {});

    static const QStringList& syncable_modules();

    bool is_available() const;
    QString status() const; // "idle" or "syncing"

    void sync_all_data(bool force = false);
    void sync_module(const QString& module, bool force = false) override;
    SyncResult sync_file(const QString& module, const QString& filename, bool force = false);
    // Sends every row of the local file (merged first: another installation's
    // rows are never taken away); never a file that could not be read.
    SyncResult upload_file(const QString& module, const QString& filename);
    // The remote table, a table without rows, or nothing when the download failed.
    std::optional<Table> download_file(const QString& module, const QString& filename);
    void resolve_conflict(const QString& module, const QString& filename, const Table& local,
                          const Table& remote);
    static Table merge_by_timestamp(const Table& local, const Table& remote);

    // MD5 hex of the file's bytes; "" when missing or unreadable.
    static QString get_file_hash(const QString& path);
    // ISO 8601 local modification time; "" when missing.
    static QString get_file_modified_time(const QString& path);
    void update_metadata(const QString& module, const QString& filename, const QString& local_hash,
                         const QString& last_modified);
    void load_metadata();
    void save_metadata();
    SyncMetadataMap sync_metadata() const;
    QString metadata_file() const;

    // Every remote file of the syncable modules that has no local file is
    // downloaded and written through the store; a file that failed carries
    // its error. Throws std::runtime_error when the list of remote files
    // cannot be read. Once a listing went through without a failure, the
    // metadata says so and later full syncs skip it.
    QList<FetchedFile> download_missing_files();
    bool remote_listing_applied() const;

    // status, available, last_sync (ISO UTC text or null), synced_files,
    // auto_sync_enabled, pending_files (files whose changes wait for a retry),
    // and of the last full sync: synced_modules, skipped_modules,
    // failed_modules, errors (list of texts), conflicts (list of texts).
    QJsonObject get_sync_status() const;
    SyncReport last_report() const;
    int pending_file_count() const;

    // An installation that never synced takes every remote file and merges
    // the rest, on the engine's worker. False when not started.
    bool start_first_sync();
    // At quit: requests under way end at once, nothing new starts; what was
    // interrupted is synced next time.
    void cancel_running_syncs() override;

    // interval_seconds <= 0 takes sync_interval of the backend settings.
    void start_auto_sync(int interval_seconds = 0);
    void stop_auto_sync();
    bool auto_sync_timer_active() const;
    bool auto_sync_running() const;
    // A full sync (forced: every file uploaded) on the engine's worker thread,
    // when idle and available; its signals arrive queued. False when not started.
    bool start_background_sync(bool force = false);

public slots:
    // The timer's slot: starts a full sync on the engine's worker thread when
    // idle and available; returns at once.
    void auto_sync();

signals:
    void sync_started();
    void sync_progress(const QString& operation, int current, int total);
    void sync_completed(bool ok, const QString& message);
    void sync_error(const QString& message);
    void conflict_detected(const QString& module, const QString& filename);

private:
    // Emits on the creating thread; from the periodic sync's worker queued to
    // it; from any other thread the signal is dropped (logged).
    void deliver(const QString& signal_text, const std::function<void()>& emission);
    void report_error(const QString& message);
    void report_conflict(const QString& module, const QString& filename);
    void report_progress(const QString& operation, int current, int total);
    QString ensure_database_exists();
    struct ModuleOutcome;
    ModuleOutcome sync_module_files(const QString& module, bool force);
    SyncResult sync_file_once(const QString& module, const QString& filename, bool force);
    SyncResult fail_upload(const QString& error);
    // The listing's failures, for the full sync's errors; schedules its retry.
    QStringList apply_remote_listing();
    bool cancelled() const;
    void schedule_retry(const QString& module);
    void clear_retry(const QString& module);
    void arm_retry_timer();
    void run_due_retries();
    void ensure_installation_id();

    struct Private;
    friend struct SyncFileJob;
    std::unique_ptr<Private> d_;
};

} // namespace kestrova

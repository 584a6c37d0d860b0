#pragma once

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
    static SyncResult failure(const QString& error) { return {false, error}; }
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
};

// Syncs module CSV files with the user's tree in the realtime database.
// One value per file; unchanged files (same hash and modification time as
// their record) cost no network call. Signals are emitted only on the
// thread that built the engine.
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

    static const QStringList& syncable_modules();

    bool is_available() const;
    QString status() const; // "idle" or "syncing"

    void sync_all_data(bool force = false);
    void sync_module(const QString& module, bool force = false) override;
    SyncResult sync_file(const QString& module, const QString& filename, bool force = false);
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

    // status, available, last_sync (ISO UTC text or null), synced_files, auto_sync_enabled.
    QJsonObject get_sync_status() const;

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
    SyncResult compare_and_resolve(const QString& module, const QString& filename);
    // Writes the merged (true: to be uploaded) or the remote table.
    bool write_resolution(const QString& module, const QString& filename, const Table& local, const Table& remote);
    void upload_resolution(const QString& module, const QString& filename);
    SyncResult fail_upload(const QString& error);

    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace kestrova

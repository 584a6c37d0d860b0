#pragma once

// The store library: DataManager, the one CSV store (files, backups, row ids, change signals, the folder
// lock, the sync trigger through SyncTarget). Uses the table and base libraries.

#include "core/table/table.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {

class SyncTarget;

// A row handed to the store: column name to value, in the caller's key order.
// Values are QVariant: null, qint64/int, double, bool, QString or QDateTime.
using RowData = QList<QPair<QString, QVariant>>;

// The one CSV store through which every module reads and writes its files
// under {data_dir}/{module}/{filename}, with rolling per-file backups.
// Thread-safe: file operations are serialised by one re-entrant store lock;
// signals and sync triggers are issued after the lock is released.
class DataManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataManager)

public:
    // Creates the data folder and the eight module folders; throws
    // std::runtime_error when a folder cannot be created.
    explicit DataManager(const QString& data_directory = QStringLiteral("data"), QObject* parent = nullptr);
    ~DataManager() override; // cancels scheduled syncs and joins their threads

    QString data_dir() const { return data_dir_; }
    QString get_file_path(const QString& module, const QString& filename) const;
    bool file_exists(const QString& module, const QString& filename) const;

    // A file that cannot be parsed (or is not UTF-8) reads as the empty table,
    // announces once which file and line failed, and is then remembered as
    // damaged: every write to it is refused until it reads again.
    Table read_csv(const QString& module, const QString& filename, const QStringList& default_columns = {});
    // Why module/filename failed to read the last time it was read, empty
    // when it read well (or has not been read).
    QString read_failure(const QString& module, const QString& filename) const;
    // "{module}/{filename}" of each file that failed to read and has not read since.
    QStringList unreadable_files() const;
    void write_csv(const QString& module, const QString& filename, const Table& data);
    // The same write; returns the error text sent with error_occurred, empty once the file is on disk.
    QString write_csv_checked(const QString& module, const QString& filename, const Table& data);
    // The same guarded, backed-up, atomic write for a file whose module encodes it
    // itself; `rows` is for the log line.
    QString write_bytes_checked(const QString& module, const QString& filename, const QByteArray& bytes,
                                qsizetype rows);
    // For a module that parses its own file: how the read went (an empty reason: it
    // read well). A file that failed is then refused to every write until it reads
    // well again, and the failure is announced once, as read_csv does.
    void report_read(const QString& module, const QString& filename, const QString& reason, qsizetype line = 0);
    bool backup_data(const QString& backup_name = {});

    bool append_row(const QString& module, const QString& filename, const RowData& row_data,
                    const QStringList& default_columns);
    bool update_row(const QString& module, const QString& filename, const QVariant& row_id,
                    const RowData& update_data, const QString& id_column = QStringLiteral("id"));
    bool delete_row(const QString& module, const QString& filename, const QVariant& row_id,
                    const QString& id_column = QStringLiteral("id"));

    // total_files, total_records, last_modified (QDateTime or null), files
    // (list of maps: name, records, size, modified). Empty for a missing folder.
    QVariantMap get_module_summary(const QString& module);

    // Attaches the cloud sync engine and turns background sync on.
    void set_sync_engine(std::shared_ptr<SyncTarget> sync_engine);
    void trigger_sync_for_module(const QString& module);
    // How long a change waits before its module is synced (2 s); a new
    // delay applies to the syncs already waiting too.
    void set_sync_delay(std::chrono::milliseconds delay);
    std::chrono::milliseconds sync_delay() const;

    // The local time used for backup stamps and row stamps; tests may set
    // another clock. An empty function restores the current time.
    void set_clock(std::function<QDateTime()> clock);

    // The store lock, for a sync that must read, merge and write a file
    // without a row operation slipping in between.
    QRecursiveMutex& store_lock() const { return lock_; }

    // Holds the store lock on this thread. What the store announces while it
    // is held here (data_changed, sync triggers) waits until the outermost
    // StoreLock of this store on this thread is released, so no listener
    // ever runs with the lock held.
    class StoreLock {
    public:
        explicit StoreLock(DataManager& store);
        ~StoreLock();
        StoreLock(const StoreLock&) = delete;
        StoreLock& operator=(const StoreLock&) = delete;

    private:
        friend class DataManager;
        DataManager& store_;
        StoreLock* outer_;
        QList<QPair<QString, QString>> held_back_; // (module, operation); empty operation: a sync trigger
    };

signals:
    void data_changed(const QString& module, const QString& operation);
    void error_occurred(const QString& message);

private:
    QDateTime now() const;
    QString label(const QString& module, const QString& filename) const;
    // After a successful write: the "write" signal and the sync trigger.
    void announce_write(const QString& module);
    void announce_change(const QString& module, const QString& operation);
    // The outermost StoreLock of this store on this thread, or null.
    StoreLock* held_store_lock() const;
    void emit_changed(const QString& module, const QString& operation);
    void request_sync(const QString& module);
    // Refuses a write to a damaged file, else runs `write` under the store lock; announces the outcome.
    QString guarded_write(const QString& module, const QString& filename,
                          const std::function<QString(const QString& path)>& write);
    // The shared read, select by id, change and write of update_row and delete_row.
    struct RowMessages;
    using RowChange = std::function<void(Table& table, const std::vector<qsizetype>& rows)>;
    bool change_rows(const QString& module, const QString& filename, const QVariant& row_id,
                     const QString& id_column, const RowMessages& messages, const RowChange& change);

    struct Damage {
        QString reason;
        qsizetype line = 0;
    };
    // Under the store lock: remembers or forgets the file's damage after a
    // read; true when the file has just become damaged.
    bool note_read(const QString& path, bool readable, const QString& reason, qsizetype line);
    // Under the store lock: why a write to `path` must not go ahead, empty when it may.
    QString write_refusal(const QString& module, const QString& filename) const;
    QString damage_text(const QString& module, const QString& filename, const Damage& damage) const;
    // The sentence every damage message ends with: the file is kept, and where its backups are.
    QString kept_note(const QString& module, const QString& filename) const;
    static QString damage_reason(const Damage& damage); // "line {n}: {reason}"

    QString data_dir_;
    QHash<QString, Damage> damaged_; // by file path, under the store lock
    std::function<QDateTime()> clock_;
    mutable QRecursiveMutex lock_;
    struct SyncState;
    std::unique_ptr<SyncState> sync_;
};

} // namespace kestrova

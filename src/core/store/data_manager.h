#pragma once

// The store library: DataManager, the one CSV store (files, backups, row ids, change signals, the folder
// lock, the sync trigger through SyncTarget). Uses the table and base libraries.

#include "core/table/table.h"

#include <QHash>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {

class SyncTarget;
namespace store_files {
struct ReadResult;
}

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
    // For a module that parses its own file: how the read went (an empty reason: it
    // read well). A file that failed is then refused to every write until it reads
    // well again, and the failure is announced once, as read_csv does.
    void report_read(const QString& module, const QString& filename, const QString& reason, qsizetype line = 0);
    bool backup_data(const QString& backup_name = {});

    // Files the store keeps whole as bytes (a JSON plan, a CSV kept field by
    // field): the same lock, backups, damage guard, signals and sync as a table.
    struct BytesRead {
        QByteArray bytes;
        bool exists = false;
        QString error; // why the file could not be read (or its content, by `check`), empty when it could
    };
    // Why the bytes cannot be used (with the line, 0 when none), or an empty reason.
    using BytesCheck = std::function<QPair<QString, qsizetype>(const QByteArray& bytes)>;
    // Reads the file; a file that cannot be opened, or whose content `check`
    // refuses, is announced once and remembered as damaged like a table.
    BytesRead read_bytes(const QString& module, const QString& filename, const BytesCheck& check = {});
    // Copies a file that could not be read to `copy_name` beside it, so that a
    // caller that must start it afresh keeps what was there; from then on the
    // file may be written. Returns an error text, empty on success.
    QString keep_unreadable_copy(const QString& module, const QString& filename, const QString& copy_name);
    // Returns the error text sent with error_occurred, empty once the bytes are on disk.
    QString write_bytes(const QString& module, const QString& filename, const QByteArray& bytes);

    // Default files (the expense categories, the semester plan, the default
    // goal) are seeded only where the account has none: while a signed-in
    // installation's first sync is still to bring the account's files, seeds
    // wait; released, each runs if its file is still missing.
    void hold_defaults();
    void release_defaults();
    bool defaults_held() const;
    // Runs `write` (which writes module/filename through this store) under the
    // store lock when the file is missing: now, or when the defaults are
    // released. It must not hold on to anything that may be gone by then.
    void seed_default(const QString& module, const QString& filename, std::function<void()> write);

    // How many rolling copies each file keeps (the configuration's max_backup_files).
    void set_kept_backups(int count);
    int kept_backups() const;

    // Which version of a file is on disk: a write through the store (an
    // atomic replace) or any other change gives another stamp.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modified_ns = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // A file's bytes as they are now, read under the store lock (held only
    // for the read). `refusal`: why the store would refuse to write the file
    // (it failed to read), empty otherwise.
    struct FileSnapshot {
        QByteArray bytes;
        FileStamp stamp;
        QString error;   // the file exists but could not be read
        QString refusal;
    };
    FileSnapshot read_file_snapshot(const QString& module, const QString& filename) const;
    // Writes bytes encoded off the lock (store_files' encoding of a table)
    // only when the file is still the version `expected` names; the lock
    // is held for the check and the write alone. Announced as any write.
    enum class ConditionalWrite { Written, FileChanged, Failed };
    struct ConditionalWriteResult {
        ConditionalWrite outcome = ConditionalWrite::Failed;
        QString error;   // when Failed
        FileStamp stamp; // the file's stamp after the write
    };
    ConditionalWriteResult write_bytes_if_unchanged(const QString& module, const QString& filename,
                                                    const QByteArray& csv_bytes, qsizetype rows,
                                                    const FileStamp& expected);
    // The bytes write_csv writes; lines end with `line_end` when given.
    static QByteArray encode_table(const Table& table, QByteArrayView line_end = {});
    static FileStamp stamp_of(const QString& path);

    bool append_row(const QString& module, const QString& filename, const RowData& row_data,
                    const QStringList& default_columns);
    bool update_row(const QString& module, const QString& filename, const QVariant& row_id,
                    const RowData& update_data, const QString& id_column = QStringLiteral("id"));
    bool delete_row(const QString& module, const QString& filename, const QVariant& row_id,
                    const QString& id_column = QStringLiteral("id"));

    // Several changes of one file in one read and one write: each update as
    // update_row makes it (rows whose id is not found are left alone), then
    // each append as append_row makes it. Returns the error text sent with
    // error_occurred, empty once the file is on disk.
    struct RowUpdate {
        QVariant row_id;
        RowData data;
    };
    QString apply_rows(const QString& module, const QString& filename, const QList<RowUpdate>& updates,
                       const QList<RowData>& appends, const QStringList& default_columns);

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

    // While one lives on a thread, a caller that tells the user of a failure
    // in its own words (with what was being saved) has the store's errors of
    // that thread: error_occurred is still sent, and the window, which shows
    // every other one, leaves these to the caller. One failure, one box.
    class ErrorsShownHere {
    public:
        ErrorsShownHere();
        ~ErrorsShownHere();
        ErrorsShownHere(const ErrorsShownHere&) = delete;
        ErrorsShownHere& operator=(const ErrorsShownHere&) = delete;
    };
    // Whether an ErrorsShownHere lives on the calling thread.
    static bool errors_shown_here();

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
    // Under the store lock: the file read for a change, noted as readable or damaged;
    // throws the refusal when it could not be read.
    store_files::ReadResult read_for_change(const QString& module, const QString& filename,
                                            const QStringList& default_columns);
    // The write of write_csv_checked and write_bytes: refused while the file is
    // damaged, announced once done. `write` puts the file at `path` and gives the failure.
    QString guarded_write(const QString& module, const QString& filename,
                          const std::function<QString(const QString& path)>& write);
    // Under the store lock: why a write to `path` must not go ahead, empty when it may.
    QString write_refusal(const QString& module, const QString& filename) const;
    QString damage_text(const QString& module, const QString& filename, const Damage& damage) const;
    // Tells the user once that the file could not be read ("Error reading …").
    void announce_damage(const QString& module, const QString& filename, const Damage& damage);
    // The sentence every damage message ends with: the file is kept, and where its backups are.
    QString kept_note(const QString& module, const QString& filename) const;
    static QString damage_reason(const Damage& damage); // "line {n}: {reason}"

    QString data_dir_;
    std::atomic_int kept_backups_;
    QHash<QString, Damage> damaged_; // by file path, under the store lock
    std::function<QDateTime()> clock_;
    mutable QRecursiveMutex lock_;
    struct SyncState;
    std::unique_ptr<SyncState> sync_;
    struct DefaultSeeds;
    std::shared_ptr<DefaultSeeds> seeds_; // made on first use, under the store lock
};

} // namespace kestrova

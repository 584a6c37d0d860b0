/*
 * Lets a caller read a file, work on its content without holding the lock, and write it back only
 * if the file is still the same. read_file_snapshot() hands out the bytes with a FileStamp, and
 * write_bytes_if_unchanged() compares that stamp with the file's current one before replacing it.
 */
#include "core/store/data_manager.h"

#include "core/store/data_manager_log.h"
#include "core/store/store_files.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kestrova {

DataManager::FileStamp DataManager::stamp_of(const QString& path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
    stamp.modified_ns = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    // A file renamed over the old one normally has another inode, so the replacement shows even
    // when size and time agree.
    stamp.inode = quint64(info.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified_ns = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
    // Here the metadata change time takes the place of the inode number.
    stamp.inode = quint64(info.metadataChangeTime().toMSecsSinceEpoch());
#endif
    return stamp;
}

DataManager::FileSnapshot DataManager::read_file_snapshot(const QString& module, const QString& filename) const
{
    FileSnapshot snapshot;
    const QMutexLocker locker(&lock_);
    const QString path = get_file_path(module, filename);
    // Taken before the bytes are read: if the file changes in between, the stamp is the older one
    // and a later conditional write sees a difference.
    snapshot.stamp = stamp_of(path);
    snapshot.refusal = write_refusal(module, filename);
    if (!snapshot.stamp.exists)
        return snapshot;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        snapshot.error = file.errorString();
        return snapshot;
    }
    snapshot.bytes = file.readAll();
    // readAll() does not report a failure itself, so the error is asked for afterwards; bytes may
    // then be incomplete.
    if (file.error() != QFileDevice::NoError)
        snapshot.error = file.errorString();
    return snapshot;
}

QByteArray DataManager::encode_table(const Table& table, QByteArrayView line_end)
{
    return store_files::encode_table(table, line_end);
}

// Ends in one of three ways: written, with the new stamp; file changed, with neither error text
// nor signal; or failed, with a prefixed error that is also signalled.
DataManager::ConditionalWriteResult DataManager::write_bytes_if_unchanged(const QString& module,
                                                                          const QString& filename,
                                                                          const QByteArray& csv_bytes, qsizetype rows,
                                                                          const FileStamp& expected)
{
    ConditionalWriteResult result;
    const QString path = get_file_path(module, filename);
    // The backup and the synced temporary file are made without the lock;
    // under it the file is checked and the temporary file renamed over it.
    if (stamp_of(path) != expected) {
        result.outcome = ConditionalWrite::FileChanged;
        return result;
    }
    const store_files::PreparedWrite prepared = store_files::prepare_write(path, label(module, filename), csv_bytes, now(), kept_backups());
    {
        const QMutexLocker locker(&lock_);
        if (prepared.error.isEmpty() && stamp_of(path) != expected) {
            store_files::abandon_write(prepared);
            result.outcome = ConditionalWrite::FileChanged;
            return result;
        }
        // A failed preparation skips both the refusal check and the commit, and is reported below.
        result.error = prepared.error;
        if (result.error.isEmpty()) {
            result.error = write_refusal(module, filename);
            if (!result.error.isEmpty()) {
                store_files::abandon_write(prepared);
                qCCritical(lcDataManager).noquote()
                    << QStringLiteral("Error writing %1: %2").arg(label(module, filename), result.error);
            }
        }
        if (result.error.isEmpty())
            result.error = store_files::commit_write(path, label(module, filename), prepared, rows);
        if (result.error.isEmpty()) {
            result.outcome = ConditionalWrite::Written;
            // Read under the same lock as the commit, so the caller can pass it as expected for
            // its next write.
            result.stamp = stamp_of(path);
        }
    }
    if (result.outcome != ConditionalWrite::Written) {
        result.error = QStringLiteral("Error writing %1: %2").arg(label(module, filename), result.error);
        emit error_occurred(result.error);
        return result;
    }
    announce_write(module);
    return result;
}

} // namespace kestrova

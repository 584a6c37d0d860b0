/*
 * Reads and writes whole store files as raw bytes. File access and the record of damaged files
 * happen under lock_, while signals and announcements go out after it is released, so a slot that
 * runs directly does not keep other threads waiting for the store. write_bytes() goes through
 * guarded_write(), which asks write_refusal() before it touches the file.
 */
#include "core/store/data_manager.h"

#include "core/base/atomic_file.h"
#include "core/store/data_manager_log.h"
#include "core/store/file_backups.h"
#include "core/store/store_files.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>

namespace kestrova {

void DataManager::set_kept_backups(int count)
{
    // A count below 1 is raised, so 0 or -3 is stored as 1.
    kept_backups_.store(std::max(1, count));
}

int DataManager::kept_backups() const
{
    return kept_backups_.load();
}

// A missing file comes back with exists false and no error, and is noted as a good read. When
// check rejects the content, the bytes are still returned beside the error, so callers must look
// at error before using them.
DataManager::BytesRead DataManager::read_bytes(const QString& module, const QString& filename,
                                               const BytesCheck& check)
{
    BytesRead result;
    // Stays 0 unless check reports a place, so a failed open carries no line.
    qsizetype line = 0;
    bool newly_damaged = false;
    {
        const QMutexLocker locker(&lock_);
        const QString path = get_file_path(module, filename);
        QFile file(path);
        result.exists = file.exists();
        if (result.exists) {
            if (!file.open(QIODevice::ReadOnly)) {
                result.error = file.errorString();
            } else {
                result.bytes = file.readAll();
                if (check) {
                    const auto [reason, at] = check(result.bytes);
                    result.error = reason;
                    line = at;
                }
            }
        }
        if (!result.error.isEmpty())
            qCCritical(lcDataManager).noquote()
                << QStringLiteral("Unexpected error reading %1: %2")
                       .arg(label(module, filename), damage_reason({result.error, line}));
        newly_damaged = note_read(path, result.error.isEmpty(), result.error, line);
    }
    if (newly_damaged)
        announce_damage(module, filename, {result.error, line});
    return result;
}

QString DataManager::keep_unreadable_copy(const QString& module, const QString& filename, const QString& copy_name)
{
    const QMutexLocker locker(&lock_);
    const QString path = get_file_path(module, filename);
    const QString copy = get_file_path(module, copy_name);
    const QString error = atomic_file::replace_with_copy(path, copy, copy + QStringLiteral(".tmp"));
    if (!error.isEmpty())
        return error;
    qCWarning(lcDataManager).noquote() << QStringLiteral("Kept the unreadable %1 as %2").arg(label(module, filename), copy);
    // Reached only once the copy is made; a failed copy returns above and leaves the damage mark
    // as it was.
    damaged_.remove(path);
    return {};
}

QString DataManager::write_bytes(const QString& module, const QString& filename, const QByteArray& bytes)
{
    return guarded_write(module, filename, [&](const QString& path) {
        return store_files::write_bytes(path, label(module, filename), bytes, now(), kept_backups());
    });
}

// Runs write with the file's path while lock_ is held, and only if write_refusal() gave no text.
// write reports failure by returning a non-empty text, and the caller then gets the same prefixed
// message that error_occurred carries.
QString DataManager::guarded_write(const QString& module, const QString& filename,
                                   const std::function<QString(const QString& path)>& write)
{
    QString failure;
    {
        const QMutexLocker locker(&lock_);
        // What could not be read would be replaced by a copy made without it.
        failure = write_refusal(module, filename);
        if (failure.isEmpty())
            failure = write(get_file_path(module, filename));
        else
            qCCritical(lcDataManager).noquote()
                << QStringLiteral("Error writing %1: %2").arg(label(module, filename), failure);
    }
    if (!failure.isEmpty()) {
        const QString message = QStringLiteral("Error writing %1: %2").arg(label(module, filename), failure);
        emit error_occurred(message);
        return message;
    }
    announce_write(module);
    return {};
}

} // namespace kestrova

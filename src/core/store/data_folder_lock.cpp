/*
 * Claims the data folder for one process by holding a QLockFile inside it. lock() creates the
 * folder, tries once and, when refused, looks at the holder: one on this computer keeps the
 * folder, while one on another computer is respected until its lock file is 24 hours old, after
 * which that file is removed and the lock tried once more. Each refusal or failure leaves its text
 * in error_.
 */
#include "core/store/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

namespace kestrova {

DataFolderLock::DataFolderLock(const QString& data_dir)
    : path_(QDir(data_dir).filePath(QString::fromLatin1(kDataFolderLockName)))
    , file_(std::make_unique<QLockFile>(path_))
{
    // A copy may run for days: only a lock whose process is gone is stale,
    // never one that is merely old.
    file_->setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Outcome DataFolderLock::lock()
{
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        error_ = QStringLiteral("cannot create the folder ") + QFileInfo(path_).absolutePath();
        return Outcome::Failed;
    }
    if (file_->tryLock(0))
        return Outcome::Locked;
    switch (file_->error()) {
    case QLockFile::LockFailedError:
        if (!held_by_other_host()) {
            error_ = QStringLiteral("in use by another running copy");
            return Outcome::InUse;
        }
        // The age runs from the lock file's modification time against this computer's clock: 24
        // hours become 86400 seconds, so a lock written at 09:00 is respected until 09:00 the next
        // day.
        if (lock_written().addSecs(std::chrono::seconds(other_host_take_over()).count())
            > QDateTime::currentDateTime()) {
            error_ = QStringLiteral("taken by a copy on the computer %1 (lock file %2)").arg(holder_host(), path_);
            return Outcome::OtherHost;
        }
        // Old enough to be a copy that ended without removing its lock.
        if (file_->removeStaleLockFile() && file_->tryLock(0))
            return Outcome::Locked;
        error_ = QStringLiteral("cannot take over ") + path_;
        return Outcome::Failed;
    case QLockFile::PermissionError: error_ = QStringLiteral("no permission to create ") + path_; break;
    default: error_ = QStringLiteral("cannot create ") + path_; break;
    }
    return Outcome::Failed;
}

bool DataFolderLock::held_by_other_host() const
{
    // When the lock file's details cannot be read the host is empty and counts as this computer,
    // so lock() answers InUse instead of taking over.
    const QString host = holder_host();
    return !host.isEmpty() && host != QSysInfo::machineHostName();
}

qint64 DataFolderLock::holder_pid() const
{
    qint64 pid = 0;
    QString host, application;
    return file_->getLockInfo(&pid, &host, &application) ? pid : 0;
}

QString DataFolderLock::holder_host() const
{
    qint64 pid = 0;
    QString host, application;
    return file_->getLockInfo(&pid, &host, &application) ? host : QString();
}

QDateTime DataFolderLock::lock_written() const
{
    const QFileInfo info(path_);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace kestrova

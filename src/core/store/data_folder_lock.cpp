#include "core/store/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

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
    case QLockFile::LockFailedError: error_ = QStringLiteral("in use by another running copy"); return Outcome::InUse;
    case QLockFile::PermissionError: error_ = QStringLiteral("no permission to create ") + path_; break;
    default: error_ = QStringLiteral("cannot create ") + path_; break;
    }
    return Outcome::Failed;
}

qint64 DataFolderLock::holder_pid() const
{
    qint64 pid = 0;
    QString host, application;
    return file_->getLockInfo(&pid, &host, &application) ? pid : 0;
}

} // namespace kestrova

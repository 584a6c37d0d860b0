#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

namespace kestrova {

// The lock file inside the data folder; backups leave it out.
inline constexpr char kDataFolderLockName[] = ".kestrova.lock";

// One running copy per data folder: two copies writing the same files would
// each replace the other's rows. The lock lives as long as this object; a lock
// left by a copy that is no longer running is taken over.
class DataFolderLock {
public:
    enum class Outcome {
        Locked,    // this process holds the folder
        InUse,     // another running copy on this computer holds it
        OtherHost, // a copy on another computer took it, less than other_host_take_over() ago
        Failed,    // no lock could be made (a read-only folder); see error()
    };

    // Whether a copy on another computer still runs cannot be seen from here:
    // its lock is respected for this long after it was last written, then taken over.
    static constexpr std::chrono::hours other_host_take_over() { return std::chrono::hours(24); }

    explicit DataFolderLock(const QString& data_dir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Creates the data folder when missing (a first start) and tries the lock once, without waiting.
    Outcome lock();
    QString lock_path() const { return path_; }
    QString error() const { return error_; }
    // The process id of the copy that holds the folder, 0 when unknown.
    qint64 holder_pid() const;
    // The computer the holding copy runs on, empty when unknown.
    QString holder_host() const;
    // When the lock file was last written, invalid when there is none.
    QDateTime lock_written() const;

private:
    bool held_by_other_host() const;

    QString path_;
    QString error_;
    std::unique_ptr<QLockFile> file_;
};

} // namespace kestrova

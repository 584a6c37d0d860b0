/*
 * Puts new content in place of a file by filling a temporary file first and renaming it over the
 * target, so a reader meets the old bytes or the new ones and no mix. The temporary path must lie
 * on the target's file system, because rename cannot cross to another. Errors travel as text,
 * empty for success, and a failed write or rename removes the temporary file. Bytes from memory go
 * through write_all, which first asks the fault kept under fault_mutex.
 */
#include "core/base/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::atomic_file {

namespace {

// Reads errno as it stands, so call it straight after the failed call, before an unlink or close
// can overwrite it.
QString errno_text(const char* what)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership so that the caller can close the descriptor and check the result without
    // the destructor closing it again.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::mutex fault_mutex;
WriteFault write_fault;

// Tests that fail writes see every write through write_all.
bool faults_installed()
{
    const std::lock_guard lock(fault_mutex);
    return bool(write_fault);
}

// The fault runs with the mutex held, so it must not call set_write_fault or write through this
// layer: std::mutex is not recursive.
int injected_errno(const QString& path)
{
    const std::lock_guard lock(fault_mutex);
    return write_fault ? write_fault(path) : 0;
}

QString write_all(int fd, const QString& path, QByteArrayView bytes)
{
    if (const int error = injected_errno(path)) {
        errno = error;
        return errno_text("write");
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_text("write");
        }
        // write may take fewer bytes than offered: 4 of 10 taken leaves 6 for the next round.
        data += written;
        left -= written;
    }
    return {};
}

QString write_synced(const QByteArray& path, const QString& target, QByteArrayView bytes)
{
    Fd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return errno_text("open");
    // An existing target's mode goes onto the new file, since the rename puts a different inode in
    // its place; with no target, the 0644 from open, less the umask, stands.
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0)
        ::fchmod(fd.get(), existing.st_mode & 07777);
    if (QString error = write_all(fd.get(), QFile::decodeName(path), bytes); !error.isEmpty())
        return error;
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an empty or partial file.
    if (::fsync(fd.get()) != 0)
        return errno_text("fsync");
    if (::close(fd.release()) != 0)
        return errno_text("close");
    return {};
}

// A rename changes the folder, not the file, so it is lasting only once the folder itself is
// synced.
QString sync_folder(const QString& file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno_text("open folder");
    if (::fsync(fd.get()) != 0)
        return errno_text("fsync folder");
    return {};
}

} // namespace

QString replace_private_file(const QString& target, QByteArrayView bytes)
{
    const QString temp_path = target + QStringLiteral(".tmp");
    const QByteArray temp = QFile::encodeName(temp_path);
    ::unlink(temp.constData());
    // O_EXCL refuses a path that exists, so the file is created here with 0600 and cannot be a
    // leftover with wider rights; the unlink above makes room for it.
    Fd fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno_text("open");
    // The umask may only narrow 0600; fchmod makes sure of it all the same.
    QString error = ::fchmod(fd.get(), 0600) == 0 ? QString() : errno_text("chmod");
    // Later steps run only while error is empty, which keeps the first failure's text, but the
    // close happens either way.
    if (error.isEmpty())
        error = write_all(fd.get(), temp_path, bytes);
    if (error.isEmpty() && ::fsync(fd.get()) != 0)
        error = errno_text("fsync");
    if (::close(fd.release()) != 0 && error.isEmpty())
        error = errno_text("close");
    if (error.isEmpty() && ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno_text("rename");
    if (!error.isEmpty()) {
        ::unlink(temp.constData());
        return error;
    }
    // The new content is in place; a folder that cannot be synced changes nothing the caller can act on.
    sync_folder(target);
    return {};
}

// Mode 0640 gives true through the group bit and 0600 gives false; a file that cannot be examined
// also gives false.
bool readable_by_others(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

ReplaceResult replace_file(const QString& target, const QString& temp_path, QByteArrayView bytes)
{
    if (QString error = write_temp(target, temp_path, bytes); !error.isEmpty())
        return {error, false};
    return rename_temp_over(target, temp_path);
}

QString write_temp(const QString& target, const QString& temp_path, QByteArrayView bytes)
{
    const QByteArray temp = QFile::encodeName(temp_path);
    // A half-written temporary file is of no use to anyone: it goes with the failure.
    QString error = write_synced(temp, target, bytes);
    if (!error.isEmpty())
        ::unlink(temp.constData());
    return error;
}

ReplaceResult rename_temp_over(const QString& target, const QString& temp_path)
{
    const QByteArray temp = QFile::encodeName(temp_path);
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        QString error = errno_text("rename");
        ::unlink(temp.constData());
        return {error, false};
    }
    // The error may be set while replaced is true: the rename went through and only the folder
    // sync failed.
    return {sync_folder(target), true};
}

namespace {

// Copies `source` into a new `temp_path` with the source's modification time;
// the partial copy is removed on failure.
QString copy_to_temp(const QString& source, const QString& temp_path, bool synced)
{
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0)
        return errno_text("open");
    const QByteArray temp = QFile::encodeName(temp_path);
    QString error;
    {
        // The mask drops execute and special bits: a 0755 source gives 0644, which the umask can
        // narrow further.
        Fd out(::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0666));
        if (out.get() < 0)
            return errno_text("open");
        // The kernel copies between the files itself where it can, without a
        // trip through this process's memory; otherwise the read loop below.
        bool copied = false;
        // copy_file_range would bypass write_all and its fault. A source that reports size 0 takes
        // the read loop, which finds the end by reading.
        if (info.st_size > 0 && !faults_installed()) {
            off_t done = 0;
            while (done < info.st_size) {
                // Null offsets make the kernel move both descriptors' own positions, so a copy
                // given up halfway has to be rewound.
                const ssize_t got = ::copy_file_range(in.get(), nullptr, out.get(), nullptr,
                                                      size_t(info.st_size - done), 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += got;
            }
            copied = done == info.st_size;
            // After a partial kernel copy both files go back to the start and the output is
            // emptied, so that the read loop begins afresh.
            if (!copied && done > 0
                && (::lseek(in.get(), 0, SEEK_SET) < 0 || ::lseek(out.get(), 0, SEEK_SET) < 0
                    || ::ftruncate(out.get(), 0) != 0))
                error = errno_text("seek");
        }
        std::vector<char> buffer(copied || !error.isEmpty() ? 0 : std::size_t(1) << 20);
        while (!copied && error.isEmpty()) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno_text("read");
                break;
            }
            if (got == 0)
                break;
            error = write_all(out.get(), temp_path, QByteArrayView(buffer.data(), got));
            if (!error.isEmpty())
                break;
        }
        // Set after the last write, because writing would move the modification time to now.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (error.isEmpty() && ::futimens(out.get(), times) != 0)
            error = errno_text("futimens");
        if (error.isEmpty() && synced && ::fsync(out.get()) != 0)
            error = errno_text("fsync");
        if (error.isEmpty() && ::close(out.release()) != 0)
            error = errno_text("close");
    }
    if (!error.isEmpty())
        ::unlink(temp.constData());
    return error;
}

QString rename_over(const QString& temp_path, const QString& target)
{
    const QByteArray temp = QFile::encodeName(temp_path);
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        QString error = errno_text("rename");
        ::unlink(temp.constData());
        return error;
    }
    return {};
}

} // namespace

QString copy_keeping_mtime(const QString& source, const QString& destination, const QString& temp_path)
{
    if (QString error = copy_to_temp(source, temp_path, false); !error.isEmpty())
        return error;
    return rename_over(temp_path, destination);
}

QString replace_with_copy(const QString& source, const QString& target, const QString& temp_path)
{
    if (QString error = copy_to_temp(source, temp_path, true); !error.isEmpty())
        return error;
    if (QString error = rename_over(temp_path, target); !error.isEmpty())
        return error;
    // A text returned from here means the target already holds the copy and only the folder sync
    // failed.
    return sync_folder(target);
}

void set_write_fault(WriteFault fault)
{
    const std::lock_guard lock(fault_mutex);
    write_fault = std::move(fault);
}

} // namespace kestrova::atomic_file

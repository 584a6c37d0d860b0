#include "core/base/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::atomic_file {

namespace {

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
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

QString write_all(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno_text("write");
        }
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
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0)
        ::fchmod(fd.get(), existing.st_mode & 07777);
    if (QString error = write_all(fd.get(), bytes); !error.isEmpty())
        return error;
    if (::fsync(fd.get()) != 0)
        return errno_text("fsync");
    if (::close(fd.release()) != 0)
        return errno_text("close");
    return {};
}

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

ReplaceResult replace_file(const QString& target, const QString& temp_path, QByteArrayView bytes)
{
    const QByteArray temp = QFile::encodeName(temp_path);
    if (QString error = write_synced(temp, target, bytes); !error.isEmpty())
        return {error, false};
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        return {errno_text("rename"), false};
    return {sync_folder(target), true};
}

QString copy_keeping_mtime(const QString& source, const QString& destination)
{
    namespace fs = std::filesystem;
    const fs::path from = QFile::encodeName(source).toStdString();
    const fs::path to = QFile::encodeName(destination).toStdString();
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error) {
        const auto modified = fs::last_write_time(from, error);
        if (!error)
            fs::last_write_time(to, modified, error);
    }
    return error ? QString::fromLocal8Bit(error.message()) : QString();
}

QString replace_with_copy(const QString& source, const QString& target, const QString& temp_path)
{
    if (QString error = copy_keeping_mtime(source, temp_path); !error.isEmpty())
        return error;
    const QByteArray temp = QFile::encodeName(temp_path);
    {
        Fd fd(::open(temp.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            return errno_text("fsync");
    }
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        return errno_text("rename");
    return sync_folder(target);
}

} // namespace kestrova::atomic_file

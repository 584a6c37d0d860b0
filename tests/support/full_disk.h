#pragma once

#include "core/base/atomic_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>

#include <sys/mount.h>
#include <unistd.h>

namespace kestrova::testing {

// While it lives, every write of the store's file layer whose path contains
// `fragment` (every write when it is empty) fails as on a full disk.
class FullDisk {
public:
    explicit FullDisk(QString fragment = {})
    {
        atomic_file::set_write_fault([fragment = std::move(fragment), this](const QString& path) {
            if (!fragment.isEmpty() && !path.contains(fragment))
                return 0;
            ++refused_;
            return ENOSPC;
        });
    }
    ~FullDisk() { atomic_file::set_write_fault({}); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    int refused() const { return refused_; }

private:
    std::atomic<int> refused_{0};
};

// A real small file system: a tmpfs of `bytes` mounted on `folder`, for the
// cases where the kernel itself must refuse the write. Needs the right to
// mount; ok() says whether it could, and tests skip otherwise.
class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, int bytes) : folder_(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool ok() const { return mounted_; }

    // Writes filler files until the file system refuses another byte.
    void fill() const
    {
        for (int n = 0;; ++n) {
            QFile filler(QDir(folder_).filePath(QStringLiteral(".filler%1").arg(n)));
            if (!filler.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(512, 'x');
            bool full = false;
            while (!full)
                full = filler.write(block) != block.size() || !filler.flush();
            if (filler.size() == 0)
                return;
        }
    }

private:
    QString folder_;
    bool mounted_ = false;
};

} // namespace kestrova::testing

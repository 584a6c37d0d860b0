/*
 * Prepares runnable fake programs and small files on disk for the installer tests, and reads them
 * back as bytes or digests.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace kestrova::testing {

inline QString fake_program_path()
{
    // The test run has to set this variable; without it the path starts at `/tests` and the copy
    // finds nothing.
    return qEnvironmentVariable("KESTROVA_BINARY_DIR") + QStringLiteral("/tests/update_fake_program");
}

// A copy of the fake program, padded past 1 MiB (an ELF file runs with bytes appended).
inline QString make_program(const QString& path, qint64 pad_to = 1'200'000, const QByteArray& tag = {})
{
    // `QFile::copy` does not overwrite, so an older file at this path has to go first.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::copy(fake_program_path(), path);
    QFile file(path);
    file.open(QIODevice::Append);
    // The tag makes files of equal size differ. It counts towards `pad_to`, which is the final
    // size and not an amount to add; 0 adds no padding.
    file.write(tag);
    if (file.size() < pad_to)
        file.write(QByteArray(pad_to - file.size(), '\0'));
    // Closing flushes the data, and Linux refuses to run a file that is still open for writing.
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}

// A file that cannot be opened reads as empty.
inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline QString sha256_of(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256).toHex());
}

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating drops the tail of a longer earlier version.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

} // namespace kestrova::testing

#include "core/store/file_backups.h"

#include "core/base/atomic_file.h"
#include "core/store/data_manager_log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova::file_backups {

namespace {

QString warn(const QString& text)
{
    qCWarning(lcDataManager).noquote() << text;
    return text;
}

QString backup_pattern(const QString& data_file)
{
    const FileName name = split_file_name(QFileInfo(data_file).fileName());
    return QLatin1Char('^') + QRegularExpression::escape(name.stem) + QStringLiteral("_[0-9]{8}_[0-9]{6}")
           + QRegularExpression::escape(name.suffix) + QLatin1Char('$');
}

void prune(const QString& data_file, int kept)
{
    const QStringList backups = list_backups(data_file);
    for (qsizetype i = std::max(1, kept); i < backups.size(); ++i) {
        QFile file(backups[i]);
        if (!file.remove())
            warn(QStringLiteral("Failed to cleanup old backups: ") + file.errorString());
    }
}

} // namespace

FileName split_file_name(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(u'.');
    if (dot <= 0 || dot == file_name.size() - 1)
        return {file_name, {}};
    return {file_name.left(dot), file_name.mid(dot)};
}

QString backup_folder(const QString& data_file)
{
    return QFileInfo(data_file).dir().filePath(QStringLiteral(".backups"));
}

QStringList list_backups(const QString& data_file)
{
    const QDir folder(backup_folder(data_file));
    const QRegularExpression pattern(backup_pattern(data_file));
    QList<QFileInfo> found;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (pattern.match(info.fileName()).hasMatch())
            found.append(info);
    }
    // Newest first; within one modification time the later stamp wins.
    std::sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ma = a.lastModified(), mb = b.lastModified();
        return ma != mb ? ma > mb : a.fileName() > b.fileName();
    });
    QStringList paths;
    for (const QFileInfo& info : found)
        paths.append(info.filePath());
    return paths;
}

std::optional<QString> create_backup(const QString& data_file, const QDateTime& now, int kept)
{
    const QString folder = backup_folder(data_file);
    if (!QDir().mkpath(folder)) {
        warn(QStringLiteral("Failed to create backup for %1: cannot create folder %2").arg(data_file, folder));
        return std::nullopt;
    }
    const FileName name = split_file_name(QFileInfo(data_file).fileName());
    const QString backup = QDir(folder).filePath(name.stem + u'_' + now.toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                                 + name.suffix);
    // Copied under a name no listing counts, then renamed: a copy that fails
    // half way (a full disk) leaves no backup that pruning would keep.
    const QString partial = QDir(folder).filePath(u'.' + QFileInfo(backup).fileName() + QStringLiteral(".part"));
    // A second write within the same second replaces that second's backup.
    // Removed first, the rename does not replace a file, which would make the
    // file system flush the new copy to disk at once (a cost on every save).
    QFile::remove(backup);
    if (const QString error = atomic_file::copy_keeping_mtime(data_file, backup, partial); !error.isEmpty()) {
        warn(QStringLiteral("Failed to create backup for %1: %2").arg(data_file, error));
        return std::nullopt;
    }
    prune(data_file, kept);
    return backup;
}

void restore_newest(const QString& data_file, const QString& temp_path)
{
    const QStringList backups = list_backups(data_file);
    if (backups.isEmpty())
        return;
    if (const QString error = atomic_file::replace_with_copy(backups.first(), data_file, temp_path); !error.isEmpty()) {
        qCCritical(lcDataManager).noquote() << QStringLiteral("Failed to restore from backup: ") + error;
        return;
    }
    qCInfo(lcDataManager).noquote() << QStringLiteral("Restored %1 from backup %2").arg(data_file, backups.first());
}

} // namespace kestrova::file_backups

/*
 * Copies, empties and deletes folder trees for backups, recursing one folder level per call.
 * Copying and clearing both ask is_credential_file about an entry before touching it, and stop at
 * the first error, leaving the work done so far in place. remove_tree makes no such exception and
 * carries on past failures.
 */
#include "core/update/backup_files.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {
namespace {

// Hidden and system entries are listed too; one that was overlooked would keep remove_tree's rmdir
// from succeeding.
constexpr auto kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

} // namespace

bool is_credential_file(const QString& path)
{
    static const QStringList names{u"firebase_session.json"_s, u"firebase_session.json.backup"_s,
                                   u"google_oauth_credentials.json"_s, u"google_tasks_token.json"_s,
                                   u"trading_config.json"_s, u"tokens.json"_s};
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The name decides first, so a listed name counts even when the path is a link or does not
    // exist.
    if (names.contains(name) || name.startsWith(u"zerodha"_s) || name.startsWith(u"kite"_s))
        return true;
    if (info.isSymLink() || !info.isFile())
        return false;
    const auto p = info.permissions();
    const bool others_read = p & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Mode 0600 counts as a credential file, 0640 or 0644 does not.
    return (p & QFileDevice::ReadOwner) && !others_read;
}

QString copy_file_keeping_times(const QString& source, const QString& destination)
{
    // The folder must exist first, because the temporary file is created beside the destination.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return atomic_file::replace_with_copy(source, destination, destination + u".part"_s);
}

CopyResult copy_tree(const QString& source, const QString& destination)
{
    CopyResult result;
    if (!QDir().mkpath(destination)) {
        result.error = u"cannot create "_s + destination;
        return result;
    }
    const QDir from(source);
    for (const QFileInfo& entry : from.entryInfoList(kAllEntries, QDir::Name)) {
        const QString target = QDir(destination).filePath(entry.fileName());
        // Links are dropped before the isDir test, which follows them and would lead the recursion
        // out of the tree.
        if (entry.isSymLink() || is_credential_file(entry.filePath()))
            continue;
        if (entry.isDir()) {
            const CopyResult inner = copy_tree(entry.filePath(), target);
            // Added before the error check, so a failed copy still reports the bytes of the files
            // that were finished.
            result.bytes += inner.bytes;
            if (!inner.error.isEmpty()) {
                result.error = inner.error;
                return result;
            }
        } else if (entry.isFile()) {
            const QString error = copy_file_keeping_times(entry.filePath(), target);
            if (!error.isEmpty()) {
                result.error = error;
                return result;
            }
            result.bytes += entry.size();
        }
    }
    return result;
}

QString clear_tree_keeping_credentials(const QString& folder)
{
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(kAllEntries)) {
        if (entry.isSymLink()) {
            if (!QFile::remove(entry.filePath()))
                return u"cannot remove "_s + entry.filePath();
        } else if (entry.isDir()) {
            // The folder itself stays, as it may still hold credential files.
            const QString error = clear_tree_keeping_credentials(entry.filePath());
            if (!error.isEmpty())
                return error;
        } else if (!is_credential_file(entry.filePath()) && !QFile::remove(entry.filePath())) {
            return u"cannot remove "_s + entry.filePath();
        }
    }
    return {};
}

bool remove_tree(const QString& folder)
{
    const QFileInfo top(folder);
    // Tested before exists(), which looks at the link's target and would report a dangling link as
    // already gone.
    if (top.isSymLink())
        return QFile::remove(folder);
    if (!top.exists())
        return true;
    bool ok = true;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(kAllEntries)) {
        // The removal stands left of && so that it runs even when ok is already false; swapped,
        // the first failure would skip all remaining entries.
        if (entry.isDir() && !entry.isSymLink())
            ok = remove_tree(entry.filePath()) && ok;
        else
            ok = QFile::remove(entry.filePath()) && ok;
    }
    // rmdir removes only an empty folder, so anything left inside makes this false as well.
    return QDir().rmdir(folder) && ok;
}

} // namespace kestrova::update

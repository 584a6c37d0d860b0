/*
 * Replaces the running program's executable with a downloaded one, in stages that end in a single
 * rename. install_update admits one installation at a time and hands over to run_stages, which
 * backs up, validates, copies the file beside the executable, checks its digest and reported
 * version, and then swaps it in. The stage helpers return an error text, empty on success; the
 * first non-empty one ends the run and starts a rollback if a backup was made. The backup list
 * lives in memory behind backups_lock_ and is mirrored in backup_metadata.json, which the
 * constructor loads and create_backup and trim_backups rewrite.
 */
#include "core/update/update_installer.h"

#include "core/update/backup_files.h"
#include "core/update/update_downloader.h"
#include "core/update/update_json.h"
#include "core/update/update_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

Q_LOGGING_CATEGORY(lcInstaller, "src.core.update.update_installer.UpdateInstaller")

namespace {

// Both limits are inclusive: a file of exactly 1,048,576 bytes (1 MiB) or 524,288,000 bytes (500
// MiB) is accepted, one byte less or more is not.
constexpr qint64 kMinUpdateBytes = 1'048'576;
constexpr qint64 kMaxUpdateBytes = 524'288'000;
constexpr qsizetype kKeptBackups = 5;
// This is mode 0755. It is set explicitly on the new copy and on a restored executable, so neither
// depends on the mode of the file it was copied from.
constexpr auto kExecutableMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// Class, byte order and machine of an ELF file's header; empty when not ELF.
QByteArray elf_identity(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Twenty bytes reach just past the machine field at offsets 18 and 19; offsets 4 and 5 hold
    // class and byte order. A 64-bit little-endian x86-64 program yields the four bytes 02 01 3E
    // 00.
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f" "ELF"))
        return {};
    return head.mid(4, 2) + head.mid(18, 2);
}

QJsonObject to_json(const BackupInfo& b)
{
    QJsonObject o;
    o[u"backup_id"_s] = b.backup_id;
    o[u"version"_s] = b.version;
    o[u"backup_path"_s] = b.backup_path;
    o[u"created_at"_s] = b.created_at;
    o[u"files_backed_up"_s] = QJsonArray::fromStringList(b.files_backed_up);
    o[u"backup_size"_s] = double(b.backup_size);
    return o;
}

} // namespace

// Only the shape is checked, not the calendar, so backup_99999999_999999 passes. What matters is
// that a matching id holds no slash or dot, so joining it to backups_dir_ names a direct child of
// that folder.
bool is_valid_backup_id(const QString& id)
{
    static const QRegularExpression pattern(u"^backup_\\d{8}_\\d{6}$"_s);
    return pattern.match(id).hasMatch();
}

// backups_dir_ is built from root_, so root_ must stay declared before it. The executable's
// canonical path is resolved once here, before any rename replaces the file, and later steps use
// this stored value.
UpdateInstaller::UpdateInstaller(const QString& root, const QString& executable, QObject* parent)
    : QObject(parent)
    , root_(root.isEmpty() ? QDir::currentPath() : root)
    , executable_(executable.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                                       : executable)
    , backups_dir_(root_ + u"/updates/backups"_s)
{
    QDir().mkpath(backups_dir_);
    load_metadata();
}

QDateTime UpdateInstaller::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

// Only the last suffix is split off: tool gives tool_new, and tool.v2.bin gives tool.v2_new.bin.
// The copy must stay in the executable's own folder, because take_over relies on a rename within
// one file system.
QString UpdateInstaller::installed_copy_path() const
{
    const QFileInfo exe(executable_);
    const QString suffix = exe.suffix().isEmpty() ? QString() : u"."_s + exe.suffix();
    return exe.absolutePath() + u"/"_s + exe.completeBaseName() + u"_new"_s + suffix;
}

void UpdateInstaller::progress(const QString& stage, double percent, const QString& message, const QString& details)
{
    emit installation_progress({stage, percent, message, details});
}

// Returns a copy taken under the lock, so callers can iterate without holding it. The mutex is not
// recursive: calling this, or save_metadata which uses it, with backups_lock_ held would deadlock.
QList<BackupInfo> UpdateInstaller::get_available_backups() const
{
    const QMutexLocker lock(&backups_lock_);
    return backups_;
}

// A second call during an installation returns false without emitting a signal. Otherwise
// installation_started is followed by installation_completed or installation_failed, both sent
// while is_busy is still true. On failure the rollback also runs before busy_ is cleared, so no
// other installation can start in the middle of it.
bool UpdateInstaller::install_update(const QString& update_file_path, const QString& version, bool create_backup,
                                     const QString& expected_sha256)
{
    // compare_exchange_strong needs a variable for the expected value. Testing and setting in one
    // atomic step lets only one of two simultaneous callers through.
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) {
        qCWarning(lcInstaller).noquote() << u"Installation already in progress"_s;
        return false;
    }
    emit installation_started(version);
    std::optional<QString> made_backup;
    bool replaced = false;
    const QString failure = run_stages(update_file_path, version, create_backup, expected_sha256, made_backup, replaced);
    if (!failure.isEmpty()) {
        const QString message = u"Installation failed: "_s + failure;
        qCCritical(lcInstaller).noquote() << message;
        emit installation_failed(version, message);
        // A failure after the copy stage leaves the _new file behind, since only a successful
        // rename consumes it.
        QFile::remove(installed_copy_path());
        if (made_backup) {
            qCWarning(lcInstaller).noquote() << u"Attempting rollback due to installation failure"_s;
            // run_stages has no failure return after the rename, so replaced is false here and the
            // rollback restores the configuration but leaves the untouched executable alone.
            rollback_to_backup(*made_backup, replaced);
        }
    }
    busy_.store(false);
    return failure.isEmpty();
}

// Returns an empty string on success, else a short cause for the user, with the detail going to
// the log. made_backup and replaced tell install_update how far the run got. The order matters:
// the backup comes before any change, and the rename comes last, so every earlier failure leaves
// the old executable in place. The stop stage only reports progress; the process keeps running.
QString UpdateInstaller::run_stages(const QString& file, const QString& version, bool with_backup,
                                    const QString& sha256, std::optional<QString>& made_backup, bool& replaced)
{
    if (with_backup) {
        progress(u"backup"_s, 10, u"Creating backup..."_s, u"Backing up current installation"_s);
        made_backup = create_backup();
        if (!made_backup)
            return u"Failed to create backup"_s;
    }
    progress(u"prepare"_s, 30, u"Preparing installation..."_s, u"Validating update file"_s);
    if (const QString error = validate_file(file); !error.isEmpty()) {
        qCCritical(lcInstaller).noquote() << error;
        return u"Update file validation failed"_s;
    }
    progress(u"stop"_s, 40, u"Stopping application..."_s, u"Preparing for file replacement"_s);
    progress(u"install"_s, 50, u"Installing update..."_s, u"Replacing application files"_s);
    if (const QString error = copy_into_place(file); !error.isEmpty()) {
        qCCritical(lcInstaller).noquote() << u"Error performing installation: "_s + error;
        return u"Installation failed"_s;
    }
    progress(u"verify"_s, 80, u"Verifying installation..."_s, u"Checking installed files"_s);
    if (const QString error = verify_installation(version, sha256); !error.isEmpty()) {
        qCCritical(lcInstaller).noquote() << u"Error verifying installation: "_s + error;
        return u"Installation verification failed"_s;
    }
    // A running program's file can be renamed over, not written into.
    if (const QString error = take_over(); !error.isEmpty()) {
        qCCritical(lcInstaller).noquote() << u"Error performing installation: "_s + error;
        return u"Installation failed"_s;
    }
    // Set only once the rename has succeeded, because from here on the executable path holds the
    // new program.
    replaced = true;
    progress(u"complete"_s, 100, u"Installation complete"_s, u"Update installed successfully"_s);
    emit installation_completed(version, executable_);
    // Old backups are trimmed only after success, so a failed installation does not delete any
    // before its rollback.
    trim_backups();
    return {};
}

// The link /proc/self/exe leads to the program now running, so the update must share its class,
// byte order and machine. A 64-bit ARM file is refused on x86-64 before anything is copied.
QString UpdateInstaller::validate_file(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return u"Update file not found: "_s + path;
    const QByteArray identity = elf_identity(path);
    if (identity.isEmpty() || identity != elf_identity(u"/proc/self/exe"_s))
        return u"Invalid update file type: "_s + info.fileName();
    if (info.size() < kMinUpdateBytes)
        return u"Update file too small: "_s + QString::number(info.size()) + u" bytes"_s;
    if (info.size() > kMaxUpdateBytes)
        return u"Update file too large: "_s + QString::number(info.size()) + u" bytes"_s;
    return {};
}

QString UpdateInstaller::copy_into_place(const QString& source) const
{
    const QString target = installed_copy_path();
    if (const QString error = copy_file_keeping_times(source, target); !error.isEmpty())
        return error;
    if (!QFile::setPermissions(target, kExecutableMode))
        return u"cannot make "_s + target + u" executable"_s;
    // Comparing sizes catches a short copy cheaply, before verify_installation reads the whole
    // file for its digest.
    if (QFileInfo(target).size() != QFileInfo(source).size())
        return u"the installed copy differs in size from the download"_s;
    return {};
}

// The digest is checked before the copy is started, so a file that differs from the expected one
// is never executed here. An empty sha256 fails, and so does an upper-case one, because the
// comparison is exact and the computed digest is lower-case. The timeout applies separately to
// starting and to finishing, so with the default 10000 ms the two waits can total 20 seconds.
QString UpdateInstaller::verify_installation(const QString& version, const QString& sha256) const
{
    const QString copy = installed_copy_path();
    if (!QFileInfo(copy).isFile())
        return u"installed copy not found: "_s + copy;
    // What runs must be what the signed feed named, checked again in place.
    const FileDigests digests = compute_file_digests(copy);
    if (sha256.isEmpty() || digests.sha256 != sha256)
        return u"the installed copy does not match the release's SHA-256"_s;
    QProcess process;
    process.setWorkingDirectory(QFileInfo(copy).absolutePath());
    // Keeping the channels apart stops warnings on standard error from spoiling the version
    // comparison.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(copy, {u"--version"_s});
    if (!process.waitForStarted(verify_timeout_ms_))
        return u"cannot start "_s + copy + u": "_s + process.errorString();
    if (!process.waitForFinished(verify_timeout_ms_)) {
        process.kill();
        // Waits without limit after the kill, so the process has ended before install_update
        // removes its file.
        process.waitForFinished(-1);
        return u"no answer to --version within "_s + QString::number(verify_timeout_ms_ / 1000.0) + u" s"_s;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return u"--version ended with exit code "_s + QString::number(process.exitCode());
    // Trimming drops the line break after the version; the rest must equal the requested version
    // exactly, so 2.1 does not match 2.1.0.
    const QString printed = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (printed != version)
        return u"--version printed '"_s + printed.left(64) + u"', not '"_s + version + u"'"_s;
    return {};
}

QString UpdateInstaller::take_over() const
{
    const QByteArray from = QFile::encodeName(installed_copy_path());
    const QByteArray to = QFile::encodeName(executable_);
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses one. The
    // running process keeps its old file open, and later starts get the new one.
    if (std::rename(from.constData(), to.constData()) != 0)
        return u"cannot rename the installed copy over "_s + executable_ + u": "_s
            + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// Copies the executable, and config.json and data/config where present, into a folder named after
// the current second. Returns the id, or nothing on failure. Once backup_started is sent, either
// backup_completed or backup_failed follows. The entry joins the list only after every copy has
// succeeded, so a partial backup is not offered for rollback.
std::optional<QString> UpdateInstaller::create_backup()
{
    const QDateTime when = now();
    const QString id = u"backup_"_s + when.toString(u"yyyyMMdd_HHmmss"_s);
    const QString folder = backups_dir_ + u"/"_s + id;
    qCInfo(lcInstaller).noquote() << u"Creating backup: "_s + id;
    emit backup_started(id);
    const auto fail = [&](const QString& cause) -> std::optional<QString> {
        const QString message = u"Backup creation failed: "_s + cause;
        qCCritical(lcInstaller).noquote() << message;
        emit backup_failed(id, message);
        return std::nullopt;
    };
    if (!QDir().mkpath(folder))
        return fail(u"cannot create "_s + folder);
    if (!QFileInfo(executable_).isFile())
        return fail(u"Current executable not found"_s);

    // The id and created_at come from the same moment: 4 March 2025, 05:06:07.089 gives
    // backup_20250304_050607 and 2025-03-04T05:06:07.089000. The fixed width lets trim_backups
    // sort these texts as times.
    BackupInfo info{id, read_running_version(root_), folder, when.toString(u"yyyy-MM-ddTHH:mm:ss.zzz000"_s), {}, 0};
    QStringList items{executable_};
    if (QFileInfo(root_ + u"/config.json"_s).isFile())
        items.append(root_ + u"/config.json"_s);
    if (QFileInfo(root_ + u"/data/config"_s).isDir() && !QFileInfo(root_ + u"/data/config"_s).isSymLink())
        items.append(root_ + u"/data/config"_s);
    for (const QString& item : items) {
        const QFileInfo source(item);
        // Copies are stored flat under their file names, and restore_item finds them again by
        // those same names.
        const QString target = folder + u"/"_s + source.fileName();
        if (source.isDir()) {
            const CopyResult copied = copy_tree(item, target);
            info.backup_size += copied.bytes;
            if (!copied.error.isEmpty())
                return fail(copied.error);
        } else {
            if (const QString error = copy_file_keeping_times(item, target); !error.isEmpty())
                return fail(error);
            info.backup_size += source.size();
        }
        info.files_backed_up.append(item);
    }
    {
        // Two backups within one second share an id and folder, so the older entry is dropped
        // first to keep ids unique. The block ends before save_metadata, which takes this lock
        // itself.
        const QMutexLocker lock(&backups_lock_);
        backups_.erase(std::remove_if(backups_.begin(), backups_.end(),
                                      [&](const BackupInfo& b) { return b.backup_id == id; }),
                       backups_.end());
        backups_.append(info);
    }
    save_metadata();
    qCInfo(lcInstaller).noquote() << u"Backup created: "_s + folder;
    emit backup_completed(id, folder);
    return id;
}

// Recognises three names: the executable's, config.json and config. Other names, missing copies
// and symbolic links are skipped and count as success, so an empty result does not prove that
// something was written.
QString UpdateInstaller::restore_item(const QString& backup_dir, const QString& recorded, bool restore_executable) const
{
    // Where a copy goes is rebuilt from what this installer writes, never taken from the metadata.
    const QString name = QFileInfo(recorded).fileName();
    const QString copy = backup_dir + u"/"_s + name;
    const QFileInfo copy_info(copy);
    if (!copy_info.exists() || copy_info.isSymLink())
        return {};
    if (name == QFileInfo(executable_).fileName() && copy_info.isFile()) {
        if (!restore_executable)
            return {};
        if (const QString error = copy_file_keeping_times(copy, executable_); !error.isEmpty())
            return error;
        return QFile::setPermissions(executable_, kExecutableMode) ? QString() : u"cannot restore mode of "_s + executable_;
    }
    if (name == u"config.json" && copy_info.isFile())
        return copy_file_keeping_times(copy, root_ + u"/config.json"_s);
    if (name == u"config" && copy_info.isDir()) {
        const QString target = root_ + u"/data/config"_s;
        if (QFileInfo(target).isSymLink())
            return u"refusing to restore into a symbolic link: "_s + target;
        // The folder is cleared before copying so that files added since the backup do not mix
        // with the restored ones.
        if (const QString error = clear_tree_keeping_credentials(target); !error.isEmpty())
            return error;
        return copy_tree(copy, target).error;
    }
    return {};
}

// Needs both a well-formed id and a listed backup; rollback_failed can therefore arrive without
// rollback_started. Items are restored in recorded order, and the first error ends the run with
// the earlier items already written back.
bool UpdateInstaller::rollback_to_backup(const QString& backup_id, bool restore_executable)
{
    const auto fail = [&](const QString& cause) {
        const QString message = u"Rollback failed: "_s + cause;
        qCCritical(lcInstaller).noquote() << message;
        emit rollback_failed(backup_id, message);
        return false;
    };
    // found points into this local list, which must therefore live until the loop over
    // files_backed_up is done.
    const QList<BackupInfo> backups = get_available_backups();
    const auto found = std::find_if(backups.cbegin(), backups.cend(),
                                    [&](const BackupInfo& b) { return b.backup_id == backup_id; });
    if (!is_valid_backup_id(backup_id) || found == backups.cend())
        return fail(u"Backup "_s + backup_id + u" not found"_s);
    const QString folder = backups_dir_ + u"/"_s + backup_id;
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return fail(u"Backup directory not found: "_s + folder);
    qCInfo(lcInstaller).noquote() << u"Rolling back to backup: "_s + backup_id;
    emit rollback_started(backup_id);
    for (const QString& recorded : found->files_backed_up)
        if (const QString error = restore_item(folder, recorded, restore_executable); !error.isEmpty())
            return fail(error);
    qCInfo(lcInstaller).noquote() << u"Rollback completed: "_s + backup_id;
    emit rollback_completed(backup_id);
    return true;
}

void UpdateInstaller::trim_backups()
{
    QList<BackupInfo> sorted = get_available_backups();
    if (sorted.size() <= kKeptBackups)
        return;
    // Newest first, so the entries from index kKeptBackups on are the oldest. With seven backups,
    // those at 5 and 6 are deleted.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.created_at > b.created_at; });
    for (qsizetype i = kKeptBackups; i < sorted.size(); ++i) {
        const QString id = sorted[i].backup_id;
        if (!remove_tree(backups_dir_ + u"/"_s + id))
            qCCritical(lcInstaller).noquote() << u"Error deleting backup "_s + id;
        // Locked only after the folder has been deleted, so readers of the list do not wait for
        // disk work. The lock ends with each pass, as save_metadata needs it free.
        const QMutexLocker lock(&backups_lock_);
        backups_.erase(std::remove_if(backups_.begin(), backups_.end(),
                                      [&](const BackupInfo& b) { return b.backup_id == id; }),
                       backups_.end());
    }
    save_metadata();
}

void UpdateInstaller::load_metadata()
{
    QFile file(backups_dir_ + u"/backup_metadata.json"_s);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcInstaller).noquote() << u"Error loading backup metadata: "_s + file.errorString();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        qCCritical(lcInstaller).noquote() << u"Error loading backup metadata: not a JSON object"_s;
        return;
    }
    const QJsonObject all = doc.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString id = o.value(u"backup_id"_s).toString();
        // The key and the stored id must agree. A value that is not an object turns into an empty
        // one, whose id is empty and so fails here too. Reading stops at the first bad entry,
        // keeping those already added.
        if (!is_valid_backup_id(it.key()) || id != it.key() || !o.value(u"files_backed_up"_s).isArray()) {
            qCCritical(lcInstaller).noquote() << u"Error loading backup metadata: invalid entry "_s + it.key();
            return;
        }
        BackupInfo info;
        info.backup_id = id;
        info.version = o.value(u"version"_s).toString();
        // The path is rebuilt from the current backups folder instead of being read from the file,
        // so it stays right when the working folder has moved.
        info.backup_path = backups_dir_ + u"/"_s + id;
        info.created_at = o.value(u"created_at"_s).toString();
        for (const QJsonValue& v : o.value(u"files_backed_up"_s).toArray())
            info.files_backed_up.append(v.toString());
        info.backup_size = qint64(o.value(u"backup_size"_s).toDouble());
        const QMutexLocker lock(&backups_lock_);
        backups_.append(info);
    }
}

void UpdateInstaller::save_metadata() const
{
    QJsonObject all;
    for (const BackupInfo& b : get_available_backups())
        all[b.backup_id] = to_json(b);
    const QString error = write_file_atomically(backups_dir_ + u"/backup_metadata.json"_s, indented_json(all));
    if (!error.isEmpty())
        qCCritical(lcInstaller).noquote() << u"Error saving backup metadata: "_s + error;
}

// Quits only if the new process has started; otherwise this one carries on. With no argument it
// starts executable_, which after an installation is the new program. The zero timer runs quit in
// the application's own thread once control returns to its event loop, so the caller can finish
// first.
void UpdateInstaller::restart_application(const QString& new_executable_path)
{
    const QString program = new_executable_path.isEmpty() ? executable_ : new_executable_path;
    qCInfo(lcInstaller).noquote() << u"Restarting application: "_s + program;
    const bool started = launcher_ ? launcher_(program) : QProcess::startDetached(program, {});
    if (!started) {
        qCCritical(lcInstaller).noquote() << u"Failed to restart application: cannot start "_s + program;
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, &QCoreApplication::quit);
}

} // namespace kestrova::update

/*
 * Reads and guards the modules' CSV files under one re-entrant lock, copies the whole folder as a
 * backup, and passes changes on to listeners and the cloud sync. A failed read is remembered in
 * damaged_ by file path, and writes are refused on the strength of that entry until a later read
 * clears it. Results are gathered under the lock and signals sent after it; while a StoreLock is
 * held on the thread, change signals and sync requests collect in the outermost one and leave from
 * its destructor. Sync requests end in trigger_sync_for_module, which hands them to a delayed
 * scheduler.
 */
#include "core/store/data_manager.h"

#include "core/table/csv_codec.h"
#include "core/store/data_folder_lock.h"
#include "core/store/data_manager_log.h"
#include "core/store/file_backups.h"
#include "core/store/store_files.h"
#include "core/store/sync_scheduler.h"
#include "core/store/sync_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace kestrova {

Q_LOGGING_CATEGORY(lcDataManager, "src.core.data_manager.DataManager")

using namespace std::chrono_literals;

// Users of the engine copy the pointer under the mutex and call through the copy after releasing
// it, so an engine that is replaced meanwhile stays alive until the last such call ends. The
// scheduler is called without holding this mutex.
struct DataManager::SyncState {
    std::mutex mutex; // guards engine and enabled
    std::shared_ptr<SyncTarget> engine;
    bool enabled = false;
    SyncScheduler scheduler{2000ms};
};

namespace {

const QStringList& module_folders()
{
    static const QStringList folders = {
        QStringLiteral("expenses"), QStringLiteral("income"),      QStringLiteral("habits"),
        QStringLiteral("attendance"), QStringLiteral("todos"),     QStringLiteral("investments"),
        QStringLiteral("budget"),   QStringLiteral("config")};
    return folders;
}

void make_folder(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so a later start passes through here
    // unchanged.
    if (!QDir().mkpath(path))
        throw std::runtime_error("Cannot create folder " + path.toStdString());
}

std::filesystem::path fs_path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString iso_with_microseconds(const QDateTime& when)
{
    // QDateTime counts no finer than milliseconds, so three zeros fill the microsecond places: a
    // time of 14:05:09.123 ends in 14:05:09.123000. No time zone is written.
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

QString write_backup_info(const QString& path, const QDateTime& now)
{
    nlohmann::ordered_json info;
    info["created_at"] = iso_with_microseconds(now).toStdString();
    info["version"] = "1.0.0";
    info["description"] = "Automatic backup created on "
                          + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
    // leaves no half-written info file. A failed write() makes commit() fail too, which is why its
    // result needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const std::string text = info.dump(2);
    file.write(text.data(), qint64(text.size()));
    return file.commit() ? QString() : file.errorString();
}

// Files of the data folder that hold a password, key or token of the user:
// a backup copy would outlive Logout and Reset, so backups never take them.
bool is_secret_file(const std::filesystem::path& relative)
{
    // Only the file name is compared with the list, so a listed name is left out in whatever
    // folder it lies.
    const std::string name = relative.filename().string();
    const std::string parent = relative.parent_path().filename().string();
    static const char* const names[] = {
        "trading_settings.json",          // the broker's api_secret
        "trading_config.json",            // the broker's key and secret
        "google_oauth_credentials.json",  // the Google OAuth client
        "google_tasks_token.json",        // the Google token
        "firebase_session.json",          // the cloud session
        "firebase_session.json.backup",   // and its backup copy
    };
    for (const char* secret : names) {
        if (name == secret)
            return true;
    }
    // The suffix itself is 24 characters long, so at least one character must stand before it:
    // "a_google_tasks_token.json" has 25 and matches.
    if (name.size() > 24 && name.ends_with("_google_tasks_token.json"))
        return true;
    // This name is too general to exclude everywhere, so the folder directly above it must be
    // "trading" as well; a tokens.json elsewhere is copied.
    return parent == "trading" && name == "tokens.json"; // the broker's access token
}

// Copies `source` into `destination` (merging into what is there), leaving
// out the secret files and the folder lock; `left_out` gets the secret files'
// paths relative to `source`. Returns an error text, empty on success.
QString copy_folder_without_secrets(const QString& source, const QString& destination, QStringList& left_out)
{
    namespace fs = std::filesystem;
    // The file calls report through this code instead of throwing. The loop stops at the first
    // failure, and what was copied until then stays in the destination.
    std::error_code error;
    const fs::path from = fs_path(source);
    const fs::path to = fs_path(destination);
    fs::create_directories(to, error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    fs::recursive_directory_iterator it(from, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(from);
        // A folder is visited before its contents, so its counterpart exists by the time its files
        // are copied. Empty folders are carried over too.
        if (it->is_directory(error)) {
            fs::create_directories(to / relative, error);
            continue;
        }
        if (error)
            break;
        // The whole relative path is compared, so this leaves out the lock at the top of the data
        // folder and not a file of that name deeper down.
        if (relative == fs::path(kDataFolderLockName))
            continue;
        if (is_secret_file(relative)) {
            left_out.append(QString::fromStdString(relative.generic_string()));
            continue;
        }
        fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing, error);
    }
    if (error)
        return QString::fromLocal8Bit(error.message());
    // Directory iteration has no fixed order; sorting keeps the logged list the same from one
    // backup to the next.
    left_out.sort();
    return {};
}

QVariantMap file_summary(const QFileInfo& info, qsizetype records)
{
    return {{QStringLiteral("name"), info.fileName()},
            {QStringLiteral("records"), qint64(records)},
            {QStringLiteral("size"), info.size()},
            {QStringLiteral("modified"), info.lastModified()}};
}

} // namespace

DataManager::DataManager(const QString& data_directory, QObject* parent)
    : QObject(parent)
    , data_dir_(data_directory)
    , kept_backups_(file_backups::kDefaultKeptBackups)
    , sync_(std::make_unique<SyncState>())
{
    // A folder that cannot be made ends construction with an exception, before any leftover file
    // is removed.
    make_folder(data_dir_);
    for (const QString& module : module_folders())
        make_folder(QDir(data_dir_).filePath(module));
    // Only this process works in the folder (the start holds its lock), so a
    // temporary file found now is what a killed write left behind.
    for (const QString& leftover : store_files::remove_leftover_temporaries(data_dir_))
        qCWarning(lcDataManager).noquote() << QStringLiteral("Removed a temporary file left by an interrupted write: ")
                                                  + leftover;
    qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Data store ready in ") + data_dir_;
}

DataManager::~DataManager()
{
    // The sync threads call back into the store: none may outlive it. Their
    // requests are cancelled first, so closing never waits on the network.
    std::shared_ptr<SyncTarget> engine;
    {
        // Only the pointer is fetched under the mutex. A sync thread that writes to the store can
        // reach trigger_sync_for_module, which takes the same mutex, so holding it while
        // shutdown() waits for the threads could deadlock.
        const std::lock_guard lock(sync_->mutex);
        engine = sync_->engine;
    }
    if (engine)
        engine->cancel_running_syncs();
    sync_->scheduler.shutdown();
}

void DataManager::set_clock(std::function<QDateTime()> clock)
{
    clock_ = std::move(clock);
}

QDateTime DataManager::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

QString DataManager::label(const QString& module, const QString& filename) const
{
    return module + u'/' + filename;
}

QString DataManager::get_file_path(const QString& module, const QString& filename) const
{
    // This exact string is also the key into damaged_. Code that notes or looks up damage must
    // build the path here, since another spelling of the same path would miss the entry.
    return data_dir_ + u'/' + module + u'/' + filename;
}

bool DataManager::file_exists(const QString& module, const QString& filename) const
{
    return QFileInfo::exists(get_file_path(module, filename));
}

Table DataManager::read_csv(const QString& module, const QString& filename, const QStringList& default_columns)
{
    store_files::ReadResult result;
    bool newly_damaged = false;
    {
        // The lock is re-entrant, so a caller already inside a StoreLock can read here. The scope
        // ends before the damage is announced, and result is declared outside it for that reason.
        const QMutexLocker locker(&lock_);
        const QString path = get_file_path(module, filename);
        result = store_files::read_table(path, label(module, filename), default_columns);
        newly_damaged = note_read(path, result.may_overwrite(), result.reason, result.line);
    }
    // Every page reading the file would say the same: the user is told once.
    if (newly_damaged)
        announce_damage(module, filename, {result.reason, result.line});
    // Returning a member of a local variable does not move it by itself; without std::move the
    // table would be copied.
    return std::move(result.table);
}

bool DataManager::note_read(const QString& path, bool readable, const QString& reason, qsizetype line)
{
    if (readable) {
        damaged_.remove(path);
        return false;
    }
    const auto known = damaged_.constFind(path);
    const bool fresh = known == damaged_.cend() || known->reason != reason || known->line != line;
    damaged_.insert(path, {reason, line});
    return fresh;
}

void DataManager::announce_damage(const QString& module, const QString& filename, const Damage& damage)
{
    // Sent at once, even inside a StoreLock, which collects only data_changed and sync requests.
    emit error_occurred(QStringLiteral("Error reading %1: %2").arg(label(module, filename), damage_text(module, filename, damage)));
}

QString DataManager::damage_text(const QString& module, const QString& filename, const Damage& damage) const
{
    return damage_reason(damage) + QStringLiteral("\n\n") + kept_note(module, filename);
}

QString DataManager::kept_note(const QString& module, const QString& filename) const
{
    const QString path = get_file_path(module, filename);
    const QString kept = QStringLiteral("The file was left unchanged, and nothing will be saved to it until it can be read again. ");
    // Only a folder that holds a copy of this file is worth sending the user to.
    if (file_backups::list_backups(path).isEmpty())
        return kept + QStringLiteral("No backup copy of it has been made yet.");
    return kept + QStringLiteral("The last good copies are in the backup folder ")
           + QDir(file_backups::backup_folder(path)).absolutePath();
}

QString DataManager::damage_reason(const Damage& damage)
{
    return damage.line > 0 ? QStringLiteral("line %1: %2").arg(damage.line).arg(damage.reason) : damage.reason;
}

QString DataManager::write_refusal(const QString& module, const QString& filename) const
{
    // Takes no lock of its own, so the caller must hold the store lock. The answer rests on the
    // last noted read and the file is not opened: one that was never read is not refused, and one
    // repaired on disk stays refused until a read is noted as good.
    const auto known = damaged_.constFind(get_file_path(module, filename));
    if (known == damaged_.cend())
        return {};
    return QStringLiteral("the file could not be read (%1), so nothing was saved.").arg(damage_reason(*known))
           + QStringLiteral("\n\n") + kept_note(module, filename);
}

QString DataManager::read_failure(const QString& module, const QString& filename) const
{
    const QMutexLocker locker(&lock_);
    const auto known = damaged_.constFind(get_file_path(module, filename));
    return known == damaged_.cend() ? QString() : damage_reason(*known);
}

QStringList DataManager::unreadable_files() const
{
    const QMutexLocker locker(&lock_);
    QStringList files;
    const QString prefix = data_dir_ + u'/';
    // With the data folder "data", the key "data/expenses/a.csv" is listed as "expenses/a.csv".
    // The hash has no useful order, hence the sort afterwards.
    for (auto it = damaged_.cbegin(); it != damaged_.cend(); ++it)
        files.append(it.key().startsWith(prefix) ? it.key().mid(prefix.size()) : it.key());
    files.sort();
    return files;
}

void DataManager::write_csv(const QString& module, const QString& filename, const Table& data)
{
    write_csv_checked(module, filename, data);
}

QString DataManager::write_csv_checked(const QString& module, const QString& filename, const Table& data)
{
    // The table was built without the file's rows: writing it would replace them.
    return guarded_write(module, filename, [&](const QString& path) {
        return store_files::write_table(path, label(module, filename), data, now(), kept_backups());
    });
}

void DataManager::report_read(const QString& module, const QString& filename, const QString& reason, qsizetype line)
{
    bool newly_damaged = false;
    {
        const QMutexLocker locker(&lock_);
        // An empty reason counts as a good read and so lifts an earlier refusal; a module must
        // report success only after it has really parsed the file.
        newly_damaged = note_read(get_file_path(module, filename), reason.isEmpty(), reason, line);
    }
    if (newly_damaged)
        announce_damage(module, filename, {reason, line});
}

namespace {
// The innermost StoreLock on this thread (of any store); each links to the one it nests in.
thread_local DataManager::StoreLock* t_innermost_lock = nullptr;
} // namespace

// The chain is per thread and works as a stack: locks must be released on the thread that took
// them, in reverse order, because the destructor puts outer_ back as the innermost one.
DataManager::StoreLock::StoreLock(DataManager& store)
    : store_(store)
    , outer_(t_innermost_lock)
{
    store_.lock_.lock();
    t_innermost_lock = this;
}

DataManager::StoreLock::~StoreLock()
{
    // Unlinking comes first. If this lock were still in the chain, emit_changed and request_sync
    // below would find it and append to held_back_ while it is being looped over, instead of
    // sending anything.
    t_innermost_lock = outer_;
    store_.lock_.unlock();
    // Only the outermost lock of this store collects; it announces once the lock is free.
    // Changes made under one lock ask for one sync per module.
    QStringList synced;
    // Entries go out in the order they were made. Two writes to "expenses" leave write, sync,
    // write, sync here, which become a signal, one sync request and a second signal.
    for (const auto& [module, operation] : std::as_const(held_back_)) {
        if (!operation.isEmpty()) {
            store_.emit_changed(module, operation);
        } else if (!synced.contains(module)) {
            synced.append(module);
            store_.request_sync(module);
        }
    }
}

DataManager::StoreLock* DataManager::held_store_lock() const
{
    StoreLock* outermost = nullptr;
    // The walk goes on to the end of the chain, because an inner lock's destructor runs while the
    // outer one still holds the mutex. Locks of other stores are passed over. A mutex taken
    // directly through store_lock() is not in the chain and holds nothing back.
    for (StoreLock* lock = t_innermost_lock; lock; lock = lock->outer_) {
        if (&lock->store_ == this)
            outermost = lock;
    }
    return outermost;
}

void DataManager::emit_changed(const QString& module, const QString& operation)
{
    if (StoreLock* held = held_store_lock())
        held->held_back_.append({module, operation});
    else
        emit data_changed(module, operation);
}

void DataManager::request_sync(const QString& module)
{
    if (StoreLock* held = held_store_lock())
        held->held_back_.append({module, QString()});
    else
        trigger_sync_for_module(module);
}

void DataManager::announce_write(const QString& module)
{
    emit_changed(module, QStringLiteral("write"));
    request_sync(module);
}

void DataManager::announce_change(const QString& module, const QString& operation)
{
    // One change is one sync request: asking twice could run a second, needless
    // sync when the first has already finished by the time the second arrives.
    emit_changed(module, QStringLiteral("write"));
    emit_changed(module, operation);
    request_sync(module);
}

bool DataManager::backup_data(const QString& backup_name)
{
    QString failure;
    {
        // Held for the whole copy, so no write through the store can land halfway and leave files
        // of different moments in one backup.
        const QMutexLocker locker(&lock_);
        const QDateTime stamp = now();
        // One stamp serves both the folder name and the info file. The name goes down to the
        // second, and a name that already exists is merged into, not replaced.
        const QString name = backup_name.isEmpty()
                                 ? QStringLiteral("backup_") + stamp.toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                 : backup_name;
        // Without cleanPath a trailing slash would change the parent: "/srv/data/" has the path
        // "/srv/data", which would put the backup inside the folder being copied. Cleaned to
        // "/srv/data", its parent is "/srv" and the target "/srv/backups/" plus the name.
        const QString data = QDir::cleanPath(data_dir_);
        const QString target = QDir(QFileInfo(data).path()).filePath(QStringLiteral("backups/") + name);
        QStringList left_out;
        failure = copy_folder_without_secrets(data, target + QStringLiteral("/data"), left_out);
        // Written last, so a new backup folder without this file is one whose copy did not finish.
        if (failure.isEmpty())
            failure = write_backup_info(target + QStringLiteral("/backup_info.json"), stamp);
        if (failure.isEmpty()) {
            qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Backup created: ") + target;
            if (!left_out.isEmpty())
                qCInfo(lcDataManager).noquote()
                    << QStringLiteral("🔒 Left out of the backup, as they hold passwords, keys or tokens: ")
                           + left_out.join(QStringLiteral(", "));
        }
    }
    if (!failure.isEmpty()) {
        qCCritical(lcDataManager).noquote() << QStringLiteral("Error creating backup: ") + failure;
        emit error_occurred(QStringLiteral("Error creating backup: ") + failure);
        return false;
    }
    return true;
}

QVariantMap DataManager::get_module_summary(const QString& module)
{
    QString failure;
    QString damaged_file;
    Damage damage;
    bool newly_damaged = false;
    QVariantMap summary;
    {
        const QMutexLocker locker(&lock_);
        QDir folder(QDir(data_dir_).filePath(module));
        if (!folder.exists())
            return {};
        folder.setNameFilters({QStringLiteral("*.csv")});
        // Case matters for the name filter, so "A.CSV" is not counted, while hidden files are.
        folder.setFilter(QDir::Files | QDir::Hidden | QDir::CaseSensitive);
        folder.setSorting(QDir::Unsorted);
        QVariantList files;
        qint64 total_records = 0;
        QDateTime last_modified;
        for (const QFileInfo& info : folder.entryInfoList()) {
            const auto result = store_files::read_table(info.filePath(), label(module, info.fileName()), {}, false);
            if (!result.may_overwrite()) {
                // The key comes from get_file_path and not from info.filePath(), so that
                // write_refusal finds the entry under the same spelling.
                newly_damaged = note_read(get_file_path(module, info.fileName()), false, result.reason, result.line);
                damaged_file = info.fileName();
                damage = {result.reason, result.line};
                failure = damage_reason(damage);
                // One damaged file ends the count, as totals without it would mislead. The partial
                // summary built below is dropped and the caller gets an empty map.
                break;
            }
            files.append(file_summary(info, result.table.row_count()));
            total_records += result.table.row_count();
            // The first file is taken whatever its time, since last_modified starts out invalid.
            if (!last_modified.isValid() || info.lastModified() > last_modified)
                last_modified = info.lastModified();
        }
        // A folder without CSV files gives zero totals and a null last_modified, unlike a missing
        // folder, which gives an empty map.
        summary = {{QStringLiteral("total_files"), qint64(files.size())},
                   {QStringLiteral("total_records"), total_records},
                   {QStringLiteral("last_modified"), last_modified.isValid() ? QVariant(last_modified) : QVariant()},
                   {QStringLiteral("files"), files}};
    }
    if (!failure.isEmpty()) {
        qCCritical(lcDataManager).noquote()
            << QStringLiteral("Error getting summary for %1: %2: %3").arg(module, damaged_file, failure);
        // The user hears of a damaged file once, by its name, whichever read finds it first.
        if (newly_damaged)
            announce_damage(module, damaged_file, damage);
        return {};
    }
    return summary;
}

void DataManager::set_sync_engine(std::shared_ptr<SyncTarget> sync_engine)
{
    // Attaching an engine starts no sync by itself, and requests made before this point were
    // skipped, not queued.
    const std::lock_guard lock(sync_->mutex);
    sync_->engine = std::move(sync_engine);
    sync_->enabled = true;
    qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Sync engine attached, background sync enabled");
}

void DataManager::set_sync_delay(std::chrono::milliseconds delay)
{
    sync_->scheduler.set_delay(delay);
}

std::chrono::milliseconds DataManager::sync_delay() const
{
    return sync_->scheduler.delay();
}

void DataManager::trigger_sync_for_module(const QString& module)
{
    std::shared_ptr<SyncTarget> engine;
    {
        // A missing engine and a sync that is switched off both leave the pointer null, so one
        // test covers them. The mutex is released before the scheduler is called.
        const std::lock_guard lock(sync_->mutex);
        if (sync_->enabled)
            engine = sync_->engine;
    }
    if (!engine) {
        qCDebug(lcDataManager).noquote() << QStringLiteral("Sync not enabled, skipping sync for ") + module;
        return;
    }
    SyncScheduler::Outcome outcome = SyncScheduler::Outcome::Stopped;
    // This can run from the StoreLock destructor, where an escaping exception would end the
    // program, so a scheduling failure becomes a log entry and an error signal.
    try {
        // The task holds its own reference to the engine, so a waiting sync keeps the engine it
        // was scheduled with, even if another is attached before it runs.
        outcome = sync_->scheduler.schedule(module, [engine](const QString& name) { engine->sync_module(name); });
    } catch (const std::exception& error) {
        const QString message =
            QStringLiteral("Failed to schedule sync for %1: %2").arg(module, QString::fromUtf8(error.what()));
        qCCritical(lcDataManager).noquote() << message;
        emit error_occurred(message);
        return;
    }
    switch (outcome) {
    case SyncScheduler::Outcome::Scheduled:
        // Dividing by 1000.0 keeps the fraction: 2000 ms is shown as 2.0s and 1500 ms as 1.5s.
        qCDebug(lcDataManager).noquote() << QStringLiteral("🔄 Sync scheduled for %1 in %2s")
                                                .arg(module, QString::number(sync_->scheduler.delay().count() / 1000.0, 'f', 1));
        break;
    case SyncScheduler::Outcome::AlreadyRunning:
        qCInfo(lcDataManager).noquote()
            << QStringLiteral("Sync already active for %1, skipping duplicate request").arg(module);
        break;
    case SyncScheduler::Outcome::AlreadyPending:
        qCInfo(lcDataManager).noquote()
            << QStringLiteral("Sync already pending for %1, skipping duplicate request").arg(module);
        break;
    // A stopped scheduler takes no more work, as happens once the store is closing, so the request
    // ends here without a message.
    case SyncScheduler::Outcome::Stopped: break;
    }
}

} // namespace kestrova

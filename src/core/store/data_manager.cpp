#include "core/store/data_manager.h"

#include "core/table/csv_codec.h"
#include "core/store/data_manager_log.h"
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
    if (!QDir().mkpath(path))
        throw std::runtime_error("Cannot create folder " + path.toStdString());
}

std::filesystem::path fs_path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString iso_with_microseconds(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

QString write_backup_info(const QString& path, const QDateTime& now)
{
    nlohmann::ordered_json info;
    info["created_at"] = iso_with_microseconds(now).toStdString();
    info["version"] = "1.0.0";
    info["description"] = "Automatic backup created on "
                          + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const std::string text = info.dump(2);
    file.write(text.data(), qint64(text.size()));
    return file.commit() ? QString() : file.errorString();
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
    : QObject(parent), data_dir_(data_directory), sync_(std::make_unique<SyncState>())
{
    make_folder(data_dir_);
    for (const QString& module : module_folders())
        make_folder(QDir(data_dir_).filePath(module));
    qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Data store ready in ") + data_dir_;
}

DataManager::~DataManager()
{
    // The sync threads call back into the store: none may outlive it. Their
    // requests are cancelled first, so closing never waits on the network.
    std::shared_ptr<SyncTarget> engine;
    {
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
    return data_dir_ + u'/' + module + u'/' + filename;
}

bool DataManager::file_exists(const QString& module, const QString& filename) const
{
    return QFileInfo::exists(get_file_path(module, filename));
}

Table DataManager::read_csv(const QString& module, const QString& filename, const QStringList& default_columns)
{
    store_files::ReadResult result;
    {
        const QMutexLocker locker(&lock_);
        result = store_files::read_table(get_file_path(module, filename), label(module, filename), default_columns);
    }
    if (result.outcome == store_files::ReadOutcome::Unreadable)
        emit error_occurred(QStringLiteral("Error reading %1: %2").arg(label(module, filename), result.reason));
    return std::move(result.table);
}

void DataManager::write_csv(const QString& module, const QString& filename, const Table& data)
{
    write_csv_checked(module, filename, data);
}

QString DataManager::write_csv_checked(const QString& module, const QString& filename, const Table& data)
{
    QString failure;
    {
        const QMutexLocker locker(&lock_);
        failure = store_files::write_table(get_file_path(module, filename), label(module, filename), data, now());
    }
    if (!failure.isEmpty()) {
        const QString message = QStringLiteral("Error writing %1: %2").arg(label(module, filename), failure);
        emit error_occurred(message);
        return message;
    }
    announce_write(module);
    return {};
}

namespace {
// The innermost StoreLock on this thread (of any store); each links to the one it nests in.
thread_local DataManager::StoreLock* t_innermost_lock = nullptr;
} // namespace

DataManager::StoreLock::StoreLock(DataManager& store)
    : store_(store)
    , outer_(t_innermost_lock)
{
    store_.lock_.lock();
    t_innermost_lock = this;
}

DataManager::StoreLock::~StoreLock()
{
    t_innermost_lock = outer_;
    store_.lock_.unlock();
    // Only the outermost lock of this store collects; it announces once the lock is free.
    for (const auto& [module, operation] : std::as_const(held_back_)) {
        if (operation.isEmpty())
            store_.request_sync(module);
        else
            store_.emit_changed(module, operation);
    }
}

DataManager::StoreLock* DataManager::held_store_lock() const
{
    StoreLock* outermost = nullptr;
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
    announce_write(module);
    emit_changed(module, operation);
    request_sync(module);
}

bool DataManager::backup_data(const QString& backup_name)
{
    QString failure;
    {
        const QMutexLocker locker(&lock_);
        const QDateTime stamp = now();
        const QString name = backup_name.isEmpty()
                                 ? QStringLiteral("backup_") + stamp.toString(QStringLiteral("yyyyMMdd_HHmmss"))
                                 : backup_name;
        const QString data = QDir::cleanPath(data_dir_);
        const QString target = QDir(QFileInfo(data).path()).filePath(QStringLiteral("backups/") + name);
        std::error_code error;
        std::filesystem::create_directories(fs_path(target + QStringLiteral("/data")), error);
        if (!error)
            std::filesystem::copy(fs_path(data), fs_path(target + QStringLiteral("/data")),
                                  std::filesystem::copy_options::recursive
                                      | std::filesystem::copy_options::overwrite_existing,
                                  error);
        if (error)
            failure = QString::fromLocal8Bit(error.message());
        else
            failure = write_backup_info(target + QStringLiteral("/backup_info.json"), stamp);
        if (failure.isEmpty())
            qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Backup created: ") + target;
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
    QVariantMap summary;
    {
        const QMutexLocker locker(&lock_);
        QDir folder(QDir(data_dir_).filePath(module));
        if (!folder.exists())
            return {};
        folder.setNameFilters({QStringLiteral("*.csv")});
        folder.setFilter(QDir::Files | QDir::Hidden | QDir::CaseSensitive);
        folder.setSorting(QDir::Unsorted);
        QVariantList files;
        qint64 total_records = 0;
        QDateTime last_modified;
        for (const QFileInfo& info : folder.entryInfoList()) {
            const auto result = store_files::read_table(info.filePath(), label(module, info.fileName()), {}, false);
            if (!result.may_overwrite()) {
                failure = result.reason;
                break;
            }
            files.append(file_summary(info, result.table.row_count()));
            total_records += result.table.row_count();
            if (!last_modified.isValid() || info.lastModified() > last_modified)
                last_modified = info.lastModified();
        }
        summary = {{QStringLiteral("total_files"), qint64(files.size())},
                   {QStringLiteral("total_records"), total_records},
                   {QStringLiteral("last_modified"), last_modified.isValid() ? QVariant(last_modified) : QVariant()},
                   {QStringLiteral("files"), files}};
    }
    if (!failure.isEmpty()) {
        qCCritical(lcDataManager).noquote() << QStringLiteral("Error getting summary for %1: %2").arg(module, failure);
        emit error_occurred(QStringLiteral("Error getting summary for %1: %2").arg(module, failure));
        return {};
    }
    return summary;
}

void DataManager::set_sync_engine(std::shared_ptr<SyncTarget> sync_engine)
{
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
        const std::lock_guard lock(sync_->mutex);
        if (sync_->enabled)
            engine = sync_->engine;
    }
    if (!engine) {
        qCDebug(lcDataManager).noquote() << QStringLiteral("Sync not enabled, skipping sync for ") + module;
        return;
    }
    SyncScheduler::Outcome outcome = SyncScheduler::Outcome::Stopped;
    try {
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
    case SyncScheduler::Outcome::Stopped: break;
    }
}

} // namespace kestrova

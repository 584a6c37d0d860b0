#pragma once

// The update library: the release feed and its signature, the resumable download, installation with backup
// and rollback, update settings. Uses the HTTP, config and base libraries.

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace kestrova::update {

struct BackupInfo {
    QString backup_id;
    QString version;
    QString backup_path;
    QString created_at;
    QStringList files_backed_up;
    qint64 backup_size = 0;
};

struct InstallationProgress {
    QString stage;
    double progress = 0;
    QString message;
    QString details;
};

// True for ids of the form backup_YYYYMMDD_HHMMSS.
bool is_valid_backup_id(const QString& id);

// Installs a downloaded program as EXE_new beside the running executable,
// verifies it, lets it take over by a rename, and backs up and restores the
// executable, config.json and data/config (credential files left out).
// Everything runs on the calling thread and blocks it, so a window calls
// install_update on a worker; the backup list may be read meanwhile.
class UpdateInstaller final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateInstaller)
public:
    // Starts a program without arguments; false when it could not start.
    using Launcher = std::function<bool(const QString& program)>;
    using Clock = std::function<QDateTime()>;   // local time

    // `root` is the working folder; `executable` the running program's path
    // (the canonical path recorded at start when empty).
    explicit UpdateInstaller(const QString& root = {}, const QString& executable = {}, QObject* parent = nullptr);

    bool install_update(const QString& update_file_path, const QString& version, bool create_backup,
                        const QString& expected_sha256);
    std::optional<QString> create_backup();
    // The executable is written back only when `restore_executable` is set.
    bool rollback_to_backup(const QString& backup_id, bool restore_executable = true);
    QList<BackupInfo> get_available_backups() const;
    bool is_busy() const { return busy_.load(); }
    void restart_application(const QString& new_executable_path = {});

    QString executable_path() const { return executable_; }
    QString installed_copy_path() const;
    QString backups_dir() const { return backups_dir_; }
    void set_verify_timeout_ms(int ms) { verify_timeout_ms_ = ms; }
    void set_launcher(Launcher launcher) { launcher_ = std::move(launcher); }
    void set_clock(Clock clock) { clock_ = std::move(clock); }

signals:
    void installation_started(const QString& version);
    void installation_progress(const kestrova::update::InstallationProgress& progress);
    void backup_started(const QString& backup_id);
    void backup_completed(const QString& backup_id, const QString& backup_path);
    void backup_failed(const QString& backup_id, const QString& message);
    void installation_completed(const QString& version, const QString& installed_path);
    void installation_failed(const QString& version, const QString& message);
    void rollback_started(const QString& backup_id);
    void rollback_completed(const QString& backup_id);
    void rollback_failed(const QString& backup_id, const QString& message);

private:
    QString run_stages(const QString& file, const QString& version, bool with_backup, const QString& sha256,
                       std::optional<QString>& made_backup, bool& replaced);
    QString validate_file(const QString& path) const;
    QString copy_into_place(const QString& source) const;
    QString verify_installation(const QString& version, const QString& sha256) const;
    QString take_over() const;
    void trim_backups();
    void load_metadata();
    void save_metadata() const;
    QString restore_item(const QString& backup_dir, const QString& recorded, bool restore_executable) const;
    void progress(const QString& stage, double percent, const QString& message, const QString& details);
    QDateTime now() const;

    QString root_;
    QString executable_;
    QString backups_dir_;
    mutable QMutex backups_lock_;   // guards backups_
    QList<BackupInfo> backups_;
    std::atomic<bool> busy_{false};
    int verify_timeout_ms_ = 10000;
    Launcher launcher_;
    Clock clock_;
};

} // namespace kestrova::update

Q_DECLARE_METATYPE(kestrova::update::InstallationProgress)

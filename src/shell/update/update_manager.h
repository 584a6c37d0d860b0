#pragma once

// The update coordinator's dialogs and settings tab. Uses the core's update library.

#include "core/update/update_downloader.h"
#include "core/update/update_endpoint.h"
#include "core/update/update_installer.h"
#include "core/update/version_manager.h"
#include "shell/update/update_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestrova::update {

class UpdateSettingsWidget;

// Message boxes of the flow; tests answer them in place of the user.
struct UpdatePrompts {
    std::function<void(const QString& title, const QString& text)> information;
    std::function<void(const QString& title, const QString& text)> warning;
    std::function<bool(const QString& title, const QString& text)> ask;   // Yes preselected
};

// The process-wide update coordinator: checks on a timer and on demand,
// offers a release, downloads it, installs it and restarts. The feed fetch,
// the download and the installation each run on a thread of their own, so
// the window keeps painting; their outcomes come back on the GUI thread.
class UpdateManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateManager)
public:
    struct Options {
        QString root;                   // working folder; the current one when empty
        QString executable;             // the running program when empty
        UpdateEndpoint endpoint = default_update_endpoint();
        int first_check_delay_ms = 5000;
        int question_delay_ms = 2000;
    };
    explicit UpdateManager(const Options& options, QObject* parent = nullptr);
    ~UpdateManager() override;

    // The instance shared by the application, made at first use.
    static UpdateManager* update_manager();

    void set_current_version(const QString& version);
    // Starts a check; its outcome arrives through update_check_completed
    // (and update_available). False when none was started: one is already
    // running, a download or an installation is under way, or this build
    // has no release key (then a manual check says so).
    bool check_for_updates(bool show_no_updates = false);
    bool is_checking() const { return !check_thread_.isNull(); }
    bool is_configured() const { return versions_->is_configured(); }
    UpdateInstaller* installer() const { return installer_.get(); }
    UpdateDownloader* downloader() const { return downloader_.get(); }
    VersionManager* version_manager() const { return versions_.get(); }
    UpdateSettingsWidget* get_update_settings_widget(QWidget* parent = nullptr);

    void set_prompts(UpdatePrompts prompts) { prompts_ = std::move(prompts); }
    void set_dialog_parent(QWidget* parent) { dialog_parent_ = parent; }
    UpdateNotificationDialog* notification_dialog() const { return notification_; }
    UpdateProgressDialog* progress_dialog() const { return progress_; }
    QTimer* check_timer() { return &timer_; }
    bool is_busy() const { return downloading_ || installing_; }

signals:
    void update_check_started();
    void update_check_completed(bool success, const QString& message);
    void update_available(const kestrova::update::VersionInfo& info);
    void update_download_started(const QString& version);
    void update_download_completed(const QString& version);
    void update_installation_started(const QString& version);
    void update_installation_completed(const QString& version);
    void update_failed(const QString& stage, const QString& message);

private:
    void on_check_done(const QString& channel, const std::optional<VersionInfo>& fetched);
    void on_new_version(const VersionInfo& info);
    void start_download();
    void on_download_completed();
    void ask_install();
    void start_installation();
    void ask_restart();
    UpdateProgressDialog* open_progress();
    void record_installed_version(const QString& version);

    Options options_;
    UpdatePrompts prompts_;
    std::unique_ptr<VersionManager> versions_;
    std::unique_ptr<UpdateDownloader> downloader_;
    std::unique_ptr<UpdateInstaller> installer_;
    QTimer timer_;
    QPointer<QWidget> dialog_parent_;
    QPointer<UpdateNotificationDialog> notification_;
    QPointer<UpdateProgressDialog> progress_;
    std::optional<VersionInfo> release_;
    QString downloaded_path_;
    bool auto_install_ = false;
    bool backup_before_install_ = true;
    bool downloading_ = false;
    bool installing_ = false;
    bool restart_asked_ = false;
    bool last_check_ok_ = true;
    QString last_check_message_;
    bool show_no_updates_ = false;
    QPointer<QThread> check_thread_;
    QPointer<QThread> download_thread_;
    QPointer<QThread> install_thread_;
};

// The coordinator the main window uses: none unless the program installs one
// (the application installs UpdateManager::update_manager; tests their own).
using UpdateManagerProvider = UpdateManager* (*)();
void set_update_manager_provider(UpdateManagerProvider provider);
UpdateManager* installed_update_manager();

} // namespace kestrova::update

/*
 * Drives an update from check to restart on the GUI thread, with fetch, download and installation
 * as background jobs. check_for_updates() starts the fetch and on_check_done() gives the result to
 * the version manager, whose signal leads to on_new_version() and the offer. An accepted offer
 * runs through start_download(), on_download_completed(), start_installation() and ask_restart().
 * release_ carries the release through these steps, while downloading_ and installing_ hold off
 * new checks. Workers get copies or plain pointers and never touch these members, so their signals
 * must arrive queued.
 */
#include "shell/update/update_manager.h"

#include "core/config/app_config.h"
#include "core/update/background_job.h"
#include "shell/update/update_dialogs.h"
#include "shell/update/update_settings_widget.h"
#include "shell/update/update_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {

Q_LOGGING_CATEGORY(lcUpdateManager, "src.core.update.update_manager.UpdateManager")

namespace {

// The same bounds as the interval box in the settings widget; stored values are held to them again
// before the timer starts.
constexpr int kMinIntervalHours = 1;
constexpr int kMaxIntervalHours = 168;

// Takes the address of the QPointer, not the widget, because the parent is set after construction.
// Each box looks it up when it opens, and a destroyed parent reads as null, which gives a box
// without a parent. The QPointer must outlive the returned functions.
UpdatePrompts message_boxes(const QPointer<QWidget>* parent)
{
    UpdatePrompts prompts;
    prompts.information = [parent](const QString& title, const QString& text) {
        QMessageBox::information(*parent, title, text);
    };
    prompts.warning = [parent](const QString& title, const QString& text) { QMessageBox::warning(*parent, title, text); };
    prompts.ask = [parent](const QString& title, const QString& text) {
        return QMessageBox::question(*parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    };
    return prompts;
}

// The started program's canonical path, recorded once at first use.
QString recorded_executable()
{
    // Resolved on the first call and kept, so later calls give the same path even if the file is
    // moved or replaced meanwhile. canonicalFilePath() follows symbolic links and is empty for a
    // file that does not exist.
    static const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return path;
}

} // namespace

UpdateManager::UpdateManager(const Options& options, QObject* parent)
    : QObject(parent)
    , options_(options)
{
    // Queued connections copy their arguments into events, which needs these types known to the
    // metatype system.
    qRegisterMetaType<VersionInfo>();
    qRegisterMetaType<DownloadProgress>();
    qRegisterMetaType<InstallationProgress>();
    // The defaults must be filled in before the three helpers below are built, since they receive
    // these paths.
    if (options_.root.isEmpty())
        options_.root = QDir::currentPath();
    if (options_.executable.isEmpty())
        options_.executable = recorded_executable();
    prompts_ = message_boxes(&dialog_parent_);
    versions_ = std::make_unique<VersionManager>(options_.root, options_.endpoint);
    downloader_ = std::make_unique<UpdateDownloader>(options_.root);
    installer_ = std::make_unique<UpdateInstaller>(options_.root, options_.executable);

    connect(versions_.get(), &VersionManager::version_check_started, this, &UpdateManager::update_check_started);
    // Must run directly, inside the version manager's call: on_check_done() reads both values as
    // soon as complete_check() returns, to choose between its two messages.
    connect(versions_.get(), &VersionManager::version_check_completed, this, [this](bool ok, const QString& message) {
        last_check_ok_ = ok;
        last_check_message_ = message;
        emit update_check_completed(ok, message);
    });
    connect(versions_.get(), &VersionManager::new_version_available, this, &UpdateManager::on_new_version);

    // Queued: the download runs on a worker thread.
    connect(downloader_.get(), &UpdateDownloader::download_started, this, [this] {
        if (release_)
            emit update_download_started(release_->version);
    }, Qt::QueuedConnection);
    connect(downloader_.get(), &UpdateDownloader::download_progress, this, [this](const DownloadProgress& p) {
        if (progress_)
            progress_->update_download_progress(p);
    }, Qt::QueuedConnection);
    // The path is stored first because on_download_completed() may go straight to
    // start_installation(), which passes it to the installer.
    connect(downloader_.get(), &UpdateDownloader::download_completed, this, [this](const QString&, const QString& path) {
        downloaded_path_ = path;
        on_download_completed();
    }, Qt::QueuedConnection);
    // The flag falls before the signal, so a slot that asks is_busy() no longer sees the failed
    // download.
    connect(downloader_.get(), &UpdateDownloader::download_failed, this, [this](const QString&, const QString& message) {
        downloading_ = false;
        emit update_failed(u"download"_s, message);
        if (progress_)
            progress_->set_completed(false, u"Download failed: "_s + message);
    }, Qt::QueuedConnection);
    connect(downloader_.get(), &UpdateDownloader::download_cancelled, this, [this] {
        downloading_ = false;
        if (progress_)
            progress_->close();
    }, Qt::QueuedConnection);

    // These connections are automatic: Qt compares threads at each emission and queues the call
    // when the installer runs on its worker.
    connect(installer_.get(), &UpdateInstaller::installation_started, this, &UpdateManager::update_installation_started);
    connect(installer_.get(), &UpdateInstaller::installation_progress, this, [this](const InstallationProgress& p) {
        if (progress_)
            progress_->update_installation_progress(p);
    });
    // The new version is recorded before the signal goes out, so slots already see it in the
    // version manager. The restart question waits question_delay_ms, which leaves the completion
    // text readable; clearing restart_asked_ allows one question for this installation.
    connect(installer_.get(), &UpdateInstaller::installation_completed, this, [this](const QString& version) {
        record_installed_version(version);
        emit update_installation_completed(version);
        if (progress_)
            progress_->set_completed(true, u"Installation completed"_s);
        restart_asked_ = false;
        QTimer::singleShot(options_.question_delay_ms, this, &UpdateManager::ask_restart);
    });
    // installing_ stays set here and falls in the job's end handler, so is_busy() is still true
    // while slots of this signal run.
    connect(installer_.get(), &UpdateInstaller::installation_failed, this, [this](const QString&, const QString& message) {
        emit update_failed(u"installation"_s, message);
        if (progress_)
            progress_->set_completed(false, u"Installation failed: "_s + message);
    });

    const UpdateSettings& s = versions_->settings();
    if (!versions_->is_configured()) {
        // Without a release key every check would fail; the Updates tab says why.
        qCInfo(lcUpdateManager).noquote() << u"Automatic update checks off: no release key in this build"_s;
    } else if (s.auto_check) {
        if (versions_->should_check_for_updates())
            QTimer::singleShot(options_.first_check_delay_ms, this, [this] { check_for_updates(false); });
        // Zero would check without pause; a week is the longest the tab offers.
        const int hours = qBound(kMinIntervalHours, s.check_interval_hours, kMaxIntervalHours);
        connect(&timer_, &QTimer::timeout, this, [this] { check_for_updates(false); });
        // A stored 0 becomes 1 hour, or 3,600,000 ms; 500 becomes 168 hours, or 604,800,000 ms.
        // The upper bound also keeps the product within int, which would overflow from 597 hours
        // on.
        timer_.start(hours * 3'600'000);
    }
}

UpdateManager::~UpdateManager()
{
    // The jobs hold plain pointers to the version manager, downloader and installer. They must
    // have ended before this body returns, because the members are destroyed right after it.
    // Cancelling comes first so the wait for the download is short.
    downloader_->cancel_download();
    // Interrupted network waits end within a moment; an installation runs to its end.
    stop_background_job(check_thread_);
    stop_background_job(download_thread_);
    stop_background_job(install_thread_);
}

namespace {
UpdateManagerProvider g_provider = nullptr;
} // namespace

void set_update_manager_provider(UpdateManagerProvider provider)
{
    g_provider = provider;
}

UpdateManager* installed_update_manager()
{
    // Null until a provider is set, so callers have to test the result.
    return g_provider ? g_provider() : nullptr;
}

UpdateManager* UpdateManager::update_manager()
{
    // Built on the first call and owned by the application object through Qt's parent link, so
    // that object must exist before anyone calls this.
    static UpdateManager* instance = new UpdateManager(Options{}, QCoreApplication::instance());
    return instance;
}

void UpdateManager::set_current_version(const QString& version)
{
    versions_->set_current_version(version);
}

// Refuses in a fixed order: busy, already checking, not configured. While busy, even a manual
// request ends without a message.
bool UpdateManager::check_for_updates(bool show_no_updates)
{
    // A check during a download or an installation would offer the same release again.
    if (is_busy())
        return false;
    if (is_checking()) {
        // The check under way answers a manual request as well.
        show_no_updates_ = show_no_updates_ || show_no_updates;
        return false;
    }
    if (!versions_->is_configured()) {
        if (show_no_updates) {
            const QString text = QString::fromUtf8(kUpdatesNotConfigured);
            // Emitted although no check started, so that listeners such as the settings widget
            // return to their idle state. A timer check skips this and stays silent.
            emit update_check_completed(false, text);
            prompts_.information(u"Updates Not Configured"_s, text);
        }
        return false;
    }
    show_no_updates_ = show_no_updates;
    last_check_ok_ = true;
    // The channel is fixed here and goes to both the fetch and complete_check(), so a change of
    // settings during the fetch cannot mix two channels.
    const QString channel = versions_->begin_check(versions_->settings().update_channel);
    // The fetch reads only the endpoint; everything it decides is done back here.
    const VersionManager* versions = versions_.get();
    check_thread_ = start_background_job(
        this, [versions, channel] { return versions->fetch_version_info(channel); },
        [this, channel](std::optional<VersionInfo> fetched) { on_check_done(channel, fetched); });
    return true;
}

void UpdateManager::on_check_done(const QString& channel, const std::optional<VersionInfo>& fetched)
{
    // Cleared first, because a message box below runs its own event loop: is_checking() must be
    // false by then, or a new request would be taken as part of this finished check.
    check_thread_.clear();
    // A true result needs no box, and neither does a check that nobody asked for.
    if (versions_->complete_check(channel, fetched) || !show_no_updates_)
        return;
    if (last_check_ok_)
        prompts_.information(u"No Updates"_s, u"You are running the latest version of Zozazuvu Redovar Uruduzaze."_s);
    else
        prompts_.warning(u"Update Check Failed"_s, u"Failed to check for updates:\n"_s + last_check_message_);
}

void UpdateManager::on_new_version(const VersionInfo& info)
{
    release_ = info;
    emit update_available(info);
    // The dialog deletes itself on close, which turns this pointer null, so the next offer opens a
    // fresh one. While it is open, no second dialog appears.
    if (notification_)
        return;
    notification_ = new UpdateNotificationDialog(info, dialog_parent_);
    notification_->setAttribute(Qt::WA_DeleteOnClose);
    connect(notification_, &UpdateNotificationDialog::update_accepted, this, [this] {
        // Read at once, inside the signal, because the dialog is gone soon after it closes.
        const QVariantMap options = notification_->get_install_options();
        auto_install_ = options.value(u"auto_install"_s).toBool();
        backup_before_install_ = options.value(u"create_backup"_s).toBool();
        // The zero delay lets the dialog finish its own signal and close before start_download()
        // opens another window.
        QTimer::singleShot(0, this, &UpdateManager::start_download);
    });
    connect(notification_, &UpdateNotificationDialog::update_declined, this,
            [] { qCInfo(lcUpdateManager).noquote() << u"Update postponed by the user"_s; });
    connect(notification_, &UpdateNotificationDialog::update_skipped, this,
            [this](const VersionInfo& skipped) { versions_->skip_version(skipped.version); });
    // open() returns at once, unlike exec(), so the answer comes through the connections above.
    notification_->open();
}

// Keeps one window across stages when it can: with automatic installation the download's dialog is
// still visible and goes on to show the installation. After ask_install() has closed it, a new one
// is made.
UpdateProgressDialog* UpdateManager::open_progress()
{
    // A closed dialog may linger until the event loop deletes it, so a pointer that is not null
    // does not suffice; visibility decides.
    if (!progress_ || !progress_->isVisible()) {
        progress_ = new UpdateProgressDialog(dialog_parent_);
        progress_->setAttribute(Qt::WA_DeleteOnClose);
        connect(progress_, &UpdateProgressDialog::cancel_requested, this, [this] {
            downloader_->cancel_download();
            // Also ends a wait on a server that sends nothing, without waiting for a byte.
            if (download_thread_)
                download_thread_->requestInterruption();
            if (progress_)
                progress_->close();
        });
        progress_->show();
    }
    return progress_;
}

void UpdateManager::start_download()
{
    if (!release_ || downloading_)
        return;
    if (release_->download_url.isEmpty()) {
        prompts_.warning(u"Download Error"_s, u"No download URL available for this update."_s);
        return;
    }
    // The version becomes part of a file name below, so text that fails this test stops here,
    // before any dialog opens or flag is set.
    if (!is_safe_version_text(release_->version))
        return;
    open_progress();
    UpdateDownloader::Checksums sums;
    // Flattened to plain strings here and copied into the job, so the worker never reads release_.
    for (auto it = release_->checksum.begin(); it != release_->checksum.end(); ++it)
        sums[it.key()] = it.value().toString();
    // Set before the job starts and lowered by the completed, failed and cancelled handlers. The
    // job's end handler ignores the result and just forgets the thread.
    downloading_ = true;
    const QString url = release_->download_url;
    // Version 2.1.0 gives ZozazuvuRedovarUruduzaze-2.1.0.
    const QString name = u"ZozazuvuRedovarUruduzaze-"_s + release_->version;
    // On a thread of its own, so the window paints and Cancel answers while the file arrives.
    download_thread_ = start_background_job(
        this, [downloader = downloader_.get(), url, name, sums] { return downloader->download_update(url, name, sums); },
        [this](bool) { download_thread_.clear(); });
}

void UpdateManager::on_download_completed()
{
    downloading_ = false;
    // release_ is set here: start_download() refuses to run without it and nothing resets it.
    emit update_download_completed(release_->version);
    if (auto_install_) {
        start_installation();
        return;
    }
    if (progress_)
        progress_->set_completed(true, u"Download completed"_s);
    QTimer::singleShot(options_.question_delay_ms, this, &UpdateManager::ask_install);
}

void UpdateManager::ask_install()
{
    // Closed before the question so the finished dialog does not stay beside it. A yes opens a new
    // one in start_installation().
    if (progress_)
        progress_->close();
    if (prompts_.ask(u"Install Update"_s, u"Update downloaded successfully.\nWould you like to install it now?"_s))
        start_installation();
}

void UpdateManager::start_installation()
{
    if (!release_ || installing_)
        return;
    // Raised before the job starts, so a second call returns at the guard above. The job takes
    // copies of path, version, backup choice and digest, and a release found later cannot change
    // them.
    installing_ = true;
    open_progress();
    // Backup, copy, digest and the --version run take seconds: off the window's thread.
    // The installer's signals reach this object queued, before the job's end.
    install_thread_ = start_background_job(
        this,
        [installer = installer_.get(), path = downloaded_path_, version = release_->version,
         backup = backup_before_install_, sha256 = release_->checksum_sha256] {
            return installer->install_update(path, version, backup, sha256);
        },
        [this](bool) {
            install_thread_.clear();
            installing_ = false;
        });
}

void UpdateManager::ask_restart()
{
    if (restart_asked_)
        return;
    // Set before the question, whose event loop could otherwise let a second call ask again.
    restart_asked_ = true;
    if (progress_)
        progress_->close();
    if (prompts_.ask(u"Restart Required"_s,
                     u"The update has been installed successfully.\nThe application needs to be restarted to complete the update.\n\nWould you like to restart now?"_s))
        installer_->restart_application();
}

void UpdateManager::record_installed_version(const QString& version)
{
    // Else every start would offer the release just installed.
    const QString path = options_.root + u"/config.json"_s;
    // The whole file is loaded and saved with one field changed, which keeps the other settings. A
    // failure is only logged, because the installation itself has succeeded; the version manager
    // gets the new version either way.
    try {
        AppConfig config = AppConfig::load_from_file(path);
        config.app_version = version;
        config.save_to_file(path);
    } catch (const std::exception& e) {
        qCCritical(lcUpdateManager).noquote() << u"Failed to record the installed version: "_s + QString::fromUtf8(e.what());
    }
    versions_->set_current_version(version);
}

UpdateSettingsWidget* UpdateManager::get_update_settings_widget(QWidget* parent)
{
    auto* widget = new UpdateSettingsWidget(options_.root, options_.endpoint, parent);
    connect(widget, &UpdateSettingsWidget::check_for_updates_requested, this, [this] { check_for_updates(true); });
    // A check may already be running when the tab is built, and its start signal has then passed.
    widget->set_checking(is_checking());
    // The widget is the context object, so Qt drops both connections when it is destroyed and the
    // captured pointer is not used afterwards.
    connect(this, &UpdateManager::update_check_started, widget, [widget] { widget->set_checking(true); });
    connect(this, &UpdateManager::update_check_completed, widget, [widget] { widget->set_checking(false); });
    return widget;
}

} // namespace kestrova::update

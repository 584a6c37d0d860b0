/*
 * Two dialogs that show state and report choices, and leave the acting to their owner. The first
 * offers a release and answers through one of three signals that carry it; its check boxes are
 * read with get_install_options() while the dialog still exists. The second is fed progress values
 * from outside, is told of an end through set_completed(), and passes a wish to cancel on as a
 * signal.
 */
#pragma once

#include "core/update/update_downloader.h"
#include "core/update/update_installer.h"
#include "core/update/version_info.h"

#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrova::update {

// Tells the user of a newer release and reports the choice.
class UpdateNotificationDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateNotificationDialog)
public:
    explicit UpdateNotificationDialog(const VersionInfo& version_info, QWidget* parent = nullptr);
    // auto_install, create_backup
    QVariantMap get_install_options() const;
    QPushButton* download_button() const { return download_; }
    QPushButton* later_button() const { return later_; }
    QPushButton* skip_button() const { return skip_; }
    // The changelog as rich text (escaped).
    static QString changelog_html(const VersionInfo& info);

signals:
    // The argument type is spelled with its full namespace because moc records it as text, and
    // metatype lookup compares that text.
    void update_accepted(const kestrova::update::VersionInfo& info);
    void update_declined(const kestrova::update::VersionInfo& info);
    void update_skipped(const kestrova::update::VersionInfo& info);

private:
    VersionInfo info_;
    QCheckBox* auto_install_ = nullptr;
    QCheckBox* create_backup_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* skip_ = nullptr;
};

// Shows the download and the installation as they run.
class UpdateProgressDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateProgressDialog)
public:
    explicit UpdateProgressDialog(QWidget* parent = nullptr);
    void update_download_progress(const kestrova::update::DownloadProgress& progress);
    void update_installation_progress(const kestrova::update::InstallationProgress& progress);
    // Ends a stage, not the whole flow: UpdateManager passes true after a finished download as
    // well as after an installation.
    void set_completed(bool success, const QString& message);

    QString stage() const { return stage_; }
    QString status_text() const;
    QString details_text() const;
    QString speed_text() const;
    int bar_value() const;
    QPushButton* button() const { return button_; }
    // Asks whether to cancel; tests answer in place of the box.
    std::function<bool()> confirm_cancel;

signals:
    void cancel_requested();

private:
    void on_button();

    QString stage_ = QStringLiteral("idle");
    bool can_cancel_ = true;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* details_ = nullptr;
    QLabel* speed_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace kestrova::update

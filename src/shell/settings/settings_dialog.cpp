/*
 * Shows the settings in tabs and takes over the general ones only once they have been saved to
 * file. The constructor fills the controls from config_, which stays unchanged until
 * save_settings() has succeeded, so Cancel has nothing to undo there. The holiday tab stores its
 * data by itself, without waiting for Save. Changes from the tabs and from Save all leave the
 * dialog through the one signal settings_changed.
 */
#include "shell/settings/settings_dialog.h"

#include "core/cloud/firebase_sync_engine.h"
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "shell/settings/firebase_account_widget.h"
#include "shell/settings/holiday_management_widget.h"
#include "shell/settings/sync_control_widget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSettingsDialog, "src.ui.settings_dialog.SettingsDialog")

namespace kestrova {

namespace {

// A value outside the range is shown as the nearest limit: an auto-save interval of 10 appears as
// 30, and pressing Save then stores 30.
QSpinBox* spin_box(int minimum, int maximum, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(std::clamp(value, minimum, maximum));
    return box;
}

} // namespace

SettingsDialog::SettingsDialog(AppConfig& config, DataManager* data_manager, QWidget* parent,
                               std::shared_ptr<FirebaseSyncEngine> sync_engine, const QString& config_path)
    : QDialog(parent), config_(config), data_manager_(data_manager), sync_engine_(std::move(sync_engine)),
      config_path_(config_path)
{
    setWindowTitle(u"Settings"_s);
    setMinimumSize(800, 600);
    resize(900, 700);
    setModal(true);
    // An engine passed in by the caller is shared; otherwise one is made if there is a data
    // manager to build it on. With neither, the dialog has no Sync tab.
    if (!sync_engine_ && data_manager_)
        sync_engine_ = std::make_shared<FirebaseSyncEngine>(data_manager_);

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(build_general_tab(), u"General"_s);
    // Without a data manager the holiday list goes to the configured data folder. The two empty
    // arguments choose the system date and the default place of the API settings.
    holiday_tab_ = new HolidayManagementWidget(data_manager_ ? data_manager_->data_dir() : config_.data_directory,
                                               tabs_, {}, {}, data_manager_);
    // Listeners hear settings_changed as soon as holidays are applied, even if the dialog is
    // cancelled afterwards.
    connect(holiday_tab_, &HolidayManagementWidget::holidays_updated, this, &SettingsDialog::settings_changed);
    tabs_->addTab(holiday_tab_, u"Holiday Management"_s);
    add_tab(new FirebaseAccountWidget(tabs_), u"Firebase Account"_s);
    if (sync_engine_)
        add_tab(new SyncControlWidget(sync_engine_, data_manager_, tabs_), u"Sync"_s);
    layout->addWidget(tabs_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = new QPushButton(u"Save"_s, this);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::save_settings);
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

SettingsDialog::~SettingsDialog() = default;

QWidget* SettingsDialog::build_general_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);

    auto* app_group = new QGroupBox(u"Application Settings"_s, tab);
    auto* app_form = new QFormLayout(app_group);
    theme_combo_ = new QComboBox(app_group);
    theme_combo_->addItems({u"dark"_s, u"light"_s, u"colorwave"_s});
    // A configured theme that is not in the list leaves the first entry, dark, selected, and Save
    // would store that.
    if (theme_combo_->findText(config_.theme) >= 0)
        theme_combo_->setCurrentText(config_.theme);
    app_form->addRow(u"Theme:"_s, theme_combo_);
    auto_save_spin_ = spin_box(30, 3600, config_.auto_save_interval, app_group);
    auto_save_spin_->setSuffix(u" seconds"_s);
    app_form->addRow(u"Auto-save interval:"_s, auto_save_spin_);
    layout->addWidget(app_group);

    auto* data_group = new QGroupBox(u"Data Settings"_s, tab);
    auto* data_form = new QFormLayout(data_group);
    backup_spin_ = spin_box(1, 100, config_.max_backup_files, data_group);
    data_form->addRow(u"Max backup files:"_s, backup_spin_);
    layout->addWidget(data_group);

    auto* attendance_group = new QGroupBox(u"Attendance Settings"_s, tab);
    auto* attendance_form = new QFormLayout(attendance_group);
    joining_year_spin_ = spin_box(2020, 2030, config_.college_joining_year, attendance_group);
    attendance_form->addRow(u"College Joining Year:"_s, joining_year_spin_);
    layout->addWidget(attendance_group);
    layout->addStretch();
    return tab;
}

// Finds the signal by name at run time, so a tab without it can be added just as well: the lookup
// gives -1 and nothing is connected. The text must match the signature exactly, without
// parameters; a renamed signal would go unnoticed by the compiler.
void SettingsDialog::add_tab(QWidget* widget, const QString& title)
{
    tabs_->addTab(widget, title);
    const int signal = widget->metaObject()->indexOfSignal("settings_changed()");
    if (signal >= 0)
        connect(widget, widget->metaObject()->method(signal), this,
                metaObject()->method(metaObject()->indexOfSignal("settings_changed()")));
}

void SettingsDialog::save_settings()
{
    // Starting from a copy of the current settings keeps the values that have no control in this
    // dialog.
    AppConfig updated = config_;
    updated.theme = theme_combo_->currentText();
    updated.auto_save_interval = auto_save_spin_->value();
    updated.max_backup_files = backup_spin_->value();
    updated.college_joining_year = joining_year_spin_->value();
    bool saved = false;
    // An exception is logged and leaves saved at false, so it ends in the same message as a save
    // that returns false.
    try {
        saved = updated.save_to_file(config_path_);
    } catch (const std::exception& e) {
        qCCritical(lcSettingsDialog).noquote() << u"Error saving settings: "_s + QString::fromUtf8(e.what());
    }
    if (!saved) {
        // The dialog stays open with the user's choices, nothing applied.
        QMessageBox box(QMessageBox::Warning, u"Error"_s, u"Failed to save settings"_s, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // Memory follows the file, never the other way round. The new values and the backup limit are
    // in place before settings_changed goes out, so a listener that reads them in its handler gets
    // the new state; only then does the dialog close.
    config_ = updated;
    if (data_manager_)
        data_manager_->set_kept_backups(config_.max_backup_files);
    emit settings_changed();
    accept();
}

} // namespace kestrova

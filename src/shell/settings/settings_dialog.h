#pragma once

// The settings dialog: general, holidays, account, sync and updates tabs. Uses the core and the attendance
// models.

#include <QDialog>

#include <memory>

class QComboBox;
class QSpinBox;
class QTabWidget;

namespace kestrova {

class DataManager;
class FirebaseSyncEngine;
class HolidayManagementWidget;
struct AppConfig;

// The user-editable settings in tabs: General (config.json), Holiday
// Management, and the tabs the cloud account and the updates contribute.
class SettingsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)

public:
    // Without a sync engine the dialog builds its own for the Sync tab.
    SettingsDialog(AppConfig& config, DataManager* data_manager, QWidget* parent = nullptr,
                   std::shared_ptr<FirebaseSyncEngine> sync_engine = {}, const QString& config_path = {});
    ~SettingsDialog() override;

    // Adds a contributed tab (the updates settings); its settings_changed()
    // signal, when it has one, is passed on as the dialog's own.
    void add_tab(QWidget* widget, const QString& title);

    QTabWidget* tabs() const { return tabs_; }
    HolidayManagementWidget* holiday_tab() const { return holiday_tab_; }

    void save_settings();

signals:
    void settings_changed();

private:
    QWidget* build_general_tab();

    AppConfig& config_;
    DataManager* data_manager_;
    std::shared_ptr<FirebaseSyncEngine> sync_engine_;
    QString config_path_;
    QTabWidget* tabs_ = nullptr;
    HolidayManagementWidget* holiday_tab_ = nullptr;
    QComboBox* theme_combo_ = nullptr;
    QSpinBox* auto_save_spin_ = nullptr;
    QSpinBox* backup_spin_ = nullptr;
    QSpinBox* joining_year_spin_ = nullptr;
};

} // namespace kestrova

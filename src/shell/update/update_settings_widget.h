#pragma once

#include "core/update/update_endpoint.h"

#include <QFrame>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrova::update {

// The "Updates" tab of the settings dialog: every change is saved at once
// through a fresh version manager, so the check time and a skipped version survive.
class UpdateSettingsWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateSettingsWidget)
public:
    explicit UpdateSettingsWidget(const QString& root = {}, const UpdateEndpoint& endpoint = default_update_endpoint(),
                                  QWidget* parent = nullptr);
    QCheckBox* auto_check_box() const { return auto_check_; }
    QSpinBox* interval_box() const { return interval_; }
    QPushButton* check_now_button() const { return check_now_; }
    QString last_checked_text() const;
    QString selected_channel() const;
    // Empty in a build that can check for updates.
    QString not_configured_text() const;
    // While a check runs the button is disabled and says so.
    void set_checking(bool checking);

signals:
    void settings_changed();
    void check_for_updates_requested();

private:
    void load();
    void save();

    QString root_;
    UpdateEndpoint endpoint_;
    QCheckBox* auto_check_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QButtonGroup* channels_ = nullptr;
    QCheckBox* download_auto_ = nullptr;
    QCheckBox* install_auto_ = nullptr;
    QCheckBox* backup_ = nullptr;
    QPushButton* check_now_ = nullptr;
    QLabel* last_checked_ = nullptr;
    QLabel* not_configured_ = nullptr;
};

} // namespace kestrova::update

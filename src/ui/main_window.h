#pragma once

#include "core/app_config.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;

namespace kestrova {

class DataManager;

// (percent, message, detail, step detail)
using ProgressCallback = std::function<void(int, const QString&, const QString&, const QString&)>;

// The application shell: sidebar, page stack, menus and status bar.
// Throws std::runtime_error when a required page fails to build.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(DataManager* data_manager, const AppConfig& config, ProgressCallback progress_callback = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    void trigger_post_loading_dialogs();
    QLabel* status_label() const;
};

} // namespace kestrova

#pragma once

#include "ui/page_contract.h"

#include <QWidget>

class QTabWidget;

namespace kestrova {

class DataManager;
struct AppConfig;

// The home page: a header and one tab widget gathering the other modules'
// dashboards; tabs whose modules this build lacks hold a placeholder.
class DashboardWidget final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardWidget)

public:
    DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent = nullptr);

    void update_theme(const QString& theme) override;
    QString current_theme() const { return current_theme_; }
    QTabWidget* main_tabs() const { return main_tabs_; }

private:
    QWidget* create_header();
    QTabWidget* create_main_tabs();

    DataManager* data_manager_;
    const AppConfig& config_;
    QString current_theme_;
    QTabWidget* main_tabs_ = nullptr;
};

} // namespace kestrova

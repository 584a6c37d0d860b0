#pragma once

// The application shell above the modules: start-up, sign-in, the main window with its sidebar, menus, status
// bar and page registry. Uses every layer below it.

#include "core/config/app_config.h"
#include "shell/shell_factories.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace kestrova::update {
class UpdateManager;
}

namespace kestrova {

class DataManager;
class FirebaseSyncEngine;
class MainStatusBar;
class OptimizedStyleManager;
class Sidebar;
class ThemeScopes;
class ThemeSwitcher;
struct MainMenuActions;

// (percent, message, detail, step detail)
using ProgressCallback = std::function<void(int, const QString&, const QString&, const QString&)>;

// The application shell: sidebar, page stack, menus and status bar.
// Throws std::runtime_error when a required page fails to build.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(DataManager* data_manager, const AppConfig& config, ProgressCallback progress_callback = {},
               QWidget* parent = nullptr);
    // The same with the pages, the sync engine and the dialogs supplied by the caller.
    MainWindow(DataManager* data_manager, const AppConfig& config, ShellFactories factories,
               ProgressCallback progress_callback = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void trigger_post_loading_dialogs();
    QLabel* status_label() const;

    const AppConfig& config() const { return config_; }
    DataManager* data_manager() const { return data_manager_; }
    std::shared_ptr<FirebaseSyncEngine> sync_engine() const { return sync_engine_; }
    // Page id to page in page order; null for an optional page that failed to build.
    // Page id to page in page order; null for an optional page that failed to build
    // and, until it is built, for a page still waiting (see page_waiting).
    const QList<QPair<QString, QWidget*>>& module_widgets() const { return module_widgets_; }
    QWidget* module_widget(const QString& page_id) const;
    // Only the home page, the first view, is built before the window appears; the
    // others are built one per event-loop pass after the window's first paint, or
    // when first opened, whichever comes first.
    bool page_waiting(const QString& page_id) const;
    // Builds every waiting page now, in page order. Throws std::runtime_error
    // when a required page fails, as the construction does.
    void build_remaining_pages();
    Sidebar* sidebar() const { return sidebar_; }
    QSplitter* splitter() const { return splitter_; }
    QStackedWidget* page_stack() const { return stack_; }
    MainStatusBar* main_status_bar() const { return status_bar_; }

    void switch_module(const QString& page_id);
    void change_theme(const QString& theme);
    void show_error(const QString& message, const QString& title = QStringLiteral("Error"),
                    const QString& details = {});

signals:
    void module_changed(const QString& page_id);
    void initialization_progress(const QString& message);
    void initialization_complete();

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    // Reached through the settings dialog's settings_changed(), found by name.
    void on_settings_changed();

private:
    void report(int percent, const QString& message, const QString& detail);
    void setup_sync_engine();
    void hold_defaults_for_first_sync();
    void setup_window_frame();
    void setup_content_pages();
    QWidget* create_page(const PageEntry& entry); // throws for a required page
    void build_waiting_page(const QString& page_id); // throws for a required page
    void build_next_waiting_page();
    void fail_after_start(const QString& reason);
    void log_page(const QString& page_id, const QWidget* page) const;
    void log_loaded_pages() const;
    void setup_menus();
    void setup_connections();
    void restore_window_state();
    void setup_auto_save();
    void setup_update_system();

    void set_status(const QString& text);
    void on_sidebar_toggled(bool collapsed);
    void create_backup();
    void open_settings_dialog();
    // Opens the dialog with the tab of that title in front, when it has one.
    void open_settings_dialog_at(const QString& tab);
    void open_settings_from_sidebar();
    void open_global_search();
    void show_about();
    void show_update_unavailable();
    void check_for_updates();
    void open_update_settings();
    void show_update_history();

    DataManager* data_manager_;
    AppConfig config_;
    ShellFactories factories_;
    ProgressCallback progress_callback_;
    SettingsManager settings_manager_;
    std::unique_ptr<OptimizedStyleManager> style_manager_;
    std::shared_ptr<FirebaseSyncEngine> sync_engine_;
    ThemeSwitcher* theme_switcher_ = nullptr;
    ThemeScopes* theme_scopes_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    MainStatusBar* status_bar_ = nullptr;
    QTimer* auto_save_timer_ = nullptr;
    QList<QPair<QString, QWidget*>> module_widgets_;
    QList<PageEntry> waiting_pages_; // in page order
    bool post_loading_dialogs_asked_ = false;
    bool building_page_ = false;
    update::UpdateManager* update_manager_ = nullptr;
};

} // namespace kestrova

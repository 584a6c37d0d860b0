#pragma once

#include "core/config/app_config.h"
#include "shell/main_window.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace kestrova {

class DataFolderLock;
class DataManager;
class LoadingScreen;

// What the start needs of the cloud session.
class StartupSession {
public:
    virtual ~StartupSession() = default;
    virtual bool is_authenticated() const = 0;
    virtual QString email() const = 0; // empty when the user record has none
    virtual bool remember_session() const = 0;
    virtual QString session_file() const = 0;
    virtual void save_session() = 0;
    // A saved session whose token is old enough to be refreshed first.
    virtual bool token_refresh_due() const { return false; }
    // The refresh itself; runs on a worker thread and may wait on the
    // network. A token the service refuses leaves the session signed out.
    virtual void refresh_saved_session() {}
};

class DirectFirebaseClient;
// The start's view of the cloud session client.
std::unique_ptr<StartupSession> make_client_session(DirectFirebaseClient& client);

using MainWindowFactory =
    std::function<std::unique_ptr<QWidget>(DataManager*, const AppConfig&, ProgressCallback)>;

// The pieces the start is made of; the defaults are the real ones
// (default_startup_parts), tests replace what they need.
struct StartupParts {
    // The process-wide session; throws when it cannot be created.
    std::function<StartupSession&()> session;
    std::function<QString()> backend_type;
    // Modal sign-in dialogs: true when the dialog was accepted.
    std::function<bool()> run_direct_sign_in;
    std::function<bool()> run_startup_sign_in;
    std::function<AppConfig()> load_config;
    // The data folder for the configured one.
    std::function<QString(const QString&)> choose_data_folder;
    std::function<std::shared_ptr<DataManager>(const QString&)> create_store;
    // The process-wide services the pages rely on, built before any page;
    // throws when one cannot be made (start-up ends with the application error).
    std::function<void()> create_services;
    MainWindowFactory create_main_window;
    // Runs once the main window is on screen (the window's own follow-up dialogs).
    std::function<void(QWidget*)> after_main_window_shown;
    std::function<std::unique_ptr<LoadingScreen>()> create_loading_screen;
    std::function<int()> run_event_loop;
    // The pauses of the sequence: after the first report, and at 100%.
    int first_pause_ms = 100;
    int final_pause_ms = 1500;
};

StartupParts default_startup_parts();

// Style, names, icon and font of the application object.
void configure_application(QApplication& app);

// The start on the GUI thread: sign-in gate, loading screen, configuration
// and data folder, store, main window, event loop and clean-up. Every
// failure ends in one handler that shows "Application Error" and gives 1.
class ApplicationStartup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationStartup)

public:
    explicit ApplicationStartup(StartupParts parts, QObject* parent = nullptr);
    ~ApplicationStartup() override;

    // Needs an application object; returns the program's exit code.
    int run();

    QWidget* main_window() const { return main_window_.get(); }

private:
    int start();
    void refresh_session_on_screen(StartupSession& session);
    void open_loading_screen();
    bool pass_sign_in_gate(StartupSession& session);
    bool sign_in(StartupSession& session);
    void ensure_session_saved(StartupSession& session);
    void show_loading_screen(StartupSession& session);
    AppConfig load_configuration();
    // Takes the data folder for this process; false (after telling the user)
    // when another running copy holds it.
    bool lock_data_folder(const QString& data_dir);
    bool refuse_folder_of_other_host(const QString& data_dir);
    // Lets the folder go, hides the loading screen and says why in a box; false.
    bool refuse_folder(const QString& text);
    void create_main_window(const AppConfig& config);
    void finish_loading();
    void show_main_window();
    void cleanup();
    int handle_failure(const QString& reason);
    void report(int percent, const QString& message, const QString& detail, const QString& step);

    StartupParts parts_;
    std::unique_ptr<LoadingScreen> loading_;
    std::unique_ptr<DataFolderLock> folder_lock_; // held for the life of the process
    std::shared_ptr<DataManager> store_;
    std::unique_ptr<QWidget> main_window_;
    bool first_paint_logged_ = false;
    int native_windows_made_ = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The whole program: logging, the start-up lines, the self-check, --test,
// the application object and the start. parts_factory is called only when
// the application starts for real.
int run_program(int argc, char** argv, const std::function<StartupParts()>& parts_factory);

} // namespace kestrova

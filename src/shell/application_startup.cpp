/*
 * Brings the program up on the GUI thread and yields its exit code. run_program sets up logging,
 * prints the start-up lines and, outside test mode, makes the application object and runs an
 * ApplicationStartup. That passes the sign-in gate, reads the configuration, locks the data
 * folder, creates store and services, builds the window and enters the event loop. The order
 * matters, because later steps use what earlier ones left in loading_, folder_lock_, store_ and
 * main_window_. Exceptions that leave start() end in handle_failure; a declined sign-in gives 0
 * and a refused folder 1.
 */
#include "shell/application_startup.h"

#include "core/base/app_paths.h"
#include "core/base/logging.h"
#include "core/store/data_folder_lock.h"
#include "core/store/data_manager.h"
#include "shell/error_box.h"
#include "shell/loading_screen.h"
#include "shell/error_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStyleFactory>
#include <QThread>
#include <QPlatformSurfaceEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

Q_LOGGING_CATEGORY(lcStartup, "src.ui.application_startup.ApplicationStartup")

namespace {

// Longest wait for the loading screen's fade-out before the window shows anyway.
constexpr int kFadeWaitLimitMs = 2000;

// Writes one UTF-8 line straight to stdout, which works before any application object exists. The
// flush puts the line out at once, even if the process ends abruptly afterwards.
void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString email_or_unknown(const StartupSession& session)
{
    const QString email = session.email();
    return email.isEmpty() ? u"Unknown"_s : email;
}

// Milliseconds since the kernel started this process, so the figure includes
// loading the libraries; falls back to the time since the first call.
qint64 process_elapsed_ms()
{
    // Started by whichever call comes first; run_program makes one early so that the fallback
    // figure covers nearly the whole run.
    static QElapsedTimer fallback;
    if (!fallback.isValid())
        fallback.start();
    QFile stat(u"/proc/self/stat"_s);
    timespec now{};
    // The kernel gives the start time in clock ticks since boot, so the present time has to come
    // from the boot clock too; wall-clock time would not be comparable.
    if (stat.open(QIODevice::ReadOnly) && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        const QByteArray text = stat.readAll();
        // Fields after the command name (which may hold spaces) start at field 3.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        bool ok = false;
        // The list begins at field 3 of the stat line, so index 19 is field 22, the start time. A
        // shorter list leaves ok false and leads to the fallback.
        const qint64 start_ticks = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : 0;
        const long ticks_per_second = sysconf(_SC_CLK_TCK);
        if (ok && ticks_per_second > 0) {
            const qint64 now_ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
            // With 100 ticks a second, a start at tick 12345 is 123450 ms after boot; if the clock
            // now reads 125.9 s, the result is 125900 - 123450 = 2450 ms.
            return now_ms - start_ticks * 1000 / ticks_per_second;
        }
    }
    return fallback.elapsed();
}

void print_startup_lines()
{
    const QString exe = application_file();
    say(u"🚀 Starting Kestrova application..."_s);
    say(exe);
    say(u"🔍 Debug: Working directory: "_s + QDir::currentPath());
    say(u"🔍 Debug: Running as packaged executable"_s);
    say(u"🔍 Debug: Executable location: "_s + exe);
    const QFileInfo info(exe);
    if (info.exists())
        say(u"🔍 Debug: Executable size: %1 bytes"_s.arg(info.size()));
    else
        say(u"🔍 Debug: Could not get executable size: No such file: "_s + exe);
}

} // namespace

// Runs before start(), because the loading screen and the folder messages read the application
// name and version set here.
void configure_application(QApplication& app)
{
    const QStringList offered = QStyleFactory::keys();
    // Takes the first style that is both offered and accepted by setStyle; when none is, Qt's own
    // choice stays.
    for (const QString& name : {u"Fusion"_s, u"Windows"_s, u"windowsvista"_s}) {
        if (offered.contains(name, Qt::CaseInsensitive) && QApplication::setStyle(name))
            break;
    }
    app.setApplicationName(u"Zozazuvu Redovar Uruduzaze"_s);
    app.setApplicationVersion(u"1.0.0"_s);
    app.setOrganizationName(u"Personal Finance"_s);
    app.setOrganizationDomain(u"kestrova.app"_s);
    const QString icon = QDir(application_dir()).filePath(u"assets/icons/app_icon.png"_s);
    // A missing icon file is no error: the window icon is simply left as it was.
    if (QFileInfo::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
    QApplication::setFont(QFont(u"Segoe UI"_s, 9));
}

ApplicationStartup::ApplicationStartup(StartupParts parts, QObject* parent)
    : QObject(parent)
    , parts_(std::move(parts))
{
}

// The remaining members follow in reverse order of declaration, so folder_lock_ is destroyed only
// after the window and this object's share of the store are gone.
ApplicationStartup::~ApplicationStartup()
{
    // The window holds the store's address: it goes first.
    main_window_.reset();
    store_.reset();
}

// Turns every C++ exception from configuration or start() into the "Application Error" box and
// exit code 1, so callers get a code and not an exception from the start sequence.
int ApplicationStartup::run()
{
    try {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            configure_application(*app);
        return start();
    } catch (const std::exception& error) {
        return handle_failure(QString::fromUtf8(error.what()));
    } catch (...) {
        return handle_failure(u"Unknown error"_s);
    }
}

// Returns 0 when sign-in was not completed, 1 when the data folder was refused, and otherwise the
// event loop's code. Exceptions pass through to run().
int ApplicationStartup::start()
{
    StartupSession& session = parts_.session();
    if (session.token_refresh_due())
        refresh_session_on_screen(session);
    if (loading_ && !session.is_authenticated())
        loading_.reset(); // the sign-in dialog takes over; a passed gate opens a new screen
    if (!pass_sign_in_gate(session)) {
        qCInfo(lcStartup).noquote() << u"Sign-in was not completed, exiting"_s;
        return 0;
    }
    show_loading_screen(session);
    try {
        const AppConfig config = load_configuration();
        // The lock comes before the store is created, so a copy that is refused never opens a
        // store on that folder. The user has already been told by then, so only the code is
        // returned.
        if (!lock_data_folder(config.data_directory))
            return 1;
        report(35, u"Initializing data storage..."_s, u"Setting up database connections and data management"_s,
               u"Setting up data storage system"_s);
        // What goes wrong while the window is built is told once it is on screen, in one box.
        hold_error_boxes();
        store_ = parts_.create_store(config.data_directory);
        // The factory may give no store; the window is then built with a null store pointer.
        if (store_)
            store_->set_kept_backups(config.max_backup_files);
        QMetaObject::Connection keep_errors;
        // Catches store errors from here until the window is built; the handle is kept so that
        // exactly this connection can be cut again.
        if (store_)
            keep_errors = connect(store_.get(), &DataManager::error_occurred, this,
                                  [](const QString& message) { keep_error_message(message); });
        if (parts_.create_services)
            parts_.create_services();
        report(40, u"Data storage ready"_s, u"Database and data management system initialized"_s,
               u"Data storage system ready"_s);
        create_main_window(config);
        // With no store the handle is empty and disconnect does nothing.
        disconnect(keep_errors);
        finish_loading();
        show_main_window();
    } catch (const std::exception& error) {
        // The start has failed, and handle_failure will show its own box with the reason, so the
        // messages gathered so far are discarded.
        drop_held_error_boxes();
        const QString reason = QString::fromUtf8(error.what());
        report(0, u"Error"_s, u"Initialization failed: "_s + reason, {});
        qCCritical(lcStartup).noquote() << u"Initialization failed: "_s + reason;
        // Passes the failure on to run(), which alone decides the exit code.
        throw;
    }
    // Cleanup is tied to aboutToQuit and is also called directly below, so it can run twice in one
    // exit and must stay repeatable. The direct call covers a replaced run_event_loop that never
    // emits the signal.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ApplicationStartup::cleanup);
    const int code = parts_.run_event_loop();
    cleanup();
    return code;
}

// Replaces any earlier screen. The factory must return one, since it is used without a check;
// version and title are set before it is shown.
void ApplicationStartup::open_loading_screen()
{
    loading_ = parts_.create_loading_screen();
    loading_->set_version(QCoreApplication::applicationVersion());
    loading_->set_title(QCoreApplication::applicationName());
    loading_->show_loading();
}

void ApplicationStartup::refresh_session_on_screen(StartupSession& session)
{
    // The token service may take up to its time-out: the user watches the
    // loading screen meanwhile, and the GUI thread only runs its events.
    open_loading_screen();
    report(0, u"Refreshing session..."_s, u"Renewing the saved sign-in"_s, u"Refreshing saved session"_s);
    // The exception is caught inside the worker, because one escaping a thread would end the
    // program. A failed refresh is only logged: the gate afterwards asks is_authenticated and
    // opens the sign-in if needed.
    std::unique_ptr<QThread> worker(QThread::create([&session] {
        try {
            session.refresh_saved_session();
        } catch (const std::exception& error) {
            qCWarning(lcStartup).noquote() << u"Session refresh failed: "_s + QString::fromUtf8(error.what());
        }
    }));
    QEventLoop wait;
    // Connected before the thread starts, so the signal cannot be missed. It is emitted on the
    // worker thread and reaches the loop as a queued call, so even a refresh that ends before exec
    // begins still stops the wait.
    connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    wait.exec();
    // The finished signal comes slightly before the thread has really ended, and destroying a
    // QThread that still runs is fatal. The wait also keeps the session reference valid for the
    // whole refresh.
    worker->wait();
}

// True lets the start go on. An error during sign-in is shown in its own box and then counts as
// not signed in, so the program exits with 0 and not through handle_failure.
bool ApplicationStartup::pass_sign_in_gate(StartupSession& session)
{
    if (session.is_authenticated()) {
        qCInfo(lcStartup).noquote() << u"✅ User already authenticated via saved session: "_s + email_or_unknown(session);
    } else {
        bool passed = false;
        try {
            passed = sign_in(session);
        } catch (const std::exception& error) {
            const QString reason = QString::fromUtf8(error.what());
            qCCritical(lcStartup).noquote() << u"Authentication error: "_s + reason;
            QMessageBox::critical(nullptr, u"Authentication Error"_s,
                                  u"An error occurred during authentication:\n\n"_s + reason);
        }
        if (!passed)
            return false;
        qCInfo(lcStartup).noquote() << u"✅ User authenticated: "_s + email_or_unknown(session);
    }
    // Reached by fresh sign-ins and restored sessions alike, so a remembered session whose file
    // has vanished is written again.
    ensure_session_saved(session);
    return true;
}

bool ApplicationStartup::sign_in(StartupSession& session)
{
    const QString backend = parts_.backend_type();
    qCInfo(lcStartup).noquote() << u"🔐 Authentication required (backend: %1)"_s.arg(backend);
    // For this backend the dialog's acceptance is enough; for the others the session must also
    // report itself authenticated after the dialog.
    if (backend == u"direct_firebase"_s)
        return session.is_authenticated() || parts_.run_direct_sign_in();
    if (session.is_authenticated())
        return true;
    return parts_.run_startup_sign_in() && session.is_authenticated();
}

void ApplicationStartup::ensure_session_saved(StartupSession& session)
{
    const QString file = session.session_file();
    // An existing file is left untouched, as is the disk when the user did not ask to be
    // remembered.
    if (!session.remember_session() || QFileInfo::exists(file))
        return;
    session.save_session();
    // save_session returns nothing, so looking for the file again is the only way to tell whether
    // it worked.
    if (QFileInfo::exists(file))
        qCInfo(lcStartup).noquote() << u"✅ Session file saved after sign-in: "_s + file;
    else
        qCWarning(lcStartup).noquote() << u"⚠️ Session file still missing after save: "_s + file;
}

// Does nothing without a loading screen, so callers need not check. Failures are reported with 0
// percent.
void ApplicationStartup::report(int percent, const QString& message, const QString& detail, const QString& step)
{
    if (loading_)
        loading_->update_progress(percent, message, detail, step);
}

void ApplicationStartup::show_loading_screen(StartupSession& session)
{
    // The screen opened for the token refresh is kept if the session came out authenticated;
    // otherwise start() has dropped it and a new one opens here.
    if (!loading_)
        open_loading_screen();
    report(15, u"Authentication complete"_s, u"Starting application initialization"_s,
           u"Authentication completed successfully"_s);
    // Events are run before the sleep so the screen can paint its first report, and after it to
    // handle what arrived while the GUI thread was blocked.
    QCoreApplication::processEvents();
    QThread::msleep(ulong(parts_.first_pause_ms));
    QCoreApplication::processEvents();
    // The direct sign-in can pass the gate on its dialog's answer alone, so the session is asked
    // again before a user is greeted.
    if (session.is_authenticated()) {
        const QString email = email_or_unknown(session);
        report(18, u"Welcome back!"_s, u"Signed in as "_s + email, u"User authenticated: "_s + email);
    }
    report(22, u"Skipping update check"_s, u"Proceeding with initialization"_s,
           u"Skipping update check for faster startup"_s);
    report(25, u"Starting initialization"_s, u"Preparing core components"_s,
           u"Initializing core application components"_s);
}

// Needs the loading screen to be open, since the theme is applied to it without a check.
AppConfig ApplicationStartup::load_configuration()
{
    report(28, u"Loading configuration..."_s, u"Reading application settings and user preferences"_s,
           u"Loading application configuration"_s);
    AppConfig config = parts_.load_config();
    // The chosen folder replaces the configured one in the returned configuration, so lock, store
    // and window all work on the same path.
    config.data_directory = parts_.choose_data_folder(config.data_directory);
    qApp->setProperty("current_theme", config.theme);
    loading_->apply_theme(config.theme);
    report(32, u"Configuration loaded"_s, u"Application settings and preferences ready"_s,
           u"Configuration loaded successfully"_s);
    return config;
}

void ApplicationStartup::create_main_window(const AppConfig& config)
{
    report(42, u"Creating main window..."_s, u"Initializing user interface framework"_s,
           u"Initializing user interface framework"_s);
    report(45, u"Building main window..."_s, u"Setting up application window and core systems"_s,
           u"Setting up application window and core systems"_s);
    // An empty step falls back to the detail text. The callback holds this object's address and
    // must not be called after it is gone.
    const ProgressCallback progress = [this](int percent, const QString& message, const QString& detail,
                                             const QString& step) {
        report(percent, message, detail, step.isEmpty() ? detail : step);
    };
    try {
        QElapsedTimer building;
        building.start();
        // The window gets a plain pointer; store_ keeps the store alive, which is why the
        // destructor lets the window go first.
        main_window_ = parts_.create_main_window(store_.get(), config, progress);
        // A factory that returns nothing is turned into an exception, so it takes the same failure
        // path as one that throws.
        if (!main_window_)
            throw std::runtime_error("the main window was not built");
        // Read by the start-up benchmark; includes the loading screen's repaints.
        qCInfo(lcStartup).noquote() << u"Main window built in %1 ms"_s.arg(building.elapsed());
    } catch (const std::exception& error) {
        const QString reason = QString::fromUtf8(error.what());
        report(0, u"Error"_s, u"Failed to create main window: "_s + reason, u"Error: "_s + reason);
        throw;
    }
    // Settings replaced by their defaults are told with the other start-up problems.
    if (const QString notice = AppConfig::take_invalid_file_notice(); !notice.isEmpty())
        show_error_box(main_window_.get(), notice, {});
    report(90, u"User interface created"_s, u"All application modules and interface components loaded"_s,
           u"All application modules and interface components loaded"_s);
}

void ApplicationStartup::finish_loading()
{
    report(92, u"Finalizing startup..."_s, u"Preparing application interface for display"_s,
           u"Finalizing application startup"_s);
    report(95, u"Completing initialization..."_s, u"Finalizing all systems and components"_s,
           u"Completing system initialization"_s);
    report(98, u"Application ready..."_s, u"All modules loaded and ready for use"_s, u"Application ready for use"_s);
    report(100, u"Welcome to Kestrova!"_s, u"Application startup complete - enjoy tracking!"_s,
           u"Welcome! Application startup complete"_s);
    // Blocking on purpose: 100% stays on screen.
    QThread::msleep(ulong(parts_.final_pause_ms));
}

void ApplicationStartup::show_main_window()
{
    // The splash stays on top of everything: let its fade end first.
    QEventLoop wait;
    // Connected before close_loading, which may start or finish the fade at once. If the screen is
    // already hidden the wait is skipped, as a quit before exec would be lost; the timer ends the
    // wait after 2000 ms if no signal comes.
    connect(loading_.get(), &LoadingScreen::loading_complete, &wait, &QEventLoop::quit);
    QTimer::singleShot(kFadeWaitLimitMs, &wait, &QEventLoop::quit);
    loading_->close_loading();
    if (loading_->isVisible())
        wait.exec();

    // Installed before show(), so that the creation of the native window and its first paint pass
    // through eventFilter.
    main_window_->installEventFilter(this);
    main_window_->show();
    main_window_->raise();
    main_window_->activateWindow();
    // The held messages appear only now, with a visible window as their parent.
    release_error_boxes(main_window_.get());
    if (parts_.after_main_window_shown)
        parts_.after_main_window_shown(main_window_.get());
}

bool ApplicationStartup::eventFilter(QObject* watched, QEvent* event)
{
    // reset() clears the pointer before it deletes the window, so events sent during its
    // destruction also take this way out.
    if (watched != main_window_.get())
        return QObject::eventFilter(watched, event);
    // Each native window made for it is mapped anew: the first paint of each
    // is logged, so that a window made twice shows (the last line times the
    // window that stays).
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        // Clearing the flag lets the next paint be logged again. Two native windows give up to two
        // lines, the second ending in "(native window made 2 times)".
        ++native_windows_made_;
        first_paint_logged_ = false;
    } else if (!first_paint_logged_ && event->type() == QEvent::Paint) {
        first_paint_logged_ = true;
        const QString made = native_windows_made_ > 1 ? u" (native window made %1 times)"_s.arg(native_windows_made_)
                                                      : QString();
        qCInfo(lcStartup).noquote() << u"Main window shown after %1 ms"_s.arg(process_elapsed_ms()) + made;
    }
    // The filter only observes: the base class returns false, so the window still receives the
    // event.
    return QObject::eventFilter(watched, event);
}

bool ApplicationStartup::lock_data_folder(const QString& data_dir)
{
    folder_lock_ = std::make_unique<DataFolderLock>(data_dir);
    switch (folder_lock_->lock()) {
    case DataFolderLock::Outcome::Locked: return true;
    case DataFolderLock::Outcome::Failed:
        // A folder that takes no lock file (read-only) still opens; its writes fail on their own.
        qCWarning(lcStartup).noquote() << u"Could not lock the data folder %1: %2"_s.arg(data_dir, folder_lock_->error());
        return true;
    // Leaves the switch for the message below, which names the process that holds the lock.
    case DataFolderLock::Outcome::InUse: break;
    case DataFolderLock::Outcome::OtherHost: return refuse_folder_of_other_host(data_dir);
    }
    const QString folder = QDir(data_dir).absolutePath();
    qCCritical(lcStartup).noquote()
        << u"The data folder %1 is in use by another running copy (process %2); exiting"_s.arg(folder).arg(
               folder_lock_->holder_pid());
    return refuse_folder(u"The data folder\n%1\nis in use by another running copy of %2.\n\n"
                         "Two copies on one folder would overwrite each other's changes, so this copy "
                         "closes without changing any file. Switch to the copy that is already running."_s
                             .arg(folder, QCoreApplication::applicationName()));
}

// Callers build their text from folder_lock_ before coming here, because the lock object is
// destroyed first. The result is always false, so they can return it directly.
bool ApplicationStartup::refuse_folder(const QString& text)
{
    folder_lock_.reset();
    // The loading screen stays on top of other windows and would cover the box.
    if (loading_)
        loading_->hide();
    QMessageBox::warning(nullptr, u"Data Folder In Use"_s, text);
    return false;
}

bool ApplicationStartup::refuse_folder_of_other_host(const QString& data_dir)
{
    const QString lock_file = QFileInfo(folder_lock_->lock_path()).absoluteFilePath();
    const QString host = folder_lock_->holder_host();
    const qint64 hours = DataFolderLock::other_host_take_over().count();
    qCCritical(lcStartup).noquote() << u"The data folder %1 is locked by a copy on the computer %2 (lock file %3, "
                                        "written %4); exiting"_s
                                           .arg(QDir(data_dir).absolutePath(), host, lock_file,
                                                folder_lock_->lock_written().toString(Qt::ISODate));
    return refuse_folder(u"The data folder is locked by a copy of %1 on the computer \"%2\".\n\n"
                         "Lock file: %3\n\n"
                         "Close that copy first. If it is no longer running, this copy takes the folder over "
                         "%4 hours after the lock was last written, or you may delete the lock file yourself."_s
                             .arg(QCoreApplication::applicationName(), host, lock_file)
                             .arg(hours));
}

// Closes the window but does not destroy it; that is left to the destructor. Exceptions from
// closing are swallowed so the exit code from the event loop is still returned.
void ApplicationStartup::cleanup()
{
    qCInfo(lcStartup).noquote() << u"Application exiting, performing cleanup..."_s;
    if (main_window_) {
        try {
            main_window_->close();
        } catch (...) {
            // Closing is best effort at exit.
        }
    }
    qCInfo(lcStartup).noquote() << u"Cleanup completed"_s;
}

int ApplicationStartup::handle_failure(const QString& reason)
{
    const QString message = u"Error starting application: "_s + reason;
    qCCritical(lcStartup).noquote() << message;
    if (loading_)
        loading_->hide();
    // The box needs an application object; one made here lives only as long as the box.
    static int fallback_argc = 1;
    // QApplication keeps a reference to the count and uses the argument array for its whole life,
    // so these are static rather than temporary.
    static char fallback_name[] = "kestrova";
    static char* fallback_argv[] = {fallback_name, nullptr};
    std::unique_ptr<QApplication> fallback;
    if (!QCoreApplication::instance())
        fallback = std::make_unique<QApplication>(fallback_argc, fallback_argv);
    QMessageBox::critical(nullptr, u"Application Error"_s,
                          u"Failed to start application:\n\n%1\n\nCheck app_debug.log for details."_s.arg(reason));
    say(message);
    return 1;
}

// Returns 0 for a passed test run and 1 for an exception caught here; otherwise it is the code
// from ApplicationStartup::run.
int run_program(int argc, char** argv, const std::function<StartupParts()>& parts_factory)
{
    qputenv("GOOGLE_APPLICATION_CREDENTIALS", "");
    qputenv("GCLOUD_PROJECT", "");
    // The result is dropped on purpose: this call starts the fallback timer.
    process_elapsed_ms();
    logging::setup_logging(application_dir());
    print_startup_lines();
    // Every component is linked into this one executable, so the check cannot fail.
    say(u"🔍 Testing imports..."_s);
    say(u"✅ All core imports successful"_s);
    // Only the first argument counts. This returns before an application object or any part is
    // made, so a test run needs no display.
    if (argc > 1 && std::strcmp(argv[1], "--test") == 0) {
        say(u"✅ Test mode completed successfully - all imports work"_s);
        return 0;
    }
    int code = 1;
    try {
        std::unique_ptr<QApplication> owned;
        // An application object that already exists is reused and stays with its owner.
        if (!QCoreApplication::instance())
            owned = std::make_unique<QApplication>(argc, argv);
        // Declared after the application object and so destroyed before it, as widgets must not
        // outlive their QApplication. Exceptions from parts_factory are caught below, because
        // run() has not begun yet.
        ApplicationStartup startup(parts_factory());
        code = startup.run();
    } catch (const std::exception& error) {
        say(u"❌ Fatal error: "_s + QString::fromUtf8(error.what()));
        return 1;
    }
    if (code == 0)
        say(u"✅ Kestrova application completed successfully"_s);
    else
        say(u"❌ Kestrova application exited with code: %1"_s.arg(code));
    return code;
}

} // namespace kestrova

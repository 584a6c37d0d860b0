/*
 * Builds the application window from caller-supplied page and dialog factories and runs it until
 * close. The constructor brings up styling, the sync engine, the first page, menus, status bar,
 * signals and the update system in an order that matters, since later steps use pointers set by
 * earlier ones. Remaining pages wait in a queue that is drained by zero timers after the first
 * paint, or out of turn when the user opens one. The page list keeps one slot per page, and a null
 * slot means waiting or failed. Menu and sidebar actions end in a page switch, a modal dialog or a
 * status text.
 */
#include "shell/main_window.h"

#include "shell/update/update_manager.h"

#include "core/store/data_manager.h"
#include "core/cloud/firebase_sync_engine.h"
#include "shell/absent_page_dialogs.h"
#include "shell/error_box.h"
#include "shell/settings/automatic_sync.h"
#include "core/config/secure_config.h"
#include "shell/main_menus.h"
#include "shell/main_status_bar.h"
#include "shell/optimized_style_manager.h"
#include "shell/sidebar.h"
#include "shell/theme_scopes.h"
#include "shell/theme_switcher.h"
#include "kit/common/first_paint.h"
#include "kit/common/page_contract.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMainWindow, "src.ui.main_window.MainWindow")

namespace kestrova {
namespace {

// Two seconds, passed on by setup_connections when it schedules the trading reset on the status
// bar.
constexpr int kTradingResetDelayMs = 2000;

// Raises just the first character, so "attendance" becomes "Attendance"; the rest of the id is
// left as it is.
QString capitalized(const QString& id)
{
    return id.isEmpty() ? id : id.left(1).toUpper() + id.mid(1);
}

QString reason_of(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Adds up the bytes of the files at every depth. Hidden files count, symbolic links do not, so
// data that is merely linked from the folder is not added. A folder that is missing or empty gives
// 0.
qint64 folder_size(const QString& folder)
{
    qint64 size = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

// The copies "Create Backup" made of the data folder: the folders of
// `backups` beside it that carry their backup_info.json, newest first.
QList<update::BackupInfo> data_folder_backups(const QString& data_dir)
{
    // cleanPath drops a trailing slash first. Without that, path() of "/home/u/data/" would be the
    // data folder itself; with it the parent "/home/u" is found and the result is
    // "/home/u/backups".
    const QDir backups(QDir(QFileInfo(QDir::cleanPath(data_dir)).path()).filePath(u"backups"_s));
    QList<update::BackupInfo> found;
    // The order comes from the folder names, descending, and not from created_at. Newest first
    // therefore holds as long as the names sort by time.
    for (const QFileInfo& folder : backups.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        QFile file(QDir(folder.filePath()).filePath(u"backup_info.json"_s));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
        // Broken JSON, or JSON that is not an object, parses to an empty object, so such a folder
        // is skipped just like one whose info file cannot be opened.
        if (info.isEmpty())
            continue;
        update::BackupInfo backup;
        backup.backup_id = folder.fileName();
        backup.backup_path = folder.filePath();
        // A missing key gives an empty string here and in the next line; the backup is still
        // listed.
        backup.version = info.value(u"version"_s).toString();
        backup.created_at = info.value(u"created_at"_s).toString();
        backup.backup_size = folder_size(folder.filePath());
        found.append(backup);
    }
    return found;
}

} // namespace

// Delegates with empty factories: no pages are created, sync stays off, and the settings and
// search actions answer with their error messages.
MainWindow::MainWindow(DataManager* data_manager, const AppConfig& config, ProgressCallback progress_callback,
                       QWidget* parent)
    : MainWindow(data_manager, config, ShellFactories{}, std::move(progress_callback), parent)
{
}

// Runs the whole start-up on the calling thread. A required first page that fails throws out of
// here, so the caller gets no window. The config is copied, and later changes are made to the
// window's own copy.
MainWindow::MainWindow(DataManager* data_manager, const AppConfig& config, ShellFactories factories,
                       ProgressCallback progress_callback, QWidget* parent)
    : QMainWindow(parent)
    , data_manager_(data_manager)
    , config_(config)
    , factories_(std::move(factories))
    , progress_callback_(std::move(progress_callback))
{
    report(47, u"Initializing style manager"_s, u"Setting up application styling and visual themes"_s);
    style_manager_ = std::make_unique<OptimizedStyleManager>(qApp);
    // The window's parts and each page carry the sheet, so that a switch
    // restyles what is on screen and each other page when it is next shown.
    theme_scopes_ = new ThemeScopes(this);
    theme_scopes_->add_frame(this);
    style_manager_->set_scopes(theme_scopes_);
    // The sheet in place before any widget exists polishes each widget once,
    // when first shown, instead of repolishing the built window at step 86.
    style_manager_->apply_theme(config_.theme, {}, true);

    report(49, u"Setting up theme manager"_s, u"Configuring theme system and visual preferences"_s);
    // The page list is fetched through a callback at the time of use, so pages built later are
    // included. The list can hold null slots, which the receiver has to allow for.
    theme_switcher_ = new ThemeSwitcher(
        style_manager_.get(), config_, [this] { return module_widgets_; },
        [this](const QString& text) { set_status(text); }, this, theme_scopes_);

    report(51, u"Connecting to Firebase"_s, u"Establishing cloud synchronization and data sync"_s);
    // Has to come before the pages: they may write default files while being built, and the hold
    // on those defaults must already be in place by then.
    setup_sync_engine();

    report(53, u"Core components ready"_s, u"Basic window systems and services initialized"_s);
    // Handles pending events so the loading screen stays alive. Handlers can therefore run while
    // the window is half built, with members such as status_bar_ still null.
    QCoreApplication::processEvents();

    report(55, u"Building user interface"_s, u"Creating application modules and widgets"_s);
    setup_window_frame();
    QCoreApplication::processEvents();
    // Needs the stack made by setup_window_frame. It also runs before setup_connections, so files
    // written by the first page raise no status message.
    setup_content_pages();
    report(78, u"Modules created"_s, u"All application modules and widgets loaded successfully"_s);
    log_loaded_pages();

    report(80, u"Creating menu system"_s, u"Setting up application menus and navigation"_s);
    setup_menus();

    report(82, u"Setting up status bar"_s, u"Configuring status indicators and information display"_s);
    theme_scopes_->add_root(statusBar());
    status_bar_ = new MainStatusBar(statusBar());
    status_bar_->follow_store(data_manager_);

    report(84, u"Connecting UI signals"_s, u"Linking interface components and event handlers"_s);
    setup_connections();
    QCoreApplication::processEvents();

    report(86, u"Applying theme and styles"_s, u"Finalizing visual appearance and styling"_s);
    theme_switcher_->apply_now(config_.theme);

    report(87, u"Restoring window state"_s, u"Loading saved window preferences and layout"_s);
    // Comes after the frame is built, because the saved geometry has to override the default size
    // set there.
    restore_window_state();

    report(88, u"Configuring auto-save"_s, u"Setting up automatic data persistence"_s);
    setup_auto_save();
    QCoreApplication::processEvents();

    report(89, u"Initializing update system"_s, u"Preparing application update mechanisms"_s);
    // Needs the status bar in place, as the handlers connected there report through it.
    setup_update_system();

    report(89, u"Main window ready"_s, u"Application interface and systems complete"_s);
    emit initialization_complete();
}

// Defined here rather than in the header because the unique_ptr to OptimizedStyleManager needs the
// complete type to delete it, and the header only declares that class.
MainWindow::~MainWindow() = default;

// Sends one progress step out twice: the signal carries the message alone, the optional callback
// also gets the percentage, with the detail passed for both of its last two arguments.
void MainWindow::report(int percent, const QString& message, const QString& detail)
{
    emit initialization_progress(message);
    if (progress_callback_)
        progress_callback_(percent, message, detail, detail);
}

// Sync is optional. Without a factory, with a null engine or after an exception the window still
// starts, and sync_engine_ is left null for the dialogs that are handed it later.
void MainWindow::setup_sync_engine()
{
    try {
        sync_engine_ = factories_.sync_engine ? factories_.sync_engine(data_manager_) : nullptr;
        if (!sync_engine_) {
            qCWarning(lcMainWindow).noquote() << u"Firebase sync dependencies not available, sync disabled"_s;
            return;
        }
        data_manager_->set_sync_engine(sync_engine_);
        hold_defaults_for_first_sync();
        // "Enable automatic sync" saved on: the folder's one engine syncs by itself again.
        if (get_secure_config().is_auto_sync())
            start_automatic_sync(*sync_engine_, get_secure_config().sync_interval_seconds());
        // An installation that never synced takes the account's files, on the
        // engine's worker once the window is up.
        QTimer::singleShot(0, this, [engine = std::weak_ptr<FirebaseSyncEngine>(sync_engine_), store = QPointer(data_manager_)] {
            // The timer can fire in one of the constructor's own processEvents calls, so the
            // callback holds only guarded pointers and does not touch the window. If the engine is
            // gone or declines a first sync, no sync signal may follow to lift the hold, so the
            // defaults are released here.
            const auto alive = engine.lock();
            if ((!alive || !alive->start_first_sync()) && store)
                store->release_defaults();
        });
    } catch (const std::exception& e) {
        sync_engine_.reset();
        qCCritical(lcMainWindow).noquote() << u"Error initializing Firebase sync: "_s + reason_of(e);
    }
}

void MainWindow::hold_defaults_for_first_sync()
{
    // The account's own categories, plan and goal come with the first sync:
    // defaults written before it would be merged into the account as new rows.
    if (sync_engine_->sync_metadata().size() > 0)
        return;
    data_manager_->hold_defaults();
    // The hold ends on success and on failure alike; otherwise an offline first start would stay
    // without defaults. Each connection fires once, but they are independent: an error followed by
    // a later success releases twice, so release_defaults must bear a repeated call.
    auto release = [store = QPointer(data_manager_)] {
        if (store)
            store->release_defaults();
    };
    // With the data manager as context object, a signal emitted from another thread is queued to
    // the data manager's thread, and the connection goes away with the store.
    connect(sync_engine_.get(), &FirebaseSyncEngine::sync_completed, data_manager_, release, Qt::SingleShotConnection);
    connect(sync_engine_.get(), &FirebaseSyncEngine::sync_error, data_manager_, release, Qt::SingleShotConnection);
}

void MainWindow::setup_window_frame()
{
    setWindowTitle(config_.app_name + u" v"_s + config_.app_version);
    setMinimumSize(800, 600);
    // Qt clamps this to the minimum above: a configured width of 700 gives a window 800 wide.
    resize(config_.window_width, config_.window_height);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName(u"mainSplitter"_s);
    sidebar_ = new Sidebar(config_, splitter_);
    theme_scopes_->add_root(sidebar_);
    stack_ = new QStackedWidget(splitter_);
    stack_->setObjectName(u"pageStack"_s);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(stack_);
    // The stack takes what the sidebar leaves: a window width of 1200 with a sidebar of 250 gives
    // 250 and 950.
    splitter_->setSizes({config_.sidebar_width, config_.window_width - config_.sidebar_width});
    splitter_->setCollapsible(0, true);
    // Dragging the handle may hide the sidebar, but not the pages.
    splitter_->setCollapsible(1, false);
    layout->addWidget(splitter_);
    setCentralWidget(central);
}

// Walks the entries in page order and gives each one a slot, whether or not it is built yet. If
// the first page is optional and fails, its slot stays null and it does not join the queue, which
// is how a failed page is told apart from a waiting one.
void MainWindow::setup_content_pages()
{
    bool first = true;
    for (const PageEntry& entry : factories_.pages) {
        report(entry.percent, u"Creating "_s + entry.name, entry.detail);
        if (!first) {
            // Built after the first paint (or when opened), so the window appears sooner.
            waiting_pages_.append(entry);
            // The empty slot reserves the page's place, so the list stays in page order whichever
            // page is built first.
            module_widgets_.append({entry.id, nullptr});
            continue;
        }
        first = false;
        QWidget* page = create_page(entry);
        if (page)
            stack_->addWidget(page);
        module_widgets_.append({entry.id, page});
        // Lets the loading screen repaint between pages.
        QCoreApplication::processEvents();
    }
    if (!waiting_pages_.isEmpty())
        after_first_paint(this, this, [this] { QTimer::singleShot(0, this, &MainWindow::build_next_waiting_page); });
}

// Turns a missing factory and a null result into exceptions, so that these and a throwing factory
// share one handler. A required page is rethrown with its name in front, for example "Failed to
// create Trading: no page factory"; an optional one is logged and returned as null.
QWidget* MainWindow::create_page(const PageEntry& entry)
{
    try {
        if (!entry.factory)
            throw std::runtime_error("no page factory");
        QWidget* page = entry.factory(data_manager_, config_, stack_);
        if (!page)
            throw std::runtime_error("the page factory built nothing");
        // Registered before the page goes into the stack, so it is under theme control by the time
        // it can be shown.
        theme_scopes_->add_root(page);
        return page;
    } catch (const std::exception& e) {
        if (entry.required) {
            qCCritical(lcMainWindow).noquote() << u"Critical error in setup_content_pages: "_s + reason_of(e);
            throw std::runtime_error("Failed to create " + entry.name.toStdString() + ": " + e.what());
        }
        qCCritical(lcMainWindow).noquote() << u"Failed to create "_s + entry.name + u": "_s + reason_of(e);
        return nullptr;
    }
}

bool MainWindow::page_waiting(const QString& page_id) const
{
    return std::any_of(waiting_pages_.cbegin(), waiting_pages_.cend(),
                       [&](const PageEntry& entry) { return entry.id == page_id; });
}

// Takes one page out of the queue, builds it and fits it into the running window. An id that is
// not waiting is ignored, so calling this for a built or failed page does nothing.
void MainWindow::build_waiting_page(const QString& page_id)
{
    const auto waiting = std::find_if(waiting_pages_.cbegin(), waiting_pages_.cend(),
                                      [&](const PageEntry& entry) { return entry.id == page_id; });
    if (waiting == waiting_pages_.cend())
        return;
    const PageEntry entry = *waiting;
    // Leaves the queue before it is built: an event pass during the build cannot start the same
    // page again, and a failed page is not tried a second time.
    waiting_pages_.erase(waiting);
    // While this is set, the data_changed handler stays quiet. It must be cleared on the failure
    // path too, or data messages would stay off for good.
    building_page_ = true;
    QWidget* page = nullptr;
    try {
        page = create_page(entry);
    } catch (...) {
        building_page_ = false;
        throw; // a required page's failure
    }
    building_page_ = false;
    // Into the stack in page order, after the present pages that come before it.
    int index = 0;
    // Only filled slots before this one count, as empty ones have no widget in the stack. With
    // dashboard built, attendance waiting and trading being built, trading goes in at 1; when
    // attendance follows it also gets 1 and pushes trading to 2.
    for (auto& [id, slot] : module_widgets_) {
        if (id == page_id) {
            slot = page;
            break;
        }
        if (slot)
            ++index;
    }
    log_page(page_id, page);
    if (!page) {
        // The trading reset was scheduled while this page was still waiting. Now that the page has
        // failed, the timer of this name is removed; if there is none, deleting null does nothing.
        if (page_id == u"trading"_s)
            delete status_bar_->findChild<QTimer*>(u"tradingResetTimer"_s);
        return;
    }
    // Inserting in front of the visible page does not change what the user sees, since the stack
    // keeps its current widget.
    stack_->insertWidget(index, page);
    // The theme the pages built at construction were handed.
    if (auto* themed = dynamic_cast<ThemeAware*>(page)) {
        try {
            themed->update_theme(config_.theme);
        } catch (const std::exception& e) {
            qCWarning(lcMainWindow).noquote()
                << u"Failed to apply theme to "_s + page_id + u" module: "_s + reason_of(e);
        }
    }
    // The start-up dialogs may have been requested while this page was waiting; the request is
    // made good now.
    if (page_id == u"trading"_s && post_loading_dialogs_asked_)
        trigger_post_loading_dialogs();
}

// Ends even if optional pages fail, because each pass takes its entry off the queue before
// building it.
void MainWindow::build_remaining_pages()
{
    while (!waiting_pages_.isEmpty())
        build_waiting_page(waiting_pages_.first().id);
}

// One link of a chain of zero timers. The queue may have been emptied since the timer was set, by
// opening pages or by build_remaining_pages. Failures are caught here because an exception must
// not pass through Qt's event loop, and a failure ends the chain.
void MainWindow::build_next_waiting_page()
{
    if (waiting_pages_.isEmpty())
        return;
    try {
        build_waiting_page(waiting_pages_.first().id);
    } catch (const std::exception& e) {
        fail_after_start(reason_of(e));
        return;
    }
    // One page per pass: the window paints and answers in between.
    if (!waiting_pages_.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::build_next_waiting_page);
}

// A required page that fails once the window is up ends the start as it would
// have during construction: the start-up error box, then exit code 1.
void MainWindow::fail_after_start(const QString& reason)
{
    qCCritical(lcMainWindow).noquote() << u"Error starting application: "_s + reason;
    QMessageBox box(QMessageBox::Critical, u"Application Error"_s,
                    u"Failed to start application:\n\n%1\n\nCheck app_debug.log for details."_s.arg(reason),
                    QMessageBox::Ok, this);
    // Plain text keeps markup characters in an error message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Only asks the event loop to stop and then returns, so callers must return straight after
    // this method.
    QCoreApplication::exit(1);
}

void MainWindow::log_page(const QString& page_id, const QWidget* page) const
{
    qCInfo(lcMainWindow).noquote() << u"Module '"_s + page_id + (page ? u"': ✅ LOADED"_s : u"': ❌ NOT LOADED"_s);
}

// Logs the pages already tried and then brings the home page to the front. Waiting pages are left
// out, since they would read as not loaded; build_waiting_page logs them when their turn comes.
void MainWindow::log_loaded_pages() const
{
    for (const auto& [id, page] : module_widgets_) {
        if (!page_waiting(id))
            log_page(id, page);
    }
    if (QWidget* home = module_widget(u"dashboard"_s))
        stack_->setCurrentWidget(home);
}

// Null has three meanings: the id is unknown, the page failed, or it is still waiting. Ask
// page_waiting to single out the last.
QWidget* MainWindow::module_widget(const QString& page_id) const
{
    for (const auto& [id, page] : module_widgets_) {
        if (id == page_id)
            return page;
    }
    return nullptr;
}

QLabel* MainWindow::status_label() const
{
    return status_bar_ ? status_bar_->status_label() : nullptr;
}

void MainWindow::set_status(const QString& text)
{
    // Text that arrives before the status bar exists is dropped, which lets earlier start-up steps
    // use this method freely.
    if (status_bar_)
        status_bar_->set_status(text);
}

// Must run after setup_window_frame, because one action is connected directly to the sidebar.
void MainWindow::setup_menus()
{
    theme_scopes_->add_root(menuBar());
    const MainMenuActions a = build_main_menus(menuBar());
    auto status = [this](QAction* action, const QString& text) {
        connect(action, &QAction::triggered, this, [this, text] { set_status(text); });
    };
    status(a.new_entry, u"New entry functionality coming soon..."_s);
    status(a.import_data, u"Import functionality coming soon..."_s);
    status(a.export_data, u"Export functionality coming soon..."_s);
    connect(a.create_backup, &QAction::triggered, this, &MainWindow::create_backup);
    // Goes through closeEvent like the window's close button, so the trading page can refuse this
    // too.
    connect(a.exit, &QAction::triggered, this, &QWidget::close);
    connect(a.theme_light, &QAction::triggered, this, [this] { change_theme(u"light"_s); });
    connect(a.theme_dark, &QAction::triggered, this, [this] { change_theme(u"dark"_s); });
    connect(a.theme_colorwave, &QAction::triggered, this, [this] { change_theme(u"colorwave"_s); });
    connect(a.toggle_sidebar, &QAction::triggered, sidebar_, &Sidebar::toggle_sidebar);
    connect(a.global_search, &QAction::triggered, this, &MainWindow::open_global_search);
    connect(a.settings, &QAction::triggered, this, &MainWindow::open_settings_dialog);
    connect(a.check_updates, &QAction::triggered, this, &MainWindow::check_for_updates);
    connect(a.update_settings, &QAction::triggered, this, &MainWindow::open_update_settings);
    connect(a.update_history, &QAction::triggered, this, &MainWindow::show_update_history);
    connect(a.about, &QAction::triggered, this, &MainWindow::show_about);
}

void MainWindow::setup_connections()
{
    connect(sidebar_, &Sidebar::module_selected, this, &MainWindow::switch_module);
    connect(sidebar_, &Sidebar::sidebar_toggled, this, &MainWindow::on_sidebar_toggled);
    connect(sidebar_, &Sidebar::settings_requested, this, &MainWindow::open_settings_from_sidebar);
    connect(data_manager_, &DataManager::data_changed, this, [this](const QString& module, const QString& op) {
        // Files a page writes while it is built (its defaults) came before this connection
        // when every page was built at construction; they are no news to the user.
        if (building_page_)
            return;
        set_status(u"Data "_s + op + u" in "_s + module);
    });
    connect(data_manager_, &DataManager::error_occurred, this, [this](const QString& message) {
        // The page that was saving shows this failure itself, with what it was saving.
        if (DataManager::errors_shown_here()) {
            qCWarning(lcMainWindow).noquote() << u"Store error shown by its page: "_s + message;
            return;
        }
        show_error(message);
    });
    // A waiting page counts as well, since it is expected soon. A page that is absent or has
    // already failed gets no reset.
    if (module_widget(u"trading"_s) || page_waiting(u"trading"_s))
        status_bar_->schedule_trading_reset(kTradingResetDelayMs);
}

// Either value may be missing, as on a first start, and then the layout from setup_window_frame
// stands.
void MainWindow::restore_window_state()
{
    if (!config_.remember_window_state)
        return;
    if (const auto geometry = settings_manager_.load_window_geometry())
        restoreGeometry(*geometry);
    if (const auto state = settings_manager_.load_window_state())
        restoreState(*state);
}

void MainWindow::setup_auto_save()
{
    auto_save_timer_ = new QTimer(this);
    auto_save_timer_->setObjectName(u"autoSaveTimer"_s);
    // Every change is already on disk; the tick only reassures the user.
    connect(auto_save_timer_, &QTimer::timeout, this, [this] { set_status(u"Auto-saved"_s); });
    // The setting is in seconds and the timer takes milliseconds: 30 becomes 30000.
    auto_save_timer_->start(config_.auto_save_interval * 1000);
}

// Leaves update_manager_ null on failure. The window still works, and the update menu actions
// check the pointer and show a notice instead.
void MainWindow::setup_update_system()
{
    try {
        update_manager_ = update::installed_update_manager();
    } catch (const std::exception& e) {
        qCCritical(lcMainWindow).noquote() << u"Failed to initialize update system: "_s + QString::fromUtf8(e.what());
        update_manager_ = nullptr;
        return;
    }
    if (!update_manager_) {
        qCWarning(lcMainWindow).noquote() << u"Failed to initialize update system: update coordinator not available"_s;
        return;
    }
    update_manager_->set_dialog_parent(this);
    // An empty configured version is replaced by 1.0.0, so the manager has a version to compare
    // with.
    update_manager_->set_current_version(config_.app_version.isEmpty() ? u"1.0.0"_s : config_.app_version);
    connect(update_manager_, &update::UpdateManager::update_available, this,
            [this](const update::VersionInfo& info) { set_status(u"Update available: v"_s + info.version); });
    connect(update_manager_, &update::UpdateManager::update_check_completed, this, [this](bool ok, const QString& message) {
        if (ok)
            qCInfo(lcMainWindow).noquote() << message;
        else
            qCCritical(lcMainWindow).noquote() << message;
        set_status(message);
    });
    connect(update_manager_, &update::UpdateManager::update_failed, this, [this](const QString& stage, const QString& message) {
        set_status(u"Update failed: "_s + message);
        QMessageBox::warning(this, u"Update Failed"_s, u"Update failed during "_s + stage + u":\n\n"_s + message);
    });
    // The close sequence saves config_: it must keep the installed version.
    connect(update_manager_, &update::UpdateManager::update_installation_completed, this,
            [this](const QString& version) { config_.app_version = version; });
}

void MainWindow::check_for_updates()
{
    if (!update_manager_) {
        show_update_unavailable();
        return;
    }
    set_status(u"Checking for updates..."_s);
    update_manager_->check_for_updates(true);
}

void MainWindow::open_update_settings()
{
    if (!update_manager_) {
        show_update_unavailable();
        return;
    }
    // The text must equal the tab's title exactly; if it does not, the dialog opens on its usual
    // tab.
    open_settings_dialog_at(u"Updates"_s);
}

void MainWindow::show_update_history()
{
    if (!update_manager_) {
        show_update_unavailable();
        return;
    }
    // The installation's backups, then the data folder's that Create Backup made.
    QList<update::BackupInfo> backups = update_manager_->installer()->get_available_backups();
    backups += data_folder_backups(data_manager_->data_dir());
    if (backups.isEmpty()) {
        QMessageBox::information(this, u"Update History"_s, u"No backup history available."_s);
        return;
    }
    QString text = u"Available Backups:\n\n"_s;
    // Sizes are shown in units of 1048576 bytes with one decimal: 1572864 bytes reads "1.5 MB".
    for (const update::BackupInfo& b : backups)
        text += u"• Version "_s + b.version + u" - "_s + b.created_at + u"\n  Size: "_s
            + QString::asprintf("%.1f", double(b.backup_size) / 1048576.0) + u" MB\n\n"_s;
    QMessageBox::information(this, u"Update History"_s, text);
}

// Has three outcomes: an unknown id only gives a warning, a page that can be shown is brought up
// to date and shown, and a known page without a widget gets a dialog or a status text. A waiting
// page is built first, so opening it may take a moment.
void MainWindow::switch_module(const QString& page_id)
{
    const auto known = std::find_if(module_widgets_.cbegin(), module_widgets_.cend(),
                                    [&](const auto& entry) { return entry.first == page_id; });
    if (known == module_widgets_.cend()) {
        qCWarning(lcMainWindow).noquote() << u"Module "_s + page_id + u" not found"_s;
        set_status(u"Module "_s + page_id + u" not found"_s);
        return;
    }
    // This runs from a sidebar signal, so a required page's failure is handled here rather than
    // thrown on into the event loop.
    if (page_waiting(page_id)) {
        try {
            build_waiting_page(page_id);
        } catch (const std::exception& e) {
            fail_after_start(reason_of(e));
            return;
        }
    }
    // Can still be null after the build above, when an optional page failed; the branches below
    // then explain it to the user.
    if (QWidget* page = module_widget(page_id)) {
        // A page out of view at the last switch takes the theme before it shows.
        theme_switcher_->catch_up(page);
        theme_scopes_->bring_up_to_date(page);
        stack_->setCurrentWidget(page);
        sidebar_->show_current(page_id);
        emit module_changed(page_id);
        set_status(u"Switched to "_s + capitalized(page_id));
    } else if (page_id == u"attendance"_s) {
        show_attendance_disabled_dialog(this);
    } else if (page_id == u"investments"_s) {
        show_investment_error_dialog(this);
    } else {
        set_status(capitalized(page_id) + u" module coming soon..."_s);
    }
}

void MainWindow::change_theme(const QString& theme)
{
    theme_switcher_->change_theme(theme);
}

void MainWindow::show_error(const QString& message, const QString& title, const QString& details)
{
    show_error_box(this, message, [this](const QString& text) { set_status(text); }, title, details);
}

void MainWindow::on_sidebar_toggled(bool collapsed)
{
    const int sidebar_width = collapsed ? config_.sidebar_collapsed_width : config_.sidebar_width;
    // For a window 1200 wide and a collapsed width of 60 this sets 60 and 1140. It uses the
    // present window width, so it holds after resizing too.
    splitter_->setSizes({sidebar_width, width() - sidebar_width});
}

void MainWindow::create_backup()
{
    if (data_manager_->backup_data()) {
        set_status(u"Backup created successfully"_s);
        QMessageBox::information(this, u"Backup"_s, u"Backup created successfully!"_s);
    } else {
        QMessageBox::warning(this, u"Backup"_s, u"Failed to create backup!"_s);
    }
}

void MainWindow::open_settings_dialog()
{
    open_settings_dialog_at({});
}

// Creates a fresh dialog each time, runs it modally and deletes it. A missing factory, a null
// result and an exception all end in the same error box, with the cause going to the log only.
void MainWindow::open_settings_dialog_at(const QString& tab)
{
    QDialog* dialog = nullptr;
    try {
        if (!factories_.settings_dialog)
            throw std::runtime_error("settings dialog not available");
        dialog = factories_.settings_dialog(config_, data_manager_, sync_engine_, this);
        if (!dialog)
            throw std::runtime_error("settings dialog could not be created");
    } catch (const std::exception& e) {
        qCCritical(lcMainWindow).noquote() << u"Error opening settings dialog: "_s + reason_of(e);
        show_error(u"Failed to open settings dialog"_s);
        return;
    }
    // The window knows the dialog only as a QDialog, so the signal is looked up by name and may be
    // absent. The slot is found by name too: renaming on_settings_changed or taking it out of the
    // slots section would break this at run time, not at compile time.
    const int signal = dialog->metaObject()->indexOfSignal("settings_changed()");
    if (signal >= 0) {
        const int slot = metaObject()->indexOfSlot("on_settings_changed()");
        QObject::connect(dialog, dialog->metaObject()->method(signal), this, metaObject()->method(slot));
    }
    // Searches the tab widgets at every depth of the dialog and selects each tab whose title
    // matches.
    if (!tab.isEmpty())
        for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == tab)
                    tabs->setCurrentIndex(i);
    if (dialog->exec() == QDialog::Accepted)
        set_status(u"Settings saved successfully"_s);
    // The dialog has the window as parent and would otherwise live on, one more for each opening,
    // until the window is destroyed.
    delete dialog;
}

void MainWindow::open_settings_from_sidebar()
{
    try {
        if (!factories_.settings_dialog)
            throw std::runtime_error("settings dialog not available");
        // Opened over the sidebar without the window's settings handler, but
        // with its engine: one engine syncs a data folder.
        std::unique_ptr<QDialog> dialog(factories_.settings_dialog(config_, data_manager_, sync_engine_, sidebar_));
        if (!dialog)
            throw std::runtime_error("settings dialog could not be created");
        dialog->exec();
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Warning, u"Error"_s, u"Failed to open settings: "_s + reason_of(e),
                        QMessageBox::Ok, sidebar_);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void MainWindow::on_settings_changed()
{
    try {
        // Replaces the whole config with what is on disk, so the dialog must save before it emits
        // the signal. If loading throws, the assignment does not happen and the old config stays.
        // A new sidebar width shows at the next toggle.
        config_ = AppConfig::load_from_file();
        theme_switcher_->apply_now(config_.theme);
        set_status(u"Settings applied successfully"_s);
    } catch (const std::exception& e) {
        qCCritical(lcMainWindow).noquote() << u"Error applying settings changes: "_s + reason_of(e);
        show_error(u"Failed to apply settings changes"_s);
    }
}

void MainWindow::open_global_search()
{
    try {
        if (!factories_.global_search_dialog)
            throw std::runtime_error("global search dialog not available");
        std::unique_ptr<QDialog> dialog(factories_.global_search_dialog(data_manager_, this));
        if (!dialog)
            throw std::runtime_error("global search dialog could not be created");
        dialog->exec();
    } catch (const std::exception& e) {
        qCCritical(lcMainWindow).noquote() << u"Error opening global search dialog: "_s + reason_of(e);
        show_error(u"Failed to open global search dialog"_s);
    }
}

void MainWindow::show_about()
{
    QMessageBox box(this);
    box.setWindowTitle(u"About"_s);
    box.setTextFormat(Qt::PlainText);
    box.setText(config_.app_name + u" v"_s + config_.app_version
                + u"\n\nA comprehensive personal finance management application\nBuilt with Qt "_s
                + QString::fromLatin1(qVersion()));
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.exec();
}

void MainWindow::show_update_unavailable()
{
    QMessageBox::warning(this, u"Update System"_s, u"Update system is not available."_s);
}

// Remembers the request and passes it on if the trading page exists. The method is looked up by
// name because the page is known only as a QWidget; a page without it is left alone.
void MainWindow::trigger_post_loading_dialogs()
{
    // A trading page still waiting is asked once it is built.
    post_loading_dialogs_asked_ = true;
    QWidget* trading = module_widget(u"trading"_s);
    if (!trading)
        return;
    if (trading->metaObject()->indexOfMethod("trigger_startup_dialog_if_pending()") >= 0)
        QMetaObject::invokeMethod(trading, "trigger_startup_dialog_if_pending");
}

// Asks first, saves second, cleans up last. A refused close must return before anything else
// happens, because the window goes on being used and still needs its styling. A trading page that
// is waiting or failed has no say.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // A page with work the user must decide on (an order without the broker's answer) may keep the window open.
    if (QWidget* trading = module_widget(u"trading"_s);
        trading && trading->metaObject()->indexOfMethod("may_close()") >= 0) {
        // Starts as true, so if the call by name does not go through, the window can still be
        // closed.
        bool may_close = true;
        QMetaObject::invokeMethod(trading, "may_close", Q_RETURN_ARG(bool, may_close));
        if (!may_close) {
            event->ignore();
            return;
        }
    }
    if (config_.remember_window_state) {
        settings_manager_.save_window_geometry(saveGeometry());
        settings_manager_.save_window_state(saveState());
    }
    // Writes the window's own copy of the config, including a version number updated by an
    // installation during this run.
    config_.save_to_file();
    style_manager_->cleanup();
    event->accept();
}

} // namespace kestrova

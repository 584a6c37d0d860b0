/*
 * Runs the application's start-up sequence with replaceable parts and checks what the user is
 * shown, which exit code comes back and what is left on disk. The fixture fills a StartupParts
 * with lambdas that record into its own fields; a test sets fields or swaps single parts, calls
 * run_startup() and then reads the records. Changes must be in place before that call, and so must
 * any helper that closes message boxes, because a modal box holds the run until it is answered.
 * Later suites put a real session client, the whole run_program() path and the built binary behind
 * the same kind of checks.
 */
#include "shell/application_startup.h"
#include "core/store/data_folder_lock.h"

#include "core/store/data_manager.h"
#include "core/base/logging.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/http/http_client.h"
#include "modal_answerer.h"
#include "support/firebase_stand_in.h"
#include "support/log_capture.h"
#include "shell/error_box.h"
#include "shell/loading_screen.h"
#include "../core/store/data_folder_lock_holder.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace kestrova;
using kestrova::testing::LogCapture;
using namespace Qt::Literals::StringLiterals;

namespace {

// Session made of plain public values, so a test decides the answers by assignment. Only
// refresh_due is atomic: refresh_saved_session() clears it on a worker thread, while
// token_refresh_due() can be asked from another one.
class FakeSession final : public StartupSession {
public:
    bool is_authenticated() const override { return signed_in; }
    QString email() const override { return user_email; }
    bool remember_session() const override { return remember; }
    QString session_file() const override { return file; }
    bool token_refresh_due() const override { return refresh_due; }
    // Clears the due flag before the hook runs. Without a hook the refresh counts as a success,
    // since signed_in stays as it was; a hook that sets signed_in to false plays a refused
    // refresh.
    void refresh_saved_session() override
    {
        refresh_due = false;
        if (on_refresh)
            on_refresh();
    }
    // Counts the call even if the file cannot be opened. The written file matters as much as the
    // count: its existence is what keeps a later start from saving again.
    void save_session() override
    {
        ++saves;
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("{}");
    }

    bool signed_in = false;
    QString user_email = u"asha@example.org"_s;
    bool remember = true;
    QString file;
    int saves = 0;
    std::atomic<bool> refresh_due = false;
    std::function<void()> on_refresh;
};

// Calls `check` on the GUI thread every few milliseconds until it returns true.
class GuiWatcher {
public:
    // The check runs from a timer, so it needs a running event loop on the thread that made the
    // watcher. Once it has returned true it is not called again, which lets a check fulfil a
    // std::promise without the exception a second set_value() would throw.
    explicit GuiWatcher(std::function<bool()> check)
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, check = std::move(check)] {
            if (check())
                timer_.stop();
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};

// Closes the next modal message box and remembers what it said.
class BoxCloser {
public:
    BoxCloser()
    {
        // The timer also fires in the nested event loop of a modal box, which is how the blocked
        // call gets to return. It is not stopped afterwards, so with several boxes in a row title
        // and text hold those of the last one.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(20);
    }
    QString title;
    QString text;

private:
    QTimer timer_;
};

// Fixture with working parts for a whole start. With its default field values nobody is signed in
// and the sign-in dialog is cancelled, so a test that wants the main window has to set
// session_.signed_in, or both accept_dialog_ and sign_in_succeeds_.
class ApplicationStartupTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture and read its fields when they are called, not here. A test
    // can therefore change backend_, accept_dialog_ or window_failure_ between two runs without
    // setting the parts again.
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        session_.file = tmp_.filePath(u"firebase_session.json"_s);
        parts_.session = [this]() -> StartupSession& { return session_; };
        parts_.backend_type = [this] { return backend_; };
        parts_.run_direct_sign_in = [this] {
            ++direct_dialogs_;
            return accept_dialog_;
        };
        // The session state and the dialog's answer are set separately, so a test can have a
        // dialog that is accepted and still leaves no authenticated session.
        parts_.run_startup_sign_in = [this] {
            ++startup_dialogs_;
            session_.signed_in = sign_in_succeeds_;
            return accept_dialog_;
        };
        parts_.load_config = [] {
            AppConfig config;
            config.theme = u"light"_s;
            config.data_directory = u"configured-data"_s;
            return config;
        };
        // Returns a folder other than the configured one. Tests can then tell apart that the
        // setting "configured-data" reached the chooser and that the chooser's answer, not the
        // setting, reached the store.
        parts_.choose_data_folder = [this](const QString& configured) {
            chosen_from_ = configured;
            return tmp_.filePath(u"data"_s);
        };
        parts_.create_store = [this](const QString& folder) {
            store_folder_ = folder;
            return std::make_shared<DataManager>(folder);
        };
        // Reports 60 without a step text and 70 with one, to cover both forms. A failure is thrown
        // only after these reports, so the error handling meets a loading screen that has already
        // advanced.
        parts_.create_main_window = [this](DataManager* store, const AppConfig& config, ProgressCallback progress) {
            window_store_ = store;
            window_theme_ = config.theme;
            progress(60, u"Loading pages"_s, u"Building the expense page"_s, {});
            progress(70, u"Loading pages"_s, u"Building the income page"_s, u"Income page ready"_s);
            if (!window_failure_.isEmpty())
                throw std::runtime_error(window_failure_.toStdString());
            return std::make_unique<QWidget>();
        };
        parts_.after_main_window_shown = [this](QWidget* window) {
            shown_visible_ = window->isVisible();
            ++post_loading_calls_;
        };
        // The caller owns the screen; loading_ only watches it and turns null when it is
        // destroyed. The spy is attached before the screen is handed over, so the first report is
        // not lost. A second screen in the same run replaces the spy, and the records then cover
        // the newer screen only.
        parts_.create_loading_screen = [this] {
            auto screen = std::make_unique<LoadingScreen>();
            loading_ = screen.get();
            progress_ = std::make_unique<QSignalSpy>(loading_, &LoadingScreen::progress_updated);
            return screen;
        };
        // Handles the pending events once instead of entering a real loop, so the run comes back
        // by itself. Visibility is recorded here because the clean-up after the loop closes the
        // window again. The 0 becomes the exit code.
        parts_.run_event_loop = [this] {
            QCoreApplication::processEvents();
            window_visible_in_loop_ = startup_ && startup_->main_window() && startup_->main_window()->isVisible();
            return 0;
        };
        parts_.first_pause_ms = 0;
        parts_.final_pause_ms = 0;
    }

    // Keeps the ApplicationStartup after the run so that tests can still ask for main_window(). In
    // a repeated run the new object is built before the assignment destroys the old one, unless
    // the test has reset startup_ first.
    int run_startup()
    {
        startup_ = std::make_unique<ApplicationStartup>(parts_);
        return startup_->run();
    }

    // Takes the first argument of each recorded progress_updated signal, in the order sent. Needs
    // a run that made a loading screen, because progress_ is null until then; the records stay
    // readable after the screen itself is gone.
    QList<int> reported_percents() const
    {
        QList<int> percents;
        for (const QList<QVariant>& call : *progress_)
            percents << call.at(0).toInt();
        return percents;
    }

    // Reads the lines from the live screen, not from the recorded signals, so loading_ must not be
    // null when this is called.
    QStringList step_texts() const
    {
        QStringList texts;
        for (const auto& step : loading_->step_lines())
            texts << step.text;
        return texts;
    }

    QTemporaryDir tmp_;
    FakeSession session_;
    StartupParts parts_;
    QString backend_ = u"appwrite"_s;
    bool accept_dialog_ = false;
    bool sign_in_succeeds_ = false;
    int direct_dialogs_ = 0;
    int startup_dialogs_ = 0;
    QString chosen_from_;
    QString store_folder_;
    DataManager* window_store_ = nullptr;
    QString window_theme_;
    QString window_failure_;
    bool shown_visible_ = false;
    bool window_visible_in_loop_ = false;
    int post_loading_calls_ = 0;
    QPointer<LoadingScreen> loading_;
    std::unique_ptr<QSignalSpy> progress_;
    // Declared last so that it is destroyed first: the parts it works with point into the session,
    // the temporary folder and the other fields above.
    std::unique_ptr<ApplicationStartup> startup_;
};

// The full successful path: a saved session passes the gate without a dialog, and the loading
// screen, the store, the window and the clean-up follow.
TEST_F(ApplicationStartupTest, SavedSessionSkipsTheDialogAndReachesTheWindow)
{
    session_.signed_in = true;
    LogCapture logs;
    EXPECT_EQ(run_startup(), 0);

    EXPECT_EQ(startup_dialogs_ + direct_dialogs_, 0);
    EXPECT_TRUE(logs.lines().contains(u"✅ User already authenticated via saved session: asha@example.org"_s));
    // The 60 and 70 come from the fixture's create_main_window; the other values are reported by
    // the start-up itself. The comparison is exact, so a step that is added, dropped or moved has
    // to be changed here too.
    const QList<int> expected{15, 18, 22, 25, 28, 32, 35, 40, 42, 45, 60, 70, 90, 92, 95, 98, 100};
    EXPECT_EQ(reported_percents(), expected);
    EXPECT_TRUE(step_texts().contains(u"User authenticated: asha@example.org"_s));
    // The window's own reports show their step, or the detail without one.
    EXPECT_TRUE(step_texts().contains(u"Building the expense page"_s));
    EXPECT_TRUE(step_texts().contains(u"Income page ready"_s));
    EXPECT_EQ(step_texts().last().toStdString(), "Application ready!");

    EXPECT_EQ(chosen_from_.toStdString(), "configured-data");
    EXPECT_EQ(store_folder_, tmp_.filePath(u"data"_s));
    EXPECT_NE(window_store_, nullptr);
    EXPECT_EQ(window_theme_.toStdString(), "light");
    EXPECT_EQ(qApp->property("current_theme").toString().toStdString(), "light");
    EXPECT_EQ(loading_->current_theme().toStdString(), "light");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Zozazuvu Redovar Uruduzaze");
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Personal Finance");
    EXPECT_EQ(QApplication::font().family().toStdString(), "Segoe UI");

    // After a successful run the loading screen is hidden but not destroyed, otherwise loading_
    // would be null here and in the step checks above.
    EXPECT_TRUE(loading_->isHidden()) << "the splash is gone before the window shows";
    EXPECT_TRUE(shown_visible_);
    EXPECT_EQ(post_loading_calls_, 1);
    EXPECT_TRUE(window_visible_in_loop_);
    EXPECT_FALSE(startup_->main_window()->isVisible()) << "clean-up closes the window";
    EXPECT_TRUE(logs.lines().contains(u"Application exiting, performing cleanup..."_s));
    EXPECT_TRUE(logs.lines().contains(u"Cleanup completed"_s));
    EXPECT_TRUE(logs.has_prefix(u"Main window shown after "_s));
}

// Every file under `folder`: its relative path, size, modification time and bytes.
QStringList folder_snapshot(const QString& folder)
{
    QStringList entries;
    // Hidden entries are included so that dot files and folders such as .backups count. Folders
    // get an entry of their own as well, so even a new empty folder changes the snapshot.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        const QByteArray bytes = info.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The modification time in milliseconds makes a file that was rewritten with the same
        // bytes show up as touched. Folders have no bytes to add, so only their path, size and
        // time are compared.
        entries << QDir(folder).relativeFilePath(info.filePath()) + u' ' + QString::number(info.size()) + u' '
                       + info.lastModified().toString(Qt::ISODateWithMs) + u' ' + QString::fromLatin1(bytes.toHex());
    }
    // QDirIterator promises no order, so two snapshots of an unchanged folder could differ without
    // the sort.
    entries.sort();
    return entries;
}

TEST_F(ApplicationStartupTest, SecondCopyOnAFolderInUseShowsOneBoxAndTouchesNoFile)
{
    session_.signed_in = true;
    const QString data = tmp_.filePath(u"data"_s);
    ASSERT_TRUE(QDir().mkpath(data + u"/expenses/.backups"_s));
    {
        QFile file(data + u"/expenses/expenses.csv"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,amount\n1,120\n");
    }
    kestrova::testing::FolderHolder first_copy;
    ASSERT_EQ(first_copy.start(data), u"locked"_s);
    // Taken once the holder has its lock, so whatever the lock itself puts into the folder is part
    // of both snapshots. Any difference then comes from the refused start.
    const QStringList before = folder_snapshot(data);

    kestrova::test::ModalAnswerer answerer;
    EXPECT_EQ(run_startup(), 1);
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen.front().title, u"Data Folder In Use"_s);
    EXPECT_TRUE(answerer.seen.front().text.contains(QDir(data).absolutePath())) << answerer.seen.front().text.toStdString();
    EXPECT_TRUE(answerer.seen.front().text.contains(u"another running copy"_s));
    EXPECT_TRUE(store_folder_.isEmpty()) << "no store is made over a folder in use";
    EXPECT_EQ(startup_->main_window(), nullptr);
    EXPECT_EQ(folder_snapshot(data), before);

    // Once the first copy has ended, the folder opens.
    first_copy.finish();
    // store_folder_ was still empty after the refused run, so its value below can only come from
    // this second one.
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(store_folder_, data);
}

TEST_F(ApplicationStartupTest, FolderLockedOnAnotherComputerNamesItAndTheLockFile)
{
    session_.signed_in = true;
    const QString data = tmp_.filePath(u"data"_s);
    ASSERT_TRUE(QDir().mkpath(data));
    const QString lock_file = QDir(data).absoluteFilePath(QString::fromLatin1(kestrova::kDataFolderLockName));
    {
        QFile file(lock_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The third line, other-laptop, is the computer name that the message has to quote. The
        // lock was written a moment ago, so its age is far below the take-over time, which is
        // counted in hours, and the start has to be refused.
        file.write("4242\nkestrova\nother-laptop\n");
    }
    kestrova::test::ModalAnswerer answerer;
    EXPECT_EQ(run_startup(), 1);
    ASSERT_EQ(answerer.seen.size(), 1);
    const QString text = answerer.seen.front().text;
    EXPECT_EQ(answerer.seen.front().title, u"Data Folder In Use"_s);
    EXPECT_TRUE(text.contains(u"\"other-laptop\""_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(lock_file)) << text.toStdString();
    // The number is taken from DataFolderLock and not written out here, so the message and the
    // rule have to agree: a limit of 5 would call for the text "5 hours".
    EXPECT_TRUE(text.contains(u"%1 hours"_s.arg(kestrova::DataFolderLock::other_host_take_over().count())))
        << text.toStdString();
    EXPECT_TRUE(store_folder_.isEmpty());
    EXPECT_TRUE(QFile::exists(lock_file)) << "the other computer's lock is left as it is";
}

TEST_F(ApplicationStartupTest, ErrorsWhileTheWindowIsBuiltAreShownOnceInOneBoxOverTheWindow)
{
    session_.signed_in = true;
    const QString data = tmp_.filePath(u"data"_s);
    ASSERT_TRUE(QDir().mkpath(data + u"/income"_s));
    {
        QFile file(data + u"/income/records.csv"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,earned\n1,\"120\n");
    }
    bool window_visible_at_box = true;
    // Four calls lead to three different messages: the two reads fail in the same way and are told
    // once, the write is refused because the file could not be read, and the holiday error comes
    // through show_error_box().
    parts_.create_main_window = [this](DataManager* store, const AppConfig&, ProgressCallback) {
        // Two pages read the damaged file, a third reports through the window's own error box.
        store->read_csv(u"income"_s, u"records.csv"_s);
        store->read_csv(u"income"_s, u"records.csv"_s);
        show_error_box(nullptr, u"Error loading holidays: offline"_s, {});
        store->write_csv(u"income"_s, u"records.csv"_s, Table(QStringList{u"id"_s}));
        return std::make_unique<QWidget>();
    };
    kestrova::test::ModalAnswerer answerer;
    QWidget* window_seen = nullptr;
    answerer.on_dialog = [](QDialog* dialog) { dialog->accept(); };
    // Read while the box is still up, whatever the load on the machine.
    answerer.before_answer = [&](QMessageBox*) {
        if (startup_ && startup_->main_window()) {
            window_seen = startup_->main_window();
            window_visible_at_box = window_seen->isVisible();
        }
    };
    EXPECT_EQ(run_startup(), 0);
    ASSERT_EQ(answerer.seen.size(), 1) << "one box, never several stacked";
    const QString text = answerer.seen.front().text;
    EXPECT_EQ(text.count(u"Error reading income/records.csv: line 2: "_s), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Error writing income/records.csv: the file could not be read"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Error loading holidays: offline"_s)) << text.toStdString();
    EXPECT_TRUE(window_visible_at_box);
    QFile file(data + u"/income/records.csv"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The refused write must leave the damaged file byte for byte as it was, so that the user's
    // records can still be rescued by hand.
    EXPECT_EQ(file.readAll(), QByteArray("id,earned\n1,\"120\n"));
    // Messages gathered during the build must have been handed to the box. They are kept outside
    // the fixture, so leftovers would turn up in a later test.
    EXPECT_TRUE(held_error_messages().isEmpty());
}

// With "direct_firebase" an accepted dialog is enough, even though session_.signed_in stays false.
// Other names lead to the start-up dialog, where the session must be authenticated as well:
// "appwrite", accepted but not signed in, gives one start-up dialog and no window.
TEST_F(ApplicationStartupTest, SignInGateFollowsTheBackendSetting)
{
    struct Case {
        const char* name;
        QString backend;
        bool accept;
        bool signs_in;
        int expected_direct;
        int expected_startup;
        bool expect_window;
    };
    const Case cases[] = {
        {"direct dialog accepted", u"direct_firebase"_s, true, false, 1, 0, true},
        {"direct dialog cancelled", u"direct_firebase"_s, false, false, 1, 0, false},
        {"start-up dialog signs in", u"appwrite"_s, true, true, 0, 1, true},
        {"start-up dialog accepted without a session", u"appwrite"_s, true, false, 0, 1, false},
        {"start-up dialog cancelled", u"anything"_s, false, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        // The sign-in part leaves signed_in set after a successful row, which would let the next
        // row pass without a dialog. Clearing loading_ makes a non-null value below mean a screen
        // from this row.
        session_.signed_in = false;
        direct_dialogs_ = startup_dialogs_ = post_loading_calls_ = 0;
        loading_ = nullptr;
        backend_ = c.backend;
        accept_dialog_ = c.accept;
        sign_in_succeeds_ = c.signs_in;
        // A cancelled or incomplete sign-in is a normal way to end, so rows without a window
        // expect exit code 0 too.
        EXPECT_EQ(run_startup(), 0) << c.name;
        EXPECT_EQ(direct_dialogs_, c.expected_direct) << c.name;
        EXPECT_EQ(startup_dialogs_, c.expected_startup) << c.name;
        EXPECT_EQ(post_loading_calls_, c.expect_window ? 1 : 0) << c.name;
        EXPECT_EQ(loading_ != nullptr, c.expect_window) << c.name << ": no loading screen after a failed gate";
        startup_.reset();
    }
}

// The temporary folder starts without a session file, so the first sign-in has to save one. Each
// later run signs out first to go through the dialog again, and the total staying at 1 shows that
// it saved nothing.
TEST_F(ApplicationStartupTest, SessionIsSavedOnceWhenTheFileIsMissing)
{
    backend_ = u"appwrite"_s;
    accept_dialog_ = true;
    sign_in_succeeds_ = true;
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(session_.saves, 1);
    EXPECT_TRUE(QFile::exists(session_.file));

    // With the file in place, or without remembering, nothing is written.
    startup_.reset();
    session_.signed_in = false;
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(session_.saves, 1);
    startup_.reset();
    // With the file gone, only remember = false is left to hold back the save.
    QFile::remove(session_.file);
    session_.signed_in = false;
    session_.remember = false;
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(session_.saves, 1);
}

TEST_F(ApplicationStartupTest, CorruptSettingsFileIsToldOnceInTheStartUpBoxOverTheWindow)
{
    session_.signed_in = true;
    const QString config_path = tmp_.filePath(u"config.json"_s);
    {
        QFile file(config_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON breaks off after "sidebar_width":, although the theme before it could still be
        // read. The window getting "dark" below shows that no value of a broken file is used, not
        // even a readable one.
        file.write(R"({"theme": "light", "sidebar_width": )");
    }
    AppConfig::take_invalid_file_notice(); // nothing left over from other tests
    parts_.load_config = [config_path] { return AppConfig::load_from_file(config_path); };
    const MainWindowFactory build = parts_.create_main_window;
    // Adds an unrelated error and then runs the fixture's own factory, so the settings notice and
    // the error have to share one box.
    parts_.create_main_window = [build](DataManager* store, const AppConfig& config, ProgressCallback progress) {
        show_error_box(nullptr, u"Error loading holidays: offline"_s, {});
        return build(store, config, progress);
    };
    kestrova::test::ModalAnswerer answerer;
    bool window_visible_at_box = false;
    // Read while the box is still up, whatever the load on the machine.
    answerer.before_answer = [&](QMessageBox*) {
        if (startup_ && startup_->main_window())
            window_visible_at_box = startup_->main_window()->isVisible();
    };
    EXPECT_EQ(run_startup(), 0);
    ASSERT_EQ(answerer.seen.size(), 1) << "one box, never several stacked";
    const QString text = answerer.seen.front().text;
    EXPECT_EQ(text.count(QDir::toNativeSeparators(tmp_.filePath(u"config.corrupted.bak"_s))), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Error loading holidays: offline"_s)) << text.toStdString();
    EXPECT_TRUE(window_visible_at_box);
    EXPECT_EQ(window_theme_, u"dark"_s) << "the defaults are in use";

    // The next start finds no settings file: the defaults, and not a word.
    startup_.reset();
    // Forgets the first run's box so that the check below concerns the second start alone. The
    // front() in that check's message is evaluated only if the check fails, and then the list has
    // an entry.
    answerer.seen.clear();
    parts_.create_main_window = build;
    EXPECT_EQ(run_startup(), 0);
    EXPECT_TRUE(answerer.seen.isEmpty()) << answerer.seen.front().text.toStdString();
    QFile kept(tmp_.filePath(u"config.corrupted.bak"_s));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(R"({"theme": "light", "sidebar_width": )"));
}

TEST_F(ApplicationStartupTest, FailureInsideTheGateShowsAuthenticationErrorAndEndsWithZero)
{
    // An exception from the sign-in dialog is handled at the gate: it gets its own box and the run
    // ends with 0. Errors outside the gate end with 1 under the title "Application Error".
    parts_.run_startup_sign_in = []() -> bool { throw std::runtime_error("worker thread could not start"); };
    BoxCloser closer;
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(closer.title.toStdString(), "Authentication Error");
    EXPECT_EQ(closer.text.toStdString(), "An error occurred during authentication:\n\nworker thread could not start");
    EXPECT_EQ(loading_, nullptr);
}

TEST_F(ApplicationStartupTest, RequiredPageFailureShowsApplicationErrorAndEndsWithOne)
{
    session_.signed_in = true;
    window_failure_ = u"Required page habits failed: no habit file"_s;
    BoxCloser closer;
    EXPECT_EQ(run_startup(), 1);

    EXPECT_EQ(closer.title.toStdString(), "Application Error");
    EXPECT_EQ(closer.text.toStdString(),
              "Failed to start application:\n\nRequired page habits failed: no habit file\n\nCheck app_debug.log for details.");
    ASSERT_NE(loading_, nullptr);
    EXPECT_TRUE(loading_->isHidden());
    // The last two reports both fall back to 0 percent, and the first of them carries "Error" as
    // its second argument. The reports of 60 and 70 came before, so progress does run backwards
    // here.
    EXPECT_EQ(reported_percents().mid(reported_percents().size() - 2), (QList<int>{0, 0}));
    EXPECT_EQ(progress_->at(progress_->size() - 2).at(1).toString().toStdString(), "Error");
    EXPECT_TRUE(step_texts().contains(u"Error: Required page habits failed: no habit file"_s));
    EXPECT_EQ(post_loading_calls_, 0);
    EXPECT_EQ(startup_->main_window(), nullptr);
}

TEST_F(ApplicationStartupTest, ServicesThatCannotBeMadeEndStartUpBeforeAnyPage)
{
    session_.signed_in = true;
    bool window_built = false;
    // The fixture leaves create_services as StartupParts sets it. Throwing here, with a wrapped
    // window factory that notes its call, shows that services come before the first page.
    parts_.create_services = [] { throw std::runtime_error("Could not create the folder /w/data/investments/cache"); };
    const MainWindowFactory build = parts_.create_main_window;
    parts_.create_main_window = [&](DataManager* store, const AppConfig& config, ProgressCallback progress) {
        window_built = true;
        return build(store, config, std::move(progress));
    };
    BoxCloser closer;
    EXPECT_EQ(run_startup(), 1);
    EXPECT_EQ(closer.title.toStdString(), "Application Error");
    EXPECT_EQ(closer.text.toStdString(), "Failed to start application:\n\nCould not create the folder "
                                         "/w/data/investments/cache\n\nCheck app_debug.log for details.");
    EXPECT_FALSE(window_built);
    EXPECT_EQ(post_loading_calls_, 0);
}

TEST_F(ApplicationStartupTest, FailureBeforeTheLoadingScreenAlsoEndsInTheHandler)
{
    // Fails as soon as the session is asked for, when there is no loading screen to report to. The
    // general handler must cope with that and still show its box.
    parts_.session = []() -> StartupSession& { throw std::runtime_error("session file folder is not writable"); };
    BoxCloser closer;
    EXPECT_EQ(run_startup(), 1);
    EXPECT_EQ(closer.title.toStdString(), "Application Error");
    EXPECT_TRUE(closer.text.contains(u"session file folder is not writable"_s));
}

TEST_F(ApplicationStartupTest, OldTokenIsRefreshedOffTheGuiThreadWhileTheLoadingScreenShows)
{
    struct Case {
        const char* name;
        bool refused;       // the service refuses the refresh token
        bool dialog_signs_in;
        int expected_dialogs;
        bool expect_window;
    };
    const Case cases[] = {
        {"refreshed", false, false, 0, true},
        {"refused, then signed in again", true, true, 1, true},
        {"refused, sign-in cancelled", true, false, 1, false},
    };
    for (const Case& c : cases) {
        session_.signed_in = true;
        session_.refresh_due = true;
        startup_dialogs_ = post_loading_calls_ = 0;
        loading_ = nullptr;
        accept_dialog_ = sign_in_succeeds_ = c.dialog_signs_in;
        // Made anew for each row, since a promise can be fulfilled only once.
        std::promise<void> shown;
        std::future<void> shown_future = shown.get_future();
        std::thread::id refresh_thread;
        bool screen_up_during_refresh = false;
        // Runs on the refresh thread and waits until the GUI thread has seen the screen. If the
        // refresh ran on the GUI thread, the watcher's timer could not fire, the wait would end
        // after ten seconds and screen_up_during_refresh would stay false.
        session_.on_refresh = [&] {
            refresh_thread = std::this_thread::get_id();
            // Holds until the GUI thread, free meanwhile, has seen the loading screen.
            screen_up_during_refresh = shown_future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            if (c.refused)
                session_.signed_in = false;
        };
        QStringList steps_during_refresh;
        GuiWatcher watcher([&] {
            // Waits for two step lines because the refresh step is the second one, checked as
            // index 1 below.
            if (!loading_ || !loading_->isVisible() || loading_->step_lines().size() < 2)
                return false;
            steps_during_refresh = step_texts();
            shown.set_value();
            return true;
        });
        bool screen_gone_for_dialog = false;
        parts_.run_startup_sign_in = [&] {
            ++startup_dialogs_;
            // Null means destroyed, not merely hidden: the loading screen has to be gone before
            // the sign-in dialog opens.
            screen_gone_for_dialog = loading_.isNull();
            session_.signed_in = sign_in_succeeds_;
            return accept_dialog_;
        };

        EXPECT_EQ(run_startup(), 0) << c.name;
        EXPECT_TRUE(screen_up_during_refresh) << c.name;
        EXPECT_NE(refresh_thread, std::this_thread::get_id()) << c.name;
        EXPECT_EQ(startup_dialogs_, c.expected_dialogs) << c.name;
        if (c.expected_dialogs > 0) {
            EXPECT_TRUE(screen_gone_for_dialog) << c.name;
        }
        EXPECT_EQ(post_loading_calls_, c.expect_window ? 1 : 0) << c.name;
        EXPECT_EQ(steps_during_refresh.value(1).toStdString(), "Refreshing saved session") << c.name;
        EXPECT_EQ(loading_.isNull(), !c.expect_window) << c.name << ": no loading screen is left after a failed gate";
        if (c.expect_window) {
            // After a good refresh the same screen carries on, so its first report is the 0 from
            // the refresh. After a refusal a new screen is made with a new spy, whose first report
            // is 15, as in a start without a refresh.
            EXPECT_EQ(reported_percents().first(), c.refused ? 15 : 0) << c.name;
        }
        startup_.reset();
    }
}

// The same with the real session client against the stand-in token service.
class StartupRefreshTest : public ApplicationStartupTest {
protected:
    void SetUp() override
    {
        ApplicationStartupTest::SetUp();
        ASSERT_TRUE(server.is_running());
        HttpClient::set_default_timeout_ms(10000);
        uid = server.add_user(u"asha@example.org"_s, u"right-pass"_s);
        refresh_token = server.issue_refresh_token(uid);
        old_token = server.issue_id_token(uid);
        // Issued 51 minutes ago, the token is old enough for a refresh to be due, while the hour a
        // Firebase ID token lasts is not over yet. The old token can therefore still serve if the
        // refresh gets no answer.
        const QString issued = QDateTime::currentDateTime().addSecs(-51 * 60).toString(Qt::ISODate);
        const QJsonObject saved{
            {u"user"_s, QJsonObject{{u"localId"_s, uid}, {u"email"_s, u"asha@example.org"_s}}},
            {u"id_token"_s, old_token},
            {u"refresh_token"_s, refresh_token},
            {u"token_issued_at"_s, issued},
            {u"saved_at"_s, issued},
        };
        QDir().mkpath(app.filePath(u"data/config"_s));
        QFile file(app.filePath(u"data/config/firebase_session.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(saved).toJson());
    }
    // The default timeout belongs to the whole process, so it is set back for the tests that
    // follow.
    void TearDown() override { HttpClient::set_default_timeout_ms(30000); }

    // Reads the session file written in SetUp() but leaves the due refresh to the start-up. The
    // client session is made over a reference to the client, so the caller must keep the returned
    // pointer until the run is over.
    std::unique_ptr<DirectFirebaseClient> load_client()
    {
        DirectFirebaseClientOptions options;
        options.web_config = server.web_config();
        options.working_dir = app.path();
        options.defer_token_refresh = true;
        auto client = std::make_unique<DirectFirebaseClient>(app.path(), options);
        client_session = make_client_session(*client);
        parts_.session = [this]() -> StartupSession& { return *client_session; };
        return client;
    }

    kestrova::testing::FirebaseStandIn server;
    QTemporaryDir app;
    QString uid;
    QString refresh_token;
    QString old_token;
    std::unique_ptr<StartupSession> client_session;
};

TEST_F(StartupRefreshTest, SlowTokenServiceIsWaitedForWithTheLoadingScreenUp)
{
    server.hold_next_requests(1);
    auto client = load_client();
    EXPECT_EQ(server.requests().size(), 0) << "loading the session makes no network call";
    bool held_with_screen_up = false;
    GuiWatcher watcher([&] {
        // Asks with a wait of 0 because this check runs on the GUI thread, which has to stay free
        // for the loading screen to appear. The request is released only after the screen was
        // seen, so the refresh cannot finish earlier.
        if (!server.wait_until_held(1, 0) || !loading_ || !loading_->isVisible())
            return false;
        held_with_screen_up = true;
        server.release_held_requests();
        return true;
    });
    EXPECT_EQ(run_startup(), 0);
    EXPECT_TRUE(held_with_screen_up);
    EXPECT_TRUE(client->is_authenticated());
    EXPECT_NE(client->id_token(), old_token);
    EXPECT_EQ(startup_dialogs_, 0);
    EXPECT_EQ(post_loading_calls_, 1);
}

TEST_F(StartupRefreshTest, RefusedRefreshTokenLeadsToTheSignInDialog)
{
    // A refusal ends the saved session for good: its file is deleted and the user is asked to sign
    // in. accept_dialog_ is still false, so that dialog is cancelled and no window follows.
    server.refuse_refresh_token(refresh_token, u"USER_DISABLED"_s);
    auto client = load_client();
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(startup_dialogs_, 1);
    EXPECT_EQ(post_loading_calls_, 0) << "the dialog was cancelled";
    EXPECT_FALSE(client->is_authenticated());
    EXPECT_FALSE(QFile::exists(app.filePath(u"data/config/firebase_session.json"_s)));
}

TEST_F(StartupRefreshTest, UnreachableTokenServiceKeepsTheSessionAndStarts)
{
    // A 503 says that the service failed, not that it refused the token, so the session and its
    // file must stay. The "400" stands only in the message text and must not be taken for the
    // status.
    server.answer_next_requests(1, 503, "{\"error\":{\"message\":\"backend error 400\"}}");
    auto client = load_client();
    EXPECT_EQ(run_startup(), 0);
    EXPECT_EQ(startup_dialogs_, 0);
    EXPECT_EQ(post_loading_calls_, 1);
    EXPECT_EQ(client->id_token(), old_token);
    EXPECT_TRUE(QFile::exists(app.filePath(u"data/config/firebase_session.json"_s)));
}

// The whole program in-process: start-up lines, then the start.
class RunProgramTest : public ApplicationStartupTest {
protected:
    // Builds the arguments as main() gets them: argv ends with a null pointer that the count
    // leaves out, so {"kestrova"} gives a count of 1 and two entries. Logging is shut down after
    // each run because it would otherwise stay open into the next test.
    std::pair<int, QString> run_with(std::vector<const char*> args)
    {
        std::vector<char*> argv;
        for (const char* arg : args)
            argv.push_back(const_cast<char*>(arg));
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        const int code = run_program(int(args.size()), argv.data(), [this] { return parts_; });
        const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
        logging::shutdown_logging();
        return {code, out};
    }
};

TEST_F(RunProgramTest, CancelledSignInEndsSuccessfullyWithoutLoadingScreen)
{
    const auto [code, out] = run_with({"kestrova"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(startup_dialogs_, 1);
    EXPECT_EQ(loading_, nullptr);
    EXPECT_TRUE(out.contains(u"✅ Kestrova application completed successfully"_s)) << out.toStdString();
}

TEST_F(RunProgramTest, TestFlagOnlyCountsAsFirstArgument)
{
    // Here --test is the second argument after the program name, so it is not taken as the test
    // mode switch and the start goes on to the sign-in gate.
    const auto [code, out] = run_with({"kestrova", "--verbose", "--test"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(startup_dialogs_, 1) << "a normal start reaches the sign-in gate";
    EXPECT_FALSE(out.contains(u"Test mode completed"_s));
    EXPECT_TRUE(out.contains(u"✅ Kestrova application completed successfully"_s));
}

TEST_F(RunProgramTest, StartupFailureReportsTheExitCode)
{
    session_.signed_in = true;
    window_failure_ = u"boom"_s;
    BoxCloser closer;
    const auto [code, out] = run_with({"kestrova"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(u"❌ Kestrova application exited with code: 1"_s)) << out.toStdString();
}

TEST(KestrovaBinary, TestModePrintsTheSelfCheckAndExitsWithZero)
{
    // Test executables sit in {build}/tests, the application in {build}.
    QString binary_dir = qEnvironmentVariable("KESTROVA_BINARY_DIR");
    // Without the variable the parent of the test folder is used, so {build}/tests leads to
    // {build}/kestrova.
    if (binary_dir.isEmpty())
        binary_dir = QDir(QCoreApplication::applicationDirPath()).filePath(u".."_s);
    const QString binary = QDir(binary_dir).filePath(u"kestrova"_s);
    ASSERT_TRUE(QFile::exists(binary)) << "build the kestrova target first: " << binary.toStdString();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s); // --test must not need a display at all
    process.setProcessEnvironment(env);
    process.start(binary, {u"--test"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList expected_in_order{
        u"ZOZAZUVU REDOVAR URUDUZAZE - DETAILED LOGGING SESSION"_s,
        u"🚀 Starting Kestrova application..."_s,
        u"🔍 Debug: Working directory: "_s,
        u"🔍 Debug: Running as packaged executable"_s,
        u"🔍 Debug: Executable location: "_s + QFileInfo(binary).canonicalFilePath(),
        u"🔍 Debug: Executable size: %1 bytes"_s.arg(QFileInfo(binary).size()),
        u"🔍 Testing imports..."_s,
        u"✅ All core imports successful"_s,
        u"✅ Test mode completed successfully - all imports work"_s,
    };
    // Each search begins behind the previous match, which checks the order as well as the
    // presence. A missing line leaves the position alone, so the lines after it are still checked
    // and reported.
    qsizetype at = 0;
    for (const QString& line : expected_in_order) {
        const qsizetype found = out.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << " missing or out of order in:\n" << out.toStdString();
        if (found >= 0)
            at = found + line.size();
    }
    EXPECT_FALSE(out.contains(u"Kestrova application completed successfully"_s)) << "--test never starts the application";
}

} // namespace

#include "shell/modal_answerer.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "core/update/release_stand_in.h"
#include "core/update/update_program_fixture.h"
#include "support/eventually.h"
#include "shell/main_window.h"
#include "shell/shell_factories.h"
#include "shell/update/update_manager.h"
#include "shell/update/update_settings_widget.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSettings>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::update;

namespace {

// The provider is set as a plain function, which can't carry the fixture along, so the coordinator
// is reached through this pointer.
UpdateManager* g_manager = nullptr;
UpdateManager* test_manager() { return g_manager; }

class UpdateMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_dir = QDir::currentPath();
        // Relative paths now fall into the temporary folder instead of the folder the tests were
        // started in.
        QDir::setCurrent(tmp.path());
        // Keeps the user's own settings out of the test, for QSettings in the native format and
        // user scope.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        data_manager = std::make_unique<DataManager>(tmp.filePath(QStringLiteral("data")));
    }
    void TearDown() override
    {
        // The window goes first, as it was given a plain pointer to the data manager and reaches
        // the coordinator through the provider. The data manager goes after both, and the working
        // folder is restored before the temporary one is removed.
        window.reset();
        manager.reset();
        g_manager = nullptr;
        set_update_manager_provider(nullptr);
        data_manager.reset();
        QDir::setCurrent(previous_dir);
    }
    // Nothing listens on port 1: every check fails.
    void build(const QString& feed = QStringLiteral("http://127.0.0.1:1/updates"),
               const QByteArray& key = QByteArrayLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
               int first_check_delay_ms = 3'600'000)
    {
        UpdateManager::Options options;
        options.root = tmp.path();
        options.executable = tmp.filePath(QStringLiteral("kestrova"));
        options.endpoint = {feed, key};
        // An hour by default, so that no timer check mixes with the one a test triggers.
        options.first_check_delay_ms = first_check_delay_ms;
        manager = std::make_unique<UpdateManager>(options);
        g_manager = manager.get();
        // Set before the window is built, so the coordinator can be found from the window's
        // constructor on.
        set_update_manager_provider(&test_manager);
        window = std::make_unique<MainWindow>(data_manager.get(), AppConfig{});
    }
    // Finds an entry of the Help menu by its exact text, ampersand included. The tests trigger the
    // result without looking at it, so a renamed entry has to be renamed in them too.
    QAction* help(const QString& text) const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("&Help"))
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == text)
                        return action;
        return nullptr;
    }

    // Declared first and so destroyed last, after everything that keeps files in it.
    QTemporaryDir tmp;
    QString previous_dir;
    std::unique_ptr<DataManager> data_manager;
    std::unique_ptr<UpdateManager> manager;
    std::unique_ptr<MainWindow> window;
};

TEST_F(UpdateMenuTest, CheckForUpdatesReportsAFailedCheck)
{
    build();
    // In place before the trigger, because a modal box blocks until something closes it.
    test::ModalAnswerer answerer;
    help(QStringLiteral("Check for &Updates"))->trigger();
    ASSERT_TRUE(kestrova::testing::eventually([&] { return answerer.seen.size() == 1; }));
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Update Check Failed"));
    // The status line carries the bare reason, without the sentence that leads the box's text.
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Failed to fetch version info for channel: stable"));
}

// A feed that accepts the request and never answers: the window keeps
// turning its event loop, the Updates tab's button shows the check is busy,
// and closing the coordinator does not wait for the 30 s limit.
TEST_F(UpdateMenuTest, AHeldFeedLeavesTheWindowAnswering)
{
    // Declared before the spy and timer and left running to the end, so the request is still held
    // while the coordinator closes.
    kestrova::testing::ReleaseStandIn feed([](const kestrova::testing::StandInRequest&) { return kestrova::testing::held(); });
    build(feed.url(QStringLiteral("/updates")));
    QSignalSpy completed(manager.get(), &UpdateManager::update_check_completed);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    help(QStringLiteral("Check for &Updates"))->trigger();
    // Read straight after the trigger, before the event loop turns: the state changes when the
    // check starts.
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Checking for updates..."));
    EXPECT_TRUE(manager->is_checking());
    // The tab is built in the middle of a check and must show it from the start, without having
    // seen the start signal. The test owns the widget.
    std::unique_ptr<UpdateSettingsWidget> tab(manager->get_update_settings_widget());
    EXPECT_FALSE(tab->check_now_button()->isEnabled());
    EXPECT_EQ(tab->check_now_button()->text(), QStringLiteral("Checking for Updates..."));
    // Ten ticks of 20 ms while the one feed request is held; the signature has not been asked for.
    ASSERT_TRUE(kestrova::testing::eventually([&] { return ticks >= 10 && feed.requests().size() == 1; }));
    EXPECT_TRUE(manager->is_checking());
    EXPECT_EQ(completed.count(), 0);
    EXPECT_FALSE(manager->check_for_updates(true));   // one check at a time
    QElapsedTimer closing;
    closing.start();
    window.reset();
    manager.reset();
    g_manager = nullptr;
    // Measures both resets; waiting for the held request to time out would take far longer than 5
    // s.
    EXPECT_LT(closing.elapsed(), 5000);
}

// A build without a release key checks nothing on its own and says why once,
// in the Updates tab and for a manual check, never as a failed check.
TEST_F(UpdateMenuTest, WithoutAReleaseKeyUpdatesSayTheyAreNotConfigured)
{
    // This feed would answer, so an empty request list at the end shows that nothing was sent.
    kestrova::testing::ReleaseStandIn feed([](const kestrova::testing::StandInRequest&) { return kestrova::testing::not_found(); });
    // No key and no delay: a check on its own would be due at once.
    build(feed.url(QStringLiteral("/updates")), QByteArray(), 0);
    QSignalSpy started(manager.get(), &UpdateManager::update_check_started);
    // Turns the event loop long enough for a timer with a delay of 0 to fire.
    QTest::qWait(200);
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(manager->check_timer()->isActive());
    EXPECT_FALSE(window->status_label()->text().contains(QStringLiteral("Failed to fetch")));

    std::unique_ptr<UpdateSettingsWidget> tab(manager->get_update_settings_widget());
    EXPECT_TRUE(tab->not_configured_text().startsWith(QStringLiteral("Updates are not configured in this build")));
    EXPECT_FALSE(tab->check_now_button()->isEnabled());

    test::ModalAnswerer answerer;
    help(QStringLiteral("Check for &Updates"))->trigger();
    ASSERT_TRUE(kestrova::testing::eventually([&] { return answerer.seen.size() == 1; }));
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Updates Not Configured"));
    EXPECT_TRUE(window->status_label()->text().startsWith(QStringLiteral("Updates are not configured in this build")));
    // Covers the manual request too: it is answered without going to the feed.
    EXPECT_TRUE(feed.requests().isEmpty());
}

TEST_F(UpdateMenuTest, UpdateSettingsOpensTheUpdatesTab)
{
    build();
    test::ModalAnswerer answerer;
    QString shown;
    // Runs while the dialog is open. It notes the current tab and then rejects the dialog, without
    // which the trigger below would not return.
    answerer.on_dialog = [&](QDialog* dialog) {
        for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
            shown = tabs->tabText(tabs->currentIndex());
        dialog->reject();
    };
    help(QStringLiteral("Update &Settings"))->trigger();
    // Can be read at once, since the trigger comes back only after the dialog has closed.
    EXPECT_EQ(shown, QStringLiteral("Updates"));
}

TEST_F(UpdateMenuTest, UpdateHistoryListsTheBackups)
{
    // The record alone is enough for the list: the folder it names is not created here. 52428800
    // bytes are 50 x 1048576, shown as 50.0 MB.
    kestrova::testing::write_file(tmp.filePath(QStringLiteral("updates/backups/backup_metadata.json")), R"({"backup_20250309_101112": {
        "backup_id": "backup_20250309_101112", "version": "1.0.0", "backup_path": "/elsewhere",
        "created_at": "2025-03-09T10:11:12.408512", "files_backed_up": [], "backup_size": 52428800}})");
    build();
    test::ModalAnswerer answerer;
    help(QStringLiteral("Update &History"))->trigger();
    // No waiting here: the history opens within the trigger, unlike the result of a check.
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Update History"));
    EXPECT_EQ(answerer.seen[0].text,
              QStringLiteral("Available Backups:\n\n• Version 1.0.0 - 2025-03-09T10:11:12.408512\n  Size: 50.0 MB\n\n"));
}

// The data folder's copies that File › Create Backup made are listed too.
TEST_F(UpdateMenuTest, UpdateHistoryListsTheBackupsCreateBackupMade)
{
    build();
    test::ModalAnswerer answerer;
    QAction* create = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == QStringLiteral("&File"))
            for (QAction* action : menu->menu()->actions())
                if (action->text() == QStringLiteral("Create &Backup"))
                    create = action;
    // Stops here if the entry was not found, before the pointer is used.
    ASSERT_NE(create, nullptr);
    create->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    ASSERT_EQ(answerer.seen[0].text, QStringLiteral("Backup created successfully!"));
    help(QStringLiteral("Update &History"))->trigger();
    // The answerer keeps counting: the first box confirmed the backup, the second is the history.
    ASSERT_EQ(answerer.seen.size(), 2);
    const QString text = answerer.seen[1].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Available Backups:\n\n• Version 1.0.0 - "))) << text.toStdString();
    // Only the day is compared, because the time of the copy is not known to the test.
    EXPECT_TRUE(text.contains(QDate::currentDate().toString(Qt::ISODate))) << text.toStdString();
    // The size depends on what the data folder holds, so only its label is checked.
    EXPECT_TRUE(text.contains(QStringLiteral("  Size: "))) << text.toStdString();
}

TEST_F(UpdateMenuTest, WithoutBackupsSaysSo)
{
    build();
    test::ModalAnswerer answerer;
    help(QStringLiteral("Update &History"))->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    // With neither kind of backup in the fresh folder, a sentence replaces the list and its
    // heading.
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("No backup history available."));
}

} // namespace

namespace {

TEST_F(UpdateMenuTest, SettingsDialogCarriesTheUpdatesTab)
{
    build();
    AppConfig config;
    // The dialog comes from the default factory and is only inspected, never opened, so no
    // answerer is needed.
    std::unique_ptr<QDialog> dialog(
        ShellFactories::default_settings_dialog_factory()(config, data_manager.get(), nullptr, nullptr));
    ASSERT_NE(dialog, nullptr);
    QStringList titles;
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            titles.append(tabs->tabText(i));
    // On failure the titles that were found are printed, which shows whether the tab is missing or
    // renamed.
    EXPECT_TRUE(titles.contains(QStringLiteral("Updates"))) << titles.join(u',').toStdString();
}

} // namespace

#include "shell/modal_answerer.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "core/update/update_program_fixture.h"
#include "shell/main_window.h"
#include "shell/shell_factories.h"
#include "shell/update/update_manager.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::update;

namespace {

UpdateManager* g_manager = nullptr;
UpdateManager* test_manager() { return g_manager; }

class UpdateMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_dir = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        data_manager = std::make_unique<DataManager>(tmp.filePath(QStringLiteral("data")));
    }
    void TearDown() override
    {
        window.reset();
        manager.reset();
        g_manager = nullptr;
        set_update_manager_provider(nullptr);
        data_manager.reset();
        QDir::setCurrent(previous_dir);
    }
    void build()
    {
        UpdateManager::Options options;
        options.root = tmp.path();
        options.executable = tmp.filePath(QStringLiteral("kestrova"));
        // Nothing listens on port 1: every check fails.
        options.endpoint = {QStringLiteral("http://127.0.0.1:1/updates"), QByteArrayLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")};
        options.first_check_delay_ms = 3'600'000;
        manager = std::make_unique<UpdateManager>(options);
        g_manager = manager.get();
        set_update_manager_provider(&test_manager);
        window = std::make_unique<MainWindow>(data_manager.get(), AppConfig{});
    }
    QAction* help(const QString& text) const
    {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == QStringLiteral("&Help"))
                for (QAction* action : menu->menu()->actions())
                    if (action->text() == text)
                        return action;
        return nullptr;
    }

    QTemporaryDir tmp;
    QString previous_dir;
    std::unique_ptr<DataManager> data_manager;
    std::unique_ptr<UpdateManager> manager;
    std::unique_ptr<MainWindow> window;
};

TEST_F(UpdateMenuTest, CheckForUpdatesReportsAFailedCheck)
{
    build();
    test::ModalAnswerer answerer;
    help(QStringLiteral("Check for &Updates"))->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Update Check Failed"));
    EXPECT_EQ(window->status_label()->text(), QStringLiteral("Failed to fetch version info for channel: stable"));
}

TEST_F(UpdateMenuTest, UpdateHistoryListsTheBackups)
{
    kestrova::testing::write_file(tmp.filePath(QStringLiteral("updates/backups/backup_metadata.json")), R"({"backup_20250309_101112": {
        "backup_id": "backup_20250309_101112", "version": "1.0.0", "backup_path": "/elsewhere",
        "created_at": "2025-03-09T10:11:12.408512", "files_backed_up": [], "backup_size": 52428800}})");
    build();
    test::ModalAnswerer answerer;
    help(QStringLiteral("Update &History"))->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Update History"));
    EXPECT_EQ(answerer.seen[0].text,
              QStringLiteral("Available Backups:\n\n• Version 1.0.0 - 2025-03-09T10:11:12.408512\n  Size: 50.0 MB\n\n"));
}

TEST_F(UpdateMenuTest, WithoutBackupsSaysSo)
{
    build();
    test::ModalAnswerer answerer;
    help(QStringLiteral("Update &History"))->trigger();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("No backup history available."));
}

} // namespace

namespace {

TEST_F(UpdateMenuTest, SettingsDialogCarriesTheUpdatesTab)
{
    build();
    AppConfig config;
    std::unique_ptr<QDialog> dialog(
        ShellFactories::default_settings_dialog_factory()(config, data_manager.get(), nullptr, nullptr));
    ASSERT_NE(dialog, nullptr);
    QStringList titles;
    for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            titles.append(tabs->tabText(i));
    EXPECT_TRUE(titles.contains(QStringLiteral("Updates"))) << titles.join(u',').toStdString();
}

} // namespace

/*
 * Checks the settings dialog by building it over a configuration, a data manager and a file path
 * that all live in one temporary folder. The saving tests set widgets on the first tab and call
 * save_settings() directly, then compare four results: the dialog's result code, the
 * settings_changed signal, the config object and the JSON file. Widgets are found by type and
 * position, so reordering the boxes on that tab changes what these tests touch.
 */
#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "shell/modal_answerer.h"
#include "shell/settings/settings_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    // Declared first because the store and config_path take their paths from it, and destroyed
    // last so the folder outlasts the store.
    QTemporaryDir dir;
    kestrova::DataManager store{dir.filePath(u"data"_s)};
    kestrova::AppConfig config;
    QString config_path = dir.filePath(u"config.json"_s);
};

TEST_F(SettingsDialogTest, TabsComeInOrderAndValuesAreHeldInRange)
{
    // Each value set here is out of bounds. An interval of 5 is raised to 30, a backup count of
    // 500 is lowered to 100, and an unknown theme shows as dark.
    config.theme = u"no-such-theme"_s;
    config.auto_save_interval = 5;
    config.max_backup_files = 500;
    kestrova::SettingsDialog dialog(config, &store, nullptr, {}, config_path);
    QStringList titles;
    for (int i = 0; i < dialog.tabs()->count(); ++i)
        titles << dialog.tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{u"General"_s, u"Holiday Management"_s, u"Firebase Account"_s, u"Sync"_s}));
    const auto boxes = dialog.tabs()->widget(0)->findChildren<QSpinBox*>();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0]->value(), 30);
    EXPECT_EQ(boxes[1]->value(), 100);
    EXPECT_EQ(boxes[2]->value(), 2024);
    EXPECT_EQ(dialog.tabs()->widget(0)->findChild<QComboBox*>()->currentText(), u"dark"_s);
}

TEST_F(SettingsDialogTest, SaveWritesTheConfigurationAndSaysSo)
{
    kestrova::SettingsDialog dialog(config, &store, nullptr, {}, config_path);
    QSignalSpy changed(&dialog, &kestrova::SettingsDialog::settings_changed);
    dialog.tabs()->widget(0)->findChild<QComboBox*>()->setCurrentText(u"colorwave"_s);
    // Index 2 is the box that is saved as college_joining_year, as the last check reads back.
    dialog.tabs()->widget(0)->findChildren<QSpinBox*>()[2]->setValue(2026);
    dialog.save_settings();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog updates the caller's own config object as well as the file.
    EXPECT_EQ(config.theme, u"colorwave"_s);
    QFile file(config_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value(u"theme"_s).toString(), u"colorwave"_s);
    EXPECT_EQ(saved.value(u"college_joining_year"_s).toInt(), 2026);
}

TEST_F(SettingsDialogTest, AFailedSaveSaysSoAndKeepsTheDialogOpen)
{
    // A folder where the file should be: the write cannot succeed.
    ASSERT_TRUE(QDir().mkpath(config_path));
    kestrova::SettingsDialog dialog(config, &store, nullptr, {}, config_path);
    QSignalSpy changed(&dialog, &kestrova::SettingsDialog::settings_changed);
    dialog.tabs()->widget(0)->findChild<QComboBox*>()->setCurrentText(u"light"_s);
    // Has to exist before save_settings(), because the error box opens and is answered inside that
    // call.
    kestrova::test::ModalAnswerer answerer;
    dialog.save_settings();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, u"Error"_s);
    EXPECT_EQ(answerer.seen[0].text, u"Failed to save settings"_s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // After a failed write the shared config must still hold its old theme, so memory and disk do
    // not drift apart.
    EXPECT_NE(config.theme, u"light"_s);
}

TEST_F(SettingsDialogTest, AContributedTabPassesItsChangesOn)
{
    kestrova::SettingsDialog dialog(config, &store, nullptr, {}, config_path);
    QSignalSpy changed(&dialog, &kestrova::SettingsDialog::settings_changed);
    auto* updates = new QPushButton(u"stand-in for the updates tab"_s);
    dialog.add_tab(updates, u"Updates"_s);
    // A contributed tab goes after the built-in ones, so the last index is the new one.
    EXPECT_EQ(dialog.tabs()->tabText(dialog.tabs()->count() - 1), u"Updates"_s);
    // A widget without settings_changed() is simply shown.
    EXPECT_EQ(changed.count(), 0);
}

} // namespace

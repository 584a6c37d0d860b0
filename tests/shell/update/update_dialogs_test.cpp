/*
 * Checks the update windows and their text helpers on their own, with no coordinator or feed
 * behind them. The progress and offer dialogs are built but never shown: the tests feed them
 * values, click their buttons and count the signals with spies. The settings widget works on a
 * real JSON file in a temporary folder, written before the widget is built and read back
 * afterwards.
 */
#include "shell/update/update_dialogs.h"
#include "shell/update/update_settings_widget.h"
#include "shell/update/update_texts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kestrova::update;

namespace {

TEST(UpdateTexts, SizesSpeedsAndTimes)
{
    EXPECT_EQ(format_size(512), QStringLiteral("512.0 B"));
    EXPECT_EQ(format_size(1572864), QStringLiteral("1.5 MB"));
    // The leading 1024.0 makes the whole product a double; in int arithmetic it would overflow.
    EXPECT_EQ(format_size(1024.0 * 1024 * 1024 * 1024 * 2), QStringLiteral("2.0 TB"));
    // A unit is 1024 of the one below: 524288.7 / 1024 is 512.0007, shown with one decimal.
    EXPECT_EQ(format_speed(524288.7), QStringLiteral("512.0 KB/s"));
    // The fraction of a second is dropped, not rounded: 42.9 gives 42s.
    EXPECT_EQ(format_duration(42.9), QStringLiteral("42s"));
    EXPECT_EQ(format_duration(125), QStringLiteral("2m 5s"));
    // 4500 s is 3600 + 900, so 1h 15m; from an hour up the seconds are left out.
    EXPECT_EQ(format_duration(4500), QStringLiteral("1h 15m"));
}

TEST(UpdateProgressDialog, ShowsDownloadAndLocksDuringInstall)
{
    UpdateProgressDialog dialog;
    DownloadProgress p;
    // The numbers agree: 1572864 of 10485760 bytes is 15%, and the 8912896 left at 524288 a second
    // take 17 s.
    p.bytes_downloaded = 1572864;
    p.total_bytes = 10485760;
    p.percentage = 15.0;
    p.speed_bps = 524288;
    p.eta_seconds = 17;
    dialog.update_download_progress(p);
    EXPECT_EQ(dialog.status_text(), QStringLiteral("Downloading update... 15.0%"));
    EXPECT_EQ(dialog.details_text(), QStringLiteral("1.5 MB of 10.0 MB"));
    EXPECT_EQ(dialog.speed_text(), QStringLiteral("Speed: 512.0 KB/s • ETA: 17s"));

    dialog.update_installation_progress({QStringLiteral("verify"), 80, QStringLiteral("Verifying installation..."), QStringLiteral("Checking installed files")});
    EXPECT_FALSE(dialog.button()->isEnabled());
    EXPECT_EQ(dialog.button()->text(), QStringLiteral("Please Wait..."));
    // The end of an installation unlocks the button, also when it failed; otherwise the window
    // could not be closed with it.
    dialog.set_completed(false, QStringLiteral("Installation failed: x"));
    EXPECT_EQ(dialog.button()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.button()->isEnabled());
}

TEST(UpdateProgressDialog, CancelAsksFirst)
{
    UpdateProgressDialog dialog;
    QSignalSpy cancelled(&dialog, &UpdateProgressDialog::cancel_requested);
    bool answer = false;
    // Replaces the question, so no modal box opens. The lambda holds answer by reference, so the
    // change below counts for the second click.
    dialog.confirm_cancel = [&] { return answer; };
    dialog.button()->click();
    EXPECT_EQ(cancelled.count(), 0);
    answer = true;
    dialog.button()->click();
    EXPECT_EQ(cancelled.count(), 1);
}

TEST(UpdateNotificationDialog, EscapesTheChangelogAndColoursTypes)
{
    VersionInfo info;
    info.version = QStringLiteral("1.2.0");
    // The first description holds markup that has to come out as text; the second type expects the
    // grey colour.
    info.changelog = QJsonObject{{QStringLiteral("changes"), QJsonArray{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("bugfix")}, {QStringLiteral("description"), QStringLiteral("a <b> tag")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("docs")}, {QStringLiteral("description"), QStringLiteral("x")}}}}};
    const QString html = UpdateNotificationDialog::changelog_html(info);
    EXPECT_TRUE(html.contains(QStringLiteral("color:#FF9800;\">Bugfix:</b> a &lt;b&gt; tag")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#666;\">Docs:</b>")));

    UpdateNotificationDialog dialog(info);
    QSignalSpy accepted(&dialog, &UpdateNotificationDialog::update_accepted);
    dialog.download_button()->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(UpdateSettingsWidget, SavesAnOutOfRangeIntervalBackAsTheBound)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("updates")));
    QFile file(dir.filePath(QStringLiteral("updates/update_settings.json")));
    file.open(QIODevice::WriteOnly);
    file.write(R"({"check_interval_hours": 500, "update_channel": "nightly", "last_check": "2025-03-09T10:11:12.407215+00:00"})");
    // Closed before the widget is built, so that the buffered text is on disk when it is read.
    file.close();
    UpdateSettingsWidget widget(dir.path(), UpdateEndpoint{});
    EXPECT_EQ(widget.last_checked_text(), QStringLiteral("Last checked: 2025-03-09 10:11"));
    file.open(QIODevice::ReadOnly);
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    // 500 hours come back as 168, one week. Building the widget is enough to write the file;
    // nothing is clicked.
    EXPECT_EQ(saved.value(QStringLiteral("check_interval_hours")).toInt(), 168);
    EXPECT_EQ(saved.value(QStringLiteral("update_channel")).toString(), QStringLiteral("stable"));
    EXPECT_EQ(saved.value(QStringLiteral("last_check")).toString(), QStringLiteral("2025-03-09T10:11:12.407215+00:00"));
}

} // namespace

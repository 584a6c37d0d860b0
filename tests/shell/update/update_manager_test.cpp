/*
 * Runs the update flow through UpdateManager from the check to the restart question, against a
 * local site that serves the feed, its signature and the release files. The fixture replaces the
 * prompts and the launcher with recorders, so no box blocks a test and no new program is started
 * by the coordinator. Checks, downloads and installations end later, through the event loop, so
 * the tests wait for signals or state with a time limit. Settings files are written before the
 * coordinator is built, and the fake program's mode is set before a release is installed.
 */
#include "shell/update/update_manager.h"
#include "shell/update/update_dialogs.h"
#include "core/update/update_feed_fixture.h"
#include "core/update/update_program_fixture.h"
#include "support/eventually.h"

#include <QSignalSpy>

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrova::update;
using namespace kestrova::testing;

namespace {

// One prompt the coordinator raised; the fixture keeps them in the order they came.
struct Said {
    QString kind;   // information, warning, ask
    QString title;
    QString text;
};

class UpdateManagerTest : public ::testing::Test {
protected:
    // The mode lives in the environment of the whole process and would reach the next test.
    void TearDown() override { qunsetenv("KESTROVA_FAKE_MODE"); }

    // Builds a coordinator on the temporary folder; an empty base_url means the fixture's site.
    // The first timer check is a minute off by default, to keep it out of the way of checks a test
    // starts itself. The callbacks hold this, so the coordinator must go before the fixture; the
    // tests keep it in a local.
    std::unique_ptr<UpdateManager> coordinator(const QString& base_url = {}, int first_delay = 60'000)
    {
        UpdateManager::Options options;
        options.root = dir.path();
        options.executable = exe();
        options.endpoint = {base_url.isEmpty() ? site.base_url() : base_url, site.key().public_key_base64()};
        options.first_check_delay_ms = first_delay;
        options.question_delay_ms = 0;
        auto m = std::make_unique<UpdateManager>(options);
        // The order is information, warning, ask. The question is answered with answer, except
        // that refuse_restart turns only the restart question into a no, so a test can agree to
        // install and still decline to restart.
        m->set_prompts({[this](const QString& t, const QString& x) { said.append({QStringLiteral("information"), t, x}); },
                        [this](const QString& t, const QString& x) { said.append({QStringLiteral("warning"), t, x}); },
                        [this](const QString& t, const QString& x) { said.append({QStringLiteral("ask"), t, x});
                            return answer && !(refuse_restart && t == QStringLiteral("Restart Required")); }});
        // Records the program and reports success without starting it.
        m->installer()->set_launcher([this](const QString& program) { launched.append(program); return true; });
        return m;
    }
    QString exe() const { return dir.filePath(QStringLiteral("app/kestrova")); }
    // Runs a check to its end (it runs off the window's thread); true when
    // it found an update.
    static bool check(UpdateManager& m, bool manual = true)
    {
        // The spy is connected before the check starts, so the completion can't be missed.
        QSignalSpy completed(&m, &UpdateManager::update_check_completed);
        // No check was started, for example because one is already running.
        if (!m.check_for_updates(manual))
            return false;
        if (!eventually([&] { return completed.count() == 1; }, 60000))
            return false;
        // The second argument is the message; its beginning tells an offer from every other
        // outcome.
        return completed[0][1].toString().startsWith(QStringLiteral("Update available: "));
    }
    QStringList titles() const
    {
        QStringList result;
        for (const Said& s : said)
            result.append(s.title);
        return result;
    }
    // Publishes `program` as release `version` of the stable channel.
    void publish_program(const QString& program, const QString& version)
    {
        // The file's bytes and the hash in the record come from the same program, so the download
        // matches its record.
        site.set("/files/" + version.toUtf8(), {200, {}, file_bytes(program)});
        site.publish(release_record(version, QStringLiteral("stable"), site.url(QStringLiteral("/files/") + version),
                                    sha256_of(program)));
    }
    // Answers the offer as a user would. The assertion leaves only this helper, not the test that
    // called it. The box is found by its label, so a changed label would leave it as it was.
    void accept_offer(UpdateManager& m, bool auto_install)
    {
        UpdateNotificationDialog* dialog = m.notification_dialog();
        ASSERT_NE(dialog, nullptr);
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("Install automatically after download"))
                box->setChecked(auto_install);
        dialog->download_button()->click();
    }
    QString config_version() const
    {
        QFile file(dir.filePath(QStringLiteral("config.json")));
        // With no file or no such key the result is an empty string, which fails the comparison in
        // the test.
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("app_version")).toString();
    }

    QTemporaryDir dir;
    FeedSite site;
    QList<Said> said;
    bool answer = true;
    bool refuse_restart = false;
    QStringList launched;
};

TEST_F(UpdateManagerTest, FirstAutomaticCheckComesAfterFiveSecondsThenDaily)
{
    // 0.9.0 is older than the version the coordinator starts with, so the check finds nothing to
    // offer.
    site.publish(release_record(QStringLiteral("0.9.0")));
    // Takes the delay from the default options instead of the fixture's minute, so the test
    // follows the real value.
    auto m = coordinator({}, UpdateManager::Options{}.first_check_delay_ms);
    QSignalSpy started(m.get(), &UpdateManager::update_check_started);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(eventually([&] { return started.count() == 1; }, 15000));
    // 24 hours in milliseconds: 24 x 3'600'000.
    EXPECT_EQ(m->check_timer()->interval(), 86'400'000);
    EXPECT_TRUE(said.isEmpty());   // a timer check never says "No Updates"
}

TEST_F(UpdateManagerTest, AutoCheckOffStartsNoTimer)
{
    write_file(dir.filePath(QStringLiteral("updates/update_settings.json")), R"({"auto_check": false})");
    // With a delay of 0 a first check would be due at once if the setting were ignored.
    auto m = coordinator({}, 0);
    EXPECT_FALSE(m->check_timer()->isActive());
}

TEST_F(UpdateManagerTest, IntervalIsHeldToOneHourAtLeast)
{
    write_file(dir.filePath(QStringLiteral("updates/update_settings.json")), R"({"check_interval_hours": 0})");
    auto m = coordinator();
    // 0 hours is raised to 1, which is 3'600'000 ms. A QTimer with interval 0 would fire on every
    // turn of the event loop.
    EXPECT_EQ(m->check_timer()->interval(), 3'600'000);
}

TEST_F(UpdateManagerTest, UnreachableFeedSaysCheckFailedNotNoUpdates)
{
    // Nothing is expected to listen on port 1, so the fetch fails without the site.
    auto m = coordinator(QStringLiteral("http://127.0.0.1:1/updates"));
    QSignalSpy completed(m.get(), &UpdateManager::update_check_completed);
    EXPECT_FALSE(check(*m));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].title, QStringLiteral("Update Check Failed"));
    EXPECT_EQ(said[0].text, QStringLiteral("Failed to check for updates:\nFailed to fetch version info for channel: stable"));
    // The first argument is false when the check itself failed, as opposed to finding no newer
    // release.
    EXPECT_FALSE(completed.value(0).value(0).toBool());
}

// A manual check asked for while a timer check runs gets that check's answer.
TEST_F(UpdateManagerTest, AManualRequestDuringATimerCheckIsAnsweredByIt)
{
    site.publish(release_record(QStringLiteral("0.9.0")));
    auto m = coordinator();
    QSignalSpy completed(m.get(), &UpdateManager::update_check_completed);
    ASSERT_TRUE(m->check_for_updates(false));
    // False means no second check was started, yet the request is remembered for the one under
    // way.
    EXPECT_FALSE(m->check_for_updates(true));
    ASSERT_TRUE(eventually([&] { return completed.count() == 1; }));
    // A timer check alone stays silent, so this prompt shows that the manual request was taken
    // over.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Updates")});
    EXPECT_EQ(site.requests().size(), 2);   // one feed and one signature
}

TEST_F(UpdateManagerTest, SkippedVersionIsNotOfferedAgain)
{
    site.publish(release_record(QStringLiteral("2.0.0")));
    auto m = coordinator();
    EXPECT_TRUE(check(*m));
    ASSERT_NE(m->notification_dialog(), nullptr);
    m->notification_dialog()->skip_button()->click();
    // The skipped version is kept in the settings, which the next check consults.
    EXPECT_EQ(m->version_manager()->settings().skip_version.value_or(QString()), QStringLiteral("2.0.0"));
    // The dialog is gone only after the event loop has turned, so its end is waited for.
    EXPECT_TRUE(eventually([&] { return m->notification_dialog() == nullptr; }));
    // Even a manual check passes over the skipped version and reports no update.
    EXPECT_FALSE(check(*m));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Updates")});
}

TEST_F(UpdateManagerTest, ReleaseWithoutAddressSaysDownloadError)
{
    // Only the version is given here, so the release can be offered but has no file to fetch.
    site.publish(release_record(QStringLiteral("2.0.0")));
    auto m = coordinator();
    ASSERT_TRUE(check(*m));
    accept_offer(*m, false);
    EXPECT_TRUE(eventually([&] { return !said.isEmpty(); }));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Download Error")});
    EXPECT_EQ(site.requests().size(), 2);   // the feed and its signature only
}

TEST_F(UpdateManagerTest, AsksBeforeInstallingAndANoToRestartEndsTheFlow)
{
    // The two programs differ in size and filling, so comparing bytes tells which one is in place.
    make_program(exe(), 1'100'000, "A");
    const QString release = make_program(dir.filePath(QStringLiteral("release")), 1'200'000, "B");
    // Makes the new program answer its --version run with the published version, as the
    // installation expects.
    qputenv("KESTROVA_FAKE_MODE", "print:2.0.0");
    publish_program(release, QStringLiteral("2.0.0"));
    auto m = coordinator();
    m->set_current_version(QStringLiteral("1.0.0"));
    QSignalSpy installed(m.get(), &UpdateManager::update_installation_completed);
    refuse_restart = true;
    ASSERT_TRUE(check(*m));
    accept_offer(*m, false);
    EXPECT_TRUE(eventually([&] { return titles().contains(QStringLiteral("Install Update")); }, 60000));
    // Yes to installing, No to restarting.
    ASSERT_TRUE(eventually([&] { return installed.count() == 1; }, 60000));
    ASSERT_TRUE(eventually([&] { return titles().contains(QStringLiteral("Restart Required")); }, 60000));
    // Declining the restart launches nothing, but the installation stands: the file is the release
    // and the current version has moved on.
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(file_bytes(exe()), file_bytes(release));
    EXPECT_EQ(m->version_manager()->current_version(), QStringLiteral("2.0.0"));
    // The installed release is not offered again.
    said.clear();
    EXPECT_FALSE(check(*m));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("No Updates")});
}

// The server sends the head of the installer and then nothing: Cancel ends
// the download at once (not at the next byte or the 30 s limit) and the
// window turns its event loop all the while.
TEST_F(UpdateManagerTest, CancelStopsADownloadWaitingOnASilentServer)
{
    StandInReply silent{200, {}, QByteArray(2'000'000, 'x')};
    // Stalls before the first byte of the body, so the download has nothing to wake it.
    silent.stall_after = 0;
    site.set("/files/2.0.0", silent);
    // The hash is only a filler of the right length; the download never gets far enough to compare
    // it.
    site.publish(release_record(QStringLiteral("2.0.0"), QStringLiteral("stable"), site.url(QStringLiteral("/files/2.0.0")),
                                QString(64, u'a')));
    auto m = coordinator();
    QSignalSpy cancelled(m->downloader(), &UpdateDownloader::download_cancelled);
    QSignalSpy failed(m.get(), &UpdateManager::update_failed);
    int ticks = 0;
    QTimer ticker;
    // Counts only while the event loop turns, so a blocked window would stop the ticks.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(check(*m));
    accept_offer(*m, false);
    // The third request is the installer's, after the feed and its signature.
    ASSERT_TRUE(eventually([&] { return site.requests().size() == 3 && m->downloader()->is_busy(); }));
    const int before = ticks;
    ASSERT_TRUE(eventually([&] { return ticks >= before + 10; }));
    EXPECT_TRUE(m->is_busy());
    ASSERT_NE(m->progress_dialog(), nullptr);
    // Emitted directly, since a click on the button would first ask for confirmation.
    emit m->progress_dialog()->cancel_requested();
    // Five seconds is well under the 30 s limit, so only a real cancel can end it in time.
    EXPECT_TRUE(eventually([&] { return !m->is_busy(); }, 5000));
    EXPECT_EQ(cancelled.count(), 1);
    // A cancel is reported as such and not as a failure, and it takes the progress window away.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(m->progress_dialog(), nullptr);
}

// A release whose --version run hangs: the window keeps answering while the
// installation waits on it, and the failure comes back to it.
TEST_F(UpdateManagerTest, InstallationRunsOffTheWindowsThread)
{
    make_program(exe(), 1'100'000, "A");
    const QByteArray running = file_bytes(exe());
    const QString release = make_program(dir.filePath(QStringLiteral("release")), 1'200'000, "B");
    qputenv("KESTROVA_FAKE_MODE", "hang");
    publish_program(release, QStringLiteral("2.0.0"));
    auto m = coordinator();
    m->set_current_version(QStringLiteral("1.0.0"));
    // Short enough to end the hanging run soon, long enough for the ten ticks of 20 ms below.
    m->installer()->set_verify_timeout_ms(2000);
    QSignalSpy started(m.get(), &UpdateManager::update_installation_started);
    QSignalSpy failed(m.get(), &UpdateManager::update_failed);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(check(*m));
    accept_offer(*m, true);
    ASSERT_TRUE(eventually([&] { return started.count() == 1; }, 60000));
    const int before = ticks;
    ASSERT_TRUE(eventually([&] { return ticks >= before + 10; }));
    EXPECT_TRUE(m->is_busy());
    // No failure yet, so the ticks were counted while the installation was still waiting.
    EXPECT_EQ(failed.count(), 0);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }, 60000));
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("installation"));
    EXPECT_TRUE(eventually([&] { return !m->is_busy(); }));
    EXPECT_EQ(file_bytes(exe()), running);   // the running program stayed
}

// From the first build to the relinked second one, then a broken release rolled back.
TEST_F(UpdateManagerTest, UpdatesOneBuildToTheNextAndRollsBackABrokenRelease)
{
    // The folder of the built programs comes from the environment; both builds must be there
    // before this test runs.
    const QString binaries = qEnvironmentVariable("KESTROVA_BINARY_DIR");
    const QString build_a = binaries + QStringLiteral("/kestrova");
    const QString build_b = binaries + QStringLiteral("/tests/kestrova_version_b");
    // QFile::copy does not create missing folders.
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    ASSERT_TRUE(QFile::copy(build_a, exe()));
    write_file(dir.filePath(QStringLiteral("config.json")), R"({"app_version": "1.0.0"})");
    publish_program(build_b, QStringLiteral("9.9.9"));

    auto m = coordinator();
    m->set_current_version(QStringLiteral("1.0.0"));
    QSignalSpy installed(m.get(), &UpdateManager::update_installation_completed);
    ASSERT_TRUE(check(*m));
    accept_offer(*m, true);
    ASSERT_TRUE(eventually([&] { return titles().contains(QStringLiteral("Restart Required")); }, 120000));
    EXPECT_FALSE(titles().contains(QStringLiteral("Install Update")));   // installed at once
    EXPECT_EQ(installed.count(), 1);
    // The restart launches the same path as before, now holding the new build.
    EXPECT_EQ(launched, QStringList{exe()});

    QProcess run;
    // The launcher only records, so the test runs the installed program itself to see its version.
    run.start(exe(), {QStringLiteral("--version")});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).trimmed(), QStringLiteral("9.9.9"));
    EXPECT_EQ(config_version(), QStringLiteral("9.9.9"));
    const QList<BackupInfo> backups = m->installer()->get_available_backups();
    ASSERT_EQ(backups.size(), 1);
    // The backup holds the build that was replaced, which is what a rollback needs.
    EXPECT_EQ(sha256_of(backups[0].backup_path + QStringLiteral("/kestrova")), sha256_of(build_a));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("app/logs"))));

    // A release whose program fails its --version run.
    const QString broken = make_program(dir.filePath(QStringLiteral("broken")), 1'200'000);
    qputenv("KESTROVA_FAKE_MODE", "exit3");
    // 9.9.10 is newer than 9.9.9 only when the parts are compared as numbers; as text it would
    // sort before it.
    publish_program(broken, QStringLiteral("9.9.10"));
    said.clear();
    QSignalSpy failed(m.get(), &UpdateManager::update_failed);
    ASSERT_TRUE(check(*m));
    accept_offer(*m, true);
    ASSERT_TRUE(eventually([&] { return failed.count() == 1; }, 60000));
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("installation"));
    EXPECT_EQ(config_version(), QStringLiteral("9.9.9"));
    // After the rollback the program and config.json are both those of 9.9.9, the last release
    // that worked.
    EXPECT_EQ(sha256_of(exe()), sha256_of(build_b));
    EXPECT_FALSE(QFile::exists(m->installer()->installed_copy_path()));
    // Still the one launch of the first update; the failed one asks for no restart.
    EXPECT_EQ(launched.size(), 1);
}

} // namespace

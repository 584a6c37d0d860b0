/*
 * Installs padded copies of a small fake program over an application laid out in a temporary
 * folder, then checks the swap, the backup, the rollback and the refusals. `SetUp` writes version
 * 1.0.0 with its configuration and builds the installer on top of it. The environment variable
 * `KESTROVA_FAKE_MODE` decides how the fake program behaves when the installer runs it for
 * verification, so it must be set before the install call. The injected clock decides the backup
 * names.
 */
#include "core/update/update_installer.h"
#include "core/update/update_program_fixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrova::update;
using namespace kestrova::testing;

namespace {

// Whether any process still runs the given program.
bool process_running(const QString& program)
{
    // Linux lists each process as a folder under `/proc`, and `cmdline` starts with the program
    // path as it was launched. This is a prefix match, so a longer path with the same beginning
    // counts too. Processes that end during the walk fail to open and are skipped.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(QFile::encodeName(program)))
            return true;
    }
    return false;
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Size and tag both differ from those in `update_file`, so the old and the new program can
        // never compare equal.
        make_program(exe(), 1'200'000, "A");
        write_file(dir.filePath(QStringLiteral("config.json")), R"({"app_version": "1.0.0"})");
        write_file(dir.filePath(QStringLiteral("data/config/preferences.json")), "{}");
        // This file and `private.json` are expected to stay out of backups, while
        // `preferences.json` goes in.
        write_file(dir.filePath(QStringLiteral("data/config/firebase_session.json")), "secret");
        write_file(dir.filePath(QStringLiteral("data/config/private.json")), "mine");
        // The mode is set after the write because `write_file` is what creates the file.
        QFile::setPermissions(dir.filePath(QStringLiteral("data/config/private.json")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        installer = std::make_unique<UpdateInstaller>(dir.path(), exe());
        installer->set_verify_timeout_ms(2000);
        // Reads the member at each call, so a test can move the time between two installs.
        installer->set_clock([this] { return clock; });
    }
    // The environment belongs to the whole process, so a mode left behind would reach later tests.
    void TearDown() override { qunsetenv("KESTROVA_FAKE_MODE"); }
    QString exe() const { return dir.filePath(QStringLiteral("app/kestrova")); }
    QString update_file(const QByteArray& tag = "B") { return make_program(dir.filePath(QStringLiteral("App-2.0.0")), 1'300'000, tag); }
    bool install(const QString& file, const char* mode = "print:2.0.0", bool backup = true)
    {
        // The installer's child process inherits this variable. The default mode reports 2.0.0,
        // the version asked for below, and the digest is the file's own, so an install fails only
        // through what the test changes.
        qputenv("KESTROVA_FAKE_MODE", mode);
        return installer->install_update(file, QStringLiteral("2.0.0"), backup, sha256_of(file));
    }

    QTemporaryDir dir;
    QDateTime clock = QDateTime(QDate(2025, 3, 9), QTime(10, 11, 12));
    std::unique_ptr<UpdateInstaller> installer;
};

TEST_F(InstallerTest, VerifiedCopyTakesOverAndTheBackupHoldsTheOldOne)
{
    // Read before the install, which overwrites this path.
    const QByteArray old_program = file_bytes(exe());
    const QString file = update_file();
    QSignalSpy completed(installer.get(), &UpdateInstaller::installation_completed);
    QStringList stages;
    QObject::connect(installer.get(), &UpdateInstaller::installation_progress, installer.get(),
                     [&](const InstallationProgress& p) { stages.append(p.stage); });

    ASSERT_TRUE(install(file));
    // Pins the order as well as the set: the backup comes before anything is touched, and
    // verification comes after the copy is in place.
    EXPECT_EQ(stages.join(u','), QStringLiteral("backup,prepare,stop,install,verify,complete"));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(file_bytes(exe()), file_bytes(file));
    EXPECT_TRUE(QFileInfo(exe()).isExecutable());
    // The copy used for verification must not remain once the program has been replaced.
    EXPECT_FALSE(QFile::exists(installer->installed_copy_path()));
    // The installed program keeps the update file's modification time rather than the time of the
    // install.
    EXPECT_EQ(QFileInfo(exe()).lastModified(), QFileInfo(file).lastModified());

    const QList<BackupInfo> backups = installer->get_available_backups();
    ASSERT_EQ(backups.size(), 1);
    // The id is the injected time, 2025-03-09 10:11:12, written without separators.
    EXPECT_EQ(backups[0].backup_id, QStringLiteral("backup_20250309_101112"));
    EXPECT_EQ(backups[0].version, QStringLiteral("1.0.0"));
    const QString folder = installer->backups_dir() + QStringLiteral("/backup_20250309_101112");
    EXPECT_EQ(file_bytes(folder + QStringLiteral("/kestrova")), old_program);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/config.json")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/config/preferences.json")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config/firebase_session.json")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config/private.json")));
    // The final 2 is the length of `{}` in `preferences.json`. Had the session and private files
    // been copied, the sum would be 10 bytes larger.
    EXPECT_EQ(backups[0].backup_size, old_program.size() + QFileInfo(dir.filePath(QStringLiteral("config.json"))).size() + 2);
}

struct VerifyCase {
    const char* name;
    const char* mode;
};

class InstallerVerifyFailure : public InstallerTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(InstallerVerifyFailure, RollsBackAndLeavesTheProgramAlone)
{
    const QByteArray old_program = file_bytes(exe());
    // Shorter than the fixture's 2 s because the hanging program uses up the whole limit.
    installer->set_verify_timeout_ms(500);
    QSignalSpy failed(installer.get(), &UpdateInstaller::installation_failed);
    QSignalSpy rolled_back(installer.get(), &UpdateInstaller::rollback_completed);
    // The configuration changes after the backup; the rollback brings the old one back.
    QObject::connect(installer.get(), &UpdateInstaller::backup_completed, installer.get(), [this] {
        write_file(dir.filePath(QStringLiteral("config.json")), R"({"app_version": "broken"})");
        write_file(dir.filePath(QStringLiteral("data/config/preferences.json")), "changed");
    });

    EXPECT_FALSE(install(update_file(), GetParam().mode));
    ASSERT_EQ(failed.count(), 1);
    // The message is the same whether the program exits with an error, reports another version or
    // hangs.
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("Installation failed: Installation verification failed"));
    EXPECT_EQ(rolled_back.count(), 1);
    EXPECT_EQ(file_bytes(exe()), old_program);
    EXPECT_EQ(file_bytes(dir.filePath(QStringLiteral("config.json"))), R"({"app_version": "1.0.0"})");
    EXPECT_EQ(file_bytes(dir.filePath(QStringLiteral("data/config/preferences.json"))), "{}");
    // Neither file is in the backup, so a rollback that replaced the whole configuration folder
    // would lose them. It may write back only what was saved.
    EXPECT_EQ(file_bytes(dir.filePath(QStringLiteral("data/config/firebase_session.json"))), "secret");
    EXPECT_EQ(file_bytes(dir.filePath(QStringLiteral("data/config/private.json"))), "mine");
    EXPECT_FALSE(QFile::exists(installer->installed_copy_path()));
    // After the timeout the hanging program must have been ended, not just abandoned.
    EXPECT_FALSE(process_running(installer->installed_copy_path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerVerifyFailure, ::testing::Values(
    VerifyCase{"ExitCode3", "exit3"},
    VerifyCase{"WrongVersion", "print:2.0.1"},
    VerifyCase{"Hangs", "hang"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    // Creates the faulty file in the given folder and returns its path.
    std::function<QString(const QString& folder)> make;
    // Compared in full after the fixed prefix, not searched for as a part.
    const char* log_part;
};

class InstallerFileCheck : public InstallerTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(InstallerFileCheck, RefusesTheFile)
{
    const QByteArray old_program = file_bytes(exe());
    QSignalSpy failed(installer.get(), &UpdateInstaller::installation_failed);
    // The program itself would verify well, so a refusal can come only from the file or its
    // digest.
    qputenv("KESTROVA_FAKE_MODE", "print:2.0.0");
    const QString file = GetParam().make(dir.path());
    // The digest `00` matches no file. The first four cases still expect the validation message,
    // which shows that those checks come before the digest. No backup is asked for.
    EXPECT_FALSE(installer->install_update(file, QStringLiteral("2.0.0"), false, QStringLiteral("00")));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("Installation failed: ") + QString::fromUtf8(GetParam().log_part));
    EXPECT_EQ(file_bytes(exe()), old_program);
    EXPECT_FALSE(QFile::exists(installer->installed_copy_path()));
}

// Each case breaks one thing. NotElf has an acceptable size but the wrong content, and TooSmall is
// the fake program without padding. DigestDiffers is a good program, so it gets past the file
// checks and fails on the digest.
INSTANTIATE_TEST_SUITE_P(Cases, InstallerFileCheck, ::testing::Values(
    FileCase{"Missing", [](const QString& d) -> QString { return d + QStringLiteral("/nothing"); }, "Update file validation failed"},
    FileCase{"NotElf", [](const QString& d) -> QString {
        write_file(d + QStringLiteral("/App-2.0.0"), QByteArray(2'000'000, 'x'));
        return d + QStringLiteral("/App-2.0.0"); }, "Update file validation failed"},
    FileCase{"TooSmall", [](const QString& d) -> QString { return make_program(d + QStringLiteral("/App-2.0.0"), 0); }, "Update file validation failed"},
    FileCase{"TooLargeSparse", [](const QString& d) -> QString {
        const QString path = make_program(d + QStringLiteral("/App-2.0.0"), 0);
        // One byte over 500 MiB (500 * 1048576 = 524288000). Growing the file by `resize` writes
        // no data, so it takes little disk space where the file system supports sparse files.
        QFile(path).resize(524'288'001);
        return path; }, "Update file validation failed"},
    FileCase{"DigestDiffers", [](const QString& d) -> QString { return make_program(d + QStringLiteral("/App-2.0.0")); }, "Installation verification failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, AtMostFiveBackupsAreKept)
{
    for (int i = 0; i < 6; ++i) {
        // Ids have a resolution of one second, so each install needs its own. The six run from
        // 10:11:13 to 10:11:18.
        clock = clock.addSecs(1);
        ASSERT_TRUE(install(update_file(QByteArray::number(i)))) << i;
    }
    const QList<BackupInfo> backups = installer->get_available_backups();
    ASSERT_EQ(backups.size(), 5);
    // The list is oldest first. With six made and five kept, `101113` is gone and `101114` leads.
    EXPECT_EQ(backups[0].backup_id, QStringLiteral("backup_20250309_101114"));
    EXPECT_FALSE(QFile::exists(installer->backups_dir() + QStringLiteral("/backup_20250309_101113")));
    // The metadata file says the same after a restart.
    UpdateInstaller again(dir.path(), exe());
    EXPECT_EQ(again.get_available_backups().size(), 5);
}

TEST_F(InstallerTest, MetadataCannotPointOutsideTheBackups)
{
    write_file(dir.filePath(QStringLiteral("outside/config.json")), "outside");
    // The entry lists the live `config.json`, so a rollback that followed the id out of the
    // backups folder would overwrite that file with the outside copy.
    const QJsonObject entry{{QStringLiteral("backup_id"), QStringLiteral("../../outside")},
                            {QStringLiteral("files_backed_up"), QJsonArray{dir.filePath(QStringLiteral("config.json"))}}};
    QJsonObject forged{{QStringLiteral("../../outside"), entry}};
    // The second entry has a well-formed id and puts the foreign folder in `backup_path` instead.
    QJsonObject valid_id = entry;
    valid_id[QStringLiteral("backup_id")] = QStringLiteral("backup_20250101_000000");
    valid_id[QStringLiteral("backup_path")] = dir.filePath(QStringLiteral("outside"));
    forged[QStringLiteral("backup_20250101_000000")] = valid_id;
    write_file(installer->backups_dir() + QStringLiteral("/backup_metadata.json"), QJsonDocument(forged).toJson());

    // `QJsonObject` keeps its keys sorted and `.` sorts before `b`, so the forged id is met first.
    // That is why the list is empty although the other id is well formed.
    UpdateInstaller reloaded(dir.path(), exe());
    EXPECT_TRUE(reloaded.get_available_backups().isEmpty());   // loading stops at the forged entry
    EXPECT_FALSE(reloaded.rollback_to_backup(QStringLiteral("../../outside")));

    forged.remove(QStringLiteral("../../outside"));
    write_file(installer->backups_dir() + QStringLiteral("/backup_metadata.json"), QJsonDocument(forged).toJson());
    UpdateInstaller second(dir.path(), exe());
    ASSERT_EQ(second.get_available_backups().size(), 1);
    // The folder is derived from the id, and the path stored in the metadata is ignored.
    EXPECT_EQ(second.get_available_backups()[0].backup_path, installer->backups_dir() + QStringLiteral("/backup_20250101_000000"));
    EXPECT_FALSE(second.rollback_to_backup(QStringLiteral("backup_20250101_000000")));   // no such folder
    EXPECT_EQ(file_bytes(dir.filePath(QStringLiteral("config.json"))), R"({"app_version": "1.0.0"})");
}

TEST_F(InstallerTest, RestartStartsTheRecordedProgramOnce)
{
    QStringList started;
    // Replaces the real start, so no process is launched; returning true reports success to the
    // installer.
    installer->set_launcher([&](const QString& program) { started.append(program); return true; });
    installer->restart_application();
    // Comparing the whole list checks both the path and that there was just one start.
    EXPECT_EQ(started, QStringList{exe()});
}

} // namespace

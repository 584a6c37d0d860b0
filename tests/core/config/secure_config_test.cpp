/*
 * Checks which settings come out of the files in a folder, the FIREBASE_WEB_CONFIG variable and
 * the built-in defaults. The two fixture suites work alike: a test writes files or sets the
 * variable, builds a new manager on the folder, since construction is when the settings are taken
 * in, and then compares values or the file's exact bytes. One suite covers the defaults, how they
 * reach the disk and how loosely typed JSON is read; the other covers the order of sources for the
 * web configuration. The last test needs no folder and checks which service addresses are
 * accepted.
 */
#include "core/config/firebase_web_config.h"
#include "core/base/atomic_file.h"

#include <cerrno>
#include "core/config/secure_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The variable belongs to the whole process. It is cleared before a test in case the surrounding
// shell has set it, and afterwards so that one test's value can't reach the next.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qunsetenv("FIREBASE_WEB_CONFIG");
    }
    void TearDown() override { qunsetenv("FIREBASE_WEB_CONFIG"); }

    // Missing parent folders are created, so writing a file under config also brings that folder
    // into being.
    void write(const QString& name, const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing file and an empty one both read as empty bytes, so tests about absence ask
    // QFile::exists instead.
    QByteArray read(const QString& name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

using SecureConfigTest = SettingsFolder;

// The folder is made first because the manager writes its defaults only into an existing config
// folder. The comparison is byte for byte, and the keys are not in alphabetical order, whereas a
// QJsonObject sorts its keys; writing the defaults out through one would break this test.
TEST_F(SecureConfigTest, FirstStartWritesTheTenDefaultsInOrder)
{
    QDir(dir.path()).mkdir(QStringLiteral("config"));
    const SecureConfigManager manager(dir.path());
    EXPECT_EQ(read(QStringLiteral("config/secure_firebase_config.json")).toStdString(),
              "{\n"
              "  \"project_id\": \"kestrova-app\",\n"
              "  \"auth_domain\": \"kestrova-app.firebaseapp.com\",\n"
              "  \"functions_base_url\": \"https://us-central1-kestrova-app.cloudfunctions.net\",\n"
              "  \"enabled\": true,\n"
              "  \"auto_sync\": false,\n"
              "  \"sync_interval\": 300,\n"
              "  \"remember_session\": true,\n"
              "  \"timeout_seconds\": 30,\n"
              "  \"retry_attempts\": 3,\n"
              "  \"backend_type\": \"appwrite\"\n"
              "}");
    EXPECT_TRUE(manager.config().is_configured());
    EXPECT_EQ(manager.config().sync_interval_seconds(), 300);
    EXPECT_FALSE(manager.config().is_auto_sync());
}

TEST_F(SecureConfigTest, DefaultsAreWrittenWholeOrNotAtAll)
{
    QDir(dir.path()).mkdir(QStringLiteral("config"));
    const QString path = dir.filePath(QStringLiteral("config/secure_firebase_config.json"));
    // A full disk: the write of the temporary file fails.
    kestrova::atomic_file::set_write_fault([](const QString& file) { return file.endsWith(u".tmp") ? ENOSPC : 0; });
    // For this manager the hook answers ENOSPC on names ending in .tmp and 0, meaning no fault, on
    // others. The constructor still has to finish and leave usable settings behind.
    const SecureConfigManager refused(dir.path());
    // The hook stays set until it is replaced, so it is cleared before the second manager, whose
    // write must succeed.
    kestrova::atomic_file::set_write_fault({});
    EXPECT_FALSE(QFile::exists(path)) << "no cut-off settings file";
    // Covers the temporary file too: a failed write has to clean up after itself.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("config"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(refused.config().is_enabled()) << "the defaults still apply in memory";

    const SecureConfigManager written(dir.path());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(kestrova::atomic_file::readable_by_others(path));
}

TEST_F(SecureConfigTest, WithoutAConfigFolderNothingIsWritten)
{
    const SecureConfigManager manager(dir.path());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config/secure_firebase_config.json"))));
    EXPECT_EQ(manager.config().backend_type_text().toStdString(), "appwrite");
    EXPECT_TRUE(manager.config().is_enabled());
}

// Flags follow the truth of the JSON value and not its type: "no" and 1 count as true, "" and 0 as
// false. A missing key keeps its default, so a file with nothing but backend_type is still
// configured, while an empty functions_base_url or a false enabled makes it unconfigured. A
// backend_type that is no string, such as 7, reads as empty text and not as the default.
TEST_F(SecureConfigTest, ValuesAreTakenAsTheFileHoldsThem)
{
    struct Case {
        const char* json;
        bool configured;
        bool auto_sync;
        std::string backend;
    };
    const Case cases[] = {
        {R"({"backend_type": "direct_firebase"})", true, false, "direct_firebase"},
        {R"({"functions_base_url": ""})", false, false, "appwrite"},
        {R"({"enabled": false})", false, false, "appwrite"},
        {R"({"enabled": "no", "auto_sync": 1})", true, true, "appwrite"},
        {R"({"enabled": "", "auto_sync": "yes"})", false, true, "appwrite"},
        {R"({"enabled": 0, "backend_type": 7, "api_key": "k"})", false, false, ""},
    };
    for (const Case& c : cases) {
        write(QStringLiteral("config/secure_firebase_config.json"), c.json);
        const SecureConfigManager manager(dir.path());
        EXPECT_EQ(manager.config().is_configured(), c.configured) << c.json;
        EXPECT_EQ(manager.config().is_auto_sync(), c.auto_sync) << c.json;
        EXPECT_EQ(manager.config().backend_type_text().toStdString(), c.backend) << c.json;
        EXPECT_EQ(read(QStringLiteral("config/secure_firebase_config.json")).toStdString(), c.json) << "never rewritten";
    }
}

// The text breaks off after a complete "enabled": false, yet that value must not be taken: a file
// that doesn't parse is ignored as a whole. It also stays on disk as it was, so the user can still
// repair it.
TEST_F(SecureConfigTest, BrokenFileKeepsTheDefaults)
{
    write(QStringLiteral("config/secure_firebase_config.json"), "{\"enabled\": false,");
    const SecureConfigManager manager(dir.path());
    EXPECT_TRUE(manager.config().is_configured());
    EXPECT_EQ(manager.config().backend_type_text().toStdString(), "appwrite");
    EXPECT_EQ(read(QStringLiteral("config/secure_firebase_config.json")).toStdString(), "{\"enabled\": false,");
}

// Neither file lies in the config folder, which doesn't exist here. With both present the 120 of
// the second one written wins, so the order of names decides and not the order of writing; the 60
// shows once that file is gone.
TEST_F(SecureConfigTest, OtherSettingsFilesAreFoundInOrder)
{
    write(QStringLiteral("secure_firebase_config.json"), R"({"sync_interval": 60})");
    write(QStringLiteral("secure_firebase_config_replit.json"), R"({"sync_interval": 120})");
    EXPECT_EQ(SecureConfigManager(dir.path()).config().sync_interval_seconds(), 120);
    QFile::remove(dir.filePath(QStringLiteral("secure_firebase_config_replit.json")));
    EXPECT_EQ(SecureConfigManager(dir.path()).config().sync_interval_seconds(), 60);
}

using WebConfigTest = SettingsFolder;

TEST_F(WebConfigTest, SettingsFileGivesEveryKeyUnderBothNames)
{
    write(QStringLiteral("config/secure_firebase_config.json"),
          R"({"api_key": "key-1", "database_url": "https://db.example", "enabled": true})");
    // Set to a different key on purpose: key-1 in the result proves that the settings file goes
    // before the variable.
    qputenv("FIREBASE_WEB_CONFIG", R"({"apiKey": "from-env"})");
    const QJsonObject map = load_firebase_web_config(dir.path(), FirebaseManager(dir.path()));
    EXPECT_EQ(map.value(QStringLiteral("api_key")).toString().toStdString(), "key-1");
    EXPECT_EQ(map.value(QStringLiteral("apiKey")).toString().toStdString(), "key-1");
    EXPECT_EQ(map.value(QStringLiteral("databaseURL")).toString().toStdString(), "https://db.example");
    // A key the file lacks is present as an empty string. QJsonObject::value gives an undefined
    // value for an absent key, which would not equal this one, and the project isn't filled in
    // from the defaults either.
    EXPECT_EQ(map.value(QStringLiteral("app_id")), QJsonValue(QString()));
    EXPECT_EQ(map.value(QStringLiteral("projectId")), QJsonValue(QString()));
    EXPECT_FALSE(map.contains(QStringLiteral("enabled")));
}

// A settings file that exists but can't be parsed ends the search with an empty map; the
// deployment defaults don't step in as they do when the file is absent.
TEST_F(WebConfigTest, BrokenSettingsFileGivesAnEmptyMap)
{
    write(QStringLiteral("config/secure_firebase_config.json"), "not json");
    EXPECT_TRUE(load_firebase_web_config(dir.path(), FirebaseManager(dir.path())).isEmpty());
}

TEST_F(WebConfigTest, FallbackComesFromTheEnvironmentThenFilesThenDefaults)
{
    qputenv("FIREBASE_WEB_CONFIG", R"({"apiKey": "env-key", "databaseURL": "https://env.example"})");
    write(QStringLiteral("firebase_config.json"), R"({"api_key": "file-key"})");
    QJsonObject map = load_firebase_web_config(dir.path(), FirebaseManager(dir.path()));
    EXPECT_EQ(map.value(QStringLiteral("api_key")).toString().toStdString(), "env-key");
    EXPECT_EQ(map.value(QStringLiteral("database_url")).toString().toStdString(), "https://env.example");
    EXPECT_FALSE(map.contains(QStringLiteral("project_id"))) << "the variable is taken unchanged";

    qunsetenv("FIREBASE_WEB_CONFIG");
    map = load_firebase_web_config(dir.path(), FirebaseManager(dir.path()));
    EXPECT_EQ(map.value(QStringLiteral("apiKey")).toString().toStdString(), "file-key");
    // The file gives no database address, so this key is filled from the deployment defaults,
    // unlike the variable's map above, which stays without a project_id.
    EXPECT_EQ(map.value(QStringLiteral("database_url")).toString(), deployment::database_url());

    write(QStringLiteral("secure_firebase_config.json"), R"({"project_id": "other-project"})");
    map = load_firebase_web_config(dir.path(), FirebaseManager(dir.path()));
    EXPECT_EQ(map.value(QStringLiteral("projectId")).toString().toStdString(), "other-project");
    // firebase_config.json still holds file-key, but the file just written goes before it and the
    // two are not merged, so the key is empty.
    EXPECT_EQ(map.value(QStringLiteral("api_key")), QJsonValue(QString()));

    QFile::remove(dir.filePath(QStringLiteral("secure_firebase_config.json")));
    QFile::remove(dir.filePath(QStringLiteral("firebase_config.json")));
    map = load_firebase_web_config(dir.path(), FirebaseManager(dir.path()));
    EXPECT_EQ(map.value(QStringLiteral("project_id")).toString(), deployment::project_id());
    EXPECT_EQ(map.value(QStringLiteral("storageBucket")).toString(), deployment::storage_bucket());
}

// Unlike a broken settings file, a broken variable counts as no configuration: the manager's own
// map is empty and the loader goes on to the defaults, given under both key names.
TEST_F(WebConfigTest, UnreadableEnvironmentFallsBackToTheDefaults)
{
    qputenv("FIREBASE_WEB_CONFIG", "{broken");
    const FirebaseManager manager(dir.path());
    EXPECT_TRUE(manager.config.isEmpty());
    const QJsonObject map = load_firebase_web_config(dir.path(), manager);
    EXPECT_EQ(map.value(QStringLiteral("database_url")).toString(), deployment::database_url());
    EXPECT_EQ(map.value(QStringLiteral("databaseURL")).toString(), deployment::database_url());
}

TEST(ServiceUrlTest, PlainHttpOnlyOnThisComputer)
{
    const QString fallback = QStringLiteral("https://default.example");
    const std::pair<const char*, const char*> cases[] = {
        {"https://identitytoolkit.googleapis.com/", "https://identitytoolkit.googleapis.com"},
        {"http://127.0.0.1:9099/identitytoolkit.googleapis.com", "http://127.0.0.1:9099/identitytoolkit.googleapis.com"},
        {"http://127.8.0.3:80", "http://127.8.0.3:80"},
        {"http://localhost:9099", "http://localhost:9099"},
        {"http://[::1]:9099", "http://[::1]:9099"},
        {"http://example.com/identity", "https://default.example"},
        {"http://10.0.0.1:9099", "https://default.example"},
        {"http://127.0.0.1.example.com", "https://default.example"},
        {"ftp://127.0.0.1", "https://default.example"},
        {"", "https://default.example"},
    };
    for (const auto& [configured, expected] : cases)
        EXPECT_EQ(checked_service_url(QString::fromUtf8(configured), fallback, QStringLiteral("test")).toStdString(), expected)
            << configured;
}

} // namespace

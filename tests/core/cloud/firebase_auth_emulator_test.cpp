// Sign-in and token refresh against the real Auth emulator of firebase-tools,
// started on a free loopback port with a demo project (offline, no login).
#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/firebase_rest.h"
#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace kestrova;

namespace {

// The source tree: from the environment, else the nearest folder above the
// test binary that holds the start script (build folders sit inside the tree).
QString source_root()
{
    // The environment value is returned as it stands, with no check that the folder exists, so it
    // wins over the search below.
    const QString configured = qEnvironmentVariable("KESTROVA_SOURCE_DIR");
    if (!configured.isEmpty())
        return configured;
    QDir dir(QCoreApplication::applicationDirPath());
    // Looks in the binary's own folder and then in up to four parents, since cdUp() runs after
    // each miss. A binary in /src/build/tests/core is found at level 3, when dir has become /src.
    for (int level = 0; level < 5; ++level, dir.cdUp())
        if (QFile::exists(dir.filePath(QStringLiteral("scripts/start-auth-emulator"))))
            return dir.absolutePath();
    return {};
}

// One emulator serves the whole suite, so its port, PID and failure texts are static.
// SetUpTestSuite() leaves either a positive pid_, a skip_reason_ or a start_error_, and SetUp()
// turns that outcome into a run, a skip or a failure.
class AuthEmulatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString root = source_root();
        const QString script = QDir(root).filePath(QStringLiteral("scripts/start-auth-emulator"));
        // An empty root has to be tested on its own: QDir of an empty path means the working
        // directory, and the lookup would then search there.
        if (root.isEmpty() || !QFile::exists(QDir(root).filePath(QStringLiteral("node_modules/.bin/firebase")))) {
            skip_reason_ = "firebase-tools is not installed in node_modules (run scripts/install-deps)";
            return;
        }
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The probe is closed before the script starts,
        // because the emulator has to bind that same number.
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();

        QProcess starter;
        starter.start(script, {QString::number(port_), QStringLiteral("demo-kestrova")});
        // The script must end by itself within two minutes and leave the emulator running. On a
        // timeout or a non-zero exit pid_ stays 0, so the test fails with the script's error
        // output instead of being skipped.
        if (!starter.waitForFinished(120000) || starter.exitCode() != 0) {
            start_error_ = QString::fromUtf8(starter.readAllStandardError()).toStdString();
            starter.kill();
            return;
        }
        const QString output = QString::fromUtf8(starter.readAllStandardOutput());
        // The script's output is the only source of the PID: "PID 4711" gives 4711, which teardown
        // needs to stop the emulator.
        const auto match = QRegularExpression(QStringLiteral("PID (\\d+)")).match(output);
        if (match.hasMatch())
            pid_ = match.captured(1).toLongLong();
        else
            start_error_ = "no PID in: " + output.toStdString();
    }

    static void TearDownTestSuite()
    {
        // Nothing was started, so there is nothing to stop. The check also matters for kill()
        // itself: a target of 0 would signal the test's own process group.
        if (pid_ <= 0)
            return;
        // The emulator runs in its own process group, led by this PID.
        ::kill(-pid_t(pid_), SIGTERM);
        // Signal 0 delivers nothing and only asks whether the process still exists. After at most
        // 100 x 100 ms, about ten seconds, SIGKILL goes to whatever is left of the group.
        for (int i = 0; i < 100 && ::kill(pid_t(pid_), 0) == 0; ++i)
            QThread::msleep(100);
        ::kill(-pid_t(pid_), SIGKILL);
        pid_ = 0;
    }

    void SetUp() override
    {
        // Missing tools skip the test, while an emulator that failed to start is a failure. Either
        // way the test body does not run.
        if (!skip_reason_.empty())
            GTEST_SKIP() << skip_reason_;
        ASSERT_GT(pid_, 0) << "the Auth emulator did not start: " << start_error_;
    }

    QString url(const char* service) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(QLatin1String(service));
    }
    QJsonObject web_config() const
    {
        return QJsonObject{{QStringLiteral("api_key"), QStringLiteral("demo-api-key")},
                           {QStringLiteral("apiKey"), QStringLiteral("demo-api-key")},
                           {QStringLiteral("project_id"), QStringLiteral("demo-kestrova")},
                           {QStringLiteral("database_url"), QString()},
                           {QStringLiteral("identity_url"), url("identitytoolkit.googleapis.com")},
                           {QStringLiteral("securetoken_url"), url("securetoken.googleapis.com")}};
    }
    // Clients made in one test share the app folder, so a later one finds the session an earlier
    // one saved. The clock lets a test choose the time a client sees.
    std::unique_ptr<DirectFirebaseClient> make_client(std::function<QDateTime()> clock = {}) const
    {
        DirectFirebaseClientOptions options;
        options.web_config = web_config();
        options.working_dir = app.path();
        options.clock = std::move(clock);
        return std::make_unique<DirectFirebaseClient>(app.path(), options);
    }
    void sign_up(const QString& email, const QString& password) const
    {
        // Posts straight to the REST endpoint, so creating the account does not depend on the
        // client under test. A failed assertion here only leaves this helper; the calling test
        // goes on.
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(url("identitytoolkit.googleapis.com") + QStringLiteral("/v1/accounts:signUp?key=demo-api-key"));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                                                 {QStringLiteral("returnSecureToken"), true}})
                           .toJson(QJsonDocument::Compact);
        const HttpResponse response = HttpClient::send(request);
        ASSERT_EQ(response.status, 200) << response.error.toStdString() << response.body.toStdString();
    }

    // A new folder for each test object, removed with it, whereas the static fields below last for
    // the whole suite.
    QTemporaryDir app;
    static inline quint16 port_ = 0;
    static inline qint64 pid_ = 0;
    static inline std::string skip_reason_;
    static inline std::string start_error_;
};

// One test, so that one emulator serves it (ctest runs each test in its own process).
TEST_F(AuthEmulatorTest, SignInFailuresRefreshAndPasswordChange)
{
    sign_up(QStringLiteral("meera@example.com"), QStringLiteral("secret-123"));

    auto client = make_client();
    // The account exists here, so only the password can be at fault; the next attempt uses an
    // address nobody signed up. The two cases must give different messages.
    auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("meera@example.com"), QStringLiteral("nope-000"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.toStdString(), "Authentication failed: INVALID_PASSWORD");

    std::tie(ok, message) = client->sign_in_with_email_password(QStringLiteral("nobody@example.com"), QStringLiteral("x-123456"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.toStdString(), "Authentication failed: EMAIL_NOT_FOUND");

    std::tie(ok, message) = client->sign_in_with_email_password(QStringLiteral("meera@example.com"), QStringLiteral("secret-123"));
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(client->current_user().value(QStringLiteral("email")).toString().toStdString(), "meera@example.com");
    EXPECT_FALSE(client->current_user().value(QStringLiteral("localId")).toString().isEmpty());

    // A start an hour later finds the token old and refreshes it; only a
    // successful refresh moves token_issued_at to that time.
    QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    // Drops the milliseconds, so that 10:15:30.480 becomes 10:15:30, the precision of the ISO text
    // compared below.
    later.setTime(QTime(later.time().hour(), later.time().minute(), later.time().second()));
    auto restarted = make_client([later] { return later; });
    ASSERT_TRUE(restarted->is_authenticated());
    EXPECT_FALSE(restarted->id_token().isEmpty());
    // Reads the session from disk, because the refreshed token has to be saved as well as held in
    // memory.
    QFile file(restarted->session_file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value(QStringLiteral("id_token")).toString().toStdString(), restarted->id_token().toStdString());
    EXPECT_EQ(saved.value(QStringLiteral("token_issued_at")).toString().toStdString(), later.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(saved.value(QStringLiteral("saved_at")).toString().toStdString(), later.toString(Qt::ISODate).toStdString());

    // The settings' password change: the current password is checked first, then the new one set.
    const FirebaseRestClient rest(client->rest_endpoints());
    RestResult changed = rest.change_password(QStringLiteral("meera@example.com"), QStringLiteral("wrong-000"),
                                              QStringLiteral("fresh-456"));
    EXPECT_FALSE(changed.ok);
    EXPECT_TRUE(changed.error.contains(QStringLiteral("INVALID_PASSWORD"))) << changed.error.toStdString();
    // This call works only if the refused attempt above left the old password in force.
    changed = rest.change_password(QStringLiteral("meera@example.com"), QStringLiteral("secret-123"),
                                   QStringLiteral("fresh-456"));
    ASSERT_TRUE(changed.ok) << changed.error.toStdString();
    // Signs in explicitly with both passwords: the old one must now be refused and the new one
    // accepted.
    auto fresh = make_client();
    std::tie(ok, message) = fresh->sign_in_with_email_password(QStringLiteral("meera@example.com"), QStringLiteral("secret-123"));
    EXPECT_FALSE(ok);
    std::tie(ok, message) = fresh->sign_in_with_email_password(QStringLiteral("meera@example.com"), QStringLiteral("fresh-456"));
    EXPECT_TRUE(ok) << message.toStdString();
}

} // namespace

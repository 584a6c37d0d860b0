#include "core/cloud/direct_firebase_client.h"
#include "core/http/http_client.h"
#include "support/firebase_stand_in.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kestrova;
using kestrova::testing::FirebaseStandIn;
using kestrova::testing::LogCapture;

namespace {

QString iso(const QDateTime& when)
{
    return when.toString(Qt::ISODate);
}

class DirectFirebaseClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.is_running());
        HttpClient::set_default_timeout_ms(5000);
        uid = server.add_user(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"), QStringLiteral("Asha"));
        LogCapture::clear();
    }
    void TearDown() override { HttpClient::set_default_timeout_ms(30000); }

    std::unique_ptr<DirectFirebaseClient> make_client(std::optional<QJsonObject> config = std::nullopt)
    {
        DirectFirebaseClientOptions options;
        options.web_config = config ? *config : server.web_config();
        options.working_dir = work.path();
        options.clock = [this] { return now; };
        return std::make_unique<DirectFirebaseClient>(app.path(), options);
    }
    QString session_path() const { return app.filePath(QStringLiteral("data/config/firebase_session.json")); }
    QString backup_path() const { return session_path() + QStringLiteral(".backup"); }
    QJsonObject session_json() const
    {
        QFile file(session_path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    void write_session(const QJsonObject& session) const
    {
        QDir().mkpath(QFileInfo(session_path()).absolutePath());
        QFile file(session_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(session).toJson());
    }
    // A session as the client writes it, saved and issued the given times ago.
    QJsonObject saved_session(qint64 saved_seconds_ago, std::optional<qint64> issued_seconds_ago)
    {
        const QString id_token = server.issue_id_token(uid);
        refresh_token = server.issue_refresh_token(uid);
        QJsonObject session{
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("localId"), uid},
                                                 {QStringLiteral("email"), QStringLiteral("asha@example.com")}}},
            {QStringLiteral("id_token"), id_token},
            {QStringLiteral("refresh_token"), refresh_token},
            {QStringLiteral("saved_at"), iso(now.addSecs(-saved_seconds_ago))},
            {QStringLiteral("session_version"), QStringLiteral("2.0")},
        };
        if (issued_seconds_ago)
            session.insert(QStringLiteral("token_issued_at"), iso(now.addSecs(-*issued_seconds_ago)));
        return session;
    }

    LogCapture logs;
    FirebaseStandIn server;
    QTemporaryDir app;
    QTemporaryDir work;
    QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
    QString uid;
    QString refresh_token;
};

TEST_F(DirectFirebaseClientTest, SignInWritesPrivateSessionFileInOrder)
{
    auto client = make_client();
    EXPECT_FALSE(client->is_authenticated());
    const auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(message.toStdString(), "Sign in successful via Firebase client");
    EXPECT_TRUE(client->is_authenticated());
    EXPECT_EQ(client->current_user().value(QStringLiteral("localId")).toString(), uid);
    EXPECT_TRUE(server.is_valid_id_token(client->id_token()));

    EXPECT_EQ(QFileInfo(session_path()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QFile file(session_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("{\n  \"user\": {\n    \"")) << text.left(40).toStdString();
    const auto json = nlohmann::ordered_json::parse(text.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"user", "id_token", "refresh_token", "token_issued_at", "saved_at",
                                              "session_version", "user_email", "expires_in_days", "remember_session"}));
    EXPECT_EQ(json["saved_at"], "2025-06-01T12:00:00");
    EXPECT_EQ(json["token_issued_at"], "2025-06-01T12:00:00");
    EXPECT_EQ(json["session_version"], "2.0");
    EXPECT_EQ(json["user_email"], "asha@example.com");
    EXPECT_EQ(json["expires_in_days"], 30);
    EXPECT_EQ(json["remember_session"], true);
    // The service's whole record is kept.
    EXPECT_EQ(json["user"]["kind"], "identitytoolkit#VerifyPasswordResponse");
    EXPECT_EQ(json["user"]["localId"], uid.toStdString());
    EXPECT_EQ(json["id_token"], client->id_token().toStdString());
    EXPECT_FALSE(QFile::exists(backup_path()));
}

TEST_F(DirectFirebaseClientTest, SignInFailuresGiveTheServiceText)
{
    struct Case {
        const char* name;
        QString email;
        QString password;
        std::string expected;
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("asha@example.com"), QStringLiteral("nope"), "Authentication failed: INVALID_PASSWORD"},
        {"unknown e-mail", QStringLiteral("nobody@example.com"), QStringLiteral("x"), "Authentication failed: EMAIL_NOT_FOUND"},
        {"empty password", QStringLiteral("asha@example.com"), QString(), "Authentication failed: MISSING_PASSWORD"},
    };
    auto client = make_client();
    for (const Case& c : cases) {
        const auto [ok, message] = client->sign_in_with_email_password(c.email, c.password);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(message.toStdString(), c.expected) << c.name;
        EXPECT_FALSE(client->is_authenticated()) << c.name;
    }
    EXPECT_FALSE(QFile::exists(session_path()));
}

TEST_F(DirectFirebaseClientTest, MissingOrPlaceholderKeyIsRefusedWithoutARequest)
{
    for (const QString& key : {QString(), QStringLiteral("AIzaSyXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")}) {
        QJsonObject config = server.web_config();
        config.insert(QStringLiteral("api_key"), key);
        config.insert(QStringLiteral("apiKey"), key);
        auto client = make_client(config);
        const auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
        EXPECT_FALSE(ok);
        EXPECT_EQ(message.toStdString(), "Valid Firebase API key required for authentication") << key.toStdString();
    }
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(DirectFirebaseClientTest, RestPathTakesOverWhenTheFirstAttemptFails)
{
    server.fail_next_requests(1, 500);
    auto client = make_client();
    const auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(message.toStdString(), "Sign in successful via REST API");
    const QJsonObject user = client->current_user();
    EXPECT_EQ(user.keys(), (QStringList{QStringLiteral("displayName"), QStringLiteral("email"), QStringLiteral("idToken"),
                                       QStringLiteral("localId"), QStringLiteral("refreshToken")}));
    EXPECT_EQ(user.value(QStringLiteral("displayName")).toString().toStdString(), "Asha");
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("✅ Successfully signed in user via REST API: asha@example.com")));
}

TEST_F(DirectFirebaseClientTest, ServerErrorAndClosedPortFailWithoutSigningIn)
{
    server.fail_next_requests(2, 500);
    auto client = make_client();
    auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.toStdString(), "Authentication failed: Internal server error");

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    QJsonObject config = server.web_config();
    config.insert(QStringLiteral("identity_url"), QStringLiteral("http://127.0.0.1:%1/identitytoolkit.googleapis.com").arg(closed));
    auto offline = make_client(config);
    std::tie(ok, message) = offline->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.toStdString(), "Connection refused");
    EXPECT_FALSE(offline->is_authenticated());
}

TEST_F(DirectFirebaseClientTest, SlowReplyEndsAtTheTimeOut)
{
    HttpClient::set_default_timeout_ms(300);
    server.hold_next_requests(1);
    auto client = make_client();
    const auto [ok, message] = client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Request timed out after 0.3 s"))) << message.toStdString();
    EXPECT_FALSE(message.contains(server.api_key()));
    // One time-out, not one per route: the request is not sent twice.
    EXPECT_TRUE(server.wait_until_held(1));
    EXPECT_EQ(server.request_count(QStringLiteral("/identitytoolkit")), 1);
    EXPECT_FALSE(client->is_authenticated());
}

TEST_F(DirectFirebaseClientTest, RememberSessionOffWritesNothing)
{
    auto client = make_client();
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    QFile file(session_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    client->set_remember_session(false);
    now = now.addSecs(60);
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFile::exists(backup_path()));
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("⚠️ Remember session is disabled, not saving")));
}

TEST_F(DirectFirebaseClientTest, SecondSaveKeepsABackupAndSignOutDeletesOnlyTheSession)
{
    auto client = make_client();
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    const QJsonObject first = session_json();
    now = now.addSecs(90);
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    QFile backup(backup_path());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(backup.readAll()).object(), first);
    EXPECT_EQ(backup.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_EQ(session_json().value(QStringLiteral("saved_at")).toString().toStdString(), "2025-06-01T12:01:30");

    client->sign_out();
    EXPECT_FALSE(client->is_authenticated());
    EXPECT_TRUE(client->current_user().isEmpty());
    EXPECT_FALSE(QFile::exists(session_path()));
    EXPECT_TRUE(QFile::exists(backup_path()));
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("✅ User signed out successfully: asha@example.com")));
}

TEST_F(DirectFirebaseClientTest, SessionAgeDecidesWhetherItLoads)
{
    struct Case {
        const char* name;
        qint64 saved_seconds_ago;
        bool loads;
    };
    const Case cases[] = {
        {"29 days", 29LL * 86400, true},
        {"30 days", 30LL * 86400, true},
        {"30 days and one second", 30LL * 86400 + 1, false},
    };
    for (const Case& c : cases) {
        write_session(saved_session(c.saved_seconds_ago, 10 * 60));
        auto client = make_client();
        EXPECT_EQ(client->is_authenticated(), c.loads) << c.name;
        EXPECT_EQ(QFile::exists(session_path()), c.loads) << c.name;
    }
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("Session expired (older than 30 days), clearing. Age: 30 days")));
}

TEST_F(DirectFirebaseClientTest, OldTokenIsRefreshedAtLoad)
{
    struct Case {
        const char* name;
        qint64 saved_seconds_ago;
        std::optional<qint64> issued_seconds_ago;
        bool refreshed;
    };
    const Case cases[] = {
        {"token 50.0 minutes old", 3600, 3000, false},
        {"token 50.1 minutes old", 60, 3006, true},
        {"no issue time, saved 51 minutes ago", 51 * 60, std::nullopt, true},
        {"no issue time, saved 49 minutes ago", 49 * 60, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const QJsonObject session = saved_session(c.saved_seconds_ago, c.issued_seconds_ago);
        write_session(session);
        server.clear_requests();
        auto client = make_client();
        ASSERT_TRUE(client->is_authenticated()) << c.name;
        EXPECT_EQ(server.request_count(QStringLiteral("/securetoken.googleapis.com/v1/token")), c.refreshed ? 1 : 0) << c.name;
        const QString old_token = session.value(QStringLiteral("id_token")).toString();
        EXPECT_EQ(client->id_token() != old_token, c.refreshed) << c.name;
        if (c.refreshed) {
            EXPECT_EQ(session_json().value(QStringLiteral("id_token")).toString(), client->id_token()) << c.name;
            EXPECT_EQ(session_json().value(QStringLiteral("token_issued_at")).toString().toStdString(), "2025-06-01T12:00:00");
        }
    }
}

QByteArray service_error_body(const QString& message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 400},
                                                                           {QStringLiteral("message"), message}}}})
        .toJson(QJsonDocument::Compact);
}

// The session file goes only when the secure-token service refuses the
// refresh token itself; every other failure keeps it for the next start.
TEST_F(DirectFirebaseClientTest, OnlyARefusedRefreshTokenDeletesTheSession)
{
    struct Case {
        const char* name;
        std::function<void(FirebaseStandIn&, const QString& refresh_token)> fault;
        bool deleted;
    };
    const Case cases[] = {
        {"revoked", [](FirebaseStandIn& s, const QString& t) { s.revoke_refresh_token(t); }, true},
        {"TOKEN_EXPIRED", [](FirebaseStandIn& s, const QString& t) { s.refuse_refresh_token(t, QStringLiteral("TOKEN_EXPIRED")); }, true},
        {"USER_DISABLED", [](FirebaseStandIn& s, const QString& t) { s.refuse_refresh_token(t, QStringLiteral("USER_DISABLED")); }, true},
        {"USER_NOT_FOUND", [](FirebaseStandIn& s, const QString& t) {
             s.refuse_refresh_token(t, QStringLiteral("USER_NOT_FOUND : the user may have been deleted"));
         }, true},
        {"outage whose text holds 400", [](FirebaseStandIn& s, const QString&) {
             s.answer_next_requests(1, 503, service_error_body(QStringLiteral("upstream gave 400 after 400 ms")));
         }, false},
        {"plain 400 page from a proxy", [](FirebaseStandIn& s, const QString&) {
             s.answer_next_requests(1, 400, "<html>400 Bad Request</html>");
         }, false},
        {"another 400 code", [](FirebaseStandIn& s, const QString&) {
             s.answer_next_requests(1, 400, service_error_body(QStringLiteral("QUOTA_EXCEEDED")));
         }, false},
        {"refusal code with a server status", [](FirebaseStandIn& s, const QString&) {
             s.answer_next_requests(1, 500, service_error_body(QStringLiteral("TOKEN_EXPIRED")));
         }, false},
        {"no answer in time", [](FirebaseStandIn& s, const QString&) { s.hold_next_requests(1); }, false},
    };
    HttpClient::set_default_timeout_ms(300);
    for (const Case& c : cases) {
        write_session(saved_session(3600, 3600));
        c.fault(server, refresh_token);
        LogCapture::clear();
        auto client = make_client();
        server.release_held_requests();
        EXPECT_TRUE(client->is_authenticated()) << c.name << ": a refresh failure at load never signs out";
        EXPECT_EQ(QFile::exists(session_path()), !c.deleted) << c.name;
        EXPECT_EQ(LogCapture::contains(QStringLiteral("Refresh token is invalid or expired, clearing session")), c.deleted)
            << c.name;
        EXPECT_TRUE(LogCapture::contains(QStringLiteral("Token refresh failed, but keeping session for retry later"))) << c.name;
    }
}

TEST_F(DirectFirebaseClientTest, DeferredRefreshWaitsForItsCall)
{
    auto deferred = [this] {
        DirectFirebaseClientOptions options;
        options.web_config = server.web_config();
        options.working_dir = work.path();
        options.clock = [this] { return now; };
        options.defer_token_refresh = true;
        return std::make_unique<DirectFirebaseClient>(app.path(), options);
    };
    write_session(saved_session(3600, 3600));
    const QString old_token = session_json().value(QStringLiteral("id_token")).toString();
    server.clear_requests();
    auto client = deferred();
    EXPECT_TRUE(server.requests().isEmpty()) << "building the client makes no network call";
    EXPECT_TRUE(client->is_authenticated());
    EXPECT_TRUE(client->token_refresh_due());
    EXPECT_EQ(client->refresh_saved_session(), SessionRefresh::Refreshed);
    EXPECT_NE(client->id_token(), old_token);
    EXPECT_FALSE(client->token_refresh_due());
    EXPECT_EQ(client->refresh_saved_session(), SessionRefresh::NotDue);
    EXPECT_EQ(server.request_count(QStringLiteral("/securetoken")), 1);

    // Refused: the file goes and, at the start, the client signs out so the sign-in follows.
    write_session(saved_session(3600, 3600));
    server.refuse_refresh_token(refresh_token, QStringLiteral("INVALID_REFRESH_TOKEN"));
    auto refused = deferred();
    EXPECT_EQ(refused->refresh_saved_session(), SessionRefresh::Refused);
    EXPECT_FALSE(refused->is_authenticated());
    EXPECT_FALSE(QFile::exists(session_path()));

    // A young token has nothing waiting.
    write_session(saved_session(60, 60));
    auto young = deferred();
    EXPECT_FALSE(young->token_refresh_due());
    EXPECT_EQ(young->refresh_saved_session(), SessionRefresh::NotDue);
}

TEST_F(DirectFirebaseClientTest, InvalidSessionFilesAreDeletedAndTheBackupStays)
{
    const QJsonObject good = saved_session(60, 60);
    auto without = [&](const QString& key) {
        QJsonObject copy = good;
        copy.remove(key);
        return QJsonDocument(copy).toJson();
    };
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject copy = good;
        copy.insert(key, value);
        return QJsonDocument(copy).toJson();
    };
    struct Case {
        const char* name;
        QByteArray text;
        QString log;
    };
    const Case cases[] = {
        {"not JSON", "{ this is not json", QStringLiteral("Error loading session: ")},
        {"no user", without(QStringLiteral("user")), QStringLiteral("Session file missing required field: user")},
        {"no id_token", without(QStringLiteral("id_token")), QStringLiteral("Session file missing required field: id_token")},
        {"no refresh_token", without(QStringLiteral("refresh_token")), QStringLiteral("Session file missing required field: refresh_token")},
        {"no saved_at", without(QStringLiteral("saved_at")), QStringLiteral("Session file missing required field: saved_at")},
        {"empty user", with(QStringLiteral("user"), QJsonObject{}), QStringLiteral("Invalid user data in session")},
        {"user names nobody", with(QStringLiteral("user"), QJsonObject{{QStringLiteral("displayName"), QStringLiteral("A")}}),
         QStringLiteral("Session user data missing essential identifiers (email or localId)")},
        {"empty token", with(QStringLiteral("id_token"), QString()), QStringLiteral("Invalid or missing ID token in session")},
        {"bad date", with(QStringLiteral("saved_at"), QStringLiteral("yesterday")), QStringLiteral("Error loading session: ")},
    };
    QFile backup(backup_path());
    for (const Case& c : cases) {
        LogCapture::clear();
        QDir().mkpath(QFileInfo(session_path()).absolutePath());
        QFile file(session_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        ASSERT_TRUE(backup.open(QIODevice::WriteOnly | QIODevice::Truncate));
        backup.write("old");
        backup.close();
        auto client = make_client();
        EXPECT_FALSE(client->is_authenticated()) << c.name;
        EXPECT_FALSE(QFile::exists(session_path())) << c.name;
        EXPECT_TRUE(QFile::exists(backup_path())) << c.name;
        EXPECT_TRUE(LogCapture::contains(c.log)) << c.name;
    }
}

TEST_F(DirectFirebaseClientTest, UploadAndDownloadUseTheUsersTree)
{
    auto client = make_client();
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    server.clear_requests();
    const QJsonObject data{{QStringLiteral("rows"), QJsonArray{1, 2}}, {QStringLiteral("hash"), QStringLiteral("abc")}};
    const auto [ok, message] = client->upload_data(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), data);
    ASSERT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(message.toStdString(), "Data uploaded successfully via Firebase client");
    EXPECT_EQ(server.value(QStringLiteral("users/") + uid + QStringLiteral("/data/expenses/expenses")), QJsonValue(data));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method.toStdString(), "PUT");
    EXPECT_EQ(requests[0].path, QStringLiteral("/db/users/") + uid + QStringLiteral("/data/expenses/expenses.json"));

    const DownloadResult found = client->download_data(QStringLiteral("expenses"), QStringLiteral("expenses.csv"));
    EXPECT_TRUE(found.ok);
    ASSERT_TRUE(found.value.has_value());
    EXPECT_EQ(*found.value, QJsonValue(data));

    const DownloadResult missing = client->download_data(QStringLiteral("income"), QStringLiteral("income.csv"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.value.has_value());
    EXPECT_EQ(missing.message.toStdString(), "All download methods failed");
}

TEST_F(DirectFirebaseClientTest, DatabaseCallsNeedASignedInUserAndAUrl)
{
    auto client = make_client();
    EXPECT_EQ(client->upload_data(QStringLiteral("expenses"), QStringLiteral("a.csv"), QJsonObject{}).second.toStdString(),
              "User not authenticated");
    EXPECT_EQ(client->download_data(QStringLiteral("expenses"), QStringLiteral("a.csv")).message.toStdString(),
              "User not authenticated");

    QJsonObject config = server.web_config();
    config.insert(QStringLiteral("database_url"), QString());
    auto no_database = make_client(config);
    ASSERT_TRUE(no_database->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    EXPECT_EQ(no_database->upload_data(QStringLiteral("expenses"), QStringLiteral("a.csv"), QJsonObject{}).second.toStdString(),
              "All upload methods failed");
}

TEST_F(DirectFirebaseClientTest, RefusedTokenIsNotRetried)
{
    QJsonObject session = saved_session(60, 60);
    session.insert(QStringLiteral("id_token"), QStringLiteral("forged-token"));
    write_session(session);
    auto client = make_client();
    ASSERT_TRUE(client->is_authenticated());
    const auto [ok, message] = client->upload_data(QStringLiteral("todos"), QStringLiteral("todo_items.csv"), QJsonObject{});
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.toStdString(), "All upload methods failed");
    EXPECT_EQ(server.request_count(QStringLiteral("/securetoken")), 0);
    // The refusal is final: the same request is not sent again by another route.
    EXPECT_EQ(server.request_count(QStringLiteral("/db/")), 1);
    EXPECT_TRUE(LogCapture::contains(QStringLiteral("Firebase client upload failed: HTTP 401: Permission denied")));
}

TEST_F(DirectFirebaseClientTest, ExpiredTokenIsRefreshedOnceAndTheRequestRepeated)
{
    auto client = make_client();
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    const QString old_token = client->id_token();
    server.expire_all_id_tokens();
    server.clear_requests();
    now = now.addSecs(3700);

    const auto [ok, message] = client->upload_data(QStringLiteral("habits"), QStringLiteral("habits.csv"), QJsonArray{1});
    ASSERT_TRUE(ok) << message.toStdString();
    QStringList sequence;
    for (const auto& request : server.requests())
        sequence << request.method + u' ' + request.path.section(u'/', 1, 1);
    EXPECT_EQ(sequence, (QStringList{QStringLiteral("PUT db"), QStringLiteral("POST securetoken.googleapis.com"),
                                     QStringLiteral("PUT db")}));
    EXPECT_NE(client->id_token(), old_token);
    EXPECT_EQ(session_json().value(QStringLiteral("id_token")).toString(), client->id_token());
    EXPECT_EQ(session_json().value(QStringLiteral("token_issued_at")).toString().toStdString(), "2025-06-01T13:01:40");
}

TEST_F(DirectFirebaseClientTest, SecretsNeverReachTheLog)
{
    auto client = make_client();
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    const QString first_refresh = session_json().value(QStringLiteral("refresh_token")).toString();
    const QString first_token = client->id_token();
    server.expire_all_id_tokens();
    client->upload_data(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), QJsonObject{});
    client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("wrong-pass"));
    const QStringList secrets{first_token, client->id_token(), first_refresh, server.api_key(),
                              QStringLiteral("right-pass"), QStringLiteral("wrong-pass")};
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    for (const QString& line : LogCapture::lines())
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

} // namespace

#include "support/google_test_fixture.h"

#include "support/log_capture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTcpSocket>

#include <sys/stat.h>

namespace kestrova::todos::testing {
namespace {

using ::kestrova::testing::GoogleStandIn;
using ::kestrova::testing::LogCapture;

// Tells whether something listens on the port by making a real connection, waiting at most one
// second. The probe socket closes when the function returns.
bool port_accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

class GoogleSignInTest : public GoogleFixture {
protected:
    // The done flag is apart from success because a failed sign-in is also an answer; without it a
    // failure would look the same as one still running.
    struct Outcome {
        bool done = false;
        bool success = false;
        QString error;
    };
    // Connects before it starts the sign-in, so an early answer cannot be missed. If none comes,
    // the wait fails the test and the returned outcome still has done set to false.
    Outcome run_sign_in(GoogleTasksIntegration& link, quint16* port = nullptr)
    {
        Outcome outcome;
        QObject::connect(&link, &GoogleTasksIntegration::authentication_finished, &link,
                         [&](bool success, const QString& error) { outcome = {true, success, error}; });
        GoogleSignIn* sign_in = link.authenticate();
        EXPECT_NE(sign_in, nullptr);
        // The port is taken while the sign-in is still running, so the pointer is not needed after
        // it has finished.
        if (port && sign_in)
            *port = sign_in->port();
        EXPECT_TRUE(wait_until([&] { return outcome.done; }));
        return outcome;
    }
};

TEST_F(GoogleSignInTest, LoopbackSignInWithPkceSavesAPrivateTokenAndClosesThePort)
{
    // Capturing starts before the integration exists, so the check for tokens in the log covers
    // the whole sign-in.
    LogCapture log;
    GoogleTasksIntegration link(data->data_dir(), options());
    EXPECT_FALSE(link.is_available());
    QString verifier, state;
    quint16 port = 0;
    QObject::connect(&link, &GoogleTasksIntegration::authentication_finished, &link, [] {});
    Outcome outcome;
    QObject::connect(&link, &GoogleTasksIntegration::authentication_finished, &link,
                     [&](bool success, const QString& error) { outcome = {true, success, error}; });
    GoogleSignIn* sign_in = link.authenticate();
    ASSERT_NE(sign_in, nullptr);
    // Verifier, state and port are copied before the wait, so nothing is read from the sign-in
    // object once it is over.
    verifier = sign_in->code_verifier();
    state = sign_in->state();
    port = sign_in->port();
    EXPECT_NE(port, 0);
    ASSERT_TRUE(wait_until([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.success) << outcome.error.toStdString();

    // Base64 carries 6 bits a character: 32 bytes are 256 bits, which take 43 characters without
    // padding, and 128 bits take at least 22.
    EXPECT_EQ(verifier.size(), 43) << "32 random bytes";
    EXPECT_GE(state.size(), 22) << "at least 128 bits of state";
    // The server has to receive the same state, but only the challenge derived from the verifier.
    // Exactly one exchange of the code for a token may follow.
    EXPECT_EQ(google.last_auth_state(), state);
    EXPECT_EQ(google.last_code_challenge(), GoogleSignIn::code_challenge(verifier));
    EXPECT_EQ(google.count(QStringLiteral("POST"), QStringLiteral("/token")), 1);
    EXPECT_TRUE(link.is_available());
    EXPECT_FALSE(port_accepts(port));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(token_path()).constData(), &info), 0);
    // The mask removes the file type bits and leaves the permissions; 0600 lets only the owner
    // read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const TokenFileRead token = read_token_file(token_path());
    // Asserted before the token is dereferenced in the checks below.
    ASSERT_TRUE(token.token);
    for (const QString& line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(token.token->access_token));
        EXPECT_FALSE(line.contains(token.token->refresh_token));
    }
    // A backup of the data folder carries no token.
    ASSERT_TRUE(data->backup_data(QStringLiteral("check")));
    // Backups lie beside the data folder, under its parent, so the search starts there and goes
    // through subfolders.
    QDirIterator files(QFileInfo(data->data_dir()).path() + QStringLiteral("/backups/check"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token.token->refresh_token.toUtf8())) << file.fileName().toStdString();
    }
    EXPECT_EQ(link.get_auth_status().value(QStringLiteral("status_message")).toString(),
              QStringLiteral("✅ Connected to Google Tasks"));
}

}
} // namespace kestrova::todos::testing
namespace kestrova::testing {
// Stands in the namespace of the enum's class because GoogleTest finds it by argument lookup;
// elsewhere a failure would not print the reply by name.
void PrintTo(GoogleStandIn::StateReply reply, std::ostream* os)
{
    *os << (reply == GoogleStandIn::StateReply::Wrong ? "Wrong" : "Missing");
}
} // namespace kestrova::testing
namespace kestrova::todos::testing {
namespace {

class GoogleSignInStateTest : public GoogleSignInTest, public ::testing::WithParamInterface<GoogleStandIn::StateReply> {};

// A wrong and a missing state have to end alike: the code is not exchanged, no token file appears
// and the port is closed. Counting requests on the server shows that the answer was rejected
// before the exchange, not after it.
TEST_P(GoogleSignInStateTest, AnAnswerWithoutTheStateSendsNoTokenRequest)
{
    google.set_state_reply(GetParam());
    GoogleTasksIntegration link(data->data_dir(), options());
    quint16 port = 0;
    const Outcome outcome = run_sign_in(link, &port);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(google.count(QStringLiteral("POST"), QStringLiteral("/token")), 0);
    EXPECT_FALSE(link.is_available());
    EXPECT_FALSE(QFile::exists(token_path()));
    EXPECT_FALSE(port_accepts(port));
}

INSTANTIATE_TEST_SUITE_P(Replies, GoogleSignInStateTest,
                         ::testing::Values(GoogleStandIn::StateReply::Wrong, GoogleStandIn::StateReply::Missing),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // reply is turned into a plain word.
                             return std::string(info.param == GoogleStandIn::StateReply::Wrong ? "Wrong" : "Missing");
                         });

TEST_F(GoogleSignInTest, CancelAndTimeOutCloseThePort)
{
    for (const bool cancel : {true, false}) {
        GoogleTasksOptions quiet = options();
        quiet.open_browser = [](const QUrl&) {}; // the user never answers
        // When cancelling, the limit is a minute, so the time-out cannot come first; in the other
        // round 50 ms ends the sign-in without any call.
        quiet.sign_in_timeout_ms = cancel ? 60000 : 50;
        GoogleTasksIntegration link(data->data_dir(), quiet);
        Outcome outcome;
        QObject::connect(&link, &GoogleTasksIntegration::authentication_finished, &link,
                         [&](bool success, const QString& error) { outcome = {true, success, error}; });
        GoogleSignIn* sign_in = link.authenticate();
        ASSERT_NE(sign_in, nullptr);
        const quint16 port = sign_in->port();
        // The port has to be open now, or finding it closed at the end would prove nothing.
        EXPECT_TRUE(port_accepts(port));
        if (cancel)
            sign_in->cancel();
        ASSERT_TRUE(wait_until([&] { return outcome.done; }));
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error, cancel ? QStringLiteral("Sign-in cancelled") : QStringLiteral("Sign-in timed out"));
        EXPECT_FALSE(port_accepts(port));
    }
}

TEST(GoogleEndpointTest, SecretsGoOverHttpsOrToThisMachineOnly)
{
    EXPECT_TRUE(is_allowed_endpoint(QUrl(QStringLiteral("https://oauth2.googleapis.com/token"))));
    EXPECT_TRUE(is_allowed_endpoint(QUrl(QStringLiteral("http://127.0.0.1:9/token"))));
    EXPECT_TRUE(is_allowed_endpoint(QUrl(QStringLiteral("http://[::1]:9/token"))));
    EXPECT_FALSE(is_allowed_endpoint(QUrl(QStringLiteral("http://example.com/token"))));
    EXPECT_FALSE(is_allowed_endpoint(QUrl(QStringLiteral("http://10.0.0.1/token"))));
    EXPECT_FALSE(is_allowed_endpoint(QUrl(QStringLiteral("ftp://127.0.0.1/token"))));
}

TEST_F(GoogleSignInTest, SettingsNamingAPlainRemoteAddressAreRefused)
{
    QByteArray bytes = google.client_settings_json();
    // Only the authorisation address is changed and the others stay valid, so a single disallowed
    // address is enough to refuse the whole settings file.
    bytes.replace(QByteArray(google.base_url().toUtf8() + "/o/oauth2/auth"), QByteArray("http://example.com/o/oauth2/auth"));
    write_client_settings(bytes);
    LogCapture log;
    GoogleTasksIntegration link(data->data_dir(), options());
    EXPECT_FALSE(link.has_client_settings());
    // A null result means that no sign-in was started, which callers have to check before they use
    // the pointer. The browser count confirms that nothing was opened.
    EXPECT_EQ(link.authenticate(), nullptr);
    EXPECT_EQ(browser_visits, 0);
    EXPECT_TRUE(LogCapture::has_prefix(QStringLiteral("Failed to load Google credentials from file: ")));
}

TEST_F(GoogleSignInTest, BadClientSettingsOrTokenFilesGiveTheirStatusTexts)
{
    {
        // The block ends before proper settings are written, so this integration and its log
        // capture are gone by then.
        write_client_settings("not json at all");
        LogCapture log;
        GoogleTasksIntegration link(data->data_dir(), options());
        EXPECT_TRUE(LogCapture::has_prefix(QStringLiteral("Failed to load Google credentials from file: ")));
        EXPECT_EQ(link.get_auth_status().value(QStringLiteral("status_message")).toString(),
                  QStringLiteral("⚙️ OAuth credentials not configured"));
    }
    write_client_settings(google.client_settings_json());
    // No sign-in has made the token's folder yet, and opening a file for writing does not create
    // missing folders.
    QDir().mkpath(QFileInfo(token_path()).path());
    QFile garbage(token_path());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x01\x02{{{ garbage");
    // Closing flushes the bytes, so the integration built next reads the full garbage.
    garbage.close();
    GoogleTasksIntegration link(data->data_dir(), options());
    EXPECT_FALSE(link.is_available());
    const QVariantMap status = link.get_auth_status();
    // The settings are still reported as present: a broken token file asks for a new connection,
    // not for new settings.
    EXPECT_TRUE(status.value(QStringLiteral("credentials_exist")).toBool());
    EXPECT_EQ(status.value(QStringLiteral("status_message")).toString(),
              QStringLiteral("⚠️ Token file corrupted - Reconnection needed"));
}

// The API side, called directly (it is synchronous and runs on any thread).
class GoogleTasksApiTest : public GoogleFixture {
protected:
    // Builds a new client at each call, with the fixture's settings and the same token path, so a
    // saved token carries over through the file.
    GoogleTasksApi api() { return GoogleTasksApi(settings(), token_path(), options().api); }
};

TEST_F(GoogleTasksApiTest, A401IsAnsweredByOneRefreshAndTheCallGoesThrough)
{
    signed_in_token();
    // The saved token still looks valid to the client, and only the server refuses it. That gives
    // two GETs, the refused one and its repeat, with one refresh between them.
    google.expire_access_tokens();
    GoogleTasksApi tasks = api();
    const auto lists = tasks.task_lists();
    ASSERT_TRUE(lists.ok()) << lists.error.toStdString();
    EXPECT_EQ(google.count(QStringLiteral("POST"), QStringLiteral("/token")), 1);
    EXPECT_EQ(google.count(QStringLiteral("GET"), QStringLiteral("/tasks/v1/users")), 2);
    EXPECT_NE(read_token_file(token_path()).token->access_token, QString()) << "the refreshed token is saved";
}

// A scripted reply to the refresh, and whether the token file should survive it. The name is used
// for the test name and for printing.
struct RefreshCase {
    const char* name;
    int status;
    QByteArray body;
    bool token_kept;
    friend void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }
};

class GoogleRefreshTest : public GoogleTasksApiTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(GoogleRefreshTest, OnlyARefusedGrantDeletesTheToken)
{
    signed_in_token(-10); // expired: the first call refreshes
    // With an expired token the refresh is the first request sent, so the single queued failure
    // hits it and not the listing.
    google.fail_next(1, GetParam().status, -1, GetParam().body);
    GoogleTasksApi tasks = api();
    bool gone = false;
    // Set before the call, since the token may be deleted during it. The handler must run exactly
    // when the file is gone, so both are compared with the same flag.
    tasks.set_token_gone_handler([&] { gone = true; });
    tasks.task_lists();
    EXPECT_EQ(QFile::exists(token_path()), GetParam().token_kept);
    EXPECT_EQ(gone, !GetParam().token_kept);
}

// In OAuth, invalid_grant says that the refresh token itself is no longer accepted, so keeping it
// is useless. A 500 or 503 says nothing about the grant, and deleting the token then would force a
// new sign-in after a passing outage.
INSTANTIATE_TEST_SUITE_P(Replies, GoogleRefreshTest,
                         ::testing::Values(RefreshCase{"InvalidGrant", 400, R"({"error":"invalid_grant"})", false},
                                           RefreshCase{"ServerError", 500, {}, true},
                                           RefreshCase{"Unavailable", 503, {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoogleTasksApiTest, ATimedOutRefreshKeepsTheToken)
{
    signed_in_token(-10);
    GoogleApiOptions quick = options().api;
    // The client gives up after 100 ms while the server holds its answer for 600 ms, so the
    // refresh ends without any reply and thus without a refusal.
    quick.request_timeout_ms = 100;
    google.delay_next(1, 600);
    GoogleTasksApi tasks(settings(), token_path(), quick);
    EXPECT_FALSE(tasks.task_lists().ok());
    EXPECT_TRUE(QFile::exists(token_path()));
}

TEST_F(GoogleTasksApiTest, TooManyRequestsIsRetriedAfterItsRetryAfter)
{
    signed_in_token();
    // One refusal is queued, so the second attempt succeeds and the server counts two GETs.
    google.fail_next(1, 429, 1);
    GoogleTasksApi tasks = api();
    EXPECT_TRUE(tasks.task_lists().ok());
    EXPECT_EQ(google.count(QStringLiteral("GET"), QStringLiteral("/tasks/v1/users")), 2);

    // Clearing resets the count, so the numbers below belong to this call alone.
    google.clear_requests();
    // Three failures use up all the tries; with two queued, the last attempt would succeed. The
    // status of the final reply is passed on to the caller.
    google.fail_next(3, 500);
    const auto failed = tasks.task_lists();
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(google.count(QStringLiteral("GET"), QStringLiteral("/tasks/v1/users")), 3) << "three tries";

    google.clear_requests();
    google.fail_next(1, 403);
    EXPECT_FALSE(tasks.task_lists().ok());
    EXPECT_EQ(google.count(QStringLiteral("GET"), QStringLiteral("/tasks/v1/users")), 1) << "403 is not retried";
}

TEST_F(GoogleTasksApiTest, ListingPagesByNextPageTokenAndAnErrorDropsThePagesRead)
{
    signed_in_token();
    // 250 tasks at 100 a page come as 100, 100 and 50, so three GETs, and the last one asks for
    // the page that starts at 200.
    google.set_page_size(100);
    for (int i = 0; i < 250; ++i)
        google.add_task(QStringLiteral("@default"), {{QStringLiteral("title"), QStringLiteral("T%1").arg(i)}});
    GoogleTasksApi tasks = api();
    const auto all = tasks.tasks(QStringLiteral("@default"));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.value->size(), 250);
    EXPECT_EQ(google.count(QStringLiteral("GET"), QStringLiteral("/tasks/v1/lists/")), 3);
    EXPECT_TRUE(google.requests().last().query.contains(QStringLiteral("pageToken=200")));

    google.delay_next(2, 0); // two pages pass
    google.fail_next(3, 500); // the third fails on every try
    const auto broken = tasks.tasks(QStringLiteral("@default"));
    // The caller gets the error and its status instead of a shortened list, which could be
    // mistaken for tasks having been removed.
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(broken.status, 500);
}

TEST_F(GoogleTasksApiTest, ATaskOfAnotherListIsFoundAfterA404AndUpdatedThere)
{
    signed_in_token();
    const QString other = google.add_list(QStringLiteral("Work"));
    const QString id = google.add_task(other, {{QStringLiteral("title"), QStringLiteral("Report")}});
    GoogleTasksApi tasks = api();
    // The call names no list. The task is not in the default one, so the client has to look for it
    // in the others after the 404 and send the change there.
    const auto patched = tasks.patch_task(id, {{QStringLiteral("title"), QStringLiteral("Report v2")}});
    ASSERT_TRUE(patched.ok()) << patched.error.toStdString();
    EXPECT_EQ(google.task(other, id).value(u"title").toString(), QStringLiteral("Report v2"));
    // The client can still name the task's list afterwards, and the delete that follows also works
    // from the id alone.
    EXPECT_EQ(tasks.list_of(id), other);
    EXPECT_TRUE(tasks.delete_task(id).ok());
    EXPECT_TRUE(google.tasks(other).isEmpty());
    // The id exists in no list. What the caller wants, that the task be gone, already holds, so
    // repeating a delete does no harm.
    EXPECT_TRUE(tasks.delete_task(QStringLiteral("gone-everywhere")).ok()) << "a 404 on delete counts as deleted";
}

} // namespace
} // namespace kestrova::todos::testing

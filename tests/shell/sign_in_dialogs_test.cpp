/*
 * Types and clicks through two sign-in dialogs and checks their labels, message boxes, signals and
 * results, together with the client's state and the session file on disk. The requests go to a
 * FirebaseStandIn server run by the fixture, or to a closed local port for the network failure. A
 * sign-in runs beside the event loop, so a test starts it and then polls with eventually() for the
 * outcome. A modal message box blocks the call that opens it, so a MessageBoxAnswerer has to exist
 * before the step that raises one.
 */
#include "core/cloud/direct_firebase_client.h"
#include "core/http/http_client.h"
#include "core/config/secure_config.h"
#include "support/eventually.h"
#include "support/firebase_stand_in.h"
#include "shell/direct_firebase_auth_dialog.h"
#include "shell/startup_login_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::FirebaseStandIn;
using kestrova::testing::eventually;

namespace {

// Answers every message box that opens and remembers its title and text.
class MessageBoxAnswerer {
public:
    // Ok fits boxes that only report something; tests that face a question pass Yes or No.
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer_(answer)
    {
        // The timer also fires in the nested event loop of a modal box, so the box is answered
        // while the call that opened it is still waiting.
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { answer_open_box(); });
        timer_.start();
    }
    // One "title | text" entry per answered box, oldest first; tests read it by position.
    QStringList seen;

private:
    void answer_open_box()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // A closed box may still be listed as a top-level widget; skipping hidden ones keeps
            // it from being recorded twice.
            if (!box || !box->isVisible())
                continue;
            seen << box->windowTitle() + QStringLiteral(" | ") + box->text();
            QAbstractButton* button = box->button(answer_);
            // button() gives null when the box has no such standard button. Clicking its first
            // button instead keeps the test from hanging on it.
            if (!button)
                button = box->buttons().value(0);
            button->click();
        }
    }
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// Gives each test a server with one known account, a client configured for it and a new temporary
// directory, so a session file found there comes from the same test.
class SignInDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs against a
        // server that didn't start.
        ASSERT_TRUE(server.is_running());
        // This default is set through a static call and outlives the fixture, which is why
        // TearDown() sets 30000 again.
        HttpClient::set_default_timeout_ms(3000);
        server.add_user(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
        client = make_client(server.web_config());
    }
    void TearDown() override { HttpClient::set_default_timeout_ms(30000); }

    // The directory is shared by all clients made in one test. A dialog gets the raw pointer, so
    // the returned client must be kept until the dialog is gone.
    std::unique_ptr<DirectFirebaseClient> make_client(const QJsonObject& config)
    {
        DirectFirebaseClientOptions options;
        options.web_config = config;
        options.working_dir = app.path();
        return std::make_unique<DirectFirebaseClient>(app.path(), options);
    }
    QJsonObject config_with(const QString& key, const QString& value) const
    {
        QJsonObject config = server.web_config();
        config.insert(key, value);
        // The key appears under two spellings; changing one alone would leave the server's good
        // value under the other.
        if (key == u"api_key")
            config.insert(QStringLiteral("apiKey"), value);
        return config;
    }
    // Port 0 lets the system choose a free port. Once the probe is closed nothing listens there,
    // so a connection is refused promptly instead of waiting for the timeout.
    static QString closed_port_url()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/identitytoolkit.googleapis.com").arg(port);
    }
    // Some tests check that this file is absent, which proves nothing if the path is wrong; the
    // successful sign-ins check that it exists.
    QString session_path() const { return app.filePath(QStringLiteral("data/config/firebase_session.json")); }

    // Finds a child by type and object name. ASSERT needs a function returning void, so a miss is
    // recorded with EXPECT and the printed name tells which lookup failed.
    template <typename T>
    static T* child(QWidget* dialog, const char* name)
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Destruction runs from the bottom up: the client goes while its directory and the server
    // still exist.
    FirebaseStandIn server;
    QTemporaryDir app;
    std::unique_ptr<DirectFirebaseClient> client;
};

// ---- direct sign-in dialog ------------------------------------------------

TEST_F(SignInDialogTest, DirectDialogAcceptsAfterSignIn)
{
    DirectFirebaseAuthDialog dialog(nullptr, client.get());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Firebase Authentication");
    dialog.show();
    // The account is registered without spaces, so this sign-in succeeds only if the address is
    // trimmed first.
    QTest::keyClicks(child<QLineEdit>(&dialog, "authEmailEdit"), QStringLiteral("  asha@example.com "));
    QTest::keyClicks(child<QLineEdit>(&dialog, "authPasswordEdit"), QStringLiteral("right-pass"));
    QTest::keyClick(child<QLineEdit>(&dialog, "authPasswordEdit"), Qt::Key_Return);
    EXPECT_FALSE(child<QPushButton>(&dialog, "authSignInButton")->isEnabled());
    EXPECT_EQ(child<QLabel>(&dialog, "authStatusLabel")->text().toStdString(), "Signing in...");
    ASSERT_TRUE(eventually([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_EQ(child<QLabel>(&dialog, "authStatusLabel")->text().toStdString(), "Authentication successful!");
    EXPECT_TRUE(client->is_authenticated());
    // The remember box is left as the dialog set it, so a session file is what a user gets by
    // default.
    EXPECT_TRUE(QFile::exists(session_path()));
}

TEST_F(SignInDialogTest, DirectDialogShowsEachFailure)
{
    // box holds the complete "title | text" string in the form that MessageBoxAnswerer records.
    struct Case {
        const char* name;
        QJsonObject config;
        QString email;
        std::string box;
    };
    // The same wrong password is typed in each case. The server answers the first two, the second
    // account being one it was never given; the other two fail because of the altered
    // configuration.
    const Case cases[] = {
        {"wrong password", server.web_config(), QStringLiteral("asha@example.com"),
         "Authentication Failed | Failed to sign in:\n\nAuthentication failed: INVALID_PASSWORD"},
        {"unknown e-mail", server.web_config(), QStringLiteral("ravi@example.com"),
         "Authentication Failed | Failed to sign in:\n\nAuthentication failed: EMAIL_NOT_FOUND"},
        {"placeholder key", config_with(QStringLiteral("api_key"), QStringLiteral("AIzaSyXXXXXXXXXXXXXXXXXXXXXXXXXXXX")),
         QStringLiteral("asha@example.com"), "Authentication Failed | Failed to sign in:\n\nValid Firebase API key required for authentication"},
        {"no network", config_with(QStringLiteral("identity_url"), closed_port_url()), QStringLiteral("asha@example.com"),
         "Authentication Failed | Failed to sign in:\n\nConnection refused"},
    };
    for (const Case& c : cases) {
        // A new client and dialog per case keep one failure from affecting the next. The client is
        // declared first so that it outlives the dialog that points to it.
        auto failing = make_client(c.config);
        MessageBoxAnswerer boxes;
        DirectFirebaseAuthDialog dialog(nullptr, failing.get());
        dialog.show();
        QTest::keyClicks(child<QLineEdit>(&dialog, "authEmailEdit"), c.email);
        QTest::keyClicks(child<QLineEdit>(&dialog, "authPasswordEdit"), QStringLiteral("wrong-pass"));
        QTest::mouseClick(child<QPushButton>(&dialog, "authSignInButton"), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return !boxes.seen.isEmpty(); })) << c.name;
        EXPECT_EQ(boxes.seen.value(0).toStdString(), c.box) << c.name;
        EXPECT_EQ(child<QLabel>(&dialog, "authStatusLabel")->text().toStdString(), "Authentication failed") << c.name;
        EXPECT_TRUE(child<QPushButton>(&dialog, "authSignInButton")->isEnabled()) << c.name;
        EXPECT_TRUE(child<QLineEdit>(&dialog, "authEmailEdit")->isEnabled()) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_FALSE(failing->is_authenticated()) << c.name;
    }
}

TEST_F(SignInDialogTest, DirectDialogAsksForBothFields)
{
    MessageBoxAnswerer boxes;
    DirectFirebaseAuthDialog dialog(nullptr, client.get());
    dialog.show();
    QTest::keyClicks(child<QLineEdit>(&dialog, "authEmailEdit"), QStringLiteral("   "));
    QTest::keyClicks(child<QLineEdit>(&dialog, "authPasswordEdit"), QStringLiteral("right-pass"));
    // Enter in the password field asks once, not once more for the default button.
    QTest::keyClick(child<QLineEdit>(&dialog, "authPasswordEdit"), Qt::Key_Return);
    // Comparing the whole list proves that there was exactly one box. No polling is needed, since
    // keyClick() returns only after the modal box is answered.
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("Input Error | Please enter both email and password.")});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SignInDialogTest, DirectDialogWithoutRememberWritesNoSession)
{
    DirectFirebaseAuthDialog dialog(nullptr, client.get());
    dialog.show();
    child<QCheckBox>(&dialog, "authRememberCheck")->setChecked(false);
    QTest::keyClicks(child<QLineEdit>(&dialog, "authEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::keyClicks(child<QLineEdit>(&dialog, "authPasswordEdit"), QStringLiteral("right-pass"));
    QTest::mouseClick(child<QPushButton>(&dialog, "authSignInButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_FALSE(client->remember_session());
    EXPECT_FALSE(QFile::exists(session_path()));
}

TEST_F(SignInDialogTest, ClosingDuringSignInRejectsAtOnceAndStopsTheSignIn)
{
    // The held request keeps the sign-in unfinished, so the dialog is certain to be closed in the
    // middle of it.
    server.hold_next_requests(1);
    // Held by pointer so that the test can destroy it while the server is still holding the
    // request.
    auto dialog = std::make_unique<DirectFirebaseAuthDialog>(nullptr, client.get());
    dialog->show();
    QTest::keyClicks(child<QLineEdit>(dialog.get(), "authEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::keyClicks(child<QLineEdit>(dialog.get(), "authPasswordEdit"), QStringLiteral("right-pass"));
    QTest::mouseClick(child<QPushButton>(dialog.get(), "authSignInButton"), Qt::LeftButton);
    ASSERT_TRUE(server.wait_until_held(1)); // the worker waits for the service
    dialog->close();
    // A QDialog's result is Rejected before any decision too, so the visibility check on the next
    // line is what shows it closed.
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset(); // the worker has ended with it, its sign-in cancelled
    EXPECT_FALSE(client->is_authenticated());
    // Released only after the dialog is gone: closing and destroying it must work without an
    // answer, and a late one must not write a session.
    server.release_held_requests();
    EXPECT_FALSE(QFile::exists(session_path()));
}

// ---- start-up sign-in dialog ----------------------------------------------

class StartupDialogTest : public SignInDialogTest {
protected:
    // Dialogs take this by address; one test edits it between two dialogs to reach the
    // unconfigured state.
    SecureFirebaseConfig settings = SecureFirebaseConfig::defaults();
};

TEST_F(StartupDialogTest, ReadinessCheckShowsTheBackendState)
{
    // Neither dialog here is shown, so the check has to start without show().
    StartupLoginDialog ready(nullptr, client.get(), &settings);
    ASSERT_TRUE(eventually([&] { return child<QLabel>(&ready, "loginStatusLabel")->text() == QStringLiteral("✅ Firebase backend ready"); }));
    EXPECT_EQ(child<QLabel>(&ready, "loginMessageLabel")->text().toStdString(), "Please sign in to continue");

    settings.functions_base_url = QString();
    StartupLoginDialog unconfigured(nullptr, client.get(), &settings);
    ASSERT_TRUE(eventually([&] { return child<QLabel>(&unconfigured, "loginStatusLabel")->text() == QStringLiteral("⚠️ Backend not configured"); }));
    EXPECT_EQ(child<QLabel>(&unconfigured, "loginMessageLabel")->text().toStdString(),
              "Backend not configured, but you can see the interface");
    EXPECT_TRUE(child<QTabWidget>(&unconfigured, "loginTabs")->isEnabled());
}

TEST_F(StartupDialogTest, SavedSessionIsAcceptedByTheReadinessCheck)
{
    // The client is signed in before the dialog exists, so the dialog accepts without any input.
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    QSignalSpy spy(&dialog, &StartupLoginDialog::login_successful);
    ASSERT_TRUE(eventually([&] { return dialog.result() == QDialog::Accepted; }));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<SimpleUser>().email.toStdString(), "asha@example.com");
    EXPECT_EQ(child<QLabel>(&dialog, "loginMessageLabel")->text().toStdString(), "Restoring previous session...");
}

TEST_F(StartupDialogTest, WelcomeShowsForTheAcceptDelayFirst)
{
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    EXPECT_EQ(dialog.accept_delay_ms(), 1000);
    // An hour can't run out during the test, so whatever is seen below happens before acceptance.
    dialog.set_accept_delay_ms(3600 * 1000);
    dialog.show();
    QSignalSpy spy(&dialog, &StartupLoginDialog::login_successful);
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginPasswordEdit"), QStringLiteral("right-pass"));
    QTest::mouseClick(child<QPushButton>(&dialog, "loginEmailButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] {
        return child<QLabel>(&dialog, "loginMessageLabel")->text() == QStringLiteral("Welcome, asha@example.com!");
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0) << "accepted only once the delay has passed";
    // Rejected is also the result of an undecided dialog; with the window still visible it means
    // that nothing has been accepted yet.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(StartupDialogTest, EmailSignInWelcomesThenAccepts)
{
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.set_accept_delay_ms(0);
    dialog.show();
    QSignalSpy spy(&dialog, &StartupLoginDialog::login_successful);
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginPasswordEdit"), QStringLiteral("right-pass"));
    QTest::mouseClick(child<QPushButton>(&dialog, "loginEmailButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(&dialog, "loginMessageLabel")->text().toStdString(), "Signing in with email...");
    EXPECT_FALSE(child<QTabWidget>(&dialog, "loginTabs")->isEnabled());
    ASSERT_TRUE(eventually([&] {
        return child<QLabel>(&dialog, "loginMessageLabel")->text() == QStringLiteral("Welcome, asha@example.com!");
    }));
    ASSERT_TRUE(eventually([&] { return dialog.result() == QDialog::Accepted; }));
    ASSERT_EQ(spy.count(), 1);
    const SimpleUser user = spy.at(0).at(0).value<SimpleUser>();
    // The signal's uid must be the client's own localId, so receivers and client refer to the same
    // account.
    EXPECT_EQ(user.uid, client->current_user().value(QStringLiteral("localId")).toString());
    EXPECT_FALSE(user.email_verified);
    EXPECT_TRUE(QFile::exists(session_path()));
}

TEST_F(StartupDialogTest, EmailSignInFailuresShowTheError)
{
    struct Case {
        const char* name;
        QJsonObject config;
        QString email;
        // Expected twice: alone in the label, and after "Authentication Error | " in the box.
        std::string message;
    };
    const Case cases[] = {
        {"wrong password", server.web_config(), QStringLiteral("asha@example.com"),
         "Sign in failed: Authentication failed: INVALID_PASSWORD"},
        {"unknown e-mail", server.web_config(), QStringLiteral("ravi@example.com"),
         "Sign in failed: Authentication failed: EMAIL_NOT_FOUND"},
        {"empty key", config_with(QStringLiteral("api_key"), QString()), QStringLiteral("asha@example.com"),
         "Sign in failed: Valid Firebase API key required for authentication"},
        {"no network", config_with(QStringLiteral("identity_url"), closed_port_url()), QStringLiteral("asha@example.com"),
         "Sign in failed: Connection refused"},
    };
    for (const Case& c : cases) {
        auto failing = make_client(c.config);
        MessageBoxAnswerer boxes;
        StartupLoginDialog dialog(nullptr, failing.get(), &settings);
        dialog.show();
        QTest::keyClicks(child<QLineEdit>(&dialog, "loginEmailEdit"), c.email);
        QTest::keyClicks(child<QLineEdit>(&dialog, "loginPasswordEdit"), QStringLiteral("wrong-pass"));
        QTest::keyClick(child<QLineEdit>(&dialog, "loginPasswordEdit"), Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return !boxes.seen.isEmpty(); })) << c.name;
        EXPECT_EQ(boxes.seen.value(0).toStdString(), "Authentication Error | " + c.message) << c.name;
        EXPECT_EQ(child<QLabel>(&dialog, "loginMessageLabel")->text().toStdString(), c.message) << c.name;
        // The rejected password is wiped, so a retry has to type it again.
        EXPECT_TRUE(child<QLineEdit>(&dialog, "loginPasswordEdit")->text().isEmpty()) << c.name;
        EXPECT_TRUE(child<QTabWidget>(&dialog, "loginTabs")->isEnabled()) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
    }
}

TEST_F(StartupDialogTest, MissingFieldsAreAskedFor)
{
    // No MessageBoxAnswerer here: these prompts go to the label, and a modal box would block the
    // click.
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::mouseClick(child<QPushButton>(&dialog, "loginEmailButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(&dialog, "loginMessageLabel")->text().toStdString(), "Please enter both email and password");
    child<QLineEdit>(&dialog, "loginEmailEdit")->clear();
    QTest::mouseClick(child<QPushButton>(&dialog, "loginResetButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(&dialog, "loginMessageLabel")->text().toStdString(), "Please enter your email address first");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(StartupDialogTest, PasswordResetAlwaysFails)
{
    // Yes confirms the question; if the error box that follows has no Yes, the answerer takes its
    // first button.
    MessageBoxAnswerer boxes(QMessageBox::Yes);
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::mouseClick(child<QPushButton>(&dialog, "loginResetButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return boxes.seen.size() == 2; }));
    EXPECT_EQ(boxes.seen.value(0).toStdString(), "Reset Password | Send password reset email to:\nasha@example.com?");
    EXPECT_EQ(boxes.seen.value(1).toStdString(),
              "Authentication Error | Password reset failed: Password reset not implemented in direct Firebase mode");
}

TEST_F(StartupDialogTest, PhoneDemonstrationNeverSignsTheClientIn)
{
    MessageBoxAnswerer boxes;
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    QSignalSpy spy(&dialog, &StartupLoginDialog::login_successful);
    auto* code = child<QLineEdit>(&dialog, "loginCodeEdit");
    auto* message = child<QLabel>(&dialog, "loginMessageLabel");
    // Fields on a tab that isn't current are never visible, so the phone tab must be selected
    // before the visibility and focus checks.
    child<QTabWidget>(&dialog, "loginTabs")->setCurrentIndex(1);
    QTest::keyClick(child<QLineEdit>(&dialog, "loginPhoneEdit"), Qt::Key_Return);
    EXPECT_EQ(message->text().toStdString(), "Please enter your phone number");
    EXPECT_FALSE(code->isVisible());

    // The spaces are dropped and +91 is put in front: the user's e-mail at the end contains
    // +919876543210.
    QTest::keyClicks(child<QLineEdit>(&dialog, "loginPhoneEdit"), QStringLiteral(" 9876543210 "));
    QTest::mouseClick(child<QPushButton>(&dialog, "loginSendCodeButton"), Qt::LeftButton);
    EXPECT_TRUE(code->isVisible());
    EXPECT_EQ(dialog.focusWidget(), code);
    EXPECT_EQ(child<QPushButton>(&dialog, "loginSendCodeButton")->text().toStdString(), "Resend Code");
    EXPECT_EQ(message->text(), QStringLiteral("Verification code sent! Enter the 6-digit code.\nFor testing, use: ")
                                   + StartupLoginDialog::demo_verification_code());

    // Five digits fail the length check, which reports in the label without opening a box.
    QTest::keyClicks(code, QStringLiteral("12345"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(message->text().toStdString(), "Please enter the 6-digit verification code");
    EXPECT_TRUE(boxes.seen.isEmpty());

    // Adds a sixth digit that makes a complete but wrong code: 6 gives 123456, unless that is the
    // demonstration code, when 7 gives 123457.
    QTest::keyClicks(code, StartupLoginDialog::demo_verification_code() == QStringLiteral("123456")
                               ? QStringLiteral("7") : QStringLiteral("6"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith(QStringLiteral("Authentication Error | Invalid verification code")));
    EXPECT_TRUE(boxes.seen[0].contains(StartupLoginDialog::demo_verification_code()));

    // setText() replaces the wrong code, whereas keyClicks() would add to it.
    code->setText(StartupLoginDialog::demo_verification_code());
    QTest::mouseClick(child<QPushButton>(&dialog, "loginVerifyButton"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return dialog.result() == QDialog::Accepted; }));
    ASSERT_EQ(spy.count(), 1);
    const SimpleUser user = spy.at(0).at(0).value<SimpleUser>();
    EXPECT_EQ(user.uid.toStdString(), "phone_user");
    EXPECT_TRUE(user.email.startsWith(QStringLiteral("phone_demo_verification_+919876543210@")));
    // Acceptance by phone code is the dialog's alone; a caller can't take it as proof that the
    // client is signed in.
    EXPECT_FALSE(client->is_authenticated());
}

TEST_F(StartupDialogTest, CloseRequestAsksFirstAndNoKeepsTheDialog)
{
    MessageBoxAnswerer boxes(QMessageBox::No);
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    // close() returns after the question is answered, so exactly one box is on record here; the
    // exit button then adds a second with other wording.
    EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("Exit Application | Authentication is required to use this application.\n"
                                                     "Are you sure you want to exit?")});
    QTest::mouseClick(child<QPushButton>(&dialog, "loginExitButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.seen.value(1).toStdString(),
              "Exit Application | Are you sure you want to exit?\nThe application requires Firebase authentication to run.");
}

TEST_F(StartupDialogTest, ExitWithYesRejectsAndLeavesTheProcessRunning)
{
    MessageBoxAnswerer boxes(QMessageBox::Yes);
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(&dialog, "loginExitButton"), Qt::LeftButton);
    // Reaching this line is the point: the process was not ended from the slot.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    // Exiting must not also raise the question that a close request asks.
    EXPECT_EQ(boxes.seen.size(), 1);
}

TEST_F(StartupDialogTest, CloseRequestDuringSignInStopsItAndRejects)
{
    MessageBoxAnswerer boxes(QMessageBox::Yes);
    server.hold_next_requests(1);
    auto dialog = std::make_unique<StartupLoginDialog>(nullptr, client.get(), &settings);
    dialog->show();
    QTest::keyClicks(child<QLineEdit>(dialog.get(), "loginEmailEdit"), QStringLiteral("asha@example.com"));
    QTest::keyClicks(child<QLineEdit>(dialog.get(), "loginPasswordEdit"), QStringLiteral("right-pass"));
    QTest::mouseClick(child<QPushButton>(dialog.get(), "loginEmailButton"), Qt::LeftButton);
    // Ensures that the request is under way, so close() has a running sign-in to stop.
    ASSERT_TRUE(server.wait_until_held(1));
    dialog->close(); // ends the worker thread, then asks
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(boxes.seen.value(0).toStdString(),
              "Exit Application | Authentication is required to use this application.\nAre you sure you want to exit?");
    dialog.reset();
    EXPECT_FALSE(client->is_authenticated());
    server.release_held_requests();
}

TEST_F(StartupDialogTest, CloseRequestWhenSignedInJustCloses)
{
    MessageBoxAnswerer boxes;
    StartupLoginDialog dialog(nullptr, client.get(), &settings);
    dialog.show();
    // Signing in through the client while the dialog is open leaves the exit question without a
    // reason, and close() skips it.
    ASSERT_TRUE(client->sign_in_with_email_password(QStringLiteral("asha@example.com"), QStringLiteral("right-pass")).first);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(boxes.seen.isEmpty());
}

} // namespace

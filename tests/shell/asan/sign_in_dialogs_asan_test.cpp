// Built with AddressSanitizer: a worker that outlived its dialog and then
// wrote into the (freed) session client would stop this test with a report.
#include "core/cloud/direct_firebase_client.h"
#include "core/http/http_client.h"
#include "core/config/secure_config.h"
#include "support/firebase_stand_in.h"
#include "shell/direct_firebase_auth_dialog.h"
#include "shell/startup_login_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>

using namespace kestrova;
using kestrova::testing::FirebaseStandIn;

namespace {

// Answers Yes to every question box (the start-up dialog asks before it closes).
class YesToEveryBox {
public:
    YesToEveryBox()
    {
        // A box opened by close() blocks the test until it is answered, and this timer fires in
        // the box's own event loop. Boxes that are hidden or have no Yes button are left alone.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->button(QMessageBox::Yes))
                    box->button(QMessageBox::Yes)->click();
            }
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};

enum class Dialog { Direct, Startup };
// Closed goes through close() and the question it may ask before the object is deleted; Destroyed
// deletes the dialog straight away, so its destructor alone has to deal with the worker.
enum class Ending { Closed, Destroyed };

struct Case {
    const char* name;
    Dialog dialog;
    Ending ending;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SignInDialogLifetimeTest : public ::testing::TestWithParam<Case> {};

// Ends the dialog while its sign-in request is held by the service, then frees the client, and
// only then lets the answer go.
TEST_P(SignInDialogLifetimeTest, DialogEndsWhileItsWorkerSignsIn)
{
    const Case c = GetParam();
    FirebaseStandIn server;
    ASSERT_TRUE(server.is_running());
    HttpClient::set_default_timeout_ms(10000);
    server.add_user(QStringLiteral("asha@example.com"), QStringLiteral("right-pass"));
    QTemporaryDir app;
    DirectFirebaseClientOptions options;
    options.web_config = server.web_config();
    options.working_dir = app.path();
    auto client = std::make_unique<DirectFirebaseClient>(app.path(), options);
    const SecureFirebaseConfig settings = SecureFirebaseConfig::defaults();
    YesToEveryBox yes;

    std::unique_ptr<QDialog> dialog;
    const char* email = "authEmailEdit";
    const char* password = "authPasswordEdit";
    const char* button = "authSignInButton";
    if (c.dialog == Dialog::Direct) {
        dialog = std::make_unique<DirectFirebaseAuthDialog>(nullptr, client.get());
    } else {
        dialog = std::make_unique<StartupLoginDialog>(nullptr, client.get(), &settings);
        email = "loginEmailEdit";
        password = "loginPasswordEdit";
        button = "loginEmailButton";
    }
    dialog->show();
    // Set before the click, so that the sign-in request is the one held back.
    server.hold_next_requests(1);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QString::fromLatin1(email)), QStringLiteral("asha@example.com"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QString::fromLatin1(password)), QStringLiteral("right-pass"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    ASSERT_TRUE(server.wait_until_held(1)) << c.name << ": the worker is signing in";

    if (c.ending == Ending::Closed) {
        dialog->close();
        EXPECT_EQ(dialog->result(), int(QDialog::Rejected)) << c.name;
    }
    // The dialog goes before the client because it was given a bare pointer to it. Its destructor
    // has to be done with the worker while the answer is still held, so it cannot count on the
    // request finishing normally.
    dialog.reset();
    client.reset();
    // Only now may the service answer: no thread is left to receive it.
    server.release_held_requests();
    QCoreApplication::processEvents();
    HttpClient::set_default_timeout_ms(30000);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SignInDialogLifetimeTest,
                         ::testing::Values(Case{"direct, closed", Dialog::Direct, Ending::Closed},
                                           Case{"direct, destroyed", Dialog::Direct, Ending::Destroyed},
                                           Case{"start-up, closed", Dialog::Startup, Ending::Closed},
                                           Case{"start-up, destroyed", Dialog::Startup, Ending::Destroyed}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest does not accept spaces or punctuation in these names, so
                             // "start-up, closed" becomes "start_up__closed". The cast is needed
                             // because std::isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace

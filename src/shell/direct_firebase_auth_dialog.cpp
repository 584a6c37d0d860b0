/*
 * Builds the modal sign-in form and runs the client's sign-in call on a worker thread, so the
 * window keeps responding meanwhile. A click or the Return key leads to sign_in, which checks the
 * input, locks the form and starts a fresh worker; the worker's signal brings the outcome back to
 * the GUI thread, where success closes the dialog and failure unlocks the form for another try.
 * Closing cuts the worker's connections and asks it to stop, and the destructor waits for the
 * thread to end.
 */
#include "shell/direct_firebase_auth_dialog.h"

#include "core/cloud/direct_firebase_client.h"
#include "shell/return_key_filter.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcDirectAuthDialog, "src.ui.direct_firebase_auth_dialog.DirectFirebaseAuthDialog")

namespace kestrova {

// The worker keeps the typed values as its own members, so the thread never has to read the
// dialog's widgets, which belong to the GUI thread.
FirebaseAuthWorker::FirebaseAuthWorker(DirectFirebaseClient* client, const QString& email,
                                       const QString& password, QObject* parent)
    : QThread(parent)
    , client_(client)
    , email_(email)
    , password_(password)
{
}

// Runs on the new thread and ends in one of the two signals. The catch matters because an
// exception that leaves QThread::run ends the whole program; here its text becomes an ordinary
// failure message.
void FirebaseAuthWorker::run()
{
    try {
        const auto [ok, message] = client_->sign_in_with_email_password(email_, password_);
        if (ok)
            emit auth_success(email_);
        else
            emit auth_failed(message);
    } catch (const std::exception& error) {
        emit auth_failed(QString::fromUtf8(error.what()));
    }
}

DirectFirebaseAuthDialog::DirectFirebaseAuthDialog(QWidget* parent, DirectFirebaseClient* client)
    : QDialog(parent)
    , client_(client ? client : get_direct_firebase_client())
{
    setup_ui();
}

void DirectFirebaseAuthDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Firebase Authentication"));
    setMinimumSize(400, 300);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Sign in to Firebase"), this);
    QFont title_font = title->font();
    title_font.setPointSize(14);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Direct Firebase Realtime Database Access"), this);
    subtitle->setStyleSheet(QStringLiteral("color: gray;"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    auto* form = new QFormLayout;
    email_edit_ = new QLineEdit(this);
    email_edit_->setObjectName(QStringLiteral("authEmailEdit"));
    email_edit_->setPlaceholderText(QStringLiteral("Enter your email"));
    password_edit_ = new QLineEdit(this);
    password_edit_->setObjectName(QStringLiteral("authPasswordEdit"));
    password_edit_->setEchoMode(QLineEdit::Password);
    password_edit_->setPlaceholderText(QStringLiteral("Enter your password"));
    form->addRow(QStringLiteral("Email:"), email_edit_);
    form->addRow(QStringLiteral("Password:"), password_edit_);
    layout->addLayout(form);

    remember_check_ = new QCheckBox(QStringLiteral("Remember session"), this);
    remember_check_->setObjectName(QStringLiteral("authRememberCheck"));
    remember_check_->setChecked(true);
    layout->addWidget(remember_check_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("authProgressBar"));
    progress_->setVisible(false);
    layout->addWidget(progress_);
    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("authStatusLabel"));
    status_label_->setAlignment(Qt::AlignCenter);
    status_label_->setStyleSheet(QStringLiteral("color: blue;"));
    layout->addWidget(status_label_);

    auto* buttons = new QHBoxLayout;
    sign_in_button_ = new QPushButton(QStringLiteral("Sign In"), this);
    sign_in_button_->setObjectName(QStringLiteral("authSignInButton"));
    sign_in_button_->setDefault(true);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button_->setObjectName(QStringLiteral("authCancelButton"));
    buttons->addWidget(sign_in_button_);
    buttons->addWidget(cancel_button_);
    layout->addLayout(buttons);

    connect(sign_in_button_, &QPushButton::clicked, this, &DirectFirebaseAuthDialog::sign_in);
    // Return in the password field calls sign_in directly, without passing through the button, so
    // sign_in has to check for itself whether a sign-in is already running.
    ReturnKeyFilter::install(password_edit_, [this] { sign_in(); });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

void DirectFirebaseAuthDialog::set_status(const QString& text, const QString& colour)
{
    status_label_->setText(text);
    status_label_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

// Locks or unlocks the form around a sign-in. A progress range of 0 to 0 makes Qt show the moving
// busy bar, and 0 to 1 ends it. Cancel is left enabled so that a running sign-in can be abandoned.
void DirectFirebaseAuthDialog::set_busy(bool busy)
{
    sign_in_button_->setEnabled(!busy);
    email_edit_->setEnabled(!busy);
    password_edit_->setEnabled(!busy);
    progress_->setRange(0, busy ? 0 : 1);
    progress_->setVisible(busy);
}

void DirectFirebaseAuthDialog::sign_in()
{
    // The button's enabled state doubles as the "sign-in running" flag: set_busy clears it, and a
    // second Return press stops here instead of starting another worker.
    if (!sign_in_button_->isEnabled())
        return;
    // Blanks around the email are dropped, but the password is taken exactly as typed, since a
    // space may be part of it.
    const QString email = email_edit_->text().trimmed();
    const QString password = password_edit_->text();
    if (email.isEmpty() || password.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Input Error"), QStringLiteral("Please enter both email and password."));
        return;
    }
    // Handed to the client before the thread starts, so the choice is in place when the sign-in
    // runs.
    client_->set_remember_session(remember_check_->isChecked());
    set_busy(true);
    set_status(QStringLiteral("Signing in..."), QStringLiteral("blue"));

    join_worker(); // a previous, failed sign-in has ended or is just ending
    worker_ = std::make_unique<FirebaseAuthWorker>(client_, email, password);
    // The signals are emitted from the worker's thread while the dialog lives in the GUI thread,
    // so Qt queues them and both slots may touch widgets.
    connect(worker_.get(), &FirebaseAuthWorker::auth_success, this, &DirectFirebaseAuthDialog::on_success);
    connect(worker_.get(), &FirebaseAuthWorker::auth_failed, this, &DirectFirebaseAuthDialog::on_failure);
    worker_->start();
}

// Disconnects first, so the old worker can start no new delivery, then asks it to stop and blocks
// until run has returned. The wait must come before the reset, because destroying a QThread that
// is still running is fatal. Without a worker it does nothing.
void DirectFirebaseAuthDialog::join_worker()
{
    if (!worker_)
        return;
    worker_->disconnect(this);
    worker_->requestInterruption();
    worker_->wait();
    worker_.reset();
}

DirectFirebaseAuthDialog::~DirectFirebaseAuthDialog()
{
    join_worker();
}

void DirectFirebaseAuthDialog::on_success(const QString& email)
{
    // Disconnecting does not withdraw a signal Qt has already queued, so a result can still arrive
    // after the dialog was closed; finished_ makes it a no-op.
    if (finished_)
        return;
    set_busy(false);
    set_status(QStringLiteral("Authentication successful!"), QStringLiteral("green"));
    qCInfo(lcDirectAuthDialog).noquote() << QStringLiteral("✅ Signed in: ") + email;
    accept();
}

void DirectFirebaseAuthDialog::on_failure(const QString& message)
{
    if (finished_)
        return;
    // The form is unlocked before the message box opens, so the user returns to editable fields
    // with the typed values still there.
    set_busy(false);
    set_status(QStringLiteral("Authentication failed"), QStringLiteral("red"));
    QMessageBox::critical(this, QStringLiteral("Authentication Failed"),
                          QStringLiteral("Failed to sign in:\n\n") + message);
}

// Accept, reject and the window's close button all pass through here, which makes it the one place
// that has to detach the worker. It does not wait for the thread, so the window disappears without
// delay.
void DirectFirebaseAuthDialog::done(int result)
{
    // The dialog closes at once; a sign-in still running is stopped and
    // reports to nobody (its thread is joined when the dialog goes).
    finished_ = true;
    if (worker_) {
        worker_->disconnect(this);
        worker_->requestInterruption();
    }
    QDialog::done(result);
}

bool show_direct_firebase_auth_dialog(QWidget* parent)
{
    // The dialog's destructor runs before this function returns, so the caller gets the answer
    // only once the sign-in thread has ended.
    DirectFirebaseAuthDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kestrova

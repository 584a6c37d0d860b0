/*
 * Runs a modal sign-in window that closes accepted, after emitting a SimpleUser through
 * login_successful, or rejected when the user chooses to leave. Email sign-in and password reset
 * are handed to an AuthenticationWorker on its own QThread, whose signals return to the dialog's
 * handlers; the phone path stays on the dialog's thread and needs no worker. The running worker
 * and its thread sit in current_, and start_worker ends the previous pair before it stores a new
 * one. The enabled state of the tab widget doubles as the busy flag: set_busy clears it,
 * leave_busy restores it, and sign-in, code request and code check return early while it is off.
 */
#include "shell/startup_login_dialog.h"

#include "core/cloud/direct_firebase_client.h"
#include "core/config/secure_config.h"
#include "shell/return_key_filter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

// Logging filter rules match the quoted string, not the variable name, so changing the string
// changes which rules apply.
Q_LOGGING_CATEGORY(lcStartupLogin, "src.ui.startup_login_dialog.StartupLoginDialog")

namespace kestrova {
namespace {

// Upper limit for one wait in end_worker_thread. That wait blocks the dialog's thread, so the
// window can freeze for up to five seconds.
constexpr int kThreadWaitMs = 5000;

// The three colours fill %1, %2 and %3 in one arg() call, so text already inserted is not searched
// for further markers. They are read as Latin-1 and must be valid style sheet colours, such as
// #007ACC.
QString button_style(const char* normal, const char* hover, const char* pressed)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold; min-height: 35px; "
                          "border: none; border-radius: 4px; padding: 0 12px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:pressed { background-color: %3; }")
        .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(pressed));
}

// The .invalid top-level domain is reserved and does not resolve, so an address that verify_code
// builds with it cannot belong to a real mailbox.
QString placeholder_phone_domain() { return QStringLiteral("phone.kestrova.invalid"); }

} // namespace

// ---- worker ---------------------------------------------------------------

AuthenticationWorker::AuthenticationWorker(bool remember_session, DirectFirebaseClient* client)
    : client_(client)
    , remember_session_(remember_session)
{
    // The flag is stored in the client, which the dialog shares with its workers. Building a
    // worker therefore changes it at once, on the dialog's thread, even when the worker is for a
    // reset.
    client_->set_remember_session(remember_session);
}

// Call this or set_reset_data before start_worker: run() reads these fields on the other thread
// without a lock, relying on their being complete when the thread starts.
void AuthenticationWorker::set_login_data(const QString& email, const QString& password)
{
    operation_ = QStringLiteral("email_login");
    email_ = email;
    password_ = password;
}

// The password field is left alone, as the reset branch of run() does not read it.
void AuthenticationWorker::set_reset_data(const QString& email)
{
    operation_ = QStringLiteral("reset");
    email_ = email;
}

// Executes on the worker's thread, started by QThread::started. It branches on operation_, reports
// one outcome signal for a known operation and then emits finished. With no operation set,
// finished is the sole signal.
void AuthenticationWorker::run()
{
    try {
        if (operation_ == u"email_login") {
            client_->set_remember_session(remember_session_);
            // This call blocks, which is why it happens here and not on the dialog's thread, where
            // it would stop painting and input.
            const auto [ok, message] = client_->sign_in_with_email_password(email_, password_);
            if (ok) {
                // The id, name and verified flag come from the client's record, while the email is
                // the one the user typed. A key absent from the record gives an empty string, or
                // false for emailVerified.
                const QJsonObject record = client_->current_user();
                emit auth_success(SimpleUser{record.value(QStringLiteral("localId")).toString(), email_,
                                             record.value(QStringLiteral("displayName")).toString(),
                                             record.value(QStringLiteral("emailVerified")).toBool(false)});
            } else {
                emit auth_failed(message);
            }
        } else if (operation_ == u"reset") {
            // The session client has no password reset.
            emit reset_failed(QStringLiteral("Password reset not implemented in direct Firebase mode"));
        }
    } catch (const std::exception& error) {
        // An exception must not leave this slot, since Qt does not support throwing through its
        // event loop. It is reported as a failed sign-in, so the dialog still leaves its busy
        // state.
        emit auth_failed(QString::fromUtf8(error.what()));
    }
    // Emitted after success, failure and a caught std::exception alike. It is connected to
    // QThread::quit, without which the thread's event loop would keep running once the work is
    // done.
    emit finished();
}

// ---- dialog ---------------------------------------------------------------

StartupLoginDialog::StartupLoginDialog(QWidget* parent, DirectFirebaseClient* client, const SecureFirebaseConfig* settings)
    : QDialog(parent)
    , client_(client ? client : get_direct_firebase_client())
    , configured_(settings ? settings->is_configured() : is_firebase_configured())
{
    // SimpleUser travels from the worker's thread to the dialog in a queued signal, which copies
    // the argument and so needs the type known to the meta-object system.
    qRegisterMetaType<kestrova::SimpleUser>();
    setup_ui();
    QTimer::singleShot(50, this, &StartupLoginDialog::show_action_buttons);
    // Delayed because this check may emit login_successful and accept the dialog. Done inside the
    // constructor, that would happen before the caller could connect to the signal or call exec().
    // Both timers are bound to this dialog and lapse if it is destroyed first.
    QTimer::singleShot(100, this, &StartupLoginDialog::check_readiness);
}

// Destroying a QThread that is still running aborts the program. The live thread gets the limited
// wait first; those that outlast it, now or earlier, are in retired_ and are waited for here
// without a limit, so destruction can take as long as their network calls do.
StartupLoginDialog::~StartupLoginDialog()
{
    end_worker_thread();
    for (WorkerThread& left : retired_) {
        left.thread->requestInterruption();
        left.thread->quit();
        left.thread->wait();
    }
}

QString StartupLoginDialog::demo_verification_code()
{
    // Six characters long, to match the input limit of the code field and the length check in
    // verify_code.
    return QStringLiteral("123456");
}

void StartupLoginDialog::setup_ui()
{
    setWindowTitle(QStringLiteral("Firebase Authentication Required"));
    setFixedSize(500, 450);
    setModal(true);
    // CustomizeWindowHint with just a title hint leaves out the close button, so leaving goes
    // through Exit. A close request from the system can still arrive and is handled in closeEvent.
    // Changing flags hides a visible window, so this belongs before the dialog is shown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Zozazuvu Redovar Uruduzaze"), this);
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Choose your sign-in method"), this);
    QFont subtitle_font = subtitle->font();
    subtitle_font.setPointSize(10);
    subtitle->setFont(subtitle_font);
    subtitle->setStyleSheet(QStringLiteral("color: gray;"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    status_label_ = new QLabel(QStringLiteral("Checking Firebase connection..."), this);
    status_label_->setObjectName(QStringLiteral("loginStatusLabel"));
    status_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("loginTabs"));
    tabs_->addTab(create_email_tab(), QStringLiteral("Email && Password") /* "&&" shows one ampersand, not a mnemonic */);
    tabs_->addTab(create_phone_tab(), QStringLiteral("Phone Number"));
    layout->addWidget(tabs_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("loginProgressBar"));
    progress_->setVisible(false);
    layout->addWidget(progress_);

    auto* exit_row = new QHBoxLayout;
    exit_button_ = new QPushButton(QStringLiteral("Exit"), this);
    exit_button_->setObjectName(QStringLiteral("loginExitButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press Exit. The other secondary buttons switch it off for the same reason, leaving the email
    // button as the default.
    exit_button_->setAutoDefault(false);
    exit_row->addWidget(exit_button_);
    exit_row->addStretch();
    layout->addLayout(exit_row);

    message_label_ = new QLabel(this);
    message_label_->setObjectName(QStringLiteral("loginMessageLabel"));
    message_label_->setAlignment(Qt::AlignCenter);
    message_label_->setWordWrap(true);
    layout->addWidget(message_label_);

    connect(exit_button_, &QPushButton::clicked, this, &StartupLoginDialog::exit_application);
}

QWidget* StartupLoginDialog::create_email_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    email_edit_ = new QLineEdit(tab);
    email_edit_->setObjectName(QStringLiteral("loginEmailEdit"));
    email_edit_->setPlaceholderText(QStringLiteral("Enter your email address"));
    password_edit_ = new QLineEdit(tab);
    password_edit_->setObjectName(QStringLiteral("loginPasswordEdit"));
    password_edit_->setEchoMode(QLineEdit::Password);
    password_edit_->setPlaceholderText(QStringLiteral("Enter your password"));
    form->addRow(QStringLiteral("Email:"), email_edit_);
    form->addRow(QStringLiteral("Password:"), password_edit_);
    layout->addLayout(form);

    remember_check_ = new QCheckBox(QStringLiteral("Remember me"), tab);
    remember_check_->setObjectName(QStringLiteral("loginRememberCheck"));
    remember_check_->setChecked(true);
    layout->addWidget(remember_check_);

    auto* buttons = new QHBoxLayout;
    reset_button_ = new QPushButton(QStringLiteral("Reset Password"), tab);
    reset_button_->setObjectName(QStringLiteral("loginResetButton"));
    reset_button_->setAutoDefault(false);
    email_button_ = new QPushButton(QStringLiteral("Sign In with Email"), tab);
    email_button_->setObjectName(QStringLiteral("loginEmailButton"));
    email_button_->setDefault(true);
    email_button_->setStyleSheet(button_style("#007ACC", "#005A9E", "#004578"));
    buttons->addWidget(reset_button_);
    buttons->addStretch();
    buttons->addWidget(email_button_);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(email_button_, &QPushButton::clicked, this, &StartupLoginDialog::sign_in_with_email);
    // Return in either field takes the same path as the button, so the empty-field and busy checks
    // live in sign_in_with_email and not in the callers.
    ReturnKeyFilter::install(email_edit_, [this] { sign_in_with_email(); });
    ReturnKeyFilter::install(password_edit_, [this] { sign_in_with_email(); });
    connect(reset_button_, &QPushButton::clicked, this, &StartupLoginDialog::reset_password);
    return tab;
}

QWidget* StartupLoginDialog::create_phone_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* number_row = new QHBoxLayout;
    country_combo_ = new QComboBox(tab);
    country_combo_->setObjectName(QStringLiteral("loginCountryCombo"));
    // The dialling code must come first and be followed by a space, because send_verification_code
    // takes the text up to the first space: "+1 (USA/Canada)" yields "+1".
    country_combo_->addItems({QStringLiteral("+91 (India)"), QStringLiteral("+1 (USA/Canada)"), QStringLiteral("+44 (UK)"),
                              QStringLiteral("+61 (Australia)"), QStringLiteral("+49 (Germany)"), QStringLiteral("+33 (France)"),
                              QStringLiteral("+81 (Japan)"), QStringLiteral("+86 (China)"), QStringLiteral("+55 (Brazil)"),
                              QStringLiteral("+7 (Russia)")});
    country_combo_->setCurrentIndex(0);
    phone_edit_ = new QLineEdit(tab);
    phone_edit_->setObjectName(QStringLiteral("loginPhoneEdit"));
    phone_edit_->setPlaceholderText(QStringLiteral("Enter your phone number"));
    number_row->addWidget(country_combo_);
    number_row->addWidget(phone_edit_, 1);
    layout->addLayout(number_row);

    auto* code_form = new QFormLayout;
    code_label_ = new QLabel(QStringLiteral("Verification Code:"), tab);
    code_edit_ = new QLineEdit(tab);
    code_edit_->setObjectName(QStringLiteral("loginCodeEdit"));
    code_edit_->setMaxLength(6);
    code_edit_->setPlaceholderText(QStringLiteral("Enter 6-digit verification code"));
    code_form->addRow(code_label_, code_edit_);
    // The code row stays hidden until send_verification_code reveals it. The label is kept as a
    // member because it has to be shown and hidden along with its field.
    code_label_->setVisible(false);
    code_edit_->setVisible(false);
    layout->addLayout(code_form);

    auto* note = new QLabel(QStringLiteral("You will receive a 6-digit verification code via SMS.\nStandard messaging rates may apply."), tab);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    send_code_button_ = new QPushButton(QStringLiteral("Send Verification Code"), tab);
    send_code_button_->setObjectName(QStringLiteral("loginSendCodeButton"));
    send_code_button_->setAutoDefault(false);
    send_code_button_->setStyleSheet(button_style("#007ACC", "#005A9E", "#004578"));
    verify_button_ = new QPushButton(QStringLiteral("Verify && Sign In"), tab);
    verify_button_->setObjectName(QStringLiteral("loginVerifyButton"));
    verify_button_->setAutoDefault(false);
    verify_button_->setStyleSheet(button_style("#28A745", "#218838", "#1E7E34"));
    buttons->addWidget(send_code_button_);
    buttons->addWidget(verify_button_);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(send_code_button_, &QPushButton::clicked, this, &StartupLoginDialog::send_verification_code);
    ReturnKeyFilter::install(phone_edit_, [this] { send_verification_code(); });
    connect(verify_button_, &QPushButton::clicked, this, &StartupLoginDialog::verify_code);
    ReturnKeyFilter::install(code_edit_, [this] { verify_code(); });
    return tab;
}

// Runs 50 ms after construction. Activating the layout recomputes the geometry now instead of on a
// later event. The verify button is visible before a code was requested, a case verify_code
// answers with its check for an empty id.
void StartupLoginDialog::show_action_buttons()
{
    for (QPushButton* button : {email_button_, send_code_button_, verify_button_})
        button->setVisible(true);
    if (layout())
        layout()->activate();
    update();
}

// Ends in one of four ways: no configuration, a sign-in already under way, a restored session that
// accepts the dialog, or a prompt to sign in. Without configuration it returns before asking the
// client about a session, and the tabs stay usable.
void StartupLoginDialog::check_readiness()
{
    if (!configured_) {
        status_label_->setText(QStringLiteral("⚠️ Backend not configured"));
        status_label_->setStyleSheet(QStringLiteral("color: orange;"));
        set_message(QStringLiteral("Backend not configured, but you can see the interface"), QStringLiteral("orange"));
        return;
    }
    // This text rests on configured_ alone, which was read once in the constructor; no connection
    // is tried for it here.
    status_label_->setText(QStringLiteral("✅ Firebase backend ready"));
    status_label_->setStyleSheet(QStringLiteral("color: green;"));
    // A sign-in started before this check ran owns the message line and the
    // outcome; restoring the session here as well would accept the dialog twice.
    if (sign_in_started_)
        return;
    set_message(QStringLiteral("Please choose your sign-in method"), QStringLiteral("blue"));
    if (client_->is_authenticated()) {
        set_message(QStringLiteral("Restoring previous session..."), QStringLiteral("blue"));
        // A restored session takes the email from the client's record too, since nothing has been
        // typed.
        const QJsonObject record = client_->current_user();
        emit login_successful(SimpleUser{record.value(QStringLiteral("localId")).toString(),
                                         record.value(QStringLiteral("email")).toString(),
                                         record.value(QStringLiteral("displayName")).toString(),
                                         record.value(QStringLiteral("emailVerified")).toBool(false)});
        // Accepting comes after the signal, so directly connected receivers have the user before
        // exec() returns to the caller.
        accept();
        return;
    }
    set_message(QStringLiteral("Please sign in to continue"), QStringLiteral("blue"));
}

// The colour goes into a style sheet unchanged, so it must be a name or value that style sheets
// accept. Each call replaces the previous text and colour.
void StartupLoginDialog::set_message(const QString& text, const QString& colour)
{
    message_label_->setText(text);
    message_label_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

// Disabling the tabs both blocks input and marks the dialog busy. A range of 0 to 0 turns the
// progress bar into a moving indicator without a percentage. Each path that calls this needs a
// matching leave_busy, or the form and Exit stay disabled.
void StartupLoginDialog::set_busy(const QString& message)
{
    tabs_->setEnabled(false);
    exit_button_->setEnabled(false);
    progress_->setRange(0, 0);
    progress_->setVisible(true);
    set_message(message, QStringLiteral("blue"));
}

void StartupLoginDialog::leave_busy()
{
    tabs_->setEnabled(true);
    exit_button_->setEnabled(true);
    // A real range, here 0 to 1, takes the bar out of its endless mode before it is hidden.
    progress_->setRange(0, 1);
    progress_->setVisible(false);
}

// The message box runs its own event loop and returns when it is dismissed. Callers therefore
// leave the busy state and end any worker first, so that neither lingers behind the box.
void StartupLoginDialog::show_error(const QString& text)
{
    set_message(text, QStringLiteral("red"));
    QMessageBox::critical(this, QStringLiteral("Authentication Error"), text);
}

// Takes ownership of the worker, which must have no parent, as moveToThread refuses objects that
// have one. Its operation data must already be set.
void StartupLoginDialog::start_worker(AuthenticationWorker* worker)
{
    // Set for resets as well and not cleared afterwards, so a readiness check that fires later
    // leaves the message line and the outcome to the worker.
    sign_in_started_ = true;
    // Has to come before current_ is overwritten: replacing the pointer to a running thread would
    // destroy that thread.
    end_worker_thread();
    current_.worker.reset(worker);
    current_.thread = std::make_unique<QThread>();
    // With the worker living in the new thread, started invokes run() there, while the outcome
    // signals are queued back to the dialog's thread. Left out, run() would execute on the
    // dialog's thread and block it.
    worker->moveToThread(current_.thread.get());
    connect(worker, &AuthenticationWorker::auth_success, this, &StartupLoginDialog::on_auth_success);
    connect(worker, &AuthenticationWorker::auth_failed, this, &StartupLoginDialog::on_auth_failed);
    connect(worker, &AuthenticationWorker::reset_failed, this, &StartupLoginDialog::on_reset_failed);
    connect(worker, &AuthenticationWorker::finished, current_.thread.get(), &QThread::quit);
    connect(current_.thread.get(), &QThread::started, worker, &AuthenticationWorker::run);
    current_.thread->start();
}

// Does nothing when no thread is held, so callers need not check. Otherwise it detaches the pair
// from current_, asks it to stop and waits; a pair that finishes in time is freed on return.
void StartupLoginDialog::end_worker_thread()
{
    if (!current_.thread)
        return;
    WorkerThread ending = std::move(current_);
    current_ = {};
    // Cuts the connections to the dialog, so a worker that is being given up can raise no new
    // outcome here. The link from finished to the thread's quit has another receiver and stays.
    ending.worker->disconnect(this);
    // Asked to stop, a sign-in ends its network call at once; it is never killed.
    ending.thread->requestInterruption();
    ending.thread->quit();
    if (!ending.thread->wait(kThreadWaitMs)) {
        qCWarning(lcStartupLogin).noquote() << QStringLiteral("⚠️ Sign-in thread still running, leaving it to finish");
        // Letting the pair go out of scope now would destroy a running thread. In retired_ it
        // stays alive until the destructor waits for it.
        retired_.push_back(std::move(ending));
    }
}

void StartupLoginDialog::sign_in_with_email()
{
    // A second trigger during a running sign-in would otherwise make start_worker abandon the
    // first one.
    if (!tabs_->isEnabled())
        return;
    const QString email = email_edit_->text().trimmed();
    // The password is taken exactly as typed, since spaces at its ends may belong to it; the email
    // is trimmed.
    const QString password = password_edit_->text();
    if (email.isEmpty() || password.isEmpty()) {
        set_message(QStringLiteral("Please enter both email and password"), QStringLiteral("orange"));
        return;
    }
    set_busy(QStringLiteral("Signing in with email..."));
    auto* worker = new AuthenticationWorker(remember_check_->isChecked(), client_);
    worker->set_login_data(email, password);
    start_worker(worker);
}

void StartupLoginDialog::reset_password()
{
    const QString email = email_edit_->text().trimmed();
    if (email.isEmpty()) {
        set_message(QStringLiteral("Please enter your email address first"), QStringLiteral("orange"));
        email_edit_->setFocus();
        return;
    }
    // The email was copied before this question, so the address shown is the one passed to the
    // worker. Nothing has been changed yet when the user answers No.
    const auto answer = QMessageBox::question(this, QStringLiteral("Reset Password"),
                                              QStringLiteral("Send password reset email to:\n") + email + u'?',
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    set_busy(QStringLiteral("Sending reset email..."));
    auto* worker = new AuthenticationWorker(remember_check_->isChecked(), client_);
    worker->set_reset_data(email);
    start_worker(worker);
}

// The user reference points into the queued call's own copy, not into the worker, so it stays
// valid after end_worker_thread has freed the worker.
void StartupLoginDialog::on_auth_success(const SimpleUser& user)
{
    leave_busy();
    set_message(QStringLiteral("Welcome, ") + user.email + u'!', QStringLiteral("green"));
    end_worker_thread();
    finish_with(user);
}

void StartupLoginDialog::on_auth_failed(const QString& message)
{
    leave_busy();
    end_worker_thread();
    show_error(QStringLiteral("Sign in failed: ") + message);
    // Done after the error box is closed. The email stays, so a retry needs just the password.
    password_edit_->clear();
    password_edit_->setFocus();
}

void StartupLoginDialog::on_reset_failed(const QString& message)
{
    leave_busy();
    end_worker_thread();
    show_error(QStringLiteral("Password reset failed: ") + message);
}

// The delay keeps the welcome message on screen for a moment. The user is captured by value
// because the caller's object is gone when the timer fires, and the timer is bound to the dialog,
// so it lapses if the dialog is destroyed.
void StartupLoginDialog::finish_with(const SimpleUser& user)
{
    QTimer::singleShot(accept_delay_ms_, this, [this, user] {
        emit login_successful(user);
        accept();
    });
}

void StartupLoginDialog::send_verification_code()
{
    if (!tabs_->isEnabled())
        return;
    // Country "+44 (UK)" gives "+44"; with number 700 the id becomes "demo_verification_+44700". A
    // non-empty id is what tells verify_code that a code was requested.
    const QString country = country_combo_->currentText().section(u' ', 0, 0);
    const QString number = phone_edit_->text().trimmed();
    if (number.isEmpty()) {
        set_message(QStringLiteral("Please enter your phone number"), QStringLiteral("orange"));
        return;
    }
    set_busy(QStringLiteral("Sending verification code..."));
    // A demonstration: no code is sent anywhere.
    verification_id_ = QStringLiteral("demo_verification_") + country + number;
    leave_busy();
    code_label_->setVisible(true);
    code_edit_->setVisible(true);
    verify_button_->setVisible(true);
    send_code_button_->setText(QStringLiteral("Resend Code"));
    set_message(QStringLiteral("Verification code sent! Enter the 6-digit code.\nFor testing, use: ") + demo_verification_code(),
                QStringLiteral("green"));
    code_edit_->setFocus();
}

void StartupLoginDialog::verify_code()
{
    if (!tabs_->isEnabled())
        return;
    const QString code = code_edit_->text().trimmed();
    // Counted after trimming, so five digits and a space are refused. The checks go from length to
    // id to the code itself; the first two use the message line, a wrong code opens the error box.
    if (code.size() != 6) {
        set_message(QStringLiteral("Please enter the 6-digit verification code"), QStringLiteral("orange"));
        return;
    }
    if (verification_id_.isEmpty()) {
        set_message(QStringLiteral("No verification ID available. Please request a new code."), QStringLiteral("red"));
        return;
    }
    set_busy(QStringLiteral("Verifying code..."));
    if (code != demo_verification_code()) {
        leave_busy();
        show_error(QStringLiteral("Invalid verification code. For testing, use: ") + demo_verification_code());
        return;
    }
    // The id is the same for all phone users; the number shows up in the email, whose part before
    // the @ is "phone_demo_verification_+44700" for the number above. The name is empty and the
    // email counts as unverified.
    const SimpleUser user{QStringLiteral("phone_user"),
                          QStringLiteral("phone_") + verification_id_ + u'@' + placeholder_phone_domain(), QString(), false};
    leave_busy();
    set_message(QStringLiteral("Welcome, ") + user.email + u'!', QStringLiteral("green"));
    finish_with(user);
}

// No is the preset answer, so a stray Return keeps the dialog open, and nothing is stopped until
// Yes is chosen. The worker is then ended before the dialog is rejected.
void StartupLoginDialog::exit_application()
{
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Exit Application"),
        QStringLiteral("Are you sure you want to exit?\nThe application requires Firebase authentication to run."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    end_worker_thread();
    reject();
    end_application();
}

void StartupLoginDialog::closeEvent(QCloseEvent* event)
{
    end_worker_thread();
    // With a session in place there is nothing to confirm, so the window closes without a
    // question.
    if (client_->is_authenticated()) {
        event->accept();
        return;
    }
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Exit Application"),
        QStringLiteral("Authentication is required to use this application.\nAre you sure you want to exit?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    // This override does not call QDialog's own closeEvent, which would reject the dialog, so the
    // rejection is made here.
    reject();
    end_application();
}

void StartupLoginDialog::end_application()
{
    // Run before the application's event loop (the start-up), the rejected
    // dialog itself ends the start with exit code 0. Inside a running
    // application loop (more than the dialog's own loop), that loop ends
    // with 0. Nothing is cut short: destructors and clean-up still run.
    qCInfo(lcStartupLogin).noquote() << QStringLiteral("User chose to exit without signing in");
    // The dialog's exec() has not returned yet and still counts as one level. At start-up the
    // level is 1 and nothing more is needed; opened from a running application it is at least 2,
    // and the application loop must be told to end.
    if (QThread::currentThread()->loopLevel() > 1)
        QCoreApplication::exit(0);
}

} // namespace kestrova

#pragma once

#include <QDialog>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThread;

namespace kestrova {

class DirectFirebaseClient;
struct SecureFirebaseConfig;

// The user as the start-up dialog reports it.
struct SimpleUser {
    QString uid;
    QString email;
    QString display_name;
    bool email_verified = false;
};

// Runs one sign-in or reset on a thread of its own.
class AuthenticationWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthenticationWorker)

public:
    AuthenticationWorker(bool remember_session, DirectFirebaseClient* client);

    void set_login_data(const QString& email, const QString& password);
    void set_reset_data(const QString& email);
    void run();

signals:
    void auth_success(const kestrova::SimpleUser& user);
    void auth_failed(const QString& message);
    void reset_failed(const QString& message);
    void finished();

private:
    DirectFirebaseClient* client_;
    bool remember_session_;
    QString operation_;
    QString email_;
    QString password_;
};

// The start-up sign-in dialog (e-mail and password; a phone demonstration tab).
// It owns its worker threads: none outlives the dialog (the client must).
class StartupLoginDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartupLoginDialog)

public:
    // client: the session client, settings: the backend settings; the
    // process-wide ones when null.
    explicit StartupLoginDialog(QWidget* parent = nullptr, DirectFirebaseClient* client = nullptr,
                                const SecureFirebaseConfig* settings = nullptr);
    ~StartupLoginDialog() override;

    // The fixed code the phone tab's demonstration accepts.
    static QString demo_verification_code();

    // How long "Welcome, ..." shows before the dialog accepts (1000 ms).
    int accept_delay_ms() const { return accept_delay_ms_; }
    void set_accept_delay_ms(int milliseconds) { accept_delay_ms_ = milliseconds; }

signals:
    void login_successful(const kestrova::SimpleUser& user);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    QWidget* create_email_tab();
    QWidget* create_phone_tab();
    void show_action_buttons();
    void check_readiness();
    void set_busy(const QString& message);
    void leave_busy();
    void set_message(const QString& text, const QString& colour);
    void show_error(const QString& text);
    void start_worker(AuthenticationWorker* worker);
    void end_worker_thread();
    void sign_in_with_email();
    void reset_password();
    void send_verification_code();
    void verify_code();
    void on_auth_success(const kestrova::SimpleUser& user);
    void on_auth_failed(const QString& message);
    void on_reset_failed(const QString& message);
    void finish_with(const SimpleUser& user);
    void exit_application();
    void end_application();

    DirectFirebaseClient* client_;
    bool configured_;
    QLabel* status_label_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* exit_button_ = nullptr;
    QLabel* message_label_ = nullptr;
    QLineEdit* email_edit_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
    QCheckBox* remember_check_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* email_button_ = nullptr;
    QComboBox* country_combo_ = nullptr;
    QLineEdit* phone_edit_ = nullptr;
    QLabel* code_label_ = nullptr;
    QLineEdit* code_edit_ = nullptr;
    QPushButton* send_code_button_ = nullptr;
    QPushButton* verify_button_ = nullptr;
    struct WorkerThread {
        std::unique_ptr<AuthenticationWorker> worker;
        std::unique_ptr<QThread> thread;
    };
    WorkerThread current_;
    // Threads that did not end within the wait; joined when the dialog goes.
    std::vector<WorkerThread> retired_;
    QString verification_id_;
    int accept_delay_ms_ = 1000;
    bool sign_in_started_ = false;
};

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::SimpleUser)

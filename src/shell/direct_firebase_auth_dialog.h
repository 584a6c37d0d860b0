#pragma once

#include <QDialog>
#include <QThread>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestrova {

class DirectFirebaseClient;

// Signs in on its own thread; the client's fields are guarded by the client.
// An interruption request ends its network call at once (a failed sign-in).
class FirebaseAuthWorker final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseAuthWorker)

public:
    FirebaseAuthWorker(DirectFirebaseClient* client, const QString& email, const QString& password,
                       QObject* parent = nullptr);

signals:
    void auth_success(const QString& email);
    void auth_failed(const QString& message);

protected:
    void run() override;

private:
    DirectFirebaseClient* client_;
    QString email_;
    QString password_;
};

// The direct sign-in dialog: accepted after a successful sign-in. It owns
// its sign-in thread: closing it stops the sign-in, and the thread has
// ended before the dialog is gone (the client must outlive the dialog).
class DirectFirebaseAuthDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectFirebaseAuthDialog)

public:
    // client: the session client; the process-wide one when null.
    explicit DirectFirebaseAuthDialog(QWidget* parent = nullptr, DirectFirebaseClient* client = nullptr);
    ~DirectFirebaseAuthDialog() override;

protected:
    void done(int result) override;

private:
    void setup_ui();
    void sign_in();
    void set_busy(bool busy);
    void set_status(const QString& text, const QString& colour);
    void on_success(const QString& email);
    void on_failure(const QString& message);
    void join_worker();

    DirectFirebaseClient* client_;
    std::unique_ptr<FirebaseAuthWorker> worker_;
    QLineEdit* email_edit_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
    QCheckBox* remember_check_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* sign_in_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    bool finished_ = false;
};

// Runs the direct sign-in dialog modally; true when it was accepted.
bool show_direct_firebase_auth_dialog(QWidget* parent = nullptr);

} // namespace kestrova

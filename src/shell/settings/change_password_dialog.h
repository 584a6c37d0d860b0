#pragma once

#include "core/cloud/firebase_rest.h"

#include <QDialog>
#include <QFutureWatcher>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kestrova {

class DirectFirebaseClient;

// Changes the signed-in user's password: the current one is checked by a
// password sign-in, the new one set by the identity service's account update,
// off the GUI thread. On success the session is renewed with the new password.
class ChangePasswordDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangePasswordDialog)

public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr, DirectFirebaseClient* client = nullptr);
    ~ChangePasswordDialog() override;

    void change_password();
    bool is_busy() const { return watcher_.isRunning(); }

private:
    void on_finished();

    DirectFirebaseClient* client_;
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QLabel* status_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QFutureWatcher<RestResult> watcher_;
};

} // namespace kestrova

/*
 * Asks for the current and the new password and changes it without blocking the window. Ok leads
 * to change_password(), which checks the input, then starts the request on a pool thread; the
 * future watcher brings the outcome back to on_finished() on the dialog's thread. The dialog
 * closes as accepted only after a successful change, and a failure leaves it open for another try.
 * The watcher also serves as the busy flag, so no separate state has to be kept in step.
 */
#include "shell/settings/change_password_dialog.h"

#include "core/cloud/direct_firebase_client.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChangePassword, "src.ui.firebase_account_widget.ChangePasswordDialog")

namespace kestrova {

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, DirectFirebaseClient* client)
    : QDialog(parent), client_(client ? client : get_direct_firebase_client())
{
    setWindowTitle(u"Change Password"_s);
    setMinimumSize(350, 200);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto masked = [this] {
        auto* edit = new QLineEdit(this);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    current_ = masked();
    new_ = masked();
    confirm_ = masked();
    form->addRow(u"Current Password:"_s, current_);
    form->addRow(u"New Password:"_s, new_);
    form->addRow(u"Confirm Password:"_s, confirm_);
    layout->addLayout(form);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok is deliberately not tied to accept(): the dialog has to stay open while the request runs.
    connect(buttons_, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::change_password);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    status_ = new QLabel(this);
    status_->setObjectName(u"passwordStatus"_s);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
    // Connected before a future is ever set, so that even a very quick result is not missed.
    connect(&watcher_, &QFutureWatcher<RestResult>::finished, this, &ChangePasswordDialog::on_finished);
}

// A change still under way is not waited for: closing the dialog answers at
// once, and the call ends on its worker (it holds only copies and the client,
// which outlives every dialog).
ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::change_password()
{
    // The Ok button is disabled during a request, but this method is public and can be called
    // directly; a second setFuture would make the watcher drop the first request's result.
    if (is_busy())
        return;
    const QString current = current_->text();
    const QString fresh = new_->text();
    if (current.isEmpty() || fresh.isEmpty() || confirm_->text().isEmpty()) {
        status_->setText(u"Please fill all fields"_s);
        return;
    }
    if (fresh != confirm_->text()) {
        status_->setText(u"New passwords don't match"_s);
        return;
    }
    // Five characters are refused here without a request, six go on to the service.
    if (fresh.size() < 6) {
        status_->setText(u"Password must be at least 6 characters"_s);
        return;
    }
    const QString email = client_->current_user().value(u"email"_s).toString();
    if (!client_->is_authenticated() || email.isEmpty()) {
        status_->setText(u"Failed to change password. Check current password."_s);
        return;
    }
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    status_->setText(u"Changing password..."_s);
    // The task captures this local pointer and copies of the texts, never the dialog itself, which
    // may be destroyed before the task ends.
    DirectFirebaseClient* client = client_;
    watcher_.setFuture(QtConcurrent::run([client, email, current, fresh] {
        RestResult result = FirebaseRestClient(client->rest_endpoints()).change_password(email, current, fresh);
        // The change ends the old tokens: sign the session in again with the new password.
        if (result.ok)
            client->sign_in_with_email_password(email, fresh);
        return result;
    }));
}

void ChangePasswordDialog::on_finished()
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    // The finished signal has arrived, so result() returns at once instead of blocking the window.
    const RestResult result = watcher_.result();
    if (!result.ok) {
        qCWarning(lcChangePassword).noquote() << u"Password change failed: "_s + result.error;
        status_->setText(u"Failed to change password. Check current password."_s);
        return;
    }
    QMessageBox::information(this, u"Success"_s, u"Password changed successfully!"_s);
    accept();
}

} // namespace kestrova

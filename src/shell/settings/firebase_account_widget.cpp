/*
 * Shows the client's current user in a settings tab and offers the account actions. update_ui() is
 * the one place that copies the client's state into user_ and the widgets; the constructor and the
 * refresh both go through it. The refresh reads the state twice, with timed pauses in between,
 * while sign-out ends the session and then calls a replaceable quit function. Password changes are
 * left to a modal dialog that works on the same client.
 */
#include "shell/settings/firebase_account_widget.h"

#include "core/cloud/direct_firebase_client.h"
#include "shell/settings/change_password_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

// Returns the first non-empty text among the keys, in the order given. A missing key or a value
// that is not a string reads as empty, so a record with an empty "uid" falls through to "localId".
QString first_text(const QJsonObject& user, std::initializer_list<QString> keys)
{
    for (const QString& key : keys)
        if (const QString value = user.value(key).toString(); !value.isEmpty())
            return value;
    return {};
}

void warn(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, u"Error"_s, text, QMessageBox::Ok, parent);
    // The text may include an exception's message, which Qt could otherwise take for rich text and
    // render as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Accepts both spellings of the record's keys, the snake_case one first. uid and email end up as
// "unknown" rather than empty, while a missing name leaves display_name unset, so callers can tell
// that there is none.
SecureUser SecureUser::from_record(const QJsonObject& user)
{
    SecureUser result;
    result.uid = first_text(user, {u"uid"_s, u"localId"_s});
    if (result.uid.isEmpty())
        result.uid = u"unknown"_s;
    result.email = first_text(user, {u"email"_s});
    if (result.email.isEmpty())
        result.email = u"unknown"_s;
    if (const QString name = first_text(user, {u"display_name"_s, u"displayName"_s}); !name.isEmpty())
        result.display_name = name;
    // Decided by presence and not by value: a record with "email_verified" false and
    // "emailVerified" true gives false.
    result.email_verified = user.contains(u"email_verified"_s) ? user.value(u"email_verified"_s).toBool()
                                                                : user.value(u"emailVerified"_s).toBool();
    return result;
}

FirebaseAccountWidget::FirebaseAccountWidget(QWidget* parent, DirectFirebaseClient* client)
    : QWidget(parent), client_(client ? client : get_direct_firebase_client()),
      quit_([] { QCoreApplication::exit(0); })
{
    // The widgets must exist before update_ui() writes to them.
    build_ui();
    update_ui();
}

// Each delay is read when its timer starts, so a change made during the first pause still applies
// to the second.
void FirebaseAccountWidget::set_refresh_delays(int first_ms, int second_ms)
{
    first_delay_ms_ = first_ms;
    second_delay_ms_ = second_ms;
}

// Creates the widgets and connections once; the texts that depend on the session are filled in by
// update_ui(). The group boxes are children of this widget, and Qt deletes them with it.
void FirebaseAccountWidget::build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* status_group = new QGroupBox(u"Firebase Status"_s, this);
    auto* status_layout = new QVBoxLayout(status_group);
    status_ = new QLabel(u"Checking Firebase status..."_s, status_group);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    refresh_button_ = new QPushButton(u"🔄 Refresh Account Info"_s, status_group);
    refresh_button_->setToolTip(u"Manually refresh authentication state and account information"_s);
    refresh_button_->setMinimumWidth(150);
    refresh_button_->setStyleSheet(
        u"QPushButton { background-color: #2196F3; color: white; font-weight: bold; }"
        "QPushButton:hover { background-color: #1976D2; }"
        "QPushButton:pressed { background-color: #0D47A1; }"
        "QPushButton:disabled { background-color: #cccccc; color: #666666; }"_s);
    connect(refresh_button_, &QPushButton::clicked, this, &FirebaseAccountWidget::refresh_account_info);
    status_layout->addWidget(status_);
    status_layout->addWidget(refresh_button_, 0, Qt::AlignLeft);
    layout->addWidget(status_group);

    account_group_ = new QGroupBox(u"Account Information"_s, this);
    auto* form = new QFormLayout(account_group_);
    uid_label_ = new QLabel(u"Not signed in"_s, account_group_);
    email_label_ = new QLabel(u"Not signed in"_s, account_group_);
    // User ID and email come from the account record and are shown literally, not interpreted as
    // markup.
    uid_label_->setTextFormat(Qt::PlainText);
    email_label_->setTextFormat(Qt::PlainText);
    username_edit_ = new QLineEdit(account_group_);
    username_edit_->setPlaceholderText(u"Enter username"_s);
    display_name_edit_ = new QLineEdit(account_group_);
    display_name_edit_->setPlaceholderText(u"Enter display name"_s);
    form->addRow(u"User ID:"_s, uid_label_);
    form->addRow(u"Email:"_s, email_label_);
    form->addRow(u"Username:"_s, username_edit_);
    form->addRow(u"Display Name:"_s, display_name_edit_);
    layout->addWidget(account_group_);

    auto* actions = new QGroupBox(u"Account Actions"_s, this);
    auto* actions_layout = new QVBoxLayout(actions);
    sign_out_button_ = new QPushButton(u"Sign Out"_s, actions);
    connect(sign_out_button_, &QPushButton::clicked, this, &FirebaseAccountWidget::sign_out);
    actions_layout->addWidget(sign_out_button_);
    auto* row = new QHBoxLayout;
    update_profile_button_ = new QPushButton(u"Update Profile"_s, actions);
    connect(update_profile_button_, &QPushButton::clicked, this, &FirebaseAccountWidget::update_profile);
    change_password_button_ = new QPushButton(u"Change Password"_s, actions);
    connect(change_password_button_, &QPushButton::clicked, this, &FirebaseAccountWidget::change_password);
    row->addWidget(update_profile_button_);
    row->addWidget(change_password_button_);
    actions_layout->addLayout(row);
    layout->addWidget(actions);

    auto* session = new QGroupBox(u"Session Settings"_s, this);
    auto* session_layout = new QVBoxLayout(session);
    remember_box_ = new QCheckBox(u"Remember session on app restart"_s, session);
    // toggled carries the new state and settings_changed takes no argument, so Qt drops it; a
    // listener learns only that something changed.
    connect(remember_box_, &QCheckBox::toggled, this, &FirebaseAccountWidget::settings_changed);
    session_layout->addWidget(remember_box_);
    layout->addWidget(session);
    layout->addStretch();
}

void FirebaseAccountWidget::update_ui()
{
    try {
        const QJsonObject record = client_->current_user();
        // An empty record means that there is no user. Clearing user_ here keeps an earlier user's
        // data from staying behind after the session ends.
        user_ = record.isEmpty() ? std::nullopt : std::optional(SecureUser::from_record(record));
        // Both are required: a record without an authenticated session counts as signed out, and
        // so does a session without a record.
        const bool signed_in = client_->is_authenticated() && user_;
        account_group_->setEnabled(true);
        if (signed_in) {
            status_->setText(u"✅ Firebase is available and configured (Secure Backend)"_s);
            uid_label_->setText(user_->uid.isEmpty() ? u"Unknown"_s : user_->uid);
            email_label_->setText(user_->email.isEmpty() ? u"Unknown"_s : user_->email);
            display_name_edit_->setText(user_->display_name.value_or(QString()));
        } else {
            status_->setText(u"⚠️ Please sign in to view account information"_s);
            uid_label_->setText(u"Not signed in"_s);
            email_label_->setText(u"Not signed in"_s);
            display_name_edit_->clear();
        }
        // The username field is emptied and locked in both states, as SecureUser has no username
        // to fill it with.
        username_edit_->clear();
        username_edit_->setEnabled(false);
        display_name_edit_->setEnabled(signed_in);
        for (auto* button : {sign_out_button_, update_profile_button_, change_password_button_})
            button->setEnabled(signed_in);
    } catch (const std::exception& e) {
        status_->setText(u"❌ Error checking authentication status: "_s + QString::fromUtf8(e.what()));
        account_group_->setEnabled(false);
    }
}

// Runs as a chain of timers and returns at once. With the default delays the button comes back
// after about 1.5 seconds for a signed-in user and after about 0.5 seconds otherwise. It stays
// disabled in between, so that clicks cannot start a second chain.
void FirebaseAccountWidget::refresh_account_info()
{
    refresh_button_->setText(u"🔄 Refreshing..."_s);
    refresh_button_->setEnabled(false);
    status_->setText(u"🔄 Refreshing authentication state..."_s);
    const auto finish = [this] {
        refresh_button_->setText(u"🔄 Refresh Account Info"_s);
        refresh_button_->setEnabled(true);
    };
    // Timers rather than sleeps: the pauses keep the window responsive.
    QTimer::singleShot(first_delay_ms_, this, [this, finish] {
        update_ui();
        // update_ui() has just set the status line that fits this case, so only the button is
        // restored.
        if (!client_->is_authenticated() || !user_) {
            finish();
            return;
        }
        // This message is temporary: the second update_ui() replaces it with the regular status
        // line.
        status_->setText(u"✅ Account information refreshed successfully"_s);
        QTimer::singleShot(second_delay_ms_, this, [this, finish] {
            update_ui();
            finish();
        });
    });
}

// The order matters: confirm, end the session, tell the user, then quit. quit_ runs only after the
// client's sign_out() has returned without an exception.
void FirebaseAccountWidget::sign_out()
{
    QMessageBox question(QMessageBox::Question, u"Sign Out"_s,
                         u"Signing out will close the application since Firebase authentication is required.\n\n"
                         "Are you sure you want to sign out?"_s,
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    // Closing the box without choosing counts as No, and No is also the default button, so a stray
    // Enter does not sign the user out.
    if (question.exec() != QMessageBox::Yes)
        return;
    try {
        client_->sign_out();
    } catch (const std::exception& e) {
        warn(this, u"Error during sign out: "_s + QString::fromUtf8(e.what()));
        // The application keeps running after a failed sign-out, and the user can try again.
        return;
    }
    QMessageBox::information(this, u"Signed Out"_s,
                             u"You have been signed out successfully.\nThe application will now close."_s);
    quit_();
}

void FirebaseAccountWidget::update_profile()
{
    if (!user_) {
        warn(this, u"No user signed in"_s);
        return;
    }
    QMessageBox::information(this, u"Profile Update"_s,
                             u"Profile updates via secure backend are not yet implemented.\n"
                             "This feature will be available in a future update."_s);
    emit settings_changed();
}

void FirebaseAccountWidget::change_password()
{
    // Gets this tab's client, so that the change and the new sign-in affect the session shown
    // here. exec() returns once the dialog closes, and the dialog is then destroyed even if its
    // request is still running.
    ChangePasswordDialog dialog(this, client_);
    dialog.exec();
}

} // namespace kestrova

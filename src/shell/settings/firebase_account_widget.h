#pragma once

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class DirectFirebaseClient;

// The tab's view of the signed-in user.
struct SecureUser {
    QString uid;
    QString email;
    std::optional<QString> display_name;
    bool email_verified = false;

    static SecureUser from_record(const QJsonObject& user);
};

// The "Firebase Account" tab: who is signed in, sign-out, profile and password.
class FirebaseAccountWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseAccountWidget)

public:
    explicit FirebaseAccountWidget(QWidget* parent = nullptr, DirectFirebaseClient* client = nullptr);

    // What Sign Out calls after the session is gone; ends the application by default.
    void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }
    // The refresh's two pauses (0.5 s and 1 s); tests shorten them.
    void set_refresh_delays(int first_ms, int second_ms);

    void update_ui();
    void refresh_account_info();
    void sign_out();
    void update_profile();
    void change_password();

signals:
    void settings_changed();

private:
    void build_ui();

    DirectFirebaseClient* client_;
    std::optional<SecureUser> user_;
    std::function<void()> quit_;
    int first_delay_ms_ = 500;
    int second_delay_ms_ = 1000;

    QLabel* status_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QGroupBox* account_group_ = nullptr;
    QLabel* uid_label_ = nullptr;
    QLabel* email_label_ = nullptr;
    QLineEdit* username_edit_ = nullptr;
    QLineEdit* display_name_edit_ = nullptr;
    QPushButton* sign_out_button_ = nullptr;
    QPushButton* update_profile_button_ = nullptr;
    QPushButton* change_password_button_ = nullptr;
    QCheckBox* remember_box_ = nullptr;
};

} // namespace kestrova

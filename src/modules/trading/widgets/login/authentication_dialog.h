#pragma once

#include <QDialog>

class QLineEdit;

namespace kestrova::trading {

// The daily login: open the broker's page, paste the request token back.
class AuthenticationDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthenticationDialog)
public:
    explicit AuthenticationDialog(QString login_url, QWidget* parent = nullptr);

    // The pasted text without surrounding blanks; a pasted redirect address gives its request_token.
    QString get_request_token() const;
    QLineEdit* token_field() const { return token_edit_; }

private:
    QString login_url_;
    QLineEdit* token_edit_ = nullptr;
};

} // namespace kestrova::trading

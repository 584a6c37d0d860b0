/*
 * Modal window for pasting back a request token after logging in through the system browser. It
 * makes no network call of its own: the buttons only end the dialog, and the caller reads the
 * result afterwards through get_request_token, which hands the field's raw text to
 * request_token_from_paste. Ok is accepted with an empty field too, so the caller has to deal with
 * an empty token.
 */
#include "modules/trading/widgets/login/authentication_dialog.h"

#include "modules/trading/widgets/trading_prompts.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

AuthenticationDialog::AuthenticationDialog(QString login_url, QWidget* parent)
    : QDialog(parent), login_url_(std::move(login_url))
{
    setModal(true);
    setWindowTitle(u"Zerodha Authentication"_s);
    resize(500, 300);
    auto* layout = new QVBoxLayout(this);
    auto* instructions = new QLabel(u"1. Click 'Open Login Page' to authenticate with Zerodha\n"
                                    "2. After successful login, copy the request token from the URL\n"
                                    "3. Paste the request token below and click 'Authenticate'"_s,
                                    this);
    instructions->setWordWrap(true);
    layout->addWidget(instructions);
    auto* open = new QPushButton(u"Open Login Page"_s, this);
    open->setObjectName(u"openLoginButton"_s);
    // Each click hands the address to the desktop again, so the page can be reopened while the
    // dialog stays up.
    connect(open, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl(login_url_)); });
    layout->addWidget(open);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Request Token:"_s, this));
    token_edit_ = new QLineEdit(this);
    token_edit_->setPlaceholderText(u"Paste request token here..."_s);
    row->addWidget(token_edit_);
    layout->addLayout(row);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AuthenticationDialog::get_request_token() const
{
    return request_token_from_paste(token_edit_->text());
}

} // namespace kestrova::trading

/*
 * Implements the page's prompts with modal Qt dialogs, each call returning only after the user has
 * answered. A separate free function turns what the user pasted after logging in into the bare
 * request token.
 */
#include "modules/trading/widgets/trading_prompts.h"
#include "kit/common/plain_message_box.h"

#include "modules/trading/widgets/login/authentication_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

void DialogPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    show_plain_message(parent, QMessageBox::Information, title, text);
}

void DialogPrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    show_plain_message(parent, QMessageBox::Warning, title, text);
}

void DialogPrompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    show_plain_message(parent, QMessageBox::Critical, title, text);
}

bool DialogPrompts::question(QWidget* parent, const QString& title, const QString& text)
{
    // Closing the box or pressing Escape counts as No, since only Yes gives true.
    return show_plain_message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> DialogPrompts::request_token(QWidget* parent, const QString& login_url)
{
    AuthenticationDialog dialog(login_url, parent);
    // An empty optional lets the caller tell a cancelled login from accepted text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.get_request_token();
}

QString DialogPrompts::save_file_name(QWidget* parent, const QString& title, const QString& proposed)
{
    // The filter follows the proposed name: the order history goes out as CSV, the rest as JSON.
    const QString filter = proposed.endsWith(u".csv"_s, Qt::CaseInsensitive) ? u"CSV Files (*.csv)"_s
                                                                              : u"JSON Files (*.json)"_s;
    // Cancel gives an empty string, which callers have to test before writing.
    return QFileDialog::getSaveFileName(parent, title, proposed, filter);
}

QString DialogPrompts::open_file_name(QWidget* parent, const QString& title)
{
    // Cancel gives an empty string here too.
    return QFileDialog::getOpenFileName(parent, title, QString(), u"JSON Files (*.json)"_s);
}

void DialogPrompts::run_dialog(QDialog& dialog)
{
    // The result code is dropped, so a caller that needs the choice must read it from its dialog
    // afterwards.
    dialog.exec();
}

QString request_token_from_paste(const QString& pasted)
{
    const QString text = pasted.trimmed();
    // Text without the parameter name is taken to be the token itself.
    if (!text.contains("request_token="_L1))
        return text;
    const QUrl url(text);
    // QUrl has no query when it can't parse the text; the part after the first question mark then
    // serves instead. Either way "?action=login&request_token=abc&status=success" leads to abc.
    const QUrlQuery query(url.hasQuery() ? url.query() : text.section(u'?', 1));
    // Full decoding turns percent codes back into characters, so "a%2Bb" becomes "a+b".
    const QString token = query.queryItemValue(u"request_token"_s, QUrl::FullyDecoded).trimmed();
    // An empty parameter value gives back the whole trimmed text, not an empty token.
    return token.isEmpty() ? text : token;
}

} // namespace kestrova::trading

/*
 * Builds two fixed-size modal dialogs about the broker login: one asks whether to connect now or
 * later, the other shows help text. In the first, both buttons go through one shared sequence that
 * records the choice, closes the dialog and then emits the matching signal. The token state is not
 * looked up here: the dialog opens as not connected and changes only when update_token_status is
 * called. The time lines are worked out once from the time passed in.
 */
#include "modules/trading/widgets/login/startup_dialog.h"

#include "modules/trading/models/time_source.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

namespace {

// Builds a white-on-colour button owned by `parent`. `colour` goes into the sheet as it stands, so
// it must be a colour that style sheets understand; an empty `tip` leaves the button without a
// tooltip.
QPushButton* coloured_button(const QString& text, const QString& colour, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(u"QPushButton { background-color: %1; color: white; font-weight: bold; padding: 10px 18px;"
                          " border-radius: 6px; }"_s.arg(colour));
    if (!tip.isEmpty())
        button->setToolTip(tip);
    return button;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Starting from the label's own font keeps the family in use; only size and weight change, and
    // the sheet adds nothing but the colour.
    QFont font = label->font();
    font.setPointSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(u"color: #2E86AB;"_s);
    return label;
}

// Wraps one help text in a titled box. `html` is shown as rich text and wraps to the width of the
// group, while `title` follows the rules of group-box titles, where a single ampersand marks a
// shortcut key.
QGroupBox* help_group(const QString& title, const QString& html, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    group->setStyleSheet(u"QGroupBox { border: 2px solid #E8E8E8; border-radius: 8px; margin-top: 12px;"
                         " padding-top: 8px; font-weight: bold; }"
                         " QGroupBox::title { subcontrol-origin: margin; left: 10px; }"_s);
    auto* layout = new QVBoxLayout(group);
    auto* label = new QLabel(html, group);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // The weight is stated here so that the body stays normal inside a group styled bold, and its
    // own bold parts still stand out.
    label->setStyleSheet(u"font-size: 11px; font-weight: normal;"_s);
    layout->addWidget(label);
    return group;
}

} // namespace

// `now` feeds both the displayed clock and the expiry estimate, so the two lines agree with each
// other. Neither moves while the dialog is open.
ZerodhaStartupDialog::ZerodhaStartupDialog(const QDateTime& now, QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(u"Zerodha Trading Connection"_s);
    setFixedSize(600, 500);
    // Adds the close button and drops the context-help button, leaving the other flags alone.
    // Closing the window that way passes neither choice button, so get_user_choice stays empty and
    // no request signal is emitted.
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(30, 30, 30, 30);

    auto* header = new QHBoxLayout;
    auto* title = heading(u"Zerodha Trading Connection"_s, this);
    status_label_ = new QLabel(u"⚠️ Not Connected"_s, this);
    status_label_->setStyleSheet(u"color: #F24236; font-weight: bold;"_s);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(status_label_);
    layout->addLayout(header);

    auto* info = new QGroupBox(u"📚 Important Information"_s, this);
    info->setStyleSheet(u"QGroupBox { background-color: #252526; color: white; border: 1px solid #3e3e42;"
                        " border-radius: 6px; margin-top: 12px; padding-top: 10px; font-weight: bold; }"
                        " QGroupBox::title { subcontrol-origin: margin; left: 10px; }"_s);
    auto* info_layout = new QVBoxLayout(info);
    auto* text = new QTextEdit(info);
    text->setReadOnly(true);
    // The window height is fixed, so a longer text scrolls inside these 120 pixels and does not
    // squeeze the groups below.
    text->setMaximumHeight(120);
    text->setStyleSheet(u"background-color: #252526; color: white; border: none;"_s);
    text->setHtml(u"<b>🔐 Zerodha API Token Limitations:</b><ul>"
                  "<li>Access tokens are valid for one trading day only and expire around 6:00 AM next day</li>"
                  "<li>Tokens cannot be automatically refreshed (Zerodha API limitation)</li>"
                  "<li>Daily re-authentication is required for trading</li>"
                  "<li>Other app features (expenses, bank analysis) work independently of the trading connection</li></ul>"
                  "<b>💡 What this means:</b><ul>"
                  "<li>You can skip now and connect later when ready to trade</li>"
                  "<li>The application works normally for all non-trading features</li>"
                  "<li>When ready, go to the Trading tab and connect</li></ul>"_s);
    info_layout->addWidget(text);
    layout->addWidget(info);

    auto* status = new QGroupBox(u"🕐 Token Status"_s, this);
    auto* status_layout = new QVBoxLayout(status);
    status_layout->addWidget(new QLabel(u"Current Time: "_s + now.toString(u"yyyy-MM-dd HH:mm:ss"_s), status));
    // Opening text only; the first update_token_status replaces it with one of its own two
    // wordings.
    token_label_ = new QLabel(u"No active token found"_s, status);
    token_label_->setStyleSheet(u"color: #F24236; font-weight: bold;"_s);
    status_layout->addWidget(token_label_);
    // Only the date comes from next_token_expiry. The hour is fixed text, so a change of the
    // expiry hour has to be made here too.
    expiry_label_ = new QLabel(u"Next token expiry (estimated): "_s
                                   + next_token_expiry(now).toString(u"yyyy-MM-dd"_s) + u" 06:00:00"_s,
                               status);
    status_layout->addWidget(expiry_label_);
    layout->addWidget(status);

    // The dialog does not store or act on this box; the caller reads it through
    // should_remember_choice.
    remember_ = new QCheckBox(u"Remember my choice for today"_s, this);
    remember_->setToolTip(u"Skip this dialog for the rest of today's session"_s);
    layout->addWidget(remember_);

    auto* buttons = new QHBoxLayout;
    connect_now_ = coloured_button(u"🔗 Connect Now"_s, u"#28A745"_s, u"Start Zerodha authentication process now"_s, this);
    connect_later_ = coloured_button(u"⏰ Connect Later"_s, u"#6C757D"_s,
                                     u"Skip authentication and connect later from Trading tab"_s, this);
    buttons->addWidget(connect_now_);
    buttons->addWidget(connect_later_);
    layout->addLayout(buttons);

    // The dialog closes before the page acts on the choice: a second click finds no button.
    const auto close_then = [this](const QString& choice, void (ZerodhaStartupDialog::*requested)()) {
        // choice_ doubles as the mark that a button was already used. Once it holds a value, later
        // clicks do nothing, so one dialog object emits at most one of the two request signals,
        // once.
        if (choice_)
            return;
        connect_now_->setEnabled(false);
        connect_later_->setEnabled(false);
        // Stored before accept(), so code that waits for the dialog to finish already finds the
        // answer in get_user_choice.
        choose(choice);
        accept();
        // The member pointer names the signal to emit, which lets both buttons share this
        // sequence.
        emit(this->*requested)();
    };
    // close_then is captured by value because it is a local of the constructor, while the click
    // comes long after the constructor has returned.
    connect(connect_now_, &QPushButton::clicked, this,
            [close_then] { close_then(u"connect_now"_s, &ZerodhaStartupDialog::connect_now_requested); });
    connect(connect_later_, &QPushButton::clicked, this,
            [close_then] { close_then(u"connect_later"_s, &ZerodhaStartupDialog::connect_later_requested); });
}

void ZerodhaStartupDialog::choose(const QString& choice)
{
    choice_ = choice;
}

// The green state needs both has_token and a token_info with at least one entry; true with an
// empty object shows the red state. The entries themselves are not read. The header and the token
// group are set together so they cannot contradict each other, and the expiry line is left as it
// was.
void ZerodhaStartupDialog::update_token_status(bool has_token, const QJsonObject& token_info)
{
    if (has_token && !token_info.isEmpty()) {
        token_label_->setText(u"✅ Valid token found"_s);
        token_label_->setStyleSheet(u"color: #28A745; font-weight: bold;"_s);
        status_label_->setText(u"✅ Connected"_s);
        status_label_->setStyleSheet(u"color: #28A745; font-weight: bold;"_s);
    } else {
        token_label_->setText(u"❌ No valid token found"_s);
        token_label_->setStyleSheet(u"color: #F24236; font-weight: bold;"_s);
        status_label_->setText(u"⚠️ Not Connected"_s);
        status_label_->setStyleSheet(u"color: #F24236; font-weight: bold;"_s);
    }
}

bool ZerodhaStartupDialog::should_remember_choice() const { return remember_->isChecked(); }
QString ZerodhaStartupDialog::token_text() const { return token_label_->text(); }
QString ZerodhaStartupDialog::expiry_text() const { return expiry_label_->text(); }

// Puts a heading, four help groups in a scroll area and one closing button into a fixed-size
// window. The text is static, so the dialog has no state to update.
ZerodhaEducationDialog::ZerodhaEducationDialog(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(u"Understanding Zerodha API Authentication"_s);
    setFixedSize(700, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->addWidget(heading(u"🎓 Understanding Zerodha API Authentication"_s, this));

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport, so the wrapped labels break their lines
    // to fit.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* groups = new QVBoxLayout(content);
    groups->addWidget(help_group(u"🤔 Why Daily Authentication?"_s,
        u"<ul><li>This is a <b>Zerodha API limitation</b>, not an application issue</li>"
        "<li>Access tokens expire daily for security</li>"
        "<li>Zerodha provides no refresh tokens</li>"
        "<li>Every trading day needs a fresh login</li>"
        "<li>Many brokers work the same way</li></ul>"
        "<b>Token Validity:</b> approximately 6:00 AM to 6:00 AM next day (Indian time)"_s, content));
    groups->addWidget(help_group(u"⚙️ How Authentication Works"_s,
        u"<ol><li>The application generates the login URL</li>"
        "<li>You log in on Zerodha's website in your browser</li>"
        "<li>Zerodha hands back a request token</li>"
        "<li>The application exchanges it for an access token</li>"
        "<li>The access token is stored for the day</li></ol>"
        "When tokens expire, the application detects it and prompts for a new login. "
        "The process takes less than two minutes, and your data and settings are preserved."_s, content));
    groups->addWidget(help_group(u"✅ What You Can Do"_s,
        u"<ul><li>Skip at start-up with <b>Connect Later</b></li><li>Connect when you are ready to trade</li>"
        "<li>The rest of the application works without the trading connection: expense tracking and analysis, "
        "bank statement import and categorisation, reports and charts, data export and import, settings</li>"
        "<li>Use <b>Force Reconnect</b> after expiry</li></ul>"
        "Features that need the connection: live market data and quotes, portfolio and positions, "
        "order placement and management, trading analytics and reports."_s, content));
    // The doubled ampersand shows as a single one; written once, it would be taken as a shortcut
    // mark.
    groups->addWidget(help_group(u"💡 Tips && Best Practices"_s,
        u"<ul><li>Sign in once in the morning</li><li>Keep the browser tab open during the login</li>"
        "<li>Watch the connection status on the trading page</li><li>Expect to sign in again after 6 AM</li>"
        "<li>Troubleshooting: try <b>Force Reconnect</b>, clear the browser cache, make sure your Zerodha account "
        "is active, check your internet connection</li></ul>"
        "Remember: this is a quick once-a-day step."_s, content));
    // Handed over after the layout is filled, because QScrollArea needs the layout to be in place
    // before setWidget. The scroll area then owns the content.
    scroll->setWidget(content);
    // The stretch gives the scroll area the height that the heading and the button leave over.
    layout->addWidget(scroll, 1);
    auto* ok = coloured_button(u"Got it!"_s, u"#28A745"_s, QString(), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
}

} // namespace kestrova::trading

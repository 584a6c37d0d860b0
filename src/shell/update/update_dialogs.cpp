/*
 * Builds the two update windows: one offers a release and reports the user's choice, the other
 * shows the download and installation. Neither does any update work itself. The first emits a
 * signal for the button pressed and then closes, while its option boxes are read through
 * get_install_options. The second is driven from outside by progress calls, and the stage they
 * record decides whether its single button asks to cancel or closes the window.
 */
#include "shell/update/update_dialogs.h"

#include "shell/update/update_texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {
namespace {

// The match is exact and case-sensitive, so "Feature" or an unknown type falls through to the
// grey.
QString type_colour(const QString& type)
{
    if (type == u"feature") return u"#4CAF50"_s;
    if (type == u"improvement") return u"#2196F3"_s;
    if (type == u"bugfix") return u"#FF9800"_s;
    if (type == u"security") return u"#F44336"_s;
    if (type == u"experimental") return u"#9C27B0"_s;
    return u"#666"_s;
}

// A QLabel guesses by default whether its text is rich text. Plain text is forced, so markup in
// release data is shown as typed instead of being rendered.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// One paragraph per change, in the order the release lists them; no changes give an empty string.
// Type and description are escaped because the result is set as HTML: "a < b" becomes "a &lt; b".
// The colour needs no escaping, as it comes from the fixed list above.
QString UpdateNotificationDialog::changelog_html(const VersionInfo& info)
{
    QString html;
    for (const ChangelogEntry& entry : info.changes())
        html += u"<p style=\"margin-top:5px; margin-bottom:5px;\"><b style=\"color:"_s + type_colour(entry.type) + u";\">"_s
            + title_case(entry.type).toHtmlEscaped() + u":</b> "_s + entry.description.toHtmlEscaped() + u"</p>"_s;
    return html;
}

UpdateNotificationDialog::UpdateNotificationDialog(const VersionInfo& version_info, QWidget* parent)
    : QDialog(parent)
    , info_(version_info)
{
    setWindowTitle(u"Update Available"_s);
    setFixedSize(600, 500);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout;
    auto* mark = label(u"🔄"_s, this);
    QFont mark_font = mark->font();
    mark_font.setPointSize(24);
    mark->setFont(mark_font);
    header->addWidget(mark);
    auto* titles = new QVBoxLayout;
    auto* title = label(u"Update Available"_s, this);
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    auto* version = label(u"Version "_s + info_.version, this);
    QFont version_font = version->font();
    version_font.setPointSize(12);
    version->setFont(version_font);
    version->setStyleSheet(u"color: #666;"_s);
    titles->addWidget(title);
    titles->addWidget(version);
    header->addLayout(titles);
    header->addStretch();
    layout->addLayout(header);

    auto* information = new QGroupBox(u"Update Information"_s, this);
    auto* info_layout = new QVBoxLayout(information);
    info_layout->addWidget(label(u"Release Date: "_s + info_.release_date, information));
    info_layout->addWidget(label(u"Channel: "_s + title_case(info_.channel), information));
    // Bytes to units of 1024 × 1024: 5242880 gives "5.0". A size of zero or less shows as "0.0".
    const double mb = info_.download_size > 0 ? double(info_.download_size) / 1048576.0 : 0.0;
    info_layout->addWidget(label(u"Download Size: "_s + QString::asprintf("%.1f", mb) + u" MB"_s, information));
    if (!info_.update_notes.isEmpty()) {
        auto* notes_title = label(u"Update Notes:"_s, information);
        QFont f = notes_title->font();
        f.setPointSize(10);
        f.setBold(true);
        notes_title->setFont(f);
        auto* notes = label(info_.update_notes, information);
        notes->setWordWrap(true);
        // The dialog's size is fixed: the change list gives up height, not the notes.
        notes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // Room for at least one line: the style's 5 px padding above and below takes 10 of the 14
        // added. A font 16 px high gives a minimum of 30.
        notes->setMinimumHeight(notes->fontMetrics().height() + 14);
        notes->setStyleSheet(u"background-color: #f5f5f5; color: #333; padding: 5px; border-radius: 3px;"_s);
        info_layout->addWidget(notes_title);
        info_layout->addWidget(notes);
    }
    layout->addWidget(information);

    auto* news = new QGroupBox(u"What's New"_s, this);
    auto* news_layout = new QVBoxLayout(news);
    auto* changelog = new QTextEdit(news);
    changelog->setReadOnly(true);
    changelog->setMaximumHeight(150);
    changelog->setMinimumHeight(60);
    // Ignoring the height hint lets the layout squeeze or stretch the list freely between the 60
    // and 150 set above, whatever the length of its text.
    changelog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    changelog->setHtml(changelog_html(info_));
    changelog->setObjectName(u"changelog"_s);
    news_layout->addWidget(changelog);
    layout->addWidget(news);

    auto* options = new QGroupBox(u"Options"_s, this);
    auto* options_layout = new QVBoxLayout(options);
    auto_install_ = new QCheckBox(u"Install automatically after download"_s, options);
    create_backup_ = new QCheckBox(u"Create backup before installing"_s, options);
    // A backup is on unless the user clears it; automatic installation starts off, as a new check
    // box is unchecked.
    create_backup_->setChecked(true);
    options_layout->addWidget(auto_install_);
    options_layout->addWidget(create_backup_);
    layout->addWidget(options);

    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(u"Skip This Version"_s, this);
    // Grey text on no fill, so it reads as the quiet choice in every theme.
    skip_->setStyleSheet(u"QPushButton { color: gray; background: transparent; border: 1px solid gray; padding: 6px 12px; border-radius: 4px; }"_s);
    later_ = new QPushButton(u"Remind Me Later"_s, this);
    download_ = new QPushButton(u"Download Update"_s, this);
    // Enter triggers the download unless another button has the focus.
    download_->setDefault(true);
    download_->setStyleSheet(
        u"QPushButton { background-color: #4CAF50; color: white; font-weight: bold; padding: 8px 16px; border-radius: 4px; }"
        " QPushButton:hover { background-color: #45a049; }"_s);
    buttons->addWidget(skip_);
    buttons->addStretch();
    buttons->addWidget(later_);
    buttons->addWidget(download_);
    layout->addLayout(buttons);

    // Each signal goes out before the dialog closes, so a directly connected receiver can still
    // read the options. Later and skip both end in reject(), so the dialog's result cannot tell
    // them apart; only the signals can.
    connect(download_, &QPushButton::clicked, this, [this] { emit update_accepted(info_); accept(); });
    connect(later_, &QPushButton::clicked, this, [this] { emit update_declined(info_); reject(); });
    connect(skip_, &QPushButton::clicked, this, [this] { emit update_skipped(info_); reject(); });
}

// Reads the boxes at the time of the call, so it must be called while the dialog still exists.
// Callers depend on these two key names.
QVariantMap UpdateNotificationDialog::get_install_options() const
{
    return {{u"auto_install"_s, auto_install_->isChecked()}, {u"create_backup"_s, create_backup_->isChecked()}};
}

UpdateProgressDialog::UpdateProgressDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(u"Updating Application"_s);
    setFixedSize(500, 300);
    setModal(true);
    // CustomizeWindowHint drops the default title-bar parts, so the title has to be asked for
    // again. The close button is masked out last, which leaves the dialog's own button as the
    // visible way out.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    auto* heading = label(u"Updating Zozazuvu Redovar Uruduzaze"_s, this);
    QFont f = heading->font();
    f.setPointSize(14);
    f.setBold(true);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    status_ = label(u"Preparing update..."_s, this);
    status_->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    details_ = label(QString(), this);
    details_->setAlignment(Qt::AlignCenter);
    details_->setStyleSheet(u"color: #666; font-size: 11px;"_s);
    speed_ = label(QString(), this);
    speed_->setAlignment(Qt::AlignCenter);
    speed_->setStyleSheet(u"color: #666; font-size: 10px;"_s);
    button_ = new QPushButton(u"Cancel"_s, this);
    // Wide enough for its longest text, which some themes would clip.
    button_->setMinimumWidth(button_->fontMetrics().horizontalAdvance(u"Please Wait..."_s) + 48);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button_);
    // The casts give the list a single element type; without them the compiler cannot deduce one
    // from labels and a bar.
    for (QWidget* w : {static_cast<QWidget*>(heading), static_cast<QWidget*>(status_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(details_), static_cast<QWidget*>(speed_)})
        layout->addWidget(w);
    layout->addStretch();
    layout->addLayout(row);
    connect(button_, &QPushButton::clicked, this, &UpdateProgressDialog::on_button);
}

QString UpdateProgressDialog::status_text() const { return status_->text(); }
QString UpdateProgressDialog::details_text() const { return details_->text(); }
QString UpdateProgressDialog::speed_text() const { return speed_->text(); }
int UpdateProgressDialog::bar_value() const { return bar_->value(); }

// Expects a percentage from 0 to 100, the range of the bar. The bar drops the fraction while the
// text rounds to one decimal: 42.68 sets the bar to 42 and shows "42.7%".
void UpdateProgressDialog::update_download_progress(const DownloadProgress& p)
{
    stage_ = u"download"_s;
    bar_->setValue(int(p.percentage));
    status_->setText(u"Downloading update... "_s + QString::asprintf("%.1f", p.percentage) + u"%"_s);
    details_->setText(format_size(double(p.bytes_downloaded)) + u" of "_s + format_size(double(p.total_bytes)));
    speed_->setText(u"Speed: "_s + format_speed(p.speed_bps) + u" • ETA: "_s + format_duration(p.eta_seconds));
}

void UpdateProgressDialog::update_installation_progress(const InstallationProgress& p)
{
    // The dialog's own stage is "install" for every installation report, whatever p.stage says;
    // p.stage only decides about the button below.
    stage_ = u"install"_s;
    bar_->setValue(int(p.progress));
    status_->setText(p.message);
    details_->setText(p.details);
    // Removes the last download speed, which has no meaning during installation.
    speed_->clear();
    // From these two stages on, cancelling is closed off. None of these methods turns can_cancel_
    // on again, so a later report of another stage leaves the button disabled until set_completed.
    if (p.stage == u"install" || p.stage == u"verify") {
        can_cancel_ = false;
        button_->setEnabled(false);
        button_->setText(u"Please Wait..."_s);
    }
}

// Ends the run for either outcome and turns the button into a way out. After a failure the bar
// stays where it stood, showing how far the update got.
void UpdateProgressDialog::set_completed(bool success, const QString& message)
{
    stage_ = u"completed"_s;
    if (success) {
        bar_->setValue(100);
        status_->setText(u"✅ "_s + message);
        details_->setText(u"Update completed successfully"_s);
    } else {
        status_->setText(u"❌ "_s + message);
        details_->setText(u"Update failed"_s);
    }
    button_->setText(u"Close"_s);
    // Installation may have disabled the button, and without this the finished dialog could not be
    // closed with it.
    button_->setEnabled(true);
}

void UpdateProgressDialog::on_button()
{
    // Two meanings of one button: close when the run is over or can no longer be cancelled,
    // otherwise ask first.
    if (!can_cancel_ || stage_ == u"completed") {
        accept();
        return;
    }
    // confirm_cancel, when set, answers in place of the message box. In the box No is the default,
    // and any reply other than Yes lets the update go on.
    const bool yes = confirm_cancel
        ? confirm_cancel()
        : QMessageBox::question(this, u"Cancel Update"_s,
                                u"Are you sure you want to cancel the update?\nThis may leave the application in an inconsistent state."_s,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    // Only a request: the dialog stays open, and whoever runs the update has to stop it and report
    // the end.
    if (yes)
        emit cancel_requested();
}

} // namespace kestrova::update

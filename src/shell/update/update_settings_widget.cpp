/*
 * Builds the update settings tab and keeps its controls and the stored settings in step. The
 * constructor creates the controls, connects them to save() and then calls load(), so the order of
 * these three matters. Both load() and save() work through a short-lived VersionManager on the
 * same root, so the controls are the only copy of the settings held here. A check is merely
 * requested by signal, and the owner reports its course through set_checking().
 */
#include "shell/update/update_settings_widget.h"

#include "core/update/version_manager.h"
#include "shell/update/update_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kestrova::update {
namespace {

// The position is the button's id in the channel group, so this order must match the choices in
// the constructor: id 1 is beta in both.
const QStringList kChannels{u"stable"_s, u"beta"_s, u"dev"_s};

} // namespace

UpdateSettingsWidget::UpdateSettingsWidget(const QString& root, const UpdateEndpoint& endpoint, QWidget* parent)
    : QFrame(parent)
    , root_(root)
    , endpoint_(endpoint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* automatic = new QGroupBox(u"Automatic Update Checking"_s, this);
    auto* automatic_layout = new QVBoxLayout(automatic);
    auto_check_ = new QCheckBox(u"Check for updates automatically"_s, automatic);
    auto* interval_row = new QHBoxLayout;
    interval_ = new QSpinBox(automatic);
    // The same 1 to 168 hours that UpdateManager allows for its timer.
    interval_->setRange(1, 168);
    interval_->setSuffix(u" hours"_s);
    interval_->setValue(24);
    interval_row->addWidget(new QLabel(u"Check every:"_s, automatic));
    interval_row->addWidget(interval_);
    interval_row->addStretch();
    automatic_layout->addWidget(auto_check_);
    automatic_layout->addLayout(interval_row);
    layout->addWidget(automatic);

    auto* channel = new QGroupBox(u"Update Channel"_s, this);
    auto* channel_layout = new QVBoxLayout(channel);
    channels_ = new QButtonGroup(this);
    channels_->setExclusive(true);
    const QList<QPair<QString, QString>> choices{
        {u"Stable (Recommended)"_s, u"Stable, tested releases"_s},
        {u"Beta"_s, u"Pre-release versions with new features"_s},
        {u"Development"_s, u"Latest development builds (may be unstable)"_s}};
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QRadioButton(choices[i].first, channel);
        button->setToolTip(choices[i].second);
        // The explicit id makes checkedId() usable as an index into kChannels; ids assigned by Qt
        // itself would be negative.
        channels_->addButton(button, i);
        channel_layout->addWidget(button);
    }
    layout->addWidget(channel);

    auto* installation = new QGroupBox(u"Installation Options"_s, this);
    auto* installation_layout = new QVBoxLayout(installation);
    download_auto_ = new QCheckBox(u"Download updates automatically"_s, installation);
    install_auto_ = new QCheckBox(u"Install updates automatically"_s, installation);
    backup_ = new QCheckBox(u"Create backup before installing updates"_s, installation);
    backup_->setChecked(true);
    for (QCheckBox* box : {download_auto_, install_auto_, backup_})
        installation_layout->addWidget(box);
    layout->addWidget(installation);

    auto* manual = new QGroupBox(u"Manual Check"_s, this);
    auto* manual_layout = new QVBoxLayout(manual);
    check_now_ = new QPushButton(u"Check for Updates Now"_s, manual);
    last_checked_ = new QLabel(u"Last checked: Never"_s, manual);
    last_checked_->setStyleSheet(u"color: gray; font-size: 11px;"_s);
    manual_layout->addWidget(check_now_);
    manual_layout->addWidget(last_checked_);
    // not_configured_ exists only in this case and doubles as the flag that keeps the button
    // disabled in set_checking().
    if (endpoint_.public_key_base64.isEmpty()) {
        // Said here once, instead of a failed check at every start.
        not_configured_ = new QLabel(QString::fromUtf8(kUpdatesNotConfigured), manual);
        not_configured_->setObjectName(u"updatesNotConfigured"_s);
        not_configured_->setWordWrap(true);
        manual_layout->addWidget(not_configured_);
        check_now_->setEnabled(false);
    }
    layout->addWidget(manual);
    layout->addStretch();

    // Connected before loading, so loading saves what it had to correct.
    connect(auto_check_, &QCheckBox::toggled, interval_, &QSpinBox::setEnabled);
    for (QCheckBox* box : {auto_check_, download_auto_, install_auto_, backup_})
        connect(box, &QCheckBox::toggled, this, &UpdateSettingsWidget::save);
    connect(interval_, &QSpinBox::valueChanged, this, &UpdateSettingsWidget::save);
    // A switch from beta to dev fires twice, once for the button going off and once for the one
    // going on. Acting on the second kind alone gives one save.
    connect(channels_, &QButtonGroup::idToggled, this, [this](int, bool checked) { if (checked) save(); });
    connect(check_now_, &QPushButton::clicked, this, &UpdateSettingsWidget::check_for_updates_requested);
    load();
}

QString UpdateSettingsWidget::last_checked_text() const { return last_checked_->text(); }

QString UpdateSettingsWidget::not_configured_text() const
{
    return not_configured_ ? not_configured_->text() : QString();
}

void UpdateSettingsWidget::set_checking(bool checking)
{
    check_now_->setText(checking ? u"Checking for Updates..."_s : u"Check for Updates Now"_s);
    // The end of a check must not enable the button in a build without a key.
    check_now_->setEnabled(!checking && !not_configured_);
}

QString UpdateSettingsWidget::selected_channel() const
{
    const int id = channels_->checkedId();
    // checkedId() is -1 while no button is checked, as during load() before the channel is set,
    // when an earlier control can already trigger save().
    return id >= 0 ? kChannels[id] : u"stable"_s;
}

void UpdateSettingsWidget::load()
{
    VersionManager manager(root_, endpoint_);
    // A copy, because setters below that change a control fire save() while later controls still
    // hold their defaults. With automatic checks on and 48 hours stored, ticking the box first
    // saves 24; setValue() then takes 48 from this copy and saves again, so the stored values end
    // up right.
    const UpdateSettings s = manager.settings();
    auto_check_->setChecked(s.auto_check);
    interval_->setValue(s.check_interval_hours);   // the box holds it to 1–168
    const qsizetype channel = kChannels.indexOf(s.update_channel);
    channels_->button(channel >= 0 ? int(channel) : 0)->setChecked(true);
    download_auto_->setChecked(s.download_updates_automatically);
    install_auto_->setChecked(s.install_updates_automatically);
    backup_->setChecked(s.backup_before_update);
    // toggled fires only on a change. A stored false equals the box's initial state, so the
    // connection alone would leave the interval enabled.
    interval_->setEnabled(s.auto_check);
    if (s.last_check) {
        QString text = *s.last_check;
        // Cuts the fraction to milliseconds for the parser: 10:20:30.123456 becomes 10:20:30.123.
        // A time with three digits or fewer is left as it is, and text that still does not parse
        // shows as Unknown.
        text.replace(QRegularExpression(u"(\\.\\d{3})\\d+"_s), u"\\1"_s);
        const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        last_checked_->setText(when.isValid() ? u"Last checked: "_s + when.toString(u"yyyy-MM-dd HH:mm"_s)
                                              : u"Last checked: Unknown"_s);
    }
    // Writes back what the controls had to correct: 500 stored hours show as 168, and an unknown
    // channel selects stable.
    if (s.check_interval_hours != interval_->value() || channel < 0)
        save();
}

void UpdateSettingsWidget::save()
{
    VersionManager manager(root_, endpoint_);
    // A reference, so the edits land in the manager that saves them. Fields without a control
    // here, such as last_check, keep the values the manager holds.
    UpdateSettings& s = manager.settings();
    s.auto_check = auto_check_->isChecked();
    s.check_interval_hours = interval_->value();
    s.update_channel = selected_channel();
    s.download_updates_automatically = download_auto_->isChecked();
    s.install_updates_automatically = install_auto_->isChecked();
    s.backup_before_update = backup_->isChecked();
    manager.save_settings();
    // Follows every save, including those that load() sets off.
    emit settings_changed();
}

} // namespace kestrova::update

/*
 * Shows whether trading is connected and counts down to the next token expiry. update_status sets
 * the connection and expiry texts when the caller reports a state, then calls update_display; the
 * timer calls update_display alone, so between reports only the countdown changes. The countdown
 * runs whether or not there is a connection.
 */
#include "modules/trading/widgets/login/token_status_widget.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

// The parameter has been moved from by the time the timer is made, hence time_ and not `time`. The
// source must not be null.
TokenStatusWidget::TokenStatusWidget(std::shared_ptr<TimeSource> time, QWidget* parent)
    : QFrame(parent), time_(std::move(time)), timer_(time_->make_timer())
{
    setObjectName(u"tokenStatusWidget"_s);
    // Its faces come from the theme's sheet.
    setStyleSheet(u"#tokenStatusWidget { border-radius: 6px; }"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    connection_label_ = new QLabel(u"🔴 Trading: Not Connected"_s, this);
    connection_label_->setStyleSheet(u"font-weight: bold; font-size: 12px;"_s);
    expiry_label_ = new QLabel(u"Token expires: Not available"_s, this);
    expiry_label_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
    expiry_label_->setStyleSheet(u"font-size: 10px; "_s);
    countdown_label_ = new QLabel(this);
    countdown_label_->setStyleSheet(u"font-size: 10px; color: #888;"_s);
    layout->addWidget(connection_label_);
    layout->addWidget(expiry_label_);
    layout->addWidget(countdown_label_);
    connect(timer_.get(), &ScheduledTimer::fired, this, &TokenStatusWidget::update_display);
    // One tick a minute matches the countdown, which shows whole minutes. Until the first tick or
    // update_status call the countdown label is empty.
    timer_->start(60000);
}

TokenStatusWidget::~TokenStatusWidget() = default;

void TokenStatusWidget::update_status(bool connected, const QJsonObject& token_info)
{
    // A connection reported with an empty token_info is shown as not connected.
    if (connected && !token_info.isEmpty()) {
        connection_label_->setText(u"🟢 Trading: Connected"_s);
        connection_label_->setStyleSheet(u"font-weight: bold; font-size: 12px; color: #28A745;"_s);
        expiry_label_->setText(u"Token expires: ~"_s + next_token_expiry(time_->now()).toString(u"yyyy-MM-dd"_s)
                               + u" 06:00"_s);
        expiry_label_->setStyleSheet(u"font-size: 10px; color: #28A745;"_s);
    } else {
        connection_label_->setText(u"🔴 Trading: Not Connected"_s);
        connection_label_->setStyleSheet(u"font-weight: bold; font-size: 12px; color: #DC3545;"_s);
        expiry_label_->setText(u"Token expires: Not available"_s);
        expiry_label_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
        expiry_label_->setStyleSheet(u"font-size: 10px; "_s);
    }
    update_display();
}

void TokenStatusWidget::update_display()
{
    const QDateTime now = time_->now();
    const qint64 seconds = now.secsTo(next_token_expiry(now));
    // Whole hours first, then the minutes of the remainder, both rounded down. 12300 seconds give
    // 3 hours and 1500 seconds over, shown as ~3h 25m; 2700 seconds give 0 hours and are shown as
    // ~45m.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours >= 1)
        countdown_label_->setText(u"Next expiry in: ~%1h %2m"_s.arg(hours).arg(minutes));
    else
        countdown_label_->setText(u"Next expiry in: ~%1m"_s.arg(minutes));
}

QString TokenStatusWidget::connection_text() const { return connection_label_->text(); }
QString TokenStatusWidget::expiry_text() const { return expiry_label_->text(); }
QString TokenStatusWidget::countdown_text() const { return countdown_label_->text(); }

} // namespace kestrova::trading

#include "shell/main_status_bar.h"

#include "kit/common/page_contract.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

const QString kTradingStyle = u"color: #DC3545; font-size: 10px;"_s;

QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The message line carries store errors and file names: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

MainStatusBar::MainStatusBar(QStatusBar* status_bar)
    : QObject(status_bar)
    , status_label_(plain_label(u"Ready"_s, status_bar))
    , records_label_(plain_label(u"Records: 0"_s, status_bar))
    , trading_label_(plain_label(u"🔴 Trading: Not Connected"_s, status_bar))
    , auto_save_label_(plain_label(u"Auto-save: ON"_s, status_bar))
{
    status_label_->setObjectName(QLatin1StringView(kStatusLabelName));
    records_label_->setObjectName(u"records_label"_s);
    trading_label_->setObjectName(u"trading_label"_s);
    auto_save_label_->setObjectName(u"auto_save_label"_s);
    trading_label_->setStyleSheet(kTradingStyle);
    trading_label_->setToolTip(u"Trading connection status - click Trading tab to connect"_s);
    status_bar->addWidget(status_label_, 1);
    status_bar->addPermanentWidget(records_label_);
    status_bar->addPermanentWidget(trading_label_);
    status_bar->addPermanentWidget(auto_save_label_);
}

void MainStatusBar::set_status(const QString& text)
{
    status_label_->setText(text);
}

void MainStatusBar::reset_trading_label()
{
    trading_label_->setText(u"🔴 Trading: Not Connected"_s);
    trading_label_->setStyleSheet(kTradingStyle);
    trading_label_->setToolTip(u"Trading connection inactive - click Trading tab to connect"_s);
}

void MainStatusBar::schedule_trading_reset(int delay_ms)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(u"tradingResetTimer"_s);
    timer->setSingleShot(true);
    timer->setInterval(delay_ms);
    connect(timer, &QTimer::timeout, this, &MainStatusBar::reset_trading_label);
    timer->start();
}

} // namespace kestrova

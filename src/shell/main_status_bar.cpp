#include "shell/main_status_bar.h"

#include "core/store/data_manager.h"
#include "kit/common/page_contract.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// A burst of changes (an import, a sync) is counted once it settles.
constexpr int kRecountDelayMs = 300;

const QString kTradingStyle = u"color: #C82333; font-size: 10px;"_s; // #DC3545 is under 4.5:1 on white at this size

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
    counter_.setMaxThreadCount(1);
}

qint64 MainStatusBar::count_records(DataManager& store)
{
    // The user's entries, one file each; what the pages seed or derive by
    // themselves (categories, habit and goal settings, allocation targets,
    // growth snapshots, histories) is no record the user made.
    static const QList<QPair<QString, QStringList>> record_files = {
        {u"expenses"_s, {u"expenses.csv"_s}},
        {u"income"_s, {u"income_records.csv"_s}},
        {u"budget"_s, {u"budget_categories.csv"_s}},
        {u"habits"_s, {u"habit_records.csv"_s}},
        {u"attendance"_s, {u"attendance_records.csv"_s}},
        {u"todos"_s, {u"todo_items.csv"_s}},
        {u"investments"_s,
         {u"mutual_funds_stocks.csv"_s, u"loan_details.csv"_s, u"current_resources.csv"_s, u"asset_liability.csv"_s,
          u"financial_goals.csv"_s, u"insurance_policies.csv"_s, u"lic_policies.csv"_s, u"owned_assets.csv"_s}},
    };
    qint64 records = 0;
    for (const auto& [module, files] : record_files) {
        const QVariantList summaries = store.get_module_summary(module).value(u"files"_s).toList();
        for (const QVariant& file : summaries) {
            const QVariantMap summary = file.toMap();
            if (files.contains(summary.value(u"name"_s).toString()))
                records += summary.value(u"records"_s).toLongLong();
        }
    }
    return records;
}

void MainStatusBar::follow_store(DataManager* store)
{
    store_ = store;
    if (!store_)
        return;
    if (!recount_timer_) {
        recount_timer_ = new QTimer(this);
        recount_timer_->setSingleShot(true);
        recount_timer_->setInterval(kRecountDelayMs);
        connect(recount_timer_, &QTimer::timeout, this, &MainStatusBar::start_count);
    }
    connect(store_, &DataManager::data_changed, recount_timer_, qOverload<>(&QTimer::start));
    start_count();
}

void MainStatusBar::start_count()
{
    if (counting_) {
        count_again_ = true; // the change came after the running count read its files
        return;
    }
    counting_ = true;
    count_again_ = false;
    DataManager* store = store_;
    // The bar outlives the task (its destructor waits for it), and a result
    // posted to it is dropped if the bar is gone by the time it is delivered.
    counter_.start([this, store] {
        const qint64 records = count_records(*store);
        QMetaObject::invokeMethod(this, [this, records] { show_count(records); }, Qt::QueuedConnection);
    });
}

void MainStatusBar::show_count(qint64 records)
{
    counting_ = false;
    records_label_->setText(u"Records: "_s + QString::number(records));
    if (count_again_)
        start_count();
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

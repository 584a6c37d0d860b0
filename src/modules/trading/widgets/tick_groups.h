#pragma once

#include "modules/trading/widgets/tick_scheduler.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

namespace kestrova::trading {

class TradingViews;
class ZerodhaAPIClient;

// The refresh tick's four groups at work: each fetches its data through the
// page's client and fills the views. A group is out until its calls are over,
// however they end; the page repaints once when the tick's answers are all in
// (or after a short moment when the broker is slow).
class TickGroups final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TickGroups)
public:
    TickGroups(QWidget& page, std::function<ZerodhaAPIClient*()> client, TradingViews& views);

    // Starts each of `due` (groups the schedule found due and not out) at `now`.
    void run(const QStringList& due, const QDateTime& now);
    TickScheduler& schedule() { return schedule_; }
    const TickScheduler& schedule() const { return schedule_; }

    static constexpr int repaint_hold_ms = 150;

private:
    ZerodhaAPIClient* connected() const;
    void orders(const std::shared_ptr<void>& out);
    void market(const std::shared_ptr<void>& out);
    void portfolio(const std::shared_ptr<void>& out);
    void analytics(const std::shared_ptr<void>& out);
    void hold_repaints();
    void release_repaints();

    QWidget& page_;
    std::function<ZerodhaAPIClient*()> client_;
    TradingViews& views_;
    TickScheduler schedule_;
    QTimer repaint_hold_; // the longest a tick holds the page's repaints
};

} // namespace kestrova::trading

#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

namespace kestrova::trading {

// A repeating timer whose clock a test can drive.
class ScheduledTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(int interval_ms) = 0; // (re)starts with this interval
    virtual void stop() = 0;
    virtual bool is_active() const = 0;
    virtual int interval_ms() const = 0;

signals:
    void fired();
};

// The clock and the timers of the trading page and its token watcher.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<ScheduledTimer> make_timer() = 0;

    // Local wall clock and QTimer.
    static std::shared_ptr<TimeSource> system();
};

// The next expiry of the broker's daily token: 06:00 local time today, or
// tomorrow when it is 06:00 or later.
QDateTime next_token_expiry(const QDateTime& now);

} // namespace kestrova::trading

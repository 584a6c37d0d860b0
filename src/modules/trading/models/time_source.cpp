/*
 * Supplies the real clock and QTimer behind the abstract time interfaces, and works out the next
 * 06:00 token expiry.
 */
#include "modules/trading/models/time_source.h"

#include <QTimeZone>
#include <QTimer>

namespace kestrova::trading {

namespace {

class QtTimer final : public ScheduledTimer {
public:
    QtTimer()
    {
        // Forwards the timeout signal to the base class signal, so users need to know only
        // ScheduledTimer.
        connect(&timer_, &QTimer::timeout, this, &ScheduledTimer::fired);
    }
    void start(int interval_ms) override { timer_.start(interval_ms); }
    void stop() override { timer_.stop(); }
    bool is_active() const override { return timer_.isActive(); }
    int interval_ms() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

class SystemTimeSource final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<ScheduledTimer> make_timer() override { return std::make_unique<QtTimer>(); }
};

} // namespace

std::shared_ptr<TimeSource> TimeSource::system()
{
    // Created on the first call and shared by all callers.
    static const std::shared_ptr<TimeSource> source = std::make_shared<SystemTimeSource>();
    return source;
}

QDateTime next_token_expiry(const QDateTime& now)
{
    QDateTime expiry(now.date(), QTime(6, 0), now.timeZone());
    // At 05:59 the expiry is today; from 06:00 on it is tomorrow, in the time zone of the given
    // moment.
    if (now.time().hour() >= 6)
        expiry = QDateTime(now.date().addDays(1), QTime(6, 0), now.timeZone());
    return expiry;
}

} // namespace kestrova::trading

#pragma once

// A clock and timers that a test moves by hand: advance() fires every timer
// that falls due on the way, in order of its due moment, with the clock set
// to that moment while its slot runs.

#include "modules/trading/models/time_source.h"

#include <QPointer>

#include <limits>
#include <vector>

namespace kestrova::testing {

class ManualTimeSource final : public trading::TimeSource {
public:
    explicit ManualTimeSource(QDateTime start) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void set_now(const QDateTime& when) { now_ = when; }

    std::unique_ptr<trading::ScheduledTimer> make_timer() override
    {
        auto timer = std::make_unique<Timer>(this);
        timers_.push_back(timer.get());
        return timer;
    }

    void advance(qint64 ms)
    {
        const QDateTime target = now_.addMSecs(ms);
        for (;;) {
            Timer* next = nullptr;
            for (const QPointer<Timer>& t : timers_)
                if (t && t->active_ && t->due_ <= target && (!next || t->due_ < next->due_))
                    next = t;
            if (!next)
                break;
            now_ = next->due_;
            next->due_ = now_.addMSecs(next->interval_);
            emit next->fired();
        }
        if (now_ < target)
            now_ = target;
    }

private:
    class Timer final : public trading::ScheduledTimer {
    public:
        explicit Timer(ManualTimeSource* source) : source_(source) {}
        void start(int interval_ms) override
        {
            interval_ = interval_ms;
            active_ = true;
            due_ = source_->now_.addMSecs(interval_ms);
        }
        void stop() override { active_ = false; }
        bool is_active() const override { return active_; }
        int interval_ms() const override { return interval_; }

        ManualTimeSource* source_;
        bool active_ = false;
        int interval_ = 0;
        QDateTime due_;
    };

    QDateTime now_;
    std::vector<QPointer<Timer>> timers_;
};

} // namespace kestrova::testing

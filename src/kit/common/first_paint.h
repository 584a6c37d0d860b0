#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kestrova {

// Calls `then` once, on the event-loop pass after the first paint event of
// `window` (the paint has reached the screen by then). The watch ends with
// `context`, and with it the call.
inline void after_first_paint(QWidget* window, QObject* context, std::function<void()> then)
{
    class Watch final : public QObject {
    public:
        Watch(QWidget* watched, QObject* owner, std::function<void()> callback)
            : QObject(owner), window_(watched), then_(std::move(callback))
        {
            watched->installEventFilter(this);
        }
        ~Watch() override
        {
            if (window_)
                window_->removeEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window_ && event->type() == QEvent::Paint) {
                window_->removeEventFilter(this);
                QTimer::singleShot(0, this, [this] {
                    std::function<void()> callback = std::move(then_);
                    deleteLater();
                    callback();
                });
            }
            return false;
        }

    private:
        QPointer<QWidget> window_;
        std::function<void()> then_;
    };
    new Watch(window, context, std::move(then));
}

} // namespace kestrova

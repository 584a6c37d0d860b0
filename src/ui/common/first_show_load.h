#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace kestrova {

// Runs a view's first load once, just after the view is first shown and its
// window has painted, so a large file never holds up the start of the
// application.
class FirstShowLoad {
public:
    FirstShowLoad(QWidget* owner, std::function<void()> load) : owner_(owner), load_(std::move(load)) {}
    ~FirstShowLoad() { delete paint_watch_; }
    FirstShowLoad(const FirstShowLoad&) = delete;
    FirstShowLoad& operator=(const FirstShowLoad&) = delete;

    // From the view's showEvent.
    void shown()
    {
        if (started_)
            return;
        started_ = true;
        QWidget* top = owner_->window();
        // A window shown just now is exposed and painted only later (on X11 after
        // the server's expose): wait for its first paint. One already on screen
        // paints the view in the next pass, after the queued load has been posted.
        if (top->windowHandle() && top->windowHandle()->isExposed()) {
            queue_load();
            return;
        }
        paint_watch_ = new PaintWatch(top, [this] {
            paint_watch_->deleteLater();
            paint_watch_ = nullptr;
            queue_load();
        });
    }
    // A load that happened another way (a timer, a store change) counts as the first.
    void mark_started() { started_ = true; }
    bool loaded() const { return loaded_; }

private:
    // Calls `painted` once, after the first paint event of `window` has been delivered.
    class PaintWatch final : public QObject {
    public:
        PaintWatch(QWidget* window, std::function<void()> painted)
            : window_(window), painted_(std::move(painted))
        {
            window->installEventFilter(this);
        }
        ~PaintWatch() override
        {
            if (window_)
                window_->removeEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window_ && event->type() == QEvent::Paint && !fired_) {
                fired_ = true;
                window_->removeEventFilter(this);
                // After the paint itself: the callback only posts.
                QTimer::singleShot(0, this, painted_);
            }
            return false;
        }

    private:
        QPointer<QWidget> window_;
        std::function<void()> painted_;
        bool fired_ = false;
    };

    void queue_load()
    {
        QTimer::singleShot(0, owner_, [this] {
            load_();
            loaded_ = true;
        });
    }

    QWidget* owner_;
    std::function<void()> load_;
    PaintWatch* paint_watch_ = nullptr;
    bool started_ = false;
    bool loaded_ = false;
};

} // namespace kestrova

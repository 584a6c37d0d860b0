#pragma once

#include "kit/common/first_paint.h"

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
        after_first_paint(top, owner_, [this] { queue_load(); });
    }
    // A load that happened another way (a timer, a store change) counts as the first.
    void mark_started() { started_ = true; }
    bool loaded() const { return loaded_; }

private:
    void queue_load()
    {
        QTimer::singleShot(0, owner_, [this] {
            load_();
            loaded_ = true;
        });
    }

    QWidget* owner_;
    std::function<void()> load_;
    bool started_ = false;
    bool loaded_ = false;
};

} // namespace kestrova

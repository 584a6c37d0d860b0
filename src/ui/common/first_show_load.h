#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kestrova {

// Runs a view's first load once, just after the view is first shown and has
// painted, so a large file never holds up the start of the application.
class FirstShowLoad {
public:
    FirstShowLoad(QObject* owner, std::function<void()> load) : owner_(owner), load_(std::move(load)) {}

    // From the view's showEvent.
    void shown()
    {
        if (started_)
            return;
        started_ = true;
        QTimer::singleShot(0, owner_, [this] {
            load_();
            loaded_ = true;
        });
    }
    // A load that happened another way (a timer, a store change) counts as the first.
    void mark_started() { started_ = true; }
    bool loaded() const { return loaded_; }

private:
    QObject* owner_;
    std::function<void()> load_;
    bool started_ = false;
    bool loaded_ = false;
};

} // namespace kestrova

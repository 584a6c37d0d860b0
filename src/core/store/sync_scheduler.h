#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova {

// One delayed background sync per module: a trigger starts a one-shot
// timer on a thread of its own; triggers while the module is pending are
// dropped; a trigger from another thread while it is running asks for one
// more run after the current one. Shutdown cancels every timer and joins
// every thread (a running sync is left to finish first).
class SyncScheduler {
public:
    using Runner = std::function<void(const QString& module)>;
    enum class Outcome { Scheduled, AlreadyPending, AlreadyRunning, Stopped };

    explicit SyncScheduler(std::chrono::milliseconds delay);
    ~SyncScheduler();
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;

    // Throws std::system_error when no thread can be started.
    Outcome schedule(const QString& module, Runner runner);
    void shutdown();

private:
    struct Entry {
        bool pending = false;
        bool running = false;
        bool rerun = false;
        std::thread thread;
    };

    void run(const QString& module, const Runner& runner);

    const std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stopping_ = false;
    std::map<QString, Entry> entries_;
};

} // namespace kestrova

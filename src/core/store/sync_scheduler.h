#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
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

    // A new delay applies to the syncs already waiting too (0 runs them now).
    void set_delay(std::chrono::milliseconds delay);
    std::chrono::milliseconds delay() const;

private:
    struct Entry {
        bool pending = false;
        bool running = false;
        bool rerun = false;
        std::thread thread;
    };
    // Shared with every sync thread, so a thread that cannot be joined (a
    // shutdown from inside its own sync) still finds it after the scheduler is gone.
    struct State {
        explicit State(std::chrono::milliseconds delay) : delay(delay) {}
        std::chrono::milliseconds delay;
        std::mutex mutex;
        std::condition_variable stop_requested;
        bool stopping = false;
        std::map<QString, Entry> entries;
    };

    static void run(const std::shared_ptr<State>& state, const QString& module, const Runner& runner);

    std::shared_ptr<State> state_;
};

} // namespace kestrova

#include "core/store/sync_scheduler.h"

#include "core/store/data_manager_log.h"

#include <exception>
#include <vector>

namespace kestrova {

SyncScheduler::SyncScheduler(std::chrono::milliseconds delay) : delay_(delay) {}

SyncScheduler::~SyncScheduler()
{
    shutdown();
}

SyncScheduler::Outcome SyncScheduler::schedule(const QString& module, Runner runner)
{
    std::thread finished;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return Outcome::Stopped;
        Entry& entry = entries_[module];
        if (entry.running) {
            // The sync's own writes are uploaded by that sync; only other changes need another run.
            if (entry.thread.get_id() != std::this_thread::get_id())
                entry.rerun = true;
            return Outcome::AlreadyRunning;
        }
        if (entry.pending)
            return Outcome::AlreadyPending;
        finished = std::move(entry.thread);
        entry.pending = true;
        try {
            entry.thread = std::thread([this, module, runner = std::move(runner)] { run(module, runner); });
        } catch (...) {
            entry.pending = false;
            entry.thread = std::move(finished);
            throw;
        }
    }
    // The previous thread of this module has left its last locked section.
    if (finished.joinable())
        finished.join();
    return Outcome::Scheduled;
}

void SyncScheduler::run(const QString& module, const Runner& runner)
{
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[module];
    for (;;) {
        if (stop_requested_.wait_for(lock, delay_, [this] { return stopping_; })) {
            entry.pending = false;
            return;
        }
        entry.pending = false;
        entry.running = true;
        lock.unlock();
        try {
            runner(module);
        } catch (const std::exception& error) {
            qCCritical(lcDataManager).noquote()
                << QStringLiteral("Background sync failed for %1: %2").arg(module, QString::fromUtf8(error.what()));
        } catch (...) {
            qCCritical(lcDataManager).noquote()
                << QStringLiteral("Background sync failed for %1: unknown error").arg(module);
        }
        lock.lock();
        entry.running = false;
        if (!entry.rerun || stopping_) {
            entry.rerun = false;
            return;
        }
        entry.rerun = false;
        entry.pending = true;
        qCInfo(lcDataManager).noquote() << QStringLiteral("🔄 Changes to %1 arrived during its sync, syncing again").arg(module);
    }
}

void SyncScheduler::shutdown()
{
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [module, entry] : entries_) {
            if (entry.thread.joinable())
                threads.push_back(std::move(entry.thread));
        }
    }
    stop_requested_.notify_all();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // shut down from inside a sync: that sync cannot wait for itself
        else
            thread.join();
    }
}

} // namespace kestrova

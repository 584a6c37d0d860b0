/*
 * Runs a sync for a module on a background thread once a delay has passed, folding requests that
 * come meanwhile into one run. Each module has an entry that goes from pending to running and, if
 * changes came during the run, back to pending. Entries, delay and stop flag live in a State that
 * the threads share ownership of, guarded by its mutex. The mutex is released while a runner
 * works, so scheduling stays possible.
 */
#include "core/store/sync_scheduler.h"

#include "core/store/data_manager_log.h"

#include <exception>
#include <vector>

namespace kestrova {

SyncScheduler::SyncScheduler(std::chrono::milliseconds delay) : state_(std::make_shared<State>(delay)) {}

SyncScheduler::~SyncScheduler()
{
    shutdown();
}

SyncScheduler::Outcome SyncScheduler::schedule(const QString& module, Runner runner)
{
    std::thread finished;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->stopping)
            return Outcome::Stopped;
        Entry& entry = state_->entries[module];
        if (entry.running) {
            // The sync's own writes are uploaded by that sync; only other changes need another run.
            if (entry.thread.get_id() != std::this_thread::get_id())
                entry.rerun = true;
            // The new runner is dropped: a rerun uses the one the thread started with.
            return Outcome::AlreadyRunning;
        }
        if (entry.pending)
            return Outcome::AlreadyPending;
        // Assigning to a std::thread that is still joinable ends the program, so the finished one
        // is moved out first.
        finished = std::move(entry.thread);
        entry.pending = true;
        try {
            // The new thread waits for the mutex held here, so it sees the entry complete.
            entry.thread = std::thread([state = state_, module, runner = std::move(runner)] { run(state, module, runner); });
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

void SyncScheduler::run(const std::shared_ptr<State>& state, const QString& module, const Runner& runner)
{
    std::unique_lock lock(state->mutex);
    // This reference is used again after unlocking, so entries must not be erased or moved while
    // threads live.
    Entry& entry = state->entries[module];
    for (;;) {
        const auto since = std::chrono::steady_clock::now();
        // Woken by a stop or by a new delay, which counts from the same start.
        while (!state->stopping && std::chrono::steady_clock::now() < since + state->delay)
            state->stop_requested.wait_until(lock, since + state->delay);
        // A stop during the delay drops the pending sync without running it.
        if (state->stopping) {
            entry.pending = false;
            return;
        }
        entry.pending = false;
        entry.running = true;
        lock.unlock();
        // An exception leaving a thread function would end the whole program.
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
        if (!entry.rerun || state->stopping) {
            entry.rerun = false;
            return;
        }
        entry.rerun = false;
        // The next round waits the full delay again before it runs.
        entry.pending = true;
        qCInfo(lcDataManager).noquote() << QStringLiteral("🔄 Changes to %1 arrived during its sync, syncing again").arg(module);
    }
}

void SyncScheduler::shutdown()
{
    std::vector<std::thread> threads;
    int running = 0;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (auto& [module, entry] : state_->entries) {
            running += entry.running ? 1 : 0;
            // Moved out under the lock, so a second shutdown, such as the destructor's, finds no
            // thread to join twice. Joining happens after the lock is released, because the
            // threads need it to finish.
            if (entry.thread.joinable())
                threads.push_back(std::move(entry.thread));
        }
    }
    if (running > 0)
        qCInfo(lcDataManager).noquote() << QStringLiteral("⏳ Waiting for %1 running background sync(s) to finish").arg(running);
    state_->stop_requested.notify_all();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // shut down from inside a sync: it ends on the shared state, not on this scheduler
        else
            thread.join();
    }
}

} // namespace kestrova

namespace kestrova {

void SyncScheduler::set_delay(std::chrono::milliseconds delay)
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->delay = delay;
    }
    // Wakes the waiting threads to work out their deadline anew: cut from 10 s to 2 s after 3 s of
    // waiting, the sync starts at once.
    state_->stop_requested.notify_all();
}

std::chrono::milliseconds SyncScheduler::delay() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->delay;
}

} // namespace kestrova

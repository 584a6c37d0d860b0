/*
 * Splits one job's numbered tasks between long-lived worker threads and the calling thread. run
 * publishes the job under mutex_ and raises generation_; woken workers count themselves into
 * active_, and every participant draws indices from the shared atomic next_. run then closes the
 * job and waits for active_ to reach zero, so the borrowed task pointer stays valid while in use.
 */
#include "core/table/worker_pool.h"

#include "core/base/usable_cpus.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrova {

namespace {

thread_local bool inside_task = false;

} // namespace

WorkerPool& WorkerPool::instance()
{
    static WorkerPool pool;
    return pool;
}

void limit_allocator_arenas()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

WorkerPool::WorkerPool()
{
    limit_allocator_arenas();
    // Beyond eight threads the memory bandwidth, not the CPUs, bounds the work.
    const auto threads = std::size_t(std::clamp(usable_cpus::count(), 1, 8));
    // Starts at 1 because the caller of run works too: 4 usable CPUs give 3 workers, 1 gives none.
    for (std::size_t t = 1; t < threads; ++t)
        workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    // A nested job must stay on its own thread: waiting for job_mutex_ here would deadlock with
    // the outer run, which holds it until its tasks end.
    if (inside_task || workers_.empty() || count < 2) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    const std::lock_guard one_job(job_mutex_);
    {
        const std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        failure_ = nullptr;
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    take_tasks(task, count);
    std::unique_lock lock(mutex_);
    // A worker that wakes after this point finds the job closed and never reads task_, which is
    // cleared below.
    open_ = false;
    done_.wait(lock, [this] { return active_ == 0; });
    task_ = nullptr;
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::take_tasks(const std::function<void(std::size_t)>& task, std::size_t count)
{
    inside_task = true;
    try {
        for (std::size_t i = next_++; i < count; i = next_++)
            task(i);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
    inside_task = false;
}

void WorkerPool::work()
{
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_)
            return;
        seen = generation_;
        if (!open_)
            continue; // that job is already over
        // Counted before unlocking, so run cannot return while this worker still uses the task.
        ++active_;
        const auto* task = task_;
        const std::size_t count = count_;
        lock.unlock();
        take_tasks(*task, count);
        lock.lock();
        if (--active_ == 0)
            done_.notify_all();
    }
}

} // namespace kestrova

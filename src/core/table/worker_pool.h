#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

// Threads that allocate at the same moment each get a heap (arena) of their
// own, and an arena keeps what was freed in it: after a large read the
// workers' arenas held about as much again as the table they built. Two
// arenas serve every thread of the process, and the reads run as fast.
// Called at the program's start (before other threads exist) and by the pool.
void limit_allocator_arenas();

// A few long-lived workers shared by the table's bulk work (reading and
// writing CSV, taking rows): starting threads on every call would cost about
// as much as parsing a small file. Sized from the CPUs the process may use;
// idle workers sleep on a condition variable and use no CPU.
class WorkerPool {
public:
    static WorkerPool& instance();

    std::size_t size() const { return workers_.size() + 1; }

    // Runs task(i) for every i below count on the workers and the calling
    // thread; returns when all are done, rethrowing the first failure. Jobs
    // from several threads take turns; a task that itself runs a job runs it
    // on its own thread.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    WorkerPool();
    ~WorkerPool();
    void take_tasks(const std::function<void(std::size_t)>& task, std::size_t count);
    void work();

    std::mutex job_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t active_ = 0;
    std::uint64_t generation_ = 0;
    bool open_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace kestrova

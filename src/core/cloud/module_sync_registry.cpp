/*
 * Keeps the set of busy modules for the whole process behind one mutex. A lease takes its module
 * on construction and gives it back on destruction; callers have to check held() before they work.
 */
#include "core/cloud/module_sync_registry.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace kestrova {

ModuleSyncRegistry& ModuleSyncRegistry::instance()
{
    static ModuleSyncRegistry registry;
    return registry;
}

bool ModuleSyncRegistry::try_acquire(const QString& module, std::chrono::milliseconds wait)
{
    QMutexLocker locker(&mutex_);
    const QDeadlineTimer deadline(wait);
    QThread* thread = QThread::currentThread();
    // Waiting frees the mutex, so the set is checked again after each wake-up. A zero wait makes
    // this a single try.
    while (busy_.contains(module)) {
        // In short slices: a thread asked to stop (the program is closing) gives up at once.
        if (thread->isInterruptionRequested() || deadline.hasExpired())
            return false;
        released_.wait(&mutex_, QDeadlineTimer(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
    }
    busy_.insert(module);
    return true;
}

void ModuleSyncRegistry::release(const QString& module)
{
    QMutexLocker locker(&mutex_);
    busy_.remove(module);
    // Waiters may want different modules, so waking just one could miss the right one.
    released_.wakeAll();
}

bool ModuleSyncRegistry::is_busy(const QString& module) const
{
    QMutexLocker locker(&mutex_);
    return busy_.contains(module);
}

ModuleSyncLease::ModuleSyncLease(const QString& module, std::chrono::milliseconds wait)
    : module_(module)
    , held_(ModuleSyncRegistry::instance().try_acquire(module, wait))
{
}

ModuleSyncLease::~ModuleSyncLease()
{
    // A lease that failed must not release the module for its real holder.
    if (held_)
        ModuleSyncRegistry::instance().release(module_);
}

} // namespace kestrova

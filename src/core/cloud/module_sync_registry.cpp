#include "core/cloud/module_sync_registry.h"

#include <QDeadlineTimer>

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
    while (busy_.contains(module)) {
        if (!released_.wait(&mutex_, deadline) && busy_.contains(module))
            return false;
    }
    busy_.insert(module);
    return true;
}

void ModuleSyncRegistry::release(const QString& module)
{
    QMutexLocker locker(&mutex_);
    busy_.remove(module);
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
    if (held_)
        ModuleSyncRegistry::instance().release(module_);
}

} // namespace kestrova

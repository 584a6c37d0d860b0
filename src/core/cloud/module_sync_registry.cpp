#include "core/cloud/module_sync_registry.h"

namespace kestrova {

ModuleSyncRegistry& ModuleSyncRegistry::instance()
{
    static ModuleSyncRegistry registry;
    return registry;
}

void ModuleSyncRegistry::acquire(const QString& module)
{
    QMutexLocker locker(&mutex_);
    while (busy_.contains(module))
        released_.wait(&mutex_);
    busy_.insert(module);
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

ModuleSyncLease::ModuleSyncLease(const QString& module) : module_(module)
{
    ModuleSyncRegistry::instance().acquire(module_);
}

ModuleSyncLease::~ModuleSyncLease()
{
    ModuleSyncRegistry::instance().release(module_);
}

} // namespace kestrova

#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

namespace kestrova {

// The modules whose files some sync of this process is working on. The
// store's engine and the Sync tab's engine both go through it, so a module
// is never synced twice at once.
class ModuleSyncRegistry {
public:
    static ModuleSyncRegistry& instance();

    // Blocks while another sync holds the module, then takes it.
    void acquire(const QString& module);
    void release(const QString& module);
    bool is_busy(const QString& module) const;

private:
    mutable QMutex mutex_;
    QWaitCondition released_;
    QSet<QString> busy_;
};

// Holds one module in the registry for its lifetime.
class ModuleSyncLease {
public:
    explicit ModuleSyncLease(const QString& module);
    ~ModuleSyncLease();
    ModuleSyncLease(const ModuleSyncLease&) = delete;
    ModuleSyncLease& operator=(const ModuleSyncLease&) = delete;

private:
    QString module_;
};

} // namespace kestrova

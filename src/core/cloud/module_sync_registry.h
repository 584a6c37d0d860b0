#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <chrono>

namespace kestrova {

// The modules whose files some sync of this process is working on. The
// store's engine and the Sync tab's engine both go through it, so a module
// is never synced twice at once.
class ModuleSyncRegistry {
public:
    static ModuleSyncRegistry& instance();

    // Takes the module, waiting at most `wait` while another sync holds it;
    // false when it is still busy then.
    bool try_acquire(const QString& module, std::chrono::milliseconds wait);
    void release(const QString& module);
    bool is_busy(const QString& module) const;

private:
    mutable QMutex mutex_;
    QWaitCondition released_;
    QSet<QString> busy_;
};

// Holds one module in the registry for its lifetime, when it could be taken.
class ModuleSyncLease {
public:
    ModuleSyncLease(const QString& module, std::chrono::milliseconds wait);
    ~ModuleSyncLease();
    ModuleSyncLease(const ModuleSyncLease&) = delete;
    ModuleSyncLease& operator=(const ModuleSyncLease&) = delete;

    bool held() const { return held_; }

private:
    QString module_;
    bool held_ = false;
};

} // namespace kestrova

#pragma once

#include <QString>

namespace kestrova {

// What the store needs of a cloud sync engine: a module sync that may be
// called on a background thread and may itself read and write the module's
// files through the store.
class SyncTarget {
public:
    virtual ~SyncTarget() = default;
    virtual void sync_module(const QString& module, bool force = false) = 0;
    // Ends the syncs under way at once (the store is closing).
    virtual void cancel_running_syncs() {}
};

} // namespace kestrova

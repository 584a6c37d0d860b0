#include "ui/shell_factories.h"

#include "core/cloud/firebase_sync_engine.h"

namespace kestrova {

SyncEngineFactory ShellFactories::default_sync_engine_factory()
{
    return [](DataManager* data_manager) { return std::make_shared<FirebaseSyncEngine>(data_manager); };
}

} // namespace kestrova

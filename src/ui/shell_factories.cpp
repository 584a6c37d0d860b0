/*
 * Supplies the default factories for the sync engine, the settings dialog and the search dialog.
 * They capture nothing, so whatever an object needs is passed in at the call.
 */
#include "ui/shell_factories.h"

#include "core/cloud/firebase_sync_engine.h"
#include "ui/search/global_search_dialog.h"
#include "ui/settings/settings_dialog.h"

namespace kestrova {

SyncEngineFactory ShellFactories::default_sync_engine_factory()
{
    return [](DataManager* data_manager) { return std::make_shared<FirebaseSyncEngine>(data_manager); };
}

SettingsDialogFactory ShellFactories::default_settings_dialog_factory()
{
    return [](AppConfig& config, DataManager* data_manager, std::shared_ptr<FirebaseSyncEngine> sync_engine,
              QWidget* parent) -> QDialog* {
        // The constructor takes the parent before the engine, unlike the factory; the move hands
        // over this call's share of the engine.
        return new SettingsDialog(config, data_manager, parent, std::move(sync_engine));
    };
}

SearchDialogFactory ShellFactories::default_search_dialog_factory()
{
    return [](DataManager* data_manager, QWidget* parent) -> QDialog* {
        return new GlobalSearchDialog(data_manager, parent);
    };
}

} // namespace kestrova

/*
 * Supplies the default makers of the sync engine and of the settings and search dialogs, as
 * lambdas that capture nothing and so can be kept and called at any later time.
 */
#include "shell/shell_factories.h"

#include "core/cloud/firebase_sync_engine.h"
#include "shell/search/global_search_dialog.h"
#include "shell/settings/settings_dialog.h"
#include "shell/update/update_manager.h"
#include "shell/update/update_settings_widget.h"

using namespace Qt::StringLiterals;

namespace kestrova {

SyncEngineFactory ShellFactories::default_sync_engine_factory()
{
    // Each call makes a new engine, so a caller that wants one shared has to keep the pointer and
    // pass it on.
    return [](DataManager* data_manager) { return std::make_shared<FirebaseSyncEngine>(data_manager); };
}

SettingsDialogFactory ShellFactories::default_settings_dialog_factory()
{
    return [](AppConfig& config, DataManager* data_manager, std::shared_ptr<FirebaseSyncEngine> sync_engine,
              QWidget* parent) -> QDialog* {
        // The parent deletes the dialog; with a null parent that falls to the caller.
        auto* dialog = new SettingsDialog(config, data_manager, parent, std::move(sync_engine));
        // The Updates tab comes from the update coordinator, when the program has one.
        if (update::UpdateManager* updates = update::installed_update_manager())
            dialog->add_tab(updates->get_update_settings_widget(dialog), u"Updates"_s);
        return dialog;
    };
}

SearchDialogFactory ShellFactories::default_search_dialog_factory()
{
    return [](DataManager* data_manager, QWidget* parent) -> QDialog* {
        return new GlobalSearchDialog(data_manager, parent);
    };
}

} // namespace kestrova

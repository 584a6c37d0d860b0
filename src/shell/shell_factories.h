#pragma once

#include "shell/page_registry.h"

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace kestrova {

class DataManager;
class FirebaseSyncEngine;
struct AppConfig;

using SyncEngineFactory = std::function<std::shared_ptr<FirebaseSyncEngine>(DataManager*)>;
// The dialog edits the given record; it may offer a settings_changed() signal.
using SettingsDialogFactory = std::function<QDialog*(AppConfig&, DataManager*,
                                                     std::shared_ptr<FirebaseSyncEngine>, QWidget*)>;
using SearchDialogFactory = std::function<QDialog*(DataManager*, QWidget*)>;

// Everything the window builds but does not define. An empty dialog hook
// means that dialog is not available.
struct ShellFactories {
    QList<PageEntry> pages = default_page_table();
    SyncEngineFactory sync_engine = default_sync_engine_factory();
    SettingsDialogFactory settings_dialog = default_settings_dialog_factory();
    SearchDialogFactory global_search_dialog = default_search_dialog_factory();

    static SyncEngineFactory default_sync_engine_factory();
    static SettingsDialogFactory default_settings_dialog_factory();
    static SearchDialogFactory default_search_dialog_factory();
};

} // namespace kestrova

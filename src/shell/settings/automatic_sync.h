#pragma once

#include <QString>

namespace kestrova {

class FirebaseSyncEngine;

// The periodic full sync of an engine (its auto_sync slot), run by a timer
// that lives with the engine: it outlasts the settings dialog that turned it
// on, and one engine has one, whoever asks.
bool automatic_sync_running(const FirebaseSyncEngine& engine);
void start_automatic_sync(FirebaseSyncEngine& engine, int interval_seconds);
void stop_automatic_sync(FirebaseSyncEngine& engine);

// Stores `auto_sync` in the backend settings file, keeping every other value.
// A file that cannot be read is not written over. Empty on success, else why.
QString save_auto_sync_setting(const QString& settings_file, bool on);

} // namespace kestrova

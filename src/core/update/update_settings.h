#pragma once

#include <QString>

#include <optional>

namespace kestrova::update {

// The user's update settings, kept in updates/update_settings.json.
struct UpdateSettings {
    bool auto_check = true;
    int check_interval_hours = 24;
    bool download_updates_automatically = false;
    bool install_updates_automatically = false;
    bool backup_before_update = true;
    QString update_channel = QStringLiteral("stable");
    std::optional<QString> last_check;
    std::optional<QString> skip_version;
};

struct LoadedUpdateSettings {
    UpdateSettings settings;
    QString error;   // set when the file could not be used (the defaults were taken)
};

// A missing file gives the defaults; a key outside the eight, or a file that
// does not read, gives the defaults with an error. Missing keys take defaults.
LoadedUpdateSettings load_update_settings(const QString& path);
// Returns an error text, empty on success.
QString save_update_settings(const QString& path, const UpdateSettings& settings);

// The running version: `app_version` of config.json in `root`, "1.0.0" when
// the file is missing or lacks it; an unreadable file also gives "1.0.0" and
// sets `error`.
QString read_running_version(const QString& root, QString* error = nullptr);

} // namespace kestrova::update

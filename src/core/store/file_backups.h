#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The rolling per-file backups of the store: {folder}/.backups/{stem}_{stamp}{suffix}.
namespace kestrova::file_backups {

// Copies kept per file when the configuration names no other number (its max_backup_files).
inline constexpr int kDefaultKeptBackups = 10;

struct FileName {
    QString stem;   // "expenses" for expenses.csv
    QString suffix; // ".csv" for expenses.csv, empty when there is none
};
// The last dot splits the name; a leading dot alone does not (".env" has no suffix).
FileName split_file_name(const QString& file_name);

QString backup_folder(const QString& data_file);

// The backups of `data_file`: exactly {stem}_ + 8 digits + _ + 6 digits +
// {suffix}, so income_records_....csv is never one of income.csv's.
// Full paths, newest first by modification time.
QStringList list_backups(const QString& data_file);

// Copies the data file into the backup folder under the stamp of `now`,
// keeping its modification time, then prunes to the newest `kept` (at least
// one). Returns the backup's path, or nothing when no backup could be made (logged).
std::optional<QString> create_backup(const QString& data_file, const QDateTime& now, int kept = kDefaultKeptBackups);

// Puts a copy of the newest backup in place of the data file (through
// `temp_path`, all or nothing), keeping its modification time. Nothing
// happens without a backup; failures are logged.
void restore_newest(const QString& data_file, const QString& temp_path);

} // namespace kestrova::file_backups

#pragma once

#include "core/store/file_backups.h"
#include "core/table/table.h"

#include <QByteArrayView>

#include <QDateTime>
#include <QString>
#include <QStringList>

// Reading and writing one data file of the store, without its signals:
// the store takes its lock around these and announces the outcome after.
namespace kestrova::store_files {

enum class ReadOutcome {
    Ok,         // parsed (the table may still have no rows)
    Absent,     // no file, or 0 bytes
    Empty,      // content without rows or columns: safe to write over
    Corrupt,    // a row the parser cannot split
    Unreadable, // cannot be opened, or not UTF-8
};

struct ReadResult {
    Table table;
    ReadOutcome outcome = ReadOutcome::Ok;
    QString reason; // for Corrupt and Unreadable
    qsizetype line = 0; // for Corrupt and a file that is not UTF-8: the line reading stopped at
    // A row operation must not write over a file it could not read.
    bool may_overwrite() const { return outcome != ReadOutcome::Corrupt && outcome != ReadOutcome::Unreadable; }
};

// `label` is "{module}/{filename}" for the log lines. Date columns are read
// as date-times when `convert_dates` is set; missing default columns are added.
ReadResult read_table(const QString& path, const QString& label, const QStringList& default_columns,
                      bool convert_dates = true);

// The same from bytes already read (an empty array is an absent file).
ReadResult parse_table(const QByteArray& bytes, const QString& label, const QStringList& default_columns,
                       bool convert_dates = true);

// The table with exactly the (non-empty, distinct) default columns and no rows.
Table empty_table(const QStringList& default_columns);

// Backup (keeping the newest `kept`), temporary file, atomic replace. Returns the failure reason, empty on success.
QString write_table(const QString& path, const QString& label, const Table& table, const QDateTime& now,
                    int kept = file_backups::kDefaultKeptBackups);
// The same for a file the store keeps as bytes (a JSON plan, a CSV kept field by field).
QString write_bytes(const QString& path, const QString& label, QByteArrayView bytes, const QDateTime& now,
                    int kept = file_backups::kDefaultKeptBackups);

// The bytes write_table writes for `table`; with `line_end`, its lines end so
// (a file a module keeps with CR LF keeps them through a merge).
QByteArray encode_table(const Table& table, QByteArrayView line_end = {});
// The line end of the file's first line ("\r\n" or "\n"), empty without one.
QByteArrayView line_end_in(QByteArrayView bytes);

// A write prepared without the store lock: the backup of the file as it is
// and the new bytes in a synced temporary file of its own ({stem}.sync.tmp);
// commit_write then only renames it over the file.
struct PreparedWrite {
    QString temp;
    QString error;      // the preparation failed; nothing to commit
    bool backed_up = false;
};
PreparedWrite prepare_write(const QString& path, const QString& label, const QByteArray& bytes, const QDateTime& now,
                            int kept = file_backups::kDefaultKeptBackups);
QString commit_write(const QString& path, const QString& label, const PreparedWrite& prepared, qsizetype rows);
void abandon_write(const PreparedWrite& prepared);

// {stem}.sync.tmp beside the data file: a write prepared off the store lock.
QString sync_temp_path_for(const QString& path);
// {stem}.tmp beside the data file (never the data file itself).
QString temp_path_for(const QString& path);

bool is_date_column(const QString& column);

// Removes the temporary files a write killed half way left in the module
// folders of `data_dir` (the {stem}.tmp of a data file beside it, and
// .backups/.*.part); returns their paths. No other file is touched.
QStringList remove_leftover_temporaries(const QString& data_dir);

} // namespace kestrova::store_files

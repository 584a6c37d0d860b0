#pragma once

#include "core/table/table.h"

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

// The table with exactly the (non-empty, distinct) default columns and no rows.
Table empty_table(const QStringList& default_columns);

// Backup, temporary file, atomic replace. Returns the failure reason, empty on success.
QString write_table(const QString& path, const QString& label, const Table& table, const QDateTime& now);
// The same for a file a module encodes itself; `rows` is for the log line.
QString write_bytes(const QString& path, const QString& label, const QByteArray& bytes, qsizetype rows,
                    const QDateTime& now);

// {stem}.tmp beside the data file (never the data file itself).
QString temp_path_for(const QString& path);

bool is_date_column(const QString& column);

// Removes the temporary files a write killed half way left in the module
// folders of `data_dir` ({stem}.tmp, and .backups/.*.part); returns their paths.
QStringList remove_leftover_temporaries(const QString& data_dir);

} // namespace kestrova::store_files

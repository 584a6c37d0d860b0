/*
 * Turns the bytes of a data file into a table with a verdict on how the reading went, and puts new
 * content in a file's place by way of a backup and a temporary file. A write goes one of two ways:
 * write_table and write_bytes do it all in one call, while prepare_write does the slow part and
 * leaves the rename to commit_write or the clean-up to abandon_write. Failures are logged here and
 * handed back as a text, where an empty text means success. No lock is taken here, so callers must
 * keep writes to one file apart.
 */
#include "core/store/store_files.h"

#include "core/base/atomic_file.h"
#include "core/table/csv_codec.h"
#include "core/store/data_manager_log.h"
#include "core/store/file_backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace kestrova::store_files {

namespace {

// The view points at a string literal, so it stays valid after the return.
QByteArrayView line_end()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

ReadResult empty_result(const QStringList& defaults, ReadOutcome outcome, const QString& reason = {},
                        qsizetype line = 0)
{
    return {empty_table(defaults), outcome, reason, line};
}

void convert_date_columns(Table& table)
{
    for (int column = 0; column < table.column_count(); ++column) {
        if (is_date_column(table.column_name(column)))
            table.convert_column(column, ColumnKind::DateTime);
    }
}

// The table is asked again for each name, so a name listed twice in the defaults is added and
// reported once.
void add_missing_defaults(Table& table, const QString& label, const QStringList& defaults)
{
    QStringList missing;
    for (const QString& name : defaults) {
        if (!name.isEmpty() && !table.has_column(name)) {
            table.add_column(name);
            missing.append(name);
        }
    }
    if (!missing.isEmpty())
        qCWarning(lcDataManager).noquote()
            << QStringLiteral("Warning: Missing columns in %1: %2").arg(label, missing.join(QStringLiteral(", ")));
}

// Hands the reason back so that a caller can log and return it in one statement.
QString failed(const QString& label, const QString& reason)
{
    qCCritical(lcDataManager).noquote() << QStringLiteral("Error writing %1: %2").arg(label, reason);
    return reason;
}

ReadResult unreadable(const QString& label, const QStringList& defaults, const QString& reason, qsizetype line = 0)
{
    qCCritical(lcDataManager).noquote() << QStringLiteral("Unexpected error reading %1: %2").arg(label, reason);
    return empty_result(defaults, ReadOutcome::Unreadable, reason, line);
}

} // namespace

bool is_date_column(const QString& column)
{
    // Names must match exactly, case included: "Date" or "date_paid" is not converted.
    static const QSet<QString> names = {QStringLiteral("date"), QStringLiteral("created_at"),
                                        QStringLiteral("updated_at"), QStringLiteral("deadline"),
                                        QStringLiteral("due_date")};
    return names.contains(column);
}

Table empty_table(const QStringList& default_columns)
{
    QStringList columns;
    for (const QString& name : default_columns) {
        if (!name.isEmpty() && !columns.contains(name))
            columns.append(name);
    }
    return Table(columns);
}

ReadResult read_table(const QString& path, const QString& label, const QStringList& default_columns,
                      bool convert_dates)
{
    QFile file(path);
    // A file of 0 bytes counts as absent, not as damaged, so it may be written over.
    if (!file.exists() || file.size() == 0)
        return empty_result(default_columns, ReadOutcome::Absent);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(label, default_columns, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    return parse_table(bytes, label, default_columns, convert_dates);
}

ReadResult parse_table(const QByteArray& bytes, const QString& label, const QStringList& default_columns,
                       bool convert_dates)
{
    if (bytes.isEmpty())
        return empty_result(default_columns, ReadOutcome::Absent);
    CsvReadResult parsed = read_csv_bytes(bytes);
    // InvalidUtf8 and ParseError end in outcomes that may_overwrite refuses, because the file may
    // still hold rows worth saving. NoColumns ends in Empty, which allows a write.
    switch (parsed.status) {
    case CsvStatus::InvalidUtf8: return unreadable(label, default_columns, parsed.error, parsed.line);
    case CsvStatus::ParseError:
        qCWarning(lcDataManager).noquote() << QStringLiteral("Error parsing %1: %2").arg(label, parsed.error);
        return empty_result(default_columns, ReadOutcome::Corrupt, parsed.error, parsed.line);
    case CsvStatus::NoColumns:
        qCWarning(lcDataManager).noquote() << QStringLiteral("Warning: %1 is empty or corrupted").arg(label);
        return empty_result(default_columns, ReadOutcome::Empty);
    case CsvStatus::Ok: break;
    }
    if (!parsed.table.has_rows()) {
        qCWarning(lcDataManager).noquote() << QStringLiteral("Warning: %1 is empty").arg(label);
        // Without default columns the file's own header is all there is to
        // keep: written back, the file keeps it.
        if (default_columns.isEmpty())
            return {std::move(parsed.table), ReadOutcome::Empty, {}};
        return empty_result(default_columns, ReadOutcome::Empty);
    }
    // Runs before the missing defaults are added, so a date column added below is not converted.
    if (convert_dates)
        convert_date_columns(parsed.table);
    if (!default_columns.isEmpty())
        add_missing_defaults(parsed.table, label, default_columns);
    return {std::move(parsed.table), ReadOutcome::Ok, {}};
}

// Looks only at the folders directly inside `data_dir`. Must not run while a write is under way: a
// temporary file in use looks just like a leftover and would be deleted.
QStringList remove_leftover_temporaries(const QString& data_dir)
{
    QStringList removed;
    const auto remove = [&removed](const QString& path) {
        // A file that cannot be removed is left out of the returned list without a log line.
        if (QFile::remove(path))
            removed.append(path);
    };
    const QDir root(data_dir);
    for (const QFileInfo& module : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only the temporary file of a data file beside it is the store's; any
        // other *.tmp belongs to someone else and stays.
        const QDir folder(module.filePath());
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        // The names are collected from the whole folder before anything is removed. With
        // expenses.csv present, expenses.tmp and expenses.sync.tmp are the store's; a lone
        // notes.tmp stays, because its own temporary name would be notes.tmp.tmp.
        QSet<QString> own_temporaries;
        for (const QFileInfo& file : files) {
            own_temporaries.insert(temp_path_for(file.filePath()));
            own_temporaries.insert(sync_temp_path_for(file.filePath()));
        }
        for (const QFileInfo& file : files) {
            if (file.fileName().endsWith(QStringLiteral(".tmp")) && own_temporaries.contains(file.filePath()))
                remove(file.filePath());
        }
        const QDir backups(folder.filePath(QStringLiteral(".backups")));
        for (const QFileInfo& part : backups.entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
            remove(part.filePath());
    }
    return removed;
}

// The temporary file lies in the data file's own folder, so that a rename between them stays on
// one file system. expenses.csv and expenses.json both give expenses.tmp, so writes to two such
// files must not overlap.
QString temp_path_for(const QString& path)
{
    const QFileInfo info(path);
    const QString stem = file_backups::split_file_name(info.fileName()).stem;
    QString temp = info.dir().filePath(stem + QStringLiteral(".tmp"));
    // A data file that itself ends in .tmp must not be its own temporary file.
    if (temp == info.filePath() || info.fileName() == stem + QStringLiteral(".tmp"))
        temp = info.dir().filePath(info.fileName() + QStringLiteral(".tmp"));
    return temp;
}

// Differs from temp_path_for so that an ordinary write to the same file between prepare_write and
// commit_write does not overwrite the prepared bytes.
QString sync_temp_path_for(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(file_backups::split_file_name(info.fileName()).stem + QStringLiteral(".sync.tmp"));
}

QString write_table(const QString& path, const QString& label, const Table& table, const QDateTime& now, int kept)
{
    const QByteArray bytes = encode_table(table);
    // Without this check an encoding that came out empty would replace the data file with nothing.
    if (bytes.isEmpty())
        return failed(label, QStringLiteral("Temporary file was not created properly"));
    const QString error = write_bytes(path, label, bytes, now, kept);
    if (error.isEmpty())
        qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Wrote %1 rows to %2").arg(table.row_count()).arg(label);
    return error;
}

QByteArray encode_table(const Table& table, QByteArrayView line_end_of_file)
{
    return write_csv_bytes(table, line_end_of_file.isEmpty() ? line_end() : line_end_of_file);
}

QByteArrayView line_end_in(QByteArrayView bytes)
{
    // Only the first line feed decides: "a\r\nb\n" gives "\r\n". A line feed at position 0 has no
    // byte before it to look at and gives "\n".
    const qsizetype at = bytes.indexOf('\n');
    if (at < 0)
        return {};
    return at > 0 && bytes.at(at - 1) == '\r' ? QByteArrayView("\r\n") : QByteArrayView("\n");
}

QString write_bytes(const QString& path, const QString& label, QByteArrayView bytes, const QDateTime& now, int kept)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return failed(label, QStringLiteral("cannot create folder ") + info.absolutePath());
    // A failed backup does not stop the write; it only means there is nothing to restore from
    // later. A file written for the first time has no backup either.
    const bool backed_up = info.exists() && file_backups::create_backup(path, now, kept).has_value();
    const QString temp = temp_path_for(path);
    const atomic_file::ReplaceResult result = atomic_file::replace_file(path, temp, bytes);
    if (result.error.isEmpty())
        return {};
    failed(label, result.error);
    // Before the rename the data file is untouched; only a replace whose
    // folder could not be synced needs the old content put back.
    if (result.replaced && backed_up)
        file_backups::restore_newest(path, temp);
    // The write is reported as failed even when the old content was put back.
    return result.error;
}

// After the early returns `temp` is still empty, so abandon_write has nothing to remove. When
// writing the temporary file fails, `temp` is set along with `error`, and abandon_write can clear
// what was left. The caller must look at `error` before calling commit_write.
PreparedWrite prepare_write(const QString& path, const QString& label, const QByteArray& bytes, const QDateTime& now,
                            int kept)
{
    PreparedWrite prepared;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        prepared.error = failed(label, QStringLiteral("cannot create folder ") + info.absolutePath());
        return prepared;
    }
    if (bytes.isEmpty()) {
        prepared.error = failed(label, QStringLiteral("Temporary file was not created properly"));
        return prepared;
    }
    // The backup is taken now, not at the commit, so that the copying is done before the caller
    // takes its lock.
    prepared.backed_up = info.exists() && file_backups::create_backup(path, now, kept).has_value();
    prepared.temp = sync_temp_path_for(path);
    prepared.error = atomic_file::write_temp(path, prepared.temp, bytes);
    if (!prepared.error.isEmpty())
        failed(label, prepared.error);
    return prepared;
}

// The rename replaces whatever the file holds by then, so the caller must make sure it has not
// changed since prepare_write. `rows` serves only the log line.
QString commit_write(const QString& path, const QString& label, const PreparedWrite& prepared, qsizetype rows)
{
    const atomic_file::ReplaceResult result = atomic_file::rename_temp_over(path, prepared.temp);
    if (result.error.isEmpty()) {
        qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Wrote %1 rows to %2").arg(rows).arg(label);
        return {};
    }
    failed(label, result.error);
    // As in write_bytes, the old content is needed only when the file was already replaced. The
    // copy goes through the ordinary temporary name, not the prepared one.
    if (result.replaced && prepared.backed_up)
        file_backups::restore_newest(path, temp_path_for(path));
    return result.error;
}

// For a prepared write that will not be committed. The backup made for it stays.
void abandon_write(const PreparedWrite& prepared)
{
    if (!prepared.temp.isEmpty())
        QFile::remove(prepared.temp);
}

} // namespace kestrova::store_files

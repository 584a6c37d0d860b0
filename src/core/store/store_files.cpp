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
    if (!file.exists() || file.size() == 0)
        return empty_result(default_columns, ReadOutcome::Absent);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(label, default_columns, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    CsvReadResult parsed = read_csv_bytes(bytes);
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
    if (convert_dates)
        convert_date_columns(parsed.table);
    if (!default_columns.isEmpty())
        add_missing_defaults(parsed.table, label, default_columns);
    return {std::move(parsed.table), ReadOutcome::Ok, {}};
}

QStringList remove_leftover_temporaries(const QString& data_dir)
{
    QStringList removed;
    const auto remove_matching = [&removed](const QString& folder, const QStringList& patterns) {
        QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
            if (QFile::remove(info.filePath()))
                removed.append(info.filePath());
        }
    };
    const QDir root(data_dir);
    for (const QFileInfo& module : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        remove_matching(module.filePath(), {QStringLiteral("*.tmp")});
        remove_matching(QDir(module.filePath()).filePath(QStringLiteral(".backups")), {QStringLiteral(".*.part")});
    }
    return removed;
}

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

QString write_table(const QString& path, const QString& label, const Table& table, const QDateTime& now)
{
    return write_bytes(path, label, write_csv_bytes(table, line_end()), table.row_count(), now);
}

QString write_bytes(const QString& path, const QString& label, const QByteArray& bytes, qsizetype rows,
                    const QDateTime& now)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return failed(label, QStringLiteral("cannot create folder ") + info.absolutePath());
    if (bytes.isEmpty())
        return failed(label, QStringLiteral("Temporary file was not created properly"));
    const bool backed_up = info.exists() && file_backups::create_backup(path, now).has_value();
    const QString temp = temp_path_for(path);
    const atomic_file::ReplaceResult result = atomic_file::replace_file(path, temp, bytes);
    if (result.error.isEmpty()) {
        qCInfo(lcDataManager).noquote() << QStringLiteral("✅ Wrote %1 rows to %2").arg(rows).arg(label);
        return {};
    }
    failed(label, result.error);
    // Before the rename the data file is untouched; only a replace whose
    // folder could not be synced needs the old content put back.
    if (result.replaced && backed_up)
        file_backups::restore_newest(path, temp);
    return result.error;
}

} // namespace kestrova::store_files

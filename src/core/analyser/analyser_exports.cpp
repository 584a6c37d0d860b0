/*
 * Brings the analyser's CSV exports into the application's expense table and keeps a JSON ledger
 * of what was taken. A listing offers recent exports that the ledger does not know; an import
 * checks the ledger again, validates the file and its rows, appends the good rows under the store
 * lock and writes the table once. The ledger entry comes last, after a successful write, so a
 * failed import can be tried again. The listing's cutoff, the row stamps and the ledger times come
 * from one clock, which a caller can replace.
 */
#include "core/analyser/analyser_exports.h"

#include "core/base/atomic_file.h"
#include "core/store/data_manager.h"
#include "core/table/csv_codec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcWorkflow, "src.utils.workflow_helper.WorkflowHelper")

namespace kestrova::analyser {

namespace {

// An export must have every one of these columns or it is refused whole. Cells are looked up by
// name, so column order does not matter and extra columns are ignored.
const QStringList kExportColumns = {u"date"_s, u"type"_s, u"category"_s, u"sub_category"_s,
                                    u"transaction_mode"_s, u"amount"_s, u"notes"_s};
const QStringList kExpenseColumns = {u"id"_s, u"date"_s, u"type"_s, u"category"_s, u"sub_category"_s,
                                     u"transaction_mode"_s, u"amount"_s, u"notes"_s, u"created_at"_s,
                                     u"updated_at"_s};

// Trimming here means a cell holding only blanks counts as empty in the required-field check, and
// " Food " is stored as "Food".
QString text(const Table& table, qsizetype row, const QString& column)
{
    return table.cell(row, column).to_display_text().trimmed();
}

// A missing or unreadable ledger, or one that does not parse to a JSON array, gives an empty
// array, which the callers treat as nothing imported so far.
QJsonArray read_ledger(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace

AnalyserExports::AnalyserExports(DataManager* data_manager, const QString& analyser_folder, Clock clock)
    : data_manager_(data_manager), analyser_folder_(analyser_folder), clock_(std::move(clock))
{
}

QString AnalyserExports::exports_folder() const
{
    return QDir(analyser_folder_).filePath(u"data/exports"_s);
}

QString AnalyserExports::ledger_file() const
{
    return QDir(data_manager_->data_dir()).filePath(u"config/analyser_imports.json"_s);
}

QDateTime AnalyserExports::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

// Streams the file through SHA-256 without loading it whole, and returns lower-case hex. A file
// that cannot be opened gives an empty string.
QString AnalyserExports::fingerprint(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Name, size and digest must all match one ledger entry. The same bytes under another file name
// therefore count as a new export, and so does an edited file under the old name.
bool AnalyserExports::already_imported(const QString& path) const
{
    const QFileInfo info(path);
    const QString digest = fingerprint(path);
    const QJsonArray ledger = read_ledger(ledger_file());
    return std::any_of(ledger.begin(), ledger.end(), [&](const QJsonValue& entry) {
        const QJsonObject o = entry.toObject();
        return o.value(u"name"_s).toString() == info.fileName() && o.value(u"size"_s).toInteger() == info.size()
            && o.value(u"sha256"_s).toString() == digest;
    });
}

// Reads the whole ledger, appends one entry and replaces the file. Returns an empty string on
// success, otherwise the error text, which the caller decides how to handle.
QString AnalyserExports::remember(const QString& path) const
{
    const QFileInfo info(path);
    QJsonArray ledger = read_ledger(ledger_file());
    ledger.append(QJsonObject{{u"name"_s, info.fileName()}, {u"size"_s, info.size()}, {u"sha256"_s, fingerprint(path)},
                              {u"imported_at"_s, now().toString(Qt::ISODate)}});
    QDir().mkpath(QFileInfo(ledger_file()).absolutePath());
    // The new content goes through a file beside the ledger; when the replacement does not happen,
    // that leftover is deleted.
    const QString temp = ledger_file() + u".tmp"_s;
    const auto result = atomic_file::replace_file(ledger_file(), temp, QJsonDocument(ledger).toJson());
    if (!result.replaced)
        QFile::remove(temp);
    return result.error;
}

QList<QFileInfo> AnalyserExports::check_for_new_exports() const
{
    QList<QFileInfo> recent;
    const QDir folder(exports_folder());
    if (!folder.exists())
        return recent;
    const QDateTime cutoff = now().addSecs(-24 * 3600);
    for (const QFileInfo& info : folder.entryInfoList({u"*_main_app_format.csv"_s}, QDir::Files)) {
        const QDateTime modified = info.lastModified();
        // The ledger check comes last because it hashes the file: exports that are too old are
        // dropped before any of their content is read. The comparison is strict, so a file
        // modified exactly 24 hours ago is left out.
        if (modified.isValid() && modified > cutoff && !already_imported(info.filePath()))
            recent.append(info);
    }
    std::sort(recent.begin(), recent.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    return recent;
}

// Problems with single rows go to the result's problem list and the remaining rows are still
// imported; problems with the export, the expense file or the write set the error and import
// nothing.
ExportImportResult AnalyserExports::import_file(const QString& path)
{
    ExportImportResult result;
    if (already_imported(path)) {
        result.error = u"This export was imported before"_s;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = u"Cannot read the export"_s;
        return result;
    }
    const CsvReadResult read = read_csv_bytes(file.readAll());
    // The columns are looked at only when the read succeeded, so a failed parse and a missing
    // column end in the same refusal.
    const bool has_all = read.status == CsvStatus::Ok
        && std::all_of(kExportColumns.cbegin(), kExportColumns.cend(),
                       [&](const QString& c) { return read.table.has_column(c); });
    if (!has_all) {
        qCWarning(lcWorkflow).noquote() << u"Invalid file format: "_s + path;
        result.error = u"Invalid file format"_s;
        return result;
    }
    const Table& rows = read.table;
    // One read and one write of the expense file, with no row operation between them.
    QMutexLocker lock(&data_manager_->store_lock());
    // Reads the current file once just for its status, so that a file that cannot be opened,
    // parsed or decoded stops the import before anything is written over it. A file that does not
    // exist passes, and the import then starts the table.
    if (QFile current(data_manager_->get_file_path(u"expenses"_s, u"expenses.csv"_s)); current.exists()) {
        const CsvStatus status = current.open(QIODevice::ReadOnly) ? read_csv_bytes(current.readAll()).status
                                                                   : CsvStatus::ParseError;
        if (status == CsvStatus::ParseError || status == CsvStatus::InvalidUtf8) {
            result.error = u"The expense file cannot be read; nothing was imported"_s;
            return result;
        }
    }
    Table expenses = data_manager_->read_csv(u"expenses"_s, u"expenses.csv"_s, kExpenseColumns);
    qint64 next_id = 1;
    // Ends at one more than the largest id: ids 3, 7 and an empty cell give 8. Cells without a
    // whole number count as 0, and an empty table starts at 1.
    for (qsizetype r = 0; r < expenses.row_count(); ++r)
        next_id = std::max<qint64>(next_id, expenses.cell(r, u"id"_s).to_int().value_or(0) + 1);
    const QString stamp = now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    for (qsizetype r = 0; r < rows.row_count(); ++r) {
        // Rows count from 0 and the header takes the first line, so the first data row is reported
        // as "Row 2".
        const QString line = u"Row %1: "_s.arg(r + 2);
        const QDate date = QDate::fromString(text(rows, r, u"date"_s), u"yyyy-MM-dd"_s);
        const std::optional<double> amount = rows.cell(r, u"amount"_s).to_double();
        QString problem;
        // The order matters: the amount is dereferenced only after the branch before it has ruled
        // out an empty optional. The first problem found is the one reported for the row.
        if (!date.isValid())
            problem = u"the date cannot be read: "_s + text(rows, r, u"date"_s);
        else if (!amount)
            problem = u"the amount is not a number"_s;
        else if (*amount <= 0)
            problem = u"Amount must be greater than 0"_s;
        else if (text(rows, r, u"category"_s).isEmpty() || text(rows, r, u"sub_category"_s).isEmpty()
                 || text(rows, r, u"transaction_mode"_s).isEmpty())
            problem = u"category, sub-category and payment mode are required"_s;
        if (!problem.isEmpty()) {
            result.problems << line + problem;
            qCWarning(lcWorkflow).noquote() << u"Error importing row: "_s + line + problem;
            continue;
        }
        // One cell per column of the expense table, in that table's own order. Columns the import
        // does not know keep a default cell, and a value whose column the table lacks is dropped.
        std::vector<Cell> cells(size_t(expenses.column_count()));
        const auto put = [&](const QString& column, const Cell& value) {
            if (const int i = expenses.column_index(column); i >= 0)
                cells[size_t(i)] = value;
        };
        // The id advances only for accepted rows, so skipped rows leave no gaps: with 8 as the
        // next id and the second of three rows refused, the others get 8 and 9.
        put(u"id"_s, Cell(std::int64_t(next_id++)));
        put(u"date"_s, Cell(date.toString(u"yyyy-MM-dd"_s)));
        for (const QString& column : {u"type"_s, u"category"_s, u"sub_category"_s, u"transaction_mode"_s, u"notes"_s})
            put(column, Cell(text(rows, r, column)));
        put(u"amount"_s, Cell(*amount));
        put(u"created_at"_s, Cell(stamp));
        put(u"updated_at"_s, Cell(stamp));
        expenses.append_row(cells);
        ++result.added;
    }
    // With no good row the expense file is not rewritten and the export is not remembered, so it
    // can be imported again once corrected.
    if (result.added == 0)
        return result;
    // A refused write imports nothing, and the export stays on offer to be imported again.
    QString failure;
    // The write can fail by returning a text or by throwing; both end up in one string that is
    // checked below.
    try {
        failure = data_manager_->write_csv_checked(u"expenses"_s, u"expenses.csv"_s, expenses);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        qCCritical(lcWorkflow).noquote() << u"Error auto-importing file: "_s + failure;
        result.error = u"The expense file could not be written: "_s + failure;
        // The count was raised while rows were added in memory, so it is set back to show that
        // none were stored.
        result.added = 0;
        return result;
    }
    // The rows are already stored at this point, so a ledger failure is logged and the import
    // still reports success.
    if (const QString error = remember(path); !error.isEmpty())
        qCWarning(lcWorkflow).noquote() << u"Could not remember the imported export: "_s + error;
    return result;
}

} // namespace kestrova::analyser

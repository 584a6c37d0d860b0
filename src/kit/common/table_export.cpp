/*
 * Writes tables to disk as CSV or as an XLSX workbook and returns success or the reason for
 * failure as a value. Both forms check the target folder, quote texts that look like formulas,
 * produce the whole content as bytes and pass it to one shared step that replaces the old file.
 * CSV bytes are made in memory by the core codec. The workbook library writes to a named file, so
 * its output goes to a scratch file first and is read back.
 */
#include "kit/common/table_export.h"

#include "core/table/csv_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::table_export {

namespace {

// Compared with QString::size, so it counts UTF-16 units.
constexpr qsizetype kMaxCellCharacters = 32767;

// The first character alone decides: the text "-5" is quoted, "5-3" is not. The exports ask this
// for text cells only, so negative numbers in number cells keep their value.
bool needs_quote(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

ExportResult failure(const QString& reason)
{
    return {false, reason};
}

// An empty result means the folder is there. It is not created when absent, and a relative path is
// resolved against the current directory.
QString folder_problem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return u"folder does not exist: "_s + info.absolutePath();
    return {};
}

// Every text cell made formula-safe; other kinds stay as they are.
Table safe_copy(const Table& table)
{
    Table copy = table;
    for (int column = 0; column < copy.column_count(); ++column) {
        const ColumnKind kind = copy.column_kind(column);
        // A Mixed column may hold texts beside other kinds, which is why each cell's kind is
        // checked again below.
        if (kind != ColumnKind::Text && kind != ColumnKind::Mixed)
            continue;
        for (qsizetype row = 0; row < copy.row_count(); ++row) {
            const Cell cell = copy.cell(row, column);
            if (cell.kind() == CellKind::Text && needs_quote(cell.text_value()))
                copy.set_cell(row, column, Cell(formula_safe_text(cell.text_value())));
        }
    }
    return copy;
}

// One time of day other than midnight makes the whole column show times, so its cells look alike.
// Cells that are not dates are skipped; a column without dates gives true, but its format is then
// never used.
bool all_at_midnight(const Table& table, int column)
{
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const Cell cell = table.cell(row, column);
        if (cell.kind() == CellKind::DateTime && cell.datetime_value().time() != QTime(0, 0))
            return false;
    }
    return true;
}

// The library takes seconds as a fraction, so 7 s and 250 ms become 7.25. Date and time are taken
// as the value shows them, with no change of time zone.
lxw_datetime to_lxw(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second()) + t.msec() / 1000.0};
}

} // namespace

// Applying it twice adds no second quote, since the apostrophe is not among the characters that
// need one.
QString formula_safe_text(const QString& text)
{
    return needs_quote(text) ? u"'"_s + text : text;
}

namespace {

// The bytes go to a file beside `path` that is renamed over it only when all
// were written, so a failed export leaves the older file as it was.
ExportResult replace_with_bytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // A short write counts as a failure. Returning without commit makes QSaveFile drop its
    // temporary file.
    if (file.write(bytes) != bytes.size())
        return failure(file.errorString());
    if (!file.commit())
        return failure(file.errorString());
    return {true, {}};
}

} // namespace

ExportResult export_csv(const Table& table, const QString& path)
{
    if (const QString problem = folder_problem(path); !problem.isEmpty())
        return failure(problem);
    return replace_with_bytes(path, write_csv_bytes(safe_copy(table)));
}

ExportResult export_xlsx(const Table& table, const QString& path, const QString& sheet_name)
{
    return export_xlsx_sheets({{sheet_name, table}}, path);
}

// The first failure ends the export for all sheets, and `path` is not touched until the finished
// workbook has been read back.
ExportResult export_xlsx_sheets(const std::vector<Sheet>& sheets, const QString& path)
{
    if (const QString problem = folder_problem(path); !problem.isEmpty())
        return failure(problem);
    // The workbook writer puts its file straight at the name it is given (even
    // when a sheet failed), so it writes a scratch file in the same folder;
    // that is removed whatever happens.
    QTemporaryFile scratch(path + u".XXXXXX.part"_s);
    // Opening creates the file and settles its unique name. It is closed again at once so the
    // library can open that name itself.
    if (!scratch.open())
        return failure(scratch.errorString());
    scratch.close();
    const QByteArray file_name = QFile::encodeName(scratch.fileName());
    lxw_workbook* workbook = workbook_new(file_name.constData());
    if (!workbook)
        return failure(u"cannot create workbook"_s);
    // Formats belong to the workbook and are freed with it by workbook_close.
    lxw_format* date_format = workbook_add_format(workbook);
    format_set_num_format(date_format, "yyyy-mm-dd");
    lxw_format* stamp_format = workbook_add_format(workbook);
    format_set_num_format(stamp_format, "yyyy-mm-dd hh:mm:ss");
    for (const Sheet& each : sheets) {
        const Table& table = each.table;
        const QByteArray sheet = each.name.toUtf8();
        // Null when the library refuses the name, for instance one longer than 31 characters or
        // one already used in this workbook.
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.constData());
        if (!worksheet) {
            // Closing is also what frees the workbook, so it is needed here although the result is
            // thrown away.
            workbook_close(workbook);
            return failure(u"cannot add sheet "_s + each.name);
        }
        for (int column = 0; column < table.column_count(); ++column)
            worksheet_write_string(worksheet, 0, lxw_col_t(column), table.column_name(column).toUtf8().constData(), nullptr);
        for (int column = 0; column < table.column_count(); ++column) {
            lxw_format* when_format = all_at_midnight(table, column) ? date_format : stamp_format;
            for (qsizetype row = 0; row < table.row_count(); ++row) {
                const Cell cell = table.cell(row, column);
                // Row 0 holds the column names, so table row 0 lands in sheet row 1.
                const auto r = lxw_row_t(row + 1);
                const auto c = lxw_col_t(column);
                switch (cell.kind()) {
                case CellKind::Missing: break; // left empty
                case CellKind::Int: worksheet_write_number(worksheet, r, c, double(cell.int_value()), nullptr); break;
                case CellKind::Float:
                    // A sheet has no number form for NaN or infinity, so such a cell stays empty
                    // like a missing one.
                    if (std::isfinite(cell.float_value()))
                        worksheet_write_number(worksheet, r, c, cell.float_value(), nullptr);
                    break;
                case CellKind::Bool: worksheet_write_boolean(worksheet, r, c, cell.bool_value(), nullptr); break;
                case CellKind::DateTime: {
                    lxw_datetime when = to_lxw(cell.datetime_value());
                    worksheet_write_datetime(worksheet, r, c, &when, when_format);
                    break;
                }
                case CellKind::Text: {
                    // Written as a string, never as a formula, whatever it starts with; a cell holds
                    // at most 32767 characters, so a longer text is cut rather than dropped.
                    QString text = formula_safe_text(cell.text_value());
                    // If the last unit that fits, at index 32766, is the first half of a surrogate
                    // pair, the cut moves one back so the pair is not split. The leading quote is
                    // already in the text and counts towards the limit.
                    if (text.size() > kMaxCellCharacters)
                        text.truncate(text.at(kMaxCellCharacters - 1).isHighSurrogate() ? kMaxCellCharacters - 1
                                                                                        : kMaxCellCharacters);
                    worksheet_write_string(worksheet, r, c, text.toUtf8().constData(), nullptr);
                    break;
                }
                }
            }
        }
    }
    // The library assembles and writes the file only now, so disk errors show up here.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR)
        return failure(QString::fromUtf8(lxw_strerror(closed)));
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return failure(written.errorString());
    const QByteArray bytes = written.readAll();
    written.close();
    // readAll also returns nothing when reading fails, so this keeps an unread workbook from
    // replacing the old file.
    if (bytes.isEmpty())
        return failure(u"the workbook came out empty"_s);
    return replace_with_bytes(path, bytes);
}

// Only the ending counts: "Report.XLSX" gives a workbook with the default sheet name, while
// "report.xls" gives CSV.
ExportResult export_table(const Table& table, const QString& path)
{
    if (path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return export_xlsx(table, path);
    return export_csv(table, path);
}

} // namespace kestrova::table_export

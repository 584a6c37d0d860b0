/*
 * Reads and writes CSV files, one per data key, inside a single investments folder. Loading goes
 * through parse_file, which splits the bytes into cells and leaves conversion to its callers,
 * while saving builds the complete file in memory and passes it to write_file. Two pieces of state
 * tie the directions together: unreadable_ marks keys whose last read failed and blocks saving
 * them, and held_ keeps rows that could not be converted, so that they can be added to the bytes
 * of a later save.
 */
#include "modules/investments/models/investment_csv_manager.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lcInvestmentCsv, "src.modules.investments.models.csv_manager.InvestmentCSVManager")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Splits CSV bytes into rows of fields; false on an unclosed quote.
bool split_rows(const QByteArray& bytes, std::vector<RowCells>& rows, std::deque<std::string>& owned)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // Skips a UTF-8 byte order mark. Left in, it would become part of the first cell and hide an
    // opening quote there.
    if (end - p >= 3 && uchar(p[0]) == 0xEF && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF)
        p += 3;
    RowCells row;
    while (p < end) {
        if (*p == '"') {
            std::string text;
            ++p;
            for (;;) {
                if (p >= end)
                    return false;
                if (*p == '"') {
                    // A doubled quote inside a quoted cell stands for one quote, so "a ""b""" is
                    // read as a "b".
                    if (p + 1 < end && p[1] == '"') {
                        text += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                text += *p++;
            }
            // Text between the closing quote and the next separator is joined to the cell, so
            // "ab"cd is read as abcd.
            while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                text += *p++;
            // A deque keeps references to its earlier elements valid when more are pushed, so
            // cells that refer to unescaped text survive later rows.
            owned.push_back(std::move(text));
            row.emplace_back(owned.back());
        } else {
            const char* start = p;
            while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                ++p;
            row.emplace_back(start, std::size_t(p - start));
        }
        if (p < end && *p == ',') {
            ++p;
            // A comma as the very last byte still opens one more cell: "a,b," has three. Before a
            // line break the loop adds that empty cell itself.
            if (p == end)
                row.emplace_back();
            continue;
        }
        // CR, LF and CRLF each end one row.
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        // A blank line parses as a single empty cell and is dropped.
        if (!(row.size() == 1 && row[0].empty()))
            rows.push_back(std::move(row));
        row = RowCells();
    }
    // Cells are left over here only when the input ended right after a comma; other rows were
    // stored in the loop.
    if (!row.empty())
        rows.push_back(std::move(row));
    return true;
}

QString text_of(std::string_view cell)
{
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

} // namespace

InvestmentCSVManager::InvestmentCSVManager(const QString& data_folder)
{
    const QString cleaned = QDir::cleanPath(data_folder);
    // The caller may pass the parent folder or the investments folder itself: /data and
    // /data/investments both give /data/investments.
    folder_ = QFileInfo(cleaned).fileName() == u"investments"_s ? cleaned : cleaned + u"/investments"_s;
    ready_ = QDir().mkpath(folder_);
    if (ready_)
        qCInfo(lcInvestmentCsv).noquote() << u"InvestmentCSVManager initialized with directory: "_s + folder_;
    else
        qCCritical(lcInvestmentCsv).noquote() << u"Could not create the investments folder: "_s + folder_;
}

QString InvestmentCSVManager::file_path(const QString& key) const
{
    return folder_ + u'/' + key + u".csv"_s;
}

// Accepts a key only if the record store lists it and it is the one the calling method serves, so
// a wrong key is logged and touches no file.
bool InvestmentCSVManager::known_key(const QString& key, const char* expected) const
{
    if (record_store_keys().contains(key) && key == QLatin1StringView(expected))
        return true;
    qCCritical(lcInvestmentCsv).noquote() << u"Unknown data type: "_s + key;
    return false;
}

bool InvestmentCSVManager::write_file(const QString& key, const QByteArray& bytes, qsizetype records)
{
    const QString path = file_path(key);
    // A file that failed to read may still hold records, and replacing it with what is in memory
    // would lose them. The mark goes away when parse_file next runs and does not fail.
    if (unreadable_.contains(key)) {
        qCCritical(lcInvestmentCsv).noquote()
            << u"Error saving "_s + key + u" data: "_s + path + u" could not be read and is kept as it is"_s;
        return false;
    }
    const auto result = atomic_file::replace_file(path, folder_ + u'/' + key + u".tmp"_s, bytes);
    if (!result.error.isEmpty()) {
        // Clears away a temporary file that the failed replacement may have left behind.
        QFile::remove(folder_ + u'/' + key + u".tmp"_s);
        qCCritical(lcInvestmentCsv).noquote() << u"Error writing to temporary file: "_s + result.error;
        qCCritical(lcInvestmentCsv).noquote() << u"Error saving "_s + key + u" data: "_s + result.error;
        return false;
    }
    qCInfo(lcInvestmentCsv).noquote() << u"Successfully saved %1 records to %2"_s.arg(records).arg(path);
    return true;
}

bool InvestmentCSVManager::write_empty(const QString& key, const QStringList& header)
{
    return write_file(key, header.join(u',').toUtf8() + "\r\n", 0);
}

// Writes held rows after the converted ones. hold_row stored their cells in field order, so the
// header above them must use that same order. A key without held rows adds nothing.
void InvestmentCSVManager::append_held_rows(const QString& key, QByteArray& out) const
{
    for (const QStringList& cells : held_.value(key)) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                out += ',';
            append_csv_field(out, cells[i].toUtf8());
        }
        out += "\r\n";
    }
}

// Returns false for a missing file as well as for a failed read, but only the failed read marks
// the key as unreadable, so a first save can still create the file. An empty file returns true
// with no header and no rows.
bool InvestmentCSVManager::parse_file(const QString& key, ParsedFile& parsed)
{
    unreadable_.remove(key);
    const QString path = file_path(key);
    QFile file(path);
    if (!file.exists()) {
        qCInfo(lcInvestmentCsv).noquote() << u"CSV file "_s + path + u" does not exist, returning empty list"_s;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcInvestmentCsv).noquote() << u"Error loading "_s + key + u" data: "_s + file.errorString();
        unreadable_.insert(key);
        return false;
    }
    // The bytes are stored in parsed before splitting because unquoted cells point into them; they
    // have to live as long as the rows do.
    parsed.bytes = file.readAll();
    std::vector<RowCells> rows;
    if (!split_rows(parsed.bytes, rows, parsed.unescaped)) {
        qCCritical(lcInvestmentCsv).noquote() << u"Error loading "_s + key + u" data: unclosed quoted field in "_s + path;
        unreadable_.insert(key);
        return false;
    }
    if (rows.empty())
        return true;
    for (const auto& name : rows.front())
        parsed.header << text_of(name).trimmed();
    rows.erase(rows.begin());
    parsed.rows = std::move(rows);
    return true;
}

// Gives each field its position in the file's header, or -1 if it is absent, so column order in
// the file does not matter. Fields id, symbol with header symbol,id give 1, 0.
std::vector<int> InvestmentCSVManager::column_map(const QString& key, const QStringList& fields,
                                                  const QStringList& header) const
{
    std::vector<int> columns;
    columns.reserve(std::size_t(fields.size()));
    for (const QString& name : fields) {
        int at = int(header.indexOf(name));
        // Older transaction files named the symbol column asset_symbol.
        if (at < 0 && name == u"symbol"_s && key == QLatin1StringView(TransactionHistory::key))
            at = int(header.indexOf(u"asset_symbol"_s));
        columns.push_back(at);
    }
    return columns;
}

// Keeps a row that failed conversion as text in field order. A field with no column, or one past
// the end of a short row, becomes an empty cell.
void InvestmentCSVManager::hold_row(const QString& key, const char* type_name, const RowCells& row,
                                    const std::vector<int>& columns, const QString& error, qsizetype row_number)
{
    QStringList cells;
    for (const int c : columns)
        cells << (c >= 0 && std::size_t(c) < row.size() ? text_of(row[c]) : QString());
    qCWarning(lcInvestmentCsv).noquote() << u"Error converting dict to "_s + QLatin1StringView(type_name) + u": "_s
            + error;
    // The path and the cells go in through one arg call, so a percent sign with a digit inside
    // either is not taken for a placeholder.
    qCWarning(lcInvestmentCsv).noquote()
        << u"Row %1 of %2 kept as read and written back unchanged: %3"_s.arg(row_number).arg(file_path(key),
                                                                              cells.join(u','));
    held_[key].push_back(std::move(cells));
}

void InvestmentCSVManager::log_loaded(const QString& key, qsizetype count)
{
    qCInfo(lcInvestmentCsv).noquote() << u"Loaded %1 records from %2"_s.arg(count).arg(file_path(key));
}

// The header comes from the first row and values are written by position, so each row needs the
// same columns in the same order.
bool InvestmentCSVManager::save_data(const QString& key, const QList<PlainRow>& rows)
{
    if (!known_key(key, kFundCategoriesKey))
        return false;
    if (rows.isEmpty())
        return write_empty(key, {u"id"_s});
    QByteArray out;
    QStringList header;
    for (const auto& [column, value] : rows.front())
        header << column;
    out += header.join(u',').toUtf8() + "\r\n";
    for (const PlainRow& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i)
                out += ',';
            append_csv_field(out, row[i].second.toUtf8());
        }
        out += "\r\n";
    }
    return write_file(key, out, rows.size());
}

// Pairs cells with header names by position: a short row is filled up with empty text and surplus
// cells are ignored. The list is also empty when the file is missing or unreadable.
QList<PlainRow> InvestmentCSVManager::load_plain(const QString& key)
{
    QList<PlainRow> rows;
    if (!known_key(key, kFundCategoriesKey))
        return rows;
    ParsedFile parsed;
    if (!parse_file(key, parsed))
        return rows;
    for (const RowCells& cells : parsed.rows) {
        PlainRow row;
        for (qsizetype c = 0; c < parsed.header.size(); ++c)
            row.append({parsed.header[c], std::size_t(c) < cells.size() ? text_of(cells[c]) : QString()});
        rows.append(row);
    }
    log_loaded(key, rows.size());
    return rows;
}

} // namespace kestrova::investments

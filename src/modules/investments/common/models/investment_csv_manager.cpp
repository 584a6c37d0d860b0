#include "modules/investments/common/models/investment_csv_manager.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <thread>

Q_LOGGING_CATEGORY(lcInvestmentCsv, "src.modules.investments.models.csv_manager.InvestmentCSVManager")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Just past the first line end outside quotes, or the end.
const char* first_line_end(const char* p, const char* end)
{
    bool in_quotes = false;
    for (; p < end; ++p) {
        if (*p == '"')
            in_quotes = !in_quotes;
        else if (*p == '\n' && !in_quotes)
            return p + 1;
    }
    return end;
}

// The number of line ends outside quotes, plus one for a last line without one.
std::size_t count_rows(const char* p, const char* end)
{
    std::size_t rows = 0;
    bool in_quotes = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* stop = nl ? nl : end;
        for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '"', std::size_t(stop - q)))); ++q)
            in_quotes = !in_quotes;
        if (!nl)
            return rows + 1;
        rows += !in_quotes;
        p = nl + 1;
    }
    return rows;
}

// Cuts [begin, end) into parts that end after a line break outside quotes.
std::vector<std::pair<const char*, const char*>> line_parts(const char* begin, const char* end, std::size_t parts)
{
    std::vector<std::pair<const char*, const char*>> out;
    const std::size_t size = std::size_t(end - begin);
    const char* start = begin;
    const char* scanned = begin; // quotes counted up to here
    bool in_quotes = false;
    for (std::size_t p = 1; p < parts && start < end; ++p) {
        const char* target = begin + size * p / parts;
        if (target <= start)
            continue;
        for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(scanned, '"', std::size_t(target - scanned)));
            if (!quote)
                break;
            in_quotes = !in_quotes;
            scanned = quote + 1;
        }
        scanned = target;
        const char* cut = nullptr;
        while (!cut && scanned < end) {
            const char* nl = static_cast<const char*>(std::memchr(scanned, '\n', std::size_t(end - scanned)));
            const char* quote = static_cast<const char*>(std::memchr(scanned, '"', std::size_t((nl ? nl : end) - scanned)));
            if (quote) {
                in_quotes = !in_quotes;
                scanned = quote + 1;
            } else if (!nl) {
                scanned = end;
            } else if (in_quotes) {
                scanned = nl + 1;
            } else {
                cut = nl + 1;
                scanned = cut;
            }
        }
        if (!cut)
            break;
        out.emplace_back(start, cut);
        start = cut;
    }
    if (start < end)
        out.emplace_back(start, end);
    return out;
}

QString text_of(std::string_view cell)
{
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

} // namespace

bool for_each_csv_row(const char* p, const char* const end, const std::function<void(const RowCells&)>& on_row)
{
    std::vector<std::string_view> cells;
    std::deque<std::string> owned;
    cells.reserve(32);
    auto close_row = [&] {
        if (!(cells.size() == 1 && cells[0].empty()) && !cells.empty())
            on_row(RowCells{cells.data(), cells.size()});
        cells.clear();
        owned.clear();
    };
    while (p < end) {
        if (*p == '"') {
            std::string text;
            ++p;
            for (;;) {
                if (p >= end)
                    return false;
                if (*p == '"') {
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
            while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                text += *p++;
            owned.push_back(std::move(text));
            cells.emplace_back(owned.back());
        } else {
            const char* start = p;
            while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                ++p;
            cells.emplace_back(start, std::size_t(p - start));
        }
        if (p < end && *p == ',') {
            ++p;
            if (p == end)
                cells.emplace_back();
            continue;
        }
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        close_row();
    }
    if (!cells.empty())
        close_row();
    return true;
}

void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i)
        threads.emplace_back(work, i);
    if (count > 0)
        work(0);
    for (auto& t : threads)
        t.join();
}

void for_row_ranges(std::size_t count, const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
                    std::size_t* parts_out)
{
    // Large files are built and written in parts on several threads; small ones on the caller's.
    constexpr std::size_t kRowsPerPart = 4096;
    const std::size_t wanted = std::min<std::size_t>({16, std::size_t(std::max(1, QThread::idealThreadCount())),
                                                       (count + kRowsPerPart - 1) / kRowsPerPart});
    const std::size_t parts = std::max<std::size_t>(1, wanted);
    *parts_out = parts;
    if (parts == 1) {
        work(0, count, 0);
        return;
    }
    std::vector<std::thread> threads;
    const std::size_t step = (count + parts - 1) / parts;
    for (std::size_t p = 1; p < parts; ++p)
        threads.emplace_back([&, p] { work(std::min(count, p * step), std::min(count, (p + 1) * step), p); });
    work(0, std::min(count, step), 0);
    for (auto& t : threads)
        t.join();
}

InvestmentCSVManager::InvestmentCSVManager(const QString& data_folder)
{
    const QString cleaned = QDir::cleanPath(data_folder);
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
    if (unreadable_.contains(key)) {
        qCCritical(lcInvestmentCsv).noquote()
            << u"Error saving "_s + key + u" data: "_s + path + u" could not be read and is kept as it is"_s;
        return false;
    }
    const auto result = atomic_file::replace_file(path, folder_ + u'/' + key + u".tmp"_s, bytes);
    if (!result.error.isEmpty()) {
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
    parsed.bytes = file.readAll();
    const char* begin = parsed.bytes.constData();
    const char* const end = begin + parsed.bytes.size();
    if (end - begin >= 3 && uchar(begin[0]) == 0xEF && uchar(begin[1]) == 0xBB && uchar(begin[2]) == 0xBF)
        begin += 3;
    // The header is the first line that is not blank.
    const char* data = begin;
    while (data < end && parsed.header.isEmpty()) {
        const char* line_end = first_line_end(data, end);
        if (!for_each_csv_row(data, line_end, [&](const RowCells& row) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    parsed.header << text_of(row[i]).trimmed();
            })) {
            mark_unreadable(key, u"unclosed quoted field"_s);
            return false;
        }
        data = line_end;
    }
    // Large files are read in parts on several threads.
    const std::size_t wanted =
        parsed.bytes.size() > (1 << 20) ? std::size_t(std::clamp(QThread::idealThreadCount(), 1, 16)) : 1;
    parsed.parts = line_parts(data, end, wanted);
    for (const auto& [from, to] : parsed.parts)
        parsed.row_bounds.push_back(count_rows(from, to));
    return true;
}

void InvestmentCSVManager::mark_unreadable(const QString& key, const QString& error)
{
    qCCritical(lcInvestmentCsv).noquote() << u"Error loading "_s + key + u" data: "_s + error + u" in "_s + file_path(key);
    unreadable_.insert(key);
}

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

QStringList InvestmentCSVManager::cells_in_field_order(const RowCells& row, const std::vector<int>& columns)
{
    QStringList cells;
    for (const int c : columns)
        cells << (c >= 0 && std::size_t(c) < row.size() ? text_of(row[c]) : QString());
    return cells;
}

void InvestmentCSVManager::hold_row(const QString& key, const char* type_name, QStringList cells,
                                    const QString& error, qsizetype row_number)
{
    qCWarning(lcInvestmentCsv).noquote() << u"Error converting dict to "_s + QLatin1StringView(type_name) + u": "_s
            + error;
    qCWarning(lcInvestmentCsv).noquote()
        << u"Row %1 of %2 kept as read and written back unchanged: %3"_s.arg(row_number).arg(file_path(key),
                                                                              cells.join(u','));
    held_[key].push_back(std::move(cells));
}

void InvestmentCSVManager::log_loaded(const QString& key, qsizetype count)
{
    qCInfo(lcInvestmentCsv).noquote() << u"Loaded %1 records from %2"_s.arg(count).arg(file_path(key));
}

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

QList<PlainRow> InvestmentCSVManager::load_plain(const QString& key)
{
    QList<PlainRow> rows;
    if (!known_key(key, kFundCategoriesKey))
        return rows;
    ParsedFile parsed;
    if (!parse_file(key, parsed))
        return rows;
    for (const auto& [from, to] : parsed.parts)
        for_each_csv_row(from, to, [&](const RowCells& cells) {
            PlainRow row;
            for (qsizetype c = 0; c < parsed.header.size(); ++c)
                row.append({parsed.header[c], std::size_t(c) < cells.size() ? text_of(cells[c]) : QString()});
            rows.append(row);
        });
    log_loaded(key, rows.size());
    return rows;
}

} // namespace kestrova::investments

/*
 * Loads and saves the CSV files of the investments folder. A load reads the file directly:
 * parse_file checks the bytes, takes the header and cuts the rest into parts, and for_each_csv_row
 * turns each part into rows of cells. A save builds the whole file in memory and hands it to the
 * DataManager through write_file. Read failures are reported to that same store, which then
 * refuses to overwrite the file. A change based on the current contents has to load and save
 * inside one under_store_lock call, as save_plain_change does.
 */
#include "modules/investments/common/models/investment_csv_manager.h"

#include "core/store/data_manager.h"
#include "core/table/csv_codec.h"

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
    // A doubled quote inside a quoted field flips this twice, so it has no lasting effect.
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
    // With a line end after each of a, "b, c" and none after d, the result is 3: the break between
    // b and c is inside quotes and is not counted, and d adds the last one. Blank lines count too.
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
    // Each cut starts from an even share of the bytes and moves on to the next line end outside
    // quotes. Take 100 bytes in 4 parts with a quoted field from 20 to 60 and its row ending at
    // 67: the target 25 moves to 67, 50 is skipped as already passed, and 75 is tried next. So
    // there may be fewer parts than asked for, but in order they cover the range without gaps.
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
        // Quotes before the target are now counted, so the search below knows whether it starts
        // inside a field. Each byte has to be counted once, or in_quotes would be wrong for all
        // later cuts.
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

// Calls on_row for each row in order and returns false on a quote that is never closed; rows
// before it have been handed over by then. The cells are views into the input or into this
// function's own strings, so on_row must copy what it wants to keep.
bool for_each_csv_row(const char* p, const char* const end, const std::function<void(const RowCells&)>& on_row)
{
    std::vector<std::string_view> cells;
    // Unescaped text of quoted cells. A deque keeps its elements in place as it grows; in a
    // vector, short strings would move and leave the views in cells dangling.
    std::deque<std::string> owned;
    cells.reserve(32);
    auto close_row = [&] {
        // A blank line arrives as one empty cell and is skipped, as is a line holding just an
        // empty pair of quotes.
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
            // Text between a closing quote and the next separator joins the cell: "ab"c reads as
            // abc.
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
            // A comma as the very last byte still opens an empty cell, so "a," has two cells with
            // or without a line end after it. The loop then ends before closing the row, which is
            // left to the check after it.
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

// Runs work(0) on the calling thread and each other index on a thread of its own, and returns when
// all are done. The calls overlap, so each must write only to its own data, and work must not
// throw: an exception leaving a thread ends the process.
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
    // One part per 4096 rows started, up to 16 and the machine's thread count. No rows gives 0
    // here, which the next line raises to 1, so work still runs once with an empty range.
    const std::size_t wanted = std::min<std::size_t>({16, std::size_t(std::max(1, QThread::idealThreadCount())),
                                                       (count + kRowsPerPart - 1) / kRowsPerPart});
    const std::size_t parts = std::max<std::size_t>(1, wanted);
    *parts_out = parts;
    if (parts == 1) {
        work(0, count, 0);
        return;
    }
    std::vector<std::thread> threads;
    // Rounded up so that the parts cover every row: 10000 rows in 3 parts give a step of 3334 and
    // the ranges 0 to 3334, 3334 to 6668 and 6668 to 10000, the last cut short by the min.
    const std::size_t step = (count + parts - 1) / parts;
    for (std::size_t p = 1; p < parts; ++p)
        threads.emplace_back([&, p] { work(std::min(count, p * step), std::min(count, (p + 1) * step), p); });
    work(0, std::min(count, step), 0);
    for (auto& t : threads)
        t.join();
}

namespace {

constexpr auto kModule = "investments";

QString module_name() { return QString::fromLatin1(kModule); }

} // namespace

InvestmentCSVManager::InvestmentCSVManager(DataManager& store)
    : store_(&store)
    , folder_(store.data_dir() + u'/' + module_name())
{
    ready_ = QDir().mkpath(folder_);
    if (ready_)
        qCInfo(lcInvestmentCsv).noquote() << u"InvestmentCSVManager initialized with directory: "_s + folder_;
    else
        qCCritical(lcInvestmentCsv).noquote() << u"Could not create the investments folder: "_s + folder_;
}

InvestmentCSVManager::InvestmentCSVManager(const QString& data_folder)
{
    const QString cleaned = QDir::cleanPath(data_folder);
    // Accepts the data folder or the investments folder inside it: /data and /data/investments
    // both give /data/investments. The store is opened on the parent, /data, in either case.
    folder_ = QFileInfo(cleaned).fileName() == module_name() ? cleaned : cleaned + u'/' + module_name();
    try {
        owned_store_ = std::make_unique<DataManager>(QFileInfo(folder_).path());
        store_ = owned_store_.get();
        ready_ = QFileInfo(folder_).isDir();
    } catch (const std::exception& e) {
        // The manager stays usable as an object with no store set, a case the other methods test
        // for before they use it.
        qCCritical(lcInvestmentCsv).noquote() << QString::fromUtf8(e.what());
    }
    if (ready_)
        qCInfo(lcInvestmentCsv).noquote() << u"InvestmentCSVManager initialized with directory: "_s + folder_;
    else
        qCCritical(lcInvestmentCsv).noquote() << u"Could not create the investments folder: "_s + folder_;
}

InvestmentCSVManager::~InvestmentCSVManager() = default;

QString InvestmentCSVManager::file_path(const QString& key) const
{
    return folder_ + u'/' + key + u".csv"_s;
}

QString InvestmentCSVManager::file_label(const QString& key)
{
    return module_name() + u'/' + key + u".csv"_s;
}

QString InvestmentCSVManager::read_failure(const QString& key) const
{
    return store_ ? store_->read_failure(module_name(), key + u".csv"_s) : QString();
}

QStringList InvestmentCSVManager::unreadable_files() const
{
    QStringList files;
    for (const QString& key : record_store_keys())
        if (const QString why = read_failure(key); !why.isEmpty())
            files << file_label(key) + u" ("_s + why + u')';
    return files;
}

void InvestmentCSVManager::note_read_well(const QString& key)
{
    if (store_)
        store_->report_read(module_name(), key + u".csv"_s, {});
}

namespace {

// Counts the saves under way and takes its own back on every way out of the scope. It is a count
// because saves nest: under_store_lock raises it to 1 and write_file inside it to 2, and the inner
// end must not look like the outer one. A copy would count down twice, so copying is off.
struct Saving {
    explicit Saving(int& count) : count(count) { ++count; }
    ~Saving() { --count; }
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;
    int& count;
};

} // namespace

bool InvestmentCSVManager::under_store_lock(const std::function<bool()>& work)
{
    // Declared first, so it outlives the lock, whose release announces the write.
    const Saving saving(saving_);
    if (!store_)
        return work();
    const DataManager::StoreLock lock(*store_);
    return work();
}

bool InvestmentCSVManager::file_exists(const QString& key) const
{
    return QFileInfo::exists(file_path(key));
}

bool InvestmentCSVManager::known_key(const QString& key, const char* expected) const
{
    // The key must be on the list of record files and also be the one the calling method serves,
    // so a valid key passed to the wrong method is refused too.
    if (record_store_keys().contains(key) && key == QLatin1StringView(expected))
        return true;
    qCCritical(lcInvestmentCsv).noquote() << u"Unknown data type: "_s + key;
    return false;
}

bool InvestmentCSVManager::write_file(const QString& key, const QByteArray& bytes, qsizetype records)
{
    // Cleared first, so that after a successful save no older error is left to be shown.
    last_save_error_.clear();
    if (!store_) {
        last_save_error_ = u"Error saving "_s + key + u" data: the investments folder is not available"_s;
        qCCritical(lcInvestmentCsv).noquote() << last_save_error_;
        return false;
    }
    // The store refuses a file that failed to read, backs the old one up, writes
    // atomically and announces the change, which starts the module's sync.
    const Saving saving(saving_);
    const QString error = store_->write_bytes(module_name(), key + u".csv"_s, bytes);
    if (!error.isEmpty()) {
        last_save_error_ = error;
        qCCritical(lcInvestmentCsv).noquote() << u"Error saving "_s + key + u" data: "_s + error;
        return false;
    }
    qCInfo(lcInvestmentCsv).noquote() << u"Successfully saved %1 records to %2"_s.arg(records).arg(file_path(key));
    return true;
}

bool InvestmentCSVManager::write_empty(const QString& key, const QStringList& header)
{
    // An empty list still leaves a file with its header line. The names are joined without
    // quoting, so they must not contain commas or quotes.
    return write_file(key, header.join(u',').toUtf8() + "\r\n", 0);
}

void InvestmentCSVManager::append_held_rows(const QString& key, QByteArray& out) const
{
    // Writes the rows hold_row set aside, in the order they were held, quoting their cells anew. A
    // key with none adds nothing.
    for (const QStringList& cells : held_.value(key)) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                out += ',';
            append_csv_field(out, cells[i].toUtf8());
        }
        out += "\r\n";
    }
}

// Fills parsed and returns true, or returns false for a missing file as well as an unreadable one;
// read_failure tells the two apart. The parts point into parsed.bytes, so that array must stay
// alive and unchanged while they are read. A caller that gets true reports the good read itself.
bool InvestmentCSVManager::parse_file(const QString& key, ParsedFile& parsed)
{
    const QString path = file_path(key);
    QFile file(path);
    if (!file.exists()) {
        // A missing file is no failure. Reporting it as read well replaces any earlier failure.
        note_read_well(key);
        qCInfo(lcInvestmentCsv).noquote() << u"CSV file "_s + path + u" does not exist, returning empty list"_s;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        mark_unreadable(key, file.errorString());
        return false;
    }
    parsed.bytes = file.readAll();
    // Read with replacement characters, the file would be written back without its bytes.
    if (const Utf8Fault fault = first_utf8_fault(parsed.bytes); !fault.reason.isEmpty()) {
        mark_unreadable(key, fault.reason, fault.line);
        return false;
    }
    const char* begin = parsed.bytes.constData();
    const char* const end = begin + parsed.bytes.size();
    // Skips the UTF-8 byte order mark, which would otherwise become part of the first column's
    // name and keep it from being found.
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
    // A single part covers files up to 1 MiB. row_bounds gets one count per part, at the same
    // index.
    parsed.parts = line_parts(data, end, wanted);
    for (const auto& [from, to] : parsed.parts)
        parsed.row_bounds.push_back(count_rows(from, to));
    return true;
}

void InvestmentCSVManager::mark_unreadable(const QString& key, const QString& error, qsizetype line)
{
    qCCritical(lcInvestmentCsv).noquote() << u"Error loading "_s + key + u" data: "_s + error + u" in "_s + file_path(key);
    if (store_)
        store_->report_read(module_name(), key + u".csv"_s, error, line);
}

std::vector<int> InvestmentCSVManager::column_map(const QString& key, const QStringList& fields,
                                                  const QStringList& header) const
{
    // Gives each field its position in the header, or -1 when it has none: the fields id, symbol,
    // quantity against the header quantity, id give 1, -1, 0. Files may thus have their columns in
    // any order.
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
    // A column the file lacks, or a row too short to reach it, gives an empty cell, so the result
    // is as long as the field list.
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
    // The cells are moved away here, so the log lines above have to come first. append_held_rows
    // writes them back, which keeps a row that could not be converted from being lost.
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
    // The first row names the columns for the whole file. Later rows are written by position, so
    // each must have the same columns in the same order.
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

// Loading, changing and writing happen under one lock, so no other holder of it can write in
// between. For a missing or unreadable file, change is given an empty list.
bool InvestmentCSVManager::save_plain_change(const QString& key,
                                             const std::function<QList<PlainRow>(const QList<PlainRow>&)>& change)
{
    // A file that failed to read is refused by the store, which says so.
    return under_store_lock([&] { return save_data(key, change(load_plain(key))); });
}

QList<PlainRow> InvestmentCSVManager::load_plain(const QString& key)
{
    QList<PlainRow> rows;
    if (!known_key(key, kFundCategoriesKey))
        return rows;
    ParsedFile parsed;
    if (!parse_file(key, parsed))
        return rows;
    note_read_well(key);
    for (const auto& [from, to] : parsed.parts)
        for_each_csv_row(from, to, [&](const RowCells& cells) {
            PlainRow row;
            // A row shorter than the header gets empty values for its missing columns; cells past
            // the last header name are left out.
            for (qsizetype c = 0; c < parsed.header.size(); ++c)
                row.append({parsed.header[c], std::size_t(c) < cells.size() ? text_of(cells[c]) : QString()});
            rows.append(row);
        });
    log_loaded(key, rows.size());
    return rows;
}

} // namespace kestrova::investments

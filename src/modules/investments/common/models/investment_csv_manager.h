#pragma once

// The investment records and their CSV stores, shared by every investment room. Link only the core.

#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/common/models/portfolio_values.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcInvestmentCsv)

namespace kestrova {
class DataManager;
}

namespace kestrova::investments {

// The cells of one data row of a record file, by the file's column positions.
struct RowCells {
    const std::string_view* cells = nullptr;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    const std::string_view& operator[](std::size_t i) const { return cells[i]; }
};

// Calls on_row for each row of [begin, end), blank lines skipped; the cells are
// valid during the call only. False on an unclosed quote.
bool for_each_csv_row(const char* begin, const char* end, const std::function<void(const RowCells&)>& on_row);

// Runs work(first, last) over [0, count) in contiguous parts on several threads
// when the count is large, in order of the parts' positions.
// Runs work(0) .. work(count - 1) on threads of their own (work(0) on the caller's).
void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work);

void for_row_ranges(std::size_t count, const std::function<void(std::size_t, std::size_t, std::size_t part)>& work,
                    std::size_t* parts_out);

// A row's cells as the file holds them, to tell an edited row from one left alone.
template <class R>
QByteArray record_cells(const R& record)
{
    QByteArray out;
    for (const auto& field : R::fields()) {
        field.write(record, out);
        out += ',';
    }
    return out;
}

// The record store of the investments page: one CSV file per record kind in
// the investments folder, loaded whole and saved whole. Rows that cannot be
// read back are kept as read and written back by the next save of their kind.
// Every write goes through the data store (its lock, damage guard, backups,
// change signal and sync); a file that fails to read is reported to it, so no
// write replaces it until it reads again.
class InvestmentCSVManager {
public:
    // Over the data store's investments folder.
    explicit InvestmentCSVManager(DataManager& store);
    // Over a store of its own for the data folder (the folder itself when it is
    // named investments, else its investments sub-folder).
    explicit InvestmentCSVManager(const QString& data_folder);
    ~InvestmentCSVManager();
    InvestmentCSVManager(const InvestmentCSVManager&) = delete;
    InvestmentCSVManager& operator=(const InvestmentCSVManager&) = delete;

    bool is_ready() const { return ready_; } // the folder exists
    QString folder() const { return folder_; }
    QString file_path(const QString& key) const;
    // The data store the files are written through; hold its StoreLock over a read, change and save.
    DataManager& store() const { return *store_; }
    // "investments/<key>.csv".
    static QString file_label(const QString& key);
    // Why the key's file could not be read the last time, empty when it read well.
    QString read_failure(const QString& key) const;
    // "investments/<key>.csv (<why>)" for every record file that failed to read the last time.
    QStringList unreadable_files() const;
    // The failure text of the last save that did not reach the disk, empty after one that did.
    QString last_save_error() const { return last_save_error_; }

    template <class R>
    bool save_data(const QString& key, const std::vector<R>& list);
    template <class R>
    std::vector<R> load_data(const QString& key);

    // Saves what was just changed in `list` since `before` (rows added, edited and
    // deleted, known by id) into the file as it is now, under the store lock: a row
    // that another installation's sync merged in meanwhile is kept, and `list`
    // becomes the rows saved, so the page shows it too. When the save does not reach
    // the disk the change is undone (the list is `before` again), so the page never
    // lists what is not saved; the store has told the user why.
    template <class R>
    bool save_or_undo(std::vector<R>& list, std::vector<R> before);

    // Saves the rows `rebuild` makes of the file's rows as they are now (none while
    // the file is missing), under the store lock; `list` becomes the rows saved. For
    // a list derived from the file's rows and the page's others. False, with `list`
    // left alone, when the file could not be read or the save failed.
    template <class R, class Rebuild>
    bool save_rebuilt(std::vector<R>& list, Rebuild rebuild)
    {
        const QString key = QString::fromLatin1(R::key);
        return under_store_lock([&] {
            const bool exists = file_exists(key);
            std::vector<R> current = exists ? load_data<R>(key) : std::vector<R>{};
            if (!read_failure(key).isEmpty())
                return false;
            std::vector<R> rows = rebuild(current);
            const bool same = exists && rows.size() == current.size()
                && std::equal(rows.begin(), rows.end(), current.begin(),
                              [](const R& a, const R& b) { return record_cells(a) == record_cells(b); });
            if (!same && !save_data(key, rows))
                return false;
            list = std::move(rows);
            return true;
        });
    }

    // fund_categories: plain rows.
    bool save_data(const QString& key, const QList<PlainRow>& rows);
    QList<PlainRow> load_plain(const QString& key);
    // Saves the rows `change` makes of the file's rows as they are now, under the store lock.
    bool save_plain_change(const QString& key, const std::function<QList<PlainRow>(const QList<PlainRow>&)>& change);

    // Whether a save of this store is under way on this thread: the store's change
    // announcements meanwhile are this store's own, not another writer's.
    bool saving() const { return saving_ > 0; }

    // Rows of a kind that are held back unread (for tests and the log).
    int held_row_count(const QString& key) const { return int(held_.value(key).size()); }

private:
    // Runs `work` under the data store's lock (nested locks of the caller's included).
    bool under_store_lock(const std::function<bool()>& work);
    bool file_exists(const QString& key) const;
    bool known_key(const QString& key, const char* expected) const;
    bool write_file(const QString& key, const QByteArray& bytes, qsizetype records);
    bool write_empty(const QString& key, const QStringList& header);
    void append_held_rows(const QString& key, QByteArray& out) const;

    // Reads the file into its header and rows; false (logged) when it is absent or unreadable.
    struct ParsedFile;
    bool parse_file(const QString& key, ParsedFile& parsed);
    std::vector<int> column_map(const QString& key, const QStringList& fields, const QStringList& header) const;
    static QStringList cells_in_field_order(const RowCells& row, const std::vector<int>& columns);
    void hold_row(const QString& key, const char* type_name, QStringList cells, const QString& error,
                  qsizetype row_number);
    void log_loaded(const QString& key, qsizetype count);
    void mark_unreadable(const QString& key, const QString& error, qsizetype line = 0);

    void note_read_well(const QString& key);

    std::unique_ptr<DataManager> owned_store_;
    DataManager* store_ = nullptr;
    QString folder_;
    bool ready_ = false;
    QString last_save_error_;
    int saving_ = 0;
    QHash<QString, std::vector<QStringList>> held_; // in the kind's field order
};

// A record file cut into parts of whole lines, for reading on several threads.
struct InvestmentCSVManager::ParsedFile {
    QByteArray bytes;
    QStringList header;
    std::vector<std::pair<const char*, const char*>> parts; // the data lines, after the header
    std::vector<std::size_t> row_bounds;                     // at most this many rows in each part
};

struct HeldRow {
    std::size_t slot = 0;
    QStringList cells;
    QString error;
};

template <class R>
bool InvestmentCSVManager::save_data(const QString& key, const std::vector<R>& list)
{
    if (!known_key(key, R::key))
        return false;
    if (list.empty() && held_.value(key).empty())
        return write_empty(key, R::empty_header());
    const auto& fields = R::fields();
    QByteArray out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += fields[i].name;
    }
    out += "\r\n";
    std::vector<QByteArray> parts(16);
    std::size_t part_count = 0;
    for_row_ranges(list.size(), [&](std::size_t first, std::size_t last, std::size_t part) {
        QByteArray& chunk = parts[part];
        chunk.reserve(qsizetype(last - first) * qsizetype(fields.size()) * 14);
        for (std::size_t r = first; r < last; ++r) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    chunk += ',';
                fields[i].write(list[r], chunk);
            }
            chunk += "\r\n";
        }
    }, &part_count);
    qsizetype total = out.size();
    for (std::size_t p = 0; p < part_count; ++p)
        total += parts[p].size();
    out.reserve(total + 64);
    for (std::size_t p = 0; p < part_count; ++p)
        out += parts[p];
    append_held_rows(key, out);
    return write_file(key, out, qsizetype(list.size()));
}

// `rows` (the file as it is now) with the change from `before` to `after` applied:
// rows of `before` missing from `after` removed, rows changed in `after` put in
// place of theirs (added when gone from the file), new rows appended (with an id
// of their own should the file already use theirs). Rows nobody touched stay as
// the file has them.
template <class R>
std::vector<R> apply_list_change(std::vector<R> rows, const std::vector<R>& before, const std::vector<R>& after)
{
    QHash<qint64, QByteArray> was;
    for (const R& r : before)
        was.insert(r.id, record_cells(r));
    QSet<qint64> still;
    for (const R& r : after)
        still.insert(r.id);
    std::erase_if(rows, [&](const R& r) { return was.contains(r.id) && !still.contains(r.id); });
    QHash<qint64, std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i)
        at.insert(rows[i].id, i);
    for (const R& r : after) {
        const auto old = was.constFind(r.id);
        if (old != was.cend() && *old == record_cells(r))
            continue;
        if (old != was.cend() && at.contains(r.id)) {
            rows[at.value(r.id)] = r;
            continue;
        }
        R added = r;
        if (old == was.cend() && at.contains(added.id))
            added.id = new_record_id();
        at.insert(added.id, rows.size());
        rows.push_back(std::move(added));
    }
    return rows;
}

template <class R>
bool InvestmentCSVManager::save_or_undo(std::vector<R>& list, std::vector<R> before)
{
    const QString key = QString::fromLatin1(R::key);
    if (!known_key(key, R::key))
        return false;
    return under_store_lock([&] {
        // A file not yet written holds nothing to keep: the page's list is the whole
        // of it. One that failed to read is refused by the store, which says so.
        std::vector<R> rows = list;
        if (file_exists(key)) {
            std::vector<R> current = load_data<R>(key);
            if (read_failure(key).isEmpty())
                rows = apply_list_change(std::move(current), before, list);
        }
        const bool saved = save_data(key, rows);
        list = saved ? std::move(rows) : std::move(before);
        return saved;
    });
}

template <class R>
std::vector<R> InvestmentCSVManager::load_data(const QString& key)
{
    std::vector<R> list;
    if (!known_key(key, R::key))
        return list;
    held_.remove(key);
    ParsedFile parsed;
    if (!parse_file(key, parsed))
        return list;
    const auto& fields = R::fields();
    const std::vector<int> columns = column_map(key, field_names<R>(), parsed.header);
    // Each part is read on a thread of its own, every row straight into its slot.
    std::vector<std::size_t> offsets(parsed.parts.size() + 1, 0);
    for (std::size_t p = 0; p < parsed.parts.size(); ++p)
        offsets[p + 1] = offsets[p] + parsed.row_bounds[p];
    list.resize(offsets.back());
    std::vector<char> kept(list.size(), 0);
    std::vector<std::vector<HeldRow>> held(parsed.parts.size());
    std::vector<std::vector<std::size_t>> unnumbered(parsed.parts.size()); // local row numbers of rows without id
    std::vector<std::size_t> rows_in_part(parsed.parts.size(), 0);
    std::vector<char> split_ok(parsed.parts.size(), 1);
    run_in_parallel(parsed.parts.size(), [&](std::size_t p) {
        std::size_t local = 0;
        QString error;
        split_ok[p] = for_each_csv_row(parsed.parts[p].first, parsed.parts[p].second, [&](const RowCells& row) {
            const std::size_t slot = offsets[p] + local;
            if (slot >= offsets[p + 1])
                return;
            R& record = list[slot];
            bool ok = true;
            for (std::size_t f = 0; f < fields.size() && ok; ++f) {
                const int c = columns[f];
                if (c >= 0 && std::size_t(c) < row.size() && !row[c].empty())
                    ok = fields[f].read(record, row[c], error);
            }
            if (!ok)
                held[p].push_back({slot, cells_in_field_order(row, columns), error});
            else if (record.id == 0
                     && (columns[0] < 0 || std::size_t(columns[0]) >= row.size() || row[columns[0]].empty())) {
                unnumbered[p].push_back(local);
                kept[slot] = 1;
            } else {
                record.prepare();
                kept[slot] = 1;
            }
            ++local;
        });
        rows_in_part[p] = local;
    });
    if (std::find(split_ok.begin(), split_ok.end(), 0) != split_ok.end()) {
        mark_unreadable(key, QStringLiteral("unclosed quoted field"));
        return {};
    }
    note_read_well(key);
    // A row without id takes its 1-based position among the data rows.
    std::size_t before = 0;
    for (std::size_t p = 0; p < parsed.parts.size(); ++p) {
        for (const std::size_t local : unnumbered[p]) {
            R& record = list[offsets[p] + local];
            record.id = qint64(before + local + 1);
            record.prepare();
        }
        for (const HeldRow& h : held[p])
            hold_row(key, R::type_name, h.cells, h.error, qsizetype(before + (h.slot - offsets[p]) + 1));
        before += rows_in_part[p];
    }
    std::size_t at = 0;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const R&) { return !kept[at++]; }), list.end());
    log_loaded(key, qsizetype(list.size()));
    return list;
}

} // namespace kestrova::investments

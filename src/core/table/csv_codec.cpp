#include "core/table/csv_codec.h"

#include "core/base/number_format.h"
#include "core/table/column_inference.h"
#include "core/table/worker_pool.h"
#include "core/table/table_column.h"
#include "core/table/table_value_parse.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrova {

namespace {

// Work below this many bytes is done on the calling thread.
constexpr qsizetype kParallelBytes = 192 << 10;
// After reading this much, the field lists freed are given back to the system.
constexpr qsizetype kTrimBytes = 4 << 20;

// The workers' heaps keep what a large read freed (the field lists, as
// large as the table itself) as their own: it is handed back, so a read
// leaves the process no larger than the table it made.
void give_back_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// ---- reading ----------------------------------------------------------------

// One field of the input: a slice of the bytes; the flag marks doubled quotes inside.
struct RawField {
    static constexpr std::uint32_t kEscaped = 0x80000000u;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    bool escaped() const { return size & kEscaped; }
    std::uint32_t length() const { return size & ~kEscaped; }
};

QString utf8_error_text(unsigned char byte, std::size_t position, const char* what)
{
    return QStringLiteral("byte 0x%1 at offset %2 is not UTF-8 (%3)")
        .arg(int(byte), 2, 16, QLatin1Char('0'))
        .arg(position)
        .arg(QLatin1String(what));
}

// Length of the sequence starting at s[i] and the allowed range of its second byte; 0 if not a start byte.
int sequence_length(unsigned char c, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF) {
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED) // no surrogates
            high = 0x9F;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
        return 4;
    }
    return 0;
}

// The first byte that is not UTF-8: its offset (the input's size when all is
// well) and what is wrong with it. A plain value, so the scan keeps its
// position in a register instead of behind a pointer.
struct BadByte {
    std::size_t at = 0;
    const char* what = nullptr;
};

BadByte first_bad_utf8(const unsigned char* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        unsigned char low, high;
        const int length = sequence_length(c, low, high);
        if (length == 0)
            return {i, "invalid start byte"};
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return {i, "unexpected end of data"};
            const unsigned char next = s[i + k];
            const bool ok = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!ok)
                return {i, "invalid continuation byte"};
        }
        i += std::size_t(length);
    }
    return {n, nullptr};
}

bool is_utf8(const unsigned char* s, std::size_t n)
{
    return first_bad_utf8(s, n).what == nullptr;
}

constexpr std::array<bool, 256> make_field_end_table()
{
    std::array<bool, 256> table{};
    table[size_t(',')] = table[size_t('\n')] = table[size_t('\r')] = true;
    return table;
}
constexpr auto kFieldEnd = make_field_end_table();

// The first byte at or after p that is one of the listed bytes (up to four), or end.
// Bytes up to `readable` may be loaded (beyond `end`), which lets short fields use one vector compare.
template <char A, char B, char C, char D = C>
const char* find_any(const char* p, const char* end, const char* readable = nullptr)
{
#if defined(__SSE2__)
    if (!readable)
        readable = end;
    const __m128i a = _mm_set1_epi8(A), b = _mm_set1_epi8(B), c = _mm_set1_epi8(C), d = _mm_set1_epi8(D);
    for (; p < end && readable - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
        if (const int mask = _mm_movemask_epi8(hits))
            return std::min(p + __builtin_ctz(unsigned(mask)), end);
    }
    if (p >= end)
        return end;
#endif
    while (p < end && *p != A && *p != B && *p != C && *p != D)
        ++p;
    return p;
}

class Tokenizer {
public:
    Tokenizer(const char* begin, const char* end, const char* start = nullptr, qsizetype line = 1)
        : begin_(begin), end_(end), p_(start ? start : begin), line_(line)
    {
    }

    bool at_end() const { return p_ >= end_; }
    qsizetype consumed() const { return p_ - begin_; }
    const char* position() const { return p_; }
    qsizetype line() const { return line_; }
    const QString& error() const { return error_; }
    qsizetype error_line() const { return error_line_; }

    // A line of nothing but spaces and tabs counts as blank.
    bool skip_blank_line()
    {
        const char* q = p_;
        while (q < end_ && (*q == ' ' || *q == '\t'))
            ++q;
        if (q < end_ && *q != '\n' && *q != '\r')
            return false;
        p_ = q;
        end_line();
        return true;
    }

    // Calls on_field(index, field) for each field of one record; returns the
    // number of fields, or -1 with error() set.
    template <typename OnField>
    int read_record(OnField&& on_field)
    {
        int index = 0;
        for (;;) {
            RawField field;
            if (p_ < end_ && *p_ == '"') {
                if (!read_quoted(field))
                    return -1;
            } else {
                const char* start = p_;
                p_ = find_any<',', '\n', '\r'>(p_, end_);
                field = {std::uint32_t(start - begin_), std::uint32_t(p_ - start)};
            }
            on_field(index++, field);
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            end_line();
            return index;
        }
    }

private:
    void end_line()
    {
        if (p_ < end_) {
            if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n')
                ++p_;
            ++p_;
        }
        ++line_;
    }

    bool read_quoted(RawField& field)
    {
        const char* start = ++p_;
        bool escaped = false;
        for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(p_, '"', size_t(end_ - p_)));
            if (!quote) {
                error_ = QStringLiteral("a quoted field opened in row %1 is never closed")
                             .arg(line_ - 1);
            error_line_ = line_;
                return false;
            }
            if (quote + 1 < end_ && quote[1] == '"') {
                escaped = true;
                p_ = quote + 2;
                continue;
            }
            field = {std::uint32_t(start - begin_), std::uint32_t(quote - start) | (escaped ? RawField::kEscaped : 0)};
            p_ = quote + 1;
            break;
        }
        if (p_ < end_ && !kFieldEnd[static_cast<unsigned char>(*p_)]) {
            error_ = QStringLiteral("unexpected character after a closing quote in line %1")
                         .arg(line_);
            error_line_ = line_;
            return false;
        }
        return true;
    }

    const char* begin_;
    const char* end_;
    const char* p_;
    qsizetype line_;
    QString error_;
    qsizetype error_line_ = 0;
};

std::string unescaped(const char* base, RawField field)
{
    const char* p = base + field.start;
    if (!field.escaped())
        return std::string(p, field.length());
    std::string text;
    text.reserve(field.length());
    for (const char* end = p + field.length(); p < end; ++p) {
        text.push_back(*p);
        if (*p == '"') // inside quotes every quote is doubled
            ++p;
    }
    return text;
}

// Unnamed columns and repeated names become distinct: an empty name is
// "Unnamed: {index}", a repeat takes the first free ".n" suffix.
QStringList header_names(const std::vector<std::string>& fields)
{
    QStringList names;
    for (size_t i = 0; i < fields.size(); ++i)
        names << (fields[i].empty() ? QStringLiteral("Unnamed: %1").arg(i) : text_from_utf8(fields[i]));
    const QSet<QString> original(names.cbegin(), names.cend());
    QSet<QString> used;
    QHash<QString, int> counts;
    for (QString& name : names) {
        int count = counts.value(name);
        const QString base = name;
        if (count > 0) {
            while (original.contains(base + u'.' + QString::number(count))
                   || used.contains(base + u'.' + QString::number(count)))
                ++count;
            name = base + u'.' + QString::number(count);
        }
        counts[base] = count + 1;
        used.insert(name);
    }
    return names;
}

// The fields of each column, per chunk of rows.
using ChunkFields = std::vector<std::vector<RawField>>;

// The fields of one column as the kind inference reads them: the column's
// part of every chunk in turn, read where the tokenizer left them. Copying
// them into one list first would cost a fresh allocation per column and read.
class RawFields {
public:
    RawFields(const char* base, const std::vector<ChunkFields>& chunks, std::size_t column) : base_(base)
    {
        for (const ChunkFields& chunk : chunks) {
            const std::vector<RawField>& fields = chunk[column];
            if (!fields.empty())
                parts_.push_back({size_, fields.data(), fields.size()});
            size_ += fields.size();
        }
    }

    std::size_t size() const { return size_; }
    std::string_view view(std::size_t i) const
    {
        const RawField& f = at(i);
        return {base_ + f.start, f.length()};
    }
    void append_text(std::size_t i, std::string& out) const
    {
        const RawField& f = at(i);
        if (f.escaped())
            out += unescaped(base_, f);
        else
            out.append(base_ + f.start, f.length());
    }

private:
    struct Part {
        std::size_t first;
        const RawField* fields;
        std::size_t count;
    };

    // Reads go row after row, so the part of the last read nearly always holds the next.
    const RawField& at(std::size_t i) const
    {
        if (i - parts_[part_].first >= parts_[part_].count) {
            part_ = std::size_t(std::upper_bound(parts_.begin(), parts_.end(), i,
                                                 [](std::size_t row, const Part& p) { return row < p.first; })
                                - parts_.begin())
                    - 1;
        }
        const Part& p = parts_[part_];
        return p.fields[i - p.first];
    }

    const char* base_;
    std::vector<Part> parts_;
    std::size_t size_ = 0;
    mutable std::size_t part_ = 0;
};

// Columns are typed independently; large files share the work among the pool.
// With `free_fields`, a column's fields are freed once it is built, so the
// next column's storage can reuse that memory.
void build_columns(const char* base, std::vector<ChunkFields>& chunks, const QStringList& names,
                   std::vector<TableColumn>& columns, bool parallel, bool free_fields)
{
    auto build_one = [&](std::size_t c) {
        columns[c] = inference::build_from_texts(names[qsizetype(c)], RawFields(base, chunks, c));
        if (free_fields) {
            for (ChunkFields& chunk : chunks)
                std::vector<RawField>().swap(chunk[c]);
        }
    };
    if (!parallel || columns.size() <= 1) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            build_one(c);
        return;
    }
    WorkerPool::instance().run(columns.size(), build_one);
}

// The field lists of a shared-out read are kept for the next one when they
// are small. Allocated afresh, they came from the allocator's shared heaps
// with every worker at them at once, in memory the system had just taken
// back, which cost about a quarter of a 10,000-row read. One set is kept, of
// at most this size; larger ones are freed as the columns are built.
constexpr std::size_t kSpareFieldBytes = 1 << 20;

std::size_t field_bytes(const std::vector<ChunkFields>& chunks)
{
    std::size_t bytes = 0;
    for (const ChunkFields& chunk : chunks)
        for (const std::vector<RawField>& fields : chunk)
            bytes += fields.capacity() * sizeof(RawField);
    return bytes;
}

class SpareFields {
public:
    static std::vector<ChunkFields> take()
    {
        const std::lock_guard lock(mutex());
        return std::exchange(spare(), {});
    }

    static void give_back(std::vector<ChunkFields> chunks)
    {
        const std::lock_guard lock(mutex());
        if (spare().empty())
            spare() = std::move(chunks);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::vector<ChunkFields>& spare()
    {
        static std::vector<ChunkFields> instance;
        return instance;
    }
};

CsvReadResult failure(CsvStatus status, QString reason, qsizetype line = 0)
{
    CsvReadResult result;
    result.status = status;
    result.error = std::move(reason);
    result.line = line;
    return result;
}

// The input's first byte that is not UTF-8 as a failure naming its line (from
// 1), so a message can point the user at it; none when every byte is well formed.
std::optional<CsvReadResult> invalid_utf8(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const BadByte fault = first_bad_utf8(s, size_t(bytes.size()));
    if (!fault.what)
        return std::nullopt;
    const qsizetype line = 1 + std::count(bytes.data(), bytes.data() + fault.at, '\n');
    return failure(CsvStatus::InvalidUtf8, utf8_error_text(s[fault.at], fault.at, fault.what), line);
}

// The fields' vectors are sized once from the first rows, so they rarely grow again.
constexpr qsizetype kSampleRows = 64;

void reserve_for_estimate(std::vector<std::vector<RawField>>& fields, qsizetype total_bytes, qsizetype header_bytes,
                          qsizetype consumed, qsizetype records)
{
    const double per_row = double(std::max<qsizetype>(consumed - header_bytes, 1)) / double(records - 1);
    const auto rows = size_t(double(total_bytes - header_bytes) / per_row * 1.05) + 16;
    for (auto& column : fields)
        column.reserve(rows);
}

// ---- writing ----------------------------------------------------------------

constexpr std::int64_t kMsecsPerDay = 86'400'000;

// A growing output buffer written through raw pointers: one bounds check per value.
class OutBuffer {
public:
    explicit OutBuffer(qsizetype initial)
    {
        data_.resize(std::max<qsizetype>(initial, 256));
        p_ = data_.data();
    }

    char* room(qsizetype bytes)
    {
        if (data_.data() + data_.size() - p_ < bytes) {
            const qsizetype used = p_ - data_.data();
            data_.resize(std::max(data_.size() * 2, used + bytes));
            p_ = data_.data() + used;
        }
        return p_;
    }
    void advance(char* to) { p_ = to; }
    void put(char c) { *room(1) = c, ++p_; }
    void put(const char* text, qsizetype size)
    {
        std::memcpy(room(size), text, size_t(size));
        p_ += size;
    }
    QByteArray take()
    {
        data_.resize(p_ - data_.data());
        return std::move(data_);
    }

private:
    QByteArray data_;
    char* p_ = nullptr;
};

class Writer {
public:
    explicit Writer(OutBuffer& out) : out_(out) {}

    void text(std::string_view utf8, bool lone_field, bool first_of_file, const char* readable = nullptr)
    {
        const char* begin = utf8.data();
        const char* end = begin + utf8.size();
        if (find_any<',', '"', '\n', '\r'>(begin, end, readable) == end
            && !blank_or_bom(utf8, lone_field, first_of_file)) {
            out_.put(begin, qsizetype(utf8.size()));
            return;
        }
        char* p = out_.room(qsizetype(utf8.size()) * 2 + 2);
        *p++ = '"';
        for (const char c : utf8) {
            if (c == '"')
                *p++ = '"';
            *p++ = c;
        }
        *p++ = '"';
        out_.advance(p);
    }

    void missing(bool lone_field)
    {
        // A lone empty field would make a blank line, which reading skips.
        if (lone_field)
            out_.put("\"\"", 2);
    }

    void integer(std::int64_t value)
    {
        char* p = out_.room(24);
        out_.advance(std::to_chars(p, p + 24, value).ptr);
    }

    void decimal(double value, bool lone_field)
    {
        if (std::isnan(value))
            return missing(lone_field);
        char* p = out_.room(32);
        out_.advance(p + format_shortest_to(p, value));
    }

    void boolean(bool value)
    {
        if (value)
            out_.put("True", 4);
        else
            out_.put("False", 5);
    }

    void stamp(std::int64_t value, bool date_only, bool milliseconds)
    {
        char* buffer = out_.room(23);
        if (const int length = format_stamp(buffer, value, date_only, milliseconds)) {
            out_.advance(buffer + length);
            return;
        }
        const QDateTime when = datetime_from_stamp(value);
        const QByteArray text =
            (date_only ? when.toString(QStringLiteral("yyyy-MM-dd")) : Cell(when).to_display_text()).toLatin1();
        out_.put(text.constData(), text.size());
    }

    void cell(const Cell& value, bool lone_field, bool milliseconds, bool date_only)
    {
        switch (value.kind()) {
        case CellKind::Missing: return missing(lone_field);
        case CellKind::Int: return integer(value.int_value());
        case CellKind::Float: return decimal(value.float_value(), lone_field);
        case CellKind::Bool: return boolean(value.bool_value());
        case CellKind::Text: {
            const QByteArray utf8 = value.text_value().toUtf8();
            return text({utf8.constData(), size_t(utf8.size())}, lone_field, false);
        }
        case CellKind::DateTime: return stamp(stamp_from_datetime(value.datetime_value()), date_only, milliseconds);
        }
    }

    void put(char c) { out_.put(c); }
    void put(QByteArrayView bytes) { out_.put(bytes.data(), bytes.size()); }

private:
    // Reading skips a line of only spaces and tabs and drops a leading byte-order mark.
    static bool blank_or_bom(std::string_view utf8, bool lone_field, bool first_of_file)
    {
        if (lone_field && utf8.find_first_not_of(" \t") == std::string_view::npos)
            return true;
        return first_of_file && utf8.substr(0, 3) == "\xEF\xBB\xBF";
    }

    OutBuffer& out_;
};

bool at_midnight(std::int64_t stamp)
{
    return stamp == kMissingStamp || ((stamp % kMsecsPerDay) + kMsecsPerDay) % kMsecsPerDay == 0;
}

bool all_at_midnight(const TableColumn& column)
{
    if (column.kind == ColumnKind::Mixed)
        return std::all_of(column.cells.begin(), column.cells.end(), [](const Cell& cell) {
            return cell.kind() != CellKind::DateTime || at_midnight(stamp_from_datetime(cell.datetime_value()));
        });
    return std::all_of(column.stamps.begin(), column.stamps.end(), at_midnight);
}

// Date-only columns: a date-time column (or a date column read with a cell
// that is no date) whose every date-time falls at midnight.
bool written_date_only(const TableColumn& column)
{
    const bool dated = column.kind == ColumnKind::DateTime
                       || (column.kind == ColumnKind::Mixed && column.dates_among_texts);
    return dated && !column.datetimes_in_full && all_at_midnight(column);
}

void write_field(Writer& writer, const TableColumn& column, qsizetype row, bool lone_field, bool date_only)
{
    const auto r = size_t(row);
    switch (column.kind) {
    case ColumnKind::Int: return writer.integer(column.ints[r]);
    case ColumnKind::Float: return writer.decimal(column.floats[r], lone_field);
    case ColumnKind::Bool: return writer.boolean(column.bools[r] != 0);
    case ColumnKind::Text:
        if (column.is_missing(row))
            return writer.missing(lone_field);
        return writer.text(column.text_at(row), lone_field, false, column.arena.data() + column.arena.size());
    case ColumnKind::DateTime:
        if (column.is_missing(row))
            return writer.missing(lone_field);
        return writer.stamp(column.stamps[r], date_only, column.datetimes_with_msecs);
    case ColumnKind::Mixed: return writer.cell(column.cells[r], lone_field, column.datetimes_with_msecs, date_only);
    }
}

qsizetype estimated_size(const std::vector<TableColumn>& columns, qsizetype rows)
{
    qsizetype bytes = 64;
    for (const TableColumn& column : columns)
        bytes += qsizetype(column.arena.size()) + rows * (column.kind == ColumnKind::Text ? 3 : 20);
    return bytes;
}

} // namespace

namespace {

// Splits the records after the header into fields, from `start` up to the
// record that ends at `stop`. False with `error` set when the input does not
// tokenize; with `exact` false the chunk did not end exactly at `stop`.
bool tokenize_rows(const char* begin, const char* end, const char* start, qsizetype line_at_start, const char* stop,
                   std::size_t width, ChunkFields& fields, CsvReadResult& error, bool& exact)
{
    Tokenizer tokenizer(begin, end, start, line_at_start);
    fields.resize(width); // emptied, keeping what a read before reserved
    for (std::vector<RawField>& column : fields)
        column.clear();
    const qsizetype start_offset = start - begin;
    qsizetype records = 0;
    while (!tokenizer.at_end() && tokenizer.position() < stop) {
        if (++records == kSampleRows)
            reserve_for_estimate(fields, stop - begin, start_offset, tokenizer.consumed(), records);
        if (tokenizer.skip_blank_line())
            continue;
        const qsizetype line = tokenizer.line();
        const int count = tokenizer.read_record([&](int index, RawField f) {
            if (size_t(index) < width)
                fields[size_t(index)].push_back(f);
        });
        if (count < 0) {
            error = failure(CsvStatus::ParseError, tokenizer.error(), tokenizer.error_line());
            return false;
        }
        if (size_t(count) > width) {
            error = failure(CsvStatus::ParseError,
                            QStringLiteral("line %2 has %3 fields where the header has %1")
                                .arg(width)
                                .arg(line)
                                .arg(count),
                            line);
            return false;
        }
        for (size_t c = size_t(count); c < width; ++c)
            fields[c].push_back({});
    }
    exact = tokenizer.position() == stop;
    return true;
}

// Large inputs are cut into chunks at line breaks, tokenized and checked in
// parallel. A chunk start is a true record start when the chunk before it
// ended exactly there, so any cut inside a quoted field shows as a mismatch;
// then, and on any error, the caller falls back to the single pass (which
// also gives the exact message and line). True when the chunks were usable.
bool tokenize_in_chunks(const char* begin, const char* end, const char* body, std::size_t width,
                        std::vector<ChunkFields>& chunks)
{
    WorkerPool& pool = WorkerPool::instance();
    const auto count = std::min<std::size_t>(pool.size(), std::size_t((end - body) / (kParallelBytes / 2)));
    if (count < 2)
        return false;
    std::vector<const char*> starts(count + 1);
    starts[0] = body;
    starts[count] = end;
    for (std::size_t k = 1; k < count; ++k) {
        const char* guess = body + (end - body) * qsizetype(k) / qsizetype(count);
        const void* line_break = std::memchr(guess, '\n', size_t(end - guess));
        starts[k] = std::max(starts[k - 1], line_break ? static_cast<const char*>(line_break) + 1 : end);
    }
    chunks.resize(count);
    std::vector<char> usable(count, 0);
    pool.run(count, [&](std::size_t k) {
        const auto* from = reinterpret_cast<const unsigned char*>(starts[k]);
        if (!is_utf8(from, size_t(starts[k + 1] - starts[k])))
            return;
        CsvReadResult error;
        bool exact = false;
        usable[k] = tokenize_rows(begin, end, starts[k], 1, starts[k + 1], width, chunks[k], error, exact) && exact;
    });
    return std::all_of(usable.begin(), usable.end(), [](char ok) { return ok != 0; });
}

} // namespace

CsvReadResult read_csv_bytes(QByteArrayView bytes)
{
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    if (bytes.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    if (end - begin >= qsizetype(RawField::kEscaped)) {
        if (auto bad = invalid_utf8(bytes))
            return std::move(*bad);
        return failure(CsvStatus::ParseError, QStringLiteral("file larger than 2 GiB"));
    }
    // A large input checks its encoding chunk by chunk along with tokenizing.
    const bool parallel = end - begin >= kParallelBytes && WorkerPool::instance().size() > 1;
    if (!parallel) {
        if (auto bad = invalid_utf8(bytes))
            return std::move(*bad);
    }

    Tokenizer tokenizer(begin, end);
    while (!tokenizer.at_end() && tokenizer.skip_blank_line()) {
    }
    std::vector<std::string> header;
    const bool no_columns = tokenizer.at_end();
    const bool header_ok =
        !no_columns && tokenizer.read_record([&](int, RawField f) { header.push_back(unescaped(begin, f)); }) >= 0;
    const char* body = tokenizer.position();
    std::vector<ChunkFields> chunks;
    if (parallel)
        chunks = SpareFields::take();
    const bool chunked = parallel && header_ok && tokenize_in_chunks(begin, end, body, header.size(), chunks);
    if (parallel && !chunked) {
        if (auto bad = invalid_utf8(bytes))
            return std::move(*bad);
    } else if (chunked) {
        const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
        if (!is_utf8(head, size_t(body - bytes.data())))
            if (auto bad = invalid_utf8(bytes))
                return std::move(*bad);
    }
    if (no_columns)
        return failure(CsvStatus::NoColumns, QStringLiteral("No columns to parse from file"));
    if (!header_ok)
        return failure(CsvStatus::ParseError, tokenizer.error(), tokenizer.error_line());
    const size_t width = header.size();

    if (!chunked) {
        chunks.resize(1);
        CsvReadResult error;
        bool exact = false;
        if (!tokenize_rows(begin, end, body, tokenizer.line(), end, width, chunks.front(), error, exact))
            return error;
    }

    const QStringList names = header_names(header);
    std::vector<TableColumn> columns(width);
    const bool spare = parallel && field_bytes(chunks) <= kSpareFieldBytes;
    build_columns(begin, chunks, names, columns, parallel, !spare);
    if (spare)
        SpareFields::give_back(std::move(chunks));
    else
        std::vector<ChunkFields>().swap(chunks);
    const qsizetype rows = width > 0 ? columns.front().size() : 0;
    CsvReadResult result;
    result.table = TableAccess::make(std::move(columns), rows);
    if (end - begin >= kTrimBytes)
        give_back_free_memory();
    return result;
}

namespace {

void write_rows(OutBuffer& out, const std::vector<TableColumn>& columns, const std::vector<char>& date_only,
                QByteArrayView line_end, qsizetype from, qsizetype to)
{
    Writer writer(out);
    const bool lone = columns.size() == 1;
    for (qsizetype row = from; row < to; ++row) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                writer.put(',');
            write_field(writer, columns[c], row, lone, date_only[c]);
        }
        writer.put(line_end);
    }
}

} // namespace

Utf8Fault first_utf8_fault(QByteArrayView bytes)
{
    const auto fault = invalid_utf8(bytes);
    return fault ? Utf8Fault{fault->error, fault->line} : Utf8Fault{};
}

QByteArray write_csv_bytes(const Table& table, QByteArrayView line_end)
{
    const auto& columns = TableAccess::columns(table);
    const qsizetype rows = table.row_count();
    const bool lone = columns.size() == 1;
    const qsizetype estimate = estimated_size(columns, rows);
    OutBuffer out(estimate);
    Writer writer(out);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            writer.put(',');
        const QByteArray name = columns[c].name.toUtf8();
        writer.text({name.constData(), size_t(name.size())}, lone, c == 0);
    }
    writer.put(line_end);
    std::vector<char> date_only(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        date_only[c] = written_date_only(columns[c]);

    WorkerPool& pool = WorkerPool::instance();
    const auto parts = std::min<std::size_t>(pool.size(), std::size_t(estimate / kParallelBytes));
    if (parts < 2 || rows < qsizetype(parts)) {
        write_rows(out, columns, date_only, line_end, 0, rows);
        return out.take();
    }
    // Row ranges are written side by side, then laid end to end.
    QByteArray header = out.take();
    std::vector<QByteArray> pieces(parts);
    pool.run(parts, [&](std::size_t k) {
        const qsizetype from = rows * qsizetype(k) / qsizetype(parts);
        const qsizetype to = rows * qsizetype(k + 1) / qsizetype(parts);
        OutBuffer piece(estimate / qsizetype(parts) + 64);
        write_rows(piece, columns, date_only, line_end, from, to);
        pieces[k] = piece.take();
    });
    std::vector<qsizetype> offsets(parts + 1, header.size());
    for (std::size_t k = 0; k < parts; ++k)
        offsets[k + 1] = offsets[k] + pieces[k].size();
    QByteArray bytes(offsets[parts], Qt::Uninitialized);
    std::memcpy(bytes.data(), header.constData(), size_t(header.size()));
    pool.run(parts, [&](std::size_t k) {
        std::memcpy(bytes.data() + offsets[k], pieces[k].constData(), size_t(pieces[k].size()));
        pieces[k] = QByteArray();
    });
    return bytes;
}

} // namespace kestrova

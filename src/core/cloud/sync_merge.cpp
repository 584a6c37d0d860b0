/*
 * Merges the local and remote copies of one table row by row, using a record of what both held
 * after the last good sync. Rows are first reduced to two 64-bit hashes, an identity key and a
 * content digest, so that matching and change detection need no cell-by-cell comparison.
 * merge_for_sync digests both copies under one key rule, walks the remote rows and then the
 * unmatched local rows, and builds the merged table from the chosen row numbers. The digests it
 * returns can go through pack_base, and unpack_base turns those bytes into the base for a later
 * merge. Changing how anything is hashed makes stored bases stop matching.
 */
#include "core/cloud/sync_merge.h"

#include "core/table/table_merge.h"
#include "core/table/worker_pool.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

// Each step can be undone, so different inputs never give the same output. Zero stays zero.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// A fixed hash (the record keeps it between runs and versions), 8 bytes a step.
std::uint64_t hash_bytes(const char* data, std::size_t size, std::uint64_t seed)
{
    // The length goes into the starting state, so texts that differ only in trailing zero bytes
    // still start apart.
    std::uint64_t h = mix(seed ^ (std::uint64_t(size) * 0x9E3779B97F4A7C15ULL));
    while (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        h = mix(h ^ word) * 0x9E3779B97F4A7C15ULL;
        data += 8;
        size -= 8;
    }
    // Between 0 and 7 bytes are left here; the rest of the word stays zero, so the hash never
    // depends on bytes past the end.
    std::uint64_t tail = 0;
    std::memcpy(&tail, data, size);
    return mix(h ^ tail ^ (std::uint64_t(size) << 56));
}

// Both storage forms are hashed as UTF-8, so a text hashes the same whichever way its table holds
// it.
std::uint64_t hash_text(const CellView& cell, std::uint64_t seed)
{
    if (cell.is_utf8())
        return hash_bytes(cell.utf8().data(), std::size_t(cell.utf8().size()), seed);
    const QByteArray bytes = cell.text().toString().toUtf8();
    return hash_bytes(bytes.constData(), std::size_t(bytes.size()), seed);
}

bool empty_text(const CellView& cell)
{
    return cell.kind() == CellKind::Text && (cell.is_utf8() ? cell.utf8().isEmpty() : cell.text().isEmpty());
}

// Type tags mixed into the hashes, so that equal raw bits of different kinds, such as a number and
// a date-time, do not count as one value.
constexpr std::uint64_t kNumber = 0x6e;
constexpr std::uint64_t kBool = 0x62;
constexpr std::uint64_t kText = 0x74;
constexpr std::uint64_t kStamp = 0x64;

// 0 for no value (missing, empty text, not a number): such a cell counts as absent.
std::uint64_t cell_hash(const CellView& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing: return 0;
    case CellKind::Int:
    case CellKind::Float: {
        // Whole numbers go through double so that 2 and 2.0 have the same bits and therefore the
        // same hash.
        double value = cell.kind() == CellKind::Int ? double(cell.int_value()) : cell.float_value();
        if (!std::isfinite(value))
            return 0;
        if (value == 0)
            value = 0; // -0.0 is 0
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        // Setting the lowest bit keeps a real value from hashing to 0, which is reserved for
        // absent cells. The other kinds below do the same.
        return mix(bits ^ (kNumber << 56)) | 1;
    }
    case CellKind::Bool: return mix((kBool << 56) | (cell.bool_value() ? 1 : 2)) | 1;
    case CellKind::Text: return empty_text(cell) ? 0 : hash_text(cell, kText) | 1;
    case CellKind::DateTime: {
        // Rounds down to the second on both sides of zero, where plain division would round
        // negative stamps up: 1999 gives 1, -1 gives -1 and -1001 gives -2.
        const std::int64_t seconds = cell.stamp() >= 0 ? cell.stamp() / 1000 : -((-cell.stamp() + 999) / 1000);
        return mix(std::uint64_t(seconds) ^ (kStamp << 56)) | 1;
    }
    }
    return 0;
}

// Ids read as whole numbers where they are (2, 2.0 and "2" are one id).
std::optional<std::int64_t> whole_id(const CellView& cell)
{
    switch (cell.kind()) {
    case CellKind::Int: return cell.int_value();
    case CellKind::Float: {
        const double value = cell.float_value();
        // Below this bound a double holds whole numbers exactly, so the cast loses nothing; 2.5,
        // infinities and larger values are not whole ids.
        if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.0e15)
            return std::int64_t(value);
        return std::nullopt;
    }
    case CellKind::Text: {
        bool ok = false;
        // Surrounding spaces and leading zeros do not count: " 007 " is id 7.
        const qint64 value = cell.text().toString().trimmed().toLongLong(&ok);
        if (ok)
            return value;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::uint64_t id_hash(const CellView& cell)
{
    // Hashes the integer itself, not its double as cell_hash does, so that large neighbouring ids
    // keep separate keys.
    if (const auto whole = whole_id(cell))
        return mix(std::uint64_t(*whole) ^ (kNumber << 56));
    if (cell.kind() == CellKind::Text) {
        const QByteArray bytes = cell.text().toString().trimmed().toUtf8();
        return hash_bytes(bytes.constData(), std::size_t(bytes.size()), kText);
    }
    return cell_hash(cell);
}

// Looks up the column positions and hashes the column names once per table, then digests single
// rows. It holds a reference, so the table must outlive it; its row methods change nothing, which
// lets several workers share one hasher.
class RowHasher {
public:
    RowHasher(const Table& table, bool with_created_at)
        : table_(table)
        , id_(table.column_index(u"id"_s))
        , created_(with_created_at ? table.column_index(u"created_at"_s) : -1)
    {
        for (int column = 0; column < table.column_count(); ++column) {
            const QByteArray name = table.column_name(column).toUtf8();
            names_.push_back(hash_bytes(name.constData(), std::size_t(name.size()), 0x636f6c));
        }
    }

    bool has_id() const { return id_ >= 0; }

    std::uint64_t content(qsizetype row) const
    {
        // Adding up the cell hashes makes column order irrelevant, and mixing in the column name
        // keeps a value that moves to another column from looking unchanged. Absent cells add
        // nothing, so a column that is empty in a row equals one the table lacks.
        std::uint64_t sum = 0;
        for (int column = 0; column < int(names_.size()); ++column) {
            const std::uint64_t value = cell_hash(table_.view(row, column));
            if (value != 0)
                sum += mix(value ^ names_[size_t(column)]);
        }
        // A row without any value sums to 0, which would read as unknown content in a base, so it
        // becomes 1.
        return sum == kUnknownContent ? 1 : sum;
    }

    // With an id: the id and the creation stamp; without: the values.
    std::uint64_t key(qsizetype row, std::uint64_t content) const
    {
        // Not yet unique for equal rows; digest_rows adds the occurrence count afterwards.
        if (id_ < 0)
            return content;
        std::uint64_t key = id_hash(table_.view(row, id_));
        // The stamp counts to the second, so a copy that has lost its milliseconds still gives the
        // same key.
        if (created_ >= 0)
            key = mix(key * 31 + cell_hash(table_.view(row, created_)));
        return key;
    }

private:
    const Table& table_;
    int id_;
    int created_;
    std::vector<std::uint64_t> names_;
};

// The underscore is escaped too, so different texts cannot give one name: "a b" becomes "a_20b"
// and "a_b" becomes "a_5fb".
QString safe_name_part(const QString& text)
{
    QString out;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
            out += QChar(char16_t(c));
        else
            out += u'_' + QString::number(c, 16).rightJustified(2, u'0');
    }
    return out;
}

// True only when `a` is strictly later. Any stamp beats an empty one, and two equal or two empty
// stamps give false, which the merge turns into a win for the remote row.
bool later_stamp(const Cell& a, const Cell& b)
{
    const auto empty = [](const Cell& c) {
        return c.is_missing() || (c.kind() == CellKind::Text && c.text_value().isEmpty());
    };
    if (empty(a))
        return false;
    if (empty(b))
        return true;
    if (a.kind() == CellKind::DateTime && b.kind() == CellKind::DateTime)
        return a.datetime_value() > b.datetime_value();
    // When either side is not a date-time, the texts are compared; ISO forms of the same layout
    // sort by time.
    return a.to_display_text() > b.to_display_text();
}

// The column of a row's last edit: updated_at, or last_updated where the
// file names it so (the investments files, stamped in ISO form).
int edit_stamp_column(const Table& table)
{
    const int updated = table.column_index(u"updated_at"_s);
    return updated >= 0 ? updated : table.column_index(u"last_updated"_s);
}

} // namespace

// Both copies must be keyed by the same rule or no row would match. If one copy has columns but no
// created_at, the answer is false for both; two copies without columns also give false.
bool keys_use_created_at(const Table& a, const Table& b)
{
    const bool a_has = a.has_column(u"created_at"_s);
    const bool b_has = b.has_column(u"created_at"_s);
    // A copy without columns (none yet, or the empty marker) has no say.
    return (a_has || b_has) && (a_has || a.column_count() == 0) && (b_has || b.column_count() == 0);
}

std::vector<RowDigest> digest_rows(const Table& table, bool with_created_at)
{
    const RowHasher hasher(table, with_created_at);
    // Sized up front so that each worker writes only to its own rows' elements and nothing is
    // reallocated meanwhile.
    std::vector<RowDigest> digests(size_t(table.row_count()));
    const qsizetype rows = table.row_count();
    const auto part = [&](qsizetype from, qsizetype to) {
        for (qsizetype row = from; row < to; ++row) {
            RowDigest& digest = digests[size_t(row)];
            digest.content = hasher.content(row);
            digest.key = hasher.key(row, digest.content);
        }
    };
    // Rows are digested apart from each other: large files in parallel.
    constexpr qsizetype kPiece = 8192;
    // Parallel from 32768 rows on. With 40000 rows there are 5 pieces, the last covering rows
    // 32768 to 39999.
    if (rows >= 4 * kPiece) {
        const std::size_t pieces = std::size_t((rows + kPiece - 1) / kPiece);
        WorkerPool::instance().run(pieces, [&](std::size_t piece) {
            part(qsizetype(piece) * kPiece, std::min(rows, qsizetype(piece + 1) * kPiece));
        });
    } else {
        part(0, rows);
    }
    // Runs after the pieces and in row order, because the count depends on the rows before. Three
    // equal rows get counts 0, 1 and 2 and so three keys, the same in any copy that holds three of
    // them.
    if (!hasher.has_id()) {
        QHash<std::uint64_t, int> seen; // equal rows of a file without ids
        for (RowDigest& digest : digests)
            digest.key = mix(digest.key + std::uint64_t(seen[digest.content]++) * 0x9E3779B97F4A7C15ULL);
    }
    return digests;
}

// `with_created_at` must be the value the digest was made with, or name and key describe different
// identities. Id 7 created on 2024-03-05 at 10:20:30 gives "r7_20240305102030"; a table without
// ids uses the key as 16 hex digits after "h".
QString row_child_name(const Table& table, qsizetype row, bool with_created_at, const RowDigest& digest)
{
    const int id = table.column_index(u"id"_s);
    if (id < 0)
        return u"h"_s + QString::number(digest.key, 16).rightJustified(16, u'0');
    const CellView id_cell = table.view(row, id);
    QString name = u"r"_s;
    // Read the same way as for the key, so 7, 7.0 and "7" name one child.
    if (const auto whole = whole_id(id_cell))
        name += QString::number(*whole);
    else
        name += safe_name_part(table.cell(row, id).to_display_text().trimmed());
    const int created = with_created_at ? table.column_index(u"created_at"_s) : -1;
    if (created >= 0) {
        const Cell stamp = table.cell(row, created);
        name += u'_';
        if (stamp.kind() == CellKind::DateTime)
            name += stamp.datetime_value().toString(u"yyyyMMddHHmmss"_s);
        else
            name += safe_name_part(stamp.to_display_text());
    }
    return name;
}

// If two digests share a key, the later row's content is the one remembered.
SyncBase base_of(const std::vector<RowDigest>& digests)
{
    SyncBase base;
    base.reserve(qsizetype(digests.size()));
    for (const RowDigest& digest : digests)
        base.insert(digest.key, digest.content);
    return base;
}

// Writes 16 bytes per row, the key and then the content, in row order and the machine's byte
// order: 3 rows give 48 bytes. unpack_base relies on this layout.
QByteArray pack_base(const std::vector<RowDigest>& digests)
{
    QByteArray packed(qsizetype(digests.size() * 16), Qt::Uninitialized);
    char* out = packed.data();
    for (const RowDigest& digest : digests) {
        std::memcpy(out, &digest.key, 8);
        std::memcpy(out + 8, &digest.content, 8);
        out += 16;
    }
    return packed;
}

std::optional<SyncBase> unpack_base(const QByteArray& packed)
{
    // A partial entry rejects the whole record. Empty input passes and gives an empty base, which
    // merges like no base at all, since no key is found in it.
    if (packed.size() % 16 != 0)
        return std::nullopt;
    SyncBase base;
    base.reserve(packed.size() / 16);
    for (qsizetype at = 0; at < packed.size(); at += 16) {
        RowDigest digest;
        std::memcpy(&digest.key, packed.constData() + at, 8);
        std::memcpy(&digest.content, packed.constData() + at + 8, 8);
        base.insert(digest.key, digest.content);
    }
    return base;
}

SyncMergeResult merge_for_sync(const SyncMergeInput& input)
{
    const Table& local = input.local;
    const Table& remote = input.remote;
    SyncMergeResult result;
    // Decided once for the pair, then used for both digests and later for the renumbering.
    result.with_created_at = keys_use_created_at(local, remote);
    const std::vector<RowDigest> local_d = digest_rows(local, result.with_created_at);
    const std::vector<RowDigest> remote_d = digest_rows(remote, result.with_created_at);

    QHash<std::uint64_t, qsizetype> local_by_key;
    local_by_key.reserve(qsizetype(local_d.size()));
    for (qsizetype row = 0; row < qsizetype(local_d.size()); ++row) {
        // The first local row of a key stands for it in the matching; further ones stay unmatched
        // and are kept by the second loop.
        if (!local_by_key.contains(local_d[size_t(row)].key))
            local_by_key.insert(local_d[size_t(row)].key, row);
    }

    const auto base_content = [&](std::uint64_t key) -> std::optional<std::uint64_t> {
        if (!input.base)
            return std::nullopt;
        const auto found = input.base->constFind(key);
        if (found == input.base->cend())
            return std::nullopt;
        return *found;
    };
    // In the base and gone on the other side: deleted there, unless changed here since.
    const auto deleted_elsewhere = [&](const RowDigest& digest) {
        const std::optional<std::uint64_t> base = base_content(digest.key);
        // Without a base entry the row is new and stays. With unknown content a later change
        // cannot be detected, so the deletion wins.
        return base && (*base == kUnknownContent || *base == digest.content);
    };
    const int local_updated = edit_stamp_column(local);
    const int remote_updated = edit_stamp_column(remote);
    const int local_id = local.column_index(u"id"_s);

    // Rows of the combined table (local rows, then remote rows) to keep, in
    // order: the remote copy's order (the same on every installation), then
    // the local rows it lacks.
    const qsizetype offset = local.row_count();
    // With 5 local rows, entry 3 is local row 3 and entry 7 is remote row 2. `digests` grows in
    // step with it, so both must be appended together.
    std::vector<qsizetype> kept;
    std::vector<RowDigest> digests;
    kept.reserve(size_t(local.row_count() + remote.row_count()));
    digests.reserve(kept.capacity());
    std::vector<bool> local_used(local_d.size(), false);

    for (qsizetype row = 0; row < remote.row_count(); ++row) {
        const RowDigest& theirs = remote_d[size_t(row)];
        const auto found = local_by_key.constFind(theirs.key);
        if (found == local_by_key.cend() || local_used[size_t(*found)]) {
            if (found == local_by_key.cend() && deleted_elsewhere(theirs))
                continue; // deleted here since the last sync
            if (found != local_by_key.cend())
                continue; // a second remote row of one key
            kept.push_back(offset + row);
            digests.push_back(theirs);
            continue;
        }
        const qsizetype mine_row = *found;
        local_used[size_t(mine_row)] = true;
        const RowDigest& mine = local_d[size_t(mine_row)];
        const std::optional<std::uint64_t> base = base_content(mine.key);
        // Unknown content cannot tell which side changed, so such a row, if the copies differ, is
        // settled by the edit stamps.
        const bool known = base && *base != kUnknownContent;
        bool take_remote = false;
        // Equal content is tested first, so the same edit made on both sides is no conflict. After
        // that, the side that still equals the base is the unchanged one and gives way.
        if (mine.content == theirs.content)
            take_remote = false;
        else if (known && *base == mine.content)
            take_remote = true;
        else if (known && *base == theirs.content)
            take_remote = false;
        else {
            // Changed on both sides: the later edit, else the account's copy.
            const Cell mine_stamp = local_updated >= 0 ? local.cell(mine_row, local_updated) : Cell();
            const Cell their_stamp = remote_updated >= 0 ? remote.cell(row, remote_updated) : Cell();
            take_remote = !later_stamp(mine_stamp, their_stamp);
            // Logged whichever side wins; a file without ids gives the local row number, counted
            // from 1.
            result.conflicts << (local_id >= 0 ? local.cell(mine_row, local_id).to_display_text()
                                               : QString::number(mine_row + 1));
        }
        // The winning row is taken whole; cells of the two versions are never mixed.
        kept.push_back(take_remote ? offset + row : mine_row);
        digests.push_back(take_remote ? theirs : mine);
    }
    for (qsizetype row = 0; row < local.row_count(); ++row) {
        if (local_used[size_t(row)])
            continue;
        const RowDigest& mine = local_d[size_t(row)];
        // Deleted there since the last sync (a second row of one key is the file's own and stays).
        if (local_by_key.value(mine.key) == row && deleted_elsewhere(mine))
            continue;
        kept.push_back(row);
        digests.push_back(mine);
    }

    const bool any_remote = std::any_of(kept.begin(), kept.end(), [&](qsizetype r) { return r >= offset; });
    // A local file without columns takes the remote copy's.
    const bool remote_columns = any_remote || local.column_count() == 0;
    // The combined table is built only when a remote row or the remote columns are needed;
    // otherwise every entry in `kept` is a local row number and the local table's columns stay as
    // they are.
    result.merged = remote_columns ? combine_tables(local, remote).take_rows(kept) : local.take_rows(kept);
    // The comparison includes order, so the same rows in another order also count as a change. The
    // second part covers a local file that gains columns but no rows.
    result.local_changed = digests != local_d || (local.column_count() == 0 && remote.column_count() > 0);

    // One id held by two rows made apart: the later-made one (then the
    // larger key) moves to the next free id, the same choice on either side.
    Table& merged = result.merged;
    const int id = merged.column_index(u"id"_s);
    const int created = result.with_created_at ? merged.column_index(u"created_at"_s) : -1;
    // Only where created_at is part of the key can two rows made apart with one id both get this
    // far; otherwise they share a key and were matched as one row.
    if (id >= 0 && created >= 0) {
        QHash<std::int64_t, qsizetype> holder;
        // Starts at 0, so new ids begin at 1 even if the existing ones are all negative.
        std::int64_t largest = 0;
        std::vector<qsizetype> moving;
        for (qsizetype row = 0; row < merged.row_count(); ++row) {
            const auto whole = whole_id(merged.view(row, id));
            if (!whole)
                continue;
            largest = std::max(largest, *whole);
            const auto it = holder.find(*whole);
            if (it == holder.end()) {
                holder.insert(*whole, row);
                continue;
            }
            const qsizetype first = *it;
            const std::int64_t a = merged.view(first, created).stamp();
            const std::int64_t b = merged.view(row, created).stamp();
            // Of two rows with id 5 created at 09:00 and 10:00, the 09:00 row keeps the id,
            // whichever comes first in the table. With a third holder, the current keeper is
            // compared again.
            const bool row_later = b != a ? b > a : digests[size_t(row)].key > digests[size_t(first)].key;
            if (row_later) {
                moving.push_back(row);
            } else {
                moving.push_back(first);
                *it = row;
            }
        }
        if (!moving.empty()) {
            // New ids follow creation time, then key, not row position, so installations with
            // different row orders hand them out alike.
            std::sort(moving.begin(), moving.end(), [&](qsizetype a, qsizetype b) {
                const std::int64_t sa = merged.view(a, created).stamp();
                const std::int64_t sb = merged.view(b, created).stamp();
                return sa != sb ? sa < sb : digests[size_t(a)].key < digests[size_t(b)].key;
            });
            // Waits until the scan has seen the largest id of the whole table: if that is 8, two
            // moving rows get 9 and 10.
            for (const qsizetype row : moving)
                merged.set_cell(row, id, Cell(std::int64_t(++largest)));
            // The id is part of both key and content, so the moved rows need new digests; without
            // them the next base would describe rows that no longer exist.
            const RowHasher hasher(merged, result.with_created_at);
            for (const qsizetype row : moving) {
                RowDigest& digest = digests[size_t(row)];
                digest.content = hasher.content(row);
                digest.key = hasher.key(row, digest.content);
            }
            result.local_changed = true;
        }
    }
    result.digests = std::move(digests);
    return result;
}

} // namespace kestrova

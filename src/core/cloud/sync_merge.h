#pragma once

#include "core/table/table.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

// One row as the sync knows it: its identity and a digest of its values.
// The identity is the row's `id` and, where the file has a `created_at`
// column, its `created_at` (two installations give out the same next id,
// never the same creation stamp). A file without `id` knows a row by its
// values (and how many equal rows come before it).
struct RowDigest {
    std::uint64_t key = 0;
    std::uint64_t content = 0;
    bool operator==(const RowDigest&) const = default;
};

// How one pair of copies of a file is keyed: with created_at when the
// copies that have columns all have it.
bool keys_use_created_at(const Table& a, const Table& b);

// The digest of every row. Values compare as the database keeps them:
// whole and decimal numbers of one value are one value, an empty text is
// no value, date-times count to the second, column order does not matter.
std::vector<RowDigest> digest_rows(const Table& table, bool with_created_at);

// The database child name of one row, made from its identity: letters,
// digits and '-' as they are, every other byte as '_' and two hex digits.
QString row_child_name(const Table& table, qsizetype row, bool with_created_at, const RowDigest& digest);

// What both sides held after a file's last good sync, by row key. A key
// whose content is unknown (a record of an older version knew only the
// keys) holds kUnknownContent.
using SyncBase = QHash<std::uint64_t, std::uint64_t>;
inline constexpr std::uint64_t kUnknownContent = 0;
SyncBase base_of(const std::vector<RowDigest>& digests);
QByteArray pack_base(const std::vector<RowDigest>& digests);
std::optional<SyncBase> unpack_base(const QByteArray& packed);

struct SyncMergeInput {
    const Table& local;
    const Table& remote;
    // The file's rows as of the last good sync; absent when never synced.
    const std::optional<SyncBase>& base;
};

struct SyncMergeResult {
    Table merged;
    std::vector<RowDigest> digests; // of the merged rows, in order
    bool with_created_at = false;
    // The merged rows differ from the local file's (a write is needed).
    bool local_changed = false;
    // Rows changed on both sides since the base (or, without a base, held
    // with different values by both): the later updated_at won, else the
    // remote version. Their ids, for the log.
    QStringList conflicts;
};

// Three-way merge of the local and the remote copy of one file against
// the base:
//  - a row equal on both sides stays;
//  - a row changed on one side only (the other equal to its base) takes
//    that side's version;
//  - a row changed on both sides, or held differently by both without a
//    base, takes the later updated_at (or last_updated, in a file without
//    updated_at); a tie or no stamp takes the remote;
//  - a row in the base and gone on one side was deleted there, unless the
//    other side changed it since (the change is kept);
//  - a row on one side only and not in the base is new there and kept.
// Rows keep the local order; rows new from the remote follow in remote
// order. Two rows with one id but different identities (both made apart
// with the same next id): the later-made one moves to the next free id, on
// both installations alike.
SyncMergeResult merge_for_sync(const SyncMergeInput& input);

} // namespace kestrova

#pragma once

#include "core/table/table.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// Which rows of two copies of one file are the same row. A row is known by
// its `id` and, where both copies have a `created_at` column, its
// `created_at` too: two rows with one id but different creation stamps were
// made apart (each installation takes the next id of its own copy).
class SyncRowKeys {
public:
    SyncRowKeys(const Table& local, const Table& remote);
    // Without an `id` column in both copies rows have no identity.
    bool usable() const { return id_local_ >= 0 && id_remote_ >= 0; }
    bool with_created_at() const { return created_local_ >= 0 && created_remote_ >= 0; }
    QString local_key(qsizetype row) const;
    QString remote_key(qsizetype row) const;

private:
    const Table& local_;
    const Table& remote_;
    int id_local_, id_remote_, created_local_, created_remote_;
};

// The keys of every row of one table, as a later sync of its file finds them
// (id, with created_at when the table has that column); absent without `id`.
std::optional<QStringList> table_row_keys(const Table& table);

struct SyncMergeInput {
    const Table& local;
    const Table& remote;
    // The rows both sides held after the file's last sync; absent when not known.
    const std::optional<QSet<QString>>& base;
    // The local file is as it was at that sync: a row both sides hold takes
    // the remote version.
    bool local_unchanged = false;
};

// Merges the local and the remote copy of one file that both have an `id`
// column:
//  - a row on both sides is one row: the later `updated_at` wins (a tie, or
//    no `updated_at`, keeps the remote version);
//  - a row both held at the last sync and now gone on one side was deleted
//    there: it is left out;
//  - a row on one side only is otherwise new there and kept; a new remote row
//    whose id a different local row holds gets the next free id.
// The rows come in the remote copy's order, then the local rows it lacks in
// local order; the columns are the local ones, then those only the remote has.
Table merge_for_sync(const SyncMergeInput& input);

} // namespace kestrova

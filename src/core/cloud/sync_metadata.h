#pragma once

#include "core/base/iso_time.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// What the engine last synced of one file.
struct SyncMetadata {
    QString module;
    QString filename;
    QString last_sync;     // ISO 8601 local date-time
    QString local_hash;    // MD5 hex of the file's bytes, "" when unreadable
    // The remote copy's writers' stamps as this file last saw them
    // (writers_digest); "" when not known, which never matches a remote copy.
    QString remote_hash;
    QString last_modified; // the file's modification time, ISO 8601 local, or ""
    qint64 sync_count = 0;
    // Records of older versions: the keys of the rows both sides held
    // after that sync (id, with created_at where the file has one). Read
    // as a base without values; a sync of this version writes row_base.
    std::optional<QStringList> row_keys;
    // Each row's key and value digest as of that sync (packed, see
    // pack_base): the base of the next three-way merge.
    std::optional<QByteArray> row_base;

    QString key() const { return file_key(module, filename); }
    static QString file_key(const QString& module, const QString& filename);
    bool operator==(const SyncMetadata&) const = default;
};

// File key to record, in insertion order (the order the file keeps).
class SyncMetadataMap {
public:
    const SyncMetadata* find(const QString& key) const;
    void insert_or_assign(const SyncMetadata& record);
    qsizetype size() const { return records_.size(); }
    const QList<SyncMetadata>& records() const { return records_; }
    // Takes each record of `other` whose key is new here or whose last sync
    // is later; the installation id when none is known here; the listing
    // fact when either has it.
    void take_newer(const SyncMetadataMap& other);

    // This installation's own key among the writers of each remote file.
    QString installation_id;
    // One complete listing of the account's files has been applied here.
    bool remote_listing_applied = false;

private:
    QList<SyncMetadata> records_;
};

struct SyncMetadataLoad {
    SyncMetadataMap map;
    QString error; // empty when the file loaded or does not exist
};

// Reads the metadata file; a missing file gives an empty map and no error.
SyncMetadataLoad load_sync_metadata_file(const QString& path);

// Writes the map (2-space indent, fields in record order), creating the
// folder; gives the error text, empty on success.
QString save_sync_metadata_file(const QString& path, const SyncMetadataMap& map);

// Two engines in one process keep their own maps of the same file: saving
// merges with what is on disk (later last sync wins per key), so one
// engine's save never drops a record the other wrote. Process-wide lock.
QString save_sync_metadata_merged(const QString& path, const SyncMetadataMap& map);


} // namespace kestrova

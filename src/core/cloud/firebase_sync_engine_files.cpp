// File syncs: read the local bytes under the store lock, merge off it with
// the remote copy and the file's base, write the merge back only when the
// file is still the one merged, then send the rows that changed.

#include "core/cloud/firebase_sync_engine_private.h"

#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/remote_table_codec.h"
#include "core/cloud/sync_merge.h"
#include "core/cloud/sync_remote_file.h"
#include "core/store/data_manager.h"
#include "core/store/store_files.h"
#include "core/table/table_merge.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

// How often a file sync merges again when the local file or the remote
// copy changed under it, before it leaves the file to the next sync.
constexpr int kMergeAttempts = 8;

// Worded once for both refusals in sync_file_once: a snapshot that came back with an error and
// bytes that do not parse well enough to be overwritten.
QString damaged_message(const QString& label, const QString& reason)
{
    return u"%1 could not be read (%2); nothing of it is synced until it reads again. "
           "The last good copies are in the backup folder."_s.arg(label, reason);
}

// Hashes bytes already in memory, because the record must describe exactly the bytes that were
// merged or written; reading the file again could pick up a later save. The text has the same form
// as that of get_file_hash.
QString md5_text(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The base of a record: the row digests of this version, or for a record
// of an older one the row keys alone (values unknown).
std::optional<SyncBase> base_of_record(const std::optional<SyncMetadata>& record)
{
    // A file without a record has no base at all, which differs from a base without rows: nothing
    // is known of an earlier state, so no missing row can count as deleted.
    if (!record)
        return std::nullopt;
    // Digests win over keys. Each completed sync sets row_base and resets row_keys, so a record
    // with keys alone takes the path below only until its first completed sync.
    if (record->row_base)
        return unpack_base(*record->row_base);
    if (!record->row_keys)
        return std::nullopt;
    // Older keys: the id, then (where the file had created_at) a unit
    // separator and created_at as displayed.
    bool with_created = false;
    // One key with a separator is enough to give the whole table a created_at column; keys without
    // one then get an empty cell there.
    for (const QString& key : *record->row_keys)
        with_created = with_created || key.contains(u'\x1f');
    Table keys(with_created ? QStringList{u"id"_s, u"created_at"_s} : QStringList{u"id"_s});
    for (const QString& key : *record->row_keys) {
        // For the key "42", separator, "T", split is 2, so left(2) gives the id 42 and mid(3)
        // gives T. Without a separator split is -1 and the whole key is the id.
        const qsizetype split = key.indexOf(u'\x1f');
        if (with_created)
            keys.append_row({Cell(split >= 0 ? key.left(split) : key), Cell(split >= 0 ? key.mid(split + 1) : QString())});
        else
            keys.append_row({Cell(key)});
    }
    // The keys hold created_at as displayed text. It becomes a date-time column before the rows
    // are digested, since the kind of a cell is part of what the digest is made from here. Column
    // 1 exists only when with_created is set.
    if (with_created)
        keys.convert_column(1, ColumnKind::DateTime);
    SyncBase base;
    // Only the key half of each digest is used. The content half would describe this two-column
    // helper table and not the real row, so it is replaced by the marker for unknown content.
    for (const RowDigest& digest : digest_rows(keys, with_created))
        base.insert(digest.key, kUnknownContent);
    return base;
}

} // namespace

// Wraps sync_file_once with the handling of cancellation: a sync asked for after a cancel ends
// before any work, and the guard below lives until the return, so it spans the whole sync.
SyncResult FirebaseSyncEngine::sync_file(const QString& module, const QString& filename, bool force)
{
    if (cancelled())
        return SyncResult::failure(u"Sync cancelled"_s);
    ActiveThread active(d_->mutex, d_->active_threads, d_->cancelled);
    SyncResult result = sync_file_once(module, filename, force);
    // A request cut short by the cancel comes back looking like a passing failure. Clearing
    // retryable keeps callers from treating it as one; a sync that still finished keeps its good
    // result.
    if (!result.ok && cancelled()) {
        qCInfo(lcSyncEngine).noquote()
            << u"Sync of "_s + file_label(module, filename) + u" cancelled; it is synced next time"_s;
        result.retryable = false;
    }
    return result;
}

// Each turn of the loop takes a fresh snapshot, reads the remote copy, merges, writes the local
// file, sends the changes and only then amends the record. The record comes last on purpose: after
// a failure at an earlier step the old base still stands, and the next sync merges against it
// again. A local save during the merge or a remote write before the send starts another turn.
SyncResult FirebaseSyncEngine::sync_file_once(const QString& module, const QString& filename, bool force)
{
    const QString label = file_label(module, filename);
    const QString path = d_->data_manager->get_file_path(module, filename);
    const QString node = module + u'/' + DirectFirebaseClient::remote_name(filename);
    const std::optional<SyncMetadata> record = d_->record_of(module, filename);
    // Made at the first write, not before: an engine that never syncs leaves no file behind.
    ensure_installation_id();
    QString installation;
    {
        // The id is copied out under the mutex so that the requests and merges below run without
        // holding it.
        QMutexLocker locker(&d_->mutex);
        installation = d_->metadata.installation_id;
    }
    // Not const: when a conditional send is refused, the base is replaced by the remote rows that
    // were read.
    std::optional<SyncBase> base = base_of_record(record);

    for (int attempt = 0;; ++attempt) {
        if (cancelled())
            return SyncResult::failure(u"Sync cancelled"_s);
        // Turns 0 to 7 may merge; the ninth gives up. The result is marked retryable with changes
        // waiting, since the file or its remote copy was still moving.
        if (attempt == kMergeAttempts)
            return SyncResult::transient(label + u" kept changing while it was merged; it is synced next time"_s, true);
        // The lock is held for the read alone; parsing and merging run without it.
        const DataManager::FileSnapshot snapshot = d_->data_manager->read_file_snapshot(module, filename);
        // A missing local file counts as success and sends nothing, so deleting the file never
        // deletes its rows from the database.
        if (!snapshot.stamp.exists)
            return {};
        if (!snapshot.error.isEmpty()) {
            const QString message = damaged_message(label, snapshot.error);
            qCCritical(lcSyncEngine).noquote() << message;
            return SyncResult::failure(message);
        }
        store_files::ReadResult parsed = store_files::parse_table(snapshot.bytes, label, {});
        // Syncing a partly read table would make its lost rows look deleted and take them out of
        // the remote copy too. The result is not retryable, because waiting does not repair the
        // file.
        if (!parsed.may_overwrite()) {
            const QString message = damaged_message(label, parsed.reason.isEmpty() ? u"the file does not parse"_s
                                                                                   : parsed.reason);
            qCCritical(lcSyncEngine).noquote() << message;
            return SyncResult::failure(message);
        }
        const Table local = std::move(parsed.table);
        const QByteArrayView local_line_end = store_files::line_end_in(snapshot.bytes);
        QString hash = md5_text(snapshot.bytes);
        QString modified = get_file_modified_time(path);
        // A file without a record counts as changed, so a failed download is then reported with
        // changes waiting.
        const bool local_changed = !record || record->local_hash != hash;

        // The shortcut is for the first turn only: a later turn happens because one side is known
        // to have changed. A forced sync skips it too, as it has rows to send even when nothing
        // differs.
        if (attempt == 0 && !force && record && !local_changed) {
            // A small read of the writers' stamps tells whether another
            // installation changed the copy since this file's last sync.
            const DataReply stamps = d_->client->request_data("GET", node + u"/metadata/writers"_s);
            // Nothing is waiting here: the local bytes still match the record, so only remote news
            // could have been missed.
            if (!stamps.ok())
                return SyncResult::transient(u"Download failed: "_s + stamps.message, false);
            if (writers_digest(stamps.value.toObject()) == record->remote_hash) {
                // Same bytes with another modification time, as after saving without an edit. Only
                // the time needs recording; the empty change leaves the base and the remote digest
                // as they are.
                if (record->last_modified != modified)
                    d_->amend_record(module, filename, hash, modified, [](SyncMetadata&) {});
                return {};
            }
        }

        // The header asks the database for the version of the node. When none comes back, etag
        // stays empty and the send below uses PATCH.
        const DataReply read = d_->client->request_data("GET", node, {}, {{"X-Firebase-ETag", "true"}});
        if (!read.ok())
            return SyncResult::transient(u"Download failed: "_s + read.message, local_changed);
        RemoteFile remote = decode_remote_file(read.value);
        remote.etag = read.etag;

        // No value at all is no copy yet (or a database started afresh), never
        // every row deleted: the local table is the first copy.
        const std::optional<SyncBase> none;
        const SyncMergeResult merged = merge_for_sync({local, remote.table, remote.exists ? base : none});
        // The merge has already settled these rows, so a conflict does not stop the sync; it is
        // logged and added to the report, which is shared between threads and therefore changed
        // under the mutex.
        if (!merged.conflicts.isEmpty()) {
            qCWarning(lcSyncEngine).noquote()
                << u"⚠️ %1: %2 rows were changed on both computers (ids %3); the later edit was kept, "
                   "else the account's copy"_s.arg(label).arg(merged.conflicts.size())
                       .arg(merged.conflicts.join(u", "_s));
            QMutexLocker locker(&d_->mutex);
            for (const QString& id : merged.conflicts)
                d_->report.conflicts << label + u" "_s + id;
        }
        if (merged.local_changed) {
            // The merge keeps the file's own line ends (a module that writes CR LF reads them back).
            const QByteArrayView line_end = !local_line_end.isEmpty() ? local_line_end
                                            : remote.crlf                ? QByteArrayView("\r\n")
                                                                         : QByteArrayView();
            const QByteArray bytes = DataManager::encode_table(merged.merged, line_end);
            // The snapshot's stamp guards the write: if the file was saved after the snapshot, it
            // is left alone and the next turn merges the newer bytes. Nothing has been sent in
            // this turn yet, so the base still fits.
            const DataManager::ConditionalWriteResult written = d_->data_manager->write_bytes_if_unchanged(
                module, filename, bytes, merged.merged.row_count(), snapshot.stamp);
            if (written.outcome == DataManager::ConditionalWrite::FileChanged) {
                qCInfo(lcSyncEngine).noquote() << label + u" changed while it was merged; merging again"_s;
                continue;
            }
            if (written.outcome == DataManager::ConditionalWrite::Failed) {
                qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + written.error;
                report_conflict(module, filename);
                return SyncResult::failure(written.error);
            }
            // The record must carry the hash of the merged bytes now on disk. With the snapshot's
            // hash, the next sync would take this engine's own write for a local edit.
            hash = md5_text(bytes);
            modified = get_file_modified_time(path);
            qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" by merging"_s;
        }

        // The local file decides when it has a line end: one with plain LF gives false even if the
        // remote copy says CR LF. The remote setting counts only for a file without any line end.
        const bool crlf = local_line_end.isEmpty() ? remote.crlf : local_line_end == QByteArrayView("\r\n");
        const RemoteChange change =
            remote_change(merged, remote, installation, QDateTime::currentDateTime(), force, crlf);
        // Holds if nothing has to be sent; after a send it is replaced by the digest of the stamps
        // that went out with the change.
        QString remote_hash = writers_digest(remote.writers);
        if (change.needed) {
            DataReply sent;
            // With a version known, PUT replaces the whole node, and if-match makes the database
            // refuse it when someone wrote in between. Without one, PATCH touches only the listed
            // paths, so rows written elsewhere meanwhile are not wiped.
            if (!remote.etag.isEmpty())
                sent = d_->client->request_data("PUT", node, compact(change.value), {{"if-match", remote.etag}});
            else
                sent = d_->client->request_data("PATCH", node, compact(change.patch));
            if (sent.answered && sent.status == 412) {
                // Written elsewhere since the read: merge again, with the copy
                // that was read as the base of this side's changes.
                qCInfo(lcSyncEngine).noquote() << label + u" was changed elsewhere meanwhile; merging again"_s;
                // Say the old base is row 1, the remote copy had 1 and 2, and the local file now
                // holds 1, 2 and 3. If row 2 was deleted elsewhere before the send, the old base
                // would make it look like a new local row and bring it back. Against base 1 and 2
                // it counts as deleted, and only row 3 is this side's addition.
                base = base_of(digest_rows(remote.table, merged.with_created_at));
                continue;
            }
            if (!sent.ok()) {
                // fail_upload logs and signals the error but returns a plain failure, so both
                // flags are set here. upload_file relies on retryable to avoid reporting the same
                // error twice.
                SyncResult failed = fail_upload(u"Direct Firebase upload failed: "_s + sent.message);
                failed.retryable = true;
                failed.changes_waiting = true;
                return failed;
            }
            remote_hash = writers_digest(change.writers);
            qCInfo(lcSyncEngine).noquote()
                << u"Successfully uploaded %1 via direct Firebase: %2 rows sent, %3 removed"_s.arg(label)
                       .arg(change.rows_set)
                       .arg(change.rows_removed);
        }
        // Reached only when both sides hold the merged rows, which makes their digests the right
        // base for the next merge. It also runs when nothing had to be written or sent, so a
        // record of keys alone is still converted.
        d_->amend_record(module, filename, hash, modified, [&](SyncMetadata& r) {
            r.remote_hash = remote_hash;
            r.row_keys.reset();
            r.row_base = pack_base(merged.digests);
        });
        return {};
    }
}

void FirebaseSyncEngine::resolve_conflict(const QString& module, const QString& filename, const Table& local,
                                          const Table& remote)
{
    const QString label = file_label(module, filename);
    const std::optional<SyncBase> none;
    // Rows can be matched only when both tables have an id column. Otherwise the remote table
    // replaces the local one whole. The merge gets no base, so a row found on one side only is not
    // taken for a deletion.
    const bool by_id = local.has_column(u"id"_s) && remote.has_column(u"id"_s);
    const Table result = by_id ? merge_for_sync({local, remote, none}).merged : remote;
    const QString failure = d_->data_manager->write_csv_checked(module, filename, result);
    if (!failure.isEmpty()) {
        qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + failure;
        report_conflict(module, filename);
        return;
    }
    if (!by_id) {
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" using remote data"_s;
        return;
    }
    // The merged table is so far only in the local file; this sync sends the rows in which the
    // remote copy differs. It is not forced, so equal rows are not sent again.
    const SyncResult sent = sync_file(module, filename, false);
    if (sent.ok) {
        qCInfo(lcSyncEngine).noquote() << u"Resolved conflict for "_s + label + u" by merging"_s;
        return;
    }
    qCCritical(lcSyncEngine).noquote() << u"Error resolving conflict for "_s + label + u": "_s + sent.error;
    report_conflict(module, filename);
}

Table FirebaseSyncEngine::merge_by_timestamp(const Table& local, const Table& remote)
{
    // The namespace qualifier is needed: the bare name would find this member first and call it
    // without end.
    return kestrova::merge_by_timestamp(local, remote);
}

// ---- upload and download ---------------------------------------------------

SyncResult FirebaseSyncEngine::upload_file(const QString& module, const QString& filename)
{
    const QString path = d_->data_manager->get_file_path(module, filename);
    // sync_file treats a missing file as success with nothing to do, but an upload asked for by
    // name must fail, so existence is checked first.
    if (!QFileInfo::exists(path))
        return fail_upload(u"File not found: "_s + path);
    SyncResult result = sync_file(module, filename, true);
    if (!result.ok && result.retryable)
        return result; // reported where it failed
    if (!result.ok)
        report_error(u"Upload failed: "_s + result.error);
    return result;
}

// Turns an error into a text for the user while the returned result keeps the original. The first
// match wins: an error with both "token expired" and "connection" is shown as an expired session.
// Matching runs on a lower-case copy, so the search words must be lower case as well.
SyncResult FirebaseSyncEngine::fail_upload(const QString& error)
{
    qCCritical(lcSyncEngine).noquote() << u"Upload failed: "_s + error;
    const QString lower = error.toLower();
    QString shown;
    if (lower.contains(u"not signed in"_s))
        shown = u"Upload failed: Please sign in to enable sync"_s;
    else if (lower.contains(u"token expired"_s))
        shown = u"Upload failed: Session expired, please sign in again"_s;
    else if (lower.contains(u"connection"_s))
        shown = u"Upload failed: Connection error, check your internet"_s;
    else
        shown = u"Upload failed: "_s + error;
    report_error(shown);
    return SyncResult::failure(error);
}


// Only reads and decodes the node; neither the local file nor its sync record is touched.
std::optional<Table> FirebaseSyncEngine::download_file(const QString& module, const QString& filename)
{
    const DataReply read = d_->client->request_data("GET", module + u'/' + DirectFirebaseClient::remote_name(filename));
    if (!read.ok()) {
        qCWarning(lcSyncEngine).noquote()
            << u"Download failed for "_s + file_label(module, filename) + u": "_s + read.message;
        return std::nullopt;
    }
    RemoteFile remote = decode_remote_file(read.value);
    if (!remote.exists)
        return std::nullopt; // never uploaded
    // The explicit move is needed because a member of a local object is not moved from by itself
    // on return, and the table would be copied.
    return std::move(remote.table);
}

namespace {

// A remote key names a local file: plain names only, so a value in the
// database can never lead a write outside the module's folder.
bool is_safe_file_name(const QString& name)
{
    // The first character must be a letter, digit or underscore, so "../x" and ".x" fail at once,
    // and a slash matches nowhere. Dots are allowed later, hence the separate check: "a.b" passes,
    // "a..b" does not.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_][A-Za-z0-9_ .-]{0,120}$"_s);
    return pattern.match(name).hasMatch() && !name.contains(u".."_s);
}

} // namespace

// Goes from the root to the modules to their files, fetching names first and contents only for
// files absent here. Only a failed root read throws; a failed module or file becomes an entry with
// its error and the others go on.
QList<FetchedFile> FirebaseSyncEngine::download_missing_files()
{
    QList<FetchedFile> fetched;
    const DataRead tree = d_->client->read_data(QString(), true);
    if (!tree.answered)
        throw std::runtime_error(QString(u"Cannot list the remote files: "_s + tree.message).toStdString());
    const QJsonObject modules = tree.value.toObject();
    for (const QString& module : syncable_modules()) {
        // Leaves the loop instead of returning, so the metadata of files already brought in is
        // still saved below.
        if (cancelled())
            break;
        // A module without remote files gives an undefined value, which turns into an empty object
        // further down and yields no files.
        QJsonValue entry = modules.value(module);
        if (entry.isBool()) {
            // A shallow answer: the module's own keys come with a second shallow read.
            const DataRead names = d_->client->read_data(module, true);
            if (!names.answered) {
                fetched << FetchedFile{module, QString(), 0, names.message};
                continue;
            }
            entry = names.value;
        }
        const QJsonObject files = entry.toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString name = it.key();
            if (!is_safe_file_name(name)) {
                qCWarning(lcSyncEngine).noquote() << u"Remote file name left out, not a plain name: "_s + name;
                continue;
            }
            const QString filename = name + u".csv"_s;
            // An existing local file is left to sync_file, which can merge; this method only
            // creates files.
            if (d_->data_manager->file_exists(module, filename))
                continue;
            QJsonValue value = it.value();
            // A shallow read gives a placeholder instead of the content, so the file is fetched
            // whole by its own path.
            if (!value.isObject()) {
                const DataRead whole = d_->client->read_data(module + u'/' + name);
                if (!whole.answered) {
                    fetched << FetchedFile{module, filename, 0, whole.message};
                    continue;
                }
                value = whole.value;
            }
            const RemoteFile remote = decode_remote_file(value);
            const Table& table = remote.table;
            if (!table.has_rows() || table.column_count() == 0)
                continue; // an empty remote copy brings nothing
            const QByteArray bytes = DataManager::encode_table(table, remote.crlf ? "\r\n" : QByteArrayView());
            // The default stamp stands for a file that does not exist, so the write goes through
            // only while there is still none.
            const DataManager::ConditionalWriteResult written = d_->data_manager->write_bytes_if_unchanged(
                module, filename, bytes, table.row_count(), DataManager::FileStamp{});
            if (written.outcome == DataManager::ConditionalWrite::FileChanged)
                continue; // made here meanwhile: the next sync merges it
            if (written.outcome == DataManager::ConditionalWrite::Failed) {
                fetched << FetchedFile{module, filename, table.row_count(), written.error};
                continue;
            }
            // A copy in the older list form has no stamps to compare: the
            // next sync reads it whole and moves it to rows.
            const QString remote_hash = remote.by_rows ? writers_digest(remote.writers) : QString();
            // Both sides of the coming merge would be this same table, so it is passed twice to
            // decide whether created_at belongs to the row keys.
            const std::vector<RowDigest> digests = digest_rows(table, keys_use_created_at(table, table));
            // Recorded only after a successful write. For a copy stored by rows, the next sync
            // then finds the hash unchanged and needs just the small read of the stamps.
            d_->amend_record(module, filename, md5_text(bytes),
                             get_file_modified_time(d_->data_manager->get_file_path(module, filename)),
                             [&](SyncMetadata& r) {
                                 r.remote_hash = remote_hash;
                                 r.row_keys.reset();
                                 r.row_base = pack_base(digests);
                             });
            qCInfo(lcSyncEngine).noquote()
                << u"📥 Downloaded %1 (%2 records), which this installation did not have"_s
                       .arg(file_label(module, filename)).arg(table.row_count());
            fetched << FetchedFile{module, filename, table.row_count(), QString()};
        }
    }
    save_metadata();
    return fetched;
}


// Turns the entries and the exception of download_missing_files into texts for the report, then
// decides whether later full syncs may skip the listing.
QStringList FirebaseSyncEngine::apply_remote_listing()
{
    QStringList errors;
    try {
        for (const FetchedFile& fetched : download_missing_files()) {
            if (!fetched.error.isEmpty())
                errors << u"Error fetching "_s
                              + (fetched.filename.isEmpty() ? fetched.module : file_label(fetched.module, fetched.filename))
                              + u": "_s + fetched.error;
        }
    } catch (const std::exception& error) {
        errors << u"Error fetching the remote files: "_s + QString::fromUtf8(error.what());
    }
    // A cancelled pass may have stopped early without any error, so it must not count as complete;
    // it schedules no retry either.
    if (cancelled())
        return errors;
    // One failed file is enough to keep the flag unset and have the whole listing tried again.
    // kListingRetry takes the place of a module name in the retry calls.
    if (errors.isEmpty()) {
        {
            QMutexLocker locker(&d_->mutex);
            d_->metadata.remote_listing_applied = true;
        }
        clear_retry(kListingRetry);
        save_metadata();
    } else {
        schedule_retry(kListingRetry);
    }
    return errors;
}

// ---- measurements ------------------------------------------------------------

QString FirebaseSyncEngine::get_file_hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file is fed to the hash from the open device, not loaded whole first. An empty file
    // still gives a real hash, so "" is left to mean missing or unreadable.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString FirebaseSyncEngine::get_file_modified_time(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return iso_datetime_text(info.lastModified().toLocalTime());
}

} // namespace kestrova

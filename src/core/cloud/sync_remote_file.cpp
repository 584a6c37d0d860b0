/*
 * Decodes the database value of one synced file and works out the smallest change that brings it
 * to a merged table. decode_remote_file accepts the row form or the older list form and yields a
 * table, with child names by row index in the row form. remote_change matches those rows to the
 * merged ones by digest key, then builds a patch and, when the copy has an ETag, the whole value
 * as well. Both must describe the same end state, so a field added to one belongs in the other.
 */
#include "core/cloud/sync_remote_file.h"

#include "core/base/iso_time.h"
#include "core/cloud/remote_table_codec.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

namespace {

// Written as `metadata/layout` and also the lowest layout number that decoding takes for the row
// form.
constexpr int kLayout = 2;
const QString kPos = u"_pos"_s;

// Null cells are left out, so a child may lack some columns; the full column order is stored
// apart, under `columns`.
QJsonObject encode_row(const Table& table, qsizetype row, qsizetype position)
{
    QJsonObject object;
    for (int column = 0; column < table.column_count(); ++column) {
        const QJsonValue cell = encode_remote_cell(table.cell(row, column));
        if (!cell.isNull())
            object.insert(table.column_name(column), cell);
    }
    object.insert(kPos, qint64(position));
    return object;
}

} // namespace

// A null, a non-object and an empty object all count as no file. The etag is not part of the
// value, so it stays empty here.
RemoteFile decode_remote_file(const QJsonValue& value)
{
    RemoteFile file;
    if (!value.isObject() || value.toObject().isEmpty())
        return file;
    file.exists = true;
    const QJsonObject object = value.toObject();
    const QJsonObject metadata = object.value(u"metadata"_s).toObject();
    file.writers = metadata.value(u"writers"_s).toObject();
    file.crlf = metadata.value(u"line_end"_s).toString() == u"crlf"_s;
    // The layout number is tested as well because a table without rows can come back with no
    // `rows` object at all.
    file.by_rows = object.value(u"rows"_s).isObject() || metadata.value(u"layout"_s).toInt() >= kLayout;
    if (!file.by_rows) {
        file.table = decode_remote_table(value).table;
    } else {
        const QJsonObject rows = object.value(u"rows"_s).toObject();
        struct Child {
            double position;
            QString name;
            QJsonObject cells;
        };
        std::vector<Child> children;
        children.reserve(size_t(rows.size()));
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const QJsonObject cells = it.value().toObject();
            children.push_back({cells.value(kPos).toDouble(), it.key(), cells});
        }
        // A JSON object iterates by name, so the file order has to be rebuilt from `_pos`. Two
        // children can share a position, for example when two installations each add a row at 5;
        // the name then settles the order the same way everywhere.
        std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            return a.position != b.position ? a.position < b.position : a.name < b.name;
        });
        QJsonArray records;
        // Names are collected in the order of the records, since remote_change finds a child's
        // name by its row index.
        for (Child& child : children) {
            records.append(child.cells);
            file.child_names.push_back(std::move(child.name));
        }
        file.table = decode_remote_table(QJsonObject{{u"records"_s, records},
                                                     {u"columns"_s, object.value(u"columns"_s)}}).table;
    }
    if (file.table.has_rows())
        parse_store_date_columns(file.table);
    if (file.by_rows) {
        file.list = decode_remote_table(value).table;
        if (file.list.has_rows())
            parse_store_date_columns(file.list);
    }
    return file;
}

// QJsonObject keeps its keys sorted, so equal stamps give equal text whatever order they arrived
// in. The prefix sets the result apart from a bare MD5 hex such as local_hash.
QString writers_digest(const QJsonObject& writers)
{
    const QByteArray json = QJsonDocument(writers).toJson(QJsonDocument::Compact);
    return u"w:"_s + QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex());
}

// Expects one digest in `merged` per merged row, in row order, and a `remote` whose table and
// child_names still line up as decoded.
RemoteChange remote_change(const SyncMergeResult& merged, const RemoteFile& remote, const QString& installation,
                           const QDateTime& now, bool all_rows, bool crlf)
{
    RemoteChange change;
    const Table& table = merged.merged;
    // The rows the database holds as children, by key: their names and values.
    QHash<std::uint64_t, std::pair<qsizetype, std::uint64_t>> held;
    std::vector<RowDigest> digests;
    if (remote.by_rows) {
        // Digested with the same with_created_at as the merge; otherwise the keys would not be
        // comparable. In the list form `digests` stays empty, so each merged row counts as new and
        // none is removed.
        digests = digest_rows(remote.table, merged.with_created_at);
        for (qsizetype row = 0; row < qsizetype(digests.size()); ++row)
            if (!held.contains(digests[size_t(row)].key))
                held.insert(digests[size_t(row)].key, std::pair{row, digests[size_t(row)].content});
    }
    // The whole value is only for a conditional write, where the database gives versions.
    const bool whole = !remote.etag.isEmpty();
    QJsonObject rows;
    QSet<std::uint64_t> kept;
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        const RowDigest& digest = merged.digests[size_t(row)];
        kept.insert(digest.key);
        const auto found = held.constFind(digest.key);
        QString name;
        if (found != held.cend()) {
            if (found->second == digest.content && !all_rows)
                continue;
            // Reusing the stored name overwrites the child in place; a newly built name could
            // leave two children for one row.
            name = remote.child_names[size_t(found->first)];
        } else {
            name = row_child_name(table, row, merged.with_created_at, digest);
        }
        const QJsonObject cells = encode_row(table, row, row);
        change.patch.insert(u"rows/"_s + name, cells);
        if (whole)
            rows.insert(name, cells);
        ++change.rows_set;
    }
    // A child whose row the merge dropped, or a second child of one row, goes.
    for (qsizetype row = 0; row < qsizetype(digests.size()); ++row) {
        // If children 2 and 5 have the same key, `held` names 2: child 2 stays and 5 is set to
        // null, which deletes it. If the merge dropped the key, both go.
        const std::uint64_t key = digests[size_t(row)].key;
        if (kept.contains(key) && held.value(key).first == row)
            continue;
        change.patch.insert(u"rows/"_s + remote.child_names[size_t(row)], QJsonValue(QJsonValue::Null));
        ++change.rows_removed;
    }
    // Rows the database holds unchanged go into the whole value too.
    if (whole && remote.by_rows) {
        // A conditional PUT replaces the whole node, so a row missing from `rows` would be
        // deleted. Changed and new rows are already in it.
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            const auto found = held.constFind(merged.digests[size_t(row)].key);
            if (found == held.cend())
                continue;
            const QString& name = remote.child_names[size_t(found->first)];
            if (!rows.contains(name))
                rows.insert(name, encode_row(table, row, row));
        }
    }

    // Also true when no remote copy exists, so even an empty table gets its first upload.
    const bool layout_change = !remote.by_rows;
    // Two installations writing at once each leave their own list: the
    // next one to sync puts the whole one back for older installations.
    const auto sorted = [](std::vector<RowDigest> rows) {
        // Sorting by key and then content makes the comparison blind to row order.
        std::sort(rows.begin(), rows.end(), [](const RowDigest& a, const RowDigest& b) {
            return a.key != b.key ? a.key < b.key : a.content < b.content;
        });
        return rows;
    };
    const bool list_stale = remote.by_rows
                            && sorted(digest_rows(remote.list, merged.with_created_at)) != sorted(merged.digests);
    // The CR LF test works one way: a local file with LF endings does not ask for a change when
    // the remote is marked CR LF.
    change.needed = change.rows_set > 0 || change.rows_removed > 0 || layout_change || list_stale || all_rows
                    || (crlf && !remote.crlf);
    // The patch and `writers` are still empty here, so callers should read them only when `needed`
    // is set.
    if (!change.needed)
        return change;

    const QJsonObject list = encode_remote_table(table, now);
    const QJsonObject list_metadata = list.value(u"metadata"_s).toObject();
    // The random id makes each stamp unique, even for two changes at the same time, so
    // writers_digest changes too.
    const QJsonObject stamp{{u"change"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {u"at"_s, iso_datetime_text(now)}};
    change.writers = remote.writers;
    change.writers.insert(installation, stamp);

    change.patch.insert(u"columns"_s, list.value(u"columns"_s));
    change.patch.insert(u"records"_s, list.value(u"records"_s));
    if (!remote.by_rows && remote.exists)
        change.patch.insert(u"data"_s, QJsonValue(QJsonValue::Null)); // the oldest form's list
    QJsonObject metadata = list_metadata;
    metadata.insert(u"layout"_s, kLayout);
    metadata.insert(u"writers"_s, change.writers);
    // Set once a writer keeps the file with CR LF, never cleared: two
    // installations holding it in different forms do not undo each other.
    if (crlf || remote.crlf)
        metadata.insert(u"line_end"_s, u"crlf"_s);
    // Each entry gets its own path. Setting `metadata` as a whole would erase stamps written by
    // others since the read.
    for (auto it = list_metadata.begin(); it != list_metadata.end(); ++it)
        change.patch.insert(u"metadata/"_s + it.key(), it.value());
    if (!list_metadata.contains(u"empty"_s))
        change.patch.insert(u"metadata/empty"_s, QJsonValue(QJsonValue::Null));
    change.patch.insert(u"metadata/layout"_s, kLayout);
    if (crlf)
        change.patch.insert(u"metadata/line_end"_s, u"crlf"_s);
    // Only this installation's stamp is sent, so a stamp another one writes meanwhile survives.
    change.patch.insert(u"metadata/writers/"_s + installation, stamp);

    // Here `metadata` carries the complete writers and layout, because nothing of the old value
    // outlives a PUT.
    if (whole)
        change.value = QJsonObject{{u"columns"_s, list.value(u"columns"_s)},
                                   {u"records"_s, list.value(u"records"_s)},
                                   {u"rows"_s, rows},
                                   {u"metadata"_s, metadata}};
    return change;
}

} // namespace kestrova

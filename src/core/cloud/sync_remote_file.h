#pragma once

#include "core/cloud/sync_merge.h"
#include "core/table/table.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace kestrova {

// The database value of one file, at users/{uid}/data/{module}/{name}:
//   rows/{child}   one child per row, named by its identity (row_child_name),
//                  the row's cells and `_pos`, its place in the writer's file
//   columns        the column names in file order
//   records        the whole table as a list, kept for installations of
//                  older versions, which read and write only this
//   metadata       row_count, column_count, uploaded_at, backend, `empty`
//                  for a table without rows, `layout` 2, `line_end` "crlf"
//                  for a file whose lines end in CR LF (a new installation
//                  writes it so), and writers/{id}: each installation's
//                  stamp of its last change
// A change is one multi-path PATCH of the rows it sets or removes with the
// stamp and the list, so two installations writing at once both land.
struct RemoteFile {
    bool exists = false;     // the database holds a value for the file
    bool by_rows = false;    // kept in rows (else the older list form, or nothing)
    Table table;             // store date columns parsed
    std::vector<QString> child_names; // per row of `table`, in the row form
    Table list;              // in the row form: the list kept for older installations
    QJsonObject writers;
    bool crlf = false;       // the writer's file ends its lines with CR LF
    QByteArray etag;         // the database's version of the value, when it gives one
};

RemoteFile decode_remote_file(const QJsonValue& value);

// A text naming the writers' stamps: another installation's change alters it.
QString writers_digest(const QJsonObject& writers);

struct RemoteChange {
    QJsonObject patch;      // for PATCH at the file's node
    QJsonObject value;      // the whole new value, for a conditional PUT (only when the copy came with an ETag)
    QJsonObject writers;    // the writers after the change
    qsizetype rows_set = 0;
    qsizetype rows_removed = 0;
    bool needed = false;    // anything to send at all
};

// What brings the remote copy to `merged`; every row is sent when `all_rows`.
// `crlf`: the local file's lines end in CR LF.
RemoteChange remote_change(const SyncMergeResult& merged, const RemoteFile& remote, const QString& installation,
                           const QDateTime& now, bool all_rows, bool crlf = false);

} // namespace kestrova

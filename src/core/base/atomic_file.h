#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace kestrova::atomic_file {

struct ReplaceResult {
    QString error;         // empty on success
    bool replaced = false; // the rename went through (the target holds the new bytes)
};

// Writes `bytes` to `temp_path`, flushes and fsyncs it, renames it over
// `target` in one step and fsyncs the folder, so a crash leaves either the old
// or the new content at `target`. An existing target's permissions are kept.
ReplaceResult replace_file(const QString& target, const QString& temp_path, QByteArrayView bytes);

// The two halves of replace_file, for a writer that prepares the new
// content before it may replace the target: the temporary file written and
// synced (removed again on failure), then renamed over the target with the
// folder synced.
QString write_temp(const QString& target, const QString& temp_path, QByteArrayView bytes);
ReplaceResult rename_temp_over(const QString& target, const QString& temp_path);

// Writes `bytes` over `target` in a file only the owner may read or write:
// the temporary file beside it is created owner-only before any byte goes in,
// synced, and renamed over the target, so a secret is never in a file others
// can read, not even for a moment. Returns an error text, empty on success.
QString replace_private_file(const QString& target, QByteArrayView bytes);

// Whether anyone but the owner may read the file.
bool readable_by_others(const QString& path);

// Copies `source` to `destination` through `temp_path` beside it and gives
// the copy the source's modification time. On any failure (a full disk) the
// partial copy is removed and `destination` is left as it was. Returns an
// error text, empty on success.
QString copy_keeping_mtime(const QString& source, const QString& destination, const QString& temp_path);

// Puts a copy of `source` (with its modification time) in place of `target`
// through `temp_path`, with the same all-or-nothing rename as replace_file.
QString replace_with_copy(const QString& source, const QString& target, const QString& temp_path);

// Every write of this file layer asks the fault first: a non-zero errno
// fails that write as the system would (ENOSPC for a full disk), so tests can
// show what a failed write leaves on disk. An empty function clears it.
using WriteFault = std::function<int(const QString& path)>;
void set_write_fault(WriteFault fault);

} // namespace kestrova::atomic_file

#pragma once

#include <QString>

namespace kestrova::update {

// Files a backup never holds and a restore never touches: the cloud session
// and its copy, the Google credentials, broker files, and every file that
// only its owner may read (the system's mark of a secret).
bool is_credential_file(const QString& path);

struct CopyResult {
    QString error;   // empty on success
    qint64 bytes = 0;
};

// Copies a folder tree (merging into an existing copy), keeping file times,
// leaving out credential files and never following a symbolic link.
CopyResult copy_tree(const QString& source, const QString& destination);

// Deletes every file below `folder` that is not a credential file (symbolic
// links are removed, not followed). Returns an error text.
QString clear_tree_keeping_credentials(const QString& folder);

// Deletes a folder and everything below it without following symbolic links.
bool remove_tree(const QString& folder);

// Copies one file keeping its times, through a temporary file and a rename.
QString copy_file_keeping_times(const QString& source, const QString& destination);

} // namespace kestrova::update

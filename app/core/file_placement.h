#pragma once

// Putting a finished file where it belongs without ever leaving a half-written one there: the copy is
// written under a temporary name beside the target, flushed, and renamed over it, so an existing file
// of that name stays whole until the new one replaces it. Used for the backup file, which may go to
// another drive than the data folder, and for the files copied into the data folder's own folders.
// UI thread (blocking file I/O).

#include <QString>

namespace quendor {

// Copies `source` to `target`, replacing a file of that name. False on any failure; the target is then
// as it was and no temporary file is left.
bool CopyFileReplacing(const QString& source, const QString& target);

// Moves `source` to `target`, replacing a file of that name: a rename on one file system, else a copy
// as above followed by the removal of `source`. False when the target could not be written; `source`
// is then still there.
bool MoveFileReplacing(const QString& source, const QString& target);

} // namespace quendor

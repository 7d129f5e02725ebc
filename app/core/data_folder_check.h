#pragma once

// Whether the program can write its data folder. Every save, the engine's commit journal and lock
// file, the daily backup and the reorganisation write there: a folder that refuses writing is said
// once at start, before any window reads a table, rather than by an engine error in every tab.

#include <QString>

namespace quendor {

// True when a new file can be made in `folder` and every table file already there opens for writing.
// The test is a real creation (removed at once) and real opens, not the permission bits: an
// administrator passes those while a read-only mount or an immutable folder still refuses.
bool DataFolderWritable(const QString& folder);

// The start's message for a data folder that cannot be written, naming it.
QString DataFolderReadOnlyMessage(const QString& folder);

} // namespace quendor

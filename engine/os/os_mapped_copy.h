#pragma once

// Copies out of read-only shared mappings of files (TOSHeadView, TOSFileView). A mapping shows every
// write to its file, by any process on this machine, the moment it is made, on the file systems whose
// reads, writes and mappings go through one set of cached pages. A file cut under a mapping makes a
// copy from the pages past its new end a bus error: the copy then fails, instead of the process dying.

#include <cstddef>

namespace qorvan {

// Whether the file open on `handle` lies on a local file system that keeps one set of cached pages for
// its reads, writes and mappings (on a network file system a mapped page need not follow another
// machine's writes the way a read does).
bool IsViewableFileSystem(int handle);
// Makes bus errors of the copies below fail their copy; another bus error goes where it went before.
// Once per process; any thread.
void CatchMappedCopyErrors();
// Copies `count` bytes from a mapping at `from`; false when the file no longer holds them.
bool CopyMappedBytes(void* to, const void* from, size_t count);

} // namespace qorvan

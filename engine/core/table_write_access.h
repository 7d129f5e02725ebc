#pragma once

// What writing a shared table's files needs: no other process may read or write them meanwhile. The
// write paths take that access first (a cursor's write bracket, a commit's write areas) and the
// routines below them assume it; the debug build checks the assumption where the bytes go out.

namespace qorvan {

class TDataTable;

// Whether this process holds the table's write access now: its write area in the lock file (taken
// alone or by a transaction's write lock over the whole database), the whole table locked, or the
// table opened exclusively; a table without a lock-file entry (in memory, temporary, read-only
// folder) needs none.
bool TableWriteAccessHeld(const TDataTable& table);

} // namespace qorvan
